#pragma once
// One frame's sound as the scene hears it: 576 signed 8-bit samples per channel.

#include <cstdint>

inline constexpr int kWaveformLength = 576;
inline constexpr int kWaveformChannels = 2;

struct WaveformBlock {
    std::int32_t channelCount; // the channels summed; clamped to 0..kWaveformChannels
    const std::int8_t (*samples)[kWaveformLength]; // kWaveformChannels rows
};
