/*
 * Sets up, steps, draws and releases a show in one of two ways, chosen once by SetUpShow and kept
 * in show.staged. A single built-in character without fit uses the start-up scene and its own
 * instance; every other request loads its subjects into the shared stageInstances, measures each
 * one and lays them out side by side. StepShow and DrawShow follow the flag, so they need a
 * SetUpShow that succeeded. DescribeGivenModel borrows the first stage instance and must not run
 * while a staged show is in use.
 */
#include "scene/scene_show.h"

#include "archive/pak_archive.h"
#include "game/member_source.h"
#include "model/gl_api.h"
#include "model/model_info.h"
#include "scene/character_setup.h"
#include "scene/character_table.h"
#include "scene/gl_state.h"
#include "scene/scene_frame.h"

namespace {

// Any index outside the character table counts as a model, so code past a false result can index
// kCharacterTable without a further check.
bool IsModel(const ShowSubject& subject) {
    return subject.character < 0 || subject.character >= kCharacterCount;
}

// Loads subject i of the stage into its own instance, in a reading of its own.
bool SetUpStageSubject(Show& show, const ShowRequest& request, int i, const GameFolder* game,
                       std::string& why) {
    const ShowSubject& subject = request.subjects[std::size_t(i)];
    StageSlot& slot = show.stage.slots[i];
    ModelInstance& instance = stageInstances[i];
    slot.instance = &instance;
    if (IsModel(subject)) {
        std::string reason;
        // The choices are applied only once the load has succeeded. Either failure fills reason,
        // and the release below also lets go a model that loaded but refused its choices.
        if (!LoadGivenModel(instance, ResolveGivenModel(subject.model), game, reason) ||
            !ApplyModelChoices(instance, request.choices, reason)) {
            ReleaseCharacter(instance);
            why = "--model " + subject.model + ": " + reason;
            return false;
        }
        slot.turn = kModelTurn;
        slot.head = kNoHead;
    } else {
        const CharacterRow& row = kCharacterTable[subject.character];
        if (game == nullptr) {
            why = std::string("the ") + row.name + " needs a game folder";
            return false;
        }
        ReopenGameMembers(*game);
        SetUpCharacter(instance, subject.character);
        CloseMembers();
        // Failure shows in the usable flag. It is tested after CloseMembers, so the members are
        // closed on both outcomes.
        if (!instance.usable) {
            why = std::string("the ") + row.name + "'s model " + row.memberFile + " is unusable";
            return false;
        }
        slot.turn = {row.placement.angleY, row.placement.angleX};
        slot.head = subject.character == 0 ? request.look.head : kNoHead;
        if (slot.head != kNoHead) {
            PutBodyValue(instance, 1, slot.head);
        }
    }
    // The head and mouth are set before the measurement, so the extent is taken from the instance
    // in that state.
    PutMouth(instance, 0.0f);
    slot.extent = MeasureDrawnExtent(instance);
    return true;
}

void NoteMouth(const ModelInstance& instance, const std::string& name,
               std::vector<std::string>& notes) {
    // A missing mouth adds a note and does not fail the setup.
    if (!HasMouth(instance)) {
        notes.push_back(name + " has no mouth and will not sing");
    }
}

} // namespace

std::string SubjectName(const ShowSubject& subject) {
    if (!IsModel(subject)) {
        return kCharacterTable[subject.character].name;
    }
    std::string name = subject.model;
    const std::size_t separator = name.find_last_of("/\\");
    if (separator != std::string::npos) {
        name.erase(0, separator + 1);
    }
    const std::size_t length = name.size();
    // Setting bit 0x20 folds ASCII capitals to lower case, so "models\Gman.MDL" gives "Gman". The
    // length test keeps a file named just ".mdl" from becoming an empty name.
    if (length > 4 && name[length - 4] == '.' && (name[length - 3] | 0x20) == 'm' &&
        (name[length - 2] | 0x20) == 'd' && (name[length - 1] | 0x20) == 'l') {
        name.resize(length - 4);
    }
    return name;
}

