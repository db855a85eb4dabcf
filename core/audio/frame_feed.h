#pragma once
// The waveform the host hands the plug-in for one frame: 576 signed 8-bit samples per
// channel, taken from the audio at the frame's time.

#include <cstdint>

#include "audio/wav_file.h"
#include "scene/waveform_block.h"

enum class FeedSource {
    Audio,   // samples of the WAV file
    Silence, // all zero
    Loud,    // full-scale square wave
};

struct FrameFeed {
    FeedSource source = FeedSource::Silence;
    const WavAudio* audio = nullptr; // the file for FeedSource::Audio
    std::int32_t sampleRate = 44100;
    std::int32_t channelCount = 2;
    double framesPerSecond = 30.0;
};

// Frame i starts at i / framesPerSecond seconds. Fills both channels of the module's block;
// a channel beyond the feed's channel count is zero.
void FillFrameWaveform(const FrameFeed& feed, std::int64_t frame,
                       std::int8_t waveform[kWaveformChannels][kWaveformLength]);

// How many video frames show the whole song: the last one may start shortly before its end.
// ceil(samples x fps / rate), in whole numbers.
long long FramesOfSamples(long long samples, long long sampleRate, long long framesPerSecond);
long long FramesOfSong(const WavAudio& audio, double framesPerSecond);

// The clock reading of frame i for repeatable pictures: frame i is i / fps seconds after a
// fixed start, in whole milliseconds. The start is fixed because the plug-in keeps seconds in
// 32-bit floats, whose rounding would otherwise depend on how long the machine has been up.
inline constexpr std::uint32_t kVirtualClockStart = 100000;
std::uint32_t FrameTicks(std::int64_t frame, double framesPerSecond);

// Half a period of the loud square wave, in samples: a 172 Hz tone at 44.1 kHz.
inline constexpr int kLoudHalfPeriod = 128;
