// tobble_render: the plug-in's drawing, natively and offscreen, at any size. Sets the three
// characters up as start-up does, then drives each video frame as the player's render call
// does, with the waveform and clock of the stand-in host's repeatable runs, and writes the
// raw pixels out (for FFmpeg).

#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "archive/archive_opening.h"
#include "archive/pak_archive.h"
#include "audio/frame_feed.h"
#include "audio/wav_file.h"
#include "display/gl_state.h"
#include "display/scene_frame.h"
#include "gamefiles/member_source.h"
#include "model/gl_api.h"
#include "model/model_instance.h"
#include "model/model_loading.h"
#include "platform/clock_ticks.h"
#include "plugin/character_scene.h"
#include "plugin/plugin_records.h"
#include "renderer/antialiasing.h"
#include "renderer/edge_smoothing.h"
#include "renderer/frame_output.h"
#include "renderer/frame_writer.h"
#include "renderer/game_folder.h"
#include "renderer/offscreen_context.h"
#include "renderer/render_options.h"
#include "settings/plugin_settings.h"

namespace {

constexpr int kExitBadInput = 1;
constexpr int kExitNoScene = 2;
constexpr int kExitReaderGone = 3;

int Fail(int status, const std::string& message) {
    std::fprintf(stderr, "tobble_render: error: %s\n", message.c_str());
    return status;
}

// The record through which the player hands each frame's waveform to the plug-in.
PluginModule module{};

// Loads the characters from the game folder, as start-up does; 0 or the exit status.
int SetUpCharacters(const RenderOptions& options, const GameFolder& game) {
    if (game.archivePath.empty()) {
        OpenLooseMembers(game.valveFolder.c_str());
    } else {
        if (OpenArchive(nullptr, game.archivePath.c_str()) != 0) {
            return Fail(kExitNoScene, "cannot read the archive " + game.archivePath);
        }
        OpenArchiveMembers();
    }
    LoadCharacters();
    CloseMembers();
    P_ClosePak();
    if (!characterInstances[options.character].usable) {
        return Fail(kExitNoScene, std::string("the ") + kCharacterNames[options.character] +
                                      "'s model " + CharacterModelPath(options.character) +
                                      " is missing or unusable in " + options.gameFolder);
    }
    PrepareStartUpScene();
    return 0;
}

int Run(const RenderOptions& options) {
    WavAudio song;
    std::string error;
    if (!ReadWavFile(options.wavPath, song, error)) {
        return Fail(kExitBadInput, "--wav " + options.wavPath + ": " + error);
    }
    WavAudio loudness;
    const bool ownLoudness = !options.loudnessWav.empty();
    if (ownLoudness && !ReadWavFile(options.loudnessWav, loudness, error)) {
        return Fail(kExitBadInput, "--loudness-wav " + options.loudnessWav + ": " + error);
    }
    const WavAudio& voice = ownLoudness ? loudness : song;
    GameFolder game;
    if (!FindGameFolder(options.gameFolder, game, error)) {
        return Fail(kExitBadInput, error);
    }
    FrameOutput output;
    if (!OpenFrameOutput(options.videoOut, output, error)) {
        return Fail(kExitBadInput, error);
    }

    OffscreenContext gl;
    // Without a choice, the GL renderer decides: the context is opened again with samples
    // when it is a graphics card's.
    Antialiasing method = options.antialiasing.value_or(Antialiasing::kNone);
    const auto open = [&] {
        const int samples = method == Antialiasing::kMultisample ? options.antialias : 0;
        return OpenOffscreenContext(options.width, options.height, samples, gl, error);
    };
    if (!open()) {
        return Fail(kExitNoScene, "no OpenGL context: " + error);
    }
    if (!options.antialiasing) {
        method = DefaultAntialiasing(reinterpret_cast<const char*>(glGetString(GL_RENDERER)));
        if (method == Antialiasing::kMultisample) {
            CloseOffscreenContext(gl);
            if (!open()) {
                return Fail(kExitNoScene, "no OpenGL context: " + error);
            }
        }
    }

    pluginSettings.size.store(1);
    pluginSettings.model.store(options.character);
    pluginSettings.head.store(options.head - 1);
    pluginSettings.mouth.store(options.mouth);
    pluginSettings.red.store(options.red);
    pluginSettings.green.store(options.green);
    pluginSettings.blue.store(options.blue);

    const double fps = options.framesPerSecond;
    SetClockTicks(FrameTicks(0, fps));
    glViewport(0, 0, options.width, options.height);
    InitGLState();
    SetStartUpProjection(double(options.width) / double(options.height));
    if (const int status = SetUpCharacters(options, game); status != 0) {
        CloseOffscreenContext(gl);
        return status;
    }
    // Start-up draws its frame before the first render; the video starts with that render.
    DrawSceneFrame();

    module.sampleRate = voice.sampleRate;
    module.channelCount = voice.channelCount;
    FrameFeed feed;
    feed.source = FeedSource::Audio;
    feed.audio = &voice;
    feed.sampleRate = voice.sampleRate;
    feed.channelCount = voice.channelCount;
    feed.framesPerSecond = fps;

    const long long frames = options.frames >= 0 ? options.frames : FramesOfSong(song, fps);
    const int bytesPerPixel = options.transparent ? 4 : 3;
    const GLenum format = options.transparent ? GL_RGBA : GL_RGB;
    glPixelStorei(GL_PACK_ALIGNMENT, 1);
    // Edge smoothing reads the frame as drawn and writes the smoothed one into the writer's
    // buffer, over the box around the character (and a margin for the pixels just outside).
    const bool smoothing = method == Antialiasing::kEdgeSmoothing;
    const std::size_t frameBytes =
        static_cast<std::size_t>(options.width) * options.height * bytesPerPixel;
    std::vector<unsigned char> drawn(smoothing ? frameBytes : 0);
    const std::uint8_t background[3] = {static_cast<std::uint8_t>(options.red),
                                        static_cast<std::uint8_t>(options.green),
                                        static_cast<std::uint8_t>(options.blue)};

    const auto start = std::chrono::steady_clock::now();
    FrameWriter writer(output, options.width, options.height, bytesPerPixel);
    for (long long i = 0; i < frames; ++i) {
        FillFrameWaveform(feed, i, module.waveformData);
        SetClockTicks(FrameTicks(i, fps));
        StepScene(&module);
        DrawSceneFrame();
        unsigned char* pixels = writer.NextBuffer();
        if (pixels == nullptr) {
            break; // the writer has stopped
        }
        if (smoothing) {
            ReadFrame(gl, format, drawn.data());
            std::memcpy(pixels, drawn.data(), frameBytes);
            const PixelBox box = ForegroundBox(drawn.data(), options.width, options.height,
                                               bytesPerPixel, background, 2);
            SmoothEdges(drawn.data(), pixels, options.width, options.height, bytesPerPixel, box);
        } else {
            ReadFrame(gl, format, pixels);
        }
        writer.Submit();
    }
    long long rendered = 0;
    int status = 0;
    switch (writer.Finish(rendered, error)) {
    case WriteOutcome::Written:
        break;
    case WriteOutcome::ReaderGone:
        status = Fail(kExitReaderGone, "the reader of the frames went away after " +
                                           std::to_string(rendered) + " frames");
        break;
    case WriteOutcome::Failed:
        status = Fail(kExitBadInput, error);
        break;
    }
    const double seconds =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    for (ModelInstance& character : characterInstances) {
        ReleaseCharacter(character);
    }
    P_ReleaseDirectory();
    CloseOffscreenContext(gl);
    CloseFrameOutput(output);
    if (status == 0) {
        std::fprintf(stderr, "rendered %lld frames at %.1f frames per second\n", rendered,
                     seconds > 0.0 ? rendered / seconds : 0.0);
    }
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
    case OptionsOutcome::Bad:
        return Fail(kExitBadInput, error);
    case OptionsOutcome::Run:
        break;
    }
    return Run(options);
}
