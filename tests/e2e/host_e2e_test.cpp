// End to end: the stand-in host runs a fresh copy of vis_tobble.dll on the demo characters,
// and the pictures it saves are checked; also the host's own failures.

#include <windows.h>

#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>

#include "tests/e2e/png_reader.h"
#include "tests/e2e/wav_bytes.h"
#include "tests/win32/child_process.h"
#include "tests/win32/demo_folder.h"
#include "tests/win32/scratch_files.h"

namespace {

bool FileExists(const std::string& path) {
    return GetFileAttributesA(path.c_str()) != INVALID_FILE_ATTRIBUTES;
}

using HostRun = ChildRun;

// A run folder with a fresh copy of the DLL and its tobble.ini.
class HostEndToEnd : public testing::Test {
protected:
    void SetUp() override {
        folder = MakeScratchFolder();
        dll = folder + "\\vis_tobble.dll";
        ASSERT_TRUE(
            CopyFileA((TestProgramFolder() + "\\vis_tobble.dll").c_str(), dll.c_str(), FALSE));
    }
    void TearDown() override { RemoveFolder(folder); }

    void PutIni(const char* key, const std::string& value) {
        WritePrivateProfileStringA("Singing Tobble", key, value.c_str(),
                                   (folder + "\\tobble.ini").c_str());
    }

    // Points the plug-in at the demo content; fails the test when that was never generated.
    void UseDemo() {
        const std::string demo = DemoFolder();
        ASSERT_TRUE(FileExists(demo + "\\valve\\pak0.pak"))
            << "no demo content in " << demo << ": run tobble_demo <folder> first";
        PutIni("halflife_dir", demo);
    }

    // Runs the host with the given arguments; a host that hangs is ended and fails the test.
    HostRun RunHost(const std::string& arguments) {
        const std::string log = folder + "\\host-output-" + std::to_string(++runCount) + ".txt";
        return RunChildProcess("\"" + TestProgramFolder() + "\\tobble_host.exe\" --dismiss-boxes " +
                                   arguments,
                               folder, log, 240000);
    }

    // Renders frames with the given feed and returns the saved pictures, frame 0 first. The
    // virtual clock makes the pictures repeatable: frame i is shown at i ms after the start.
    std::vector<PngImage> RenderFrames(const char* feed, int frames, const char* name) {
        const std::string pictures = folder + "\\" + name;
        const HostRun run =
            RunHost("--dll \"" + dll + "\" --fast --virtual-clock --fps 1000 " + feed +
                    " --frames " + std::to_string(frames) + " --save-frames \"" + pictures + "\"");
        EXPECT_EQ(run.exitCode, 0u) << run.output;
        EXPECT_NE(run.output.find("render returned non-zero on 0 frames"), std::string::npos)
            << run.output;
        std::vector<PngImage> images(frames);
        for (int i = 0; i < frames; ++i) {
            char file[32];
            std::snprintf(file, sizeof file, "\\frame_%05d.png", i);
            std::string error;
            EXPECT_TRUE(ReadPngFile(pictures + file, images[i], error)) << error;
        }
        return images;
    }

