#pragma once
// The host's command line: "--name value" options and a few flags.

#include <string>

struct HostOptions {
    std::string dllPath;
    std::string wavPath;
    double framesPerSecond = 30.0;
    long long frames = -1; // -1: the length of the song (or kDefaultSeconds without one)
    std::string saveFolder;
    long long saveEvery = 1;
    std::string videoPath; // "-" is standard output
    bool help = false;
    bool fast = false;
    bool silence = false;
    bool loud = false;
    bool config = false;
    bool dismissBoxes = false;
    bool virtualClock = false;
};

// Length of a run without a song and without --frames.
inline constexpr double kDefaultSeconds = 3.0;

// Parses argv[1..]. On failure returns false with a one-line reason in error. "--help" ends
// the parsing at once with help set, whatever else is given.
bool ParseHostOptions(int argc, const char* const* argv, HostOptions& options, std::string& error);

extern const char kHostUsage[];
