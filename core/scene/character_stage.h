#pragma once
// A stage of characters drawn together in one picture: each framed from its own extent in a
// column of its own, side by side, all to the same height, all singing to one waveform.

#include <cstdint>

#include "model/model_extent.h"
#include "model/model_instance.h"
#include "scene/character_framing.h"
#include "scene/scene_look.h"
#include "scene/waveform_block.h"

inline constexpr int kMaxStageCharacters = 8;

// The instances that stage characters are loaded into, one per column.
extern ModelInstance stageInstances[kMaxStageCharacters];

struct StageSlot {
    ModelInstance* instance = nullptr;
    CharacterTurn turn = kModelTurn;
    std::int32_t head = kNoHead; // the scientist's head, or kNoHead
    ModelExtent extent;          // measured when the character was set up
    // Filled by the layout:
    FittedPlacement fit;
    PictureViewport viewport;
};

struct Stage {
    std::int32_t count = 0;
    StageSlot slots[kMaxStageCharacters];
    double fieldOfView = 50.0; // vertical, degrees; filled by the layout
};

// Lays the stage out across a picture of that size: column i of count equal columns for
// character i, each framed as large as every column allows and all to the same height,
// with the picture's start-up field of view.
void LayOutSideBySide(Stage& stage, std::int32_t width, std::int32_t height);

// One frame's motion: the loudness of the block, measured once as for the character the look
// shows and with its mouth scale, opens every character's mouth, and every character's
// animation advances by elapsedSeconds.
void StepStage(Stage& stage, const SceneLook& look, const WaveformBlock& block,
               float elapsedSeconds);

// One frame: the picture cleared to the look's background once, then each character in its
// column with its projection. Leaves the last column's viewport and projection in force and
// the model-view matrix as it found it.
void DrawStage(Stage& stage, const SceneLook& look);
