/*
 * Draws whole frames into a recorder of OpenGL calls and checks the calls and their order. The
 * fixture builds three small models in memory, points the global characterInstances at them and
 * sets pluginSettings; a test then changes a setting or an instance, calls DrawSceneFrame and
 * reads the log. Each sub-model draws a single vertex whose x is unique, so the list of drawn x
 * values tells which character, body and head were chosen. The log has to be emptied before a
 * frame whose calls are checked by position.
 */
#include "plugin/player_scene.h"
#include "scene/scene_frame.h"

#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "model/gl_api.h"
#include "plugin/plugin_settings.h"
#include "tests/support/gl_recorder.h"
#include "tools/modelwriter/model_writer.h"

namespace {

using modelwriter::BodyPartDesc;
using modelwriter::ModelDesc;
using modelwriter::SubModelDesc;
using modelwriter::TriangleRun;

// A sub-model drawing one vertex at (x, 0, 0), so the drawn x tells which one was chosen.
SubModelDesc Marker(float x) {
    // Vertex and normal both hang on bone 0, the only bone CharacterDesc makes, and the single run
    // holds one vertex, so drawing this sub-model adds one glVertex3f to the log.
    SubModelDesc subModel;
    subModel.name = "marker";
    subModel.vertices = {{x, 0, 0}};
    subModel.vertexBones = {0};
    subModel.normals = {{0, 0, 1}};
    subModel.normalBones = {0};
    modelwriter::MeshDesc mesh;
    mesh.normalCount = 1;
    mesh.runs = {TriangleRun{false, {{0, 0, 0, 0}}}};
    subModel.meshes = {mesh};
    return subModel;
}

// Character c: a body at x = 100 (c + 1) and four heads at x = 100 (c + 1) + 10 + head, on
// one bone without animation. Its sequence has two rotation blend axes, -45..45 and 0..90.
ModelDesc CharacterDesc(int c) {
    const float base = 100.0f * float(c + 1);
    ModelDesc desc;
    desc.name = "character" + std::to_string(c);
    desc.bones.resize(1);
    desc.bones[0].name = "root";
    desc.sequences.resize(1);
    desc.sequences[0].label = "sing";
    desc.sequences[0].blendType = {mdl::kTypeRotateX, mdl::kTypeRotateY};
    desc.sequences[0].blendStart = {-45, 0};
    desc.sequences[0].blendEnd = {45, 90};
    // One blend with no animation in it, although the sequence has two blend axes: the bone stays
    // at rest and the drawn x equals the marker's x.
    desc.sequences[0].blends.resize(1);
    std::vector<SubModelDesc> heads;
    for (int head = 0; head < 4; ++head) {
        heads.push_back(Marker(base + 10 + float(head)));
    }
    // The order of the parts is the order of the values in DrawnX: the body's x first, then the
    // chosen head's.
    desc.bodyParts = {BodyPartDesc{"body", 1, {Marker(base)}}, BodyPartDesc{"heads", 1, heads}};
    modelwriter::TextureDesc texture;
    texture.width = texture.height = 4;
    texture.pixels.assign(16, 0);
    desc.textures = {texture};
    return desc;
}

// Owns the bytes that the instances' headers point into. It lives at file scope because
// characterInstances is global too and keeps those pointers after a fixture is gone.
std::vector<modelwriter::Bytes> characterFiles(3);

class SceneFrame : public ::testing::Test {
protected:
    void SetUp() override {
        for (int c = 0; c < 3; ++c) {
            // Replaces the previous test's bytes, so the header has to be pointed at the new
            // buffer afterwards, as is done below.
            characterFiles[c] = modelwriter::WriteModel(CharacterDesc(c)).main;
            ModelInstance& instance = characterInstances[c];
            // Clears what an earlier test left in the instance, such as a body, blending values or
            // a cleared usable flag.
            instance = ModelInstance{};
            instance.header = {characterFiles[c].data(), std::int32_t(characterFiles[c].size())};
            instance.textureFile = instance.header;
            instance.usable = true;
        }
        FillCharacterPlacement();
        pluginSettings.red = 0;
        pluginSettings.green = 128;
        pluginSettings.blue = 128;
        pluginSettings.model = 0;
        pluginSettings.head = 0;
        // Comes last so that the log starts with the frame's own first call.
        ResetGl();
    }

