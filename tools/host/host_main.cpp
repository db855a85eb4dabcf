// The stand-in host: loads a visualization library, lists its modules and drives the first
// one as the player does (start-up, one render per frame with the waveform of that moment,
// shutdown), all on this thread, pumping its messages between frames.

#include <windows.h>

#include <cmath>
#include <cstdio>
#include <string>

#include "audio/frame_feed.h"
#include "audio/wav_file.h"
#include "plugin/plugin_records.h"
#include "tools/host/box_closer.h"
#include "tools/host/frame_capture.h"
#include "tools/host/host_options.h"
#include "tools/host/png_file.h"
#include "tools/host/system_message.h"
#include "tools/host/video_stream.h"
#include "tools/host/virtual_clock.h"

namespace {

constexpr int kExitBadInput = 1;
constexpr int kExitPluginFailed = 2;
constexpr int kExitRenderFailed = 3;

// Bounds the module listing of a library whose query never returns null.
constexpr int kMostModules = 256;

bool stopRequested = false;

int Fail(int status, const std::string& message) {
    std::fprintf(stderr, "tobble_host: error: %s\n", message.c_str());
    return status;
}

// The host's own window: the plug-in's parent. Keys pressed in the output window are
// forwarded here; Escape ends the run.
LRESULT CALLBACK HostWindowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    if (message == WM_KEYDOWN && wParam == VK_ESCAPE) {
        stopRequested = true;
        return 0;
    }
    return DefWindowProcA(window, message, wParam, lParam);
}

HWND CreateHostWindow() {
    WNDCLASSA windowClass{};
    windowClass.lpfnWndProc = HostWindowProc;
    windowClass.hInstance = GetModuleHandleA(nullptr);
    windowClass.lpszClassName = "TobbleHost";
    RegisterClassA(&windowClass);
    return CreateWindowExA(0, "TobbleHost", "Singing Tobble host", WS_OVERLAPPEDWINDOW, 0, 0, 120,
                           80, nullptr, nullptr, GetModuleHandleA(nullptr), nullptr);
}

// Dispatches the waiting messages; false once the quit message arrives (the output window
// posts it when it is destroyed).
bool PumpMessages() {
    bool running = true;
    MSG message;
    while (PeekMessageA(&message, nullptr, 0, 0, PM_REMOVE)) {
        if (message.message == WM_QUIT) {
            running = false;
            continue;
        }
        TranslateMessage(&message);
        DispatchMessageA(&message);
    }
    return running;
}

double Seconds() {
    static LARGE_INTEGER frequency = [] {
        LARGE_INTEGER f;
        QueryPerformanceFrequency(&f);
        return f;
    }();
    LARGE_INTEGER now;
    QueryPerformanceCounter(&now);
    return static_cast<double>(now.QuadPart) / static_cast<double>(frequency.QuadPart);
}

// Waits until the given time, handling messages meanwhile; false once the quit message came.
bool WaitUntil(double deadline) {
    for (;;) {
        if (!PumpMessages()) {
            return false;
        }
        const double left = deadline - Seconds();
        if (left <= 0.0) {
            return true;
        }
        MsgWaitForMultipleObjectsEx(0, nullptr, static_cast<DWORD>(left * 1000.0) + 1, QS_ALLINPUT,
                                    MWMO_INPUTAVAILABLE);
    }
}

long long FramesToRun(const HostOptions& options, const WavAudio* audio) {
    if (options.frames >= 0) {
        return options.frames;
    }
    if (audio != nullptr) {
        return FramesOfSong(*audio, options.framesPerSecond);
    }
    return static_cast<long long>(std::ceil(kDefaultSeconds * options.framesPerSecond));
}

// Reads what the window shows; false after reporting why it cannot be read.
bool Capture(CapturedFrame& frame, const std::string& which) {
    std::string error;
    if (!CaptureCurrentFrame(frame, error)) {
        Fail(kExitBadInput, which + ": " + error);
        return false;
    }
    return true;
}

// Saves a frame as <folder>\<name>.
bool SaveFrame(const CapturedFrame& frame, const std::string& folder, const char* name) {
    const std::string path = folder + "\\" + name;
    if (!WritePngFile(path, frame.width, frame.height, frame.rgb)) {
        Fail(kExitBadInput, "cannot write " + path);
        return false;
    }
    return true;
}

