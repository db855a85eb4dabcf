// A game that holds its models as loose files below valve\models, as Steam installs it today,
// shows the same first frame as the same characters in valve\pak0.pak: the demo characters
// (made with the model writer: a main file with a texture companion, one with a sequence-group
// companion that its starting sequence plays) are split out of their archive into files whose
// names are in another letter case, and each character's first frame is read back from the
// back buffer pixel for pixel.
#include <windows.h>

#include <gtest/gtest.h>

#include <cctype>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "model/gl_api.h"
#include "tests/win32/demo_folder.h"
#include "tests/win32/dll_under_test.h"

namespace {

std::string DemoArchivePath() {
    return DemoFolder() + "\\valve\\pak0.pak";
}

std::vector<std::uint8_t> ReadBytes(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

std::uint32_t U32At(const std::vector<std::uint8_t>& bytes, std::size_t at) {
    std::uint32_t value = 0;
    std::memcpy(&value, &bytes[at], sizeof value);
    return value;
}

// The archive's members, read from its header and its 64-byte directory entries.
std::vector<PakMember> MembersOf(const std::vector<std::uint8_t>& archive) {
    std::vector<PakMember> members;
    const std::uint32_t directory = U32At(archive, 4);
    const std::uint32_t length = U32At(archive, 8);
    for (std::uint32_t at = directory; at + 64 <= directory + length; at += 64) {
        const char* name = reinterpret_cast<const char*>(&archive[at]);
        const std::uint32_t offset = U32At(archive, at + 56);
        const std::uint32_t size = U32At(archive, at + 60);
        members.push_back({std::string(name, strnlen(name, 56)),
                           {archive.begin() + offset, archive.begin() + offset + size}});
    }
    return members;
}

// "models/gman01.mdl" -> "MoDeLs\gMaN01.MdL": every other letter upper case, "\" for "/".
std::string OtherCasePath(const std::string& name) {
    std::string path = name;
    for (std::size_t i = 0; i < path.size(); ++i) {
        if (path[i] == '/') {
            path[i] = '\\';
        } else if (i % 2 == 0) {
            path[i] = char(std::toupper(static_cast<unsigned char>(path[i])));
        }
    }
    return path;
}

// The window's visible part of the frame just presented, read from the back buffer.
std::vector<std::uint8_t> PresentedFrame(HWND window) {
    RECT client;
    GetClientRect(window, &client);
    std::vector<std::uint8_t> pixels(std::size_t(client.right) * client.bottom * 3);
    glPixelStorei(GL_PACK_ALIGNMENT, 1);
    glReadBuffer(GL_BACK);
    glReadPixels(0, 0, client.right, client.bottom, GL_RGB, GL_UNSIGNED_BYTE, pixels.data());
    return pixels;
}

TEST(LooseGame, ShowsTheSameFirstFrameAsTheSameCharactersInAnArchive) {
    const std::vector<std::uint8_t> archive = ReadBytes(DemoArchivePath());
    ASSERT_FALSE(archive.empty()) << "no demo content at " << DemoArchivePath()
                                  << ": run tobble_demo <folder> first";
    PluginUnderTest plugin;
    ASSERT_TRUE(plugin.Loaded());
    MessageBoxRecorder recorder;

    const std::string packed = plugin.folder + "\\packed";
    const std::string loose = plugin.folder + "\\loose";
    for (const std::string& folder : {packed, packed + "\\valve", loose, loose + "\\valve"}) {
        CreateDirectoryA(folder.c_str(), nullptr);
    }
    ASSERT_TRUE(WriteBytes(packed + "\\valve\\pak0.pak", archive));
    const std::vector<PakMember> members = MembersOf(archive);
    ASSERT_GE(members.size(), 5u); // three mains, a texture and a group companion
    for (const PakMember& member : members) {
        const std::string path = loose + "\\valve\\" + OtherCasePath(member.name);
        CreateDirectoryA(path.substr(0, path.rfind('\\')).c_str(), nullptr);
        ASSERT_TRUE(WriteBytes(path, member.data)) << path;
    }

    const auto firstFrame = [&](const std::string& game) {
        plugin.PutIni("halflife_dir", game);
        EXPECT_EQ(plugin.Init(), 0) << game;
        const HWND window = plugin.OutputWindow();
        std::vector<std::uint8_t> frame;
        if (window != nullptr) {
            frame = PresentedFrame(window);
        }
        plugin.Quit();
        PumpMessages();
        return frame;
    };
    for (const char* model : {"0", "1", "2"}) {
        SCOPED_TRACE(std::string("model ") + model);
        plugin.PutIni("model", model);
        plugin.PutIni("red", "0");
        plugin.PutIni("green", "0");
        plugin.PutIni("blue", "0");
        const std::vector<std::uint8_t> fromArchive = firstFrame(packed);
        const std::vector<std::uint8_t> fromLooseFiles = firstFrame(loose);
        ASSERT_FALSE(fromArchive.empty());
        // The character covers part of the black background.
        std::size_t lit = 0;
        for (std::size_t i = 0; i < fromArchive.size(); i += 3) {
            lit += (fromArchive[i] | fromArchive[i + 1] | fromArchive[i + 2]) != 0;
        }
        EXPECT_GT(lit, fromArchive.size() / 3 / 50);
        EXPECT_TRUE(fromLooseFiles == fromArchive);
    }
    EXPECT_TRUE(recorder.boxes.empty());
}

} // namespace
