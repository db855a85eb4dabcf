#include "renderer/edge_smoothing.h"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstring>

namespace {

// Luma in 0..65280: Rec. 601 weights in 256ths. With alpha, half of it is the alpha, so that
// the character's outline is an edge over a transparent background of any colour.
constexpr float kLumaScale = 1.0f / 65280.0f;
// Edges of less contrast than this (about 1/32 of full scale), or than a sixteenth of the
// brightest of the five pixels, are left as they are.
constexpr int kSmallestContrast = 2040;
constexpr int kContrastShift = 4;
// The steps of the search along an edge, in pixels, and how far one pixel blends towards its
// neighbour when it is alone on its step (sub-pixel detail such as a lone bright dot).
constexpr int kSearchSteps[] = {1, 1, 1, 1, 1, 2, 2, 2, 2, 4, 8};
constexpr float kSubpixelQuality = 0.5f;
// The end of an edge is where the luma along it has moved a quarter of the step across.
constexpr float kEndOfEdge = 0.25f;

struct Picture {
    const std::uint8_t* pixels;
    int width;
    int height;
    int channels;

    const std::uint8_t* At(int x, int y) const {
        x = std::clamp(x, 0, width - 1);
        y = std::clamp(y, 0, height - 1);
        return pixels + (static_cast<std::size_t>(y) * width + x) * channels;
    }
    int Luma(int x, int y) const {
        const std::uint8_t* p = At(x, y);
        const int luma = p[0] * 77 + p[1] * 150 + p[2] * 29;
        return channels == 4 ? (luma + p[3] * 256) >> 1 : luma;
    }
};

// The smoothed colour of one pixel, written to `out`: its own blended with the neighbour
// across the edge it lies on, or just its own where there is no edge.
void SmoothPixel(const Picture& picture, int x, int y, std::uint8_t* out) {
    const int m = picture.Luma(x, y);
    const int n = picture.Luma(x, y - 1);
    const int s = picture.Luma(x, y + 1);
    const int w = picture.Luma(x - 1, y);
    const int e = picture.Luma(x + 1, y);
    const int highest = std::max({m, n, s, w, e});
    const int range = highest - std::min({m, n, s, w, e});
    const std::uint8_t* own = picture.At(x, y);
    if (range < std::max(kSmallestContrast, highest >> kContrastShift)) {
        std::copy(own, own + picture.channels, out);
        return;
    }
    const float lumaM = m * kLumaScale;
    const float lumaN = n * kLumaScale;
    const float lumaS = s * kLumaScale;
    const float lumaW = w * kLumaScale;
    const float lumaE = e * kLumaScale;
    const float lumaNW = picture.Luma(x - 1, y - 1) * kLumaScale;
    const float lumaNE = picture.Luma(x + 1, y - 1) * kLumaScale;
    const float lumaSW = picture.Luma(x - 1, y + 1) * kLumaScale;
    const float lumaSE = picture.Luma(x + 1, y + 1) * kLumaScale;
    const float contrast = range * kLumaScale;

    // How much the pixel stands out from its whole neighbourhood.
    const float neighbourhood =
        ((lumaN + lumaS + lumaW + lumaE) * 2.0f + (lumaNW + lumaNE + lumaSW + lumaSE)) / 12.0f;
    const float standOut = std::min(std::fabs(neighbourhood - lumaM) / contrast, 1.0f);
    const float smoothStep = (-2.0f * standOut + 3.0f) * standOut * standOut;
    const float subpixel = smoothStep * smoothStep * kSubpixelQuality;

    // Whether the edge runs along the row (the luma changes from row to row) or down the
    // column.
    const float alongRow = std::fabs(lumaNW + lumaSW - 2.0f * lumaW) +
                           std::fabs(lumaN + lumaS - 2.0f * lumaM) * 2.0f +
                           std::fabs(lumaNE + lumaSE - 2.0f * lumaE);
    const float downColumn = std::fabs(lumaNW + lumaNE - 2.0f * lumaN) +
                             std::fabs(lumaW + lumaE - 2.0f * lumaM) * 2.0f +
                             std::fabs(lumaSW + lumaSE - 2.0f * lumaS);
    const bool horizontal = alongRow >= downColumn;
    const float before = horizontal ? lumaN : lumaW;
    const float after = horizontal ? lumaS : lumaE;
    const bool towardsBefore = std::fabs(before - lumaM) >= std::fabs(after - lumaM);
    const int across = towardsBefore ? -1 : 1;
    const float gradient = std::max(std::fabs(before - lumaM), std::fabs(after - lumaM));
    const float pairLuma = 0.5f * ((towardsBefore ? before : after) + lumaM);
    const bool darkerThanPair = lumaM < pairLuma;

    // The luma half-way between this row (column) and the one across, at `along` pixels
    // along the edge.
    const auto edgeLuma = [&](int along) {
        const int first = horizontal ? picture.Luma(x + along, y) : picture.Luma(x, y + along);
        const int second =
            horizontal ? picture.Luma(x + along, y + across) : picture.Luma(x + across, y + along);
        return (first + second) * (0.5f * kLumaScale) - pairLuma;
    };
    const float endContrast = gradient * kEndOfEdge;
    int distanceBack = 0;
    int distanceOn = 0;
    float endBack = 0.0f;
    float endOn = 0.0f;
    bool backDone = false;
    bool onDone = false;
    for (const int step : kSearchSteps) {
        if (!backDone) {
            distanceBack += step;
            endBack = edgeLuma(-distanceBack);
            backDone = std::fabs(endBack) >= endContrast;
        }
        if (!onDone) {
            distanceOn += step;
            endOn = edgeLuma(distanceOn);
            onDone = std::fabs(endOn) >= endContrast;
        }
        if (backDone && onDone) {
            break;
        }
    }
    // The step runs between the pixel boundaries half a pixel short of the ends found; the
    // true edge crosses its riser at the step's ends half-way and the row boundary at its
    // middle. The pixel blends across by how far the edge lies into the pixel across at the
    // pixel's centre, if the edge turns towards this pixel at the nearer end.
    const bool backNearer = distanceBack < distanceOn;
    const float nearest = static_cast<float>(std::min(distanceBack, distanceOn)) - 0.5f;
    const float length = static_cast<float>(distanceBack + distanceOn - 1);
    const bool turnsHere = ((backNearer ? endBack : endOn) < 0.0f) != darkerThanPair;
    const float edgeBlend = turnsHere ? 0.5f - nearest / length : 0.0f;
    const float blend = std::max(edgeBlend, subpixel);

    const std::uint8_t* other = horizontal ? picture.At(x, y + across) : picture.At(x + across, y);
    for (int c = 0; c < picture.channels; ++c) {
        const float mixed = own[c] + (other[c] - own[c]) * blend;
        out[c] = static_cast<std::uint8_t>(std::lround(mixed));
    }
}

} // namespace

