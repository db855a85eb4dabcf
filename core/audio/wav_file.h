#pragma once
// RIFF WAVE files with PCM samples: 8-bit unsigned or 16-bit signed, one or two channels.

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

struct WavAudio {
    std::int32_t sampleRate = 0;
    std::int32_t channelCount = 0;  // 1 or 2
    std::int32_t bitsPerSample = 0; // 8 or 16
    std::size_t frameCount = 0;     // sample frames (one sample per channel each)
    std::vector<std::uint8_t> data; // interleaved little-endian samples, frameCount frames
};

// Parses a whole file image. On failure returns false with a one-line reason in error.
bool ParseWav(const std::uint8_t* bytes, std::size_t length, WavAudio& audio, std::string& error);

// Reads and parses a file; a file that cannot be read is reported like a parse failure.
bool ReadWavFile(const std::string& path, WavAudio& audio, std::string& error);

// The sample of one channel at one frame as a signed 8-bit value: 16-bit samples keep their
// high byte, 8-bit samples are centred on zero. Frames past the end read as silence.
std::int8_t WavSample8(const WavAudio& audio, std::size_t frame, int channel);

// Length of the audio in seconds.
double WavSeconds(const WavAudio& audio);
