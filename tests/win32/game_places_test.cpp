// Where the real DLL finds the game when the settings name none: the places in their order,
// each set up in a fresh folder with the registry entries written by the test and removed
// after it. A place is told apart from the others by what its archive holds: a good one
// starts, one without the signature shows the header box.
#include <windows.h>

#include <gtest/gtest.h>

#include <cctype>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "tests/win32/dll_under_test.h"
#include "tests/win32/utf8_system_code_page.h"

namespace {

// What a place holds.
enum class Place {
    Absent, // the folder does not exist
    Empty,  // the folder exists, with nothing in it
    Good,   // valve\pak0.pak, a valid empty archive
    Broken, // valve\pak0.pak without the signature
    Loose,  // no archive; valve\models\scientist.mdl as a loose file
    Models, // no archive; valve\models without the scientist
};

// Adds to the folder but removes nothing, so a caller that uses the same folder twice must remove
// it first. The folder above must already exist, because CreateDirectoryA makes a single level. A
// failed ASSERT here leaves this helper only; the calling test goes on.
void PutPlace(const std::string& folder, Place place) {
    if (place == Place::Absent) {
        return;
    }
    CreateDirectoryA(folder.c_str(), nullptr);
    if (place == Place::Empty) {
        return;
    }
    CreateDirectoryA((folder + "\\valve").c_str(), nullptr);
    if (place == Place::Good || place == Place::Broken) {
        // With no members PakBytes gives the bare 12-byte header: the signature, directory offset
        // 12 and directory length 0. The broken archive differs in nothing but the lower-case
        // "pack", so the header box can come only from the signature check.
        ASSERT_TRUE(WriteBytes(folder + "\\valve\\pak0.pak",
                               place == Place::Good ? PakBytes({}) : PakBytes({}, "pack")));
        return;
    }
    // Loading reads what is there; a file that is no character is simply not drawn.
    CreateDirectoryA((folder + "\\valve\\Models").c_str(), nullptr);
    // The four bytes are no valid model, so for Loose it is the file's name and place that make
    // the folder count as a game. The capitals differ from the lower-case names given at Place,
    // which also exercises a match that ignores case.
    ASSERT_TRUE(WriteBytes(folder + "\\valve\\Models\\" +
                               (place == Place::Loose ? "Scientist.mdl" : "barney.mdl"),
                           {1, 2, 3, 4}));
}

// An expected message box. The owner is kept as a yes or no because the constants below are built
// before any plug-in has a parent window; ExpectBoxes turns it into a window handle.
struct Box {
    std::string text;
    std::string caption;
    bool ownedByParent;
};

const Box kHeaderBox{"Error reading pak0.pak file!", "Error", true};
// Expected when no place holds a game and the game's key is missing too. When the key exists, the
// tests expect the boxes of ArchiveMissingBoxes for the key's folder instead.
const Box kNoKeyBox{"Error opening registry key for Half-Life InstallPath", "Error", true};

// The three boxes in the order in which they must appear. The first two have no owner and the last
// belongs to the host's window; the path must match the plug-in's text character for character,
// with its backslashes.
std::vector<Box> ArchiveMissingBoxes(const std::string& archivePath) {
    return {
        {"SafeOpenRead: fopen failed!", "ERROR", false},
        {"P_OpenPak: Can't open .pak file!", "ERROR", false},
        {"Error reading " + archivePath + "\n( Is another application using it? )", "Error", true}};
}

// ---- Steam's registry entries ------------------------------------------------------------

constexpr char kSteamKey[] = "Software\\Valve\\Steam";

// Deleting a key that does not exist just returns an error, which is ignored, so this serves
// equally before the first case and after the last.
void RemoveSteamKeys() {
    RegDeleteKeyA(HKEY_CURRENT_USER, kSteamKey);
    RegDeleteKeyA(HKEY_LOCAL_MACHINE, kSteamKey);
}

// Opens the key if it is already there, so values under it add up until RemoveSteamKeys. The two
// roots use different value names: SteamPath for the user, InstallPath for the machine.
void PutSteamKey(HKEY root, const char* valueName, const std::string& text) {
    HKEY key;
    ASSERT_EQ(
        RegCreateKeyExA(root, kSteamKey, 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &key, nullptr),
        ERROR_SUCCESS);
    // The size of a REG_SZ value includes its terminating null, hence the extra byte: "C:\S" is
    // stored as 5 bytes.
    RegSetValueExA(key, valueName, 0, REG_SZ, reinterpret_cast<const BYTE*>(text.c_str()),
                   static_cast<DWORD>(text.size() + 1));
    RegCloseKey(key);
}

// Creates the folder and every folder above it that is missing.
void MakeFolders(const std::string& folder) {
    // Needs a full path with a drive letter: the search starts at index 3 to pass over the
    // backslash of the root. For "C:\a\b\c" it stops at 4 and 6 and creates "C:\a" and "C:\a\b";
    // the last folder is made after the loop. Folders that already exist make CreateDirectoryA
    // fail, which does no harm.
    for (std::size_t at = folder.find('\\', 3); at != std::string::npos;
         at = folder.find('\\', at + 1)) {
        CreateDirectoryA(folder.substr(0, at).c_str(), nullptr);
    }
    CreateDirectoryA(folder.c_str(), nullptr);
}

// One loaded copy of the DLL and one recorder serve all the cases of a test, so each case has to
// reset folders, registry keys and recorded boxes itself.
class GamePlaces : public testing::Test {
protected:
    void SetUp() override {
        // Init, Render and Quit use the module without checking it. A fatal failure in SetUp makes
        // GoogleTest skip the test body, so a DLL that did not load is reported here instead of
        // crashing there.
        ASSERT_TRUE(plugin.Loaded());
        // Keys that exist before the test would add places that its cases do not expect.
        RemoveGameKey();
        RemoveSteamKeys();
    }
    void TearDown() override {
        RemoveGameKey();
        RemoveSteamKeys();
    }

