// The release as a player's user installs it: the zip unpacked into the empty Plugins folder
// of a fresh Wine prefix (scripts/check-drop-in.sh makes it and runs this program there), and
// the stand-in host loading Plugins\vis_tobble.dll with the player's folder as its working
// folder. Without a game the demo characters beside the DLL show; with a game at the
// installer's registry key, that game's character shows instead.
//
// Environment: TOBBLE_PLUGINS_DIR, the Plugins folder; TOBBLE_HOST, the host program.

#include <windows.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <string>
#include <vector>

#include "tests/e2e/png_reader.h"
#include "tests/win32/child_process.h"
#include "tests/win32/scratch_files.h"
#include "tools/modelwriter/model_writer.h"
#include "tools/modelwriter/pak_writer.h"

namespace {

std::string Environment(const char* name) {
    const char* value = std::getenv(name);
    return value != nullptr ? value : "";
}

std::vector<std::string> FilesBelow(const std::string& folder, const std::string& prefix = "") {
    std::vector<std::string> names;
    WIN32_FIND_DATAA found;
    const HANDLE search = FindFirstFileA((folder + "\\*").c_str(), &found);
    if (search == INVALID_HANDLE_VALUE) {
        return names;
    }
    do {
        const std::string name = found.cFileName;
        if (name == "." || name == "..") {
            continue;
        }
        if (found.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) {
            const std::vector<std::string> inner =
                FilesBelow(folder + "\\" + name, prefix + name + "\\");
            names.insert(names.end(), inner.begin(), inner.end());
        } else {
            names.push_back(prefix + name);
        }
    } while (FindNextFileA(search, &found));
    FindClose(search);
    std::sort(names.begin(), names.end());
    return names;
}

bool KeyExists(HKEY root, const char* path) {
    HKEY key;
    if (RegOpenKeyExA(root, path, 0, KEY_READ, &key) != ERROR_SUCCESS) {
        return false;
    }
    RegCloseKey(key);
    return true;
}

struct Rgb {
    int r, g, b;
};

struct Region {
    int x, y, width, height;
};

// Share of the region's pixels within the tolerance of the colour (sum of the channels'
// differences).
double ShareLike(const PngImage& image, Region region, Rgb colour, int tolerance) {
    int like = 0;
    for (int y = region.y; y < region.y + region.height; ++y) {
        for (int x = region.x; x < region.x + region.width; ++x) {
            const std::uint8_t* p = image.At(x, y);
            like +=
                std::abs(p[0] - colour.r) + std::abs(p[1] - colour.g) + std::abs(p[2] - colour.b) <=
                tolerance;
        }
    }
    return static_cast<double>(like) / (region.width * region.height);
}

// The default background of the settings: red 0, green 128, blue 128.
constexpr Rgb kBackground{0, 128, 128};

// The game's character: a square facing the eye, painted one yellow with a flat-shaded skin,
// so that every texel shows at the flat light value 185.6 / 255.
constexpr Rgb kLitYellow{186, 186, 0};

modelwriter::Bytes YellowSquareModel() {
    using namespace modelwriter;
    ModelDesc desc;
    desc.name = "square";
    BoneDesc root;
    root.name = "root";
    desc.bones = {root};
    SequenceDesc idle;
    idle.label = "idle";
    idle.blends = {BlendAnim{}};
    desc.sequences = {idle};

    // The placement turns model y to the right and model z up, 0.01 units each, and puts
    // model z = 65 at eye height: this square spans the middle three quarters of the view.
    SubModelDesc square;
    square.name = "square";
    square.vertices = {{0, -8, 57}, {0, 8, 57}, {0, -8, 73}, {0, 8, 73}};
    square.vertexBones = {0, 0, 0, 0};
    square.normals = {{1, 0, 0}};
    square.normalBones = {0};
    MeshDesc mesh;
    mesh.runs = {{false, {{0, 0, 0, 0}, {1, 0, 7, 0}, {2, 0, 0, 7}, {3, 0, 7, 7}}}};
    mesh.normalCount = 1;
    square.meshes = {mesh};
    desc.bodyParts = {{"body", 1, {square}}};

    TextureDesc skin;
    skin.name = "yellow";
    skin.flags = 0x1; // flat shading
    skin.width = 8;
    skin.height = 8;
    skin.pixels.assign(64, 1);
    skin.palette[3] = 255;
    skin.palette[4] = 255;
    desc.textures = {skin};
    return WriteModel(desc).main;
}

struct HostRun : ChildRun {
    PngImage firstFrame; // what the window shows after start-up
};

class DropIn : public testing::Test {
protected:
    void SetUp() override {
        plugins = Environment("TOBBLE_PLUGINS_DIR");
        host = Environment("TOBBLE_HOST");
        ASSERT_FALSE(plugins.empty() || host.empty())
            << "TOBBLE_PLUGINS_DIR and TOBBLE_HOST are unset: run scripts/check-drop-in.sh";
        scratch = MakeScratchFolder();
    }
    void TearDown() override { RemoveFolder(scratch); }

