// Characters side by side in one picture: each in its own column, none overlapping, all to
// the same height, all singing to the same waveform.
#include "scene/character_stage.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <vector>

#include "scene/loudness.h"
#include "tests/core/model/small_models.h"
#include "tests/core/model/test_character.h"
#include "tests/support/gl_recorder.h"
#include "tests/support/recorded_projection.h"
#include "tests/support/sized_models.h"
#include "tools/demo/characters.h"

namespace {

using namespace modelwriter;

class StageTest : public ::testing::Test {
protected:
    void Add(const ModelDesc& desc, int sequence) {
        characters_.push_back(std::make_unique<TestCharacter>(desc));
        ModelInstance& instance = characters_.back()->instance();
        for (int slot = 0; slot < 4; ++slot) {
            PutController(instance, slot, 0.0f);
        }
        ChooseSequence(instance, sequence);
        StageSlot& slot = stage_.slots[stage_.count++];
        slot.instance = &instance;
        slot.extent = MeasureDrawnExtent(instance);
    }

    // Each column's foreground box over the stills, by the viewport it was drawn in.
    std::vector<PixelSpan> ColumnSpans(int stills) {
        std::vector<PixelSpan> columns(stage_.count);
        for (int i = 0; i < stills; ++i) {
            ResetGl();
            DrawStage(stage_, SceneLook{0, 128, 128, 0, 0, 3});
            for (const ProjectedPolygon& polygon : ProjectRecordedTriangles()) {
                int column = 0;
                while (column < stage_.count &&
                       stage_.slots[column].viewport.x != polygon.corners[0].viewportX) {
                    ++column;
                }
                EXPECT_LT(column, stage_.count);
                for (const ProjectedVertex& v : polygon.corners) {
                    PixelSpan& s = columns[std::min(column, stage_.count - 1)];
                    if (s.empty) {
                        s = {v.x, v.x, v.y, v.y, false};
                    }
                    s = {std::min(s.left, v.x), std::max(s.right, v.x), std::min(s.bottom, v.y),
                         std::max(s.top, v.y), false};
                }
            }
            for (int c = 0; c < stage_.count; ++c) {
                StepFrame(*stage_.slots[c].instance, 0.1f);
            }
        }
        return columns;
    }

    std::vector<std::unique_ptr<TestCharacter>> characters_;
    Stage stage_;
};

// A tiny, a common and a huge guard: three separate runs of columns, each inside its own
// column of the picture, all of about the same height and centred on the picture's middle.
TEST_F(StageTest, ThreeCharactersStandApartAtOneHeight) {
    for (const float factor : {0.05f, 1.0f, 40.0f}) {
        Add(ScaledModel(demo::GuardModel(), factor), demo::kGuardSingSequence);
    }
    const int width = 1920, height = 1080;
    LayOutSideBySide(stage_, width, height);
    const std::vector<PixelSpan> columns = ColumnSpans(12);
    for (int c = 0; c < 3; ++c) {
        SCOPED_TRACE(c);
        const PictureViewport& viewport = stage_.slots[c].viewport;
        EXPECT_EQ(viewport.width, width / 3);
        EXPECT_EQ(viewport.x, c * width / 3);
        EXPECT_EQ(viewport.height, height);
        const PixelSpan& s = columns[c];
        ASSERT_FALSE(s.empty);
        EXPECT_GT(s.left, viewport.x + 1.0);
        EXPECT_LT(s.right, viewport.x + viewport.width - 1.0);
        if (c > 0) {
            EXPECT_GT(s.left, columns[c - 1].right + 1.0); // a gap of background between
        }
        EXPECT_NEAR((s.top - s.bottom) / height, (columns[0].top - columns[0].bottom) / height,
                    0.02);
        EXPECT_NEAR((s.top + s.bottom) / 2.0, height / 2.0, 0.05 * height);
        EXPECT_NEAR(stage_.slots[c].fit.heightFill, stage_.slots[0].fit.heightFill, 1e-9);
    }
}

// The column that holds its character back the most sets the height for all.
TEST_F(StageTest, TheNarrowestFitSetsEveryHeight) {
    Add(ScaledModel(demo::GuardModel(), 1.0f), demo::kGuardSingSequence);
    ModelDesc wide = ScaledModel(demo::GuardModel(), 1.0f);
    for (BodyPartDesc& part : wide.bodyParts) {
        for (SubModelDesc& sub : part.subModels) {
            for (Float3& v : sub.vertices) {
                v.y *= 4.0f; // across the screen
            }
        }
    }
    Add(wide, demo::kGuardSingSequence);
    LayOutSideBySide(stage_, 1280, 720);
    const FittedPlacement alone =
        FitPlacement(stage_.slots[0].extent, kModelTurn, stage_.fieldOfView, 640.0 / 720.0);
    EXPECT_LT(stage_.slots[0].fit.heightFill, alone.heightFill);
    EXPECT_NEAR(stage_.slots[0].fit.heightFill, stage_.slots[1].fit.heightFill, 1e-9);
}

// One waveform opens every mouth, one clock moves every character.
TEST_F(StageTest, AllSingToOneWaveform) {
    Add(SmallModel(), 0);
    Add(SmallModel(), 0);
    LayOutSideBySide(stage_, 640, 360);
    std::int8_t samples[kWaveformChannels][kWaveformLength];
    for (int channel = 0; channel < kWaveformChannels; ++channel) {
        for (int i = 0; i < kWaveformLength; ++i) {
            samples[channel][i] = (i % 2 == 0) ? 120 : -120;
        }
    }
    const WaveformBlock block{kWaveformChannels, samples};
    for (int frame = 0; frame < 6; ++frame) {
        StepStage(stage_, SceneLook{0, 128, 128, 0, 0, 3}, block, 0.05f);
    }
    const ModelInstance& first = *stage_.slots[0].instance;
    const ModelInstance& second = *stage_.slots[1].instance;
    EXPECT_GT(first.mouthSetting, 0);
    EXPECT_EQ(first.mouthSetting, second.mouthSetting);
    EXPECT_GT(first.frame, 0.0f);
    EXPECT_EQ(first.frame, second.frame);
}

} // namespace