bool SetUpShow(Show& show, const ShowRequest& request, const GameFolder* game, std::string& why,
               std::vector<std::string>& notes) {
    show = Show{};
    show.look = request.look;
    const std::size_t count = request.subjects.size();
    // Without together exactly one subject passes; with it, 1 to kMaxStageCharacters do. This also
    // guarantees that front() below has an element and that the slot index stays in range.
    if (count == 0 || (!request.together && count != 1) || count > kMaxStageCharacters) {
        why = "a show holds one character, or together 1 to " + std::to_string(kMaxStageCharacters);
        return false;
    }
    const ShowSubject& first = request.subjects.front();
    // A named model has no row in the character table, so row 0 stands in and the look's index
    // stays valid.
    show.look.character = IsModel(first) ? 0 : first.character;
    show.staged = request.together || request.fit || IsModel(first);

    if (!show.staged) {
        // The start-up scene, as the player's start-up sets it up.
        if (game == nullptr) {
            why = std::string("the ") + kCharacterTable[first.character].name +
                  " needs a game folder";
            return false;
        }
        SetUpCharacters(show.look);
        ModelInstance& shown = InstanceShown(show.look);
        if (!shown.usable) {
            why = std::string("the ") + kCharacterTable[first.character].name + "'s model " +
                  kCharacterTable[first.character].memberFile + " is unusable";
            return false;
        }
        NoteMouth(shown, kCharacterTable[first.character].name, notes);
        show.view = StartUpView(shown, characterPlacement[first.character], kStartUpModelScale,
                                request.width, request.height);
        // When the view keeps the full picture height, the viewport and projection already in
        // force are left alone.
        if (show.view.viewport.height != request.height) {
            const PictureViewport& v = show.view.viewport;
            glViewport(v.x, v.y, v.width, v.height);
            SetPerspectiveProjection(show.view.fovY, show.view.aspect);
        }
        return true;
    }

    bool ready = true;
    show.stage.count = std::int32_t(count);
    // The loop stops at the first failure, so why keeps the message of the subject that caused it.
    for (std::size_t i = 0; i < count && ready; ++i) {
        ready = SetUpStageSubject(show, request, int(i), game, why);
    }
    // Closing comes before the test of ready, so a failed setup does not leave the archive file
    // open.
    CloseMembers();
    if (pakArchive.file != nullptr) {
        P_ClosePak();
    }
    if (!ready) {
        return false;
    }
    // Notes are written after every subject has loaded, so a failed staged setup adds none. The
    // layout follows because it needs the extents of all slots.
    for (std::size_t i = 0; i < count; ++i) {
        NoteMouth(stageInstances[i], SubjectName(request.subjects[i]), notes);
    }
    LayOutSideBySide(show.stage, request.width, request.height);
    return true;
}

void StepShow(Show& show, const WaveformBlock& block, float elapsedSeconds) {
    if (show.staged) {
        StepStage(show.stage, show.look, block, elapsedSeconds);
    } else {
        StepCharacter(show.look, block, elapsedSeconds);
    }
}

void DrawShow(Show& show) {
    if (show.staged) {
        DrawStage(show.stage, show.look);
    } else {
        DrawScene(show.look);
    }
}

void ReleaseShow(Show& show) {
    // All stage instances are visited, whatever stage.count says, so subjects loaded before a
    // failed setup are released too.
    for (ModelInstance& instance : stageInstances) {
        ReleaseCharacter(instance);
    }
    show = Show{};
    ReleaseScene();
}

bool DescribeGivenModel(const std::string& given, const GameFolder* game, std::string& listing,
                        std::string& why) {
    ModelInstance& instance = stageInstances[0];
    const bool loaded = LoadGivenModel(instance, ResolveGivenModel(given), game, why, Skins::Left);
    if (loaded) {
        listing = DescribeModel(instance);
    }
    // The listing is built before this release, because it reads the loaded instance. The release
    // runs after a failed load as well, and listing is then unchanged.
    ReleaseCharacter(instance);
    return loaded;
}