    // Compares all boxes since the list was last cleared, in order. The count is asserted first
    // because the loop indexes both lists; on a mismatch only this helper returns, and the caller
    // still shuts the plug-in down.
    void ExpectBoxes(const std::vector<Box>& expected) {
        ASSERT_EQ(recorder.boxes.size(), expected.size());
        for (std::size_t i = 0; i < expected.size(); ++i) {
            SCOPED_TRACE("box " + std::to_string(i));
            EXPECT_EQ(recorder.boxes[i].text, expected[i].text);
            EXPECT_EQ(recorder.boxes[i].caption, expected[i].caption);
            EXPECT_EQ(recorder.boxes[i].owner, expected[i].ownedByParent ? plugin.parent : nullptr);
        }
    }

    // The order of these two members matters. The recorder is destroyed first, so its hook and its
    // claim on the thread's single recorder slot are gone before the plug-in's destructor sets up
    // a recorder of its own for the final quit.
    PluginUnderTest plugin;
    MessageBoxRecorder recorder;
};

// Competing places are given opposite contents, so the outcome shows which one was read: a good or
// loose game gives 0, no box and an output window, a broken one gives 1 and the header box. No
// Steam key exists here, since SetUp removed them.
TEST_F(GamePlaces, TheFirstPlaceThatHoldsAGameWinsAndNoneGivesTodaysBoxes) {
    // The registry's folder; the demo folder beside the DLL copy under test.
    const std::string keyed = plugin.folder + "\\installed";
    const std::string demo = plugin.folder + "\\tobble_demo";
    const struct Case {
        const char* name;
        bool key; // the Half-Life key, naming the installed folder
        Place installed;
        Place demo;
        // The expected result of Init: 0 when the plug-in starts, 1 when it gives up.
        int started;
        std::vector<Box> boxes;
    } cases[] = {
        {"only the demo folder", false, Place::Absent, Place::Good, 0, {}},
        {"the demo folder is read", false, Place::Absent, Place::Broken, 1, {kHeaderBox}},
        {"the key's game before the demo", true, Place::Good, Place::Broken, 0, {}},
        {"the key's broken game before the demo",
         true,
         Place::Broken,
         Place::Good,
         1,
         {kHeaderBox}},
        {"the key's folder without a game is skipped", true, Place::Empty, Place::Good, 0, {}},
        {"the key's missing folder is skipped", true, Place::Absent, Place::Good, 0, {}},
        {"the key's loose game before the demo", true, Place::Loose, Place::Broken, 0, {}},
        {"a models folder without the scientist is no game",
         true,
         Place::Models,
         Place::Broken,
         1,
         {kHeaderBox}},
        {"the demo folder as loose files", false, Place::Absent, Place::Loose, 0, {}},
        {"an empty demo folder is no game", false, Place::Absent, Place::Empty, 1, {kNoKeyBox}},
        {"nowhere a game, with the key", true, Place::Empty, Place::Empty, 1,
         ArchiveMissingBoxes(keyed + "\\valve\\pak0.pak")},
        {"nowhere a game, the key's folder with models only", true, Place::Models, Place::Absent, 1,
         ArchiveMissingBoxes(keyed + "\\valve\\pak0.pak")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // PutPlace cannot take away what an earlier case left. Without these removals an Absent or
        // Empty place would still hold the last case's archive.
        RemoveFolder(keyed);
        RemoveFolder(demo);
        // The loose demo case, for example, has no key but follows a case that wrote one.
        RemoveGameKey();
        PutPlace(keyed, c.installed);
        PutPlace(demo, c.demo);
        // The key is written even when its folder is absent, which is what the missing-folder case
        // needs.
        if (c.key) {
            PutGameKey(keyed.c_str());
        }
        // The recorder goes on collecting across cases, so the list is emptied just before the
        // call under test.
        recorder.boxes.clear();
        EXPECT_EQ(plugin.Init(), c.started);
        ExpectBoxes(c.boxes);
        EXPECT_EQ(plugin.OutputWindow() != nullptr, c.started == 0);
        // Quit is called after a failed Init as well. Pumping then handles what is still queued
        // and drops the quit message, so the next Init of the same DLL starts with an empty queue
        // and must search afresh.
        plugin.Quit();
        PumpMessages();
    }
}

// An absent or empty chosen folder must give the missing-archive boxes with its own path, whereas
// the same state in the key's folder is passed over in the test above.
TEST_F(GamePlaces, AGameDirectoryInTheSettingsIsTheOnlyPlaceTried) {
    // Every other place holds a broken game, which would show the header box.
    PutPlace(plugin.folder + "\\tobble_demo", Place::Broken);
    PutPlace(plugin.folder + "\\installed", Place::Broken);
    PutGameKey((plugin.folder + "\\installed").c_str());
    const std::string steam = plugin.folder + "\\Steam";
    // Stops at "common", because PutPlace creates the Half-Life folder itself but not the ones
    // above it.
    MakeFolders(steam + "\\steamapps\\common");
    PutPlace(steam + "\\steamapps\\common\\Half-Life", Place::Broken);
    PutSteamKey(HKEY_CURRENT_USER, "SteamPath", steam);
    const std::string chosen = plugin.folder + "\\chosen";
    const struct {
        Place place;
        int started;
        std::vector<Box> boxes;
    } cases[] = {
        {Place::Absent, 1, ArchiveMissingBoxes(chosen + "\\valve\\pak0.pak")},
        {Place::Empty, 1, ArchiveMissingBoxes(chosen + "\\valve\\pak0.pak")},
        {Place::Good, 0, {}},
        // A models folder is enough where the user chose the folder.
        {Place::Models, 0, {}},
    };
    for (const auto& c : cases) {
        // The trace shows the enumerator's number, counted from Absent as 0: a failure under "2"
        // is the Good case and one under "5" is Models.
        SCOPED_TRACE(int(c.place));
        RemoveFolder(chosen);
        PutPlace(chosen, c.place);
        plugin.PutIni("halflife_dir", chosen);
        recorder.boxes.clear();
        EXPECT_EQ(plugin.Init(), c.started);
        ExpectBoxes(c.boxes);
        plugin.Quit();
        PumpMessages();
    }
}

// "%steam%", "%one%" and "%two%" in a library list stand for those folders, escaped as
// Steam writes them.
constexpr const char* kTodaysList = R"("libraryfolders"
{
	"0"
	{
		"path"		"%steam%"
		"label"		""
		"apps"		{ "228980"		"385617489" }
	}
	"1"		{ "path"		"%one%"		"apps"		{ "10" "1" } }
	"2"		{ "path"		"%two%"		"apps"		{ "70" "512233104" } }
}
)";
// Here the value of a numbered key is the path itself and not a block, and another key with a
// plain number as its value stands among them. Steam's own folder is not listed, so it can be
// found only through the registry.
constexpr const char* kOlderList = R"("LibraryFolders"
{
	"TimeNextStatsReport"		"1596048741"
	"1"		"%one%"
	"2"		"%two%"
}
)";
// Broken inside the second library's path.
constexpr const char* kTruncatedList =
    R"("libraryfolders" { "1" { "path" "%one%" } "2" { "path" "%two)";

