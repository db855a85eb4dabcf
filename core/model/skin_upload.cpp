#include "model/skin_upload.h"

#include <cstdlib>
#include <cstring>

#include "model/gl_api.h"
#include "model/model_file.h"

namespace {

// The largest side of an uploaded texture, and so the size of the sampling tables.
constexpr std::int32_t kMaxTextureSide = 256;

} // namespace

std::int32_t TextureSide(std::int32_t side) {
    std::int32_t result = 1;
    if (side >= 2) {
        // Stopping at the cap gives the same answer and keeps huge sides from overflowing.
        while (result < side && result < kMaxTextureSide) {
            result *= 2;
        }
    }
    return result > kMaxTextureSide ? kMaxTextureSide : result;
}

void ResampleSkin(std::int32_t width, std::int32_t height, const std::uint8_t* pixels,
                  const std::uint8_t* palette, std::int32_t outW, std::int32_t outH,
                  std::uint8_t* out) {
    // The sampling tables hold one entry per output column and row.
    if (outW < 1 || outW > kMaxTextureSide || outH < 1 || outH > kMaxTextureSide) {
        return;
    }
    std::int32_t colA[kMaxTextureSide];
    std::int32_t colB[kMaxTextureSide];
    std::int32_t rowA[kMaxTextureSide];
    std::int32_t rowB[kMaxTextureSide];

    // Each texel averages samples a quarter and three quarters across the source area it
    // covers, so the positions are computed once per column and once per row.
    const double stepX = double(width) / double(outW);
    for (std::int32_t j = 0; j < outW; ++j) {
        colA[j] = std::int32_t((j + 0.25) * stepX);
        colB[j] = std::int32_t((j + 0.75) * stepX);
    }
    const double stepY = double(height) / double(outH);
    for (std::int32_t i = 0; i < outH; ++i) {
        rowA[i] = std::int32_t((i + 0.25) * stepY) * width;
        rowB[i] = std::int32_t((i + 0.75) * stepY) * width;
    }

    // Each palette colour packed into three 10-bit fields, so that the four samples of a texel
    // add up in one sum without a channel carrying into the next (4 x 255 < 1024).
    std::uint32_t packed[256];
    for (int p = 0; p < 256; ++p) {
        const std::uint8_t* colour = palette + 3 * p;
        packed[p] = std::uint32_t(colour[0]) | std::uint32_t(colour[1]) << 10 |
                    std::uint32_t(colour[2]) << 20;
    }

    std::uint8_t* texel = out;
    for (std::int32_t i = 0; i < outH; ++i) {
        const std::uint8_t* upper = pixels + rowA[i];
        const std::uint8_t* lower = pixels + rowB[i];
        for (std::int32_t j = 0; j < outW; ++j, texel += 4) {
            const std::uint32_t sum = packed[upper[colA[j]]] + packed[upper[colB[j]]] +
                                      packed[lower[colA[j]]] + packed[lower[colB[j]]];
            // Each channel's sum divided by four, rounding down; alpha 255.
            const std::uint8_t rgba[4] = {std::uint8_t((sum >> 2) & 0xFF),
                                          std::uint8_t((sum >> 12) & 0xFF),
                                          std::uint8_t((sum >> 22) & 0xFF), 255};
            std::memcpy(texel, rgba, sizeof rgba);
        }
    }
}

void UploadSkin(std::uint8_t* record, const std::uint8_t* pixels, const std::uint8_t* palette) {
    const std::int32_t width = ReadI32(record + mdl::kTextureWidth);
    const std::int32_t height = ReadI32(record + mdl::kTextureHeight);
    const std::int32_t outW = TextureSide(width);
    const std::int32_t outH = TextureSide(height);

    auto* image = static_cast<std::uint8_t*>(std::malloc(std::size_t(outW) * outH * 4));
    if (image == nullptr) {
        // Without the image there is nothing to upload; the record keeps its pixel offset.
        return;
    }
    ResampleSkin(width, height, pixels, palette, outW, outH, image);

    GLuint name = 0;
    glGenTextures(1, &name);
    glBindTexture(GL_TEXTURE_2D, name);
    gluBuild2DMipmaps(GL_TEXTURE_2D, GL_RGBA, outW, outH, GL_RGBA, GL_UNSIGNED_BYTE, image);
    glTexEnvi(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, GL_MODULATE);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR_MIPMAP_LINEAR);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);

    // From here on drawing binds the texture through this field.
    WriteI32(record + mdl::kTexturePixels, std::int32_t(name));
    std::free(image);
}
