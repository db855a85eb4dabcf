#include "plugin/lifecycle.h"

#include <windows.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "archive/archive_opening.h"
#include "archive/pak_archive.h"
#include "display/gl_state.h"
#include "display/output_window.h"
#include "display/scene_frame.h"
#include "gamefiles/game_places.h"
#include "gamefiles/member_source.h"
#include "model/gl_api.h"
#include "model/model_instance.h"
#include "model/model_loading.h"
#include "platform/seams.h"
#include "plugin/character_scene.h"
#include "plugin/loudness.h"
#include "settings/plugin_settings.h"
#include "settings/settings_file.h"

namespace {

constexpr char kClassName[] = "TobbleVis";
constexpr char kArchiveSuffix[] = "\\valve\\pak0.pak";

// The class registered by the running (or failed) start-up, so that shutdown unregisters
// only what exists.
HINSTANCE registeredClassInstance = nullptr;
bool classRegistered = false;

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

bool RegisterWindowClass(HINSTANCE instance) {
    WNDCLASSA windowClass{};
    windowClass.style = CS_OWNDC;
    windowClass.lpfnWndProc = OutputWndProc;
    windowClass.hInstance = instance;
    windowClass.hIcon = LoadIconA(nullptr, IDI_APPLICATION);
    windowClass.hCursor = LoadCursorA(nullptr, IDC_ARROW);
    windowClass.hbrBackground = static_cast<HBRUSH>(GetStockObject(BLACK_BRUSH));
    windowClass.lpszClassName = kClassName;
    if (RegisterClassA(&windowClass) == 0) {
        return false;
    }
    registeredClassInstance = instance;
    classRegistered = true;
    return true;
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

    const HINSTANCE instance = static_cast<HINSTANCE>(module->libraryInstance);
    if (!RegisterWindowClass(instance)) {
        return Fail(module, "Error registering window class");
    }
    const WindowSize size = SizeForSetting(pluginSettings.size.load());
    outputWindow = CreateWindowExA(
        WS_EX_APPWINDOW | WS_EX_TOOLWINDOW, kClassName, module->description,
        WS_VISIBLE | WS_SYSMENU, pluginSettings.xPos.load(), pluginSettings.yPos.load(), size.width,
        size.height, static_cast<HWND>(module->parentWindow), nullptr, instance, nullptr);
    if (outputWindow == nullptr) {
        char text[64];
        std::snprintf(text, sizeof text, "Error creating Window: %d",
                      static_cast<int>(GetLastError()));
        return Fail(module, text);
    }

    CreateGLContext(outputWindow, outputDC, outputGLContext);
    SetWindowLongPtrA(outputWindow, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(module));
    ShowWindow(outputWindow, SW_SHOWNORMAL);
    glViewport(0, 0, size.width, size.height);
    InitGLState();

    if (layout == GameLayout::LooseModels) {
        OpenLooseMembers((std::string(directory) + "\\valve").c_str());
    } else {
        OpenArchiveMembers();
    }
    LoadCharacters();
    CloseMembers();
    P_ClosePak();
    PrepareStartUpScene();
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
    StepScene(module);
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

    // A start-up that failed after opening the archive left its file open.
    if (pakArchive.file != nullptr) {
        P_ClosePak();
    }
    P_ReleaseDirectory();

    // The characters' images are freed; their textures are not deleted one by one but go
    // with the GL context, released below (or already, with a window closed from its menu).
    for (ModelInstance& character : characterInstances) {
        ReleaseCharacter(character);
    }
    if (outputGLContext != nullptr || outputDC != nullptr) {
        ReleaseGLContext(outputWindow, outputDC, outputGLContext);
        outputGLContext = nullptr;
        outputDC = nullptr;
    }
    if (outputWindow != nullptr) {
        DestroyWindow(outputWindow);
        outputWindow = nullptr;
    }
    if (classRegistered) {
        UnregisterClassA(kClassName, registeredClassInstance);
        classRegistered = false;
        registeredClassInstance = nullptr;
    }
}