    // Runs the host on Plugins\vis_tobble.dll for one frame, from the player's folder.
    HostRun RunPlayer(const std::string& name) {
        const std::string pictures = scratch + "\\" + name;
        HostRun run;
        static_cast<ChildRun&>(run) =
            RunChildProcess("\"" + host + "\" --dll \"" + plugins +
                                "\\vis_tobble.dll\" --dismiss-boxes --fast --virtual-clock "
                                "--silence --frames 1 --save-frames \"" +
                                pictures + "\"",
                            FolderOf(plugins), scratch + "\\" + name + ".txt", 120000);
        std::string error;
        EXPECT_TRUE(ReadPngFile(pictures + "\\frame_start.png", run.firstFrame, error)) << error;
        return run;
    }

    std::string plugins;
    std::string host;
    std::string scratch;
};

const std::vector<std::string> kZipFiles = {"LICENSE.txt", "THIRD-PARTY.txt",
                                            "tobble_demo\\valve\\pak0.pak", "vis_tobble.dll",
                                            "vis_tobble.txt"};

// The middle of the window, where each character stands.
Region Middle(const PngImage& image) {
    return {image.width / 2 - 15, image.height / 2 - 15, 30, 30};
}

TEST_F(DropIn, WithoutAGameTheDemoCharacterShowsAndTheSettingsAreWrittenBesideTheDll) {
    ASSERT_FALSE(KeyExists(HKEY_LOCAL_MACHINE, "Software\\Valve")) << "the prefix is not fresh";
    ASSERT_FALSE(KeyExists(HKEY_CURRENT_USER, "Software\\Valve")) << "the prefix is not fresh";
    ASSERT_EQ(FilesBelow(plugins), kZipFiles) << "Plugins holds more than the zip";

    const HostRun run = RunPlayer("demo");
    EXPECT_EQ(run.exitCode, 0u) << run.output;
    EXPECT_EQ(run.output.find("message box"), std::string::npos) << run.output;
    EXPECT_NE(run.output.find("render returned non-zero on 0 frames"), std::string::npos)
        << run.output;

    const PngImage& frame = run.firstFrame;
    ASSERT_GE(frame.width, 100);
    ASSERT_GE(frame.height, 100);
    EXPECT_EQ(ShareLike(frame, {0, 0, 8, 8}, kBackground, 6), 1.0) << "top left corner";
    EXPECT_EQ(ShareLike(frame, {frame.width - 8, 0, 8, 8}, kBackground, 6), 1.0)
        << "top right corner";
    EXPECT_LT(ShareLike(frame, Middle(frame), kBackground, 30), 0.5) << "no character";
    EXPECT_LT(ShareLike(frame, Middle(frame), kLitYellow, 30), 0.05);

    // The plug-in wrote its settings beside itself when it stopped, and nothing else.
    std::vector<std::string> after = kZipFiles;
    after.push_back("tobble.ini");
    std::sort(after.begin(), after.end());
    EXPECT_EQ(FilesBelow(plugins), after);
    const std::string ini = plugins + "\\tobble.ini";
    EXPECT_EQ(GetPrivateProfileIntA("Singing Tobble", "size", -1, ini.c_str()), 1);
    EXPECT_EQ(GetPrivateProfileIntA("Singing Tobble", "mouth", -1, ini.c_str()), 3);
}

TEST_F(DropIn, AGameAtTheInstallersRegistryKeyShowsInsteadOfTheDemo) {
    ASSERT_FALSE(KeyExists(HKEY_LOCAL_MACHINE, "Software\\Valve")) << "the prefix is not fresh";
    const std::string game = scratch + "\\Half-Life";
    ASSERT_TRUE(CreateDirectoryA(game.c_str(), nullptr));
    ASSERT_TRUE(CreateDirectoryA((game + "\\valve").c_str(), nullptr));
    ASSERT_TRUE(WriteBytes(game + "\\valve\\pak0.pak",
                           modelwriter::WritePak({{"models/scientist.mdl", YellowSquareModel()}})));
    HKEY key;
    ASSERT_EQ(RegCreateKeyExA(HKEY_LOCAL_MACHINE, "Software\\Valve\\Half-Life", 0, nullptr, 0,
                              KEY_WRITE, nullptr, &key, nullptr),
              ERROR_SUCCESS);
    const LONG written =
        RegSetValueExA(key, "InstallPath", 0, REG_SZ, reinterpret_cast<const BYTE*>(game.c_str()),
                       static_cast<DWORD>(game.size() + 1));
    RegCloseKey(key);
    ASSERT_EQ(written, ERROR_SUCCESS);

    const HostRun run = RunPlayer("game");
    RegDeleteKeyA(HKEY_LOCAL_MACHINE, "Software\\Valve\\Half-Life");
    RegDeleteKeyA(HKEY_LOCAL_MACHINE, "Software\\Valve");

    EXPECT_EQ(run.exitCode, 0u) << run.output;
    EXPECT_EQ(run.output.find("message box"), std::string::npos) << run.output;
    const PngImage& frame = run.firstFrame;
    ASSERT_GE(frame.width, 100);
    ASSERT_GE(frame.height, 100);
    EXPECT_GT(ShareLike(frame, Middle(frame), kLitYellow, 30), 0.95) << "not the game's character";
    EXPECT_EQ(ShareLike(frame, {0, 0, 8, 8}, kBackground, 6), 1.0) << "top left corner";
}

} // namespace
