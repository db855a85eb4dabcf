/*
 * Carries the three characters from open members to a scene ready to draw, moves the shown one
 * each frame and releases them all at the end. Loading fills the shared characterInstances, and
 * the later steps pick one through the look, so LoadCharacters has to come first.
 */
#include "scene/character_setup.h"

#include "archive/pak_archive.h"
#include "game/member_source.h"
#include "model/model_instance.h"
#include "scene/character_table.h"
#include "scene/loudness.h"
#include "scene/scene_frame.h"

void LoadCharacters(Skins skins) {
    for (int i = 0; i < kCharacterCount; ++i) {
        ModelInstance& character = characterInstances[i];
        if (skins == Skins::Uploaded) {
            LoadCharacter(character, kCharacterTable[i].memberFile);
        } else {
            LoadCharacterWithoutSkins(character, kCharacterTable[i].memberFile);
        }
        for (std::int32_t slot = 0; slot < 4; ++slot) {
            PutController(character, slot, 0.0f);
        }
        ChooseSequence(character, kCharacterTable[i].startingSequence);
    }
}

void PrepareStartUpScene(const SceneLook& look) {
    FillCharacterPlacement();
    // Only character 0 takes its head from the look; for the others look.head goes unread here.
    if (look.character == 0) {
        PutBodyValue(characterInstances[0], 1, look.head);
    }
    PutMouth(InstanceShown(look), 0.0f);
}

void SetUpCharacters(const SceneLook& look) {
    LoadCharacters();
    CloseMembers();
    P_ClosePak();
    PrepareStartUpScene(look);
}

void StepCharacter(const SceneLook& look, const WaveformBlock& block, float elapsedSeconds) {
    // One call per frame: each call also pushes a level into the shared history, so a second would
    // shorten the smoothing.
    const float mouth = MeasureLoudness(block, look.character, look.mouth);
    ModelInstance& shown = InstanceShown(look);
    PutMouth(shown, mouth);
    StepFrame(shown, elapsedSeconds);
}

void ReleaseScene() {
    // A start-up that failed after opening the archive left its file open.
    if (pakArchive.file != nullptr) {
        P_ClosePak();
    }
    P_ReleaseDirectory();
    for (ModelInstance& character : characterInstances) {
        ReleaseCharacter(character);
    }
}
