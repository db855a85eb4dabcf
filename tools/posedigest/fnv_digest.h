#pragma once
// FNV-1a, 64 bits, over the exact bytes of values: two runs agree only when every bit does.

#include <cstddef>
#include <cstdint>
#include <cstring>

struct FnvDigest {
    std::uint64_t state = 0xcbf29ce484222325ull;

    void AddBytes(const void* data, std::size_t size) {
        const auto* bytes = static_cast<const unsigned char*>(data);
        for (std::size_t i = 0; i < size; ++i) {
            state ^= bytes[i];
            state *= 0x100000001b3ull;
        }
    }
    void AddFloat(float value) {
        std::uint32_t bits;
        std::memcpy(&bits, &value, sizeof bits);
        AddBytes(&bits, sizeof bits);
    }
    void AddInt(std::int32_t value) { AddBytes(&value, sizeof value); }
};
