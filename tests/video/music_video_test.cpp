// The main job end to end: scripts/run-demo.sh builds tobble-video and turns a song into one
// music video per character, drawn in HD by the program, or with --plugin by the real DLL in
// the stand-in host under Wine, whose frames the program encodes. The videos are read back
// with ffprobe and ffmpeg.
//
// The script builds in this native build (the demo generator) and in the Windows build named
// at configuration time, and uses the Wine session and display of the test command when it
// finds them in the environment (TOBBLE_WINE_SESSION, DISPLAY).

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "tests/support/program_runs.h"
#include "tools/demo/characters.h"
#include "tools/demo/demo_content.h"
#include "tools/demo/song.h"
#include "tools/modelwriter/model_writer.h"
#include "tools/modelwriter/pak_writer.h"

namespace {

namespace fs = std::filesystem;

// Every run of the script here builds in build/<tag>-demo and build/<tag>-run.
constexpr const char* kTag = "video-test";
const fs::path kDemo = fs::path(TOBBLE_SOURCE_DIR) / "build" / "video-test-demo";
const fs::path kRun = fs::path(TOBBLE_SOURCE_DIR) / "build" / "video-test-run";

struct CommandResult {
    int status = -1;
    std::string output;
};

CommandResult RunCommand(const std::string& command) {
    CommandResult result;
    std::FILE* pipe = popen(command.c_str(), "r");
    if (pipe == nullptr) {
        return result;
    }
    char block[65536];
    std::size_t got = 0;
    while ((got = std::fread(block, 1, sizeof block, pipe)) > 0) {
        result.output.append(block, got);
    }
    const int status = pclose(pipe);
    result.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    return result;
}

// The script with the given arguments and frame rate, its output and errors together, run
// through the given command prefix ("env NAME=value", "timeout 60 env ..."). LeakSanitizer is off
// for the run: Mesa's drivers, unloaded when the renderer ends, leave allocations it cannot place.
CommandResult RunDemo(const std::string& arguments, int fps = 30, const char* tag = kTag,
                      const std::string& environment = "") {
    const std::string command = "cd " + Quoted(TOBBLE_SOURCE_DIR) +
                                " && ASAN_OPTIONS=detect_leaks=0 TOBBLE_BUILD_TAG=" + tag +
                                " TOBBLE_DEMO_FPS=" + std::to_string(fps) +
                                " TOBBLE_NATIVE_BUILD=" + Quoted(TOBBLE_NATIVE_BUILD) +
                                " TOBBLE_WIN32_BUILD=" + Quoted(TOBBLE_WIN32_BUILD) + " " +
                                environment + " scripts/run-demo.sh " + arguments + " 2>&1";
    return RunCommand(command);
}

std::string LastLine(std::string text) {
    while (!text.empty() && text.back() == '\n') {
        text.pop_back();
    }
    return text.substr(text.find_last_of('\n') + 1);
}

std::vector<std::uint8_t> FileBytes(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

bool WriteFile(const fs::path& path, const std::vector<std::uint8_t>& bytes) {
    fs::create_directories(path.parent_path());
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(bytes.data()),
              static_cast<std::streamsize>(bytes.size()));
    return static_cast<bool>(out);
}

// One stream of ffprobe's report: its key=value lines.
using Fields = std::map<std::string, std::string>;

struct Probe {
    std::vector<Fields> streams;
    double duration = 0; // of the whole file
};

Probe ProbeFile(const fs::path& path) {
    const CommandResult run =
        RunCommand("ffprobe -v error -show_entries stream=codec_type,codec_name,pix_fmt,width,"
                   "height,sample_rate,channels,nb_frames,r_frame_rate:format=duration " +
                   Quoted(path) + " 2>/dev/null");
    Probe probe;
    std::istringstream lines(run.output);
    std::string line;
    Fields* current = nullptr;
    while (std::getline(lines, line)) {
        if (line == "[STREAM]") {
            probe.streams.emplace_back();
            current = &probe.streams.back();
        } else if (line == "[/STREAM]") {
            current = nullptr;
        } else if (line.rfind("duration=", 0) == 0 && current == nullptr) {
            probe.duration = std::atof(line.c_str() + 9);
        } else if (const std::size_t equals = line.find('='); current && equals != line.npos) {
            (*current)[line.substr(0, equals)] = line.substr(equals + 1);
        }
    }
    return probe;
}

struct Picture {
    int width = 0, height = 0, channels = 3;
    std::vector<std::uint8_t> rgb; // or RGBA with four channels
    const std::uint8_t* At(int x, int y) const {
        return &rgb[(static_cast<std::size_t>(y) * width + x) * channels];
    }
};

// Every frame of a video (or a GIF), decoded by FFmpeg to 8-bit RGB, scaled to the given size
// when it is not the video's own, or to RGBA by libvpx, which keeps VP9's alpha channel.
std::vector<Picture> DecodeFrames(const fs::path& path, int width, int height, bool alpha = false,
                                  bool scale = false) {
    const std::string filter =
        scale ? " -vf scale=" + std::to_string(width) + ":" + std::to_string(height) : "";
    const CommandResult run =
        RunCommand(std::string("ffmpeg -v error -nostdin ") + (alpha ? "-c:v libvpx-vp9 " : "") +
                   "-i " + Quoted(path) + filter + " -f rawvideo -pix_fmt " +
                   (alpha ? "rgba" : "rgb24") + " - 2>/dev/null");
    const int channels = alpha ? 4 : 3;
    const std::size_t size = static_cast<std::size_t>(width) * height * channels;
    std::vector<Picture> frames;
    for (std::size_t at = 0; size > 0 && at + size <= run.output.size(); at += size) {
        Picture picture{width, height, channels, {}};
        picture.rgb.assign(run.output.begin() + static_cast<std::ptrdiff_t>(at),
                           run.output.begin() + static_cast<std::ptrdiff_t>(at + size));
        frames.push_back(std::move(picture));
    }
    return frames;
}

// The first audio stream of a file, decoded by FFmpeg to mono 16-bit samples at its own rate.
std::vector<std::int16_t> DecodeSound(const fs::path& path) {
    const CommandResult run = RunCommand("ffmpeg -v error -nostdin -i " + Quoted(path) +
                                         " -map 0:a:0 -ac 1 -f s16le - 2>/dev/null");
    std::vector<std::int16_t> samples(run.output.size() / 2);
    for (std::size_t i = 0; i < samples.size(); ++i) {
        samples[i] =
            static_cast<std::int16_t>(static_cast<std::uint8_t>(run.output[2 * i]) |
                                      static_cast<std::uint8_t>(run.output[2 * i + 1]) << 8);
    }
    return samples;
}

struct Region {
    int x, y, width, height;
};

// Mean of one channel (0 red, 1 green, 2 blue) inside a region.
double MeanChannel(const Picture& picture, Region region, int channel) {
    long long sum = 0;
    for (int y = region.y; y < region.y + region.height; ++y) {
        for (int x = region.x; x < region.x + region.width; ++x) {
            sum += picture.At(x, y)[channel];
        }
    }
    return static_cast<double>(sum) / (region.width * region.height);
}

// Mean absolute difference of two pictures, over the whole of them or inside a region.
double MeanDifference(const Picture& a, const Picture& b, Region region) {
    long long sum = 0;
    for (int y = region.y; y < region.y + region.height; ++y) {
        for (int x = region.x; x < region.x + region.width; ++x) {
            for (int c = 0; c < 3; ++c) {
                sum += std::abs(a.At(x, y)[c] - b.At(x, y)[c]);
            }
        }
    }
    return static_cast<double>(sum) / (3.0 * region.width * region.height);
}

double MeanDifference(const Picture& a, const Picture& b) {
    long long sum = 0;
    for (std::size_t i = 0; i < a.rgb.size() && i < b.rgb.size(); ++i) {
        sum += std::abs(a.rgb[i] - b.rgb[i]);
    }
    return a.rgb.empty() ? 0.0 : static_cast<double>(sum) / a.rgb.size();
}

// The inside of the scientist's open mouth is a very dark red, which neither his closed lips
// nor his skin, coat or the background come near; the region holds his mouth however his head
// moves while he sings (in the medium window, chosen from the pictures).
constexpr Region kScientistMouthArea{50, 80, 94, 50};
int OpenMouthPixels(const Picture& picture) {
    int count = 0;
    for (int y = kScientistMouthArea.y; y < kScientistMouthArea.y + kScientistMouthArea.height;
         ++y) {
        for (int x = kScientistMouthArea.x; x < kScientistMouthArea.x + kScientistMouthArea.width;
             ++x) {
            const std::uint8_t* p = picture.At(x, y);
            count += p[1] < 22 && p[2] < 25 && p[0] > p[1] + 20;
        }
    }
    return count;
}

// The loudness the plug-in sees for frame i: the mean absolute 8-bit sample value of the 576
// samples from the frame's start on.
double FrameLoudness(const std::vector<std::int16_t>& samples, int rate, int fps, long long i) {
    const auto first = static_cast<std::size_t>(i * rate / fps);
    double sum = 0;
    for (std::size_t k = first; k < first + 576 && k < samples.size(); ++k) {
        sum += std::abs(samples[k]) / 256.0;
    }
    return sum / 576;
}

// Video and audio as a browser plays them: one H.264 stream in yuv420p, one AAC stream, and
// the index (moov) before the media data, so that playing starts before the whole file is in.
void ExpectPlayableVideo(const fs::path& path, double songSeconds, int rate, int fps,
                         int width = 194, int height = 178) {
    SCOPED_TRACE(path.string());
    ASSERT_TRUE(fs::exists(path));
    const Probe probe = ProbeFile(path);
    ASSERT_EQ(probe.streams.size(), 2u);
    Fields video = probe.streams[0], audio = probe.streams[1];
    if (video["codec_type"] != "video") {
        std::swap(video, audio);
    }
    EXPECT_EQ(video["codec_type"], "video");
    EXPECT_EQ(video["codec_name"], "h264");
    EXPECT_EQ(video["pix_fmt"], "yuv420p");
    EXPECT_EQ(video["width"], std::to_string(width));
    EXPECT_EQ(video["height"], std::to_string(height));
    EXPECT_EQ(video["r_frame_rate"], std::to_string(fps) + "/1");
    EXPECT_EQ(std::atoll(video["nb_frames"].c_str()),
              static_cast<long long>(std::ceil(songSeconds * fps)));
    EXPECT_EQ(audio["codec_type"], "audio");
    EXPECT_EQ(audio["codec_name"], "aac");
    EXPECT_EQ(audio["sample_rate"], std::to_string(rate));
    EXPECT_NEAR(probe.duration, songSeconds, 1.0 / fps);

    const std::vector<std::uint8_t> bytes = FileBytes(path);
    std::vector<std::string> boxes;
    for (std::size_t at = 0; at + 8 <= bytes.size();) {
        const std::size_t size = static_cast<std::size_t>(bytes[at]) << 24 | bytes[at + 1] << 16 |
                                 bytes[at + 2] << 8 | bytes[at + 3];
        boxes.emplace_back(bytes.begin() + static_cast<std::ptrdiff_t>(at + 4),
                           bytes.begin() + static_cast<std::ptrdiff_t>(at + 8));
        if (size < 8) {
            break;
        }
        at += size;
    }
    const auto moov = std::find(boxes.begin(), boxes.end(), "moov");
    const auto mdat = std::find(boxes.begin(), boxes.end(), "mdat");
    ASSERT_NE(moov, boxes.end());
    ASSERT_NE(mdat, boxes.end());
    EXPECT_LT(moov - boxes.begin(), mdat - boxes.begin());
}

double DemoSongSeconds() {
    return static_cast<double>(demo::SongSamples().size()) / demo::kSongRate;
}

const char* const kCharacters[] = {"scientist", "guard", "g-man"};

// The DLL's own videos, with the README's pictures and the frame rates asked for.
TEST(MusicVideo, PluginPathLeavesEveryPromisedOutput) {
    fs::remove_all(kRun);
    const CommandResult run = RunDemo("--plugin --docs");
    ASSERT_EQ(run.status, 0) << run.output;
    EXPECT_TRUE(fs::exists(kDemo / "valve" / "pak0.pak"));
    const std::string summary = FileText(kRun / "summary.txt");
    // The host ends its lines with a carriage return; none reaches the summary.
    EXPECT_EQ(summary.find('\r'), std::string::npos) << summary;
    for (const char* name : kCharacters) {
        SCOPED_TRACE(name);
        const fs::path video = kRun / (std::string(name) + ".mp4");
        ExpectPlayableVideo(video, DemoSongSeconds(), demo::kSongRate, 30);
        EXPECT_NE(summary.find(video.string()), std::string::npos) << summary;
        EXPECT_TRUE(fs::exists(kRun / "stills" / name / "frame_00000.png"));
        EXPECT_EQ(std::distance(fs::directory_iterator(kRun / "stills" / name), {}), 8);

        // The preview shows the video's frames in their order: each of its pictures is nearer
        // to the video's frame of its own moment than to the frames of the others.
        const fs::path gif = kRun / ("preview-" + std::string(name) + ".gif");
        const std::vector<Picture> frames = DecodeFrames(video, 194, 178);
        const std::vector<Picture> preview = DecodeFrames(gif, 194, 178);
        ASSERT_GE(frames.size(), 290u);
        ASSERT_GE(preview.size(), 40u);
        const int moments[] = {0, 15, 30, 45};
        for (int a : moments) {
            for (int b : moments) {
                if (a != b) {
                    EXPECT_LT(MeanDifference(preview[a], frames[a * 6]),
                              MeanDifference(preview[a], frames[b * 6]))
                        << "preview picture " << a << " against video frame " << b * 6;
                }
            }
        }
    }
    EXPECT_TRUE(fs::exists(kRun / "rest-and-singing.png"));
    EXPECT_NE(summary.find("window size 2, as fast as possible"), std::string::npos) << summary;
    // Listed once: in the summary that ends the output.
    const std::string rate = "window size 2, as fast as possible";
    EXPECT_EQ(run.output.find(rate), run.output.rfind(rate)) << run.output;
}

TEST(MusicVideo, OggSongBecomesAVideoWithItsSoundAndTheMouthFollowsIt) {
    const fs::path scratch =
        fs::temp_directory_path() / ("tobble-video-" + std::to_string(getpid()));
    fs::remove_all(scratch);
    ASSERT_TRUE(WriteFile(scratch / "song.wav", demo::SongWav()));
    const fs::path song = scratch / "my song.ogg";
    const CommandResult encode =
        RunCommand("ffmpeg -v error -nostdin -i " + Quoted(scratch / "song.wav") +
                   " -c:a libvorbis " + Quoted(song) + " 2>&1");
    ASSERT_EQ(encode.status, 0) << encode.output;

    // At 25 frames a second, not the usual 30: the rate reaches every step.
    const int fps = 25;
    fs::remove_all(kRun);
    const CommandResult run = RunDemo(Quoted(song) + " --plugin --character scientist", fps);
    ASSERT_EQ(run.status, 0) << run.output;
    const fs::path video = kRun / "scientist.mp4";
    ExpectPlayableVideo(video, DemoSongSeconds(), demo::kSongRate, fps);
    EXPECT_FALSE(fs::exists(kRun / "guard.mp4"));
    EXPECT_FALSE(fs::exists(kRun / "g-man.mp4"));

    const std::vector<Picture> frames = DecodeFrames(video, 194, 178);
    const std::vector<std::int16_t> sung = DecodeSound(song);
    const std::vector<std::int16_t> heard = DecodeSound(video);
    ASSERT_GE(frames.size(), static_cast<std::size_t>(DemoSongSeconds() * fps));
    // The character moves all the time: no frame repeats the one before.
    for (std::size_t i = 1; i < frames.size(); ++i) {
        EXPECT_GT(MeanDifference(frames[i], frames[i - 1]), 0.05) << "frame " << i;
    }

    // The mouth value is the mean of the last four frames' levels: it is open where all four
    // were loud and closed where all four were silent. The video's own sound is loud and
    // silent at the same moments as the song.
    int loudFrames = 0, silentFrames = 0;
    for (long long i = 3; i < static_cast<long long>(frames.size()); ++i) {
        double least = 1e9, most = 0, heardMost = 0, heardLeast = 1e9;
        for (long long k = i - 3; k <= i; ++k) {
            const double level = FrameLoudness(sung, demo::kSongRate, fps, k);
            least = std::min(least, level);
            most = std::max(most, level);
            const double inVideo = FrameLoudness(heard, demo::kSongRate, fps, k);
            heardLeast = std::min(heardLeast, inVideo);
            heardMost = std::max(heardMost, inVideo);
        }
        if (least > 10) {
            ++loudFrames;
            EXPECT_GT(OpenMouthPixels(frames[i]), 60) << "loud at frame " << i;
            EXPECT_GT(heardLeast, 5) << "frame " << i;
        } else if (most < 0.5) {
            ++silentFrames;
            EXPECT_LT(OpenMouthPixels(frames[i]), 10) << "silent at frame " << i;
            EXPECT_LT(heardMost, 1) << "frame " << i;
        }
    }
    EXPECT_GE(loudFrames, 50);
    EXPECT_GE(silentFrames, 10);
    fs::remove_all(scratch);
}

// The demo characters' files with red and blue swapped in every skin: the same shapes, other
// colours.
std::vector<modelwriter::PakMember> SwappedColourMembers() {
    std::vector<modelwriter::PakMember> members;
    const auto add = [&members](const std::string& stem, modelwriter::ModelDesc desc) {
        for (modelwriter::TextureDesc& texture : desc.textures) {
            for (int i = 0; i < 256; ++i) {
                std::swap(texture.palette[3 * i], texture.palette[3 * i + 2]);
            }
        }
        modelwriter::ModelFiles files = modelwriter::WriteModel(desc);
        members.push_back({"models/" + stem + ".mdl", files.main});
        if (desc.texturesInCompanion) {
            members.push_back({"models/" + stem + "T.mdl", files.textures});
        }
        for (std::size_t g = 1; g < files.groups.size(); ++g) {
            char suffix[16];
            std::snprintf(suffix, sizeof suffix, "%02d.mdl", static_cast<int>(g));
            members.push_back({"models/" + stem + suffix, files.groups[g]});
        }
    };
    add("scientist", demo::ScientistModel());
    add("barney", demo::GuardModel());
    add("gman", demo::GmanModel());
    return members;
}

// A game folder of either kind, the archive or the loose model files (the scientist's textures
// in their companion file), shows its own characters and leaves the demo files as they were.
// The loose folder's run also takes a short song of its own at a rate that AAC cannot carry:
// the host reads it at that rate, and only the video's sound is resampled. An archive copied
// from Windows in capitals, with the game, the song and the output folder at paths outside the
// ANSI code page (which the plug-in reads its paths in), is shown as well.
TEST(MusicVideo, GameFolderShowsItsOwnCharacterAndLeavesTheDemoAlone) {
    const fs::path scratch =
        fs::temp_directory_path() / ("tobble-game-" + std::to_string(getpid()));
    fs::remove_all(scratch);
    const std::vector<modelwriter::PakMember> members = SwappedColourMembers();
    ASSERT_TRUE(
        WriteFile(scratch / "archive" / "valve" / "pak0.pak", modelwriter::WritePak(members)));
    for (const modelwriter::PakMember& member : members) {
        ASSERT_TRUE(WriteFile(scratch / "loose" / "valve" / member.name, member.data));
    }
    ASSERT_TRUE(WriteFile(scratch / "song.wav", demo::SongWav()));
    const fs::path shortSong = scratch / "short song.wav";
    const CommandResult cut =
        RunCommand("ffmpeg -v error -nostdin -i " + Quoted(scratch / "song.wav") +
                   " -t 3 -ar 37800 -c:a pcm_s16le " + Quoted(shortSong) + " 2>&1");
    ASSERT_EQ(cut.status, 0) << cut.output;
    ASSERT_TRUE(
        WriteFile(scratch / "jogo do José" / "Valve" / "PAK0.PAK", modelwriter::WritePak(members)));
    const fs::path foreignSong = scratch / "canção curta.wav";
    fs::copy_file(shortSong, foreignSong);
    const fs::path foreignRun = scratch / "vídeos — José";

    // The demo guard's helmet is blue above red; these folders' guard wears it red above blue.
    // The demo scientist's face is pink; theirs is blue.
    constexpr Region kHelmet{67, 36, 60, 16};
    constexpr Region kFace{85, 60, 20, 8};
    constexpr int kRed = 0, kBlue = 2;
    const struct {
        const char* folder;
        std::string song; // the script's argument; none for the demo song
        double songSeconds;
        int songRate, soundRate; // the song's, and the video's sound's
        const char* character;
        Region region;
        int moreOf, lessOf; // the channel that is higher there in this folder's character
        fs::path runFolder;
    } cases[] = {
        {"archive", "", DemoSongSeconds(), demo::kSongRate, demo::kSongRate, "guard", kHelmet, kRed,
         kBlue, kRun},
        {"loose", Quoted(shortSong), 3.0, 37800, 44100, "scientist", kFace, kBlue, kRed, kRun},
        {"jogo do José", Quoted(foreignSong), 3.0, 37800, 44100, "scientist", kFace, kBlue, kRed,
         foreignRun},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.folder);
        // Demo files unlike any the generator writes, so that writing them again would show.
        fs::remove_all(kDemo);
        const std::string marker = "left as it was";
        const std::vector<std::uint8_t> pak(marker.begin(), marker.end());
        const std::vector<std::uint8_t> song(marker.rbegin(), marker.rend());
        ASSERT_TRUE(WriteFile(kDemo / "valve" / "pak0.pak", pak));
        ASSERT_TRUE(WriteFile(kDemo / "song.wav", song));

        fs::remove_all(kRun);
        const fs::path& out = c.runFolder;
        const CommandResult run =
            RunDemo(c.song + " --plugin --game " + Quoted(scratch / c.folder) + " --character " +
                    c.character + (out == kRun ? "" : " --out " + Quoted(out)));
        ASSERT_EQ(run.status, 0) << run.output;
        const fs::path video = out / (std::string(c.character) + ".mp4");
        ExpectPlayableVideo(video, c.songSeconds, c.soundRate, 30);
        for (const char* other : kCharacters) {
            EXPECT_EQ(fs::exists(out / (std::string(other) + ".mp4")),
                      std::string(other) == c.character)
                << other;
        }
        EXPECT_EQ(fs::exists(kRun), out == kRun);
        // The song is read where it is: no copy of it is left beside the videos.
        EXPECT_FALSE(fs::exists(out / "song.wav"));
        if (c.songRate == c.soundRate) {
            EXPECT_EQ(run.output.find("resampled"), std::string::npos) << run.output;
        } else {
            EXPECT_NE(run.output.find("the videos' sound is resampled from " +
                                      std::to_string(c.songRate) + " Hz to " +
                                      std::to_string(c.soundRate) + " Hz"),
                      std::string::npos)
                << run.output;
        }

        const std::vector<Picture> frames = DecodeFrames(video, 194, 178);
        const std::size_t count = static_cast<std::size_t>(std::ceil(c.songSeconds * 30));
        ASSERT_EQ(frames.size(), count);
        for (std::size_t i : {std::size_t{0}, count / 3, 2 * count / 3, count - 1}) {
            SCOPED_TRACE(i);
            EXPECT_GT(MeanChannel(frames[i], c.region, c.moreOf),
                      MeanChannel(frames[i], c.region, c.lessOf) + 10);
        }
        EXPECT_TRUE(FileBytes(kDemo / "valve" / "pak0.pak") == pak);
        EXPECT_TRUE(FileBytes(kDemo / "song.wav") == song);
        EXPECT_EQ(std::distance(fs::recursive_directory_iterator(kDemo), {}), 3);
    }
    fs::remove_all(scratch);
}

