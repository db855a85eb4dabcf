// The settings file's place beside the library, from the library's full file name, and the
// per-user place, from the user's application-data folder.
#include "plugin/settings_path.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

namespace {

TEST(IniPathBesideLibrary, KeepsTheFolderUpToTheLastBackslash) {
    struct Case {
        std::string libraryFile;
        const char* expected;
    };
    const Case cases[] = {
        {"C:\\Program Files\\Winamp\\Plugins\\vis_tobble.dll",
         "C:\\Program Files\\Winamp\\Plugins\\tobble.ini"},
        {"C:\\vis_tobble.dll", "C:\\tobble.ini"},
        {"\\\\server\\share\\vis.dll", "\\\\server\\share\\tobble.ini"},
        {"C:\\Plugins\\", "C:\\Plugins\\tobble.ini"},
        {"vis_tobble.dll", "tobble.ini"},
        {"C:/Winamp/Plugins/vis_tobble.dll", "tobble.ini"}, // only "\" separates folders
        {"", "tobble.ini"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.libraryFile);
        char path[kDirectoryTextSize];
        std::memset(path, 'x', sizeof path);
        EXPECT_TRUE(IniPathBesideLibrary(c.libraryFile, path));
        EXPECT_STREQ(path, c.expected);
    }
}

TEST(IniPathBesideLibrary, AFolderTooLongForTheFieldGivesNoPath) {
    const std::string ini = "tobble.ini";
    struct Case {
        std::size_t folderLength; // including the final "\"
        bool fits;
    };
    // 249 + 10 characters and the zero fill the 260 bytes exactly.
    const Case cases[] = {{249, true}, {250, false}, {400, false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.folderLength);
        const std::string folder = std::string(c.folderLength - 1, 'd') + "\\";
        struct {
            char field[kDirectoryTextSize];
            char after = '#'; // must stay as it was
        } path;
        EXPECT_EQ(IniPathBesideLibrary(folder + "vis_tobble.dll", path.field), c.fits);
        EXPECT_EQ(std::string(path.field), c.fits ? folder + ini : "");
        EXPECT_EQ(path.after, '#');
    }
}

TEST(IniPathInUserFolder, IsTheFileInTheFolderSingingTobbleOfTheUsersFolder) {
    struct Case {
        std::string appData;
        bool fits;
        std::string folder;
    };
    // "\Singing Tobble\tobble.ini" adds 26 characters: 233 of appData and the zero fill the
    // 260 bytes exactly.
    const std::string longest = "C:\\" + std::string(230, 'a');
    const Case cases[] = {
        {"C:\\Users\\Ann\\AppData\\Roaming", true,
         "C:\\Users\\Ann\\AppData\\Roaming\\Singing Tobble"},
        {longest, true, longest + "\\Singing Tobble"},
        {longest + "a", false, ""},
        {std::string(400, 'a'), false, ""},
        {"", false, ""},
        {"\\\\server\\profiles\\ann", true, "\\\\server\\profiles\\ann\\Singing Tobble"},
        {"d:/Profiles/Ann", true, "d:/Profiles/Ann\\Singing Tobble"},
        // Relative to a current folder: no per-user file.
        {"AppData\\Roaming", false, ""},
        {"C:AppData", false, ""},
        {"\\Users\\Ann", false, ""},
        {".\\AppData", false, ""},
        {"/Users/Ann", false, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.appData);
        struct {
            char field[kDirectoryTextSize];
            char after = '#'; // must stay as it was
        } folder, path;
        std::memset(folder.field, 'x', sizeof folder.field);
        std::memset(path.field, 'x', sizeof path.field);
        EXPECT_EQ(IniPathInUserFolder(c.appData, folder.field, path.field), c.fits);
        EXPECT_EQ(std::string(folder.field), c.folder);
        EXPECT_EQ(std::string(path.field), c.fits ? c.folder + "\\tobble.ini" : "");
        EXPECT_EQ(folder.after, '#');
        EXPECT_EQ(path.after, '#');
    }
}

} // namespace
