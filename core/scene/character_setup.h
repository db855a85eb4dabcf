#pragma once
// The characters as start-up sets them up and as each frame moves them: shared by the
// player's front-end (lifecycle) and the native renderer, so that both draw the same scene.

#include <cstdint>

#include "plugin/plugin_records.h"

// The model file of a character (0 scientist, 1 guard, 2 g-man), its member name.
const char* CharacterModelPath(int character);

// Loads the three characters from the open members, with every controller at 0 and each
// character's starting sequence.
void LoadCharacters();

// The placements, the chosen head of the scientist and a closed mouth: the scene of the
// start-up frame.
void PrepareStartUpScene();

// One frame's motion: the loudness of the module's waveform opens the active character's
// mouth, and its animation advances by the time since the previous frame.
void StepScene(const PluginModule* module);
