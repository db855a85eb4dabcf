/*
 * Checks how normals become light values and how chrome skins get their texture coordinates, using
 * transforms written by hand into the global boneTransforms instead of a posed sequence. The light
 * tests call PrepareLighting before LightVertex, and the chrome tests raise drawCounter before
 * ChromeCoords. Both steps matter because the light settings, the transforms and the cached chrome
 * axes are shared state that outlives a single case or test.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "model/lighting.h"
#include "model/skeleton.h"
#include "tests/core/model/test_character.h"

using namespace modelwriter;

namespace {

// The y part that brings a normal with z = 0.5 or -0.5 to unit length: 0.75 + 0.25 = 1.
constexpr float kHalfRoot3 = 0.8660254f;

// The axes stay unturned; the fourth column holds the position.
Matrix3x4 Placed(float x, float y, float z) {
    return {{{1, 0, 0, x}, {0, 1, 0, y}, {0, 0, 1, z}}};
}

// A quarter turn about X (y goes to z) or about Z (x goes to y), then placed.
Matrix3x4 QuarterTurnX(float x, float y, float z) {
    return {{{1, 0, 0, x}, {0, 0, -1, y}, {0, 1, 0, z}}};
}
Matrix3x4 QuarterTurnZ(float x, float y, float z) {
    return {{{0, -1, 0, x}, {1, 0, 0, y}, {0, 0, 1, z}}};
}

// The tests overwrite boneTransforms after building the character, so the bones' own default
// values do not matter here.
ModelDesc Bones(int count) {
    ModelDesc desc;
    desc.name = "lit";
    desc.bones.resize(count);
    desc.sequences = {SequenceDesc{}};
    desc.sequences[0].blends = {BlendAnim{}};
    return desc;
}

TEST(Lighting, NormalsAreLitByTheirAngleToTheLight) {
    TestCharacter character(Bones(2));
    // The position must have no effect on the light, since a direction is only rotated.
    boneTransforms[0] = Placed(3, 4, 5);
    boneTransforms[1] = QuarterTurnX(0, 0, 0); // the light runs along -y in this bone's frame
    PrepareLighting(character.instance());
    // The levels fit 224 - 128 * (cosine + 0.5), held at 224 below cosine -0.5, where 224 is
    // ambient 32 plus shade 192. Cosine 0.5 gives 224 - 128 = 96 and cosine 0 gives 224 - 64 =
    // 160. Flat shading ignores the normal: 32 + 0.8 * 192 = 185.6.
    const struct {
        std::string name;
        std::int32_t bone;
        std::int32_t flags;
        Vec3 normal;
        double expected; // on the 0..255 scale
    } cases[] = {
        {"along the light", 0, 0, {{0, 0, -1}}, 32},
        {"against the light", 0, 0, {{0, 0, 1}}, 224},
        {"across the light", 0, 0, {{1, 0, 0}}, 160},
        {"cosine one half", 0, 0, {{0, kHalfRoot3, -0.5f}}, 96},
        {"cosine minus one half", 0, 0, {{0, kHalfRoot3, 0.5f}}, 224},
        {"longer than unit, held at cosine 1", 0, 0, {{0, 0, -2}}, 32},
        {"turned bone, along the light", 1, 0, {{0, -1, 0}}, 32},
        {"turned bone, against the light", 1, 0, {{0, 1, 0}}, 224},
        {"flat shading", 0, mdl::kTextureFlatShade, {{0, 0, -1}}, 185.6},
        {"flat shading, any direction",
         1,
         mdl::kTextureFlatShade | mdl::kTextureChrome,
         {{0, 1, 0}},
         185.6},
        {"chrome alone lights as usual", 0, mdl::kTextureChrome, {{0, 0, -1}}, 32},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // The level scaled by 1/255 in double precision, rounded once to a float.
        EXPECT_EQ(LightVertex(c.bone, c.flags, c.normal),
                  static_cast<float>(c.expected * (1.0 / 255)));
    }
}

TEST(Lighting, LightValuesStayWithinZeroAndOne) {
    TestCharacter character(Bones(1));
    boneTransforms[0] = Placed(0, 0, 0);
    // Before limiting, the levels are -10 + 192 - 192 = -10, then 200 + 192 = 392, then 200 + 0.8
    // * 192 = 353.6, so each lies outside 0..255.
    const struct {
        std::string name;
        std::int32_t ambient;
        float shade;
        std::int32_t flags;
        Vec3 normal;
        float expected;
    } cases[] = {
        {"darker than black", -10, 192, 0, {{0, 0, -1}}, 0},
        {"brighter than white", 200, 192, 0, {{0, 0, 1}}, 1},
        {"flat, brighter than white", 200, 192, mdl::kTextureFlatShade, {{0, 0, 1}}, 1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        PrepareLighting(character.instance());
        // These must follow PrepareLighting, which would put 32 and 192 back.
        lightAmbient = c.ambient;
        lightShade = c.shade;
        EXPECT_EQ(LightVertex(0, c.flags, c.normal), c.expected);
    }
    // Every draw starts from the fixed light again.
    PrepareLighting(character.instance());
    EXPECT_EQ(lightAmbient, 32);
    EXPECT_EQ(lightShade, 192.0f);
    EXPECT_EQ(lightDirection[2], -1.0f);
    EXPECT_EQ(lightColour[0], 1.0f);
    EXPECT_EQ(lightColour[1], 1.0f);
    EXPECT_EQ(lightColour[2], 1.0f);
}

TEST(Lighting, ChromeCoordinatesFollowTheBoneSeenFromTheOrigin) {
    TestCharacter character(Bones(1));
    ModelInstance& instance = character.instance();
    // With d the unit direction from the character's origin to the bone, the cases fit up = d x
    // (1, 0, 0), right = d x up, s = 32 * (1 + normal . right) and t likewise with up. The turned
    // bone carries its normal (0, 1, 0) to (-1, 0, 0), hence s = 64. At the origin, or on the x
    // axis, both axes vanish and leave the middle, 32.
    const struct {
        std::string name;
        Matrix3x4 bone;
        Vec3 origin;
        Vec3 normal;
        std::int32_t s;
        std::int32_t t;
    } cases[] = {
        // Above the origin: up = (0, 1, 0), right = (-1, 0, 0).
        {"above, facing right", Placed(0, 0, 10), {{0, 0, 0}}, {{-1, 0, 0}}, 64, 32},
        {"above, facing left", Placed(0, 0, 10), {{0, 0, 0}}, {{1, 0, 0}}, 0, 32},
        {"above, facing up", Placed(0, 0, 10), {{0, 0, 0}}, {{0, 1, 0}}, 32, 64},
        {"above, facing down", Placed(0, 0, 10), {{0, 0, 0}}, {{0, -1, 0}}, 32, 0},
        {"below the character's origin", Placed(0, 0, 10), {{0, 0, 20}}, {{0, 1, 0}}, 32, 0},
        {"turned bone", QuarterTurnZ(0, 0, 10), {{0, 0, 0}}, {{0, 1, 0}}, 64, 32},
        {"at the origin", Placed(2, 3, 4), {{2, 3, 4}}, {{0, 1, 0}}, 32, 32},
        {"on the x axis", Placed(5, 0, 0), {{0, 0, 0}}, {{0, 0, 1}}, 32, 32},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Without a new count, this case would reuse the axes cached for the previous one.
        ++drawCounter;
        boneTransforms[0] = c.bone;
        instance.origin = c.origin;
        const ChromeCoord st = ChromeCoords(instance, 0, c.normal);
        EXPECT_EQ(st.s, c.s);
        EXPECT_EQ(st.t, c.t);
    }
}

TEST(Lighting, ChromeAxesAreComputedOncePerDraw) {
    TestCharacter character(Bones(1));
    ModelInstance& instance = character.instance();
    const Vec3 facingUp{{0, 1, 0}};

    // Keeps axes that an earlier test cached for bone 0 from being taken as current.
    ++drawCounter;
    boneTransforms[0] = Placed(0, 0, 10);
    EXPECT_EQ(ChromeCoords(instance, 0, facingUp).t, 64);
    // Moving the bone within one draw changes nothing: the axes are shared by the draw.
    boneTransforms[0] = Placed(0, 0, -10);
    EXPECT_EQ(ChromeCoords(instance, 0, facingUp).t, 64);
    // The next draw sees the bone where it is now.
    ++drawCounter;
    // Seen from above the bone, up is (0, -1, 0), so the same normal gives 32 * (1 - 1) = 0.
    EXPECT_EQ(ChromeCoords(instance, 0, facingUp).t, 0);
}

} // namespace
