#pragma once
// One complete frame of the active character over the background colour.

#include "model/model_instance.h"
#include "scene/character_table.h"
#include "scene/scene_look.h"

extern CharacterPlacement characterPlacement[kCharacterCount];

// Fills the placement table from the character table (start-up, once the characters are
// loaded).
void FillCharacterPlacement();
// The instance that the look's model setting shows.
ModelInstance& InstanceShown(const SceneLook& look);
// Clears to the look's background, places the character it shows, re-applies the scientist's
// head and draws the character.
void DrawScene(const SceneLook& look);
