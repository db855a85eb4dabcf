// The renderer draws what the DLL draws: the DLL's video frames from the stand-in host under
// Wine (the plug-in's medium window, the demo song, the repeatable clock) against the
// renderer's at the plug-in's own viewport, 200 x 200 without antialiasing, for every frame of
// the song and each character.
//
// The window's client area is 194 x 178 while the viewport is 200 x 200 from its lower left
// corner, so the window shows the picture's left 194 columns and its lowest 178 rows: rows 22
// to 199 of the renderer's frame, counted from the top, are rows 0 to 177 of the host's.
//
// The two are two builds of Mesa's llvmpipe (Wine's 32-bit one and the system's 64-bit one)
// fed the same calls: they agree but for scattered pixels inside the character, off by a
// unit or two where interpolated colours and texture coordinates round the other way, and at
// most a pixel or so a frame where two surfaces tie in the 16-bit depth buffer and the other
// one wins. The bounds below hold those; a frame drawn one clock step off changes thousands
// of pixels, hundreds of them by far more.

#include <gtest/gtest.h>

#include <sys/wait.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "tests/support/program_runs.h"
#include "tools/demo/demo_content.h"

namespace {

namespace fs = std::filesystem;

constexpr int kViewport = 200;
constexpr int kClientWidth = 194;
constexpr int kClientHeight = 178;
constexpr int kFirstShownRow = kViewport - kClientHeight;
constexpr int kClientPixels = kClientWidth * kClientHeight;

// At most this many of the client area's pixels may differ in a frame, and of those at most
// kMostDepthTies by more than kMostChannelDifference in any channel.
constexpr int kMostDifferingPixels = kClientPixels / 100;
constexpr int kMostChannelDifference = 4;
constexpr int kMostDepthTies = 4;

using Frame = std::vector<unsigned char>; // rgb24, top row first

// The frames of a stream of binary PPM images of the client area's size.
std::vector<Frame> ReadPpmStream(const fs::path& path) {
    const std::string bytes = FileText(path);
    const std::string header =
        "P6\n" + std::to_string(kClientWidth) + " " + std::to_string(kClientHeight) + "\n255\n";
    const std::size_t frameBytes = std::size_t{kClientPixels} * 3;
    std::vector<Frame> frames;
    for (std::size_t at = 0; at + header.size() + frameBytes <= bytes.size();
         at += header.size() + frameBytes) {
        if (bytes.compare(at, header.size(), header) != 0) {
            ADD_FAILURE() << path << ": frame " << frames.size() << " has another header";
            break;
        }
        const auto* first =
            reinterpret_cast<const unsigned char*>(bytes.data()) + at + header.size();
        frames.emplace_back(first, first + frameBytes);
    }
    return frames;
}

// The renderer's raw frames, cut to what the window shows.
std::vector<Frame> ReadShownPart(const fs::path& path) {
    const std::string bytes = FileText(path);
    const std::size_t frameBytes = std::size_t{kViewport} * kViewport * 3;
    std::vector<Frame> frames;
    for (std::size_t at = 0; at + frameBytes <= bytes.size(); at += frameBytes) {
        Frame shown;
        for (int row = kFirstShownRow; row < kViewport; ++row) {
            const auto* first = reinterpret_cast<const unsigned char*>(bytes.data()) + at +
                                std::size_t{kViewport} * row * 3;
            shown.insert(shown.end(), first, first + kClientWidth * 3);
        }
        frames.push_back(std::move(shown));
    }
    return frames;
}

struct Difference {
    int pixels = 0;
    int farOff = 0; // pixels off by more than kMostChannelDifference in a channel
};

Difference Compare(const Frame& a, const Frame& b) {
    Difference difference;
    for (std::size_t i = 0; i < a.size(); i += 3) {
        int largest = 0;
        for (std::size_t c = i; c < i + 3; ++c) {
            largest = std::max(largest, std::abs(int(a[c]) - int(b[c])));
        }
        difference.pixels += largest != 0;
        difference.farOff += largest > kMostChannelDifference;
    }
    return difference;
}

int RunShell(const std::string& command) {
    const int status = std::system(("bash -c " + Quoted(command)).c_str());
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

class SameDrawing : public testing::Test {
protected:
    static void SetUpTestSuite() {
        fs::remove_all(kFolder);
        fs::create_directories(kFolder / "dll");
        ASSERT_TRUE(demo::WriteDemoContent((kFolder / "demo").string()));
        const fs::path song = kFolder / "demo" / "song.wav";
        ASSERT_EQ(RunShell(Quoted(TOBBLE_DLL_FRAMES) + " " + Quoted(TOBBLE_WIN32_BUILD) + " " +
                           Quoted((kFolder / "demo").string()) + " " + Quoted(song.string()) + " " +
                           Quoted((kFolder / "dll").string()) + " >" +
                           Quoted((kFolder / "dll.log").string()) + " 2>&1"),
                  0)
            << FileText(kFolder / "dll.log");
        constexpr const char* kNames[3] = {"scientist", "guard", "g-man"};
        for (int model = 0; model < 3; ++model) {
            const fs::path out = kFolder / (std::to_string(model) + ".raw");
            ASSERT_EQ(
                RunShell("env -u DISPLAY ASAN_OPTIONS=detect_leaks=0 " + Quoted(TOBBLE_RENDER) +
                         " --game " + Quoted((kFolder / "demo").string()) + " " +
                         Quoted(song.string()) + " --character " + kNames[model] +
                         " --size 200x200 --antialias none --raw-frames " + Quoted(out.string()) +
                         " 2>" + Quoted((kFolder / "render.log").string())),
                0)
                << FileText(kFolder / "render.log");
        }
    }

    static inline const fs::path kFolder = fs::path(TOBBLE_BINARY_DIR) / "same-drawing";
};

TEST_F(SameDrawing, EveryFrameOfTheSongAsTheDllDrawsIt) {
    for (int model = 0; model < 3; ++model) {
        SCOPED_TRACE("model " + std::to_string(model));
        const std::vector<Frame> dll =
            ReadPpmStream(kFolder / "dll" / (std::to_string(model) + ".ppm"));
        const std::vector<Frame> ours = ReadShownPart(kFolder / (std::to_string(model) + ".raw"));
        // The demo song's length at 30 frames per second, in both.
        ASSERT_GT(dll.size(), 200u);
        ASSERT_EQ(ours.size(), dll.size());
        int worstPixels = 0;
        for (std::size_t i = 0; i < dll.size(); ++i) {
            const Difference difference = Compare(ours[i], dll[i]);
            EXPECT_LE(difference.pixels, kMostDifferingPixels) << "frame " << i;
            EXPECT_LE(difference.farOff, kMostDepthTies) << "frame " << i;
            worstPixels = std::max(worstPixels, difference.pixels);
        }
        // The bound is far below what one step of the clock changes, so a frame drawn a step
        // early or late cannot pass.
        for (std::size_t i = 0; i + 1 < dll.size(); ++i) {
            const Difference step = Compare(dll[i], dll[i + 1]);
            EXPECT_GT(step.pixels, 10 * kMostDifferingPixels) << "frames " << i << ", " << i + 1;
            EXPECT_GT(step.farOff, 10 * kMostDepthTies) << "frames " << i << ", " << i + 1;
        }
        std::printf("model %d: at most %d of %d pixels differ in a frame\n", model, worstPixels,
                    kClientPixels);
    }
}

} // namespace
