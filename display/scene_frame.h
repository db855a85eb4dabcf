#pragma once
// One complete frame of the active character over the background colour.

#include <cstdint>

#include "model/math3d.h"
#include "model/model_instance.h"

struct CharacterPlacement {
    Vec3 translation;
    float angleY; // degrees about (0, 1, 0)
    float angleX; // degrees about (1, 0, 0)
};

extern CharacterPlacement characterPlacement[3];

// Fills the placement table (start-up, once the characters are loaded).
void FillCharacterPlacement();
ModelInstance& ActiveInstance();
void DrawSceneFrame();

// The steps of a scene frame, for scenes of other characters and placements.
// Clears colour and depth to the background colour of those 0..255 settings.
void ClearToBackground(std::int32_t red, std::int32_t green, std::int32_t blue);
// No head to choose: the character's body parts stay as its body number says.
inline constexpr std::int32_t kNoHead = -1;
// Draws the character so placed, scaled from model units to GL units by scale, with both
// blends reset and, unless head is kNoHead, body part 1 set to the sub-model head (the
// scientist's heads); leaves the model-view matrix as it found it.
void DrawPlacedCharacter(ModelInstance& instance, const CharacterPlacement& row, float scale,
                         std::int32_t head);
