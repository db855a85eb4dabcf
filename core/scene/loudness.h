#pragma once
// The loudness of each frame's waveform, smoothed over four frames, and the seconds clock.

#include "plugin/plugin_records.h"

struct LoudnessTracker {
    float levelHistory[4]; // oldest first
    float clockNow;
    float clockPrevious;
    float timeScale;
};

extern LoudnessTracker loudnessTracker;
extern const float loudnessDivisor[3];

// Pushes this frame's level and returns the mean of the last four.
float UpdateLoudness(const PluginModule* module);
// Seconds since the previous call, times timeScale.
float AdvanceClock();
