// Feeds one input to the host's WAV reader as a whole file image. A file it accepts must
// describe exactly the samples it holds, every one of which reads back; a file it refuses
// must say why.

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "audio/wav_file.h"

namespace {

void Require(bool condition, const char* what) {
    if (!condition) {
        std::fprintf(stderr, "wav_file_fuzzer: %s\n", what);
        std::abort();
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    WavAudio audio;
    std::string error;
    if (!ParseWav(data, size, audio, error)) {
        Require(!error.empty(), "a refused file without a reason");
        return 0;
    }
    Require(audio.channelCount == 1 || audio.channelCount == 2, "channel count");
    Require(audio.bitsPerSample == 8 || audio.bitsPerSample == 16, "sample size");
    Require(audio.sampleRate > 0 && audio.sampleRate <= 1000000, "sample rate");
    const std::size_t frameBytes =
        static_cast<std::size_t>(audio.channelCount) * (audio.bitsPerSample / 8);
    Require(audio.data.size() == audio.frameCount * frameBytes, "samples and frame count differ");
    Require(audio.data.size() + 12 <= size, "more samples than the file holds");
    const double seconds = WavSeconds(audio);
    Require(std::isfinite(seconds) && seconds >= 0.0, "length in seconds");

    int sum = 0;
    for (std::size_t frame = 0; frame < audio.frameCount; ++frame) {
        for (int channel = 0; channel < audio.channelCount; ++channel) {
            sum += WavSample8(audio, frame, channel);
        }
    }
    // Past the last frame and outside the channels everything reads as silence.
    Require(WavSample8(audio, audio.frameCount, 0) == 0, "a frame past the end");
    Require(WavSample8(audio, 0, audio.channelCount) == 0, "a channel past the last");
    Require(WavSample8(audio, 0, -1) == 0, "a negative channel");
    return sum == 0x7FFFFFFF; // keeps the reads
}
