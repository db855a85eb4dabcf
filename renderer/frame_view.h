#pragma once
// A picture in memory as the video's outputs read it: its top row and the step from one row
// to the next, negative for a picture read from GL (bottom row first).

#include <cstddef>
#include <cstdint>

struct FrameView {
    const std::uint8_t* top = nullptr;
    std::ptrdiff_t stride = 0;
    int width = 0;
    int height = 0;
    int channels = 3; // 3 RGB, 4 RGBA

    // A picture whose rows lie bottom row first, tightly packed.
    static FrameView BottomUp(const std::uint8_t* pixels, int width, int height, int channels) {
        const std::ptrdiff_t row = static_cast<std::ptrdiff_t>(width) * channels;
        return {pixels + row * (height - 1), -row, width, height, channels};
    }
};
