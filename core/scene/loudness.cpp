/*
 * Turns each frame's waveform into a smoothed mouth opening, and the system's tick count into
 * elapsed seconds. Both functions keep their state in the global loudnessTracker, so every call
 * changes what the next one returns.
 */
#include "scene/loudness.h"

#include <algorithm>

#include "scene/character_table.h"
#include "seams.h"

LoudnessTracker loudnessTracker = {{0.0f, 0.0f, 0.0f, 0.0f}, 0.0f, 0.0f, 1.0f};

float MeasureLoudness(const WaveformBlock& block, std::int32_t character, std::int32_t mouth) {
    // The block holds two channels whatever count the host reports.
    const int channels = std::clamp<std::int32_t>(block.channelCount, 0, kWaveformChannels);
    std::int32_t sum = 0;
    for (int channel = 0; channel < channels; ++channel) {
        for (int i = 0; i < kWaveformLength; ++i) {
            // Widened before it is negated: -128 becomes 128, which 8 bits cannot hold.
            const std::int8_t sample = block.samples[channel][i];
            sum += sample < 0 ? -static_cast<std::int32_t>(sample) : sample;
        }
    }

    // One channel's length divides whatever the channel count: two channels sound louder.
    const float divisor = kCharacterTable[CharacterIndex(character)].loudnessDivisor;
    // With a mean absolute sample of 30, a divisor of 6 and a mouth of 0, one channel gives 30 / 6
    // * 1 = 5, and two such channels give 10. A mouth of 5 doubles either.
    double level = static_cast<double>(sum) / (static_cast<double>(divisor) * kWaveformLength) *
                   ((static_cast<double>(mouth) + 5.0) * static_cast<double>(0.2f));
    // Capped before it enters the history, so one loud frame adds at most 6 to the mean.
    if (level > 24.0) {
        level = 24.0;
    }

    float* history = loudnessTracker.levelHistory;
    history[0] = history[1];
    history[1] = history[2];
    history[2] = history[3];
    history[3] = static_cast<float>(level);

    const double mean =
        (static_cast<double>(history[0]) + history[1] + history[2] + history[3]) * 0.25;
    return static_cast<float>(mean);
}

float AdvanceClock() {
    // Seconds kept as 32-bit floats: the step coarsens as the system runs longer.
    const std::uint32_t ticks = ReadTickCount();
    loudnessTracker.clockNow =
        static_cast<float>(static_cast<double>(ticks) * static_cast<double>(0.001f));
    // While clockPrevious is still 0, the result is the whole tick count in seconds, not one
    // frame's step.
    const float elapsed = static_cast<float>(
        (static_cast<double>(loudnessTracker.clockNow) - loudnessTracker.clockPrevious) *
        loudnessTracker.timeScale);
    loudnessTracker.clockPrevious = loudnessTracker.clockNow;
    return elapsed;
}
