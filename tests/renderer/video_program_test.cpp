// tobble-video as a program, on the demo characters and without a display: it loses nothing
// (an earlier video survives a refused or interrupted run, a song in the output folder is
// never replaced), it stops cleanly on a signal, and it counts the frames exactly.

#include <gtest/gtest.h>

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/file.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cmath>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "tests/support/program_runs.h"
#include "tools/demo/demo_content.h"

extern char** environ;

namespace {

namespace fs = std::filesystem;

struct Outcome {
    int status = -1;    // the exit status, or 128 + the signal that ended it
    std::string output; // standard output and error together
};

class VideoProgram : public testing::Test {
protected:
    static void SetUpTestSuite() {
        folder_ = fs::temp_directory_path() / ("tobble_video_test_" + std::to_string(getpid()));
        fs::remove_all(folder_);
        fs::create_directories(folder_);
        ASSERT_TRUE(demo::WriteDemoContent((folder_ / "demo").string()));
    }
    static void TearDownTestSuite() { fs::remove_all(folder_); }

    // A mono 16-bit WAV of the given length: a tone that comes and goes.
    static fs::path Song(const std::string& name, int rate, long long samples) {
        const fs::path path = folder_ / name;
        std::ofstream out(path, std::ios::binary);
        const auto put = [&out](std::uint32_t value, int bytes) {
            for (int i = 0; i < bytes; ++i) {
                out.put(static_cast<char>(value >> (8 * i)));
            }
        };
        out.write("RIFF", 4);
        put(static_cast<std::uint32_t>(36 + samples * 2), 4);
        out.write("WAVEfmt ", 8);
        put(16, 4);
        put(1, 2);
        put(1, 2);
        put(static_cast<std::uint32_t>(rate), 4);
        put(static_cast<std::uint32_t>(rate * 2), 4);
        put(2, 2);
        put(16, 2);
        out.write("data", 4);
        put(static_cast<std::uint32_t>(samples * 2), 4);
        for (long long i = 0; i < samples; ++i) {
            const double loud = (i / (rate / 4)) % 2 == 0 ? 20000.0 : 0.0;
            put(static_cast<std::uint16_t>(static_cast<std::int16_t>(
                    loud * std::sin(2 * M_PI * 440.0 * static_cast<double>(i) / rate))),
                2);
        }
        return path;
    }

    // Starts the program in a process group of its own, its output into a file.
    static pid_t Start(const std::vector<std::string>& arguments, const fs::path& log) {
        std::vector<std::string> words = {TOBBLE_VIDEO, "--game", (folder_ / "demo").string()};
        words.insert(words.end(), arguments.begin(), arguments.end());
        std::vector<char*> argv;
        for (std::string& word : words) {
            argv.push_back(word.data());
        }
        argv.push_back(nullptr);
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_addopen(&actions, 1, log.c_str(), O_WRONLY | O_CREAT | O_TRUNC,
                                         0644);
        posix_spawn_file_actions_adddup2(&actions, 1, 2);
        posix_spawnattr_t attributes;
        posix_spawnattr_init(&attributes);
        posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETPGROUP);
        posix_spawnattr_setpgroup(&attributes, 0);
        // Mesa's drivers keep a few blocks of their own past eglTerminate.
        std::vector<std::string> environment = {"ASAN_OPTIONS=detect_leaks=0"};
        for (char** e = environ; *e != nullptr; ++e) {
            if (std::string(*e).rfind("DISPLAY=", 0) != 0) {
                environment.emplace_back(*e);
            }
        }
        std::vector<char*> envp;
        for (std::string& entry : environment) {
            envp.push_back(entry.data());
        }
        envp.push_back(nullptr);
        pid_t pid = -1;
        posix_spawn(&pid, TOBBLE_VIDEO, &actions, &attributes, argv.data(), envp.data());
        posix_spawn_file_actions_destroy(&actions);
        posix_spawnattr_destroy(&attributes);
        return pid;
    }

    static Outcome Wait(pid_t pid, const fs::path& log) {
        int status = 0;
        waitpid(pid, &status, 0);
        Outcome outcome;
        outcome.status = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
        outcome.output = FileText(log);
        return outcome;
    }

    static Outcome Run(const std::vector<std::string>& arguments) {
        const fs::path log = folder_ / "run.log";
        return Wait(Start(arguments, log), log);
    }

    static std::vector<std::uint8_t> Bytes(const fs::path& path) {
        const std::string text = FileText(path);
        return {text.begin(), text.end()};
    }

    // The names of everything in a folder and below it, and their sizes.
    static std::vector<std::string> Listing(const fs::path& folder) {
        std::vector<std::string> names;
        for (const auto& entry : fs::recursive_directory_iterator(folder)) {
            std::string name = fs::relative(entry.path(), folder).string();
            if (entry.is_regular_file()) {
                name += ' ';
                name += std::to_string(entry.file_size());
            } else {
                name += '/';
            }
            names.push_back(name);
        }
        std::sort(names.begin(), names.end());
        return names;
    }

    static std::string LastLine(std::string text) {
        while (!text.empty() && text.back() == '\n') {
            text.pop_back();
        }
        return text.substr(text.rfind('\n') == std::string::npos ? 0 : text.rfind('\n') + 1);
    }

    static inline fs::path folder_;
};

