/*
 * Checks the calls that change a character's pose state: controller, mouth and blend settings, the
 * sequence, the packed body number and the frame. The tests describe a tiny model, build a
 * TestCharacter from it, call one function on its instance, and compare both the return value and
 * the stored field. A value asked for is stored as a whole step of its range, and the call returns
 * the value that step stands for, so the answer can differ slightly from the request. Refused
 * requests leave the stored fields as they were. The description must be complete before the
 * character is built from it.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>

#include "model/model_instance.h"
#include "tests/core/model/test_character.h"

using namespace modelwriter;

namespace {

// One rotating and one translating type stand for the two families: controller angles wrap by
// whole turns and are negated on a reversed range, while offsets are only clamped.
constexpr std::int32_t kRotZ = mdl::kTypeRotateZ;
constexpr std::int32_t kMoveX = mdl::kTypeTranslateX;

// The smallest description the tests start from. Tests that set up a blend axis still leave the
// sequence with this single animation, so PutBlend is expected to go by the axis's type and range.
ModelDesc OneBone() {
    ModelDesc desc;
    desc.name = "controls";
    desc.bones = {BoneDesc{}};
    desc.sequences = {SequenceDesc{}};
    desc.sequences[0].blends = {BlendAnim{}};
    return desc;
}

// Picks three things for a case: where its range is written in the description, which call is
// made, and which field is read back.
enum class Target { Controller, Mouth, Blend };

// One request against one range. Controllers and blends have steps 0 to 255, the mouth 0 to 64.
struct QuantiseCase {
    std::string name;
    Target target;
    std::int32_t type;
    float start;
    float end;
    float value;
    std::int32_t setting;
    // Kept as a double so that the table's formulas are rounded to float just once, at the
    // comparison.
    double result;
};

// Reads slot 0 or axis 0, the same ones the quantising test writes.
std::int32_t Setting(const ModelInstance& instance, Target target) {
    switch (target) {
    case Target::Controller:
        return instance.controller[0];
    case Target::Mouth:
        return instance.mouthSetting;
    case Target::Blend:
        return instance.blending[0];
    }
    // Reached only for a value that is no enumerator; -1 matches no setting in the table.
    return -1;
}

TEST(AnimationControls, ValuesQuantiseAcrossTheirRange) {
    // The fraction of a step is dropped: 0 in -30..30 gives 255 x 30 / 60 = 127.5, stored as 127.
    // The mouth does the same with 64 steps: 12 in 0..30 gives 25.6, stored as 25, which stands
    // for 25 x 30 / 64 = 11.71875. On a reversed range the angle is negated first: 10 in 30..-30
    // becomes -10, which is 40 / 60 of the way, step 170. The huge quotients must be limited
    // before they become integers, since C++ leaves an out-of-range conversion undefined.
    const QuantiseCase cases[] = {
        {"partial turn, middle", Target::Controller, kRotZ, -30, 30, 0, 127,
         -30 + 60 * 127 / 255.0},
        {"mid rule pulls 200 to -160", Target::Controller, kRotZ, -30, 30, 200, 0, -30},
        {"mid rule pushes -200 to 160", Target::Controller, kRotZ, -30, 30, -200, 255, 30},
        {"full turn wraps 370 to 10", Target::Controller, kRotZ, 0, 360, 370, 7, 360 * 7 / 255.0},
        {"full turn wraps -10 to 350", Target::Controller, kRotZ, 0, 360, -10, 247,
         360 * 247 / 255.0},
        {"full turn keeps 360", Target::Controller, kRotZ, 0, 360, 360, 255, 360},
        {"full turn wraps 720 to 0", Target::Controller, kRotZ, 0, 360, 720, 0, 0},
        {"reversed range negates", Target::Controller, kRotZ, 30, -30, 10, 170, -10},
        {"translation below the range", Target::Controller, kMoveX, 0, 10, -5, 0, 0},
        {"translation middle", Target::Controller, kMoveX, 0, 10, 5, 127, 10 * 127 / 255.0},
        {"translation never wraps", Target::Controller, kMoveX, 0, 360, 370, 255, 360},
        {"translation never negates", Target::Controller, kMoveX, 10, 0, 2, 204,
         10 - 10 * 204 / 255.0},
        {"empty range", Target::Controller, kRotZ, 5, 5, 7, 0, 5},
        {"quotient above the integer range", Target::Controller, kMoveX, 0, 1e-6f, 1e6f, 255,
         1e-6f},
        {"quotient below the integer range", Target::Controller, kMoveX, 0, 1e-6f, -1e6f, 0, 0},
        {"not a number", Target::Controller, kMoveX, 0, 10, std::nanf(""), 0, 0},
        {"mouth middle", Target::Mouth, kRotZ, 0, 30, 12, 25, 11.71875},
        {"mouth clamps at 64", Target::Mouth, kRotZ, 0, 30, 40, 64, 30},
        {"mouth wraps a full turn", Target::Mouth, kRotZ, 0, 360, 370, 1, 360 / 64.0},
        {"blend does not wrap", Target::Blend, kRotZ, 0, 360, 370, 255, 360},
        {"blend does not wrap below", Target::Blend, kRotZ, 0, 360, -10, 0, 0},
        {"blend mid rule", Target::Blend, kRotZ, -45, 45, 360, 127, -45 + 90 * 127 / 255.0},
        {"blend reversed range negates", Target::Blend, kRotZ, 90, 0, -45, 127,
         90 - 90 * 127 / 255.0},
    };
    for (const QuantiseCase& c : cases) {
        SCOPED_TRACE(c.name);
        // A new model and character for each case, so no setting carries over from the one before.
        ModelDesc desc = OneBone();
        if (c.target == Target::Blend) {
            // The second axis gets type 0, which marks it as absent.
            desc.sequences[0].blendType = {c.type, 0};
            desc.sequences[0].blendStart = {c.start, 0};
            desc.sequences[0].blendEnd = {c.end, 0};
        } else {
            const std::int32_t slot = c.target == Target::Mouth ? mdl::kMouthSlot : 0;
            desc.controllers = {{0, c.type, c.start, c.end, slot}};
        }
        TestCharacter character(desc);
        ModelInstance& instance = character.instance();
        float result = 0;
        switch (c.target) {
        case Target::Controller:
            result = PutController(instance, 0, c.value);
            break;
        case Target::Mouth:
            result = PutMouth(instance, c.value);
            break;
        case Target::Blend:
            result = PutBlend(instance, 0, c.value);
            break;
        }
        // The step is compared as well as the result, because a wrong step could still come back
        // as a plausible value.
        EXPECT_EQ(Setting(instance, c.target), c.setting);
        EXPECT_FLOAT_EQ(result, static_cast<float>(c.result));
    }
}

TEST(AnimationControls, ControllerSlotsFindTheirFirstRecord) {
    ModelDesc desc = OneBone();
    desc.controllers = {
        {0, kMoveX, 0, 10, 0},
        {0, kMoveX, 0, 100, 2},
        {0, kMoveX, 0, 1000, 2}, // a second record of slot 2 is never used
        {0, kRotZ, 0, 30, mdl::kMouthSlot},
    };
    TestCharacter character(desc);
    ModelInstance& instance = character.instance();

    // Slot 2 is found by the slot number in the record, not by position: the record at index 2 has
    // the range 0..1000, where 50 would give step 12 instead of 127.
    EXPECT_FLOAT_EQ(PutController(instance, 2, 50), 100 * 127 / 255.0f);
    EXPECT_EQ(instance.controller[2], 127);

    // Slots without a record, and slots outside 0..3 (the mouth's slot included), store nothing.
    for (std::int32_t slot : {1, 3, -1, 4, 5}) {
        SCOPED_TRACE(slot);
        EXPECT_EQ(PutController(instance, slot, 5.5f), 5.5f);
    }
    EXPECT_EQ(instance.controller[0], 0);
    EXPECT_EQ(instance.controller[1], 0);
    EXPECT_EQ(instance.controller[3], 0);
    // A mouth record exists here, yet asking PutController for the mouth's slot must not reach it.
    EXPECT_EQ(instance.mouthSetting, 0);
}

TEST(AnimationControls, MissingMouthAndBlendAxesStoreNothing) {
    ModelDesc desc = OneBone();
    desc.controllers = {{0, kRotZ, 0, 30, 0}};
    // Axis 0 has a usable range, 0..90, but type 0, so the type alone decides that the axis is
    // missing.
    desc.sequences[0].blendType = {0, kRotZ};
    desc.sequences[0].blendStart = {0, 0};
    desc.sequences[0].blendEnd = {90, 90};
    TestCharacter character(desc);
    ModelInstance& instance = character.instance();
    // A nonzero mark tells a setting left alone from one reset to 0.
    instance.mouthSetting = 9;
    instance.blending[0] = 9;

    EXPECT_EQ(PutMouth(instance, 12), 12);
    EXPECT_EQ(instance.mouthSetting, 9);
    for (std::int32_t axis : {0, -1, 2}) {
        SCOPED_TRACE(axis);
        EXPECT_EQ(PutBlend(instance, axis, 45), 45);
    }
    EXPECT_EQ(instance.blending[0], 9);
    EXPECT_EQ(instance.blending[1], 0);
    // Axis 1 has a type and is set.
    EXPECT_FLOAT_EQ(PutBlend(instance, 1, 45), 90 * 127 / 255.0f);
    EXPECT_EQ(instance.blending[1], 127);
}

// A number past the end gives the first sequence and a negative one the last. With ten sequences
// 10 is already past the end.
TEST(AnimationControls, ChooseSequencePullsNumbersIntoTheTable) {
    ModelDesc desc = OneBone();
    desc.sequences.assign(10, desc.sequences[0]);
    TestCharacter character(desc);
    ModelInstance& instance = character.instance();
    const struct {
        std::int32_t asked;
        std::int32_t chosen;
    } cases[] = {{12, 0}, {10, 0}, {-1, 9}, {-50, 9}, {5, 5}, {0, 0}, {9, 9}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.asked);
        // No case chooses 3, so a call that did nothing would fail; the frame must restart even
        // when the number was pulled in.
        instance.sequence = 3;
        instance.frame = 4.5f;
        ChooseSequence(instance, c.asked);
        EXPECT_EQ(instance.sequence, c.chosen);
        EXPECT_EQ(instance.frame, 0.0f);
    }
}

// The head has weight 1 and three choices, so weight 3 makes the arms the next digit: body = head
// + 3 x arms.
ModelDesc BodyParts(std::int32_t weight, std::int32_t subModels) {
    ModelDesc desc = OneBone();
    desc.bodyParts = {{"head", 1, std::vector<SubModelDesc>(3)},
                      {"arms", weight, std::vector<SubModelDesc>(subModels)}};
    return desc;
}

TEST(AnimationControls, BodyValuesChangeOneDigitOfThePackedNumber) {
    TestCharacter character(BodyParts(3, 4));
    ModelInstance& instance = character.instance();
    // The result is the part's choice after the call, or -1 where there is no such part; body is
    // the whole packed number after it.
    const struct {
        std::int32_t part;
        std::int32_t value;
        std::int32_t result;
        std::int32_t body;
    } cases[] = {
        {1, 0, 0, 1},   // 7 = 2 x 3 + 1: part 1 goes from 2 to 0, part 0 keeps 1
        {1, 4, 2, 7},   // beyond the part's sub-models: the current choice
        {1, -1, 2, 7},  //
        {1, 3, 3, 10},  //
        {0, 2, 2, 8},   // part 0's digit, weight 1, three sub-models
        {0, 3, 1, 7},   //
        {-1, 0, -1, 7}, // no such part
        {2, 0, -1, 7},  //
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.part << " " << c.value);
        // Set again for each case, as an accepted choice changes it: arms from 2 to 3 adds one
        // weight, 7 + 3 = 10.
        instance.body = 7;
        EXPECT_EQ(PutBodyValue(instance, c.part, c.value), c.result);
        EXPECT_EQ(instance.body, c.body);
    }
}

// A digit is read by dividing by the weight and taking the remainder by the sub-model count, which
// neither a zero weight nor a zero count allows. Such a part answers 0, unlike a missing part's
// -1, and the number stays whole.
TEST(AnimationControls, BodyPartWithoutWeightOrSubModelsHasOneChoice) {
    for (const auto& [weight, subModels] : {std::pair{0, 4}, std::pair{-2, 4}, std::pair{3, 0}}) {
        SCOPED_TRACE(testing::Message() << weight << " " << subModels);
        TestCharacter character(BodyParts(weight, subModels));
        ModelInstance& instance = character.instance();
        instance.body = 7;
        for (std::int32_t value : {0, 1, 2, -1}) {
            EXPECT_EQ(PutBodyValue(instance, 1, value), 0);
            EXPECT_EQ(instance.body, 7);
        }
    }
}

TEST(AnimationControls, BodyChoiceThatWouldLeaveTheIntegerRangeIsRefused) {
    // Two parts of large, overlapping weights: after the first part's top choice the second
    // part's digit reads 0, and choosing 1 for it would carry the number past INT32_MAX.
    ModelDesc desc = OneBone();
    desc.bodyParts = {{"torso", 1 << 29, std::vector<SubModelDesc>(4)},
                      {"head", 3 << 28, std::vector<SubModelDesc>(2)}};
    TestCharacter character(desc);
    ModelInstance& instance = character.instance();
    instance.body = 0;
    EXPECT_EQ(PutBodyValue(instance, 0, 3), 3);
    EXPECT_EQ(instance.body, 3 << 29);
    // The digit reads (1610612736 / 805306368) mod 2 = 2 mod 2 = 0, and adding 805306368 would
    // give 2415919104, so the current choice 0 is returned.
    EXPECT_EQ(PutBodyValue(instance, 1, 1), 0); // 3 x 2^29 + 3 x 2^28 > INT32_MAX
    EXPECT_EQ(instance.body, 3 << 29);
}

ModelDesc Clip(float fps, std::int32_t frames) {
    ModelDesc desc = OneBone();
    desc.sequences[0].fps = fps;
    desc.sequences[0].frameCount = frames;
    return desc;
}

// A loop is one shorter than the frame count, since the last frame serves as the end of the final
// step: 31 frames loop at 30. At 30 frames a second, 29.5 with the pause cut to 0.1 s goes to
// 32.5, then 2.5. Only forward time is cut: -100 s moves 0.5 to -2999.5, which wraps back to 0.5,
// where a cut to -0.1 s would give 27.5.
TEST(AnimationControls, StepFrameAdvancesAndLoops) {
    const struct {
        std::string name;
        std::int32_t frames;
        float from;
        float dt;
        float to;
    } cases[] = {
        {"long pause clamped to a tenth", 31, 29.5f, 0.5f, 2.5f},
        {"ordinary step", 31, 10, 0.05f, 11.5f},
        {"last frame is only reached as a next frame", 31, 27, 0.1f, 0},
        {"backwards", 31, 10, -0.1f, 7},
        {"backwards past the start", 31, 1, -0.1f, 28},
        {"far backwards", 31, 0.5f, -100, 0.5f},
        {"one frame", 1, 0, 0.05f, 0},
        {"no frames", 0, 3, 0.05f, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        TestCharacter character(Clip(30, c.frames));
        ModelInstance& instance = character.instance();
        instance.frame = c.from;
        StepFrame(instance, c.dt);
        EXPECT_FLOAT_EQ(instance.frame, c.to);
    }
}

TEST(AnimationControls, StepFrameStaysInsideTheLoopWhateverTheClockSays) {
    TestCharacter character(Clip(30, 31));
    ModelInstance& instance = character.instance();
    // The tick count wrapping hands over about -4294967 seconds.
    for (float dt :
         {-4294967.296f, -0.0333f, std::nanf(""), -std::numeric_limits<float>::infinity()}) {
        SCOPED_TRACE(dt);
        instance.frame = 5;
        StepFrame(instance, dt);
        // Both bounds fail for a NaN frame, so the NaN and infinite times must not reach the
        // stored frame.
        EXPECT_GE(instance.frame, 0.0f);
        EXPECT_LT(instance.frame, 30.0f);
    }
}

TEST(AnimationControls, UnusableCharacterIsLeftAlone) {
    ModelDesc desc = BodyParts(3, 4);
    desc.controllers = {{0, kMoveX, 0, 10, 0}, {0, kRotZ, 0, 30, mdl::kMouthSlot}};
    desc.sequences[0].blendType = {kRotZ, 0};
    desc.sequences[0].blendEnd = {90, 0};
    desc.sequences[0].frameCount = 31;
    // Copied after the blend axis and frame count are set, so sequence 1, the one selected below,
    // has them too.
    desc.sequences.push_back(desc.sequences[0]);
    TestCharacter character(desc);
    ModelInstance& instance = character.instance();
    // The model is otherwise complete, with records for the controller, mouth and blend asked for,
    // so this flag alone must stop the calls.
    instance.usable = false;
    instance.sequence = 1;
    instance.frame = 4;
    instance.body = 7;

    EXPECT_EQ(PutController(instance, 0, 5), 5);
    EXPECT_EQ(PutMouth(instance, 12), 12);
    EXPECT_EQ(PutBlend(instance, 0, 45), 45);
    // On a usable character this would return 0 and turn body 7 into 1; here it answers as for a
    // missing part.
    EXPECT_EQ(PutBodyValue(instance, 1, 0), -1);
    ChooseSequence(instance, 0);
    StepFrame(instance, 0.05f);

    EXPECT_EQ(instance.controller[0], 0);
    EXPECT_EQ(instance.mouthSetting, 0);
    EXPECT_EQ(instance.blending[0], 0);
    EXPECT_EQ(instance.body, 7);
    EXPECT_EQ(instance.sequence, 1);
    EXPECT_EQ(instance.frame, 4);
}

} // namespace
