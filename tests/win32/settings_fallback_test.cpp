// The per-user settings file, for a folder beside the library that cannot be written, through
// the system's own private-profile functions; and a file beside the library that another
// program holds for a moment, which moves nothing. The library is a copy of the DLL in a
// scratch folder, and APPDATA names a scratch folder too, so that no test touches the real
// profile.
#include "plugin/settings_file.h"

#include <windows.h>

#include <gtest/gtest.h>

#include <array>
#include <cstring>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "tests/win32/dll_under_test.h"
#include "tests/win32/scratch_files.h"
#include "tests/win32/settings_values.h"

namespace {

void SetDirectory(const char* text) {
    std::strncpy(pluginSettings.halflife_dir, text, sizeof pluginSettings.halflife_dir - 1);
    pluginSettings.halflife_dir[sizeof pluginSettings.halflife_dir - 1] = '\0';
}

bool Exists(const std::string& path) {
    return GetFileAttributesA(path.c_str()) != INVALID_FILE_ATTRIBUTES;
}

// The file's bytes; "" for no file.
std::string Bytes(const std::string& path) {
    std::ifstream file(path, std::ios::binary);
    std::ostringstream bytes;
    bytes << file.rdbuf();
    return bytes.str();
}

void WriteText(const std::string& path, const std::string& text) {
    std::ofstream(path, std::ios::binary) << text;
}

constexpr std::array<std::int32_t, 9> kSaved = {-25, 600, 2, 255, 0, 17, 1, 3, 9};
const std::vector<std::string> kSavedLines = {"[Singing Tobble]", "xPos=-25", "yPos=600", "size=2",
                                              "red=255",          "green=0",  "blue=17",  "model=1",
                                              "head=3",           "mouth=9"};

class SettingsFallback : public testing::Test {
protected:
    void SetUp() override {
        scratch = MakeScratchFolder();
        const std::string libraryFolder = scratch + "\\Plugins";
        appData = scratch + "\\AppData";
        CreateDirectoryA(libraryFolder.c_str(), nullptr);
        CreateDirectoryA(appData.c_str(), nullptr);
        besideLibrary = libraryFolder + "\\tobble.ini";
        userFolder = appData + "\\Singing Tobble";
        perUser = userFolder + "\\tobble.ini";

        char old[MAX_PATH] = {};
        hadAppData = GetEnvironmentVariableA("APPDATA", old, sizeof old) > 0;
        oldAppData = old;
        SetEnvironmentVariableA("APPDATA", appData.c_str());

        const std::string dll = libraryFolder + "\\vis_tobble.dll";
        CopyFileA((TestProgramFolder() + "\\vis_tobble.dll").c_str(), dll.c_str(), FALSE);
        library = LoadLibraryA(dll.c_str());
        ASSERT_NE(library, nullptr);
        module.description = "Singing Tobble";
        module.libraryInstance = library;
    }
    void TearDown() override {
        if (library != nullptr) {
            FreeLibrary(library);
        }
        SetEnvironmentVariableA("APPDATA", hadAppData ? oldAppData.c_str() : nullptr);
        RemoveFolder(scratch);
    }

