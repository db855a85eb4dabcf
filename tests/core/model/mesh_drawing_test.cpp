#include "model/mesh_drawing.h"

#include <initializer_list>
#include <limits>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "model/gl_api.h"
#include "model/lighting.h"
#include "model/model_file.h"
#include "tests/support/gl_recorder.h"
#include "tools/modelwriter/model_writer.h"

namespace {

using modelwriter::BodyPartDesc;
using modelwriter::Bytes;
using modelwriter::MeshDesc;
using modelwriter::ModelDesc;
using modelwriter::SubModelDesc;
using modelwriter::TextureDesc;
using modelwriter::TriangleRun;

// Light values of a normal against the light (cosine -1), across it (0), along it (1), and
// of a flat-shaded skin, as fractions of 255.
const float kAgainstLight = float(224 * (1.0 / 255));
const float kAcrossLight = float(160 * (1.0 / 255));
const float kAlongLight = float(32 * (1.0 / 255));
const float kFlatLight = float((32 + 0.8 * 192) * (1.0 / 255));

TextureDesc Texture(std::int32_t flags, std::int32_t width, std::int32_t height) {
    TextureDesc texture;
    texture.flags = flags;
    texture.width = width;
    texture.height = height;
    texture.pixels.assign(std::size_t(width) * height, 0);
    return texture;
}

// Two bones without animation: bone 0 at (0, 10, 0), bone 1 its child at (0, 4, 5) in model
// space. The sequence has one frame, so posing gives plain translations.
ModelDesc Skeleton() {
    ModelDesc desc;
    desc.name = "drawing";
    desc.bones.resize(2);
    desc.bones[0].name = "root";
    desc.bones[0].defaults = {0, 10, 0, 0, 0, 0};
    desc.bones[1].name = "child";
    desc.bones[1].parent = 0;
    desc.bones[1].defaults = {0, -6, 5, 0, 0, 0};
    desc.sequences.resize(1);
    desc.sequences[0].label = "idle";
    desc.sequences[0].blends.resize(1);
    return desc;
}

// A loaded character over written files; the texture names are set as an upload would.
struct Character {
    Bytes main;
    ModelInstance instance{};

