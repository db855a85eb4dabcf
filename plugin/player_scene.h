#pragma once
// The scene as the player's settings show it: the look read from pluginSettings, the active
// character and the scene frame, as the output window and the lifecycle draw them.

#include "model/model_instance.h"
#include "scene/scene_look.h"

// The settings that drawing and the mouth read, each read once.
SceneLook CurrentLook();
// The instance shown for the current model setting.
ModelInstance& ActiveInstance();
// One complete frame of the active character over the background colour.
void DrawSceneFrame();
