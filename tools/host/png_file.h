#pragma once
// PNG images of 8-bit RGB pixels, written without a compression library: the image data go
// into zlib stored (uncompressed) blocks.

#include <cstdint>
#include <string>
#include <vector>

// rgb holds height rows of width pixels, top row first, 3 bytes per pixel.
std::vector<std::uint8_t> EncodePng(int width, int height, const std::vector<std::uint8_t>& rgb);

bool WritePngFile(const std::string& path, int width, int height,
                  const std::vector<std::uint8_t>& rgb);

// The checksums of the two formats: PNG chunks carry a CRC-32, zlib streams an Adler-32.
std::uint32_t Crc32(const std::uint8_t* bytes, std::size_t length);
std::uint32_t Adler32(const std::uint8_t* bytes, std::size_t length);
