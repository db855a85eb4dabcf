// The renderer as a program, run as the video job runs it: without any X display, on the
// demo characters. What it writes is read back byte for byte.

#include <gtest/gtest.h>

#include <sys/wait.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <regex>
#include <string>
#include <vector>

#include "tests/support/program_runs.h"
#include "tools/demo/demo_content.h"
#include "tools/modelwriter/pak_writer.h"

namespace {

namespace fs = std::filesystem;

struct Outcome {
    int status = -1;
    std::string errors; // what it wrote to standard error
};

class RenderProgram : public testing::Test {
protected:
    static void SetUpTestSuite() {
        folder_ = fs::temp_directory_path() / ("tobble_render_test_" + std::to_string(getpid()));
        fs::create_directories(folder_);
        ASSERT_TRUE(demo::WriteDemoContent((folder_ / "demo").string()));
        // Only the scientist, as loose files whose names differ in case from the members'.
        const fs::path models = folder_ / "loose" / "Valve" / "MODELS";
        fs::create_directories(models);
        for (const auto& member : demo::DemoPakMembers()) {
            const std::string name = member.name.substr(member.name.find('/') + 1);
            if (name.rfind("scientist", 0) == 0) {
                std::ofstream out(models / ("Sci" + name.substr(3)), std::ios::binary);
                out.write(reinterpret_cast<const char*>(member.data.data()),
                          static_cast<std::streamsize>(member.data.size()));
            }
        }
    }
    static void TearDownTestSuite() { fs::remove_all(folder_); }

    // Runs the renderer with the demo song, no display, and a shell tail (e.g. a pipe into
    // another program) after it; the status is the renderer's own.
    static Outcome Render(const std::string& arguments, const std::string& tail = "") {
        const fs::path errors = folder_ / "errors.txt";
        // Mesa's driver keeps a few blocks of its own past eglTerminate.
        const std::string command =
            "env -u DISPLAY -u WAYLAND_DISPLAY ASAN_OPTIONS=detect_leaks=0 timeout 60 " +
            Quoted(TOBBLE_RENDER) + " " + Quoted((folder_ / "demo" / "song.wav").string()) + " " +
            arguments + " 2>" + Quoted(errors.string()) + tail + "; exit ${PIPESTATUS[0]}";
        Outcome outcome;
        const int status = std::system(("bash -c " + Quoted(command)).c_str());
        outcome.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
        outcome.errors = FileText(errors);
        return outcome;
    }

    static std::string Game(const char* which) { return Quoted((folder_ / which).string()); }
    static std::string Out() { return Quoted((folder_ / "frames.raw").string()); }

