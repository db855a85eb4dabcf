/*
 * Maps video frame numbers to audio samples and clock readings. Results depend on the arguments
 * alone, with no state between calls, so frames can be computed in any order. WavSample8 gives
 * zeros past the song's end, so the last frame's block may run over it.
 */
#include "audio/frame_feed.h"

#include <cmath>

void FillFrameWaveform(const FrameFeed& feed, std::int64_t frame,
                       std::int8_t waveform[kWaveformChannels][kWaveformLength]) {
    // Frame i starts at i / fps seconds: sample floor(i x rate / fps).
    const auto first = static_cast<std::int64_t>(
        std::floor(static_cast<double>(frame) * feed.sampleRate / feed.framesPerSecond));
    for (int channel = 0; channel < kWaveformChannels; ++channel) {
        for (int i = 0; i < kWaveformLength; ++i) {
            // At 44100 Hz and 30 frames per second, frame 1 covers samples 1470 to 2045; samples
            // 576 to 1469 fall in no block.
            const std::int64_t position = first + i;
            std::int8_t value = 0;
            if (channel < feed.channelCount) {
                switch (feed.source) {
                case FeedSource::Audio:
                    if (feed.audio != nullptr && position >= 0) {
                        value =
                            WavSample8(*feed.audio, static_cast<std::size_t>(position), channel);
                    }
                    break;
                case FeedSource::Silence:
                    break;
                case FeedSource::Loud:
                    // Positions 0 to 127 give 127, 128 to 255 give -128.
                    value = (position / kLoudHalfPeriod) % 2 == 0 ? 127 : -128;
                    break;
                }
            }
            waveform[channel][i] = value;
        }
    }
}

long long FramesOfSamples(long long samples, long long sampleRate, long long framesPerSecond) {
    // Adding sampleRate - 1 rounds the division up: at 44100 Hz and 30 fps, 44100 samples give 30
    // frames and 44101 give 31.
    return (samples * framesPerSecond + sampleRate - 1) / sampleRate;
}

long long FramesOfSong(const WavAudio& audio, double framesPerSecond) {
    // A whole frame rate, as every video has, counts exactly; another as near as it can.
    if (framesPerSecond == std::floor(framesPerSecond) && framesPerSecond >= 1.0) {
        return FramesOfSamples(static_cast<long long>(audio.frameCount), audio.sampleRate,
                               static_cast<long long>(framesPerSecond));
    }
    return static_cast<long long>(std::ceil(WavSeconds(audio) * framesPerSecond));
}

std::uint32_t FrameTicks(std::int64_t frame, double framesPerSecond) {
    // Milliseconds are truncated from the frame number, not summed, so the error never builds up:
    // frame 1 at 30 fps reads 100033.
    return kVirtualClockStart +
           static_cast<std::uint32_t>(static_cast<double>(frame) * 1000.0 / framesPerSecond);
}
