#include "renderer/edge_smoothing.h"

#include <algorithm>
#include <cstring>

PixelBox ForegroundBox(const std::uint8_t* pixels, int width, int height, int channels,
                       const std::uint8_t background[3], int margin) {
    PixelBox box{width, height, 0, 0};
    for (int y = 0; y < height; ++y) {
        const std::uint8_t* row = pixels + static_cast<std::size_t>(y) * width * channels;
        for (int x = 0; x < width; ++x) {
            const std::uint8_t* p = row + x * channels;
            if (p[0] != background[0] || p[1] != background[1] || p[2] != background[2]) {
                box.left = std::min(box.left, x);
                box.right = std::max(box.right, x + 1);
                box.top = std::min(box.top, y);
                box.bottom = std::max(box.bottom, y + 1);
            }
        }
    }
    if (box.right <= box.left) {
        return PixelBox{};
    }
    box.left = std::max(0, box.left - margin);
    box.top = std::max(0, box.top - margin);
    box.right = std::min(width, box.right + margin);
    box.bottom = std::min(height, box.bottom + margin);
    return box;
}

// Until the edge search is in: the box as it is.
void SmoothEdges(const std::uint8_t* source, std::uint8_t* target, int width, int /*height*/,
                 int channels, PixelBox box) {
    for (int y = box.top; y < box.bottom; ++y) {
        const std::size_t at = (static_cast<std::size_t>(y) * width + box.left) * channels;
        std::memcpy(target + at, source + at,
                    static_cast<std::size_t>(box.right - box.left) * channels);
    }
}