TEST(MusicVideo, UnusableSongOrGameFolderStopsWithOneLineBeforeAnythingStarts) {
    const fs::path scratch = fs::temp_directory_path() / ("tobble-bad-" + std::to_string(getpid()));
    fs::remove_all(scratch);
    fs::create_directories(scratch / "no game" / "valve");
    ASSERT_TRUE(WriteFile(scratch / "empty.mp3", {}));
    const std::string lyrics = "these are the words of my song, not its sound\n";
    ASSERT_TRUE(WriteFile(scratch / "lyrics.mp3", {lyrics.begin(), lyrics.end()}));
    const fs::path picture = fs::path(TOBBLE_SOURCE_DIR) / "docs" / "config-dialog.png";
    // Game folders that lack one character each: the archive the guard, the loose files the
    // g-man.
    std::vector<modelwriter::PakMember> withoutGuard;
    for (const modelwriter::PakMember& member : demo::DemoPakMembers()) {
        if (member.name.find("barney") == std::string::npos) {
            withoutGuard.push_back(member);
        }
        if (member.name.find("gman") == std::string::npos) {
            ASSERT_TRUE(WriteFile(scratch / "no g-man" / "valve" / member.name, member.data));
        }
    }
    ASSERT_TRUE(WriteFile(scratch / "no guard" / "valve" / "pak0.pak",
                          modelwriter::WritePak(withoutGuard)));

    // FFmpeg's reason, as its probe gives it: the last line, after the file's name.
    const auto ffmpegReason = [](const fs::path& path) {
        std::string said = RunCommand("ffprobe -v error " + Quoted(path) + " 2>&1").output;
        while (!said.empty() && said.back() == '\n') {
            said.pop_back();
        }
        said = said.substr(said.find_last_of('\n') + 1);
        return said.substr(said.find(": ") + 2);
    };
    const struct {
        const char* name;
        std::string arguments;
        std::string names; // the file the line is about, as given
        std::string says;
    } cases[] = {
        {"missing song", Quoted(scratch / "absent.ogg"), (scratch / "absent.ogg").string(),
         "No such file or directory"},
        {"empty song", Quoted(scratch / "empty.mp3"), (scratch / "empty.mp3").string(),
         "the file is empty; FFmpeg says: " + ffmpegReason(scratch / "empty.mp3")},
        {"text for a song", Quoted(scratch / "lyrics.mp3"), (scratch / "lyrics.mp3").string(),
         "FFmpeg cannot read it: " + ffmpegReason(scratch / "lyrics.mp3")},
        {"a picture for a song", Quoted(picture), picture.string(),
         "FFmpeg finds no audio stream in it"},
        {"missing game folder", "--game " + Quoted(scratch / "absent"),
         (scratch / "absent").string(), "there is no such folder"},
        {"game folder without the game", "--game " + Quoted(scratch / "no game"),
         (scratch / "no game").string(), "neither valve/pak0.pak nor valve/models/"},
        {"archive without the guard",
         "--game " + Quoted(scratch / "no guard") + " --character scientist --character guard",
         (scratch / "no guard").string(), "its valve/pak0.pak has no models/barney.mdl, the guard"},
        {"loose files without the g-man", "--game " + Quoted(scratch / "no g-man"),
         (scratch / "no g-man").string(), "it has no valve/models/gman.mdl, the g-man"},
    };
    const fs::path run = fs::path(TOBBLE_SOURCE_DIR) / "build" / "video-test-errors-run";
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        fs::remove_all(run);
        const CommandResult result = RunDemo(c.arguments, 30, "video-test-errors");
        EXPECT_NE(result.status, 0);
        ASSERT_FALSE(result.output.empty());
        EXPECT_EQ(result.output.find('\n'), result.output.size() - 1) << result.output;
        EXPECT_EQ(result.output.rfind("tobble-video: cannot use ", 0), 0u) << result.output;
        EXPECT_NE(result.output.find(c.names + ": "), std::string::npos) << result.output;
        EXPECT_NE(result.output.find(c.says), std::string::npos) << result.output;
        // Nothing was built or started: the run's folder was never made.
        EXPECT_FALSE(fs::exists(run));
    }
    fs::remove_all(scratch);
}