PixelBox ForegroundBox(const std::uint8_t* pixels, int width, int height, int channels,
                       const std::uint8_t background[3], int margin) {
    const std::size_t rowBytes = static_cast<std::size_t>(width) * channels;
    const auto differs = [&](int x, int y) {
        const std::uint8_t* p = pixels + y * rowBytes + static_cast<std::size_t>(x) * channels;
        return p[0] != background[0] || p[1] != background[1] || p[2] != background[2];
    };
    // Whole rows are compared four bytes at a time: RGBA pixels with their alpha masked off,
    // RGB ones four at a time against the background repeated over twelve bytes.
    std::uint32_t pattern[3];
    for (int i = 0; i < 12; ++i) {
        reinterpret_cast<std::uint8_t*>(pattern)[i] = background[i % 3];
    }
    std::uint32_t alphaMask = 0;
    std::uint8_t colourBytes[4] = {0xFF, 0xFF, 0xFF, 0};
    std::memcpy(&alphaMask, colourBytes, 4);
    const auto rowDiffers = [&](int y) {
        const std::uint8_t* row = pixels + y * rowBytes;
        int x = 0;
        if (channels == 4) {
            for (; x < width; ++x) {
                std::uint32_t pixel;
                std::memcpy(&pixel, row + static_cast<std::size_t>(x) * 4, 4);
                if ((pixel & alphaMask) != (pattern[0] & alphaMask)) {
                    return true;
                }
            }
            return false;
        }
        for (; x + 4 <= width; x += 4) {
            std::uint32_t words[3];
            std::memcpy(words, row + static_cast<std::size_t>(x) * 3, 12);
            if (((words[0] ^ pattern[0]) | (words[1] ^ pattern[1]) | (words[2] ^ pattern[2])) !=
                0) {
                return true;
            }
        }
        for (; x < width; ++x) {
            if (differs(x, y)) {
                return true;
            }
        }
        return false;
    };
    int top = 0;
    while (top < height && !rowDiffers(top)) {
        ++top;
    }
    if (top == height) {
        return PixelBox{};
    }
    int bottom = height;
    while (!rowDiffers(bottom - 1)) {
        --bottom;
    }
    // Each row is searched from either side only as far as the box reaches so far, in runs
    // of four pixels where they fit.
    const auto fourDiffer = [&](int x, int y) {
        const std::uint8_t* at = pixels + y * rowBytes + static_cast<std::size_t>(x) * channels;
        if (channels == 4) {
            std::uint32_t words[4];
            std::memcpy(words, at, 16);
            const std::uint32_t colour = pattern[0] & alphaMask;
            return ((words[0] & alphaMask) ^ colour) != 0 ||
                   ((words[1] & alphaMask) ^ colour) != 0 ||
                   ((words[2] & alphaMask) ^ colour) != 0 || ((words[3] & alphaMask) ^ colour) != 0;
        }
        std::uint32_t words[3];
        std::memcpy(words, at, 12);
        return ((words[0] ^ pattern[0]) | (words[1] ^ pattern[1]) | (words[2] ^ pattern[2])) != 0;
    };
    int left = width;
    int right = 0;
    for (int y = top; y < bottom; ++y) {
        int x = 0;
        while (x + 4 <= left && !fourDiffer(x, y)) {
            x += 4;
        }
        for (; x < left; ++x) {
            if (differs(x, y)) {
                left = x;
                break;
            }
        }
        x = width;
        while (x - 4 >= right && !fourDiffer(x - 4, y)) {
            x -= 4;
        }
        for (; x > right; --x) {
            if (differs(x - 1, y)) {
                right = x;
                break;
            }
        }
    }
    return PixelBox{std::max(left - margin, 0), std::max(top - margin, 0),
                    std::min(right + margin, width), std::min(bottom + margin, height)};
}

