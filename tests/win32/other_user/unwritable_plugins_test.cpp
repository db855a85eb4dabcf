// The plug-in in a Plugins folder that its user cannot write, as under Program Files for a
// user without administrator rights: scripts/check-settings-fallback.sh runs this program as
// a user who is not root (Wine run as root writes anywhere) in a fresh Wine prefix, with the
// DLL and a tobble.ini holding the user's halflife_dir in a folder that user cannot write. Moving
// the window and closing the dialog then write the user's own %APPDATA%\Singing Tobble\tobble.ini
// and nothing beside the DLL, and the next start-up opens where the window was moved, with the
// dialog's choices.
//
// Environment: TOBBLE_PLUGINS_DIR, the Plugins folder.

#include <windows.h>

#include <commctrl.h>
#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "plugin/dialog_ids.h"
#include "tests/win32/back_buffer_pixel.h"
#include "tests/win32/config_dialog_driver.h"
#include "tests/win32/dll_under_test.h"

namespace {

constexpr int kGuardItem = 4; // the model list: the scientist's four heads, the guard, the g-man

std::string Environment(const char* name) {
    const char* value = std::getenv(name);
    return value != nullptr ? value : "";
}

std::string Bytes(const std::string& path) {
    std::ifstream file(path, std::ios::binary);
    std::ostringstream bytes;
    bytes << file.rdbuf();
    return bytes.str();
}

// Every name in the folder with its bytes, one after the other.
std::string FolderContents(const std::string& folder) {
    std::string contents;
    WIN32_FIND_DATAA found;
    const HANDLE search = FindFirstFileA((folder + "\\*").c_str(), &found);
    if (search == INVALID_HANDLE_VALUE) {
        return contents;
    }
    do {
        const std::string name = found.cFileName;
        contents += name + "\n";
        if ((found.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) == 0) {
            contents += Bytes(folder + "\\" + name) + "\n";
        }
    } while (FindNextFileA(search, &found));
    FindClose(search);
    return contents;
}

std::string IniText(const std::string& path, const char* key) {
    char text[MAX_PATH] = {};
    GetPrivateProfileStringA("Singing Tobble", key, "", text, sizeof text, path.c_str());
    return text;
}

int IniInt(const std::string& path, const char* key) {
    return static_cast<int>(GetPrivateProfileIntA("Singing Tobble", key, -12345, path.c_str()));
}

RECT WindowRect(HWND window) {
    RECT rect{};
    GetWindowRect(window, &rect);
    return rect;
}

// A start-up that succeeds and shows no box; any box would be closed at once.
void StartWithoutBoxes(PluginUnderTest& plugin) {
    MessageBoxRecorder recorder;
    ASSERT_EQ(plugin.Init(), 0);
    EXPECT_TRUE(recorder.boxes.empty()) << recorder.boxes.front().text;
}

class UnwritablePlugins : public testing::Test {
protected:
    void SetUp() override {
        plugins = Environment("TOBBLE_PLUGINS_DIR");
        ASSERT_FALSE(plugins.empty())
            << "TOBBLE_PLUGINS_DIR is unset: run scripts/check-settings-fallback.sh";
        besideDll = plugins + "\\tobble.ini";
        char appData[MAX_PATH] = {};
        ASSERT_GT(GetEnvironmentVariableA("APPDATA", appData, sizeof appData), 0u);
        perUser = std::string(appData) + "\\Singing Tobble\\tobble.ini";

        // What makes this test: this user can neither add a file beside the DLL nor change
        // the settings file there.
        const std::string probe = plugins + "\\probe.tmp";
        const HANDLE created = CreateFileA(probe.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW,
                                           FILE_ATTRIBUTE_NORMAL, nullptr);
        if (created != INVALID_HANDLE_VALUE) {
            CloseHandle(created);
            DeleteFileA(probe.c_str());
        }
        ASSERT_EQ(created, INVALID_HANDLE_VALUE) << "this user can write " << plugins;
        const HANDLE opened = CreateFileA(besideDll.c_str(), GENERIC_WRITE, 0, nullptr,
                                          OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
        if (opened != INVALID_HANDLE_VALUE) {
            CloseHandle(opened);
        }
        ASSERT_EQ(opened, INVALID_HANDLE_VALUE) << "this user can write " << besideDll;
        gameDirectory = IniText(besideDll, "halflife_dir");
        ASSERT_FALSE(gameDirectory.empty()) << besideDll << " names no game";
        ASSERT_EQ(GetFileAttributesA(perUser.c_str()), INVALID_FILE_ATTRIBUTES)
            << "the prefix is not fresh: " << perUser;
    }

    std::string plugins, besideDll, perUser, gameDirectory;
};

TEST_F(UnwritablePlugins, MovesAndDialogChoicesGoToTheUsersFileAndShowAtTheNextStartup) {
    const std::string before = FolderContents(plugins);
    {
        PluginUnderTest plugin(plugins);
        ASSERT_TRUE(plugin.Loaded());
        ASSERT_NO_FATAL_FAILURE(StartWithoutBoxes(plugin));
        const HWND window = plugin.OutputWindow();
        ASSERT_NE(window, nullptr);
        // The first start-up reads the file beside the DLL: small, at (30, 40).
        EXPECT_EQ(WindowRect(window).left, 30);
        EXPECT_EQ(WindowRect(window).right - WindowRect(window).left, 160);

        SetWindowPos(window, nullptr, 300, 200, 0, 0, SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
        PumpMessages();
        EXPECT_EQ(IniInt(perUser, "xPos"), 300);
        EXPECT_EQ(IniInt(perUser, "yPos"), 200);
        EXPECT_EQ(IniInt(perUser, "size"), 0);
        // The user's game moved over with the rest, not the archive path of the start-up.
        EXPECT_EQ(IniText(perUser, "halflife_dir"), gameDirectory);

        ConfigDialogDriver driver;
        driver.Run(plugin.module,
                   {[](HWND dialog) { SendToControl(dialog, IDC_SIZE_LARGE, BM_CLICK); },
                    [](HWND dialog) { MoveSlider(dialog, IDC_RED_SLIDER, 200); },
                    [](HWND dialog) { ChooseComboItem(dialog, IDC_MODEL_COMBO, kGuardItem); },
                    [](HWND dialog) { SendToControl(dialog, IDOK, BM_CLICK); }});
        EXPECT_FALSE(driver.endedByDriver) << "the dialog's Close did not end it";
        EXPECT_EQ(IniInt(perUser, "size"), 2);
        EXPECT_EQ(IniInt(perUser, "red"), 200);
        EXPECT_EQ(IniInt(perUser, "model"), 1);
        EXPECT_EQ(IniInt(perUser, "xPos"), 300);
        PumpMessages();
        plugin.Quit();
    }
    EXPECT_EQ(FolderContents(plugins), before) << "something was written beside the DLL";

    {
        PluginUnderTest plugin(plugins);
        ASSERT_TRUE(plugin.Loaded());
        ASSERT_NO_FATAL_FAILURE(StartWithoutBoxes(plugin));
        const HWND window = plugin.OutputWindow();
        ASSERT_NE(window, nullptr);
        const RECT rect = WindowRect(window);
        EXPECT_EQ(rect.left, 300);
        EXPECT_EQ(rect.top, 200);
        EXPECT_EQ(rect.right - rect.left, 240);
        EXPECT_EQ(rect.bottom - rect.top, 240);
        EXPECT_EQ(PresentedPixel(), (Rgb{200, 128, 128}));
        plugin.Quit();
    }
    EXPECT_EQ(FolderContents(plugins), before) << "something was written beside the DLL";
    EXPECT_EQ(IniText(perUser, "halflife_dir"), gameDirectory);
}

} // namespace