    std::string folder;
    std::string dll;
    int runCount = 0;
};

struct Rgb {
    int r, g, b;
};

int Distance(const std::uint8_t* pixel, Rgb colour) {
    return std::abs(pixel[0] - colour.r) + std::abs(pixel[1] - colour.g) +
           std::abs(pixel[2] - colour.b);
}

struct Region {
    int x, y, width, height;
};

// Share of the region's pixels farther than the tolerance from the colour.
double ShareUnlike(const PngImage& image, Region region, Rgb colour, int tolerance) {
    int unlike = 0;
    for (int y = region.y; y < region.y + region.height; ++y) {
        for (int x = region.x; x < region.x + region.width; ++x) {
            unlike += Distance(image.At(x, y), colour) > tolerance;
        }
    }
    return static_cast<double>(unlike) / (region.width * region.height);
}

// Mean absolute difference per channel between two pictures inside a region.
double MeanDifference(const PngImage& a, const PngImage& b, Region region) {
    long long sum = 0;
    for (int y = region.y; y < region.y + region.height; ++y) {
        for (int x = region.x; x < region.x + region.width; ++x) {
            const std::uint8_t* p = a.At(x, y);
            const std::uint8_t* q = b.At(x, y);
            sum += std::abs(p[0] - q[0]) + std::abs(p[1] - q[1]) + std::abs(p[2] - q[2]);
        }
    }
    return static_cast<double>(sum) / (3.0 * region.width * region.height);
}

TEST_F(HostEndToEnd, FirstFrameShowsTheBackgroundAroundACharacterInTheMiddle) {
    ASSERT_NO_FATAL_FAILURE(UseDemo());
    const Rgb background{200, 40, 90};
    PutIni("red", "200");
    PutIni("green", "40");
    PutIni("blue", "90");
    const std::vector<PngImage> frames = RenderFrames("--silence", 1, "first");
    ASSERT_EQ(frames.size(), 1u);
    const PngImage& image = frames[0];
    ASSERT_GE(image.width, 100);
    ASSERT_GE(image.height, 100);
    const int w = image.width, h = image.height;
    // The shoulders reach the bottom corners; the top corners and the sides of the face show
    // the background.
    for (const Region edge : {Region{0, 0, 8, 8}, Region{w - 8, 0, 8, 8},
                              Region{0, h / 2 - 4, 8, 8}, Region{w - 8, h / 2 - 4, 8, 8}}) {
        EXPECT_EQ(ShareUnlike(image, edge, background, 6), 0.0) << "at " << edge.x << "," << edge.y;
    }
    const Region middle{w / 2 - 15, h / 2 - 15, 30, 30};
    EXPECT_GT(ShareUnlike(image, middle, background, 30), 0.5);
}

// The scientist's mouth and eyes in the default medium window (chosen from the pictures).
constexpr Region kMouth{74, 104, 46, 22};
constexpr Region kEyes{52, 36, 90, 30};

TEST_F(HostEndToEnd, LoudInputOpensTheMouthAndSilenceKeepsItClosed) {
    ASSERT_NO_FATAL_FAILURE(UseDemo());
    const int frames = 8;
    const std::vector<PngImage> silent = RenderFrames("--silence", frames, "silent");
    const std::vector<PngImage> loud = RenderFrames("--loud", frames, "loud");
    for (const std::vector<PngImage>* run : {&silent, &loud}) {
        for (const PngImage& image : *run) {
            ASSERT_GE(image.width, kEyes.x + kEyes.width);
            ASSERT_GE(image.height, kMouth.y + kMouth.height);
        }
    }
    // The mouth value is the mean of the last four levels: fully open from frame 3 on. Both
    // runs show the same animation times, and the animation moves only 1 ms per frame.
    for (int i = 0; i < frames; ++i) {
        SCOPED_TRACE(i);
        EXPECT_LT(MeanDifference(loud[i], silent[i], kEyes), 0.5);
        EXPECT_LT(MeanDifference(silent[i], silent[0], kMouth), 2.0); // stays closed
        if (i >= 3) {
            EXPECT_GT(MeanDifference(loud[i], silent[i], kMouth), 20.0);
            EXPECT_GT(MeanDifference(loud[i], loud[0], kMouth), 10.0); // opened during the run
        }
    }
}

// The start-up frame: what the window shows after init, before the first render.
PngImage StartFrameOf(const std::string& pictures) {
    PngImage image;
    std::string error;
    EXPECT_TRUE(ReadPngFile(pictures + "\\frame_start.png", image, error)) << error;
    return image;
}

// Mean of one channel (0 red, 1 green, 2 blue) inside a region.
double MeanChannel(const PngImage& image, Region region, int channel) {
    long long sum = 0;
    for (int y = region.y; y < region.y + region.height; ++y) {
        for (int x = region.x; x < region.x + region.width; ++x) {
            sum += image.At(x, y)[channel];
        }
    }
    return static_cast<double>(sum) / (region.width * region.height);
}

// In the medium window (chosen from the pictures): the band across the top of the head —
// the guard's blue-grey helmet, the scientist's skin — and the crown above it, where only
// the scientist's third head has hair (white).
constexpr Region kHeadBand{67, 36, 60, 16};
constexpr Region kCrown{77, 12, 40, 14};

TEST_F(HostEndToEnd, StartUpShowsTheChosenCharacterAndHeadBeforeTheFirstRender) {
    ASSERT_NO_FATAL_FAILURE(UseDemo());
    struct Choice {
        const char* model;
        const char* head;
        const char* name;
    };
    const Choice choices[] = {
        {"1", "3", "guard"}, {"0", "0", "scientist-1"}, {"0", "2", "scientist-3"}};
    std::vector<PngImage> starts;
    for (const Choice& choice : choices) {
        PutIni("model", choice.model);
        PutIni("head", choice.head);
        const std::string pictures = folder + "\\" + choice.name;
        const HostRun run = RunHost("--dll \"" + dll + "\" --fast --virtual-clock --frames 0 " +
                                    "--save-frames \"" + pictures + "\"");
        ASSERT_EQ(run.exitCode, 0u) << run.output;
        starts.push_back(StartFrameOf(pictures));
        ASSERT_GE(starts.back().width, kHeadBand.x + kHeadBand.width);
        ASSERT_GE(starts.back().height, kHeadBand.y + kHeadBand.height);
    }
    const PngImage& guard = starts[0];
    const PngImage& firstHead = starts[1];
    const PngImage& thirdHead = starts[2];
    // The guard's helmet is blue above red; the scientist's bare head is the other way round.
    EXPECT_GT(MeanChannel(guard, kHeadBand, 2), MeanChannel(guard, kHeadBand, 0) + 20);
    EXPECT_GT(MeanChannel(firstHead, kHeadBand, 0), MeanChannel(firstHead, kHeadBand, 2) + 20);
    // The head chosen in the settings is worn from the first frame on.
    for (int channel = 0; channel < 3; ++channel) {
        EXPECT_GT(MeanChannel(thirdHead, kCrown, channel), 160.0) << channel;
    }
    EXPECT_GT(MeanDifference(thirdHead, firstHead, kCrown), 40.0);
}

// A binary PPM stream (P6): the size of each image in its header, then its pixels.
std::vector<PngImage> ReadPpmStream(const std::string& path, std::string& error) {
    std::ifstream in(path, std::ios::binary);
    std::vector<PngImage> images;
    std::string magic;
    while (in >> magic) {
        PngImage image;
        int depth = 0;
        if (magic != "P6" || !(in >> image.width >> image.height >> depth) || depth != 255 ||
            in.get() != '\n') {
            error = "bad header of image " + std::to_string(images.size());
            return images;
        }
        image.rgb.resize(static_cast<std::size_t>(image.width) * image.height * 3);
        if (!in.read(reinterpret_cast<char*>(image.rgb.data()),
                     static_cast<std::streamsize>(image.rgb.size()))) {
            error = "image " + std::to_string(images.size()) + " is cut short";
            return images;
        }
        images.push_back(std::move(image));
    }
    return images;
}

TEST_F(HostEndToEnd, VideoStreamCarriesEveryRenderedFrameAsTheWindowShowsIt) {
    ASSERT_NO_FATAL_FAILURE(UseDemo());
    const std::string stream = folder + "\\frames.ppm";
    const std::string pictures = folder + "\\pictures";
    const HostRun run =
        RunHost("--dll \"" + dll + "\" --fast --virtual-clock --loud --frames 5 " +
                "--save-frames \"" + pictures + "\" --video-out \"" + stream + "\"");
    ASSERT_EQ(run.exitCode, 0u) << run.output;
    std::string error;
    const std::vector<PngImage> frames = ReadPpmStream(stream, error);
    ASSERT_TRUE(error.empty()) << error;
    ASSERT_EQ(frames.size(), 5u);
    for (int i = 0; i < 5; ++i) {
        SCOPED_TRACE(i);
        char file[32];
        std::snprintf(file, sizeof file, "\\frame_%05d.png", i);
        PngImage saved;
        ASSERT_TRUE(ReadPngFile(pictures + file, saved, error)) << error;
        EXPECT_EQ(frames[i].width, saved.width);
        EXPECT_EQ(frames[i].height, saved.height);
        EXPECT_TRUE(frames[i].rgb == saved.rgb);
    }
    // The mouth opens during the run, so the stream is not one frame repeated.
    EXPECT_GT(MeanDifference(frames[4], frames[0], kMouth), 10.0);
}

TEST_F(HostEndToEnd, HelpPrintsTheUsageAndSucceeds) {
    const HostRun run = RunHost("--help --frames nonsense");
    EXPECT_EQ(run.exitCode, 0u) << run.output;
    EXPECT_EQ(run.output.rfind("usage: tobble_host --dll PATH", 0), 0u) << run.output;
    EXPECT_NE(run.output.find("--video-out PATH"), std::string::npos) << run.output;
    EXPECT_EQ(run.output.find("tobble_host: error"), std::string::npos) << run.output;
}

// The system's text for an error code, as FormatMessage gives it, on one line.
std::string SystemText(DWORD code) {
    char text[512] = {};
    FormatMessageA(FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS, nullptr, code, 0,
                   text, sizeof text, nullptr);
    std::string line = text;
    while (!line.empty() && (line.back() == '\n' || line.back() == '\r' || line.back() == ' ')) {
        line.pop_back();
    }
    return line;
}

// The text with its first insert filled with the file's name.
std::string NamingTheFile(std::string text, const std::string& file) {
    const std::size_t insert = text.find("%1");
    return insert == std::string::npos ? text : text.replace(insert, 2, file);
}

TEST_F(HostEndToEnd, BadInputEndsWithAOneLineErrorAndNonZeroStatus) {
    ASSERT_TRUE(
        WriteBytes(folder + "\\text.wav", {'n', 'o', 't', ' ', 'a', ' ', 'w', 'a', 'v', 'e'}));
    ASSERT_TRUE(WriteBytes(folder + "\\text.dll", {'n', 'o', 't', ' ', 'c', 'o', 'd', 'e'}));
    ASSERT_TRUE(
        WriteBytes(folder + "\\deep.wav", PcmWav(2, 44100, 24, std::vector<std::uint8_t>(60))));
    ASSERT_TRUE(WriteBytes(folder + "\\adpcm.wav", WavImage({{"fmt ", FormatBody(2, 1, 22050, 4)},
                                                             {"data", {1, 2, 3, 4}}})));
    // A game folder without the archive: the plug-in's start-up fails after its messages.
    PutIni("halflife_dir", folder + "\\no-game-here");

    const std::string withDll = "--dll \"" + dll + "\" --fast --frames 2 ";
    const struct {
        const char* name;
        std::string arguments;
        DWORD status;
        std::string says;
        std::string alsoPrinted = "";
    } cases[] = {
        // The code and the system's own text for it.
        {"missing library", "--dll \"" + folder + "\\absent.dll\"", 2,
         "cannot load the library " + folder + "\\absent.dll (error 126: " + SystemText(126) + ")"},
        // The text's insert names the file.
        {"not a library", "--dll \"" + folder + "\\text.dll\"", 2,
         "(error 193: " + NamingTheFile(SystemText(193), folder + "\\text.dll") + ")"},
        {"library without the export", "--dll C:\\windows\\system32\\kernel32.dll", 2,
         "has no winampVisGetHeader export"},
        {"not a WAV", withDll + "--wav \"" + folder + "\\text.wav\"", 1, "not a WAV file"},
        {"24-bit samples", withDll + "--wav \"" + folder + "\\deep.wav\"", 1, "24-bit"},
        {"compressed samples", withDll + "--wav \"" + folder + "\\adpcm.wav\"", 1, "compressed"},
        {"missing WAV", withDll + "--wav \"" + folder + "\\absent.wav\"", 1,
         "cannot open the WAV file"},
        // The plug-in's own box is printed and closed by the host, never left waiting.
        {"start-up fails", withDll, 2, "init returned 1", "message box \"Error\": Error reading"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const HostRun run = RunHost(c.arguments);
        EXPECT_EQ(run.exitCode, c.status) << run.output;
        const std::size_t error = run.output.find("tobble_host: error: ");
        ASSERT_NE(error, std::string::npos) << run.output;
        const std::string line = run.output.substr(error, run.output.find('\n', error) - error);
        EXPECT_NE(line.find(c.says), std::string::npos) << line;
        EXPECT_NE(run.output.find(c.alsoPrinted), std::string::npos) << run.output;
        EXPECT_EQ(run.output.find("rendered"), std::string::npos) << run.output;
    }
}

} // namespace