// A value that cannot be used, given as an option or in the environment, stops the run with one
// line naming it before anything is built, started or deleted.
TEST(MusicVideo, UnusableValueStopsWithOneLineBeforeAnythingStarts) {
    const struct {
        std::string environment, arguments, says;
    } cases[] = {
        {"", "--fps abc", "--fps abc: give a whole number from 1 to 240"},
        {"", "--fps=0", "--fps 0: give a whole number from 1 to 240"},
        {"TOBBLE_DEMO_FPS=abc", "", "TOBBLE_DEMO_FPS=abc: give a whole number from 1 to 240"},
        {"", "--size 1080x1921", "--size 1080x1921: give WxH, each an even number from 64 to 3840"},
        {"", "--size=3842x64", "--size 3842x64: give WxH"},
        {"", "--size 62x64", "--size 62x64: give WxH"},
        {"", "--size 1920", "--size 1920: give WxH"},
        {"", "--background 00808", "--background 00808: give a colour as six hex digits"},
        {"", "--background=teal00", "--background teal00: give a colour as six hex digits"},
        {"", "--head 0", "--head 0: give a head from 1 to 4"},
        {"", "--head 5", "--head 5: give a head from 1 to 4"},
        {"", "--mouth 10", "--mouth 10: give a mouth scale from 0 to 9"},
        {"", "--character bob", "no character 'bob'"},
        {"", "--plugin --size 640x480", "--size does not go with --plugin"},
        {"", "--plugin --transparent", "--transparent does not go with --plugin"},
        {"", "--plugin --model models/barney.mdl", "--model does not go with --plugin"},
        {"", "--plugin --together", "--together does not go with --plugin"},
        {"", "--plugin=yes", "--plugin takes no value"},
        {"", "--out", "--out needs a value"},
        {"", "--out=", "--out needs a value, not an empty one"},
        {"", "--loud", "unknown option --loud"},
        {"", "--out scripts/run-demo.sh", "cannot use the output folder scripts/run-demo.sh"},
        {"", "--help=x", "--help takes no value, not 'x'"},
        {"", "--fps ' 30'", "--fps  30: give a whole number from 1 to 240"},
        {"", "--fps \"$(printf '\\t30')\"", "--fps \t30: give a whole number from 1 to 240"},
        {"", "--antialias 4", "--antialias 4: give msaa, fxaa or none"},
        {"", "--out /proc/nope", "cannot use the output folder /proc/nope: "},
    };
    const fs::path run = fs::path(TOBBLE_SOURCE_DIR) / "build" / "video-test-errors-run";
    for (const auto& c : cases) {
        SCOPED_TRACE(c.environment + c.arguments);
        fs::remove_all(run);
        const CommandResult result = RunDemo(c.arguments, 30, "video-test-errors",
                                             c.environment.empty() ? "" : "env " + c.environment);
        EXPECT_NE(result.status, 0);
        EXPECT_EQ(result.output.find('\n'), result.output.size() - 1) << result.output;
        // --plugin's own checks are the script's; every other the program's.
        const bool script = c.says.find("plugin") != std::string::npos;
        EXPECT_EQ(result.output.rfind(script ? "run-demo.sh: " : "tobble-video: ", 0), 0u)
            << result.output;
        EXPECT_NE(result.output.find(c.says), std::string::npos) << result.output;
        EXPECT_FALSE(fs::exists(run));
    }
}

