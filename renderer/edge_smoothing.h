#pragma once
// Antialiasing after the drawing, on the processor: an FXAA-style search along each edge of
// the picture that blends the pixels beside a jagged edge with their neighbours across it.
// Run on the read-back frame, over the character's box only, it costs a small part of what
// multisampling costs a software GL renderer.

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

// FXAA-style edge smoothing of the pixels inside `box`: reads `source`, writes the smoothed
// pixels of the box into `target` (same size and layout, `channels` 3 = RGB or 4 = RGBA with
// the alpha smoothed alike); pixels of `target` outside the box are not touched. Rows are
// tightly packed, width * channels bytes. Plain scalar code (SSE2 at most), allocation-free.
void SmoothEdges(const std::uint8_t* source, std::uint8_t* target, int width, int height,
                 int channels, PixelBox box);