    explicit Character(const ModelDesc& desc, const std::vector<std::int32_t>& names = {}) {
        main = modelwriter::WriteModel(desc).main;
        instance.header = {main.data(), std::int32_t(main.size())};
        instance.textureFile = instance.header;
        instance.usable = true;
        for (std::size_t k = 0; k < names.size(); ++k) {
            std::uint8_t* record = main.data() + FieldI32(instance.header, mdl::kTextureOffset) +
                                   mdl::kTextureSize * std::int32_t(k);
            WriteI32(record + mdl::kTexturePixels, names[k]);
        }
    }
};

struct Expected {
    std::string name;
    std::vector<double> args;
};

// One corner of a triangle run as drawn: its texture coordinates, its light and its position
// in model space.
struct Corner {
    double s, t;
    float light;
    double x, y, z;
};

// glBegin, then each corner's texture coordinate, colour and vertex, then glEnd.
std::vector<Expected> DrawnRun(GLenum mode, std::initializer_list<Corner> corners) {
    std::vector<Expected> calls{{"glBegin", {double(mode)}}};
    for (const Corner& c : corners) {
        calls.push_back({"glTexCoord2f", {c.s, c.t}});
        calls.push_back({"glColor4f", {c.light, c.light, c.light, 1.0}});
        calls.push_back({"glVertex3f", {c.x, c.y, c.z}});
    }
    calls.push_back({"glEnd", {}});
    return calls;
}

std::vector<Expected> Joined(std::initializer_list<std::vector<Expected>> pieces) {
    std::vector<Expected> calls;
    for (const auto& piece : pieces) {
        calls.insert(calls.end(), piece.begin(), piece.end());
    }
    return calls;
}

// Texture coordinates and colours come from float arithmetic on scales and light values:
// they are compared to within a few units in the last place, everything else exactly.
void ExpectStream(const std::vector<Expected>& expected) {
    const auto& calls = GlCalls();
    ASSERT_EQ(calls.size(), expected.size());
    for (std::size_t k = 0; k < expected.size(); ++k) {
        SCOPED_TRACE("call #" + std::to_string(k) + " " + expected[k].name);
        ASSERT_EQ(calls[k].name, expected[k].name);
        ASSERT_EQ(calls[k].args.size(), expected[k].args.size());
        const bool near = expected[k].name == "glTexCoord2f" || expected[k].name == "glColor4f";
        for (std::size_t a = 0; a < expected[k].args.size(); ++a) {
            if (near) {
                EXPECT_FLOAT_EQ(float(calls[k].args[a]), float(expected[k].args[a])) << a;
            } else {
                EXPECT_EQ(calls[k].args[a], expected[k].args[a]) << a;
            }
        }
    }
}

TEST(RenderCharacter, DrawsFansAndStripsWithTheirSkinsLightAndChrome) {
    ModelDesc desc = Skeleton();
    SubModelDesc body;
    body.name = "body";
    body.vertices = {{1, 2, 3}, {4, 5, 6}, {-1, 0, 2}, {0, 0, 0}};
    body.vertexBones = {0, 1, 0, 1};
    body.normals = {{0, 0, 1}, {0, 0, -1}, {1, 0, 0}, {0, 1, 0}, {1, 0, 0}};
    body.normalBones = {0, 0, 1, 1, 0};
    // Mesh 0, plain skin 100 x 50: a fan and a strip over normals 0 and 1.
    MeshDesc plain;
    plain.skinReference = 0;
    plain.normalCount = 2;
    plain.runs = {
        TriangleRun{true, {{0, 0, 50, 25}, {1, 1, 100, 0}, {2, 0, 0, 50}}},
        TriangleRun{false, {{3, 1, 25, 0}, {0, 0, 75, 25}, {1, 1, 0, 50}, {2, 0, 50, 50}}}};
    // Mesh 1, flat skin: normal 2, whatever its direction.
    MeshDesc flat;
    flat.skinReference = 1;
    flat.normalCount = 1;
    flat.runs = {TriangleRun{false, {{0, 2, 0, 0}, {1, 2, 32, 0}, {2, 2, 0, 32}}}};
    // Mesh 2, chrome skin 64 x 128: normals 3 (bone 1) and 4 (bone 0); the s and t cells
    // are ignored.
    MeshDesc chrome;
    chrome.skinReference = 2;
    chrome.normalCount = 2;
    chrome.runs = {TriangleRun{true, {{3, 3, 999, 999}, {0, 4, 5, 5}, {1, 3, 7, 7}}}};
    body.meshes = {plain, flat, chrome};
    desc.bodyParts = {BodyPartDesc{"body", 1, {body}}};
    desc.textures = {Texture(0, 100, 50), Texture(mdl::kTextureFlatShade, 64, 64),
                     Texture(mdl::kTextureChrome, 64, 128)};
    Character character(desc, {7, 8, 9});
    character.instance.origin = Vec3{{0, 4, 0}};
    character.instance.angles = Vec3{{10, 20, 30}};

    ResetGl();
    const std::int32_t drawsBefore = drawCounter;
    RenderCharacter(character.instance);
    EXPECT_EQ(drawCounter, drawsBefore + 1);

    // Vertices in model space: bone 0 adds (0, 10, 0), bone 1 (0, 4, 5). Chrome axes, from
    // each bone's direction seen from the origin: bone 0 right (-1, 0, 0), up (0, 0, -1);
    // bone 1 right (-1, 0, 0), up (0, 1, 0). Each corner: s, t, light, then the vertex.
    ExpectStream(Joined({
        {{"glPushMatrix", {}},
         {"glTranslatef", {0, 4, 0}},
         {"glRotatef", {20, 0, 0, 1}},
         {"glRotatef", {10, 0, 1, 0}},
         {"glRotatef", {30, 1, 0, 0}},
         {"glTexEnvf", {GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, 8448}},
         {"glCullFace", {GL_FRONT}},
         {"glBindTexture", {GL_TEXTURE_2D, 7}}},
        DrawnRun(GL_TRIANGLE_FAN, {{0.5, 0.5, kAgainstLight, 1, 12, 3},
                                   {1.0, 0.0, kAlongLight, 4, 9, 11},
                                   {0.0, 1.0, kAgainstLight, -1, 10, 2}}),
        DrawnRun(GL_TRIANGLE_STRIP, {{0.25, 0.0, kAlongLight, 0, 4, 5},
                                     {0.75, 0.5, kAgainstLight, 1, 12, 3},
                                     {0.0, 1.0, kAlongLight, 4, 9, 11},
                                     {0.5, 1.0, kAgainstLight, -1, 10, 2}}),
        {{"glBindTexture", {GL_TEXTURE_2D, 8}}},
        DrawnRun(GL_TRIANGLE_STRIP, {{0.0, 0.0, kFlatLight, 1, 12, 3},
                                     {0.5, 0.0, kFlatLight, 4, 9, 11},
                                     {0.0, 0.5, kFlatLight, -1, 10, 2}}),
        {{"glBindTexture", {GL_TEXTURE_2D, 9}}},
        DrawnRun(GL_TRIANGLE_FAN, {{32.0 / 64, 64.0 / 128, kAcrossLight, 0, 4, 5},
                                   {0.0 / 64, 32.0 / 128, kAcrossLight, 1, 12, 3},
                                   {32.0 / 64, 64.0 / 128, kAcrossLight, 4, 9, 11}}),
        {{"glTexEnvf", {GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, 7681}}, {"glPopMatrix", {}}},
    }));
}

// One sub-model with one mesh of skin reference 0 drawing a single-vertex strip.
SubModelDesc OneMesh(std::vector<TriangleRun> runs, float x = 0) {
    SubModelDesc subModel;
    subModel.name = "part";
    subModel.vertices = {{x, 0, 0}};
    subModel.vertexBones = {0};
    subModel.normals = {{0, 0, 1}};
    subModel.normalBones = {0};
    MeshDesc mesh;
    mesh.normalCount = 1;
    mesh.runs = std::move(runs);
    subModel.meshes = {mesh};
    return subModel;
}

TEST(RenderCharacter, WithoutBodyPartsOrUsableFilesMakesNoGlCall) {
    ModelDesc desc = Skeleton();
    desc.textures = {Texture(0, 8, 8)};
    Character empty(desc, {1});
    ResetGl();
    const std::int32_t drawsBefore = drawCounter;
    RenderCharacter(empty.instance);
    EXPECT_TRUE(GlCalls().empty());
    EXPECT_EQ(drawCounter, drawsBefore + 1);

    desc.bodyParts = {BodyPartDesc{"body", 1, {OneMesh({TriangleRun{false, {{0, 0, 0, 0}}}})}}};
    Character unusable(desc, {1});
    unusable.instance.usable = false;
    RenderCharacter(unusable.instance);
    EXPECT_TRUE(GlCalls().empty());
}

TEST(RenderCharacter, DrawCounterWrapsAroundAndChromeIsRecomputed) {
    // A plug-in left running long enough counts past the largest int32; the count goes on
    // from the smallest, and the chrome axes of the new draw are still computed afresh.
    ModelDesc desc = Skeleton();
    desc.bodyParts = {BodyPartDesc{"body", 1, {OneMesh({TriangleRun{false, {{0, 0, 0, 0}}}})}}};
    desc.textures = {Texture(mdl::kTextureChrome, 64, 64)};
    Character character(desc, {3});
    chromeStamp[0] = 0;
    chromeUp[0] = chromeRight[0] = Vec3{{0, 0, 0}};
    drawCounter = std::numeric_limits<std::int32_t>::max();
    ResetGl();
    RenderCharacter(character.instance);
    EXPECT_EQ(drawCounter, std::numeric_limits<std::int32_t>::min());
    // Bone 0 stands at (0, 10, 0) straight above the origin: up (0, 0, -1), right (-1, 0, 0);
    // the normal (0, 0, 1) gives s = 32 and t = 0. Stale zero axes would give 32, 32.
    const auto coords = GlCallsNamed("glTexCoord2f");
    ASSERT_EQ(coords.size(), 1u);
    EXPECT_EQ(coords[0].args, (std::vector<double>{0.5, 0.0}));
}

TEST(RenderCharacter, EmptyCommandStreamStillBindsItsTexture) {
    ModelDesc desc = Skeleton();
    desc.bodyParts = {BodyPartDesc{"body", 1, {OneMesh({})}}};
    desc.textures = {Texture(0, 8, 8)};
    Character character(desc, {5});
    ResetGl();
    RenderCharacter(character.instance);
    EXPECT_EQ(GlCallsNamed("glBindTexture").size(), 1u);
    EXPECT_TRUE(GlCallsNamed("glBegin").empty());
    EXPECT_TRUE(GlCallsNamed("glVertex3f").empty());
    EXPECT_EQ(GlCalls().back().name, "glPopMatrix");
}

TEST(RenderSubModel, SkinFamilyOutsideTheTableUsesRowZero) {
    ModelDesc desc = Skeleton();
    desc.bodyParts = {BodyPartDesc{"body", 1, {OneMesh({TriangleRun{false, {{0, 0, 50, 0}}}})}}};
    desc.textures = {Texture(0, 100, 4), Texture(0, 50, 4)};
    // A third row stands behind the table: declared are two families only.
    desc.skinFamilies = {{0}, {1}, {1}};
    Character character(desc, {21, 22});
    WriteI32(character.main.data() + mdl::kSkinFamilyCount, 2);
    const struct {
        std::int32_t skin;
        double name;
        double s; // the s cell 50 over the skin's own width, not the uploaded one
    } cases[] = {{0, 21, 0.5}, {1, 22, 1.0}, {2, 21, 0.5}, {-1, 21, 0.5}};
    for (const auto& c : cases) {
        character.instance.skin = c.skin;
        ResetGl();
        RenderCharacter(character.instance);
        const auto binds = GlCallsNamed("glBindTexture");
        ASSERT_EQ(binds.size(), 1u) << c.skin;
        EXPECT_EQ(binds[0].args[1], c.name) << c.skin;
        const auto coords = GlCallsNamed("glTexCoord2f");
        ASSERT_EQ(coords.size(), 1u) << c.skin;
        EXPECT_FLOAT_EQ(float(coords[0].args[0]), float(c.s)) << c.skin;
    }
}

TEST(SelectSubModel, BodyDigitsChooseEachPartsSubModel) {
    ModelDesc desc = Skeleton();
    desc.textures = {Texture(0, 8, 8)};
    const std::vector<TriangleRun> none;
    desc.bodyParts = {BodyPartDesc{"legs", 1, std::vector<SubModelDesc>(4, OneMesh(none))},
                      BodyPartDesc{"head", 4, std::vector<SubModelDesc>(2, OneMesh(none))},
                      BodyPartDesc{"odd", 8, std::vector<SubModelDesc>(2, OneMesh(none))}};
    Character character(desc, {1});
    const auto layout = modelwriter::LayoutOf(character.main);
    ASSERT_EQ(layout.subModels.size(), 8u);
    const struct {
        std::int32_t body, part, subModel; // index into the layout's sub-model list
    } cases[] = {{7, 0, 3}, {7, 1, 5}, {15, 2, 7}, {0, 1, 4},
                 {2, 0, 2}, {7, 3, 3}, {7, -1, 3}}; // parts outside the table use part 0
    for (const auto& c : cases) {
        character.instance.body = c.body;
        SelectSubModel(character.instance, c.part);
        EXPECT_EQ(character.instance.subModel, layout.subModels[c.subModel])
            << "body " << c.body << " part " << c.part;
    }

    // A body part without a weight or without sub-models shows its first sub-model.
    std::uint8_t* odd = character.main.data() +
                        FieldI32(character.instance.header, mdl::kBodyPartOffset) +
                        2 * mdl::kBodyPartSize;
    const struct { std::int32_t base, count; } broken[] = {{0, 2}, {-1, 2}, {8, 0}, {8, -3}};
    for (const auto& b : broken) {
        WriteI32(odd + mdl::kBodyPartBase, b.base);
        WriteI32(odd + mdl::kBodyPartModelCount, b.count);
        character.instance.body = 15;
        SelectSubModel(character.instance, 2);
        EXPECT_EQ(character.instance.subModel, layout.subModels[6])
            << "base " << b.base << " count " << b.count;
    }
}

} // namespace
