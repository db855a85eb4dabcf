// The main job end to end: scripts/run-demo.sh turns a song into one music video per
// character, with the real DLL drawing every frame in the stand-in host under Wine and FFmpeg
// encoding them with the song's sound. The videos are read back with ffprobe and ffmpeg.
//
// The script builds in this native build (the demo generator) and in the Windows build named
// at configuration time, and uses the Wine session and display of the test command when it
// finds them in the environment (TOBBLE_WINE_SESSION, DISPLAY).

#include <gtest/gtest.h>

#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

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

std::string Quoted(const std::string& text) {
    std::string out = "'";
    for (char c : text) {
        out += c == '\'' ? std::string("'\\''") : std::string(1, c);
    }
    return out + "'";
}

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

// The script with the given arguments and frame rate, its output and errors together.
CommandResult RunDemo(const std::string& arguments, int fps = 30, const char* tag = kTag) {
    const std::string command = "cd " + Quoted(TOBBLE_SOURCE_DIR) + " && TOBBLE_BUILD_TAG=" + tag +
                                " TOBBLE_DEMO_FPS=" + std::to_string(fps) +
                                " TOBBLE_NATIVE_BUILD=" + Quoted(TOBBLE_NATIVE_BUILD) +
                                " TOBBLE_WIN32_BUILD=" + Quoted(TOBBLE_WIN32_BUILD) +
                                " scripts/run-demo.sh " + arguments + " 2>&1";
    return RunCommand(command);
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
                   "height,sample_rate,nb_frames,r_frame_rate:format=duration " +
                   Quoted(path) + " 2>&1");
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
    int width = 0, height = 0;
    std::vector<std::uint8_t> rgb;
    const std::uint8_t* At(int x, int y) const {
        return &rgb[(static_cast<std::size_t>(y) * width + x) * 3];
    }
};

// Every frame of a video (or a GIF), decoded by FFmpeg to 8-bit RGB.
std::vector<Picture> DecodeFrames(const fs::path& path, int width, int height) {
    const CommandResult run = RunCommand("ffmpeg -v error -nostdin -i " + Quoted(path) +
                                         " -f rawvideo -pix_fmt rgb24 - 2>/dev/null");
    const std::size_t size = static_cast<std::size_t>(width) * height * 3;
    std::vector<Picture> frames;
    for (std::size_t at = 0; size > 0 && at + size <= run.output.size(); at += size) {
        Picture picture{width, height, {}};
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
void ExpectPlayableVideo(const fs::path& path, double songSeconds, int rate, int fps) {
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

TEST(MusicVideo, MainJobWithoutArgumentsLeavesEveryPromisedOutput) {
    fs::remove_all(kRun);
    const CommandResult run = RunDemo("");
    ASSERT_EQ(run.status, 0) << run.output;
    EXPECT_TRUE(fs::exists(kDemo / "valve" / "pak0.pak"));
    const std::string summary = [] {
        std::ifstream in(kRun / "summary.txt");
        return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    }();
    for (const char* name : kCharacters) {
        SCOPED_TRACE(name);
        const fs::path video = kRun / (std::string(name) + ".mp4");
        ExpectPlayableVideo(video, DemoSongSeconds(), demo::kSongRate, 30);
        EXPECT_NE(summary.find(video.string()), std::string::npos) << summary;
        EXPECT_TRUE(fs::exists(kRun / "stills" / name / "frame_start.png"));
        EXPECT_TRUE(fs::exists(kRun / "stills" / name / "frame_00000.png"));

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
    const CommandResult run = RunDemo(Quoted(song) + " --character scientist", fps);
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
// the host reads it at that rate, and only the video's sound is resampled.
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
    } cases[] = {
        {"archive", "", DemoSongSeconds(), demo::kSongRate, demo::kSongRate, "guard", kHelmet, kRed,
         kBlue},
        {"loose", Quoted(shortSong), 3.0, 37800, 44100, "scientist", kFace, kBlue, kRed},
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
        const CommandResult run = RunDemo(c.song + " --game " + Quoted(scratch / c.folder) +
                                          " --character " + c.character);
        ASSERT_EQ(run.status, 0) << run.output;
        const fs::path video = kRun / (std::string(c.character) + ".mp4");
        ExpectPlayableVideo(video, c.songSeconds, c.soundRate, 30);
        for (const char* other : kCharacters) {
            EXPECT_EQ(fs::exists(kRun / (std::string(other) + ".mp4")),
                      std::string(other) == c.character)
                << other;
        }
        Probe heard = ProbeFile(kRun / "song.wav");
        ASSERT_EQ(heard.streams.size(), 1u);
        EXPECT_EQ(heard.streams[0]["sample_rate"], std::to_string(c.songRate));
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
    };
    const fs::path run = fs::path(TOBBLE_SOURCE_DIR) / "build" / "video-test-errors-run";
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        fs::remove_all(run);
        const CommandResult result = RunDemo(c.arguments, 30, "video-test-errors");
        EXPECT_NE(result.status, 0);
        ASSERT_FALSE(result.output.empty());
        EXPECT_EQ(result.output.find('\n'), result.output.size() - 1) << result.output;
        EXPECT_EQ(result.output.rfind("run-demo.sh: cannot use ", 0), 0u) << result.output;
        EXPECT_NE(result.output.find(c.names + ": "), std::string::npos) << result.output;
        EXPECT_NE(result.output.find(c.says), std::string::npos) << result.output;
        // Nothing was built or started: the run's folder was never made.
        EXPECT_FALSE(fs::exists(run));
    }
    fs::remove_all(scratch);
}

} // namespace
