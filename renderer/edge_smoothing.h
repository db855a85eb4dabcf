#pragma once
// Edge smoothing of a read-back picture on the processor, over the character's box only.

#include <cstdint>

// A rectangle of a picture, in pixels; right and bottom exclusive.
struct PixelBox {
    int left = 0;
    int top = 0;
    int right = 0;
    int bottom = 0;
};
// The smallest box holding every pixel whose colour (first three channels) differs from
// `background`, widened by `margin` pixels and clipped to the picture; an empty box
// (right <= left) when there is none.
PixelBox ForegroundBox(const std::uint8_t* pixels, int width, int height, int channels,
                       const std::uint8_t background[3], int margin);
// Smooths the pixels inside `box`: reads `source`, writes the box of `target` (same size and
// layout, 3 = RGB or 4 = RGBA channels); pixels of `target` outside the box are not touched.
// Rows are tightly packed, width * channels bytes.
void SmoothEdges(const std::uint8_t* source, std::uint8_t* target, int width, int height,
                 int channels, PixelBox box);
