// tobble-video: the music videos of a song in one process. The song is decoded by FFmpeg's
// libraries as the frames go; each frame is drawn by the plug-in's own drawing code on an
// offscreen Mesa context, with the waveform and clock of the stand-in host's repeatable runs
// (frame i shows the moment i / fps of the song); the encoders, the preview and the stills
// take the frames on a thread of their own. Every output is written under a temporary name
// and takes its place only when complete.

#include <sys/stat.h>
#include <unistd.h>

#include <GL/gl.h>

#include <algorithm>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

extern "C" {
#include <libavutil/log.h>
}

#include "archive/archive_opening.h"
#include "archive/pak_archive.h"
#include "audio/frame_feed.h"
#include "game/game_folder.h"
#include "game/member_source.h"
#include "model/model_instance.h"
#include "renderer/clock_ticks.h"
#include "renderer/edge_smoothing.h"
#include "renderer/frame_output.h"
#include "renderer/frame_pipeline.h"
#include "renderer/frame_view.h"
#include "renderer/heard_song.h"
#include "renderer/heard_wav.h"
#include "renderer/offscreen_context.h"
#include "renderer/output_folder.h"
#include "renderer/picture_files.h"
#include "renderer/ppm_stream.h"
#include "renderer/preview_gif.h"
#include "renderer/progress_line.h"
#include "renderer/song_decoder.h"
#include "renderer/stop_signals.h"
#include "renderer/video_file.h"
#include "renderer/video_options.h"
#include "scene/character_setup.h"
#include "scene/character_table.h"
#include "scene/gl_state.h"
#include "scene/loudness.h"
#include "scene/scene_frame.h"
#include "scene/scene_look.h"
#include "scene/scene_show.h"

