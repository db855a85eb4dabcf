#pragma once
// tobble-video's command line: "--option value" or "--option=value", a song, and "--" before
// a song whose name starts with a dash. Every value is checked before anything is read or
// written; a bad one is refused with one line naming it.

#include <string>
#include <vector>

#include "renderer/antialiasing.h"
#include "scene/scene_show.h"

inline constexpr int kSmallestSide = 64;
inline constexpr int kLargestSide = 3840;

struct VideoOptions {
    std::string song;            // empty: the demo song
    std::string gameFolder;      // empty: the demo characters
    std::vector<int> characters; // rows of the character table, in the order asked for
    // The characters and models asked for (--character, --model), in the order asked for;
    // once parsed: the three when neither was given.
    std::vector<ShowSubject> subjects;
    ModelChoices choices;  // --sequence, --skin, --body of the models
    bool fit = false;      // the three framed from their extents too
    bool together = false; // all in one video, side by side
    std::string info;      // --info: a model to list instead of making videos
    int width = 1920;
    int height = 1080;
    int framesPerSecond = 30;
    int red = 0;
    int green = 128;
    int blue = 128;
    int head = 1;  // 1..4
    int mouth = 3; // 0..9
    bool transparent = false;
    bool normalize = false;
    bool docs = false;
    std::string outFolder; // empty: kDefaultOutFolder
    bool antialiasGiven = false;
    Antialiasing antialias = Antialiasing::kMultisample;
    std::string framesFrom; // a stream of PPM frames drawn elsewhere (the stand-in host)
    // For tests and benchmarks: raw frames (rgb24 or rgba, top row first) to a file or "-"
    // instead of the videos, and how many.
    std::string rawFrames;
    long long frames = -1; // -1: the song's length
    // For the stand-in host, which reads WAV files: the song as the character hears it, as
    // 16-bit PCM WAV, written to this path; the frame count is printed.
    std::string heardWav;
};

inline constexpr const char* kDefaultOutFolder = "tobble-videos";

enum class OptionsOutcome {
    Run,
    Help,
    Version,
    Bad, // error holds one line naming the value and why
};

extern const char kVideoUsage[];

// environmentFps: the value of TOBBLE_DEMO_FPS, or null when it is not set.
OptionsOutcome ParseVideoOptions(int argc, const char* const* argv, const char* environmentFps,
                                 VideoOptions& options, std::string& error);