// What the host reads and opens before it loads the library: the video stream, the song, the
// folder for saved frames.
struct HostInputs {
    VideoStream video;
    WavAudio audio;
    bool haveAudio = false;
};

// 0, or the exit status after the message.
int OpenInputs(const HostOptions& options, HostInputs& inputs) {
    // First, so that standard output carries nothing but frames when they go there.
    if (!options.videoPath.empty()) {
        std::string error;
        if (!OpenVideoStream(options.videoPath, inputs.video, error)) {
            return Fail(kExitBadInput, error);
        }
    }
    inputs.haveAudio = !options.wavPath.empty();
    if (inputs.haveAudio) {
        std::string error;
        if (!ReadWavFile(options.wavPath, inputs.audio, error)) {
            return Fail(kExitBadInput, error);
        }
        const WavAudio& audio = inputs.audio;
        std::printf("audio: %s, %d Hz, %d-bit, %d channel(s), %.2f s\n", options.wavPath.c_str(),
                    audio.sampleRate, audio.bitsPerSample, audio.channelCount, WavSeconds(audio));
    }
    if (!options.saveFolder.empty() && !CreateDirectoryA(options.saveFolder.c_str(), nullptr) &&
        GetLastError() != ERROR_ALREADY_EXISTS) {
        return Fail(kExitBadInput, "cannot create the folder " + options.saveFolder);
    }
    return 0;
}

// Loads the library, lists its modules and chooses the first; 0 or the exit status.
int LoadModule(const HostOptions& options, HMODULE& library, PluginModule*& chosen) {
    library = LoadLibraryA(options.dllPath.c_str());
    if (library == nullptr) {
        const DWORD code = GetLastError();
        return Fail(kExitPluginFailed, "cannot load the library " + options.dllPath + " (" +
                                           DescribeSystemError(code, options.dllPath) + ")");
    }
    using GetHeader = PluginHeader* (*)();
    const auto getHeader = reinterpret_cast<GetHeader>(
        reinterpret_cast<void (*)()>(GetProcAddress(library, "winampVisGetHeader")));
    if (getHeader == nullptr) {
        return Fail(kExitPluginFailed, options.dllPath + " has no winampVisGetHeader export");
    }
    PluginHeader* header = getHeader();
    if (header == nullptr || header->getModule == nullptr) {
        return Fail(kExitPluginFailed, "winampVisGetHeader gave no header with a module query");
    }
    std::printf("plug-in: \"%s\" (interface version 0x%x)\n",
                header->description ? header->description : "", header->version);
    chosen = nullptr;
    for (int index = 0; index < kMostModules; ++index) {
        PluginModule* module = header->getModule(index);
        if (module == nullptr) {
            break;
        }
        std::printf("module %d: \"%s\"\n", index, module->description ? module->description : "");
        if (chosen == nullptr) {
            chosen = module;
        }
    }
    if (chosen == nullptr) {
        return Fail(kExitPluginFailed, "the library offers no module");
    }
    std::fflush(stdout);
    return 0;
}

// The waveform each frame hands over: the song's, silence or the loud square wave.
FrameFeed FeedFor(const HostOptions& options, const HostInputs& inputs,
                  const PluginModule& module) {
    FrameFeed feed;
    feed.source = options.silence    ? FeedSource::Silence
                  : options.loud     ? FeedSource::Loud
                  : inputs.haveAudio ? FeedSource::Audio
                                     : FeedSource::Silence;
    feed.audio = inputs.haveAudio ? &inputs.audio : nullptr;
    feed.sampleRate = module.sampleRate;
    feed.channelCount = module.channelCount;
    feed.framesPerSecond = options.framesPerSecond;
    return feed;
}

struct FrameCounts {
    long long rendered = 0;
    long long renderFailures = 0;
    bool outputFailed = false;
};

