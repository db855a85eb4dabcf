#pragma once
// One complete frame of the active character over the background colour.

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