namespace {

namespace fs = std::filesystem;

// The exit statuses: 1 for input or output that cannot be used, 2 when no context or scene can be
// set up, 3 when the reader of raw frames goes away. An interrupted run ends with 128 plus the
// signal instead.
constexpr int kExitBadInput = 1;
constexpr int kExitNoScene = 2;
constexpr int kExitReaderGone = 3;
constexpr int kStillsPerVideo = 8;

// Gives back the status it was passed, so a caller can report and return in one statement.
int Fail(int status, const std::string& message) {
    std::fprintf(stderr, "tobble-video: %s\n", message.c_str());
    return status;
}

// Each frame's waveform, as the player hands it to the plug-in.
std::int8_t waveform[kWaveformChannels][kWaveformLength] = {};
// How many rows of `waveform` hold sound. It is set before the first DrawFrame of a scene: from
// the song in MakeVideo and RawFrames, to 2 for the generated sound in MakeRestAndSinging.
int waveformChannels = 0;

// One video: its name (of its outputs) and what it shows.
struct Video {
    // Unique within a run (VideosOf sees to it), because the file names are built from it.
    std::string name;
    ShowRequest request;
};

// What the frames show, set up for each video in turn.
Show show;

// What one run knows, filled in stages: Run sets the paths, names and videos, CheckSong the rate
// and lengths, FindGameFolder the folder, and OpenContext the antialiasing and renderer. A step
// may read only what earlier ones have set.
struct Job {
    VideoOptions options;
    std::vector<Video> videos;
    std::string song, songNamed; // the path, and how the messages name it
    std::string game, gameNamed;
    GameFolder folder;
    int rate = 0;
    long long samples = 0;
    long long frames = 0;
    double seconds = 0;
    std::string extension;
    Antialiasing antialias = Antialiasing::kMultisample;
    std::string renderer; // GL_RENDERER
};

std::string DataFolder() {
    // A variable that is set but empty counts as not set.
    if (const char* folder = std::getenv("TOBBLE_VIDEO_DATA"); folder != nullptr && *folder) {
        return folder;
    }
    return TOBBLE_VIDEO_DATA_DIR;
}

// SIGINT is 2 on Linux and gives 130, SIGTERM is 15 and gives 143, as shells report a process
// ended by a signal.
int Interrupted(int signal) {
    std::fprintf(stderr,
                 "tobble-video: interrupted by %s; the outputs made before are as they were\n",
                 StopSignalName(signal));
    return 128 + signal;
}

// The song: FFmpeg must read an audio stream in it, and it must hold some sound.
int CheckSong(Job& job) {
    const std::string prefix = "cannot use the song " + job.songNamed + ": ";
    struct stat status {};
    std::string error;
    SongDecoder decoder;
    if (!decoder.Open(job.song, error)) {
        // The file is looked at only after FFmpeg has refused it, to name the plain case of an
        // empty file.
        if (stat(job.song.c_str(), &status) == 0 && S_ISREG(status.st_mode) &&
            status.st_size == 0) {
            return Fail(kExitBadInput, prefix + "the file is empty; FFmpeg says: " + error);
        }
        // Reasons that already begin with FFmpeg are not given a second such beginning.
        if (error.rfind("FFmpeg", 0) == 0) {
            return Fail(kExitBadInput, prefix + error);
        }
        return Fail(kExitBadInput, prefix + "FFmpeg cannot read it: " + error);
    }
    job.rate = decoder.SampleRate();
    long long samples = 0;
    // The length comes from decoding the whole song, not from what its header claims. That can
    // take a while, so a stop signal is looked for after each block.
    while (const int count = decoder.NextCount()) {
        samples += count;
        if (StopSignal() != 0) {
            return Interrupted(StopSignal());
        }
    }
    if (samples == 0) {
        return Fail(kExitBadInput, prefix + "it holds no sound");
    }
    job.samples = samples;
    // Open refuses a rate of 0, so the division holds.
    job.seconds = static_cast<double>(samples) / job.rate;
    job.frames = FramesOfSamples(samples, job.rate, job.options.framesPerSecond);
    // A frame count from the options replaces the song's, 0 included; only a negative one means
    // the song's length. job.seconds stays the length of the whole song.
    if (job.options.frames >= 0) {
        job.frames = job.options.frames;
    }
    return 0;
}

// The characters among the videos' subjects (not the models).
std::vector<int> SubjectCharacters(const Job& job) {
    std::vector<int> characters;
    for (const ShowSubject& subject : job.options.subjects) {
        if (subject.character >= 0) {
            characters.push_back(subject.character);
        }
    }
    return characters;
}

// The videos of the run: one per character or model, or one of all together.
std::vector<Video> VideosOf(const VideoOptions& options) {
    // Filled once with what the videos have in common; in the loop below only the subjects change
    // before it is copied into each video.
    ShowRequest request;
    request.fit = options.fit;
    request.choices = options.choices;
    request.width = options.width;
    request.height = options.height;
    // The option counts heads from 1 and the look from 0, so head 1 is passed as 0.
    request.look = {options.red, options.green, options.blue, 0, options.head - 1, options.mouth};
    std::vector<Video> videos;
    if (options.together) {
        request.together = true;
        request.subjects = options.subjects;
        videos.push_back({"together", request});
        return videos;
    }
    for (const ShowSubject& subject : options.subjects) {
        request.subjects = {subject};
        std::string name = SubjectName(subject);
        // Two models of one file name, or a model named like a character, stay apart.
        const std::string base = name;
        // Three subjects named guard become guard, guard-2 and guard-3: the third finds both guard
        // and guard-2 taken. Each try starts from the base name, so suffixes do not pile up.
        for (int n = 2; std::any_of(videos.begin(), videos.end(),
                                    [&name](const Video& v) { return v.name == name; });
             ++n) {
            name = base + "-" + std::to_string(n);
        }
        videos.push_back({name, request});
    }
    return videos;
}

// Every model of the run loads, passes the check and has what its options choose, before
// anything is written: or one line says which does not and why.
int CheckModels(Job& job) {
    for (const ShowSubject& subject : job.options.subjects) {
        // Characters are left to CheckGame, which looks for their files in the game folder.
        if (subject.character >= 0) {
            continue;
        }
        if (!job.folder.archivePath.empty() && !OpenGameMembers(job.folder, nullptr)) {
            return Fail(kExitBadInput, "cannot read the archive " + job.folder.archivePath);
        }
        // The first stage slot serves as a place to try the model. It is released whether the
        // model is usable or not, before any message, so that the videos start with an empty
        // stage.
        ModelInstance& instance = stageInstances[0];
        std::string why;
        // The choices are tried only on a model that loaded; `why` then holds the reason of
        // whichever step failed.
        const bool usable = LoadGivenModel(instance, ResolveGivenModel(subject.model), &job.folder,
                                           why, Skins::Left) &&
                            ApplyModelChoices(instance, job.options.choices, why);
        ReleaseCharacter(instance);
        ReleaseScene();
        if (!usable) {
            return Fail(kExitBadInput, "--model " + subject.model + ": " + why);
        }
    }
    return 0;
}

// --info: the model's listing, from its file or from the game folder; no video is made.
int Info(Job& job) {
    std::string reason;
    // No game folder is fine here, since the model may be a file of its own; the description is
    // then made without one. An archive that is found but cannot be opened still ends the run.
    const bool game = FindGameFolder(job.game, job.folder, reason);
    if (game && !job.folder.archivePath.empty() && !OpenGameMembers(job.folder, nullptr)) {
        return Fail(kExitBadInput, "cannot read the archive " + job.folder.archivePath);
    }
    std::string listing, why;
    const bool described =
        DescribeGivenModel(job.options.info, game ? &job.folder : nullptr, listing, why);
    ReleaseScene();
    if (!described) {
        return Fail(kExitBadInput, "--info " + job.options.info + ": " + why);
    }
    std::printf("%s\n%s", job.options.info.c_str(), listing.c_str());
    return 0;
}

// The game folder holds the archive (an archive wins over loose files, as in the plug-in) or
// the loose model files, and each chosen character's model in it.
int CheckGame(Job& job) {
    const std::string prefix = "cannot use the game folder " + job.gameNamed + ": ";
    struct stat status {};
    if (stat(job.game.c_str(), &status) != 0 || !S_ISDIR(status.st_mode)) {
        return Fail(kExitBadInput, prefix + "there is no such folder");
    }
    std::string error;
    if (!FindGameFolder(job.game, job.folder, error)) {
        return Fail(kExitBadInput, prefix + "it holds neither valve/pak0.pak nor valve/models/");
    }
    // Shortens a path for the messages: with the game folder /g, /g/valve/pak0.pak becomes
    // valve/pak0.pak. The separator is skipped only when the folder's name does not already end in
    // one.
    const auto inGame = [&job](const std::string& path) {
        return path.substr(job.game.size() + (job.game.back() == '/' ? 0 : 1));
    };
    if (!job.folder.archivePath.empty()) {
        // The header, and a directory within the file, before the archive reader (which would
        // say so in a box of its own) opens it.
        unsigned char header[12] = {};
        // A file that cannot be opened or is shorter than 12 bytes leaves `read` false, and the
        // test below refuses it whatever the other values are.
        std::FILE* file = std::fopen(job.folder.archivePath.c_str(), "rb");
        const bool read = file != nullptr && std::fread(header, 1, 12, file) == 12;
        long size = 0;
        if (file != nullptr) {
            std::fseek(file, 0, SEEK_END);
            size = std::ftell(file);
            std::fclose(file);
        }
        // Reads four bytes, lowest first: 40 01 00 00 in hexadecimal is 320. The top byte is
        // widened before its shift, so a value of 2 GB or more does not turn negative.
        const auto little = [&header](int at) {
            return static_cast<long long>(header[at]) | header[at + 1] << 8 | header[at + 2] << 16 |
                   static_cast<long long>(header[at + 3]) << 24;
        };
        // Bytes 4 to 7 give where the directory starts and bytes 8 to 11 its length, in entries of
        // 64 bytes: 320 is five entries, 330 is refused. The directory must also end within the
        // file.
        if (!read || std::memcmp(header, "PACK", 4) != 0 || little(8) % 64 != 0 ||
            little(4) + little(8) > size) {
            return Fail(kExitBadInput,
                        prefix + inGame(job.folder.archivePath) + " is not a PACK archive");
        }
        if (!OpenGameMembers(job.folder, nullptr)) {
            return Fail(kExitBadInput,
                        prefix + inGame(job.folder.archivePath) + " is not a PACK archive");
        }
        for (const int character : SubjectCharacters(job)) {
            const std::string member = kCharacterTable[character].memberFile;
            if (!HasGameMember(member.c_str())) {
                // Closed on this path as on the good one, so the check leaves no archive open;
                // SetUpScene opens it again for each video.
                CloseMembers();
                ReleaseScene();
                return Fail(kExitBadInput, prefix + "its " + inGame(job.folder.archivePath) +
                                               " has no " + member + ", the " +
                                               kCharacterTable[character].name);
            }
        }
        CloseMembers();
        ReleaseScene();
    } else {
        for (const int character : SubjectCharacters(job)) {
            const std::string member = kCharacterTable[character].memberFile;
            const MemberBytes bytes =
                ReadLooseMember(job.folder.valveFolder.c_str(), member.c_str());
            // Only whether the file can be read matters here; the bytes are freed at once and
            // loaded anew for the scene.
            if (bytes.bytes == nullptr) {
                // The folders as the game spells them.
                const std::string models = FolderEntryNamed(job.folder.valveFolder, "models", true);
                const std::string file = member.substr(member.find('/') + 1);
                return Fail(kExitBadInput, prefix + "it has no " + inGame(job.folder.valveFolder) +
                                               "/" + (models.empty() ? "models" : models) + "/" +
                                               file + ", the " + kCharacterTable[character].name);
            }
            std::free(bytes.bytes);
        }
    }
    return 0;
}

// The names of the run's outputs in the output folder.
std::vector<std::string> OutputNames(const Job& job) {
    // The paths CheckInputsAreNotOutputs compares with the inputs. An output added to the run has
    // to be added here too, or it could replace an input unnoticed.
    std::vector<std::string> names = {"summary.txt"};
    for (const Video& video : job.videos) {
        const std::string& name = video.name;
        names.push_back(name + "." + job.extension);
        names.push_back("preview-" + name + ".gif");
        names.push_back("stills/" + name);
    }
    if (job.options.docs) {
        names.push_back("rest-and-singing.png");
        names.push_back("singing-hd.jpg");
    }
    return names;
}

// No input is an output: the song or a file of the game folder that is one of the paths the
// run would replace is refused before anything is written.
int CheckInputsAreNotOutputs(const Job& job, const std::string& out) {
    std::vector<std::string> inputs = {job.song};
    // Only the source the run reads is listed: the archive when there is one, otherwise the loose
    // files under valve. With frames from a stream the folder was never looked up, and only the
    // song is compared.
    if (!job.folder.archivePath.empty()) {
        inputs.push_back(job.folder.archivePath);
    } else if (!job.folder.valveFolder.empty()) {
        std::error_code ignored;
        for (const auto& entry :
             fs::recursive_directory_iterator(job.folder.valveFolder, ignored)) {
            if (entry.is_regular_file(ignored)) {
                inputs.push_back(entry.path().string());
            }
        }
    }
    for (const std::string& name : OutputNames(job)) {
        std::vector<std::string> paths = {out + "/" + name};
        std::error_code ignored;
        // The stills are a folder, so the files an earlier run left in it are compared one by one
        // as well.
        if (fs::is_directory(paths[0], ignored)) {
            for (const auto& entry : fs::recursive_directory_iterator(paths[0], ignored)) {
                paths.push_back(entry.path().string());
            }
        }
        for (const std::string& path : paths) {
            for (const std::string& input : inputs) {
                if (SameFile(path, input)) {
                    // The song stands first in the list and is told apart by its path, which
                    // decides how the message names the input.
                    const bool song = input == job.song;
                    return Fail(kExitBadInput,
                                std::string("cannot use ") +
                                    (song ? "the song " + job.songNamed
                                          : "the game folder " + job.gameNamed) +
                                    ": " + (song ? "it" : input) + " is the output " + path +
                                    " of this run, which would replace it; choose another --out");
                }
            }
        }
    }
    return 0;
}

// Loads the video's characters from the game folder (and its models from their files) and
// sets up what it shows, as start-up does in a fresh process, and draws start-up's frame.
int SetUpScene(const Job& job, const Video& video) {
    const VideoOptions& options = job.options;
    // Back to the starting values, so that the mouth in this video does not depend on the sound of
    // the one before.
    loudnessTracker = LoudnessTracker{{0.0f, 0.0f, 0.0f, 0.0f}, 0.0f, 0.0f, 1.0f};
    // The clock stands at frame 0 before anything is loaded, so set-up does not see the time the
    // last video ended at.
    SetClockTicks(FrameTicks(0, options.framesPerSecond));
    PrepareDrawing(options.width, options.height);
    if (!OpenGameMembers(job.folder, nullptr)) {
        return Fail(kExitNoScene, "cannot read the archive " + job.folder.archivePath);
    }
    std::string why;
    std::vector<std::string> notes;
    // `why` explains a failure and ends the run; the notes are remarks about a scene that did set
    // up, and go to standard error.
    if (!SetUpShow(show, video.request, &job.folder, why, notes)) {
        return Fail(kExitNoScene, "cannot use the game folder " + job.gameNamed + ": " + why);
    }
    for (const std::string& note : notes) {
        std::fprintf(stderr, "tobble-video: %s\n", note.c_str());
    }
    // Start-up draws its frame before the first render; the video starts with that render.
    DrawShow(show);
    return 0;
}

// One frame: the waveform of the song from sample `first` on (or of the feed), the clock of
// frame i, the characters' step and the scene.
void DrawFrame(long long i, int fps) {
    // The order matters: the clock is set to frame i first, AdvanceClock then gives the time
    // passed since the last frame, and the step uses that before the scene is drawn. The time
    // comes from the frame number, so slow drawing does not change the animation. The caller fills
    // `waveform` beforehand.
    SetClockTicks(FrameTicks(i, fps));
    const float elapsed = AdvanceClock();
    StepShow(show, WaveformBlock{waveformChannels, waveform}, elapsed);
    DrawShow(show);
}

// The edge smoothing on the processor (--antialias fxaa): a stage of the frame pipeline with a
// thread of its own between the drawing and the encoders. It smooths each frame into a buffer
// of the next stage, over the character's box only.
class EdgeStage {
public:
    // Keeps a reference to the next pipeline, which must outlive this stage. The background colour
    // is kept as bytes, to compare with the pixels.
    EdgeStage(const Job& job, int channels, std::size_t frameBytes, FramePipeline& next)
        : width_(job.options.width), height_(job.options.height),
          channels_(channels), background_{static_cast<std::uint8_t>(job.options.red),
                                           static_cast<std::uint8_t>(job.options.green),
                                           static_cast<std::uint8_t>(job.options.blue)},
          frameBytes_(frameBytes), next_(next) {}

