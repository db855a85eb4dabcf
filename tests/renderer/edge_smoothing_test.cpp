// The edge smoothing on the processor: the box it works in, what it does to a jagged edge
// against the exact coverage, and what it must leave alone.

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <vector>

#include "renderer/edge_smoothing.h"

namespace {

using Pixels = std::vector<std::uint8_t>;

constexpr std::uint8_t kTeal[3] = {0, 128, 128};

Pixels Filled(int width, int height, int channels, const std::uint8_t* colour) {
    Pixels pixels(static_cast<std::size_t>(width) * height * channels);
    for (std::size_t i = 0; i < pixels.size(); i += channels) {
        for (int c = 0; c < channels; ++c) {
            pixels[i + c] = colour[c];
        }
    }
    return pixels;
}

std::uint8_t* At(Pixels& pixels, int width, int channels, int x, int y) {
    return pixels.data() + (static_cast<std::size_t>(y) * width + x) * channels;
}

TEST(ForegroundBox, HoldsEveryPixelOfAnotherColourWidenedAndClipped) {
    constexpr int kWidth = 40, kHeight = 30;
    const std::uint8_t teal[4] = {0, 128, 128, 0};
    for (const int channels : {3, 4}) {
        Pixels pixels = Filled(kWidth, kHeight, channels, teal);
        EXPECT_LE(ForegroundBox(pixels.data(), kWidth, kHeight, channels, kTeal, 2).right,
                  ForegroundBox(pixels.data(), kWidth, kHeight, channels, kTeal, 2).left)
            << "an empty picture has an empty box";
        At(pixels, kWidth, channels, 10, 5)[2] = 127;  // top
        At(pixels, kWidth, channels, 25, 20)[0] = 1;   // bottom and right
        At(pixels, kWidth, channels, 7, 12)[1] = 200;  // left
        At(pixels, kWidth, channels, 30, 25)[1] = 128; // the background's colour again
        const PixelBox box = ForegroundBox(pixels.data(), kWidth, kHeight, channels, kTeal, 2);
        EXPECT_EQ(box.left, 5) << channels;
        EXPECT_EQ(box.top, 3) << channels;
        EXPECT_EQ(box.right, 28) << channels;
        EXPECT_EQ(box.bottom, 23) << channels;
        // Clipped at the picture's sides.
        At(pixels, kWidth, channels, 0, 0)[0] = 9;
        At(pixels, kWidth, channels, kWidth - 1, kHeight - 1)[0] = 9;
        const PixelBox whole = ForegroundBox(pixels.data(), kWidth, kHeight, channels, kTeal, 3);
        EXPECT_EQ(whole.left, 0);
        EXPECT_EQ(whole.top, 0);
        EXPECT_EQ(whole.right, kWidth);
        EXPECT_EQ(whole.bottom, kHeight);
    }
    // Alpha is not colour: a pixel that differs only in alpha is background.
    Pixels rgba = Filled(kWidth, kHeight, 4, teal);
    At(rgba, kWidth, 4, 3, 3)[3] = 255;
    const PixelBox none = ForegroundBox(rgba.data(), kWidth, kHeight, 4, kTeal, 0);
    EXPECT_LE(none.right, none.left);
}

TEST(ForegroundBox, FindsALonePixelAtEveryColumnAndRow) {
    // The rows are compared in runs of pixels: a lone pixel anywhere in them, at either end
    // and in a ragged last run, is found.
    constexpr int kWidth = 23, kHeight = 5;
    const std::uint8_t teal[4] = {0, 128, 128, 0};
    for (const int channels : {3, 4}) {
        for (int y = 0; y < kHeight; ++y) {
            for (int x = 0; x < kWidth; ++x) {
                Pixels pixels = Filled(kWidth, kHeight, channels, teal);
                At(pixels, kWidth, channels, x, y)[x % 3] ^= 1;
                const PixelBox box =
                    ForegroundBox(pixels.data(), kWidth, kHeight, channels, kTeal, 0);
                EXPECT_EQ(box.left, x) << x << "," << y << " " << channels;
                EXPECT_EQ(box.right, x + 1) << x << "," << y << " " << channels;
                EXPECT_EQ(box.top, y) << x << "," << y << " " << channels;
                EXPECT_EQ(box.bottom, y + 1) << x << "," << y << " " << channels;
            }
        }
    }
}

// A white half-plane over black below the line y = slope * x + offset, drawn as a rasterizer
// without antialiasing draws it (a pixel is white when its centre is inside) or with each
// pixel's exact coverage (from 32 x 32 samples).
struct HalfPlane {
    double slope;
    double offset;
    bool steep; // the line is x = slope * y + offset instead
    // How much of the error may remain: near the diagonal the steps are a pixel long and
    // the search finds less to smooth.
    double remaining;

