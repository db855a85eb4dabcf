#pragma once
// The renderer's command line: "--option value" pairs, every value checked before anything
// runs.

#include <cstdint>
#include <optional>
#include <string>

#include "renderer/antialiasing.h"

struct RenderOptions {
    std::string gameFolder;  // the folder that holds valve/
    std::string wavPath;     // the song
    std::string loudnessWav; // the WAV whose waveform drives the mouth; empty: the song
    std::string videoOut;    // a file, or "-" for standard output
    int character = -1;      // 0 scientist, 1 guard, 2 g-man
    int width = 1920;
    int height = 1080;
    int framesPerSecond = 30;
    long long frames = -1; // -1: the song's length
    int red = 0;
    int green = 128;
    int blue = 128;
    int head = 1;  // 1..4
    int mouth = 3; // 0..9
    // The samples a pixel when multisampling.
    int antialias = 4;
    // How the picture is antialiased; none given: the default for the GL renderer.
    std::optional<Antialiasing> antialiasing;
    bool transparent = false;
};

inline constexpr int kSmallestSide = 64;
inline constexpr int kLargestSide = 3840;

// The characters by the plug-in's model setting: 0 scientist, 1 guard, 2 g-man.
inline constexpr const char* kCharacterNames[3] = {"scientist", "guard", "g-man"};

enum class OptionsOutcome {
    Run,
    Help,
    Bad, // error holds one line naming the value and why
};

extern const char kRenderUsage[];

OptionsOutcome ParseRenderOptions(int argc, const char* const* argv, RenderOptions& options,
                                  std::string& error);
