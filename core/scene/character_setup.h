#pragma once
// The core's interface for its front-ends: the characters as start-up sets them up, as each
// frame moves them, and as shutdown lets them go. The player's front-end (plugin/) and the
// renderer both drive the scene through these, so that both draw the same frames.
//
// A front-end opens the game's members (game/game_folder.h), sets the characters up, prepares
// GL for its picture (scene/gl_state.h), then for every frame steps the character with that
// frame's waveform and draws the scene (scene/scene_frame.h) with its look.

#include "model/model_loading.h"
#include "scene/scene_look.h"
#include "scene/waveform_block.h"

// Loads the three characters from the open members, with every controller at 0 and each
// character's starting sequence.
void LoadCharacters(Skins skins = Skins::Uploaded);

// The placements, the chosen head of the scientist and a closed mouth: the scene of the
// start-up frame.
void PrepareStartUpScene(const SceneLook& look);

// Loads the characters from the open members, closes the members and the archive file, and
// prepares the start-up scene. Needs the current GL context the skins are uploaded to.
void SetUpCharacters(const SceneLook& look);

// One frame's motion: the loudness of the block opens the mouth of the character the look
// shows, and its animation advances by elapsedSeconds.
void StepCharacter(const SceneLook& look, const WaveformBlock& block, float elapsedSeconds);

// Closes an archive file left open, frees its directory and the characters' images. Their
// textures go with the GL context.
void ReleaseScene();
