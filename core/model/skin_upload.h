#pragma once
// Paletted skins resampled into power-of-two RGBA images and handed to GL with mipmaps.

#include <cstdint>

// Smallest power of two not below the side, at most 256; 1 for a side of 0 or 1.
std::int32_t TextureSide(std::int32_t side);
// Resamples a width x height paletted skin into an outW x outH RGBA image (outW x outH x 4
// bytes at out).
void ResampleSkin(std::int32_t width, std::int32_t height, const std::uint8_t* pixels,
                  const std::uint8_t* palette, std::int32_t outW, std::int32_t outH,
                  std::uint8_t* out);
// record is the TextureRecord inside the image; its pixel offset is replaced by the GL name.
void UploadSkin(std::uint8_t* record, const std::uint8_t* pixels, const std::uint8_t* palette);
