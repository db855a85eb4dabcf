#include "plugin/character_scene.h"

#include "display/scene_frame.h"
#include "model/model_instance.h"
#include "model/model_loading.h"
#include "plugin/loudness.h"
#include "settings/plugin_settings.h"

namespace {

struct CharacterFile {
    const char* path;
    std::int32_t startingSequence;
};

// In the order of the model setting: scientist, guard, g-man.
constexpr CharacterFile kCharacterFiles[3] = {
    {"models/scientist.mdl", 13},
    {"models/barney.mdl", 0},
    {"models/gman.mdl", 5},
};

} // namespace

const char* CharacterModelPath(int character) {
    return kCharacterFiles[CharacterIndex(character)].path;
}

void LoadCharacters() {
    for (int i = 0; i < 3; ++i) {
        ModelInstance& character = characterInstances[i];
        LoadCharacter(character, kCharacterFiles[i].path);
        for (std::int32_t slot = 0; slot < 4; ++slot) {
            PutController(character, slot, 0.0f);
        }
        ChooseSequence(character, kCharacterFiles[i].startingSequence);
    }
}

void PrepareStartUpScene() {
    FillCharacterPlacement();
    if (pluginSettings.model.load() == 0) {
        PutBodyValue(characterInstances[0], 1, pluginSettings.head.load());
    }
    PutMouth(ActiveInstance(), 0.0f);
}

void StepScene(const PluginModule* module) {
    const float mouth = UpdateLoudness(module);
    const float elapsed = AdvanceClock();
    ModelInstance& active = ActiveInstance();
    PutMouth(active, mouth);
    StepFrame(active, elapsed);
}
