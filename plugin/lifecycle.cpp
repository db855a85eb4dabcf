#include "plugin/lifecycle.h"

#include <windows.h>

#include <cstring>
#include <string>

#include "archive/archive_opening.h"
#include "archive/pak_archive.h"
#include "game/member_source.h"
#include "model/gl_api.h"
#include "model/model_instance.h"
#include "plugin/game_places.h"
#include "plugin/module_loudness.h"
#include "plugin/output_window.h"
#include "plugin/player_scene.h"
#include "plugin/plugin_settings.h"
#include "plugin/settings_file.h"
#include "scene/character_setup.h"
#include "scene/gl_state.h"
#include "scene/loudness.h"
#include "seams.h"

namespace {

constexpr char kArchiveSuffix[] = "\\valve\\pak0.pak";

int Fail(const PluginModule* module, const char* text) {
    ShowMessageBox(module->parentWindow, text, "Error");
    return 1;
}

// Appends the archive's place below the game directory, as far as it fits; false when the
// whole path does not fit.
bool AppendArchiveSuffix(char (&text)[kDirectoryTextSize]) {
    const std::size_t used = std::strlen(text);
    const std::size_t room = sizeof text - 1 - used;
    const std::size_t wanted = sizeof kArchiveSuffix - 1;
    const std::size_t copied = wanted < room ? wanted : room;
    std::memcpy(text + used, kArchiveSuffix, copied);
    text[used + copied] = '\0';
    return copied == wanted;
}

} // namespace

std::int32_t OnInit(PluginModule* module) {
    pluginSettings.halflife_dir[0] = '\0';
    LoadSettings(module);

    // A game directory in the settings is the only place tried. Otherwise the first place
    // that holds a game is taken; when none does, start-up fails on the game's registry entry
    // or on its folder's archive, as it always has.
    char(&directory)[kDirectoryTextSize] = pluginSettings.halflife_dir;
    GameLayout layout = GameLayout::Archive;
    if (directory[0] != '\0' || FindGameDirectory(module->libraryInstance, directory)) {
        layout = LayoutOfGameFolder(directory);
    } else if (const char* failure = ReadInstallPath(directory)) {
        return Fail(module, failure);
    }
    if (layout == GameLayout::LooseModels) {
        // No archive to read: what an earlier failed start-up left open goes, as below.
        P_ClosePak();
        P_ReleaseDirectory();
    } else {
        // The directory and the archive path share the field; a directory too long for the
        // whole path is refused rather than opening a cut-off path.
        if (!AppendArchiveSuffix(directory)) {
            return FailArchiveOpen(module->parentWindow, directory);
        }
        if (OpenArchive(module->parentWindow, directory) != 0) {
            return 1;
        }
    }

    const WindowSize size = SizeForSetting(pluginSettings.size.load());
    char failure[64];
    if (!OpenOutputWindow(module, size, failure)) {
        return Fail(module, failure);
    }
    glViewport(0, 0, size.width, size.height);
    InitGLState();

    if (layout == GameLayout::LooseModels) {
        OpenLooseMembers((std::string(directory) + "\\valve").c_str());
    } else {
        OpenArchiveMembers();
    }
    SetUpCharacters(CurrentLook());
    // A box shown while loading runs a modal loop, in which the user may have closed the
    // window, and its GL context with it: then no frame is drawn, now or later.
    sceneReady = outputWindow != nullptr;
    if (sceneReady) {
        DrawSceneFrame();
        SwapBuffers(outputDC);
    }
    return 0;
}

std::int32_t OnRender(PluginModule* module) {
    const float mouth = UpdateLoudness(module);
    const float elapsed = AdvanceClock();
    ModelInstance& active = ActiveInstance();
    PutMouth(active, mouth);
    StepFrame(active, elapsed);
    // A window closed from its system menu took its device and GL contexts with it.
    if (sceneReady) {
        DrawSceneFrame();
        SwapBuffers(outputDC);
    }
    return 0;
}

void OnQuit(PluginModule* module) {
    SaveSettings(module);
    sceneReady = false;

    // The characters' images are freed; their textures are not deleted one by one but go
    // with the GL context, released below (or already, with a window closed from its menu).
    ReleaseScene();
    CloseOutputWindow();
}
