#include "plugin/player_scene.h"

#include "plugin/plugin_settings.h"
#include "scene/character_table.h"
#include "scene/scene_frame.h"

SceneLook CurrentLook() {
    // The dialog may change the settings meanwhile: one reading of each serves the frame.
    return {pluginSettings.red.load(),   pluginSettings.green.load(), pluginSettings.blue.load(),
            pluginSettings.model.load(), pluginSettings.head.load(),  pluginSettings.mouth.load()};
}

ModelInstance& ActiveInstance() {
    return characterInstances[CharacterIndex(pluginSettings.model.load())];
}

void DrawSceneFrame() {
    DrawScene(CurrentLook());
}