    std::string scratch, appData, besideLibrary, userFolder, perUser;
    bool hadAppData = false;
    std::string oldAppData;
    HMODULE library = nullptr;
    PluginModule module{};
};

TEST_F(SettingsFallback, EachFileIsReadAndWrittenWhileItIsTheOneInUse) {
    const std::string beside = "[Singing Tobble]\r\nxPos=1\r\nhalflife_dir=D:\\Beside\r\n";
    const std::string ownFile = "[Singing Tobble]\r\nxPos=2\r\nhalflife_dir=D:\\Own\r\n";
    struct Case {
        const char* label;
        bool besideFile, perUserFile;
        std::int32_t xPosRead;
        const char* directoryRead;
        bool writesPerUser;
    };
    const Case cases[] = {
        {"no file: the defaults, then the file beside the library", false, false, 10, "", false},
        {"only the file beside the library", true, false, 1, "D:\\Beside", false},
        {"only the per-user file", false, true, 2, "D:\\Own", true},
        {"both: the per-user file", true, true, 2, "D:\\Own", true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        DeleteFileA(besideLibrary.c_str());
        DeleteFileA(perUser.c_str());
        RemoveDirectoryA(userFolder.c_str());
        if (c.besideFile) {
            WriteText(besideLibrary, beside);
        }
        if (c.perUserFile) {
            CreateDirectoryA(userFolder.c_str(), nullptr);
            WriteText(perUser, ownFile);
        }

        SetNumbers({77, 77, 77, 77, 77, 77, 77, 77, 77});
        SetDirectory("stale");
        LoadSettings(&module);
        EXPECT_EQ(pluginSettings.xPos, c.xPosRead);
        EXPECT_EQ(pluginSettings.mouth, 3);
        EXPECT_STREQ(pluginSettings.halflife_dir, c.directoryRead);
        pluginSettings.xPos = 88;
        LoadNumericSettings(&module);
        EXPECT_EQ(pluginSettings.xPos, c.xPosRead);

        SetNumbers(kSaved);
        SaveSettings(&module);
        const std::string written = c.writesPerUser ? perUser : besideLibrary;
        const std::string untouched = c.writesPerUser ? besideLibrary : perUser;
        std::vector<std::string> expected = kSavedLines;
        if (c.directoryRead[0] != '\0') {
            // xPos is replaced where it stands; the other keys follow the user's line.
            expected.insert(expected.begin() + 2, std::string("halflife_dir=") + c.directoryRead);
        }
        EXPECT_EQ(FileLines(written), expected);
        EXPECT_EQ(Bytes(untouched), c.writesPerUser && c.besideFile ? beside : "");
        // A writable folder beside the library never gets a per-user folder.
        EXPECT_EQ(Exists(userFolder), c.perUserFile);
    }
}

// A folder of the file's name beside the library denies writing there (as a folder the user
// cannot write does): the settings move. halflife_dir comes along from the last read of the
// file beside the library, when there was one.
TEST_F(SettingsFallback, AFolderThatDeniesWritingMovesEverySettingToThePerUserFile) {
    const std::string beside =
        "[Singing Tobble]\r\nhalflife_dir=D:\\Games\\Half-Life\r\nmouth=5\r\n";
    struct Case {
        const char* label;
        bool readFirst; // start-up read the file before a folder took its place
        std::vector<std::string> moved;
    };
    std::vector<std::string> withDirectory = kSavedLines;
    withDirectory.push_back("halflife_dir=D:\\Games\\Half-Life");
    const Case cases[] = {
        {"a folder where the file would be", false, kSavedLines},
        {"the file read, then a folder in its place", true, withDirectory},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        DeleteFileA(perUser.c_str());
        RemoveDirectoryA(userFolder.c_str());
        if (c.readFirst) {
            WriteText(besideLibrary, beside);
            LoadSettings(&module);
            ASSERT_STREQ(pluginSettings.halflife_dir, "D:\\Games\\Half-Life");
            ASSERT_TRUE(DeleteFileA(besideLibrary.c_str()));
        }
        ASSERT_TRUE(CreateDirectoryA(besideLibrary.c_str(), nullptr));

        // Start-up holds the archive path in the field: it never reaches a file.
        SetNumbers(kSaved);
        SetDirectory("C:\\Games\\Half-Life\\valve\\pak0.pak");
        SaveSettings(&module);
        EXPECT_EQ(FileLines(perUser), c.moved);

        // From now on the per-user file is the one read and written, even where the folder
        // beside the library could be written again.
        RemoveDirectoryA(besideLibrary.c_str());
        SetNumbers({77, 77, 77, 77, 77, 77, 77, 77, 77});
        SetDirectory("stale");
        LoadSettings(&module);
        EXPECT_EQ(NumbersInMemory(), kSaved);
        EXPECT_STREQ(pluginSettings.halflife_dir, c.readFirst ? "D:\\Games\\Half-Life" : "");
        pluginSettings.mouth = 0;
        SaveSettings(&module);
        std::vector<std::string> changed = c.moved;
        changed[9] = "mouth=0";
        EXPECT_EQ(FileLines(perUser), changed);
        EXPECT_FALSE(Exists(besideLibrary));
    }
}

// A relative APPDATA would put the per-user file below whatever folder the player runs in:
// there is then no per-user file, and the values stay in memory.
TEST_F(SettingsFallback, ARelativeAppDataMakesNoPerUserFile) {
    ASSERT_TRUE(CreateDirectoryA(besideLibrary.c_str(), nullptr));
    char working[MAX_PATH] = {};
    GetCurrentDirectoryA(sizeof working, working);
    ASSERT_TRUE(SetCurrentDirectoryA(scratch.c_str()));
    SetEnvironmentVariableA("APPDATA", "AppData");
    SetNumbers(kSaved);
    SaveSettings(&module);
    SetCurrentDirectoryA(working);
    EXPECT_FALSE(Exists(userFolder));
    EXPECT_EQ(NumbersInMemory(), kSaved);
}

// Another program (an editor, a backup, a virus scanner) holds the file beside the DLL open
// without sharing while the running plug-in saves its moved window's place. The save fails
// for the moment, nothing moves, and the user's halflife_dir stays where the next start-up
// reads it; the save after the lock has passed writes beside the DLL again.
TEST_F(SettingsFallback, APassingLockKeepsTheSettingsBesideTheDll) {
    RemoveGameKey(); // only the settings can name the game
    PluginUnderTest plugin;
    ASSERT_TRUE(plugin.Loaded());
    ASSERT_TRUE(plugin.PutGame(PakBytes({})));
    char game[MAX_PATH] = {};
    GetPrivateProfileStringA("Singing Tobble", "halflife_dir", "", game, sizeof game,
                             plugin.IniPath().c_str());
    ASSERT_NE(game[0], '\0');
    {
        MessageBoxRecorder recorder;
        ASSERT_EQ(plugin.Init(), 0);
        EXPECT_TRUE(recorder.boxes.empty());
    }
    const HWND window = plugin.OutputWindow();
    ASSERT_NE(window, nullptr);

    const int xPosBefore = plugin.IniInt("xPos");
    const HANDLE holder = CreateFileA(plugin.IniPath().c_str(), GENERIC_READ, 0, nullptr,
                                      OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    ASSERT_NE(holder, INVALID_HANDLE_VALUE);
    SetWindowPos(window, nullptr, 300, 200, 0, 0, SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
    PumpMessages();
    CloseHandle(holder);
    EXPECT_FALSE(Exists(userFolder)) << "a per-user file was made";
    EXPECT_EQ(plugin.IniInt("xPos"), xPosBefore) << "the held file was written";

    SetWindowPos(window, nullptr, 310, 210, 0, 0, SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
    PumpMessages();
    EXPECT_EQ(plugin.IniInt("xPos"), 310);
    EXPECT_EQ(plugin.IniInt("yPos"), 210);
    plugin.Quit();
    EXPECT_FALSE(Exists(userFolder)) << "a per-user file was made";

    // The next start-up finds the game through the file beside the DLL.
    char after[MAX_PATH] = {};
    GetPrivateProfileStringA("Singing Tobble", "halflife_dir", "", after, sizeof after,
                             plugin.IniPath().c_str());
    EXPECT_STREQ(after, game);
    MessageBoxRecorder recorder;
    EXPECT_EQ(plugin.Init(), 0);
    EXPECT_TRUE(recorder.boxes.empty()) << recorder.boxes.front().text;
    plugin.Quit();
}

} // namespace
