// tobble_render: the plug-in's drawing, natively and offscreen, at any size. Sets the three
// characters up as start-up does, then drives each video frame as the player's render call
// does, with the waveform and clock of the stand-in host's repeatable runs, and writes the
// raw pixels out (for FFmpeg).

#include <chrono>
#include <csignal>
#include <cstdio>
#include <string>

#include "audio/frame_feed.h"
#include "audio/wav_file.h"
#include "game/game_folder.h"
#include "game/member_source.h"
#include "model/gl_api.h"
#include "model/model_instance.h"
#include "renderer/clock_ticks.h"
#include "renderer/frame_output.h"
#include "renderer/frame_writer.h"
#include "renderer/offscreen_context.h"
#include "renderer/render_options.h"
#include "scene/character_setup.h"
#include "scene/character_table.h"
#include "scene/gl_state.h"
#include "scene/loudness.h"
#include "scene/scene_frame.h"

namespace {

constexpr int kExitBadInput = 1;
constexpr int kExitNoScene = 2;
constexpr int kExitReaderGone = 3;

int Fail(int status, const std::string& message) {
    std::fprintf(stderr, "tobble_render: error: %s\n", message.c_str());
    return status;
}

// What a run reads before it draws: the song, the sound that drives the mouth, the game.
struct RunInputs {
    WavAudio song;
    WavAudio loudness;
    bool ownLoudness = false;
    GameFolder game;
    const WavAudio& Voice() const { return ownLoudness ? loudness : song; }
};

// 0, or the exit status after the message.
int ReadInputs(const RenderOptions& options, RunInputs& inputs) {
    std::string error;
    if (!ReadWavFile(options.wavPath, inputs.song, error)) {
        return Fail(kExitBadInput, "--wav " + options.wavPath + ": " + error);
    }
    inputs.ownLoudness = !options.loudnessWav.empty();
    if (inputs.ownLoudness && !ReadWavFile(options.loudnessWav, inputs.loudness, error)) {
        return Fail(kExitBadInput, "--loudness-wav " + options.loudnessWav + ": " + error);
    }
    if (!FindGameFolder(options.gameFolder, inputs.game, error)) {
        return Fail(kExitBadInput, "--game " + options.gameFolder + ": " + error);
    }
    return 0;
}

SceneLook LookOf(const RenderOptions& options) {
    return {options.red,       options.green,    options.blue,
            options.character, options.head - 1, options.mouth};
}

// GL prepared for the picture and the characters loaded from the game folder, as start-up
// does; 0 or the exit status.
int SetUpScene(const RenderOptions& options, const GameFolder& game, const SceneLook& look) {
    SetClockTicks(FrameTicks(0, options.framesPerSecond));
    PrepareDrawing(options.width, options.height);
    if (!OpenGameMembers(game, nullptr)) {
        return Fail(kExitNoScene, "cannot read the archive " + game.archivePath);
    }
    SetUpCharacters(look);
    if (!characterInstances[options.character].usable) {
        const CharacterRow& row = kCharacterTable[options.character];
        return Fail(kExitNoScene, std::string("the ") + row.name + "'s model " + row.memberFile +
                                      " is missing or unusable in " + options.gameFolder);
    }
    return 0;
}

// Draws every frame, each moved by its waveform and clock reading, and hands it to the writer
// until the writer stops.
void RenderFrames(const RenderOptions& options, const RunInputs& inputs, const SceneLook& look,
                  OffscreenContext& gl, FrameWriter& writer) {
    const WavAudio& voice = inputs.Voice();
    FrameFeed feed;
    feed.source = FeedSource::Audio;
    feed.audio = &voice;
    feed.sampleRate = voice.sampleRate;
    feed.channelCount = voice.channelCount;
    feed.framesPerSecond = options.framesPerSecond;
    std::int8_t waveform[kWaveformChannels][kWaveformLength] = {};
    const WaveformBlock block{voice.channelCount, waveform};

    const double fps = options.framesPerSecond;
    const long long frames = options.frames >= 0 ? options.frames : FramesOfSong(inputs.song, fps);
    const GLenum format = options.transparent ? GL_RGBA : GL_RGB;
    glPixelStorei(GL_PACK_ALIGNMENT, 1);
    for (long long i = 0; i < frames; ++i) {
        FillFrameWaveform(feed, i, waveform);
        SetClockTicks(FrameTicks(i, fps));
        const float elapsed = AdvanceClock();
        StepCharacter(look, block, elapsed);
        DrawScene(look);
        unsigned char* pixels = writer.NextBuffer();
        if (pixels == nullptr) {
            break; // the writer has stopped
        }
        ReadFrame(gl, format, pixels);
        writer.Submit();
    }
}

// The writer's outcome as the exit status, with its message; rendered counts the frames out.
int FinishWriting(FrameWriter& writer, long long& rendered) {
    std::string error;
    switch (writer.Finish(rendered, error)) {
    case WriteOutcome::Written:
        return 0;
    case WriteOutcome::ReaderGone:
        return Fail(kExitReaderGone, "the reader of the frames went away after " +
                                         std::to_string(rendered) + " frames");
    case WriteOutcome::Failed:
        break;
    }
    return Fail(kExitBadInput, error);
}

int Run(const RenderOptions& options) {
    RunInputs inputs;
    if (const int status = ReadInputs(options, inputs); status != 0) {
        return status;
    }
    std::string error;
    FrameOutput output;
    if (!OpenFrameOutput(options.videoOut, output, error)) {
        return Fail(kExitBadInput, error);
    }
    OffscreenContext gl;
    const int samples = options.antialias > 1 ? options.antialias : 0;
    if (!OpenOffscreenContext(options.width, options.height, samples, gl, error)) {
        return Fail(kExitNoScene, "no OpenGL context: " + error);
    }
    const SceneLook look = LookOf(options);
    if (const int status = SetUpScene(options, inputs.game, look); status != 0) {
        CloseOffscreenContext(gl);
        return status;
    }
    // Start-up draws its frame before the first render; the video starts with that render.
    DrawScene(look);

    const auto start = std::chrono::steady_clock::now();
    FrameWriter writer(output, options.width, options.height, options.transparent ? 4 : 3);
    RenderFrames(options, inputs, look, gl, writer);
    long long rendered = 0;
    const int status = FinishWriting(writer, rendered);
    const double seconds =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    ReleaseScene();
    CloseOffscreenContext(gl);
    CloseFrameOutput(output);
    if (status == 0) {
        std::fprintf(stderr, "rendered %lld frames at %.1f frames per second\n", rendered,
                     seconds > 0.0 ? rendered / seconds : 0.0);
    }
    return status;
}

// A path below the game folder as the folder's own names spell it.
std::string BelowGame(const std::string& game, const std::string& path) {
    return path.size() > game.size() && path.compare(0, game.size(), game) == 0
               ? path.substr(game.size() + 1)
               : path;
}

// --check-game: 0 when the folder holds each character's model, else 1 with the reason on
// standard output; no GL is needed, as nothing is loaded.
int CheckGame(const RenderOptions& options) {
    std::string game = options.gameFolder;
    while (game.size() > 1 && game.back() == '/') {
        game.pop_back();
    }
    GameFolder found;
    std::string reason;
    if (!FindGameFolder(game, found, reason)) {
        std::printf("%s\n", reason == "cannot read the folder"
                                ? "cannot read the folder"
                                : "it holds neither valve/pak0.pak nor valve/models/");
        return 1;
    }
    if (!OpenGameMembers(found, nullptr)) {
        std::printf("%s is not a PACK archive\n", BelowGame(game, found.archivePath).c_str());
        return 1;
    }
    const std::string models = FolderEntryNamed(found.valveFolder, "models", true);
    int status = 0;
    for (const int character : options.checkedCharacters) {
        const CharacterRow& row = kCharacterTable[character];
        if (HasGameMember(row.memberFile)) {
            continue;
        }
        if (!found.archivePath.empty()) {
            std::printf("its %s has no %s, the %s\n", BelowGame(game, found.archivePath).c_str(),
                        row.memberFile, row.name);
        } else {
            const std::string file = std::string(row.memberFile).substr(sizeof "models/" - 1);
            std::printf("it has no %s/%s/%s, the %s\n", BelowGame(game, found.valveFolder).c_str(),
                        models.empty() ? "models" : models.c_str(), file.c_str(), row.name);
        }
        status = 1;
        break;
    }
    CloseMembers();
    ReleaseScene();
    return status;
}

} // namespace

int main(int argc, char** argv) {
    // A reader that goes away is seen as EPIPE on the next write, not as a signal.
    std::signal(SIGPIPE, SIG_IGN);
    RenderOptions options;
    std::string error;
    switch (ParseRenderOptions(argc, argv, options, error)) {
    case OptionsOutcome::Help:
        std::fputs(kRenderUsage, stdout);
        return 0;
    case OptionsOutcome::ListCharacters:
        for (const CharacterRow& row : kCharacterTable) {
            std::printf("%s\n", row.name);
        }
        return 0;
    case OptionsOutcome::CheckGame:
        return CheckGame(options);
    case OptionsOutcome::Bad:
        return Fail(kExitBadInput, error);
    case OptionsOutcome::Run:
        break;
    }
    return Run(options);
}
