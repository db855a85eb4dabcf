// The settings file through the system's own private-profile functions. The test program
// plays the library: its own module is the one whose folder holds "tobble.ini".
#include "plugin/settings_file.h"

#include <windows.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstring>
#include <fstream>
#include <string>
#include <vector>

#include "tests/win32/settings_values.h"

namespace {

struct Expected {
    std::array<std::int32_t, 9> numbers; // xPos, yPos, size, red, green, blue, model, head, mouth
    std::string halflifeDir;
};

constexpr std::array<std::int32_t, 9> kDefaults = {10, 10, 1, 0, 128, 128, 0, 0, 3};

void SetDirectory(const std::string& text) {
    // strncpy adds no zero when the text fills the array, so the last byte is set by hand; a
    // longer text is cut instead of running past the end.
    std::strncpy(pluginSettings.halflife_dir, text.c_str(), sizeof pluginSettings.halflife_dir);
    pluginSettings.halflife_dir[sizeof pluginSettings.halflife_dir - 1] = '\0';
}

class SettingsFileTest : public testing::Test {
protected:
    void SetUp() override {
        module.description = "Singing Tobble";
        module.libraryInstance = GetModuleHandleA(nullptr);
        char exe[MAX_PATH];
        const DWORD n = GetModuleFileNameA(nullptr, exe, sizeof exe);
        ASSERT_GT(n, 0u);
        // A path that does not fit is cut and the returned count equals the buffer size, so only a
        // smaller count means a whole path.
        ASSERT_LT(n, sizeof exe);
        iniPath = std::string(exe, n);
        // Keeps everything up to and including the last backslash: "C:\t\a.exe" becomes "C:\t\",
        // ready for the file name.
        iniPath.resize(iniPath.rfind('\\') + 1);
        iniPath += "tobble.ini";
        DeleteFileA(iniPath.c_str());
    }
    void TearDown() override { DeleteFileA(iniPath.c_str()); }

    // Binary mode keeps the \r\n pairs as given, and the temporary stream closes at the end of the
    // statement, so the text is written out before a load reads it.
    void WriteIni(const std::string& text) { std::ofstream(iniPath, std::ios::binary) << text; }
    std::vector<std::string> IniLines() {
        // FileLines returns nothing for a missing file as well as for an empty one; this check
        // tells the two apart.
        EXPECT_TRUE(std::ifstream(iniPath, std::ios::binary).is_open());
        return FileLines(iniPath);
    }

