// tobble-video with any character: models named by member or by file, framed from their own
// extent; several side by side; the listing of a model; the upright picture of the three;
// and one line, and nothing written, for whatever it cannot use. Run as the video job runs
// it, without a display, on the demo characters and on models made by the model writer.

#include <gtest/gtest.h>

#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "tests/core/model/small_models.h"
#include "tests/support/program_runs.h"
#include "tests/support/sized_models.h"
#include "tools/demo/characters.h"
#include "tools/demo/demo_content.h"
#include "tools/modelwriter/pak_writer.h"

namespace {

namespace fs = std::filesystem;
using namespace modelwriter;

struct Outcome {
    int status = -1;
    std::string output; // standard output and error together
};

// The background the runs use, and a picture's foreground: the pixels of another colour.
constexpr unsigned char kBackground[3] = {0x00, 0x80, 0x80};

struct Frame {
    int width = 0;
    int height = 0;
    const unsigned char* pixels = nullptr; // rgb24, top row first

    bool Foreground(int x, int y) const {
        const unsigned char* p = pixels + (static_cast<std::size_t>(y) * width + x) * 3;
        return p[0] != kBackground[0] || p[1] != kBackground[1] || p[2] != kBackground[2];
    }
    bool ColumnHasForeground(int x) const {
        for (int y = 0; y < height; ++y) {
            if (Foreground(x, y)) {
                return true;
            }
        }
        return false;
    }
    bool RowHasForeground(int y) const {
        for (int x = 0; x < width; ++x) {
            if (Foreground(x, y)) {
                return true;
            }
        }
        return false;
    }
    // The runs of neighbouring columns that hold foreground, as [first, last] pairs.
    std::vector<std::pair<int, int>> ColumnRuns() const {
        std::vector<std::pair<int, int>> runs;
        for (int x = 0; x < width; ++x) {
            if (!ColumnHasForeground(x)) {
                continue;
            }
            if (!runs.empty() && runs.back().second == x - 1) {
                runs.back().second = x;
            } else {
                runs.emplace_back(x, x);
            }
        }
        return runs;
    }
};

// Foreground rows and columns of a frame: first and last of each, -1 when there is none.
struct Extent {
    int top = -1, bottom = -1, left = -1, right = -1;
};
Extent ExtentOf(const Frame& frame) {
    Extent e;
    for (int y = 0; y < frame.height; ++y) {
        if (frame.RowHasForeground(y)) {
            e.top = e.top < 0 ? y : e.top;
            e.bottom = y;
        }
    }
    for (int x = 0; x < frame.width; ++x) {
        if (frame.ColumnHasForeground(x)) {
            e.left = e.left < 0 ? x : e.left;
            e.right = x;
        }
    }
    return e;
}

class AnyCharacter : public testing::Test {
protected:
    static void SetUpTestSuite() {
        folder_ = fs::temp_directory_path() / ("tobble_any_character_" + std::to_string(getpid()));
        fs::remove_all(folder_);
        fs::create_directories(folder_ / "models");
        ASSERT_TRUE(demo::WriteDemoContent((folder_ / "demo").string()));
        // The guard at a twentieth and at forty times its size, as loose files.
        WriteBytes(folder_ / "models" / "tiny.mdl",
                   WriteModel(ScaledModel(demo::GuardModel(), 0.05f)).main);
        WriteBytes(folder_ / "models" / "huge.mdl",
                   WriteModel(ScaledModel(demo::GuardModel(), 40.0f)).main);
        // The scientist with its skins in a companion spelt in other letter case.
        const ModelFiles scientist = WriteModel(demo::ScientistModel());
        WriteBytes(folder_ / "models" / "Prof.MDL", scientist.main);
        WriteBytes(folder_ / "models" / "proft.mdl", scientist.textures);
        // The guard without a mouth controller.
        ModelDesc mute = demo::GuardModel();
        for (ControllerDesc& controller : mute.controllers) {
            controller.slot = controller.slot == mdl::kMouthSlot ? 3 : controller.slot;
        }
        WriteBytes(folder_ / "models" / "mute.mdl", WriteModel(mute).main);
        // Not a model, a damaged one, one without its texture companion.
        WriteBytes(folder_ / "models" / "notes.mdl", Bytes(120, 'x'));
        Bytes damaged = WriteModel(SmallModel()).main;
        PutI32(damaged, mdl::kBodyPartOffset, 1 << 30);
        WriteBytes(folder_ / "models" / "damaged.mdl", damaged);
        WriteBytes(folder_ / "models" / "bare.mdl", scientist.main);
    }
    static void TearDownTestSuite() { fs::remove_all(folder_); }
    void SetUp() override { fs::remove_all(folder_ / "out"); }

