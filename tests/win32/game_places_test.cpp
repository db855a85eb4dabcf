// Where the real DLL finds the game when the settings name none: the places in their order,
// each set up in a fresh folder with the registry entries written by the test and removed
// after it. A place is told apart from the others by what its archive holds: a good one
// starts, one without the signature shows the header box.
#include <windows.h>

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/win32/dll_under_test.h"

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
        ASSERT_TRUE(WriteBytes(folder + "\\valve\\pak0.pak",
                               place == Place::Good ? PakBytes({}) : PakBytes({}, "pack")));
        return;
    }
    // Loading reads what is there; a file that is no character is simply not drawn.
    CreateDirectoryA((folder + "\\valve\\Models").c_str(), nullptr);
    ASSERT_TRUE(WriteBytes(folder + "\\valve\\Models\\" +
                               (place == Place::Loose ? "Scientist.mdl" : "barney.mdl"),
                           {1, 2, 3, 4}));
}

struct Box {
    std::string text;
    std::string caption;
    bool ownedByParent;
};

const Box kHeaderBox{"Error reading pak0.pak file!", "Error", true};
const Box kNoKeyBox{"Error opening registry key for Half-Life InstallPath", "Error", true};

std::vector<Box> ArchiveMissingBoxes(const std::string& archivePath) {
    return {
        {"SafeOpenRead: fopen failed!", "ERROR", false},
        {"P_OpenPak: Can't open .pak file!", "ERROR", false},
        {"Error reading " + archivePath + "\n( Is another application using it? )", "Error", true}};
}

class GamePlaces : public testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(plugin.Loaded());
        RemoveGameKey();
    }
    void TearDown() override { RemoveGameKey(); }

    void ExpectBoxes(const std::vector<Box>& expected) {
        ASSERT_EQ(recorder.boxes.size(), expected.size());
        for (std::size_t i = 0; i < expected.size(); ++i) {
            SCOPED_TRACE("box " + std::to_string(i));
            EXPECT_EQ(recorder.boxes[i].text, expected[i].text);
            EXPECT_EQ(recorder.boxes[i].caption, expected[i].caption);
            EXPECT_EQ(recorder.boxes[i].owner, expected[i].ownedByParent ? plugin.parent : nullptr);
        }
    }

    PluginUnderTest plugin;
    MessageBoxRecorder recorder;
};

TEST_F(GamePlaces, TheFirstPlaceThatHoldsAGameWinsAndNoneGivesTodaysBoxes) {
    // The registry's folder; the demo folder beside the DLL copy under test.
    const std::string keyed = plugin.folder + "\\installed";
    const std::string demo = plugin.folder + "\\tobble_demo";
    const struct Case {
        const char* name;
        bool key; // the Half-Life key, naming the installed folder
        Place installed;
        Place demo;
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
        RemoveFolder(keyed);
        RemoveFolder(demo);
        RemoveGameKey();
        PutPlace(keyed, c.installed);
        PutPlace(demo, c.demo);
        if (c.key) {
            PutGameKey(keyed.c_str());
        }
        recorder.boxes.clear();
        EXPECT_EQ(plugin.Init(), c.started);
        ExpectBoxes(c.boxes);
        EXPECT_EQ(plugin.OutputWindow() != nullptr, c.started == 0);
        plugin.Quit();
        PumpMessages();
    }
}

TEST_F(GamePlaces, AGameDirectoryInTheSettingsIsTheOnlyPlaceTried) {
    // Every other place holds a broken game, which would show the header box.
    PutPlace(plugin.folder + "\\tobble_demo", Place::Broken);
    PutPlace(plugin.folder + "\\installed", Place::Broken);
    PutGameKey((plugin.folder + "\\installed").c_str());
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

} // namespace