    bool Inside(double x, double y) const {
        return steep ? x < slope * y + offset : y < slope * x + offset;
    }
    double Coverage(int x, int y) const {
        int inside = 0;
        for (int i = 0; i < 32; ++i) {
            for (int j = 0; j < 32; ++j) {
                inside += Inside(x + (i + 0.5) / 32.0, y + (j + 0.5) / 32.0);
            }
        }
        return inside / 1024.0;
    }
};

// The mean error of the picture's first channel against the exact coverage (0..1) over the
// pixels the edge crosses.
double EdgeError(const Pixels& pixels, int width, int height, int channels, const HalfPlane& edge,
                 int channel = 0) {
    double error = 0.0;
    int count = 0;
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            const double coverage = edge.Coverage(x, y);
            if (coverage > 0.0 && coverage < 1.0) {
                const double value =
                    pixels[(static_cast<std::size_t>(y) * width + x) * channels + channel] / 255.0;
                error += std::fabs(value - coverage);
                ++count;
            }
        }
    }
    return error / count;
}

Pixels Aliased(int width, int height, int channels, const HalfPlane& edge) {
    const std::uint8_t black[4] = {0, 0, 0, 0};
    Pixels pixels = Filled(width, height, channels, black);
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            if (edge.Inside(x + 0.5, y + 0.5)) {
                std::fill_n(At(pixels, width, channels, x, y), channels, std::uint8_t{255});
            }
        }
    }
    return pixels;
}

TEST(SmoothEdges, BringsJaggedEdgesCloserToTheirCoverage) {
    constexpr int kSize = 64;
    const HalfPlane edges[] = {
        {0.23, 20.1, false, 0.6}, // shallow
        {-0.41, 50.3, false, 0.6},
        {0.23, 20.1, true, 0.6}, // steep
        {0.9, 3.2, false, 0.8},  // nearly diagonal
    };
    for (const int channels : {3, 4}) {
        for (const HalfPlane& edge : edges) {
            const Pixels drawn = Aliased(kSize, kSize, channels, edge);
            Pixels smoothed = drawn;
            SmoothEdges(drawn.data(), smoothed.data(), kSize, kSize, channels,
                        PixelBox{0, 0, kSize, kSize});
            const double before = EdgeError(drawn, kSize, kSize, channels, edge);
            const double after = EdgeError(smoothed, kSize, kSize, channels, edge);
            EXPECT_LT(after, before * edge.remaining)
                << "slope " << edge.slope << (edge.steep ? " steep" : "") << ", " << channels
                << " channels: error " << before << " -> " << after;
            if (channels == 4) {
                // The alpha is blended alike.
                for (std::size_t i = 0; i < smoothed.size(); i += 4) {
                    ASSERT_EQ(smoothed[i + 3], smoothed[i]) << i / 4;
                }
            }
        }
    }
}

TEST(SmoothEdges, SmoothsAnOutlineSeenOnlyInTheAlpha) {
    // The character's colour is the background's, over alpha 0: only the alpha shows the edge.
    constexpr int kSize = 48;
    const HalfPlane edge{0.3, 15.2, false, 0.6};
    const Pixels alpha = Aliased(kSize, kSize, 4, edge);
    Pixels drawn = alpha;
    for (std::size_t i = 0; i < drawn.size(); i += 4) {
        drawn[i] = kTeal[0];
        drawn[i + 1] = kTeal[1];
        drawn[i + 2] = kTeal[2];
    }
    Pixels smoothed = drawn;
    SmoothEdges(drawn.data(), smoothed.data(), kSize, kSize, 4, PixelBox{0, 0, kSize, kSize});
    EXPECT_LT(EdgeError(smoothed, kSize, kSize, 4, edge, 3),
              EdgeError(drawn, kSize, kSize, 4, edge, 3) * 0.6);
}