    static std::string Model(const char* name) {
        return Quoted((folder_ / "models" / name).string());
    }

    // Runs the program on the demo game and song with the arguments; its output to a file.
    static Outcome Run(const std::string& arguments) {
        const fs::path log = folder_ / "log.txt";
        const std::string command =
            "env -u DISPLAY -u WAYLAND_DISPLAY ASAN_OPTIONS=detect_leaks=0 timeout 300 " +
            Quoted(TOBBLE_VIDEO) + " --game " + Quoted((folder_ / "demo").string()) + " --out " +
            Quoted((folder_ / "out").string()) + " " + arguments + " " +
            Quoted((folder_ / "demo" / "song.wav").string()) + " >" + Quoted(log.string()) +
            " 2>&1";
        Outcome outcome;
        const int status = std::system(command.c_str());
        outcome.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
        outcome.output = FileText(log);
        return outcome;
    }

    // The raw frames of a run (rgb24, top row first), read from the program as it draws them
    // and each handed to check; frames -1 draws the whole song. Returns the frames read.
    template <typename Check>
    static int Frames(const std::string& arguments, int width, int height, int frames,
                      Check check) {
        const fs::path log = folder_ / "log.txt";
        const std::string command =
            "env -u DISPLAY -u WAYLAND_DISPLAY ASAN_OPTIONS=detect_leaks=0 timeout 300 " +
            Quoted(TOBBLE_VIDEO) + " --game " + Quoted((folder_ / "demo").string()) + " " +
            arguments + " --size " + std::to_string(width) + "x" + std::to_string(height) +
            (frames >= 0 ? " --frames " + std::to_string(frames) : std::string()) +
            " --raw-frames - " + Quoted((folder_ / "demo" / "song.wav").string()) + " 2>" +
            Quoted(log.string());
        std::FILE* pipe = popen(command.c_str(), "r");
        EXPECT_NE(pipe, nullptr);
        if (pipe == nullptr) {
            return 0;
        }
        std::vector<unsigned char> pixels(std::size_t(width) * height * 3);
        int read = 0;
        Outcome run;
        while (std::fread(pixels.data(), 1, pixels.size(), pipe) == pixels.size()) {
            run.output = FileText(log);
            SCOPED_TRACE("frame " + std::to_string(read));
            check(Frame{width, height, pixels.data()}, run);
            ++read;
        }
        const int status = pclose(pipe);
        run.output = FileText(log);
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << run.output;
        if (frames >= 0) {
            EXPECT_EQ(read, frames) << run.output;
        }
        EXPECT_GT(read, 0) << run.output;
        return read;
    }