TEST(MusicVideo, HelpListsEveryOptionAndTheOutputs) {
    const CommandResult help = RunDemo("--help");
    EXPECT_EQ(help.status, 0) << help.output;
    for (const char* text : {"--character NAME",
                             "--game DIR",
                             "--size WxH",
                             "--fps N",
                             "--background RRGGBB",
                             "--head 1..4",
                             "--mouth 0..9",
                             "--transparent",
                             "--normalize",
                             "--plugin",
                             "--out DIR",
                             "--docs",
                             "--help",
                             "--version",
                             "--antialias METHOD",
                             "--antialias msaa",
                             "--model MODEL",
                             "--sequence N",
                             "--skin N",
                             "--body N",
                             "--fit",
                             "--together",
                             "--info MODEL",
                             "--option=value",
                             "(default build/video-test-run)",
                             "<character>.mp4",
                             "preview-<character>.gif",
                             "stills/<character>/",
                             "summary.txt"}) {
        EXPECT_NE(help.output.find(text), std::string::npos) << text << "\n" << help.output;
    }
}

// The scientist's open mouth in the renderer's pictures, scaled to 480 x 270: the very dark red
// inside it, counted in the middle of the picture, where his head is while he sings (his tie,
// as red, is lower down).
int OpenMouthPixelsInHd(const Picture& picture) {
    int count = 0;
    for (int y = picture.height * 45 / 100; y < picture.height * 75 / 100; ++y) {
        for (int x = picture.width * 35 / 100; x < picture.width * 65 / 100; ++x) {
            const std::uint8_t* p = picture.At(x, y);
            count += p[1] < 22 && p[2] < 25 && p[0] > p[1] + 20;
        }
    }
    return count;
}