    static fs::path folder_;
};

fs::path RenderProgram::folder_;

struct Pixel {
    int r, g, b, a;
    bool operator==(const Pixel&) const = default;
};

TEST_F(RenderProgram, DrawsTheCharacterOverAClearBackgroundWithoutADisplay) {
    constexpr int kWidth = 320, kHeight = 180, kFrames = 3;
    const Outcome run = Render("--game " + Game("demo") + " --character scientist --size 320x180" +
                               " --frames 3 --antialias msaa --transparent --background 102030" +
                               " --raw-frames " + Out());
    ASSERT_EQ(run.status, 0) << run.errors;
    EXPECT_TRUE(
        std::regex_match(run.errors, std::regex("rendered 3 frames at [0-9]+\\.[0-9] frames per "
                                                "second, antialiasing msaa\n")))
        << run.errors;
    const std::string bytes = FileText(folder_ / "frames.raw");
    ASSERT_EQ(bytes.size(), std::size_t{kWidth} * kHeight * 4 * kFrames);
    for (int frame = 0; frame < kFrames; ++frame) {
        const auto at = [&](int x, int y) {
            const auto* p = reinterpret_cast<const unsigned char*>(bytes.data()) +
                            ((static_cast<std::size_t>(frame) * kHeight + y) * kWidth + x) * 4;
            return Pixel{p[0], p[1], p[2], p[3]};
        };
        const Pixel background{0x10, 0x20, 0x30, 0};
        EXPECT_EQ(at(0, 0), background) << frame;
        EXPECT_EQ(at(kWidth - 1, 0), background) << frame;
        EXPECT_EQ(at(0, kHeight - 1), background) << frame;
        EXPECT_EQ(at(kWidth - 1, kHeight - 1), background) << frame;
        // The face, in the middle, is opaque; the top row above the head is not.
        const Pixel face = at(kWidth / 2, kHeight / 3);
        EXPECT_EQ(face.a, 255) << frame;
        EXPECT_NE((Pixel{face.r, face.g, face.b, 0}), background) << frame;
        EXPECT_EQ(at(kWidth / 2, 0), background) << frame;
        // Antialiased edges: samples partly covered by the character.
        int partial = 0;
        for (int y = 0; y < kHeight; ++y) {
            for (int x = 0; x < kWidth; ++x) {
                partial += at(x, y).a > 0 && at(x, y).a < 255;
            }
        }
        EXPECT_GT(partial, 20) << frame;
    }
}

TEST_F(RenderProgram, EndsWithItsStatusAndOneLine) {
    struct Case {
        std::string arguments;
        std::string tail;
        int status;
        std::string line; // the last line on standard error
    };
    const std::string common = " --size 64x64 --frames 2 --raw-frames ";
    const std::string prefix = "tobble-video: cannot use the game folder ";
    const Case cases[] = {
        // Loose files, whatever their letter case, hold the chosen character...
        {"--game " + Game("loose") + " --character scientist" + common + Out(), "", 0,
         "rendered 2 frames at"},
        // ...but not the others.
        {"--game " + Game("loose") + " --character guard" + common + Out(), "", 1,
         prefix + (folder_ / "loose").string() + ": it has no Valve/MODELS/barney.mdl, the guard"},
        {"--game " + Game("nowhere") + " --character guard" + common + Out(), "", 1,
         prefix + (folder_ / "nowhere").string() + ": there is no such folder"},
        {"--game " + Game("demo/valve") + " --character guard" + common + Out(), "", 1,
         prefix + (folder_ / "demo" / "valve").string() +
             ": it holds neither valve/pak0.pak nor valve/models/"},
        {"--game " + Game("demo") + " --character g-man --size 64x64 --raw-frames " +
             Quoted((folder_ / "no" / "such" / "file").string()),
         "", 1,
         "tobble-video: --raw-frames " + (folder_ / "no" / "such" / "file").string() +
             ": No such file or directory"},
        {"--game " + Game("demo") + " --character g-man --size 3842x64 --raw-frames -", "", 1,
         "tobble-video: --size 3842x64: give WxH, each an even number from 64 to 3840"},
        // A reader that goes away after a few bytes of a long video ends the run at once.
        {"--game " + Game("demo") + " --character g-man --size 640x360 --frames 99999 " +
             "--raw-frames -",
         " | head -c 1000 >/dev/null", 3,
         "tobble-video: the reader of the frames went away after "},
    };
    for (const Case& c : cases) {
        const Outcome run = Render(c.arguments, c.tail);
        EXPECT_EQ(run.status, c.status) << c.arguments << "\n" << run.errors;
        std::string last = run.errors;
        while (!last.empty() && last.back() == '\n') {
            last.pop_back();
        }
        last = last.substr(last.rfind('\n') == std::string::npos ? 0 : last.rfind('\n') + 1);
        EXPECT_EQ(last.substr(0, c.line.size()), c.line) << c.arguments;
    }
}

// A game folder is checked for the chosen characters before anything is drawn, with the
// reason on one line.
TEST_F(RenderProgram, ChecksAGameFolderForTheChosenCharacters) {
    // The demo archive with its directory in the middle: 20 MB of other bytes follow it.
    std::vector<std::uint8_t> archive = modelwriter::WritePak(demo::DemoPakMembers());
    archive.resize(archive.size() + 20 * 1024 * 1024, 0x5a);
    const fs::path middle = folder_ / "middle" / "valve" / "pak0.pak";
    fs::create_directories(middle.parent_path());
    std::ofstream(middle, std::ios::binary)
        .write(reinterpret_cast<const char*>(archive.data()), std::streamsize(archive.size()));
    fs::create_directories(folder_ / "empty" / "valve");
    const fs::path notArchive = folder_ / "short" / "Valve" / "PAK0.pak";
    fs::create_directories(notArchive.parent_path());
    std::ofstream(notArchive, std::ios::binary) << "PACK";

    const auto check = [](const std::string& game, const std::string& characters) {
        const Outcome run =
            Render("--game " + Game(game.c_str()) + characters + " --frames 0 --raw-frames -");
        return std::pair<int, std::string>{run.status, run.errors};
    };
    const std::string prefix = "tobble-video: cannot use the game folder ";
    const std::string all = " --character scientist --character guard --character g-man";
    EXPECT_EQ(check("middle", all).first, 0);
    const struct {
        std::string game, characters, says;
    } refused[] = {
        {"loose", " --character scientist --character guard",
         "it has no Valve/MODELS/barney.mdl, the guard\n"},
        {"empty", " --character g-man", "it holds neither valve/pak0.pak nor valve/models/\n"},
        {"short", " --character scientist", "Valve/PAK0.pak is not a PACK archive\n"},
    };
    for (const auto& c : refused) {
        EXPECT_EQ(check(c.game, c.characters),
                  std::pair(1, prefix + (folder_ / c.game).string() + ": " + c.says))
            << c.game;
    }
    EXPECT_EQ(check("loose", " --character scientist").first, 0);
}

} // namespace