// One render per frame, paced by the clock or as fast as possible, each frame saved or sent to
// the video as asked, until the frames are done, the window is closed or an output fails.
FrameCounts RunFrames(const HostOptions& options, HostInputs& inputs, PluginModule* chosen,
                      CapturedFrame& frame) {
    const FrameFeed feed = FeedFor(options, inputs, *chosen);
    const long long frames = FramesToRun(options, inputs.haveAudio ? &inputs.audio : nullptr);
    FrameCounts counts;
    const double start = Seconds();
    for (long long i = 0; i < frames && !stopRequested; ++i) {
        const bool running =
            options.fast ? PumpMessages() : WaitUntil(start + i / options.framesPerSecond);
        if (!running) {
            std::printf("the output window was closed after %lld frames\n", counts.rendered);
            break;
        }
        FillFrameWaveform(feed, i, chosen->waveformData);
        if (options.virtualClock) {
            SetVirtualTicks(FrameTicks(i, options.framesPerSecond));
        }
        const std::int32_t result = chosen->render(chosen);
        ++counts.rendered;
        if (result != 0) {
            ++counts.renderFailures;
            std::printf("render returned %d on frame %lld\n", result, i);
        }
        const bool save = !options.saveFolder.empty() && i % options.saveEvery == 0;
        if (!save && options.videoPath.empty()) {
            continue;
        }
        char name[32];
        std::snprintf(name, sizeof name, "frame_%05lld.png", i);
        if (!Capture(frame, "frame " + std::to_string(i)) ||
            (save && !SaveFrame(frame, options.saveFolder, name))) {
            counts.outputFailed = true;
            break;
        }
        std::string error;
        if (!options.videoPath.empty() && !WriteVideoFrame(inputs.video, frame, error)) {
            Fail(kExitBadInput, error);
            counts.outputFailed = true;
            break;
        }
    }
    const double wall = Seconds() - start;
    std::printf("rendered %lld frames in %.3f s: %.1f frames per second\n", counts.rendered, wall,
                wall > 0.0 ? counts.rendered / wall : 0.0);
    std::printf("render returned non-zero on %lld frames\n", counts.renderFailures);
    return counts;
}

int Run(const HostOptions& options) {
    HostInputs inputs;
    if (const int status = OpenInputs(options, inputs); status != 0) {
        return status;
    }
    HMODULE library = nullptr;
    PluginModule* chosen = nullptr;
    if (const int status = LoadModule(options, library, chosen); status != 0) {
        return status;
    }
    if (options.virtualClock) {
        std::string error;
        if (!UseVirtualClock(library, error)) {
            return Fail(kExitPluginFailed, error);
        }
        SetVirtualTicks(FrameTicks(0, options.framesPerSecond));
    }

    const HWND hostWindow = CreateHostWindow();
    chosen->parentWindow = hostWindow;
    chosen->libraryInstance = library;
    chosen->sampleRate = inputs.haveAudio ? inputs.audio.sampleRate : 44100;
    chosen->channelCount = inputs.haveAudio ? inputs.audio.channelCount : 2;
    if (options.dismissBoxes) {
        StartClosingBoxes();
    }

    if (options.config) {
        chosen->config(chosen);
        std::printf("configuration closed\n");
        return 0;
    }

    const std::int32_t started = chosen->init(chosen);
    if (started != 0) {
        return Fail(kExitPluginFailed, "init returned " + std::to_string(started));
    }

    // Start-up draws and presents the first frame itself, before any render.
    CapturedFrame frame;
    if (!options.saveFolder.empty() && !(Capture(frame, "the start-up frame") &&
                                         SaveFrame(frame, options.saveFolder, "frame_start.png"))) {
        chosen->quit(chosen);
        return kExitBadInput;
    }
    const FrameCounts counts = RunFrames(options, inputs, chosen, frame);

    chosen->quit(chosen);
    PumpMessages();
    StopClosingBoxes();
    DestroyWindow(hostWindow);
    PumpMessages();
    FreeLibrary(library);
    CloseVideoStream(inputs.video);
    if (counts.renderFailures > 0) {
        return kExitRenderFailed;
    }
    return counts.outputFailed ? kExitBadInput : 0;
}

} // namespace

int main(int argc, char** argv) {
    // Missing files and crashes are reported on the console, never in a system box.
    SetErrorMode(SEM_FAILCRITICALERRORS | SEM_NOGPFAULTERRORBOX | SEM_NOOPENFILEERRORBOX);
    setvbuf(stdout, nullptr, _IONBF, 0);
    HostOptions options;
    std::string error;
    if (!ParseHostOptions(argc, argv, options, error)) {
        std::fprintf(stderr, "tobble_host: error: %s\n%s", error.c_str(), kHostUsage);
        return kExitBadInput;
    }
    if (options.help) {
        std::fputs(kHostUsage, stdout);
        return 0;
    }
    return Run(options);
}