    // Smooths one frame straight into a buffer of the next pipeline. A null buffer means that
    // pipeline has stopped, and returning false stops this one too.
    bool Take(const unsigned char* pixels, std::string& error) {
        unsigned char* out = next_.NextBuffer();
        if (out == nullptr) {
            error = "the encoders have stopped";
            return false;
        }
        const PixelBox box = ForegroundBox(pixels, width_, height_, channels_, background_, 2);
        // A frame with nothing but background has an empty box and is copied whole.
        if (box.right > box.left) {
            // Outside the box the frame stays as drawn.
            const std::size_t row = static_cast<std::size_t>(width_) * channels_;
            // The copies cover all but the box, which SmoothEdges writes. For a 1920-wide RGB row
            // of 5760 bytes and a box from 600 to 1300, 1800 bytes are copied on the left and 1860
            // on the right, leaving 2100 for the box. Right and bottom are the first column and
            // row outside it.
            std::memcpy(out, pixels, row * box.top);
            std::memcpy(out + row * box.bottom, pixels + row * box.bottom,
                        row * (height_ - box.bottom));
            for (int y = box.top; y < box.bottom; ++y) {
                std::memcpy(out + row * y, pixels + row * y,
                            static_cast<std::size_t>(box.left) * channels_);
                std::memcpy(out + row * y + static_cast<std::size_t>(box.right) * channels_,
                            pixels + row * y + static_cast<std::size_t>(box.right) * channels_,
                            static_cast<std::size_t>(width_ - box.right) * channels_);
            }
            SmoothEdges(pixels, out, width_, height_, channels_, box);
        } else {
            std::memcpy(out, pixels, frameBytes_);
        }
        // Hands the buffer on, so every byte of it has to be written by now.
        next_.Submit();
        return true;
    }

private:
    int width_, height_, channels_;
    std::uint8_t background_[3];
    std::size_t frameBytes_;
    FramePipeline& next_;
};

// The pipeline the drawn frames go into: the encoders' (or the raw output's), behind the edge
// smoothing's when it is on. Finish ends both in order and gives the first failure.
class DrawnFrames {
public:
    DrawnFrames(const Job& job, int channels, std::size_t frameBytes,
                FramePipeline::Consumer consumer)
        : output_(frameBytes, std::move(consumer)) {
        if (job.antialias == Antialiasing::kEdgeSmoothing) {
            stage_.emplace(job, channels, frameBytes, output_);
            smoothing_.emplace(frameBytes,
                               [this](const unsigned char* pixels, long long, std::string& why) {
                                   // The lambda holds `this`, so the object has to stay where it
                                   // was built.
                                   return stage_->Take(pixels, why);
                               });
        }
    }
    // The first pipeline of the chain, which is the only one the drawing loop fills.
    FramePipeline& Input() { return smoothing_ ? *smoothing_ : output_; }
    bool Finish(long long& frames, std::string& error) {
        std::string stageError;
        long long smoothed = 0;
        // The smoothing ends first, because until then it still submits frames to output_; ending
        // output_ before it would lose them.
        const bool stageDone = !smoothing_ || smoothing_->Finish(smoothed, stageError);
        const bool outputDone = output_.Finish(frames, error);
        // When both fail, the output's reason is kept: the stage then only knows that the encoders
        // have stopped, which follows from it.
        if (outputDone && !stageDone) {
            error = stageError;
        }
        return stageDone && outputDone;
    }

private:
    // Members are destroyed in reverse order, so the smoothing pipeline goes before the stage it
    // calls, and the stage before the output it writes to. Changing the order of these three would
    // break that.
    FramePipeline output_;
    std::optional<EdgeStage> stage_;
    std::optional<FramePipeline> smoothing_;
};

// Filled by MakeVideo for the first video of a --docs run and used by Run after all videos are
// made.
struct DocsPictures {
    std::vector<unsigned char> loudest; // the first video's frame at its loudest moment
    // Below any real level, so a song that is silent throughout still gives its first frame.
    long long loudestLevel = -1;
    double drawingSeconds = 0;
    long long drawnFrames = 0;
};

// The outputs of one video being made: the video, its preview and its stills, each under a
// temporary name until all are complete.
struct VideoOutputs {
    std::string video, preview, stills;
};

// The temporary names of one video's outputs in the output folder: the video, its preview
// and its stills; false with the reason in `error` when one cannot be made.
bool NewVideoOutputs(OutputFolder& out, const std::string& name, const std::string& extension,
                     VideoOutputs& made, std::string& error) {
    // Each name is asked for only when the one before was made, so a failure leaves the later ones
    // empty and the test of the last is enough. `made` has to come in empty for that.
    made.video = out.NewFile(name + "." + extension, error);
    if (!made.video.empty()) {
        made.preview = out.NewFile("preview-" + name + ".gif", error);
    }
    if (!made.preview.empty()) {
        made.stills = out.NewFolder("stills/" + name, error);
    }
    return !made.stills.empty();
}

// Makes one video from start to end: temporary names, scene, song, encoders, the drawing loop,
// then the final names. Drawing happens on this thread while `consume` runs behind the pipeline.
// The paths out after the scene is set up release the show, and the outputs get their names only
// when no step has failed and no signal has come.
int MakeVideo(const Job& job, const Video& videoShown, OffscreenContext& gl, OutputFolder& out,
              std::vector<std::string>& summary, DocsPictures* docs) {
    const VideoOptions& options = job.options;
    const std::string name = videoShown.name;
    std::string error;
    VideoOutputs made;
    if (!NewVideoOutputs(out, name, job.extension, made, error)) {
        return Fail(kExitBadInput, error);
    }
    if (const int status = SetUpScene(job, videoShown); status != 0) {
        ReleaseShow(show);
        return status;
    }
    // Decodes the song separately for the mouth, so normalising changes only the waveform; the
    // soundtrack is read by VideoFile from the song itself.
    HeardSong heard;
    if (!heard.Open(job.song, options.normalize, error)) {
        ReleaseShow(show);
        return Fail(kExitBadInput, "cannot use the song " + job.songNamed + ": " + error);
    }
    waveformChannels = heard.Channels();

    const int channels = options.transparent ? 4 : 3;
    VideoFile video;
    PreviewGif preview;
    const VideoSettings settings{options.width, options.height, options.framesPerSecond,
                                 options.transparent};
    if (!video.Open(made.video, settings, job.song, error) ||
        !preview.Open(made.preview, options.width, options.height, options.framesPerSecond,
                      options.transparent, error)) {
        ReleaseShow(show);
        return Fail(kExitBadInput, error);
    }
    // Rounded up, so there are at most eight stills: 900 frames give every 113th, from 0 to 791.
    // Ten frames give every second, five stills. No frames give 0, which `consume` tests before
    // dividing.
    const long long every = (job.frames + kStillsPerVideo - 1) / kStillsPerVideo;
    const long long previewFrames = std::min<long long>(
        job.frames, static_cast<long long>(kPreviewSeconds) * options.framesPerSecond);
    // Set on the consumer's side and read here only after the pipeline has ended. It stays false
    // when no frame reached the preview's last, as with a video of no frames, and the preview is
    // then finished below.
    bool previewDone = false;
    // Runs for each frame in order, away from the thread that holds the GL context, so it may not
    // call GL. It refers to local variables, which therefore have to outlive the pipeline.
    const auto consume = [&](const unsigned char* pixels, long long i, std::string& why) {
        // OpenGL reads back the bottom row first; the view turns that round without copying.
        const FrameView frame =
            FrameView::BottomUp(pixels, options.width, options.height, channels);
        if (!video.AddFrame(frame, why)) {
            return false;
        }
        if (i < previewFrames) {
            if (!preview.Add(frame, i, why)) {
                return false;
            }
            // The preview is closed as soon as it has its last frame, rather than at the end of
            // the song.
            if (i + 1 == previewFrames) {
                previewDone = true;
                if (!preview.Finish(why)) {
                    return false;
                }
            }
        }
        if (every > 0 && i % every == 0) {
            char still[32];
            std::snprintf(still, sizeof still, "/frame_%05lld.png", i);
            if (!WritePng(made.stills + still, frame, why)) {
                return false;
            }
        }
        return true;
    };

    const GLenum format = options.transparent ? GL_RGBA : GL_RGB;
    // Rows are packed without padding. By default GL pads them to four bytes: a row of 1366 RGB
    // pixels is 4098 bytes and would take 4100, more than frameBytes allows for.
    glPixelStorei(GL_PACK_ALIGNMENT, 1);
    const std::size_t frameBytes =
        static_cast<std::size_t>(options.width) * options.height * channels;
    if (docs != nullptr) {
        docs->loudest.resize(frameBytes);
    }
    const int fps = options.framesPerSecond;
    ProgressLine progress(name, job.frames, stdout);
    const auto start = std::chrono::steady_clock::now();
    double drawing = 0;
    int stopped = 0;
    {
        // The block around the pipeline ends its threads before the video is finished below, so
        // the encoders are not used from two threads.
        DrawnFrames frames(job, channels, frameBytes, consume);
        FramePipeline& pipeline = frames.Input();
        for (long long i = 0; i < job.frames; ++i) {
            // Leaves the loop instead of returning, so that the pipeline and the show are still
            // brought to an end.
            if ((stopped = StopSignal()) != 0) {
                break;
            }
            const auto drawStart = std::chrono::steady_clock::now();
            // Multiplied before dividing, so the rounding does not add up: at 44100 Hz and 24 fps
            // frame 3 starts at sample 5512, not at 3 * 1837 = 5511.
            heard.FillBlock(i * job.rate / fps, waveform);
            DrawFrame(i, fps);
            unsigned char* pixels = pipeline.NextBuffer();
            // The reason is not known here; frames.Finish gives it after the loop.
            if (pixels == nullptr) {
                break; // the encoders have stopped
            }
            ReadFrame(gl, format, pixels);
            drawing +=
                std::chrono::duration<double>(std::chrono::steady_clock::now() - drawStart).count();
            if (docs != nullptr) {
                // The sum of the samples' sizes: -3, 0 and 5 give 8. They are widened to int
                // first, so -128 counts as 128. Of equally loud frames the earliest is kept.
                long long level = 0;
                for (int c = 0; c < waveformChannels && c < kWaveformChannels; ++c) {
                    for (const std::int8_t sample : waveform[c]) {
                        level += sample < 0 ? -sample : sample;
                    }
                }
                if (level > docs->loudestLevel) {
                    docs->loudestLevel = level;
                    // Copied before Submit, after which the buffer belongs to the pipeline.
                    std::memcpy(docs->loudest.data(), pixels, frameBytes);
                }
            }
            pipeline.Submit();
            progress.Update(i + 1);
        }
        long long taken = 0;
        // Waits for the frames already submitted and brings out the failure of any stage.
        if (!frames.Finish(taken, error)) {
            progress.Break();
            ReleaseShow(show);
            return Fail(kExitBadInput, "the " + name + " video could not be made: " + error);
        }
    }
    ReleaseShow(show);
    // A signal may have come after the loop's last look, while the pipeline was emptying.
    if (stopped == 0) {
        stopped = StopSignal();
    }
    // Returns before anything is committed, so outputs of an earlier run keep their places.
    if (stopped != 0) {
        progress.Break();
        return Interrupted(stopped);
    }
    if (!video.Finish(error) || (!previewDone && !preview.Finish(error))) {
        progress.Break();
        return Fail(kExitBadInput, "the " + name + " video could not be made: " + error);
    }
    progress.Done();
    if (docs != nullptr) {
        docs->drawingSeconds = drawing;
        docs->drawnFrames = job.frames;
    }
    // Reached only when all three are complete. Each takes its place in turn, and the first that
    // fails ends the video with its reason.
    if (!out.Commit(made.video, name + "." + job.extension, error) ||
        !out.Commit(made.preview, "preview-" + name + ".gif", error) ||
        !out.Commit(made.stills, "stills/" + name, error)) {
        return Fail(kExitBadInput, error);
    }
    // A run of the other kind may have left the other container.
    const std::string other = out.PathOf(name + (job.extension == "mp4" ? ".webm" : ".mp4"));
    std::error_code ignored;
    fs::remove(other, ignored);
    const double seconds =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    char line[512];
    // snprintf cuts a line that is too long for the buffer, so a very long path shortens the text.
    std::snprintf(line, sizeof line,
                  "%s: %s, %lld frames at %d fps, %dx%d, rendered at %.1f frames per second",
                  name.c_str(), out.PathOf(name + "." + job.extension).c_str(), job.frames, fps,
                  options.width, options.height, seconds > 0 ? job.frames / seconds : 0.0);
    summary.emplace_back(line);
    return 0;
}

// The README's picture of the characters at rest (silence) and singing (a loud square wave)
// at the same moment: one column per character, the middle of each picture, at most 360
// pixels high.
int MakeRestAndSinging(const Job& job, OffscreenContext& gl, OutputFolder& out) {
    const VideoOptions& options = job.options;
    // A square from the middle of a wide picture, or the full width of a tall one. At 1920x1080
    // the crop is 1080 wide and a tile 360x360, so three characters make a sheet of 1080x720. The
    // last bit is cleared to keep the tile's width even: 217 becomes 216.
    const int cropWidth = std::min(options.width, options.height);
    const int tileHeight = std::min(360, options.height);
    const int tileWidth = (cropWidth * tileHeight / options.height) & ~1;
    const int count = static_cast<int>(options.characters.size());
    const int sheetWidth = tileWidth * count;
    std::vector<unsigned char> frame(static_cast<std::size_t>(options.width) * options.height * 3);
    std::vector<unsigned char> sheet(static_cast<std::size_t>(sheetWidth) * tileHeight * 2 * 3);
    glPixelStorei(GL_PACK_ALIGNMENT, 1);
    for (int column = 0; column < count; ++column) {
        const int character = options.characters[column];
        for (int row = 0; row < 2; ++row) {
            // Starts from the first video's request for the size, colours and choices, then shows
            // this character alone and without fitting.
            Video alone{kCharacterTable[character].name, job.videos.front().request};
            alone.request.together = false;
            alone.request.fit = false;
            alone.request.subjects = {{character, ""}};
            // Set up anew for each row, so that the singing picture does not start from where the
            // silent one ended.
            if (const int status = SetUpScene(job, alone); status != 0) {
                ReleaseShow(show);
                return status;
            }
            FrameFeed feed;
            feed.source = row == 0 ? FeedSource::Silence : FeedSource::Loud;
            feed.sampleRate = 44100;
            feed.channelCount = 2;
            feed.framesPerSecond = options.framesPerSecond;
            waveformChannels = 2;
            // Both rows run the same 21 frames, so they stop at the same animation time and differ
            // only by the sound.
            for (int i = 0; i <= 20; ++i) {
                FillFrameWaveform(feed, i, waveform);
                DrawFrame(i, options.framesPerSecond);
            }
            // Three bytes a pixel even when the videos are transparent, as `frame` is sized for.
            ReadFrame(gl, GL_RGB, frame.data());
            ReleaseShow(show);
            // Nearest pixels of the middle of the picture, top row first.
            const int left = (options.width - cropWidth) / 2;
            for (int y = 0; y < tileHeight; ++y) {
                // With 1080 rows into 360, row 100 of the tile comes from row 300 of the picture.
                // The buffer starts with the bottom row, so that is row 1080 - 1 - 300 = 779 in
                // it.
                const int fromTop = y * options.height / tileHeight;
                const unsigned char* source =
                    frame.data() +
                    static_cast<std::size_t>(options.height - 1 - fromTop) * options.width * 3;
                // Silence fills the upper half of the sheet and singing the lower, each character
                // in its own column.
                unsigned char* target =
                    sheet.data() + (static_cast<std::size_t>(row * tileHeight + y) * sheetWidth +
                                    static_cast<std::size_t>(column) * tileWidth) *
                                       3;
                for (int x = 0; x < tileWidth; ++x) {
                    // At 1920x1080 the crop starts at 420, so column 10 of the tile comes from 420
                    // + 30 = 450.
                    const int fromLeft = left + x * cropWidth / tileWidth;
                    std::memcpy(target + 3 * x, source + 3 * fromLeft, 3);
                }
            }
        }
    }
    std::string error;
    const std::string temporary = out.NewFile("rest-and-singing.png", error);
    const FrameView picture{sheet.data(), static_cast<std::ptrdiff_t>(sheetWidth) * 3, sheetWidth,
                            tileHeight * 2, 3};
    if (temporary.empty() || !WritePng(temporary, picture, error) ||
        !out.Commit(temporary, "rest-and-singing.png", error)) {
        return Fail(kExitBadInput, error);
    }
    return 0;
}

bool WriteTextFile(OutputFolder& out, const std::string& name, const std::string& text,
                   std::string& error) {
    const std::string temporary = out.NewFile(name, error);
    if (temporary.empty()) {
        return false;
    }
    std::FILE* file = std::fopen(temporary.c_str(), "w");
    bool written = file != nullptr && std::fputs(text.c_str(), file) >= 0;
    // fclose comes first in the condition after the null test, so the file is closed even when
    // writing failed. Its result counts, because buffered text may reach the disk only then.
    written = file != nullptr && std::fclose(file) == 0 && written;
    if (!written) {
        error = "cannot write " + temporary;
        return false;
    }
    return out.Commit(temporary, name, error);
}

// Opens the context and settles the antialiasing. The default depends on the renderer's name,
// which only an open context can tell, so the first one is made without multisampling.
int OpenContext(Job& job, OffscreenContext& gl) {
    std::string error;
    const VideoOptions& options = job.options;
    if (!OpenOffscreenContext(options.width, options.height, 0, gl, error)) {
        return Fail(kExitNoScene, "no OpenGL context: " + error);
    }
    const auto* renderer = reinterpret_cast<const char*>(glGetString(GL_RENDERER));
    job.renderer = renderer != nullptr ? renderer : "an unknown renderer";
    job.antialias = options.antialiasGiven ? options.antialias : DefaultAntialiasing(renderer);
    // The number of samples is fixed when a context is made, so multisampling needs a new one. The
    // renderer's name was copied into the job and outlives the first.
    if (job.antialias == Antialiasing::kMultisample) {
        CloseOffscreenContext(gl);
        if (!OpenOffscreenContext(options.width, options.height, 4, gl, error)) {
            return Fail(kExitNoScene, "no OpenGL context: " + error);
        }
    }
    return 0;
}

// For tests and benchmarks: the drawn frames, raw, top row first, to a file or a pipe.
int RawFrames(Job& job) {
    const VideoOptions& options = job.options;
    FrameOutput output;
    std::string error;
    if (!OpenFrameOutput(options.rawFrames, output, error)) {
        return Fail(kExitBadInput, error);
    }
    OffscreenContext gl;
    if (const int status = OpenContext(job, gl); status != 0) {
        return status;
    }
    if (const int status = SetUpScene(job, job.videos.front()); status != 0) {
        ReleaseShow(show);
        CloseOffscreenContext(gl);
        return status;
    }
    HeardSong heard;
    if (!heard.Open(job.song, options.normalize, error)) {
        return Fail(kExitBadInput, "cannot use the song " + job.songNamed + ": " + error);
    }
    waveformChannels = heard.Channels();
    const int channels = options.transparent ? 4 : 3;
    const GLenum format = options.transparent ? GL_RGBA : GL_RGB;
    glPixelStorei(GL_PACK_ALIGNMENT, 1);
    bool readerGone = false;
    const auto consume = [&](const unsigned char* pixels, long long, std::string& why) {
        const FrameView frame =
            FrameView::BottomUp(pixels, options.width, options.height, channels);
        // The top row plus height - 1 strides is the bottom row, which is where the buffer from GL
        // begins, so WriteFrame gets the pixels in GL's order.
        const WriteOutcome outcome =
            WriteFrame(output, frame.top + frame.stride * (frame.height - 1), frame.width,
                       frame.height, channels, why);
        // Set behind the pipeline and read after it has ended; it tells a reader that left, which
        // has its own exit status, from a failed write.
        readerGone = outcome == WriteOutcome::ReaderGone;
        return outcome == WriteOutcome::Written;
    };
    const auto start = std::chrono::steady_clock::now();
    long long written = 0;
    bool ok = true;
    int stopped = 0;
    {
        DrawnFrames frames(job, channels,
                           static_cast<std::size_t>(options.width) * options.height * channels,
                           consume);
        FramePipeline& pipeline = frames.Input();
        for (long long i = 0; i < job.frames; ++i) {
            if ((stopped = StopSignal()) != 0) {
                break;
            }
            heard.FillBlock(i * job.rate / options.framesPerSecond, waveform);
            DrawFrame(i, options.framesPerSecond);
            unsigned char* pixels = pipeline.NextBuffer();
            if (pixels == nullptr) {
                break;
            }
            ReadFrame(gl, format, pixels);
            pipeline.Submit();
        }
        // Also gives the number of frames written, which the messages use; fewer than were drawn
        // when the writing stopped early.
        ok = frames.Finish(written, error);
    }
    const double seconds =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    ReleaseShow(show);
    CloseOffscreenContext(gl);
    CloseFrameOutput(output);
    // A signal is reported ahead of a write failure, since stopping the run often ends the reader
    // as well.
    if (stopped != 0) {
        return Interrupted(stopped);
    }
    if (!ok) {
        if (readerGone) {
            return Fail(kExitReaderGone, "the reader of the frames went away after " +
                                             std::to_string(written) + " frames");
        }
        return Fail(kExitBadInput, error);
    }
    // Goes to standard error, because standard output may be carrying the frames.
    std::fprintf(stderr, "rendered %lld frames at %.1f frames per second, antialiasing %s\n",
                 written, seconds > 0.0 ? written / seconds : 0.0, AntialiasingName(job.antialias));
    return 0;
}

// The frames drawn elsewhere (the stand-in host with the DLL), read from a stream of PPM
// images, through the same encoders and outputs.
int VideoFromFrames(Job& job, OutputFolder& out, std::vector<std::string>& summary) {
    const VideoOptions& options = job.options;
    const std::string name = job.videos.front().name;
    std::string error;
    PpmStream stream;
    if (!stream.Open(options.framesFrom, error)) {
        return Fail(kExitBadInput, error);
    }
    // The first frame gives the size; odd sides lose their last row or column, which
    // yuv420p needs.
    if (!stream.Next(error)) {
        // A signal can cut the read short, and then counts as an interruption and not as a broken
        // stream.
        if (const int stopped = StopSignal(); stopped != 0) {
            return Interrupted(stopped);
        }
        return Fail(kExitBadInput, "--frames-from " + options.framesFrom + ": " + error);
    }
    // Clears the lowest bit: 641 becomes 640, and 480 stays.
    const int width = stream.Width() & ~1;
    const int height = stream.Height() & ~1;
    VideoOutputs made;
    if (!NewVideoOutputs(out, name, "mp4", made, error)) {
        return Fail(kExitBadInput, error);
    }
    VideoFile video;
    PreviewGif preview;
    if (!video.Open(made.video, VideoSettings{width, height, options.framesPerSecond, false},
                    job.song, error) ||
        !preview.Open(made.preview, width, height, options.framesPerSecond, false, error)) {
        return Fail(kExitBadInput, error);
    }
    const long long every = (job.frames + kStillsPerVideo - 1) / kStillsPerVideo;
    const long long previewFrames = std::min<long long>(
        job.frames, static_cast<long long>(kPreviewSeconds) * options.framesPerSecond);
    ProgressLine progress(name, job.frames, stdout);
    const auto start = std::chrono::steady_clock::now();
    for (long long i = 0; i < job.frames; ++i) {
        if (const int stopped = StopSignal(); stopped != 0) {
            progress.Break();
            return Interrupted(stopped);
        }
        // Frame 0 was read above for its size, so reading starts with frame 1.
        if (i > 0 && !stream.Next(error)) {
            progress.Break();
            // A signal also cuts a read short.
            if (const int stopped = StopSignal(); stopped != 0) {
                return Interrupted(stopped);
            }
            return Fail(kExitBadInput, "the frames ended after " + std::to_string(i) + " of " +
                                           std::to_string(job.frames) + ": " + error);
        }
        // The stride follows the stream's own width, not the trimmed one: a frame 641 wide has
        // rows of 1923 bytes, of which the encoders see the first 1920.
        const FrameView frame{stream.Pixels(), static_cast<std::ptrdiff_t>(stream.Width()) * 3,
                              width, height, 3};
        // Encoded on this thread, without a pipeline. The preview takes its frames from the start
        // of the song and is finished together with the video.
        if (!video.AddFrame(frame, error) || (i < previewFrames && !preview.Add(frame, i, error))) {
            progress.Break();
            return Fail(kExitBadInput, "the " + name + " video could not be made: " + error);
        }
        if (every > 0 && i % every == 0) {
            char still[32];
            std::snprintf(still, sizeof still, "/frame_%05lld.png", i);
            if (!WritePng(made.stills + still, frame, error)) {
                return Fail(kExitBadInput, error);
            }
        }
        progress.Update(i + 1);
    }
    if (!video.Finish(error) || !preview.Finish(error)) {
        progress.Break();
        return Fail(kExitBadInput, "the " + name + " video could not be made: " + error);
    }
    progress.Done();
    if (!out.Commit(made.video, name + ".mp4", error) ||
        !out.Commit(made.preview, "preview-" + name + ".gif", error) ||
        !out.Commit(made.stills, "stills/" + name, error)) {
        return Fail(kExitBadInput, error);
    }
    const double seconds =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    char line[512];
    std::snprintf(line, sizeof line,
                  "%s: %s, %lld frames at %d fps, the plug-in's window (%dx%d), made at %.1f "
                  "frames per second",
                  name.c_str(), out.PathOf(name + ".mp4").c_str(), job.frames,
                  options.framesPerSecond, width, height, seconds > 0 ? job.frames / seconds : 0.0);
    summary.emplace_back(line);
    return 0;
}

// An empty path stays empty, so it still means that nothing was given.
std::string Absolute(const std::string& path) {
    return path.empty() || path[0] == '/' ? path : (fs::current_path() / path).string();
}

// Decides what kind of run it is. The paths are settled first; a model's listing ends the run
// before the song is touched, the heard WAV before the game folder is, and raw frames before an
// output folder is opened. What remains checks its inputs against its outputs, makes the videos
// and writes the summary last.
int Run(Job& job) {
    VideoOptions& options = job.options;
    job.extension = options.transparent ? "webm" : "mp4";
    const std::string data = DataFolder();
    if (options.song.empty()) {
        job.song = data + "/song.wav";
        job.songNamed = "the demo song";
    } else {
        job.song = Absolute(options.song);
        job.songNamed = options.song;
    }
    if (options.gameFolder.empty()) {
        job.game = data;
        // Worded to follow "cannot use the game folder " in the messages.
        job.gameNamed = "of the demo characters " + data;
    } else {
        job.game = Absolute(options.gameFolder);
        job.gameNamed = options.gameFolder;
    }
    job.videos = VideosOf(options);
    if (!options.info.empty()) {
        return Info(job);
    }
    std::string error;
    if (const int status = CheckSong(job); status != 0) {
        return status;
    }
    if (!options.heardWav.empty()) {
        // Standard output then carries only the number of frames, for a program that reads it.
        if (!WriteHeardWav(job.song, options.normalize, options.heardWav, error)) {
            return Fail(kExitBadInput, error);
        }
        std::printf("%lld\n", job.frames);
        return 0;
    }
    // Frames drawn elsewhere need no models, so the game folder is not looked at.
    if (options.framesFrom.empty()) {
        if (const int status = CheckGame(job); status != 0) {
            return status;
        }
        if (const int status = CheckModels(job); status != 0) {
            return status;
        }
    }
    if (!options.rawFrames.empty()) {
        return RawFrames(job);
    }
    const std::string outNamed = options.outFolder.empty() ? kDefaultOutFolder : options.outFolder;
    const std::string outPath = Absolute(outNamed);
    // Must come before the output folder is opened, since a refused run should leave nothing
    // behind.
    if (const int status = CheckInputsAreNotOutputs(job, outPath); status != 0) {
        return status;
    }
    OutputFolder out;
    if (!out.Open(outPath, outNamed, error)) {
        return Fail(kExitBadInput, error);
    }
    char songLine[512];
    // The text of the size is a temporary; it lives until the call returns, long enough for
    // snprintf to copy it.
    std::snprintf(
        songLine, sizeof songLine,
        "song: %s, %.2f s at %d Hz: %lld frames at %d fps per character, %s\n",
        job.songNamed.c_str(), job.seconds, job.rate, job.frames, options.framesPerSecond,
        options.framesFrom.empty()
            ? (std::to_string(options.width) + "x" + std::to_string(options.height)).c_str()
            : "the plug-in's window");
    std::fputs(songLine, stdout);
    if (options.normalize) {
        std::puts("the mouth follows the song normalised by FFmpeg's loudnorm; the soundtrack is "
                  "the song as it is");
    }
    // A song at 37800 Hz is announced as resampled to 44100; one at 44100 gives no line.
    if (!options.transparent && AacSoundRate(job.rate) != job.rate) {
        std::printf("the videos' sound is resampled from %d Hz to %d Hz, since AAC does not "
                    "carry %d Hz\n",
                    job.rate, AacSoundRate(job.rate), job.rate);
    }
    // Shown before the long work starts, even when standard output is a pipe and would hold it
    // back.
    std::fflush(stdout);
    std::vector<std::string> summary;
    if (!options.framesFrom.empty()) {
        if (const int status = VideoFromFrames(job, out, summary); status != 0) {
            return status;
        }
    } else {
        OffscreenContext gl;
        if (const int status = OpenContext(job, gl); status != 0) {
            return status;
        }
        DocsPictures docs;
        for (std::size_t k = 0; k < job.videos.size(); ++k) {
            std::printf("== %s\n", job.videos[k].name.c_str());
            std::fflush(stdout);
            // Only the first video collects the loudest frame and the drawing time.
            const int status = MakeVideo(job, job.videos[k], gl, out, summary,
                                         options.docs && k == 0 ? &docs : nullptr);
            if (status != 0) {
                CloseOffscreenContext(gl);
                return status;
            }
        }
        // Ends in "(as asked)", or in "(the default with" and the renderer's name when the options
        // left the choice open.
        summary.push_back(std::string("antialiasing: ") + AntialiasingName(job.antialias) +
                          (options.antialiasGiven ? " (as asked)" : " (the default with ") +
                          (options.antialiasGiven ? "" : job.renderer + ")"));
        if (options.docs) {
            std::puts("== at rest and singing (silent and loud input at the same animation time)");
            std::fflush(stdout);
            // Comes after the videos and shares their context; it replaces the show and the
            // waveform for its own scenes.
            if (const int status = MakeRestAndSinging(job, gl, out); status != 0) {
                CloseOffscreenContext(gl);
                return status;
            }
            // The loudest frame was kept in the format it was read back in, alpha included when
            // transparent.
            const int channels = options.transparent ? 4 : 3;
            const std::string temporary = out.NewFile("singing-hd.jpg", error);
            if (temporary.empty() ||
                !WriteJpeg(temporary,
                           FrameView::BottomUp(docs.loudest.data(), options.width, options.height,
                                               channels),
                           error) ||
                !out.Commit(temporary, "singing-hd.jpg", error)) {
                CloseOffscreenContext(gl);
                return Fail(kExitBadInput, error);
            }
            char line[256];
            std::snprintf(line, sizeof line,
                          "the renderer alone at %dx%d: %.1f frames per second (drawing and "
                          "reading back)",
                          options.width, options.height,
                          docs.drawingSeconds > 0 ? docs.drawnFrames / docs.drawingSeconds : 0.0);
            summary.emplace_back(line);
            summary.push_back("the README's HD still: " + out.PathOf("singing-hd.jpg") + " (" +
                              job.videos.front().name + " at the song's loudest moment)");
        }
        CloseOffscreenContext(gl);
    }
    // Videos that are already complete stay in place; only the summary is left unwritten.
    if (const int stopped = StopSignal(); stopped != 0) {
        return Interrupted(stopped);
    }
    std::string text;
    for (const std::string& line : summary) {
        text += line + "\n";
    }
    if (!WriteTextFile(out, "summary.txt", text, error)) {
        return Fail(kExitBadInput, error);
    }
    // Compares the song's own length with the preview's, to word the line about the previews.
    const bool whole = job.seconds <= kPreviewSeconds;
    std::puts("== outputs");
    for (const Video& video : job.videos) {
        std::printf(
            "video:    %s\n",
            out.PathOf(video.name + "." + (options.framesFrom.empty() ? job.extension : "mp4"))
                .c_str());
    }
    for (const Video& video : job.videos) {
        std::printf("preview:  %s (%s)\n", out.PathOf("preview-" + video.name + ".gif").c_str(),
                    whole ? "the whole song" : "the first 10 s");
    }
    std::printf("stills:   %s/stills/<character>/frame_*.png (%d through the song)\n",
                out.Path().c_str(), kStillsPerVideo);
    // These pictures need the drawing code, so a run on frames from elsewhere does not list them.
    if (options.docs && options.framesFrom.empty()) {
        std::printf("at rest and singing: %s\n", out.PathOf("rest-and-singing.png").c_str());
    }
    std::printf("summary:  %s\n", out.PathOf("summary.txt").c_str());
    std::fputs(text.c_str(), stdout);
    return 0;
}

} // namespace

