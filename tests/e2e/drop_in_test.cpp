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
#include <string>
#include <vector>

#include "tests/e2e/installed_plugin.h"
#include "tools/modelwriter/model_writer.h"
#include "tools/modelwriter/pak_writer.h"

namespace {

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

    HostRun RunPlayer(const std::string& name) { return ::RunPlayer(host, plugins, scratch, name); }

    std::string plugins;
    std::string host;
    std::string scratch;
};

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
    ExpectACharacterOnTheBackground(frame);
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
