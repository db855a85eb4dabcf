#pragma once
// The loudness of each frame's waveform, smoothed over four frames, and the seconds clock.

#include <cstdint>

#include "scene/waveform_block.h"

struct LoudnessTracker {
    float levelHistory[4]; // oldest first
    float clockNow;
    float clockPrevious;
    float timeScale;
};

extern LoudnessTracker loudnessTracker;

// Pushes the level of this frame's block for that character (a model setting) and mouth scale,
// and returns the mean of the last four.
float MeasureLoudness(const WaveformBlock& block, std::int32_t character, std::int32_t mouth);
// Seconds since the previous call, times timeScale.
float AdvanceClock();