TEST_F(VideoProgram, ASongInTheOutputFolderIsNeverReplaced) {
    const fs::path out = folder_ / "own songs";
    fs::create_directories(out);
    // A song named as the character heard it in earlier versions: left as it is.
    fs::copy_file(Song("song source.wav", 22050, 22050), out / "song.wav");
    const std::vector<std::uint8_t> wav = Bytes(out / "song.wav");
    Outcome run = Run({"--size", "64x64", "--character", "scientist", "--out", out.string(),
                       (out / "song.wav").string()});
    ASSERT_EQ(run.status, 0) << run.output;
    EXPECT_TRUE(Bytes(out / "song.wav") == wav);
    EXPECT_TRUE(fs::exists(out / "scientist.mp4"));

    // A song named as a video of the run: refused with one line before anything is written.
    const fs::path other = folder_ / "other songs";
    fs::create_directories(other);
    const std::string encode = "ffmpeg -v error -nostdin -i " +
                               Quoted((out / "song.wav").string()) + " -c:a aac " +
                               Quoted((other / "scientist.mp4").string()) + " 2>&1";
    ASSERT_EQ(std::system(encode.c_str()), 0);
    const std::vector<std::uint8_t> mp4 = Bytes(other / "scientist.mp4");
    const std::vector<std::string> before = Listing(other);
    run = Run({"--size", "64x64", "--out", other.string(), (other / "scientist.mp4").string()});
    EXPECT_EQ(run.status, 1) << run.output;
    EXPECT_EQ(run.output.find('\n'), run.output.size() - 1) << run.output;
    EXPECT_NE(run.output.find("is the output " + (other / "scientist.mp4").string()),
              std::string::npos)
        << run.output;
    EXPECT_TRUE(Bytes(other / "scientist.mp4") == mp4);
    EXPECT_EQ(Listing(other), before);
}

// An earlier video, its preview and stills stay byte for byte when a later run into the
// same folder is refused, or is ended by a signal in the middle of the song; that run leaves
// no partial file, and nothing it started runs on.
TEST_F(VideoProgram, EarlierOutputsSurviveARefusedOrInterruptedRun) {
    const fs::path out = folder_ / "kept";
    const fs::path shortSong = Song("short.wav", 22050, 22050);
    Outcome run = Run(
        {"--size", "96x64", "--character", "scientist", "--out", out.string(), shortSong.string()});
    ASSERT_EQ(run.status, 0) << run.output;
    const std::vector<std::string> earlier = Listing(out);
    const std::vector<std::uint8_t> video = Bytes(out / "scientist.mp4");
    const std::vector<std::uint8_t> still = Bytes(out / "stills" / "scientist" / "frame_00000.png");
    const auto unchanged = [&] {
        EXPECT_EQ(Listing(out), earlier);
        EXPECT_TRUE(Bytes(out / "scientist.mp4") == video);
        EXPECT_TRUE(Bytes(out / "stills" / "scientist" / "frame_00000.png") == still);
    };

    // Refused: another run holds the folder.
    {
        const int held = open(out.c_str(), O_RDONLY | O_DIRECTORY);
        ASSERT_EQ(flock(held, LOCK_EX | LOCK_NB), 0);
        run = Run({"--size", "96x64", "--character", "scientist", "--out", out.string(),
                   shortSong.string()});
        close(held);
        EXPECT_EQ(run.status, 1) << run.output;
        EXPECT_EQ(run.output, "tobble-video: a run is in progress in " + out.string() +
                                  "; wait for it to end or choose another --out\n");
        unchanged();
    }

    // Interrupted in the middle of a five-minute song.
    const fs::path longSong = Song("long.wav", 8000, 8000LL * 300);
    for (const int signal : {SIGTERM, SIGINT, SIGHUP}) {
        SCOPED_TRACE(signal);
        const fs::path log = folder_ / "interrupted.log";
        const pid_t pid = Start({"--size", "96x64", "--character", "scientist", "--out",
                                 out.string(), longSong.string()},
                                log);
        ASSERT_GT(pid, 0);
        // Once it has made a few frames.
        for (int i = 0; i < 600 && FileText(log).find("scientist: frame ") == std::string::npos;
             ++i) {
            usleep(50000);
        }
        ASSERT_NE(FileText(log).find("scientist: frame "), std::string::npos) << FileText(log);
        kill(pid, signal);
        run = Wait(pid, log);
        EXPECT_EQ(run.status, 128 + signal) << run.output;
        EXPECT_EQ(LastLine(run.output).rfind("tobble-video: interrupted by ", 0), 0u) << run.output;
        EXPECT_EQ(kill(-pid, 0), -1) << "a process of the run's group still runs";
        unchanged();
    }
}

// 0.28 s at 8 kHz is 2240 samples: at 25 frames a second, exactly 7 frames.
TEST_F(VideoProgram, CountsTheFramesOfTheSongExactly) {
    const fs::path out = folder_ / "seven";
    const Outcome run = Run({"--size", "64x64", "--fps", "25", "--character", "guard", "--out",
                             out.string(), Song("short song.wav", 8000, 2240).string()});
    ASSERT_EQ(run.status, 0) << run.output;
    EXPECT_NE(run.output.find("7 frames at 25 fps"), std::string::npos) << run.output;
    const std::string probe =
        "ffprobe -v error -select_streams v -count_frames -show_entries stream=nb_read_frames "
        "-of csv=p=0 " +
        Quoted((out / "guard.mp4").string());
    std::FILE* pipe = popen(probe.c_str(), "r");
    ASSERT_NE(pipe, nullptr);
    char line[64] = {};
    ASSERT_NE(std::fgets(line, sizeof line, pipe), nullptr);
    pclose(pipe);
    EXPECT_EQ(std::string(line), "7\n");
    // The preview is of the whole song, and says so.
    EXPECT_NE(run.output.find("preview-guard.gif (the whole song)"), std::string::npos)
        << run.output;
}

} // namespace