// Frame i's sound for the mouth: how loud the least and the most of the four frames it averages
// were.
struct FourFrameLevels {
    double least, most;
};
FourFrameLevels LevelsAround(const std::vector<std::int16_t>& samples, int rate, int fps,
                             long long i) {
    FourFrameLevels levels{1e9, 0};
    for (long long k = std::max(0LL, i - 3); k <= i; ++k) {
        const double level = FrameLoudness(samples, rate, fps, k);
        levels.least = std::min(levels.least, level);
        levels.most = std::max(levels.most, level);
    }
    return levels;
}

// The no-argument command: full HD videos of all three characters by the native renderer, with
// no X display and no Wine, and nothing else unless asked for.
TEST(MusicVideo, MainJobWithoutArgumentsMakesFullHdVideos) {
    fs::remove_all(kRun);
    const CommandResult run = RunDemo("", 30, kTag, "env -u DISPLAY -u TOBBLE_WINE_SESSION");
    ASSERT_EQ(run.status, 0) << run.output;
    EXPECT_EQ(run.output.find("X display"), std::string::npos) << run.output;
    const std::string summary = FileText(kRun / "summary.txt");
    EXPECT_EQ(summary.find('\r'), std::string::npos) << summary;
    for (const char* name : kCharacters) {
        SCOPED_TRACE(name);
        const fs::path video = kRun / (std::string(name) + ".mp4");
        ExpectPlayableVideo(video, DemoSongSeconds(), demo::kSongRate, 30, 1920, 1080);
        EXPECT_NE(summary.find(video.string() + ", 297 frames at 30 fps, 1920x1080, rendered at "),
                  std::string::npos)
            << summary;
        EXPECT_TRUE(fs::exists(kRun / "stills" / name / "frame_00000.png"));
        EXPECT_EQ(std::distance(fs::directory_iterator(kRun / "stills" / name), {}), 8);
        // The preview is scaled down: 480 wide.
        const Probe preview = ProbeFile(kRun / ("preview-" + std::string(name) + ".gif"));
        ASSERT_EQ(preview.streams.size(), 1u);
        EXPECT_EQ(preview.streams[0].at("width"), "480");
        EXPECT_EQ(preview.streams[0].at("height"), "270");
    }
    // The README's pictures and frame rates only when asked for.
    EXPECT_FALSE(fs::exists(kRun / "rest-and-singing.png"));
    EXPECT_EQ(summary.find("alone"), std::string::npos) << summary;

    // The mouth opens at loud moments and stays closed at silent ones.
    const std::vector<Picture> frames = DecodeFrames(kRun / "scientist.mp4", 480, 270, false, true);
    const std::vector<std::int16_t> sung = demo::SongSamples();
    ASSERT_EQ(frames.size(), 297u);
    int loudFrames = 0, silentFrames = 0;
    for (long long i = 3; i < static_cast<long long>(frames.size()); ++i) {
        const FourFrameLevels levels = LevelsAround(sung, demo::kSongRate, 30, i);
        if (levels.least > 10) {
            ++loudFrames;
            EXPECT_GT(OpenMouthPixelsInHd(frames[i]), 150) << "loud at frame " << i;
        } else if (levels.most < 0.5) {
            ++silentFrames;
            EXPECT_LT(OpenMouthPixelsInHd(frames[i]), 15) << "silent at frame " << i;
        }
    }
    EXPECT_GE(loudFrames, 50);
    EXPECT_GE(silentFrames, 10);
}

