#include "tools/demo/song.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace demo {

namespace {

constexpr double kPi = 3.14159265358979323846;

struct Note {
    int pitch;    // MIDI note number; 0 is a rest
    double beats; // length
};

// Four bars in C major at 104 beats a minute, ending on a long held note.
constexpr Note kMelody[] = {
    {67, 1},   {64, 0.5}, {65, 0.5}, {67, 1},   {72, 1},              //
    {69, 1},   {67, 0.5}, {65, 0.5}, {64, 1.5}, {0, 0.5},             //
    {65, 1},   {62, 0.5}, {64, 0.5}, {65, 1},   {71, 0.5}, {69, 0.5}, //
    {67, 0.5}, {65, 0.5}, {64, 0.5}, {62, 0.5}, {60, 2},              //
};
constexpr double kBeatSeconds = 60.0 / 104.0;
constexpr double kGapSeconds = 0.09; // silence between syllables
constexpr double kLeadSeconds = 0.25;
constexpr double kTailSeconds = 0.4;

// The envelope of one syllable of `length` seconds at time t into it.
double Envelope(double t, double length) {
    const double attack = 0.035, release = 0.07;
    if (t < attack) {
        return t / attack;
    }
    if (t > length - release) {
        return std::max(0.0, (length - t) / release);
    }
    // A slight swell in the middle of a long note, then a soft decay.
    const double x = (t - attack) / std::max(0.01, length - attack - release);
    return 0.85 + 0.15 * std::sin(kPi * x);
}

} // namespace

std::vector<std::int16_t> SongSamples() {
    std::vector<std::int16_t> out(static_cast<std::size_t>(kLeadSeconds * kSongRate), 0);
    double phase = 0;
    for (const Note& note : kMelody) {
        const double total = note.beats * kBeatSeconds;
        const auto voiced = static_cast<std::size_t>((total - kGapSeconds) * kSongRate);
        const auto gap = static_cast<std::size_t>(total * kSongRate) - voiced;
        const double base = 440.0 * std::pow(2.0, (note.pitch - 69) / 12.0);
        for (std::size_t i = 0; i < voiced && note.pitch > 0; ++i) {
            const double t = double(i) / kSongRate;
            const double vibrato = t > 0.15 ? 1.0 + 0.006 * std::sin(2 * kPi * 5.5 * t) : 1.0;
            phase += 2 * kPi * base * vibrato / kSongRate;
            // A sung vowel: the fundamental and a few harmonics.
            const double voice = 0.55 * std::sin(phase) + 0.25 * std::sin(2 * phase) +
                                 0.12 * std::sin(3 * phase) + 0.08 * std::sin(5 * phase);
            const double v = 0.8 * Envelope(t, double(voiced) / kSongRate) * voice;
            out.push_back(static_cast<std::int16_t>(std::clamp(v, -1.0, 1.0) * 32767.0));
        }
        if (note.pitch == 0) {
            out.insert(out.end(), voiced, 0);
        }
        out.insert(out.end(), gap, 0);
    }
    out.insert(out.end(), static_cast<std::size_t>(kTailSeconds * kSongRate), 0);
    return out;
}

std::vector<std::uint8_t> SongWav() {
    const std::vector<std::int16_t> samples = SongSamples();
    const auto dataBytes = static_cast<std::uint32_t>(samples.size() * 2);
    std::vector<std::uint8_t> wav(44 + dataBytes);
    const auto put32 = [&wav](std::size_t at, std::uint32_t v) { std::memcpy(&wav[at], &v, 4); };
    const auto put16 = [&wav](std::size_t at, std::uint16_t v) { std::memcpy(&wav[at], &v, 2); };
    std::memcpy(&wav[0], "RIFF", 4);
    put32(4, 36 + dataBytes);
    std::memcpy(&wav[8], "WAVEfmt ", 8);
    put32(16, 16);
    put16(20, 1); // PCM
    put16(22, 1); // mono
    put32(24, kSongRate);
    put32(28, kSongRate * 2);
    put16(32, 2);
    put16(34, 16);
    std::memcpy(&wav[36], "data", 4);
    put32(40, dataBytes);
    std::memcpy(&wav[44], samples.data(), dataBytes);
    return wav;
}

} // namespace demo
