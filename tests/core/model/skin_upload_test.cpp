/*
 * Checks how a paletted skin becomes an RGBA texture and reaches OpenGL. TextureSide picks the
 * output size, ResampleSkin averages four palette colours into each texel, and UploadSkin combines
 * both, issues the GL calls and writes the texture name into the skin's record. The resampling
 * tests choose palettes whose colours reveal which source pixels were read. The upload test reads
 * back the calls kept by the GL recorder, which has to be reset first.
 */
#include "model/skin_upload.h"

#include <array>
#include <cstdint>
#include <vector>

#include <gtest/gtest.h>

#include "model/gl_api.h"
#include "model/model_file.h"
#include "tests/support/gl_recorder.h"

namespace {

using Palette = std::array<std::uint8_t, 768>;

// Held as int so that failures print numbers rather than characters and sums do not wrap.
struct Rgba {
    int r, g, b, a;
};

// Texel (column j, row i) of an outW-wide RGBA image.
Rgba TexelAt(const std::vector<std::uint8_t>& image, int outW, int j, int i) {
    const std::uint8_t* p = image.data() + 4 * (i * outW + j);
    return {p[0], p[1], p[2], p[3]};
}

std::vector<std::uint8_t> Resample(int width, int height, const std::vector<std::uint8_t>& pixels,
                                   const Palette& palette, int outW, int outH) {
    // The filler makes skipped texels visible: one that was never written keeps an alpha of 0xCD
    // instead of 255.
    std::vector<std::uint8_t> image(std::size_t(outW) * outH * 4, 0xCD);
    ResampleSkin(width, height, pixels.data(), palette.data(), outW, outH, image.data());
    return image;
}

// Sides between powers of two round up, so 129 becomes 256; larger ones are capped at 256, and
// zero or negative ones give 1, so the result is usable as a texture side for any input here.
TEST(TextureSide, SmallestPowerOfTwoUpTo256) {
    const struct {
        std::int32_t side, expected;
    } cases[] = {{-5, 1},    {0, 1},     {1, 1},     {2, 2},     {3, 4},     {64, 64},
                 {100, 128}, {129, 256}, {256, 256}, {300, 256}, {512, 256}, {1 << 30, 256}};
    for (const auto& c : cases) {
        EXPECT_EQ(TextureSide(c.side), c.expected) << c.side;
    }
}

TEST(ResampleSkin, PowerOfTwoSkinKeepsExactPaletteColours) {
    Palette palette{};
    for (int c = 0; c < 256; ++c) {
        // Red equals the index, so no two palette entries share a colour and a wrong pixel cannot
        // pass unnoticed.
        palette[3 * c] = std::uint8_t(c);
        palette[3 * c + 1] = std::uint8_t(255 - c);
        palette[3 * c + 2] = std::uint8_t(c * 7);
    }
    std::vector<std::uint8_t> pixels(64 * 64);
    for (int i = 0; i < 64; ++i) {
        for (int j = 0; j < 64; ++j) {
            pixels[i * 64 + j] = std::uint8_t(i * 13 + j * 5 + (i * j) % 7);
        }
    }
    // At equal size the four samples of a texel fall inside the same source pixel, so averaging
    // must return its colour unchanged.
    const auto image = Resample(64, 64, pixels, palette, 64, 64);
    for (int i = 0; i < 64; ++i) {
        for (int j = 0; j < 64; ++j) {
            const int index = pixels[i * 64 + j];
            const Rgba t = TexelAt(image, 64, j, i);
            ASSERT_EQ(t.r, palette[3 * index]) << j << "," << i;
            ASSERT_EQ(t.g, palette[3 * index + 1]) << j << "," << i;
            ASSERT_EQ(t.b, palette[3 * index + 2]) << j << "," << i;
            ASSERT_EQ(t.a, 255) << j << "," << i;
        }
    }
}

// Samples are taken at a quarter and three quarters of each texel, scaled by 100 / 128 and rounded
// down. Texel 1 reads 1.25 * 0.78125 = 0.98 and 1.75 * 0.78125 = 1.37, which are columns 0 and 1.
TEST(ResampleSkin, HundredWideSamplesQuarterPositionsOfEachColumn) {
    // One row; pixel c has index c and green 2c, so a texel's green is the sum of its two
    // source columns, which differ by at most one.
    std::vector<std::uint8_t> pixels(100);
    Palette palette{};
    for (int c = 0; c < 100; ++c) {
        pixels[c] = std::uint8_t(c);
        palette[3 * c + 1] = std::uint8_t(2 * c);
    }
    const auto image = Resample(100, 1, pixels, palette, TextureSide(100), 1);
    ASSERT_EQ(TextureSide(100), 128);
    const struct {
        int column, a, b;
    } cases[] = {{0, 0, 0}, {1, 0, 1}, {2, 1, 2},     {3, 2, 2},     {4, 3, 3},    {5, 4, 4},
                 {6, 4, 5}, {7, 5, 6}, {125, 97, 98}, {126, 98, 99}, {127, 99, 99}};
    for (const auto& c : cases) {
        // Both row samples hit the only row, so the four greens are 2a, 2b, 2a and 2b, and their
        // average is a + b.
        EXPECT_EQ(TexelAt(image, 128, c.column, 0).g, c.a + c.b) << c.column;
    }
}

// Halving the width makes texel j read columns 2j and 2j + 1. Their reds of 0 and 200 average to
// 100, while both greens are j % 128, so the green shows that the right pair was read.
TEST(ResampleSkin, DoubleSizeSkinAveragesNeighbouringColumns) {
    // Two rows, 512 columns; pixel c has index c % 256, whose red is 200 for odd indices
    // and whose green is the index halved.
    const int width = 512;
    std::vector<std::uint8_t> pixels(width * 2);
    Palette palette{};
    for (int c = 0; c < width; ++c) {
        pixels[c] = pixels[width + c] = std::uint8_t(c % 256);
    }
    for (int i = 0; i < 256; ++i) {
        palette[3 * i] = (i % 2) ? 200 : 0;
        palette[3 * i + 1] = std::uint8_t(i / 2);
    }
    const auto image = Resample(width, 2, pixels, palette, TextureSide(width), 2);
    ASSERT_EQ(TextureSide(width), 256);
    for (int j = 0; j < 256; ++j) {
        const Rgba t = TexelAt(image, 256, j, 0);
        EXPECT_EQ(t.r, 100) << j; // one even and one odd column
        EXPECT_EQ(t.g, j % 128) << j;
    }
}

// A side of 0 or 1 must not lead to reads outside the pixels. For height 3 stretched to 4, texel
// row 1 samples rows 0.94 and 1.31, that is rows 0 and 1, and gives (10 + 20) / 2 = 15.
TEST(ResampleSkin, DegenerateSidesSampleTheFirstColumnOrRow) {
    Palette palette{};
    for (int c = 0; c < 256; ++c) {
        palette[3 * c] = std::uint8_t(c);
    }
    const std::vector<std::uint8_t> pixels = {10, 20, 30, 40};
    const struct {
        int width, height;
        std::vector<int> expectedRed; // row after row
    } cases[] = {
        {1, 1, {10}},
        {0, 3, {10, 10, 10, 10}}, // 1 x 4, every sample at pixel 0
        {2, 0, {10, 20}},         // 2 x 1, row 0 only
        {1, 3, {10, 15, 25, 30}}, // rows (0,0), (0,1), (1,2), (2,2) of column 0
    };
    for (const auto& c : cases) {
        const int outW = TextureSide(c.width), outH = TextureSide(c.height);
        // Must hold before the loop below, which indexes expectedRed by texel.
        ASSERT_EQ(std::size_t(outW * outH), c.expectedRed.size()) << c.width << "x" << c.height;
        const auto image = Resample(c.width, c.height, pixels, palette, outW, outH);
        for (int k = 0; k < outW * outH; ++k) {
            EXPECT_EQ(image[4 * k], c.expectedRed[k]) << c.width << "x" << c.height << " #" << k;
            EXPECT_EQ(image[4 * k + 3], 255);
        }
    }
}

TEST(ResampleSkin, ChannelSumsAreRoundedDown) {
    // A 2 x 2 skin into one texel: the four samples are the whole block.
    const std::vector<std::uint8_t> pixels = {0, 1, 2, 3};
    Palette palette{};
    // Red sums to 5 and gives 1, green sums to 6 and also gives 1. Blue sums to 1020, which is
    // more than a byte holds, so the sum needs a wider type before it is divided.
    const int red[4] = {1, 1, 1, 2}, green[4] = {1, 1, 2, 2}, blue[4] = {255, 255, 255, 255};
    for (int i = 0; i < 4; ++i) {
        palette[3 * i] = std::uint8_t(red[i]);
        palette[3 * i + 1] = std::uint8_t(green[i]);
        palette[3 * i + 2] = std::uint8_t(blue[i]);
    }
    const auto image = Resample(2, 2, pixels, palette, 1, 1);
    const Rgba t = TexelAt(image, 1, 0, 0);
    EXPECT_EQ(t.r, 1);
    EXPECT_EQ(t.g, 1); // 1.5 is not rounded up
    EXPECT_EQ(t.b, 255);
    EXPECT_EQ(t.a, 255);
}

// A texture record followed by its pixels and palette, as a file holds them.
struct SkinImage {
    std::vector<std::uint8_t> bytes;
    // Writable, because UploadSkin stores the texture name in the record. The pointer is valid
    // only while bytes is not resized.
    std::uint8_t* record() { return bytes.data(); }
    const std::uint8_t* pixels() const { return bytes.data() + mdl::kTextureSize; }
};

SkinImage MakeSkin(std::int32_t width, std::int32_t height) {
    SkinImage skin;
    const std::size_t count = std::size_t(width) * height;
    skin.bytes.assign(mdl::kTextureSize + count + mdl::kPaletteSize, 0);
    // A nonzero value, so that the later check would notice if the upload cleared the field.
    WriteI32(skin.record() + mdl::kTextureFlags, 0x2);
    WriteI32(skin.record() + mdl::kTextureWidth, width);
    WriteI32(skin.record() + mdl::kTextureHeight, height);
    // Before the upload this field holds the offset of the pixels from the start of the buffer;
    // the upload replaces it with the texture name.
    WriteI32(skin.record() + mdl::kTexturePixels, mdl::kTextureSize);
    std::uint8_t* pixels = skin.record() + mdl::kTextureSize;
    std::uint8_t* palette = pixels + count;
    for (std::size_t k = 0; k < count; ++k) {
        // Indices cycle through 0, 1 and 2, which the palette below maps to red, green and blue;
        // the other entries stay black.
        pixels[k] = std::uint8_t(k % 3);
    }
    const std::uint8_t colours[9] = {255, 0, 0, 0, 255, 0, 0, 0, 255};
    std::copy(colours, colours + 9, palette);
    return skin;
}

void ExpectCall(const GlCall& call, const char* name, const std::vector<double>& args) {
    EXPECT_EQ(call.name, name);
    EXPECT_EQ(call.args, args) << name;
}

TEST(UploadSkin, BuildsMipmapsAndStoresTheTextureName) {
    // The expected count of twelve calls and the names 1 and 2 depend on starting from an empty
    // recorder.
    ResetGl();
    SkinImage first = MakeSkin(2, 2);
    SkinImage second = MakeSkin(3, 300);
    // Copy of all that follows the four-byte pixel field, palette included, for comparison after
    // the upload.
    const std::vector<std::uint8_t> untouched(first.bytes.begin() + mdl::kTexturePixels + 4,
                                              first.bytes.end());

    UploadSkin(first.record(), first.pixels(), first.pixels() + 4);
    UploadSkin(second.record(), second.pixels(), second.pixels() + 900);

    const auto& calls = GlCalls();
    // An assertion that stops the test, since the loop indexes six calls for each of the two
    // skins.
    ASSERT_EQ(calls.size(), 12u);
    for (int k = 0; k < 2; ++k) {
        const double name = k + 1;
        // The 3 x 300 skin goes up as 4 x 256: the width rounds up and the height is capped.
        const double w = k == 0 ? 2 : 4, h = k == 0 ? 2 : 256;
        const GlCall* c = &calls[6 * k];
        ExpectCall(c[0], "glGenTextures", {1});
        ExpectCall(c[1], "glBindTexture", {GL_TEXTURE_2D, name});
        ExpectCall(c[2], "gluBuild2DMipmaps",
                   {GL_TEXTURE_2D, GL_RGBA, w, h, GL_RGBA, GL_UNSIGNED_BYTE});
        ExpectCall(c[3], "glTexEnvi", {GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, GL_MODULATE});
        ExpectCall(c[4], "glTexParameteri",
                   {GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR_MIPMAP_LINEAR});
        ExpectCall(c[5], "glTexParameteri", {GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR});
    }
    // The 2 x 2 skin goes up unchanged: pixels 0, 1, 2, 0 are red, green, blue, red.
    const std::vector<std::uint8_t> expected = {255, 0, 0,   255, 0,   255, 0, 255,
                                                0,   0, 255, 255, 255, 0,   0, 255};
    EXPECT_EQ(calls[2].data, expected);

    EXPECT_EQ(ReadI32(first.record() + mdl::kTexturePixels), 1);
    EXPECT_EQ(ReadI32(second.record() + mdl::kTexturePixels), 2);
    // Nothing else in the image changes.
    EXPECT_EQ(ReadI32(first.record() + mdl::kTextureFlags), 0x2);
    EXPECT_EQ(ReadI32(first.record() + mdl::kTextureWidth), 2);
    EXPECT_EQ(ReadI32(first.record() + mdl::kTextureHeight), 2);
    EXPECT_EQ(
        std::vector<std::uint8_t>(first.bytes.begin() + mdl::kTexturePixels + 4, first.bytes.end()),
        untouched);
}

} // namespace
