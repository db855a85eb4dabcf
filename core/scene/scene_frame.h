#pragma once
// One complete frame of the active character over the background colour.

#include <cstdint>

#include "model/model_instance.h"
#include "scene/character_table.h"
#include "scene/scene_look.h"

extern CharacterPlacement characterPlacement[kCharacterCount];

// Model units to GL units in the start-up scene.
inline constexpr float kStartUpModelScale = 0.01f;

// Fills the placement table from the character table (start-up, once the characters are
// loaded).
void FillCharacterPlacement();
// The instance that the look's model setting shows.
ModelInstance& InstanceShown(const SceneLook& look);
// Clears to the look's background, places the character it shows, re-applies the scientist's
// head and draws the character.
void DrawScene(const SceneLook& look);

// The steps of a scene frame, for scenes of other characters and placements.
// Clears colour and depth to the look's background.
void ClearToBackground(const SceneLook& look);
// No head to choose: the character's body parts stay as its body number says.
inline constexpr std::int32_t kNoHead = -1;
// Draws the character so placed, scaled from model units to GL units by scale, with both
// blends reset and, unless head is kNoHead, body part 1 set to the sub-model head (the
// scientist's heads); leaves the model-view matrix as it found it.
void DrawPlacedCharacter(ModelInstance& instance, const CharacterPlacement& row, float scale,
                         std::int32_t head);