TEST(SmoothEdges, LeavesFlatAreasAndFaintChangesAsTheyAre) {
    constexpr int kWidth = 32, kHeight = 24;
    Pixels drawn = Filled(kWidth, kHeight, 3, kTeal);
    // A faint step of 2 levels in 255 is no edge.
    for (int y = 0; y < kHeight; ++y) {
        for (int x = kWidth / 2; x < kWidth; ++x) {
            At(drawn, kWidth, 3, x, y)[1] = 130;
        }
    }
    Pixels smoothed(drawn.size(), 0);
    SmoothEdges(drawn.data(), smoothed.data(), kWidth, kHeight, 3, PixelBox{0, 0, kWidth, kHeight});
    EXPECT_EQ(smoothed, drawn);
}

TEST(SmoothEdges, KeepsALongStraightEdgeSharp) {
    // An edge along a column has no steps to smooth: it may soften only slightly.
    constexpr int kSize = 40;
    const HalfPlane edge{0.0, 20.0, true, 0.0};
    const Pixels drawn = Aliased(kSize, kSize, 3, edge);
    Pixels smoothed = drawn;
    SmoothEdges(drawn.data(), smoothed.data(), kSize, kSize, 3, PixelBox{0, 0, kSize, kSize});
    for (std::size_t i = 0; i < drawn.size(); ++i) {
        ASSERT_LE(std::abs(int{smoothed[i]} - int{drawn[i]}), 20) << "pixel " << i / 3;
    }
}

TEST(SmoothEdges, WritesOnlyInsideTheBoxAndReadsOnlyInsideThePicture) {
    // A picture of three rows and columns whose every pixel is an edge; the box reaches past
    // the picture's sides, which it is clipped to. AddressSanitizer sees any read or write
    // outside the picture.
    constexpr int kWidth = 5, kHeight = 3;
    for (const int channels : {3, 4}) {
        Pixels drawn(static_cast<std::size_t>(kWidth) * kHeight * channels);
        for (std::size_t i = 0; i < drawn.size(); ++i) {
            drawn[i] = ((i / channels) % 2) ? 255 : 0;
        }
        Pixels whole(drawn.size(), 7);
        SmoothEdges(drawn.data(), whole.data(), kWidth, kHeight, channels,
                    PixelBox{-4, -4, kWidth + 4, kHeight + 4});
        EXPECT_EQ(std::count(whole.begin(), whole.end(), 7), 0);

        Pixels part(drawn.size(), 7);
        SmoothEdges(drawn.data(), part.data(), kWidth, kHeight, channels, PixelBox{1, 1, 3, 2});
        for (int y = 0; y < kHeight; ++y) {
            for (int x = 0; x < kWidth; ++x) {
                const bool inside = x >= 1 && x < 3 && y == 1;
                for (int c = 0; c < channels; ++c) {
                    const std::uint8_t value = At(part, kWidth, channels, x, y)[c];
                    if (inside) {
                        EXPECT_EQ(value, At(whole, kWidth, channels, x, y)[c]) << x << "," << y;
                    } else {
                        EXPECT_EQ(value, 7) << x << "," << y;
                    }
                }
            }
        }
    }
}

TEST(SmoothEdges, GivesEachPixelTheSameWhateverBoxHoldsIt) {
    // A wide picture is done in strips: one box over it all gives what many small boxes give.
    constexpr int kWidth = 4133, kHeight = 9;
    for (const int channels : {3, 4}) {
        Pixels drawn(static_cast<std::size_t>(kWidth) * kHeight * channels);
        for (std::size_t i = 0; i < drawn.size(); ++i) {
            const std::size_t pixel = i / channels;
            const int x = static_cast<int>(pixel % kWidth), y = static_cast<int>(pixel / kWidth);
            drawn[i] = (x / 3 + y) % 4 == 0 || (x * 7 + y * 3) % 11 == 0 ? 230 : 20;
        }
        Pixels whole(drawn.size(), 0);
        SmoothEdges(drawn.data(), whole.data(), kWidth, kHeight, channels,
                    PixelBox{0, 0, kWidth, kHeight});
        Pixels pieces(drawn.size(), 0);
        for (int left = 0; left < kWidth; left += 97) {
            for (int top = 0; top < kHeight; top += 4) {
                SmoothEdges(drawn.data(), pieces.data(), kWidth, kHeight, channels,
                            PixelBox{left, top, left + 97, top + 4});
            }
        }
        EXPECT_TRUE(whole == pieces) << channels;
        EXPECT_FALSE(whole == drawn) << "nothing was smoothed";
    }
}

} // namespace
