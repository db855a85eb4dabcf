#pragma once
// The fixed GL state, the window sizes and the projections that go with them.

#include <cstdint>

struct WindowSize {
    std::int32_t width;
    std::int32_t height;
};

extern const WindowSize sizePixels[3];

// The row of sizePixels for a size setting; a value outside 0..2 uses the large row, which
// is what the dialog shows for it.
const WindowSize& SizeForSetting(std::int32_t size);

// Smooth shading, depth test, texturing and the start-up projection (50 degrees, far 10).
void InitGLState();
// The start-up projection (50 degrees vertical, near 0.1, far 10) for a picture of that
// width-to-height ratio; start-up's window is square.
void SetStartUpProjection(double aspect);
// A picture of width x height pixels drawn as start-up draws its window: the viewport, the
// fixed state and the start-up projection at the picture's width-to-height ratio.
void PrepareDrawing(std::int32_t width, std::int32_t height);
// Viewport and the 45-degree projection for a window of that size.
void SetViewAndProjection(const WindowSize& size);