    PluginModule module{};
    std::string iniPath;
};

TEST_F(SettingsFileTest, PathIsTobbleIniBesideTheLibrary) {
    char path[kDirectoryTextSize];
    SettingsFilePath(&module, path);
    EXPECT_STREQ(path, iniPath.c_str());
}

TEST_F(SettingsFileTest, LoadReadsWhatTheFileHolds) {
    struct Case {
        const char* label;
        const char* file; // null: no file at all
        Expected expected;
    };
    const Case cases[] = {
        {"no file", nullptr, {kDefaults, ""}},
        {"every key",
         "[Singing Tobble]\r\nxPos=-40\r\nyPos=700\r\nsize=2\r\nred=1\r\ngreen=2\r\nblue=3\r\n"
         "model=2\r\nhead=3\r\nmouth=9\r\nhalflife_dir=D:\\Games\\Half-Life\r\n",
         {{-40, 700, 2, 1, 2, 3, 2, 3, 9}, "D:\\Games\\Half-Life"}},
        {"some keys, the others default",
         "[Singing Tobble]\r\nred=200\r\nmouth=0\r\n",
         {{10, 10, 1, 200, 128, 128, 0, 0, 0}, ""}},
        {"keys under other sections are not seen",
         "[Other]\r\nxPos=99\r\nhalflife_dir=C:\\x\r\n[Singing Tobble]\r\nyPos=5\r\n"
         "[Singing Tobble v2]\r\nsize=0\r\nmouth=8\r\n",
         {{10, 5, 1, 0, 128, 128, 0, 0, 3}, ""}},
        {"out of range values stay as read",
         "[Singing Tobble]\r\nsize=7\r\nred=300\r\nmodel=-1\r\nhead=9\r\nmouth=42\r\n",
         {{10, 10, 7, 300, 128, 128, -1, 9, 42}, ""}},
        {"empty directory line", "[Singing Tobble]\r\nhalflife_dir=\r\n", {kDefaults, ""}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        DeleteFileA(iniPath.c_str());
        if (c.file != nullptr) {
            WriteIni(c.file);
        }
        // 77 and "stale" appear in no expected result, so a field that a load skips instead of
        // setting to its default fails the comparison.
        SetNumbers({77, 77, 77, 77, 77, 77, 77, 77, 77});
        SetDirectory("stale");
        LoadSettings(&module);
        EXPECT_EQ(NumbersInMemory(), c.expected.numbers);
        EXPECT_EQ(std::string(pluginSettings.halflife_dir), c.expected.halflifeDir);
    }
}

TEST_F(SettingsFileTest, SectionIsNamedAfterTheModuleDescription) {
    WriteIni("[Singing Tobble]\r\nxPos=1\r\n[Tobble Two]\r\nxPos=2\r\n");
    module.description = "Tobble Two";
    LoadSettings(&module);
    EXPECT_EQ(pluginSettings.xPos, 2);
    SaveSettings(&module);
    EXPECT_EQ(IniLines()[1], "xPos=1");
}

TEST_F(SettingsFileTest, OverlongDirectoryIsCutTo259Characters) {
    std::string dir;
    for (int i = 0; i < 300; ++i) {
        // The alphabet repeats, so a shifted copy differs as well as one of the wrong length; the
        // last letter kept, at index 258, is 'y' (258 % 26 = 24).
        dir += static_cast<char>('a' + i % 26);
    }
    WriteIni("[Singing Tobble]\r\nhalflife_dir=" + dir + "\r\n");
    LoadSettings(&module);
    EXPECT_EQ(std::string(pluginSettings.halflife_dir), dir.substr(0, 259));
}

TEST_F(SettingsFileTest, FirstSaveWritesTheSectionAndNineKeysInOrder) {
    const std::array<std::int32_t, 9> values = {-25, 600, 2, 255, 0, 17, 1, 3, 9};
    SetNumbers(values);
    SetDirectory("C:\\Games\\Half-Life\\valve\\pak0.pak");
    SaveSettings(&module);
    EXPECT_EQ(IniLines(), (std::vector<std::string>{"[Singing Tobble]", "xPos=-25", "yPos=600",
                                                    "size=2", "red=255", "green=0", "blue=17",
                                                    "model=1", "head=3", "mouth=9"}));
    // Each default differs from the saved value in its place, so equality after the load can only
    // come from the file.
    SetNumbers(kDefaults);
    LoadSettings(&module);
    EXPECT_EQ(NumbersInMemory(), values);
    // The save wrote no halflife_dir line, so the load replaces the path in memory with empty
    // text.
    EXPECT_STREQ(pluginSettings.halflife_dir, "");
}

TEST_F(SettingsFileTest, UserWrittenDirectorySurvivesSaves) {
    WriteIni("[Singing Tobble]\r\nhalflife_dir=D:\\Games\\Half-Life\r\nmouth=5\r\n");
    LoadSettings(&module);
    ASSERT_STREQ(pluginSettings.halflife_dir, "D:\\Games\\Half-Life");
    // Start-up builds the archive path in the same field.
    std::strcat(pluginSettings.halflife_dir, "\\valve\\pak0.pak");
    pluginSettings.mouth = 6;
    SaveSettings(&module);
    // The second save must replace the keys the first one wrote; appending would raise the counts
    // below past one and the total past 11.
    SaveSettings(&module);
    const std::vector<std::string> lines = IniLines();
    ASSERT_FALSE(lines.empty());
    EXPECT_EQ(lines[0], "[Singing Tobble]");
    EXPECT_EQ(std::count(lines.begin(), lines.end(), "halflife_dir=D:\\Games\\Half-Life"), 1);
    EXPECT_EQ(std::count(lines.begin(), lines.end(), "mouth=6"), 1);
    EXPECT_EQ(lines.size(), 11u); // section, the directory and nine numeric keys
    // Memory still holds the path with \valve\pak0.pak added; loading again must give back the
    // directory as the user wrote it.
    LoadSettings(&module);
    EXPECT_STREQ(pluginSettings.halflife_dir, "D:\\Games\\Half-Life");
}

} // namespace
