/*
 * Paints images whose pixels are palette indices made of an ink and a shade, index = ink * 32 +
 * shade. NewCanvas fills the palette from the inks, the drawing functions set pixels through Put,
 * and ToTexture copies the result into a texture. Because the ink can be read back from an index,
 * Grain can roughen a finished picture without changing its colours' origin.
 */
#include "tools/demo/paint.h"

#include <algorithm>

namespace demo {

Canvas NewCanvas(int width, int height, const std::vector<Ink>& inks) {
    Canvas canvas;
    canvas.width = width;
    canvas.height = height;
    canvas.pixels.assign(static_cast<std::size_t>(width) * height, kBaseShade);
    // Eight inks of 32 shades with 3 bytes each fill the 768-byte palette exactly. Further inks
    // are ignored, and entries of unused inks stay black.
    for (std::size_t i = 0; i < inks.size() && i < 8; ++i) {
        for (int s = 0; s < kShades; ++s) {
            // Dark shades scale the ink down; shades above the base blend it towards white.
            const double dark = 0.3 + 0.7 * std::min(s, kBaseShade) / kBaseShade;
            const double light =
                s > kBaseShade ? (s - kBaseShade) / double(kShades - kBaseShade) : 0.0;
            const auto channel = [&](std::uint8_t c) {
                const double v = c * dark;
                // The 0.8 stops short of pure white: at shade 31 a channel of 200 becomes 240.
                return static_cast<std::uint8_t>(std::min(255.0, v + (255.0 - v) * light * 0.8));
            };
            const std::size_t at = (i * kShades + s) * 3;
            canvas.palette[at] = channel(inks[i].r);
            canvas.palette[at + 1] = channel(inks[i].g);
            canvas.palette[at + 2] = channel(inks[i].b);
        }
    }
    return canvas;
}

int Noise(int x, int y, std::uint32_t seed, int amplitude) {
    // Unsigned arithmetic wraps by definition, so the same position and seed give the same value
    // on every run, negative coordinates included.
    std::uint32_t h = static_cast<std::uint32_t>(x) * 374761393u +
                      static_cast<std::uint32_t>(y) * 668265263u + seed * 2246822519u;
    h = (h ^ (h >> 13)) * 1274126177u;
    h ^= h >> 16;
    // The + 1 makes the amplitude itself reachable; zero or less gives no noise.
    return amplitude > 0 ? static_cast<int>(h % static_cast<std::uint32_t>(amplitude + 1)) : 0;
}

// Pixels off the canvas are dropped and shades are clamped, so callers may draw over the edges.
// The ink is not checked and must be 0 to 7 to fit the byte.
void Put(Canvas& canvas, int x, int y, int ink, int shade) {
    if (x < 0 || y < 0 || x >= canvas.width || y >= canvas.height) {
        return;
    }
    shade = std::clamp(shade, 0, kShades - 1);
    canvas.pixels[static_cast<std::size_t>(y) * canvas.width + x] =
        static_cast<std::uint8_t>(ink * kShades + shade);
}

void Grain(Canvas& canvas, std::uint32_t seed, int amplitude) {
    for (int y = 0; y < canvas.height; ++y) {
        for (int x = 0; x < canvas.width; ++x) {
            const std::uint8_t p = canvas.pixels[static_cast<std::size_t>(y) * canvas.width + x];
            // Subtracting half the amplitude centres the noise: 4 gives -2 to 2. Clamping in Put
            // stops a shade from running into the next ink.
            Put(canvas, x, y, p / kShades,
                p % kShades + Noise(x, y, seed, amplitude) - amplitude / 2);
        }
    }
}

void FillRect(Canvas& canvas, int x0, int y0, int x1, int y1, int ink, int shade) {
    // The right and lower bounds are excluded, so adjoining rectangles can share an edge value.
    for (int y = y0; y < y1; ++y) {
        for (int x = x0; x < x1; ++x) {
            Put(canvas, x, y, ink, shade);
        }
    }
}

void FillEllipse(Canvas& canvas, double cx, double cy, double rx, double ry, int ink, int shade) {
    for (int y = static_cast<int>(cy - ry) - 1; y <= static_cast<int>(cy + ry) + 1; ++y) {
        for (int x = static_cast<int>(cx - rx) - 1; x <= static_cast<int>(cx + rx) + 1; ++x) {
            // Tests the pixel's centre, hence the 0.5. The loops run one pixel wider because the
            // casts cut off fractions.
            const double dx = (x + 0.5 - cx) / rx;
            const double dy = (y + 0.5 - cy) / ry;
            if (dx * dx + dy * dy <= 1.0) {
                Put(canvas, x, y, ink, shade);
            }
        }
    }
}

void VerticalRamp(Canvas& canvas, int ink, int top, int bottom) {
    for (int y = 0; y < canvas.height; ++y) {
        // The max avoids a division by zero on a canvas one row high.
        const int shade = top + (bottom - top) * y / std::max(1, canvas.height - 1);
        FillRect(canvas, 0, y, canvas.width, y + 1, ink, shade);
    }
}

modelwriter::TextureDesc ToTexture(const Canvas& canvas, const std::string& name,
                                   std::int32_t flags) {
    modelwriter::TextureDesc texture;
    texture.name = name;
    texture.flags = flags;
    texture.width = canvas.width;
    texture.height = canvas.height;
    texture.pixels = canvas.pixels;
    texture.palette = canvas.palette;
    return texture;
}

} // namespace demo