    static fs::path folder_;
};

fs::path AnyCharacter::folder_;

// Much smaller and much larger than the three: each fills at least 80 % of the picture's
// height, its middle within 5 % of the picture's.
TEST_F(AnyCharacter, SmallAndLargeModelsFillThePicture) {
    for (const char* name : {"tiny.mdl", "huge.mdl"}) {
        SCOPED_TRACE(name);
        Frames("--model " + Model(name), 320, 180, 6, [](const Frame& frame, const Outcome&) {
            const Extent e = ExtentOf(frame);
            ASSERT_GE(e.top, 0);
            EXPECT_GE(e.bottom - e.top + 1, 0.8 * frame.height);
            EXPECT_LE(std::abs((e.top + e.bottom) / 2.0 - frame.height / 2.0), 0.05 * frame.height);
            EXPECT_GT(e.left, 0);
            EXPECT_LT(e.right, frame.width - 1);
        });
    }
}

TEST_F(AnyCharacter, ModelWithoutAMouthPlaysWithItsLine) {
    int moving = 0;
    std::string first;
    Frames("--model " + Model("mute.mdl"), 160, 90, 4, [&](const Frame& frame, const Outcome& run) {
        EXPECT_NE(run.output.find("mute has no mouth and will not sing\n"), std::string::npos)
            << run.output;
        EXPECT_GE(ExtentOf(frame).top, 0);
        const std::string pixels(reinterpret_cast<const char*>(frame.pixels), 160 * 90 * 3);
        moving += !first.empty() && pixels != first;
        first = first.empty() ? pixels : first;
    });
    EXPECT_GT(moving, 0); // it still moves
}

TEST_F(AnyCharacter, LooseFileWithATextureCompanionPlays) {
    Frames("--model " + Model("prof.mdl"), 160, 90, 2,
           [](const Frame& frame, const Outcome&) { EXPECT_GE(ExtentOf(frame).top, 0); });
}

TEST_F(AnyCharacter, AMemberOfTheGameWhateverItsCase) {
    Frames("--model models/GMAN.mdl --sequence 5", 160, 90, 2,
           [](const Frame& frame, const Outcome&) { EXPECT_GE(ExtentOf(frame).top, 0); });
}

TEST_F(AnyCharacter, SequenceOneGivesOtherPictures) {
    std::vector<std::string> seen[2];
    for (int sequence = 0; sequence < 2; ++sequence) {
        Frames("--model models/scientist.mdl --sequence " + std::to_string(sequence), 160, 90, 3,
               [&](const Frame& frame, const Outcome&) {
                   seen[sequence].emplace_back(reinterpret_cast<const char*>(frame.pixels),
                                               160 * 90 * 3);
               });
    }
    EXPECT_NE(seen[0], seen[1]);
}

// The three together: three separate runs of foreground columns in every frame.
TEST_F(AnyCharacter, TogetherTheThreeStandApart) {
    Frames("--together", 480, 180, 4, [](const Frame& frame, const Outcome&) {
        const auto runs = frame.ColumnRuns();
        ASSERT_EQ(runs.size(), 3u);
        for (int i = 0; i < 3; ++i) {
            EXPECT_GE(runs[i].first, i * 160);
            EXPECT_LE(runs[i].second, i * 160 + 159);
        }
    });
}

TEST_F(AnyCharacter, InfoListsTheSequencesAndWritesNothing) {
    const Outcome run = Run("--info models/barney.mdl");
    ASSERT_EQ(run.status, 0) << run.output;
    EXPECT_NE(run.output.find("sequences: "), std::string::npos) << run.output;
    EXPECT_NE(run.output.find("\n  0  "), std::string::npos) << run.output;
    EXPECT_NE(run.output.find("mouth: yes"), std::string::npos) << run.output;
    EXPECT_FALSE(fs::exists(folder_ / "out"));
}

TEST_F(AnyCharacter, BadInputGivesOneLineAndNoOutput) {
    const struct {
        std::string arguments;
        std::string line;
    } cases[] = {
        {"--model models/nobody.mdl",
         "tobble-video: --model models/nobody.mdl: the game holds no member of that name\n"},
        {"--model " + Model("notes.mdl"), "not a model file: 120 bytes"},
        {"--model " + Model("damaged.mdl"), "not a model file, or a damaged one"},
        {"--model " + Model("bare.mdl"), "its texture companion bareT.mdl: missing or unreadable"},
        {"--model " + Model("tiny.mdl") + " --sequence 9", "--sequence 9: the model has"},
        {"--info " + Model("notes.mdl"), "not a model file: 120 bytes"},
        {"--sequence 1", "--sequence"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.arguments);
        const Outcome run = Run(c.arguments);
        EXPECT_EQ(run.status, 1) << run.output;
        EXPECT_NE(run.output.find(c.line), std::string::npos) << run.output;
        EXPECT_EQ(std::count(run.output.begin(), run.output.end(), '\n'), 1) << run.output;
        EXPECT_FALSE(fs::exists(folder_ / "out")) << c.arguments;
    }
}

// Upright, each of the three is whole across the width in every frame of the song: no
// foreground in the outermost columns.
TEST_F(AnyCharacter, UprightTheThreeAreWholeAcrossTheWidth) {
    for (const char* character : {"scientist", "guard", "g-man"}) {
        SCOPED_TRACE(character);
        Frames(std::string("--character ") + character + " --fps 4", 1080, 1920, -1,
               [](const Frame& frame, const Outcome&) {
                   EXPECT_GE(ExtentOf(frame).top, 0);
                   EXPECT_FALSE(frame.ColumnHasForeground(0));
                   EXPECT_FALSE(frame.ColumnHasForeground(frame.width - 1));
               });
    }
}

} // namespace