// Every case also under a UTF-8 system code page: its folders' names are ASCII, the same in
// every code page, so each must come out the same.
TEST_F(GamePlaces, SteamLibrariesComeAfterTheGamesKeyAndBeforeTheDemo) {
    const std::string steam = plugin.folder + "\\Steam";
    const std::string one = plugin.folder + "\\Library One";
    const std::string two = plugin.folder + "\\Library Two";
    const std::string installed = plugin.folder + "\\installed";
    const std::string demo = plugin.folder + "\\tobble_demo";
    // The game's folder inside a library; Steam's own folder is laid out in the same way.
    const auto game = [](const std::string& library) {
        return library + "\\steamapps\\common\\Half-Life";
    };
    const struct Case {
        const char* name;
        bool userSteam;           // HKCU SteamPath: the Steam folder, lower case, with "/"
        const char* machineSteam; // HKLM InstallPath: "steam", "one" or none
        const char* list;         // steamapps\libraryfolders.vdf in the Steam folder, or none
        // What the Half-Life folder of each library holds. Absent leaves out the library's folders
        // as well, while Empty creates them down to a Half-Life folder with nothing in it.
        Place inSteam, inOne, inTwo;
        Place installed; // named by the game's key when not absent
        Place demo;
        int started;
        std::vector<Box> boxes;
    } cases[] = {
        {"today's list, the game in the second of two libraries",
         true,
         nullptr,
         kTodaysList,
         Place::Empty,
         Place::Empty,
         Place::Good,
         Place::Absent,
         Place::Broken,
         0,
         {}},
        {"the older list, the game in the second of two libraries",
         true,
         nullptr,
         kOlderList,
         Place::Absent,
         Place::Absent,
         Place::Good,
         Place::Absent,
         Place::Broken,
         0,
         {}},
        {"the first library with a game wins",
         true,
         nullptr,
         kTodaysList,
         Place::Empty,
         Place::Broken,
         Place::Good,
         Place::Absent,
         Place::Good,
         1,
         {kHeaderBox}},
        {"Steam's own folder before its list",
         true,
         nullptr,
         kOlderList,
         Place::Broken,
         Place::Good,
         Place::Good,
         Place::Absent,
         Place::Good,
         1,
         {kHeaderBox}},
        {"Steam's own folder without a list",
         true,
         nullptr,
         nullptr,
         Place::Good,
         Place::Absent,
         Place::Absent,
         Place::Absent,
         Place::Broken,
         0,
         {}},
        {"a loose game in a library",
         true,
         nullptr,
         kTodaysList,
         Place::Empty,
         Place::Empty,
         Place::Loose,
         Place::Absent,
         Place::Broken,
         0,
         {}},
        {"the machine's Steam entry",
         false,
         "steam",
         kOlderList,
         Place::Empty,
         Place::Empty,
         Place::Good,
         Place::Absent,
         Place::Broken,
         0,
         {}},
        {"the user's Steam entry before the machine's",
         true,
         "one",
         nullptr,
         Place::Broken,
         Place::Good,
         Place::Absent,
         Place::Absent,
         Place::Good,
         1,
         {kHeaderBox}},
        {"the game's key before Steam",
         true,
         nullptr,
         kTodaysList,
         Place::Empty,
         Place::Empty,
         Place::Good,
         Place::Broken,
         Place::Good,
         1,
         {kHeaderBox}},
        {"a key without a game is passed over for Steam",
         true,
         nullptr,
         kTodaysList,
         Place::Empty,
         Place::Empty,
         Place::Good,
         Place::Empty,
         Place::Broken,
         0,
         {}},
        {"Steam before the demo",
         true,
         nullptr,
         kTodaysList,
         Place::Empty,
         Place::Empty,
         Place::Broken,
         Place::Absent,
         Place::Good,
         1,
         {kHeaderBox}},
        {"a broken list keeps the libraries before the fault",
         true,
         nullptr,
         kTruncatedList,
         Place::Empty,
         Place::Good,
         Place::Absent,
         Place::Absent,
         Place::Broken,
         0,
         {}},
        {"a broken list skips the library it breaks",
         true,
         nullptr,
         kTruncatedList,
         Place::Empty,
         Place::Empty,
         Place::Good,
         Place::Absent,
         Place::Broken,
         1,
         {kHeaderBox}},
        {"Steam without the game and nothing else",
         true,
         "steam",
         kTodaysList,
         Place::Empty,
         Place::Empty,
         Place::Empty,
         Place::Absent,
         Place::Absent,
         1,
         {kNoKeyBox}},
    };
    for (const bool utf8 : {false, true}) {
        for (const Case& c : cases) {
            SCOPED_TRACE(std::string(c.name) + (utf8 ? ", UTF-8 system code page" : ""));
            // Declared outside the if so that it lasts through Init and Quit and ends with this
            // round of the loop; inside the if it would be gone before the plug-in ran.
            std::optional<Utf8SystemCodePage> utf8System;
            if (utf8) {
                utf8System.emplace(plugin.library);
                ASSERT_TRUE(utf8System->Active());
            }
            // Removing the Steam folder also removes the library list of the case before, which
            // matters for the cases that have none.
            for (const std::string& folder : {steam, one, two, installed, demo}) {
                RemoveFolder(folder);
            }
            RemoveGameKey();
            RemoveSteamKeys();
            const struct {
                const std::string& library;
                Place place;
            } libraries[] = {{steam, c.inSteam}, {one, c.inOne}, {two, c.inTwo}};
            for (const auto& library : libraries) {
                if (library.place != Place::Absent) {
                    // Cuts the path at its last backslash, giving the library's
                    // "steamapps\common", so that PutPlace finds the folder above in place.
                    MakeFolders(game(library.library).substr(0, game(library.library).rfind('\\')));
                    PutPlace(game(library.library), library.place);
                }
            }
            PutPlace(installed, c.installed);
            if (c.installed != Place::Absent) {
                PutGameKey(installed.c_str());
            }
            PutPlace(demo, c.demo);
            if (c.userSteam) {
                std::string path = steam;
                for (char& ch : path) {
                    // Turns "C:\Tmp\Steam" into "c:/tmp/steam", which names the same folder on
                    // Windows. The cast is needed because tolower is undefined for negative
                    // values, and a char above 127 may be negative.
                    ch = ch == '\\' ? '/' : char(std::tolower(static_cast<unsigned char>(ch)));
                }
                PutSteamKey(HKEY_CURRENT_USER, "SteamPath", path);
            }
            // When both entries name different folders, the user's must win: that case puts a
            // broken game in Steam's folder and a good one in library one, and expects the header
            // box.
            if (c.machineSteam != nullptr) {
                PutSteamKey(HKEY_LOCAL_MACHINE, "InstallPath",
                            std::string(c.machineSteam) == "one" ? one : steam);
            }
            if (c.list != nullptr) {
                std::string list = c.list;
                const auto escaped = [](std::string path) {
                    // Doubles each backslash: in "C:\a" the one at index 2 gets another before it,
                    // and the search resumes at 4, behind the pair. Resuming at 3 would find the
                    // old one again and never end.
                    for (std::size_t at = path.find('\\'); at != std::string::npos;
                         at = path.find('\\', at + 2)) {
                        path.insert(at, 1, '\\');
                    }
                    return path;
                };
                for (const auto& [mark, folder] :
                     {std::pair<std::string, std::string>{"%steam%", steam},
                      {"%one%", one},
                      {"%two%", two}}) {
                    // Starting again from the front is fine because the inserted folder does not
                    // contain the mark. In the truncated list "%two" lacks its closing percent
                    // sign, so that mark is not found and the text stays as it is.
                    for (std::size_t at = list.find(mark); at != std::string::npos;
                         at = list.find(mark)) {
                        list.replace(at, mark.size(), escaped(folder));
                    }
                }
                // Needed even though libraries were set up above: in the older-list case Steam's
                // place is Absent, so its folder does not exist yet.
                MakeFolders(steam + "\\steamapps");
                ASSERT_TRUE(WriteBytes(steam + "\\steamapps\\libraryfolders.vdf",
                                       std::vector<std::uint8_t>(list.begin(), list.end())));
            }

            recorder.boxes.clear();
            EXPECT_EQ(plugin.Init(), c.started);
            ExpectBoxes(c.boxes);
            // Shuts the plug-in down while this round's code page setting is still in force, and
            // before the next round removes the folders.
            plugin.Quit();
            PumpMessages();
        }
    }
}

} // namespace