int main(int argc, char** argv) {
    // A reader of raw frames that goes away is seen as EPIPE on the next write.
    std::signal(SIGPIPE, SIG_IGN);
    // Set up before the options are read, so that a signal from here on is noted and answered by
    // the loops' own checks.
    CatchStopSignals();
    // FFmpeg's libraries keep quiet: what went wrong is said in the program's own one line.
    av_log_set_level(AV_LOG_QUIET);
    Job job;
    std::string error;
    switch (ParseVideoOptions(argc, argv, std::getenv("TOBBLE_DEMO_FPS"), job.options, error)) {
    case OptionsOutcome::Help: {
        std::string usage = kVideoUsage;
        const std::string marker = "DEFAULT_OUT";
        // The usage text has to contain the marker: without it `find` gives npos and `replace`
        // throws.
        usage.replace(usage.find(marker), marker.size(), std::string("./") + kDefaultOutFolder);
        std::fputs(usage.c_str(), stdout);
        return 0;
    }
    case OptionsOutcome::Version:
        std::printf("tobble-video %s\n", TOBBLE_VIDEO_VERSION);
        return 0;
    case OptionsOutcome::Bad:
        return Fail(kExitBadInput, error);
    case OptionsOutcome::Run:
        break;
    }
    return Run(job);
}