    // The x values as passed to glVertex3f, in drawing order. Translation, rotation and scale are
    // log entries of their own and do not alter these values, so a marker at 100 reads 100 despite
    // the scale of 0.01.
    static std::vector<double> DrawnX() {
        std::vector<double> xs;
        for (const GlCall& call : GlCallsNamed("glVertex3f")) {
            xs.push_back(call.args[0]);
        }
        return xs;
    }
};

// The model-view stack is back where it started and never went below it.
void ExpectBalancedMatrices() {
    // Counts +1 for a push and -1 for a pop. The check inside the loop catches a pop that comes
    // before its push, which the final sum alone would miss. A failed ASSERT leaves only this
    // helper, not the calling test.
    int depth = 0;
    for (const GlCall& call : GlCalls()) {
        depth += call.name == "glPushMatrix" ? 1 : call.name == "glPopMatrix" ? -1 : 0;
        ASSERT_GE(depth, 0);
    }
    EXPECT_EQ(depth, 0);
}

// Each component is the setting divided by 255, so 128 becomes 0.50196, with an alpha of 0. The
// colour has to be set before glClear, which clears with the colour current at that moment.
TEST_F(SceneFrame, ClearsToTheBackgroundColour) {
    const struct {
        std::int32_t red, green, blue;
        float r, g, b;
    } cases[] = {{0, 128, 128, 0.0f, 0.50196081f, 0.50196081f},
                 {255, 255, 0, 1.0f, 1.0f, 0.0f},
                 {1, 2, 3, 0.0039215689f, 2 * 0.0039215689f, 3 * 0.0039215689f}};
    for (const auto& c : cases) {
        pluginSettings.red = c.red;
        pluginSettings.green = c.green;
        pluginSettings.blue = c.blue;
        ResetGl();
        DrawSceneFrame();
        const auto& calls = GlCalls();
        ASSERT_GE(calls.size(), 2u);
        EXPECT_EQ(calls[0].name, "glClearColor");
        EXPECT_EQ(calls[0].args, (std::vector<double>{c.r, c.g, c.b, 0.0})) << c.red;
        EXPECT_EQ(calls[1].name, "glClear");
        EXPECT_EQ(calls[1].args, (std::vector<double>{GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT}));
    }
}

TEST_F(SceneFrame, PlacesTheActiveCharacterWithItsRow) {
    // Models 3 and -1 lie outside the three characters and fall back to character 0, with its
    // placement row.
    const struct {
        std::int32_t model;
        int character;
        float x, y, z, angleY;
    } cases[] = {{0, 0, 0.0f, -0.65f, -0.23f, 270.0f},
                 {1, 1, -0.01f, -0.68f, -0.21f, 275.0f},
                 {2, 2, 0.0f, -0.68f, -0.19f, 270.0f},
                 {3, 0, 0.0f, -0.65f, -0.23f, 270.0f},
                 {-1, 0, 0.0f, -0.65f, -0.23f, 270.0f}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.model);
        pluginSettings.model = c.model;
        EXPECT_EQ(&ActiveInstance(), &characterInstances[c.character]);
        ResetGl();
        DrawSceneFrame();
        const auto& calls = GlCalls();
        // Two clearing calls and the eight placement calls below are indexed directly, so a
        // shorter log has to stop the test here.
        ASSERT_GE(calls.size(), 10u);
        // The order is part of the result: OpenGL applies the last matrix call to a vertex first,
        // so the model is scaled, tilted by -90 degrees about x, turned about y and only then
        // moved. Swapping the calls would also scale or turn the translation.
        const std::vector<std::pair<std::string, std::vector<double>>> placement = {
            {"glPushMatrix", {}},
            {"glTranslatef", {c.x, c.y, c.z}},
            {"glRotatef", {c.angleY, 0, 1, 0}},
            {"glRotatef", {-90, 1, 0, 0}},
            {"glScalef", {0.01f, 0.01f, 0.01f}},
            {"glCullFace", {GL_FRONT}},
            {"glEnable", {GL_DEPTH_TEST}},
            {"glPushMatrix", {}}, // the character's own placement follows
        };
        for (std::size_t k = 0; k < placement.size(); ++k) {
            EXPECT_EQ(calls[2 + k].name, placement[k].first) << k;
            EXPECT_EQ(calls[2 + k].args, placement[k].second) << k;
        }
        EXPECT_EQ(calls.back().name, "glPopMatrix");
        ExpectBalancedMatrices();
        // With head 0, model 1 gives 100 * 2 = 200 for the body and 210 for the head.
        const double body = 100.0 * (c.character + 1);
        EXPECT_EQ(DrawnX(), (std::vector<double>{body, body + 10}));
    }
}

TEST_F(SceneFrame, ScientistsHeadIsAppliedBeforeEveryDraw) {
    pluginSettings.head = 3;
    DrawSceneFrame();
    // Head 3 is the fourth marker: 100 + 10 + 3 = 113.
    EXPECT_EQ(DrawnX(), (std::vector<double>{100, 113}));
    // Whatever changed the body since, the next frame shows the chosen head again.
    characterInstances[0].body = 0;
    ResetGl();
    DrawSceneFrame();
    EXPECT_EQ(DrawnX(), (std::vector<double>{100, 113}));

    // Only the scientist has heads to choose.
    pluginSettings.model = 1;
    ResetGl();
    DrawSceneFrame();
    // The head setting is still 3 here, so 210 rather than 213 shows that it is ignored for this
    // character.
    EXPECT_EQ(DrawnX(), (std::vector<double>{200, 210}));
    EXPECT_EQ(characterInstances[1].body, 0);
}

TEST_F(SceneFrame, BlendsAreResetEveryFrame) {
    ModelInstance& instance = characterInstances[0];
    // A value that neither axis gives for 0 degrees, so blends left untouched would show.
    instance.blending[0] = instance.blending[1] = 200;
    DrawSceneFrame();
    // 0 lies halfway along the axis: (0 + 45) / 90 * 255 = 127.5, cut down to 127.
    EXPECT_EQ(instance.blending[0], 127); // 0 degrees in -45..45
    EXPECT_EQ(instance.blending[1], 0);   // 0 degrees in 0..90
}

// The model's bytes stay in place and only the flag changes, so the flag alone has to keep the
// character from being drawn. The frame is still cleared once, and any matrix pushed must be
// popped on this path too.
TEST_F(SceneFrame, UnusableCharacterLeavesAClearedFrame) {
    characterInstances[0].usable = false;
    DrawSceneFrame();
    EXPECT_EQ(GlCallsNamed("glClear").size(), 1u);
    EXPECT_TRUE(GlCallsNamed("glBegin").empty());
    EXPECT_TRUE(GlCallsNamed("glBindTexture").empty());
    EXPECT_TRUE(GlCallsNamed("glTexEnvf").empty());
    ExpectBalancedMatrices();
}

} // namespace