// The first second of the demo song, for runs that need only a few frames.
fs::path ShortSong(const fs::path& scratch, double seconds = 1.0) {
    const fs::path song = scratch / "second.wav";
    WriteFile(scratch / "song.wav", demo::SongWav());
    RunCommand("ffmpeg -v error -nostdin -y -i " + Quoted(scratch / "song.wav") + " -t " +
               std::to_string(seconds) + " -c:a pcm_s16le " + Quoted(song) + " 2>&1");
    return song;
}

bool IsColour(const std::uint8_t* p, int red, int green, int blue) {
    return std::abs(p[0] - red) <= 3 && std::abs(p[1] - green) <= 3 && std::abs(p[2] - blue) <= 3;
}

// The picture's options show in the frames: the size, a background of one's own, the
// scientist's head, and a transparent background in WebM.
TEST(MusicVideo, PictureOptionsShowInTheFrames) {
    const fs::path scratch =
        fs::temp_directory_path() / ("tobble-picture-" + std::to_string(getpid()));
    fs::remove_all(scratch);
    const std::string song = Quoted(ShortSong(scratch)) + " --character scientist ";
    const auto made = [](const std::string& arguments) {
        fs::remove_all(kRun);
        const CommandResult run = RunDemo(arguments);
        EXPECT_EQ(run.status, 0) << run.output;
        return run.status == 0;
    };

    // Upright: the corners show the plug-in's background, the middle column the character.
    ASSERT_TRUE(made(song + "--size 1080x1920"));
    ExpectPlayableVideo(kRun / "scientist.mp4", 1.0, demo::kSongRate, 30, 1080, 1920);
    std::vector<Picture> frames = DecodeFrames(kRun / "scientist.mp4", 1080, 1920);
    ASSERT_EQ(frames.size(), 30u);
    for (const Picture& frame : {frames.front(), frames.back()}) {
        // (His shoulders fill the bottom of an upright picture.)
        for (auto [x, y] : {std::pair{2, 2}, {1077, 2}, {2, 480}, {1077, 480}}) {
            EXPECT_TRUE(IsColour(frame.At(x, y), 0, 128, 128)) << x << "," << y;
        }
        EXPECT_FALSE(IsColour(frame.At(540, 960), 0, 128, 128));
    }

    // The same small picture with head 1 (the default), head 3, and another background.
    ASSERT_TRUE(made(song + "--size 320x180"));
    const Picture first = DecodeFrames(kRun / "scientist.mp4", 320, 180).at(10);
    ASSERT_TRUE(made(song + "--size=320x180 --head=3"));
    const Picture otherHead = DecodeFrames(kRun / "scientist.mp4", 320, 180).at(10);
    ASSERT_TRUE(made(song + "--size 320x180 --background FF8000"));
    const Picture orange = DecodeFrames(kRun / "scientist.mp4", 320, 180).at(10);
    constexpr Region kHead{120, 20, 80, 70}, kBody{100, 140, 120, 40};
    // (The encoder spends its bits a little differently on the rest of a picture that
    // changes in one part.)
    EXPECT_GT(MeanDifference(first, otherHead, kHead), 12);
    EXPECT_LT(MeanDifference(first, otherHead, kBody), 4);
    EXPECT_TRUE(IsColour(orange.At(3, 3), 255, 128, 0));
    EXPECT_TRUE(IsColour(orange.At(316, 176), 255, 128, 0));
    EXPECT_LT(MeanDifference(first, orange, {150, 60, 20, 20}), 6);

    // Transparent: VP9 with alpha, 0 in the corners and 255 on the character.
    ASSERT_TRUE(made(song + "--size 320x180 --transparent"));
    EXPECT_FALSE(fs::exists(kRun / "scientist.mp4"));
    const Probe probe = ProbeFile(kRun / "scientist.webm");
    ASSERT_EQ(probe.streams.size(), 2u);
    EXPECT_EQ(probe.streams[0].at("codec_name"), "vp9");
    EXPECT_EQ(probe.streams[1].at("codec_name"), "opus");
    EXPECT_NEAR(probe.duration, 1.0, 0.1);
    frames = DecodeFrames(kRun / "scientist.webm", 320, 180, true);
    ASSERT_EQ(frames.size(), 30u);
    for (const Picture& frame : {frames.front(), frames.back()}) {
        for (auto [x, y] : {std::pair{0, 0}, {319, 0}, {0, 179}, {319, 179}}) {
            EXPECT_EQ(frame.At(x, y)[3], 0) << x << "," << y;
        }
        EXPECT_EQ(frame.At(160, 90)[3], 255);
        EXPECT_EQ(frame.At(155, 75)[3], 255);
    }
    fs::remove_all(scratch);
}

// A character that cannot be drawn (the model in the archive is no model) ends the run within
// seconds with one line naming it, and leaves no video.
TEST(MusicVideo, CharacterThatCannotBeDrawnEndsTheRunWithOneLine) {
    const fs::path scratch =
        fs::temp_directory_path() / ("tobble-early-" + std::to_string(getpid()));
    fs::remove_all(scratch);
    const std::string notAModel = "these bytes are not a model";
    ASSERT_TRUE(WriteFile(
        scratch / "broken" / "valve" / "pak0.pak",
        modelwriter::WritePak({{"models/scientist.mdl", {notAModel.begin(), notAModel.end()}}})));
    fs::remove_all(kRun);
    const auto start = std::chrono::steady_clock::now();
    const CommandResult run =
        RunDemo("--game " + Quoted(scratch / "broken") + " --character scientist --size 96x64", 30,
                kTag, "timeout 120");
    const auto seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start);
    EXPECT_EQ(run.status, 2) << run.output;
    EXPECT_EQ(LastLine(run.output), "tobble-video: cannot use the game folder " +
                                        (scratch / "broken").string() +
                                        ": the scientist's model models/scientist.mdl is unusable")
        << run.output;
    EXPECT_LT(seconds.count(), 60);
    EXPECT_FALSE(fs::exists(kRun / "scientist.mp4"));
    EXPECT_EQ(std::distance(fs::directory_iterator(kRun), {}), 0);
    fs::remove_all(scratch);
}

