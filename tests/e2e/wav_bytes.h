#pragma once
// Test support: RIFF WAVE file images built from the format's byte layout.

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

struct WavChunk {
    std::string id; // four characters
    std::vector<std::uint8_t> body;
};

inline void AppendLittle(std::vector<std::uint8_t>& out, std::uint32_t value, int bytes) {
    for (int i = 0; i < bytes; ++i) {
        out.push_back(static_cast<std::uint8_t>(value >> (8 * i)));
    }
}

inline std::vector<std::uint8_t> FormatBody(std::uint16_t tag, std::uint16_t channels,
                                            std::uint32_t rate, std::uint16_t bits) {
    std::vector<std::uint8_t> body;
    const std::uint16_t block = static_cast<std::uint16_t>(channels * ((bits + 7) / 8));
    AppendLittle(body, tag, 2);
    AppendLittle(body, channels, 2);
    AppendLittle(body, rate, 4);
    AppendLittle(body, rate * block, 4);
    AppendLittle(body, block, 2);
    AppendLittle(body, bits, 2);
    return body;
}

// "RIFF", size, "WAVE", then the chunks, each padded to an even length.
inline std::vector<std::uint8_t> WavImage(const std::vector<WavChunk>& chunks) {
    std::vector<std::uint8_t> out = {'R', 'I', 'F', 'F', 0, 0, 0, 0, 'W', 'A', 'V', 'E'};
    for (const WavChunk& chunk : chunks) {
        out.insert(out.end(), chunk.id.begin(), chunk.id.end());
        AppendLittle(out, static_cast<std::uint32_t>(chunk.body.size()), 4);
        out.insert(out.end(), chunk.body.begin(), chunk.body.end());
        if (chunk.body.size() % 2 == 1) {
            out.push_back(0);
        }
    }
    const auto riffSize = static_cast<std::uint32_t>(out.size() - 8);
    std::memcpy(&out[4], &riffSize, 4); // little-endian target
    return out;
}

// A plain PCM file: format chunk, then the data chunk.
inline std::vector<std::uint8_t> PcmWav(std::uint16_t channels, std::uint32_t rate,
                                        std::uint16_t bits, std::vector<std::uint8_t> samples) {
    return WavImage({{"fmt ", FormatBody(1, channels, rate, bits)}, {"data", std::move(samples)}});
}

// 16-bit samples as little-endian bytes.
inline std::vector<std::uint8_t> Samples16(const std::vector<std::int16_t>& values) {
    std::vector<std::uint8_t> out;
    for (std::int16_t value : values) {
        AppendLittle(out, static_cast<std::uint16_t>(value), 2);
    }
    return out;
}
