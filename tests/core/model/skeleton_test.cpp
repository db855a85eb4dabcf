/*
 * Poses small described models and compares the resulting bone transforms with values worked out
 * by hand or with separate double-precision matrices. A test fills a ModelDesc, lets TestCharacter
 * turn it into an instance, sets the frame, controller, mouth or blend inputs, and calls
 * PoseSkeleton, or ComputeAdjustments alone for the controller arithmetic. PoseSkeleton leaves its
 * result in the shared boneTransforms array, so a result has to be read before the next pose
 * overwrites it. The Affine helpers build the expected side without using the model code's own
 * quaternion and matrix functions.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "model/skeleton.h"
#include "tests/core/model/test_character.h"

using namespace modelwriter;

namespace {

constexpr double kPi = 3.14159265358979323846;
constexpr double kRadiansPerDegree = kPi / 180;
// Rotation channels of the test bones store hundredths of a radian.
constexpr float kRotationScale = 0.01f;

// Channel indices used for a bone's defaults, scales, controllers and streams alike: three
// positions first, then three rotations.
constexpr int kPosX = 0, kPosY = 1, kPosZ = 2, kRotX = 3, kRotY = 4, kRotZ = 5;

// An affine map in double precision, for expected transforms worked out independently.
struct Affine {
    // Indexed row then column and applied to column vectors: a point p maps to r * p + t.
    double r[3][3];
    double t[3];
};

Affine Translation(double x, double y, double z) {
    return {{{1, 0, 0}, {0, 1, 0}, {0, 0, 1}}, {x, y, z}};
}

// Starts from the identity and overwrites only the plane of the two other axes, taken in cyclic
// order. For axis 2 that gives i = 0 and j = 1, so a positive angle turns X towards Y; for axis 0
// the sine lands in r[2][1], where AngleAboutX reads it.
Affine Turn(int axis, double angle) {
    const double c = std::cos(angle), s = std::sin(angle);
    Affine a = Translation(0, 0, 0);
    const int i = (axis + 1) % 3, j = (axis + 2) % 3;
    a.r[i][i] = c;
    a.r[i][j] = -s;
    a.r[j][i] = s;
    a.r[j][j] = c;
    return a;
}

// The right operand acts first: rotation is a.r * b.r and translation is a.t + a.r * b.t. The sums
// accumulate into out, so it must start zeroed.
Affine operator*(const Affine& a, const Affine& b) {
    Affine out{};
    for (int row = 0; row < 3; ++row) {
        for (int col = 0; col < 3; ++col) {
            for (int k = 0; k < 3; ++k) {
                out.r[row][col] += a.r[row][k] * b.r[k][col];
            }
        }
        out.t[row] = a.t[row];
        for (int k = 0; k < 3; ++k) {
            out.t[row] += a.r[row][k] * b.t[k];
        }
    }
    return out;
}

// A bone's local map: its position, then its X, Y and Z turns (X applied first).
Affine Local(double x, double y, double z, double ax, double ay, double az) {
    return Translation(x, y, z) * Turn(2, az) * Turn(1, ay) * Turn(0, ax);
}

// The translation sits in column 3 of the 3x4 matrix. It is allowed a wider error than the
// rotation terms because positions here reach tens of units, while rotation terms stay within -1
// to 1.
void ExpectTransform(const Matrix3x4& got, const Affine& want) {
    for (int row = 0; row < 3; ++row) {
        for (int col = 0; col < 3; ++col) {
            EXPECT_NEAR(got.m[row][col], want.r[row][col], 1e-5) << row << "," << col;
        }
        EXPECT_NEAR(got.m[row][3], want.t[row], 1e-4) << row;
    }
}

// The turn of a rotation about X alone, in radians.
double AngleAboutX(const Matrix3x4& m) {
    // A turn about X has its cosine in [1][1] and its sine in [2][1]. The result lies between -pi
    // and pi, and is meaningful only if no other axis is turned.
    return std::atan2(m.m[2][1], m.m[1][1]);
}

BoneDesc ScaledBone(std::int32_t parent = -1) {
    BoneDesc bone;
    bone.parent = parent;
    // Positions are stored in whole model units and rotations in hundredths, so a stored 20 means
    // 20 units in a position channel and 0.2 radians in a rotation channel.
    bone.scales = {1, 1, 1, kRotationScale, kRotationScale, kRotationScale};
    return bone;
}

SequenceDesc Sequence(std::int32_t frames, std::vector<BlendAnim> blends) {
    SequenceDesc seq;
    seq.frameCount = frames;
    seq.blends = std::move(blends);
    return seq;
}

// One blend of one bone whose X position and X rotation share a stream.
BlendAnim XStream(std::vector<AnimRun> runs) {
    BlendAnim blend;
    blend.bones.resize(1);
    blend.bones[0][kPosX].runs = runs;
    blend.bones[0][kRotX].runs = runs;
    return blend;
}

ModelDesc OneBoneModel(std::vector<SequenceDesc> sequences) {
    ModelDesc desc;
    desc.name = "skeleton";
    desc.bones = {ScaledBone()};
    desc.sequences = std::move(sequences);
    return desc;
}

// A run gives its length in frames, then its stored values, the last of which repeats to the end
// of the run. {5, {10, 20}} followed by {5, {50}} therefore plays 10, 20, 20, 20, 20, 50 and so
// on, and frame 4.5 lies halfway from 20 to 50, at 35.
TEST(Skeleton, StreamsGiveEachFrameAndTheNext) {
    const std::vector<AnimRun> twoOfFive = {{5, {10, 20}}, {5, {50}}};
    const std::vector<AnimRun> twoOfTwo = {{2, {10, 20}}, {3, {50}}};
    const std::vector<AnimRun> oneOfTwo = {{2, {10}}, {2, {50}}};
    const std::vector<AnimRun> fiveThenTen = {{5, {1, 2, 3, 4, 5}},
                                              {10, {10, 11, 12, 13, 14, 15, 16, 17, 18, 19}}};
    const struct {
        std::string name;
        std::vector<AnimRun> runs;
        std::int32_t frames;
        float frame;
        // Position and rotation are expected separately because they part in one case. With {2,
        // {10, 20}} before {3, {50}}, frame 1.5 falls on a last frame that has its own stored
        // value: the position holds 20, while the rotation moves halfway to 50 and gives 35.
        double position;
        double rotation; // stored units
    } cases[] = {
        {"first stored value towards the second", twoOfFive, 10, 0.5f, 15, 15},
        {"second stored value repeated", twoOfFive, 10, 1.5f, 20, 20},
        {"repeated up to the run's end", twoOfFive, 10, 3.5f, 20, 20},
        {"last frame of a run looks into the next", twoOfFive, 10, 4.5f, 35, 35},
        {"first frame of the next run", twoOfFive, 10, 5, 50, 50},
        {"last stored value on the run's last frame", twoOfTwo, 5, 1.5f, 20, 35},
        {"repeated value on the run's last frame", oneOfTwo, 4, 1.5f, 30, 30},
        {"walk across runs", fiveThenTen, 15, 7.5f, 12.5, 12.5},
        {"one-frame sequence", {{1, {10}}}, 1, 0, 10, 10},
        {"no frame after the last", {{3, {1, 2, 3}}}, 3, 2.5f, 3, 3},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        TestCharacter character(OneBoneModel({Sequence(c.frames, {XStream(c.runs)})}));
        ModelInstance& instance = character.instance();
        instance.frame = c.frame;
        PoseSkeleton(instance);
        EXPECT_NEAR(boneTransforms[0].m[0][3], c.position, 1e-5);
        EXPECT_NEAR(AngleAboutX(boneTransforms[0]), c.rotation * kRotationScale, 1e-6);
    }
}

// Pins the three ways a setting becomes an adjustment. The mouth runs over 0 to 64 and is capped
// there, so 32 of a 20 degree range gives 10. A looping slot adds setting * 360 / 256 degrees to
// the start, so 128 from a start of 10 gives 190. An ordinary slot runs over 0 to 255, so 51 of a
// range of 10 gives 2.
TEST(Skeleton, AdjustmentsFollowEachControllerRecord) {
    const std::int32_t rotZ = mdl::kTypeRotateZ;
    const std::int32_t loopZ = mdl::kTypeLoop | mdl::kTypeRotateZ;
    const std::int32_t moveX = mdl::kTypeTranslateX;
    const struct {
        std::string name;
        ControllerDesc record;
        std::uint8_t setting; // of the record's slot when 0..3
        std::uint8_t mouth;
        double expected; // radians for rotations, model units for translations
    } cases[] = {
        {"mouth half open", {0, rotZ, 0, 20, 4}, 0, 32, 10 * kRadiansPerDegree},
        {"mouth fully open", {0, rotZ, 0, 20, 4}, 0, 64, 20 * kRadiansPerDegree},
        {"mouth beyond its range", {0, rotZ, 0, 20, 4}, 0, 200, 20 * kRadiansPerDegree},
        {"mouth ignores the loop flag", {0, loopZ, 0, 20, 4}, 0, 32, 10 * kRadiansPerDegree},
        {"mouth translation", {0, moveX, 0, 8, 4}, 0, 16, 2},
        {"loop, half a turn", {0, loopZ, 0, 0, 1}, 128, 0, 180 * kRadiansPerDegree},
        {"loop, top setting", {0, loopZ, 0, 0, 1}, 255, 0, 358.59375 * kRadiansPerDegree},
        {"loop ignores the end", {0, loopZ, 10, 20, 1}, 128, 0, 190 * kRadiansPerDegree},
        {"range end", {0, rotZ, -30, 30, 2}, 255, 0, 30 * kRadiansPerDegree},
        {"range start", {0, rotZ, -30, 30, 2}, 0, 0, -30 * kRadiansPerDegree},
        {"translation", {0, moveX, 0, 10, 3}, 51, 0, 2},
        {"no type keeps the old value", {0, 0x40, 0, 10, 3}, 51, 0, 7},
        {"negative slot keeps the old value", {0, moveX, 0, 10, -1}, 51, 0, 7},
    };
    // The record under test sits last of a full table: the mouth may be anywhere in it.
    constexpr std::int32_t kPosition = kMaxBoneControllers - 1;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ModelDesc desc = OneBoneModel({Sequence(1, {BlendAnim{}})});
        // Fills the records before the tested one with a valid translation on slot 0, so that the
        // tested record lands at index kPosition.
        desc.controllers.assign(kPosition, ControllerDesc{0, moveX, 0, 1, 0});
        desc.controllers.push_back(c.record);
        TestCharacter character(desc);
        ModelInstance& instance = character.instance();
        // The mouth and negative-slot rows have no controller setting to write; using -1 as an
        // index would write outside the array.
        if (c.record.slot >= 0 && c.record.slot <= 3) {
            instance.controller[c.record.slot] = c.setting;
        }
        instance.mouthSetting = c.mouth;
        // A marker no computed case produces. The rows that expect 7 show that a record with an
        // unknown type or a negative slot leaves its entry untouched rather than zeroing it.
        instance.adjust[kPosition] = 7;
        ComputeAdjustments(instance);
        EXPECT_FLOAT_EQ(instance.adjust[kPosition], static_cast<float>(c.expected));
    }
}

// A bone standing at its defaults, two channels fed by controllers; sequence 0 lies in group
// `group` with streams on every channel.
ModelDesc ControlledBone(std::int32_t group) {
    ModelDesc desc;
    desc.name = "controlled";
    BoneDesc bone = ScaledBone();
    bone.defaults = {1, 2, 3, 0.1f, 0.2f, 0.3f};
    // These are indices into desc.controllers below: X position takes the translation on slot 1, Z
    // rotation the mouth-driven turn.
    bone.controllers[kPosX] = 0;
    bone.controllers[kRotZ] = 1;
    desc.bones = {bone};
    desc.controllers = {{0, mdl::kTypeTranslateX, 0, 10, 1}, {0, mdl::kTypeRotateZ, 0, 90, 4}};
    BlendAnim blend;
    blend.bones.resize(1);
    // The stored 40 is added to the default after scaling: X position becomes 1 + 40, X rotation
    // 0.1 + 0.4.
    for (auto& channel : blend.bones[0]) {
        channel.runs = {{1, {40}}};
    }
    desc.sequences = {Sequence(1, {blend})};
    desc.sequences[0].group = group;
    desc.sequenceGroupCount = 2;
    return desc;
}

// A sequence whose group data is not loaded must still pose: channels fall back to the bone's
// defaults and the controllers keep working. Setting 51 of 255 over 10 units adds 2 to X, and
// mouth 32 of 64 over 90 degrees adds pi / 4 to the Z turn, with or without streams.
TEST(Skeleton, ChannelsWithoutDataStandAtDefaultsPlusAdjustments) {
    const Affine atDefaults = Local(1 + 2, 2, 3, 0.1, 0.2, 0.3 + kPi / 4);
    const Affine animated =
        Local(1 + 40 + 2, 2 + 40, 3 + 40, 0.1 + 0.4, 0.2 + 0.4, 0.3 + 0.4 + kPi / 4);
    const struct {
        std::string name;
        std::int32_t group;
        TestCharacter::Groups groups;
        bool hasData;
        Affine expected;
    } cases[] = {
        {"group 0", 0, TestCharacter::Groups::Leave, true, animated},
        {"group file loaded", 1, TestCharacter::Groups::Load, true, animated},
        {"group file missing", 1, TestCharacter::Groups::Leave, false, atDefaults},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        TestCharacter character(ControlledBone(c.group), c.groups);
        ModelInstance& instance = character.instance();
        instance.controller[1] = 51; // 2 units
        instance.mouthSetting = 32;  // 45 degrees
        const std::uint8_t* sequence =
            TableRecord(instance.header, mdl::kSequenceOffset, mdl::kSequenceSize, 0);
        // Confirms that the row really exercises the intended path: a null result is what sends
        // posing to the defaults.
        EXPECT_EQ(FindAnimation(instance, sequence) != nullptr, c.hasData);
        PoseSkeleton(instance);
        ExpectTransform(boneTransforms[0], c.expected);
    }

    // No streams at all: the bone's defaults alone.
    ModelDesc plain = ControlledBone(0);
    // With the table emptied, the bone's channels must be set to -1 as well, or they would still
    // refer to records that no longer exist.
    plain.controllers.clear();
    plain.bones[0].controllers = {-1, -1, -1, -1, -1, -1};
    plain.sequences[0].blends = {BlendAnim{}};
    TestCharacter character(plain);
    PoseSkeleton(character.instance());
    ExpectTransform(boneTransforms[0], Local(1, 2, 3, 0.1, 0.2, 0.3));
}

TEST(Skeleton, AnimatedValueIsRoundedBeforeItsAdjustmentIsAdded) {
    // 1 + 1e-8 rounds to the float 1; adding an adjustment of 5e-8 to that float stays 1,
    // while adding both to 1 in one go would round up to the next float.
    ModelDesc desc;
    desc.name = "rounding";
    BoneDesc bone;
    bone.defaults = {1, 0, 0, 1, 0, 0};
    // A stored value of 1 contributes just 1e-8 on the X channels. Half the step from 1 to the
    // next float is about 5.96e-8, so neither the 1e-8 nor the adjustment passes it alone, but
    // their sum of about 6e-8 does.
    bone.scales = {1e-8f, 1, 1, 1e-8f, 1, 1};
    bone.controllers[kPosX] = 0;
    bone.controllers[kRotX] = 1;
    desc.bones = {bone};
    const float degrees = 3.094e-6f; // about 5.4e-8 radians
    // Start and end are equal, so the adjustment is the same whatever the setting is.
    desc.controllers = {{0, mdl::kTypeTranslateX, 5e-8f, 5e-8f, 0},
                        {0, mdl::kTypeRotateX, degrees, degrees, 1}};
    desc.sequences = {Sequence(1, {XStream({{1, {1}}})})};
    TestCharacter character(desc);
    PoseSkeleton(character.instance());
    // Without these checks the test would also pass if the adjustments had come out as zero.
    ASSERT_GT(character.instance().adjust[0], 4.9e-8f);
    ASSERT_GT(character.instance().adjust[1], 4.9e-8f);

    // Exact comparison is needed here, since the error being looked for is a single float step.
    // The rotation is therefore compared with a matrix made by the same EulerToQuat and
    // QuatToMatrix functions from an angle of exactly 1.
    EXPECT_EQ(boneTransforms[0].m[0][3], 1.0f);
    Quat turn;
    EulerToQuat(Vec3{{1, 0, 0}}, turn);
    Matrix3x4 expected{};
    QuatToMatrix(turn, expected);
    for (int row = 0; row < 3; ++row) {
        for (int col = 0; col < 3; ++col) {
            EXPECT_EQ(boneTransforms[0].m[row][col], expected.m[row][col]) << row << "," << col;
        }
    }
}

TEST(Skeleton, ThreeLevelsChainOntoTheirParents) {
    ModelDesc desc;
    desc.name = "chain";
    BoneDesc root = ScaledBone();
    root.defaults = {1, 2, 3, 0.1f, 0.2f, 0.3f};
    BoneDesc arm = ScaledBone(0);
    arm.defaults = {4, 0, 0, 0, 0, static_cast<float>(kPi / 2)};
    BoneDesc hand = ScaledBone(1);
    hand.defaults = {0, 5, 0, 0.4f, 0, 0};
    desc.bones = {root, arm, hand};
    BlendAnim blend;
    blend.bones.resize(3);
    blend.bones[1][kRotY].runs = {{2, {10, 20}}};
    blend.bones[2][kPosZ].runs = {{2, {0, 10}}};
    desc.sequences = {Sequence(2, {blend})};
    TestCharacter character(desc);
    ModelInstance& instance = character.instance();
    instance.frame = 0.5f;
    PoseSkeleton(instance);

    const Affine rootMap = Local(1, 2, 3, 0.1, 0.2, 0.3);
    const Affine armMap = rootMap * Local(4, 0, 0, 0, 0.15, kPi / 2);
    const Affine handMap = armMap * Local(0, 5, 5, 0.4, 0, 0);
    ExpectTransform(boneTransforms[0], rootMap);
    ExpectTransform(boneTransforms[1], armMap);
    ExpectTransform(boneTransforms[2], handMap);
}

// Blend b of one bone: X position and X rotation both 10 + 20 b.
std::vector<BlendAnim> Blends(int count) {
    std::vector<BlendAnim> blends;
    for (int b = 0; b < count; ++b) {
        // Gives blends 0 to 3 the values 10, 30, 50 and 70, so an expected result shows which
        // blends took part and by how much.
        blends.push_back(XStream({{1, {static_cast<std::int16_t>(10 + 20 * b)}}}));
    }
    return blends;
}

// A setting is a fraction of 255: 51 is 0.2 and 102 is 0.4. The first setting mixes within a pair,
// the second mixes the two pairs and matters only with four blends. Both channels share the values
// because rotations about a single axis blend to the same proportion as positions.
TEST(Skeleton, BlendsCombineByTheBlendSettings) {
    const struct {
        std::string name;
        int blends;
        std::uint8_t first;
        std::uint8_t second;
        double expected;
    } cases[] = {
        {"two, first", 2, 0, 255, 10},
        {"two, second", 2, 255, 0, 30},
        {"two, a fifth of the way", 2, 51, 0, 14},
        {"four", 4, 51, 102, 30}, // pairs (0,1) -> 14 and (2,3) -> 54, then 14 -> 54 by 0.4
        {"four, third blend", 4, 0, 255, 50},
        {"three uses the first pair", 3, 255, 255, 30},
        {"one ignores the settings", 1, 255, 255, 10},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        TestCharacter character(OneBoneModel({Sequence(1, Blends(c.blends))}));
        ModelInstance& instance = character.instance();
        instance.blending[0] = c.first;
        instance.blending[1] = c.second;
        PoseSkeleton(instance);
        EXPECT_NEAR(boneTransforms[0].m[0][3], c.expected, 1e-4);
        EXPECT_NEAR(AngleAboutX(boneTransforms[0]), c.expected * kRotationScale, 1e-6);
    }
}

// The motion bone stores X, Y and Z of 10, 20, 30 in blend 0 and 30, 40, 50 in blend 1. X and Z
// must be cleared in both: clearing blend 0 alone would leave 0.2 * 30 = 6 in X.
TEST(Skeleton, MotionRemovalClearsTheMotionBoneInEveryBlend) {
    ModelDesc desc;
    desc.name = "walker";
    desc.bones = {ScaledBone(), ScaledBone(0)};
    std::vector<BlendAnim> blends(2);
    for (int b = 0; b < 2; ++b) {
        blends[b].bones.resize(2);
        blends[b].bones[0][kPosX].runs = {{1, {7}}};
        for (int axis = 0; axis < 3; ++axis) {
            blends[b].bones[1][axis].runs = {
                {1, {static_cast<std::int16_t>(10 * (axis + 1) + 20 * b)}}};
        }
    }
    desc.sequences = {Sequence(1, blends)};
    desc.sequences[0].motionBone = 1;
    desc.sequences[0].motionType = mdl::kTypeTranslateX | mdl::kTypeTranslateZ;
    TestCharacter character(desc);
    ModelInstance& instance = character.instance();
    instance.blending[0] = 51;
    PoseSkeleton(instance);

    ExpectTransform(boneTransforms[0], Translation(7, 0, 0));
    // X is the parent's 7 with nothing added, and Y, which is not a motion axis, still blends from
    // 20 to 40 and gives 24.
    ExpectTransform(boneTransforms[1], Translation(7, 20 + 0.2 * 20, 0));
}

// An index below zero or at or past the sequence count is reset to 0 on the instance itself, not
// just for one pose. With two sequences, 2 is the first index past the end.
TEST(Skeleton, SequenceOutsideTheTableStartsOver) {
    std::vector<SequenceDesc> sequences = {Sequence(1, {XStream({{1, {10}}})}),
                                           Sequence(1, {XStream({{1, {20}}})})};
    TestCharacter character(OneBoneModel(sequences));
    ModelInstance& instance = character.instance();
    const struct {
        std::int32_t sequence;
        std::int32_t after;
        double position;
    } cases[] = {{1, 1, 20}, {2, 0, 10}, {5, 0, 10}, {-1, 0, 10}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.sequence);
        instance.sequence = c.sequence;
        PoseSkeleton(instance);
        EXPECT_EQ(instance.sequence, c.after);
        EXPECT_NEAR(boneTransforms[0].m[0][3], c.position, 1e-6);
    }
}

TEST(Skeleton, UnusableCharacterIsNotPosed) {
    TestCharacter character(OneBoneModel({Sequence(1, {XStream({{1, {10}}})})}));
    ModelInstance& instance = character.instance();
    instance.usable = false;
    // Out of range on purpose: posing would reset it to 0, so an unchanged 4 together with the
    // untouched -3 in the transform shows that PoseSkeleton returned before doing either.
    instance.sequence = 4;
    boneTransforms[0].m[0][3] = -3;
    PoseSkeleton(instance);
    EXPECT_EQ(instance.sequence, 4);
    EXPECT_EQ(boneTransforms[0].m[0][3], -3);
}

} // namespace
