// The extent is the box of the vertices that drawing poses, over the frames of the sequence.
#include "model/model_extent.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

#include "model/mesh_drawing.h"
#include "tests/core/model/test_character.h"
#include "tests/support/gl_recorder.h"

namespace {

using namespace modelwriter;

// Each point hangs on bone 0 and is named once by a single triangle run, point i by the run's
// entry i with normal 0. That way drawing issues each of them, even when two points make no full
// triangle.
SubModelDesc Points(std::vector<Float3> points) {
    SubModelDesc sub;
    sub.name = "points";
    sub.vertices = points;
    sub.vertexBones.assign(points.size(), 0);
    sub.normals = {{0, 0, 1}};
    sub.normalBones = {0};
    MeshDesc mesh;
    mesh.normalCount = 1;
    TriangleRun run;
    for (std::size_t i = 0; i < points.size(); ++i) {
        run.vertices.push_back({std::int16_t(i), 0, 0, 0});
    }
    mesh.runs = {run};
    sub.meshes = {mesh};
    return sub;
}

// One stored value per frame of a channel: frame k holds values[k].
ChannelAnim PerFrame(const std::vector<std::int16_t>& values) {
    ChannelAnim channel;
    // A run keeps its length in one byte, so longer channels are split after 255 frames. For 1000
    // values the runs cover 255, 255, 255 and 235 frames. An empty list gives no run at all.
    for (std::size_t at = 0; at < values.size(); at += 255) {
        const std::size_t n = std::min<std::size_t>(255, values.size() - at);
        channel.runs.push_back(
            {std::uint8_t(n),
             std::vector<std::int16_t>(values.begin() + at, values.begin() + at + n)});
    }
    return channel;
}

// The frame count is taken from the values, so the channel and the sequence cannot disagree. In
// these tests channel 0 moves along x, 1 along y and 2 along z.
SequenceDesc Moving(int channel, const std::vector<std::int16_t>& values) {
    SequenceDesc sequence;
    sequence.label = "moving";
    sequence.frameCount = std::int32_t(values.size());
    BlendAnim blend;
    blend.bones.resize(1);
    blend.bones[0][channel] = PerFrame(values);
    sequence.blends = {blend};
    return sequence;
}

// A root bone that sequence 0 moves along x by 0, 10, 20 and sequence 1 along z by 0, -5;
// a body part whose two sub-models are a small and a tall pair of points.
ModelDesc MovingPoints() {
    ModelDesc desc;
    desc.name = "moving";
    desc.bones.resize(1);
    desc.bones[0].name = "root";
    desc.sequences = {Moving(0, {0, 10, 20}), Moving(2, {0, -5})};
    desc.bodyParts = {
        {"body", 1, {Points({{0, 0, 0}, {1, 2, 3}}), Points({{0, 0, 0}, {0, 0, 50}})}}};
    TextureDesc skin;
    skin.width = skin.height = 2;
    skin.pixels.assign(4, 0);
    desc.textures = {skin};
    return desc;
}

// The assertion leaves this helper when the extent is empty, so corners that mean nothing are not
// compared. The calling test itself runs on.
void ExpectBox(const ModelExtent& extent, Vec3 lowest, Vec3 highest) {
    ASSERT_FALSE(extent.empty);
    for (int axis = 0; axis < 3; ++axis) {
        EXPECT_FLOAT_EQ(extent.lowest[axis], lowest[axis]) << axis;
        EXPECT_FLOAT_EQ(extent.highest[axis], highest[axis]) << axis;
    }
}

TEST(ModelExtent, CoversEveryFrameOfTheSequence) {
    TestCharacter character(MovingPoints());
    ModelInstance& instance = character.instance();
    ChooseSequence(instance, 0);
    // The far corner is the point (1, 2, 3) in the last frame, where x is 1 + 20 = 21. The near
    // corner is the origin point in frame 0.
    ExpectBox(MeasureSequenceExtent(instance), Vec3{{0, 0, 0}}, Vec3{{21, 2, 3}});
    ChooseSequence(instance, 1);
    // The lowest z comes from the origin point in frame 1, 0 - 5, and the highest from z 3 in
    // frame 0. One box therefore takes its two corners from different frames.
    ExpectBox(MeasureSequenceExtent(instance), Vec3{{0, 0, -5}}, Vec3{{1, 2, 3}});
}

TEST(ModelExtent, FollowsTheChosenBody) {
    TestCharacter character(MovingPoints());
    ModelInstance& instance = character.instance();
    ChooseSequence(instance, 1);
    // Body value 1 picks the tall pair. Its z then reaches from 0 - 5 to 50 + 0, and x and y
    // shrink to 0 because the small pair no longer counts.
    ASSERT_EQ(PutBodyValue(instance, 0, 1), 1);
    ExpectBox(MeasureSequenceExtent(instance), Vec3{{0, 0, -5}}, Vec3{{0, 0, 50}});
}

// The box is exactly that of what drawing puts on screen at the whole frames.
TEST(ModelExtent, IsTheBoxOfTheDrawnVertices) {
    TestCharacter character(MovingPoints());
    ModelInstance& instance = character.instance();
    ChooseSequence(instance, 0);
    const ModelExtent extent = MeasureSequenceExtent(instance);
    // Clearing the record after measuring leaves just the vertices of the three renders below to
    // compare with.
    ResetGl();
    for (int frame = 0; frame < 3; ++frame) {
        instance.frame = float(frame);
        RenderCharacter(instance);
    }
    // The limits start the wrong way round so that the first vertex replaces both. If nothing were
    // drawn they would stay so, and the comparison would fail.
    Vec3 lowest{{1e9f, 1e9f, 1e9f}}, highest{{-1e9f, -1e9f, -1e9f}};
    for (const GlCall& call : GlCallsNamed("glVertex3f")) {
        for (int axis = 0; axis < 3; ++axis) {
            lowest[axis] = std::min(lowest[axis], float(call.args[axis]));
            highest[axis] = std::max(highest[axis], float(call.args[axis]));
        }
    }
    ExpectBox(extent, lowest, highest);
}

TEST(ModelExtent, LeavesFrameAndSubModelAsTheyWere) {
    TestCharacter character(MovingPoints());
    ModelInstance& instance = character.instance();
    ChooseSequence(instance, 0);
    // Measuring has to visit other frames and sub-models, so it must put these two back. The frame
    // lies between whole frames and 1234 is an unlikely index, so neither could be left there by
    // chance. 1.25 has an exact float form, which allows the plain comparison.
    instance.frame = 1.25f;
    instance.subModel = 1234;
    MeasureSequenceExtent(instance);
    EXPECT_EQ(instance.frame, 1.25f);
    EXPECT_EQ(instance.subModel, 1234);
}

// A sequence longer than the frames posed is sampled up to its very last frame.
TEST(ModelExtent, SamplesALongSequenceToItsLastFrame) {
    ModelDesc desc = MovingPoints();
    // The value equals the frame number, so the top of the box tells the highest frame that was
    // posed. Frame 999 lifts the point at y 2 to 1001; stopping one frame early would give 1000.
    std::vector<std::int16_t> values(1000);
    for (std::size_t k = 0; k < values.size(); ++k) {
        values[k] = std::int16_t(k);
    }
    desc.sequences = {Moving(1, values)};
    TestCharacter character(desc);
    ModelInstance& instance = character.instance();
    ChooseSequence(instance, 0);
    ExpectBox(MeasureSequenceExtent(instance), Vec3{{0, 0, 0}}, Vec3{{1, 999 + 2, 3}});
}

TEST(ModelExtent, UnusableOrBodilessCharacterIsEmpty) {
    TestCharacter unusable(MovingPoints());
    // The flag is cleared on a character built from a good model, so the empty result must come
    // from the flag and not from damaged data.
    unusable.instance().usable = false;
    EXPECT_TRUE(MeasureSequenceExtent(unusable.instance()).empty);

    ModelDesc desc = MovingPoints();
    // Without a body part no vertex is posed, and the box stays empty although the sequence still
    // has frames.
    desc.bodyParts.clear();
    TestCharacter bodiless(desc);
    EXPECT_TRUE(MeasureSequenceExtent(bodiless.instance()).empty);
}

} // namespace
