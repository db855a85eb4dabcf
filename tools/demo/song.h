#pragma once
// A short sung melody as a WAV file (PCM, 16-bit, mono, 22050 Hz): one syllable per note, each
// with its own swell and a silent gap after it, so that a singer's mouth opens and closes.

#include <cstdint>
#include <vector>

namespace demo {

inline constexpr int kSongRate = 22050;

std::vector<std::int16_t> SongSamples();
std::vector<std::uint8_t> SongWav();

} // namespace demo