void SmoothEdges(const std::uint8_t* source, std::uint8_t* target, int width, int height,
                 int channels, PixelBox box) {
    box.left = std::max(box.left, 0);
    box.top = std::max(box.top, 0);
    box.right = std::min(box.right, width);
    box.bottom = std::min(box.bottom, height);
    const Picture picture{source, width, height, channels};
    // The luma of three rows at a time (the one above, the pixel's own, the one below), each
    // with a column more on either side, halved to fit 16 bits, for the quick test of every
    // pixel, which the compiler does eight pixels at a time; the box is done in strips as wide
    // as these rows hold.
    constexpr int kRowCapacity = 2048;
    std::int16_t rows[3][kRowCapacity];
    std::uint8_t isEdge[kRowCapacity];
    for (int left = box.left; left < box.right; left += kRowCapacity - 2) {
        const int right = std::min(left + kRowCapacity - 2, box.right);
        const int columns = right - left + 2;
        const int inside = columns - 2;
        const auto fill = [&](std::int16_t* row, int y) {
            for (int i = 0; i < columns; ++i) {
                row[i] = static_cast<std::int16_t>(picture.Luma(left - 1 + i, y) >> 1);
            }
        };
        std::int16_t* above = rows[0];
        std::int16_t* own = rows[1];
        std::int16_t* below = rows[2];
        fill(above, box.top - 1);
        fill(own, box.top);
        for (int y = box.top; y < box.bottom; ++y) {
            fill(below, y + 1);
            for (int i = 0; i < inside; ++i) {
                const std::int16_t m = own[i + 1];
                const std::int16_t highest =
                    std::max(std::max(std::max(m, above[i + 1]), std::max(below[i + 1], own[i])),
                             own[i + 2]);
                const std::int16_t lowest =
                    std::min(std::min(std::min(m, above[i + 1]), std::min(below[i + 1], own[i])),
                             own[i + 2]);
                const std::int16_t least =
                    std::max(static_cast<std::int16_t>(kSmallestContrast >> 1),
                             static_cast<std::int16_t>(highest >> kContrastShift));
                isEdge[i] = highest - lowest >= least;
            }
            const std::size_t at = (static_cast<std::size_t>(y) * width + left) * channels;
            std::memcpy(target + at, source + at, static_cast<std::size_t>(inside) * channels);
            for (int i = 0; i < inside; ++i) {
                if (isEdge[i]) {
                    SmoothPixel(picture, left + i, y,
                                target + at + static_cast<std::size_t>(i) * channels);
                }
            }
            std::int16_t* spare = above;
            above = own;
            own = below;
            below = spare;
        }
    }
}
