/*
 * Gives each character a column of the picture, then moves and draws them all together. The layout
 * turns each slot's extent and turn into a viewport and a fit, which drawing reads back, so it has
 * to run before the first frame and again whenever the picture's size changes.
 */
#include "scene/character_stage.h"

#include "model/gl_api.h"
#include "scene/gl_state.h"
#include "scene/loudness.h"

ModelInstance stageInstances[kMaxStageCharacters]{};

namespace {

double Aspect(const PictureViewport& viewport) {
    return double(viewport.width) / double(viewport.height);
}

} // namespace

void LayOutSideBySide(Stage& stage, std::int32_t width, std::int32_t height) {
    const std::int32_t count = stage.count;
    if (count <= 0 || width <= 0 || height <= 0) {
        return;
    }
    stage.fieldOfView = StartUpFieldOfView(double(width) / double(height));
    for (std::int32_t i = 0; i < count; ++i) {
        PictureViewport& viewport = stage.slots[i].viewport;
        // Taking both edges from the full width leaves no gap between columns: 100 pixels for 3
        // characters give x 0, 33 and 66 with widths 33, 33 and 34. The 64-bit product keeps width
        // * i from overflowing.
        viewport.x = std::int32_t(std::int64_t(width) * i / count);
        viewport.y = 0;
        viewport.width = std::int32_t(std::int64_t(width) * (i + 1) / count) - viewport.x;
        viewport.height = height;
    }
    // The same height for all: as tall as the tightest column lets its character be.
    double fill = kFittedHeight;
    for (std::int32_t i = 0; i < count; ++i) {
        StageSlot& slot = stage.slots[i];
        slot.fit = FitPlacement(slot.extent, slot.turn, stage.fieldOfView, Aspect(slot.viewport));
        // A fill of 0 is passed over, so that one character without a usable fit does not shrink
        // the others to nothing.
        if (slot.fit.heightFill > 0.0 && slot.fit.heightFill < fill) {
            fill = slot.fit.heightFill;
        }
    }
    // Fills of 0.9, 0.7 and 0.8 in the first pass make this one ask for 0.7 everywhere.
    for (std::int32_t i = 0; i < count; ++i) {
        StageSlot& slot = stage.slots[i];
        slot.fit =
            FitPlacement(slot.extent, slot.turn, stage.fieldOfView, Aspect(slot.viewport), fill);
    }
}

void StepStage(Stage& stage, const SceneLook& look, const WaveformBlock& block,
               float elapsedSeconds) {
    // Measured before the loop, because a call per character would push the same block into the
    // history several times.
    const float mouth = MeasureLoudness(block, look.character, look.mouth);
    for (std::int32_t i = 0; i < stage.count; ++i) {
        ModelInstance& instance = *stage.slots[i].instance;
        PutMouth(instance, mouth);
        StepFrame(instance, elapsedSeconds);
    }
}

void DrawStage(Stage& stage, const SceneLook& look) {
    ClearToBackground(look);
    for (std::int32_t i = 0; i < stage.count; ++i) {
        StageSlot& slot = stage.slots[i];
        const PictureViewport& viewport = slot.viewport;
        glViewport(viewport.x, viewport.y, viewport.width, viewport.height);
        SetPerspectiveProjection(stage.fieldOfView, Aspect(viewport));
        DrawPlacedCharacter(*slot.instance, slot.fit.placement, slot.fit.scale, slot.head);
    }
}
