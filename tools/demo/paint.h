#pragma once
// Paletted skins painted from a few inks. Each ink owns 32 palette entries, shades from dark
// to light, so a painter picks an ink and a shade and the palette stays the skin's own.

#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "tools/modelwriter/model_writer.h"

namespace demo {

struct Ink {
    std::uint8_t r = 0, g = 0, b = 0;
};

inline constexpr int kShades = 32;
inline constexpr int kBaseShade = 20; // the ink's own colour; shades above it lighten it

struct Canvas {
    int width = 0;
    int height = 0;
    std::vector<std::uint8_t> pixels; // palette indices, row by row
    std::array<std::uint8_t, 768> palette{};
};

// A canvas filled with shade kBaseShade of ink 0; at most 8 inks.
Canvas NewCanvas(int width, int height, const std::vector<Ink>& inks);

// Reproducible per-texel noise, 0 .. amplitude.
int Noise(int x, int y, std::uint32_t seed, int amplitude);

void Put(Canvas& canvas, int x, int y, int ink, int shade);
// Adds noise of the given amplitude around each texel's shade, keeping its ink.
void Grain(Canvas& canvas, std::uint32_t seed, int amplitude);
void FillRect(Canvas& canvas, int x0, int y0, int x1, int y1, int ink, int shade);
void FillEllipse(Canvas& canvas, double cx, double cy, double rx, double ry, int ink, int shade);
// Shade ramp across rows: shade top at row 0 to shade bottom at the last row, same ink.
void VerticalRamp(Canvas& canvas, int ink, int top, int bottom);

modelwriter::TextureDesc ToTexture(const Canvas& canvas, const std::string& name,
                                   std::int32_t flags);

} // namespace demo