// Both forms of options, "--" before a song whose name starts with a dash, and a song about
// which ffprobe warns (a mono Ogg with a damaged page): the warning is not taken for its
// channel count, so the song stays mono.
TEST(MusicVideo, OptionFormsAndProbeWarningsAreTakenApart) {
    const fs::path scratch =
        fs::temp_directory_path() / ("tobble-forms-" + std::to_string(getpid()));
    fs::remove_all(scratch);
    const fs::path ogg = scratch / "-damaged.ogg";
    const CommandResult encode =
        RunCommand("ffmpeg -v error -nostdin -i " + Quoted(ShortSong(scratch, 3.0)) +
                   " -c:a libvorbis " + Quoted(ogg) + " 2>&1");
    ASSERT_EQ(encode.status, 0) << encode.output;
    std::vector<std::uint8_t> bytes = FileBytes(ogg);
    ASSERT_GT(bytes.size(), 4000u);
    std::fill(bytes.begin() + static_cast<std::ptrdiff_t>(bytes.size() * 7 / 10),
              bytes.begin() + static_cast<std::ptrdiff_t>(bytes.size() * 7 / 10 + 100), 0x11);
    ASSERT_TRUE(WriteFile(ogg, bytes));
    ASSERT_NE(RunCommand("ffprobe -v error " + Quoted(ogg) + " 2>&1 >/dev/null").output, "");

    const fs::path out = scratch / "out";
    const CommandResult run =
        RunDemo("--character=scientist --size=96x64 --out=" + Quoted(out) + " -- " + Quoted(ogg));
    ASSERT_EQ(run.status, 0) << run.output;
    // The video's sound is mono, as the song is, and as long as what FFmpeg could read of it.
    const Probe video = ProbeFile(out / "scientist.mp4");
    ASSERT_EQ(video.streams.size(), 2u);
    EXPECT_EQ(video.streams[1].at("channels"), "1");
    const double readable = static_cast<double>(DecodeSound(ogg).size()) / demo::kSongRate;
    ExpectPlayableVideo(out / "scientist.mp4", readable, demo::kSongRate, 30, 96, 64);
    fs::remove_all(scratch);
}

// True when a process other than this one carries the marker in its environment.
bool ProcessWithMarkerRuns(const std::string& marker) {
    for (const auto& entry : fs::directory_iterator("/proc")) {
        const std::string name = entry.path().filename().string();
        if (name.find_first_not_of("0123456789") != std::string::npos ||
            name == std::to_string(getpid())) {
            continue;
        }
        const std::string environment = FileText(entry.path() / "environ");
        if (environment.find(marker) != std::string::npos) {
            return true;
        }
    }
    return false;
}

// TERM in the middle of a --plugin run, with its own Xvfb and Wine prefix: the run ends with
// 143 and one line, the earlier video is as it was, no partial file is left, and nothing the
// run started runs on (the host, the Xvfb, tobble-video, and every process of its Wine prefix).
TEST(MusicVideo, PluginRunEndedByTermLeavesNothingRunning) {
    const fs::path scratch =
        fs::temp_directory_path() / ("tobble-term-" + std::to_string(getpid()));
    fs::remove_all(scratch);
    fs::remove_all(kRun);
    const fs::path out = scratch / "out";
    ASSERT_EQ(RunDemo("--size 96x64 --character scientist --out " + Quoted(out) + " " +
                      Quoted(ShortSong(scratch, 1.0)))
                  .status,
              0);
    const std::vector<std::uint8_t> earlier = FileBytes(out / "scientist.mp4");
    // A minute of the demo song, over and over.
    const fs::path longSong = scratch / "long.wav";
    ASSERT_EQ(RunCommand("ffmpeg -v error -nostdin -stream_loop 6 -i " +
                         Quoted(scratch / "song.wav") + " -c:a pcm_s16le " + Quoted(longSong))
                  .status,
              0);
    const std::string marker = "TOBBLE_TERM_TEST=" + std::to_string(getpid());
    const fs::path pidFile = scratch / "pid";
    const fs::path log = scratch / "run.log";
    // The output goes to a file: a process left behind would hold a pipe open.
    const std::string inner = "echo $$ >" + Quoted(pidFile) +
                              " && exec env -u DISPLAY -u TOBBLE_WINE_SESSION " + marker +
                              " ASAN_OPTIONS=detect_leaks=0 TOBBLE_BUILD_TAG=" + kTag +
                              " TOBBLE_NATIVE_BUILD=" + Quoted(TOBBLE_NATIVE_BUILD) +
                              " TOBBLE_WIN32_BUILD=" + Quoted(TOBBLE_WIN32_BUILD) +
                              " scripts/run-demo.sh --plugin --character scientist --out " +
                              Quoted(out) + " " + Quoted(longSong) + " >" + Quoted(log) + " 2>&1";
    const std::string command =
        "cd " + Quoted(TOBBLE_SOURCE_DIR) + " && exec sh -c " + Quoted(inner);
    std::FILE* run = popen(command.c_str(), "r");
    ASSERT_NE(run, nullptr);
    for (int i = 0; i < 1200 && FileText(log).find("scientist: frame ") == std::string::npos; ++i) {
        usleep(100000);
    }
    ASSERT_NE(FileText(log).find("scientist: frame "), std::string::npos) << FileText(log);
    ASSERT_TRUE(ProcessWithMarkerRuns(marker));
    kill(std::atoi(FileText(pidFile).c_str()), SIGTERM);
    const int status = pclose(run);
    const std::string output = FileText(log);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 143) << output;
    EXPECT_EQ(LastLine(output).rfind("tobble-video: interrupted by TERM", 0), 0u) << output;
    EXPECT_FALSE(ProcessWithMarkerRuns(marker));
    EXPECT_TRUE(FileBytes(out / "scientist.mp4") == earlier);
    for (const auto& entry : fs::recursive_directory_iterator(out)) {
        EXPECT_NE(entry.path().filename().string()[0], '.') << entry.path();
    }
    fs::remove_all(scratch);
}

// A second run into the same output folder while one is going refuses at once with one line;
// a run into another folder goes on beside it; the first one is not disturbed.
TEST(MusicVideo, SecondRunAtOnceRefusesAndTheFirstGoesOn) {
    const fs::path scratch = fs::temp_directory_path() / ("tobble-two-" + std::to_string(getpid()));
    fs::remove_all(scratch);
    fs::remove_all(kRun);
    const std::string song = Quoted(ShortSong(scratch, 3.0));
    // The first is the longer: the whole demo song at 120 frames a second.
    const std::string command = "cd " + Quoted(TOBBLE_SOURCE_DIR) +
                                " && ASAN_OPTIONS=detect_leaks=0 TOBBLE_BUILD_TAG=" + kTag +
                                " TOBBLE_NATIVE_BUILD=" + Quoted(TOBBLE_NATIVE_BUILD) +
                                " scripts/run-demo.sh --size 320x180 --fps 120 --character guard" +
                                " 2>&1";
    std::FILE* first = popen(command.c_str(), "r");
    ASSERT_NE(first, nullptr);
    std::string firstOutput;
    char line[4096];
    // Once it names the song, it holds the output folder.
    while (std::fgets(line, sizeof line, first) != nullptr &&
           firstOutput.find("song: ") == std::string::npos) {
        firstOutput += line;
    }
    const auto start = std::chrono::steady_clock::now();
    const CommandResult second = RunDemo("--size 320x180 --character scientist " + song);
    const auto seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start);
    const fs::path beside = scratch / "beside";
    const CommandResult third =
        RunDemo("--size 320x180 --character scientist --out " + Quoted(beside) + " " + song);
    const bool firstStillRuns = firstOutput.find("== outputs") == std::string::npos;
    while (std::fgets(line, sizeof line, first) != nullptr) {
        firstOutput += line;
    }
    const int firstStatus = pclose(first);
    EXPECT_EQ(third.status, 0) << third.output;
    EXPECT_TRUE(fs::exists(beside / "scientist.mp4"));
    EXPECT_TRUE(firstStillRuns);
    EXPECT_TRUE(WIFEXITED(firstStatus) && WEXITSTATUS(firstStatus) == 0) << firstOutput;
    EXPECT_EQ(second.status, 1) << second.output;
    EXPECT_EQ(second.output.find('\n'), second.output.size() - 1) << second.output;
    EXPECT_NE(second.output.find("a run is in progress"), std::string::npos) << second.output;
    EXPECT_LT(seconds.count(), 5);
    EXPECT_TRUE(fs::exists(kRun / "guard.mp4"));
    EXPECT_FALSE(fs::exists(kRun / "scientist.mp4"));
    fs::remove_all(scratch);
}

std::vector<std::string> Names(const fs::path& folder) {
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(folder)) {
        names.push_back(entry.path().filename().string());
    }
    std::sort(names.begin(), names.end());
    return names;
}

// A run into an output folder replaces only the characters it makes, each with its own stills
// and preview, and leaves none of the earlier stills of those beside the new ones.
TEST(MusicVideo, RunReplacesOnlyWhatItMakes) {
    const fs::path scratch = fs::temp_directory_path() / ("tobble-out-" + std::to_string(getpid()));
    fs::remove_all(scratch);
    fs::remove_all(kRun);
    const fs::path out = scratch / "videos";
    const fs::path longer = ShortSong(scratch, 3.0);
    fs::rename(longer, scratch / "three.wav");
    const std::string three = Quoted(scratch / "three.wav");
    const std::string one = Quoted(ShortSong(scratch, 1.0));

    CommandResult run = RunDemo(three +
                                " --size 96x64 --character scientist --character guard "
                                "--out " +
                                Quoted(out));
    ASSERT_EQ(run.status, 0) << run.output;
    const std::vector<std::uint8_t> guard = FileBytes(out / "guard.mp4");
    const std::vector<std::string> guardStills = Names(out / "stills" / "guard");
    EXPECT_EQ(Names(out / "stills" / "scientist").back(), "frame_00084.png");

    run = RunDemo(one + " --size 96x64 --character scientist --out " + Quoted(out));
    ASSERT_EQ(run.status, 0) << run.output;
    EXPECT_TRUE(FileBytes(out / "guard.mp4") == guard);
    EXPECT_EQ(Names(out / "stills" / "guard"), guardStills);
    EXPECT_TRUE(fs::exists(out / "preview-guard.gif"));
    ExpectPlayableVideo(out / "scientist.mp4", 1.0, demo::kSongRate, 30, 96, 64);
    // 30 frames: a still every 4th.
    EXPECT_EQ(Names(out / "stills" / "scientist"),
              (std::vector<std::string>{"frame_00000.png", "frame_00004.png", "frame_00008.png",
                                        "frame_00012.png", "frame_00016.png", "frame_00020.png",
                                        "frame_00024.png", "frame_00028.png"}));
    const std::string summary = FileText(out / "summary.txt");
    EXPECT_NE(summary.find("scientist.mp4, 30 frames"), std::string::npos) << summary;
    EXPECT_EQ(summary.find("guard"), std::string::npos) << summary;
    // The default folder was never touched.
    EXPECT_FALSE(fs::exists(kRun));
    fs::remove_all(scratch);
}

// Quiet material (the demo song at -26 dB) opens the mouth to slits; with --normalize the mouth
// follows FFmpeg's loudness-normalised version of it and opens wide, while the soundtrack stays
// as quiet as the song.
TEST(MusicVideo, NormalizeOpensTheMouthForQuietSongsAndKeepsTheSound) {
    const fs::path scratch =
        fs::temp_directory_path() / ("tobble-quiet-" + std::to_string(getpid()));
    fs::remove_all(scratch);
    const fs::path quiet = scratch / "quiet.wav";
    const CommandResult soften =
        RunCommand("ffmpeg -v error -nostdin -i " + Quoted(ShortSong(scratch, 5.0)) +
                   " -af volume=-26dB -c:a pcm_s16le " + Quoted(quiet));
    ASSERT_EQ(soften.status, 0) << soften.output;
    const std::vector<std::int16_t> sung = DecodeSound(quiet);

    const auto openPixels = [&](const std::string& option, double& soundLevel) {
        fs::remove_all(kRun);
        const CommandResult run =
            RunDemo(Quoted(quiet) + " --size 480x270 --character scientist " + option);
        EXPECT_EQ(run.status, 0) << run.output;
        const std::vector<Picture> frames = DecodeFrames(kRun / "scientist.mp4", 480, 270);
        long long open = 0;
        for (const Picture& frame : frames) {
            open += OpenMouthPixelsInHd(frame);
        }
        const std::vector<std::int16_t> heard = DecodeSound(kRun / "scientist.mp4");
        soundLevel = 0;
        for (long long i = 0; i < 150; ++i) {
            soundLevel += FrameLoudness(heard, demo::kSongRate, 30, i);
        }
        return open;
    };
    double asItIs = 0, normalised = 0, songLevel = 0;
    for (long long i = 0; i < 150; ++i) {
        songLevel += FrameLoudness(sung, demo::kSongRate, 30, i);
    }
    const long long slits = openPixels("", asItIs);
    const long long wide = openPixels("--normalize", normalised);
    EXPECT_GT(wide, 4 * slits + 1000) << slits << " against " << wide;
    EXPECT_NEAR(asItIs, songLevel, songLevel * 0.1);
    EXPECT_NEAR(normalised, songLevel, songLevel * 0.1);
    fs::remove_all(scratch);
}

} // namespace
