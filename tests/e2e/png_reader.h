/*
 * Turns a PNG into packed RGB bytes in steps: DecodePng walks the chunks and joins the IDAT
 * bodies, unpacks the stored blocks into raw scanlines, then drops each scanline's filter byte.
 * ReadPngFile loads a file into memory and hands it to DecodePng. Use the image only after a true
 * result, since width and height are set before the later checks run.
 */
#pragma once
// Test support: reads back the host's PNG files (8-bit RGB, zlib stored blocks, no row
// filters), checking every chunk's CRC and the stream's Adler-32 on the way.

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

struct PngImage {
    int width = 0;
    int height = 0;
    std::vector<std::uint8_t> rgb; // top row first

    // Nothing is range-checked: x must be below width and y below height. With width 4, pixel (1,
    // 2) starts at byte (2 * 4 + 1) * 3 = 27, and the pointer lasts until rgb changes.
    const std::uint8_t* At(int x, int y) const {
        return &rgb[(static_cast<std::size_t>(y) * width + x) * 3];
    }
};

inline std::uint32_t BigEndianAt(const std::vector<std::uint8_t>& bytes, std::size_t at) {
    return static_cast<std::uint32_t>(bytes[at]) << 24 | bytes[at + 1] << 16 | bytes[at + 2] << 8 |
           bytes[at + 3];
}

// Bit by bit, independent of any table.
inline std::uint32_t SlowCrc32(const std::uint8_t* bytes, std::size_t length) {
    std::uint32_t crc = 0xFFFFFFFFu;
    for (std::size_t i = 0; i < length; ++i) {
        crc ^= bytes[i];
        for (int bit = 0; bit < 8; ++bit) {
            // 0u - 1 is all ones and 0u - 0 is zero, so the polynomial is applied only when the
            // bit shifted out was set.
            crc = (crc >> 1) ^ (0xEDB88320u & (0u - (crc & 1u)));
        }
    }
    return ~crc;
}

// On failure returns false with the reason in error.
inline bool DecodePng(const std::vector<std::uint8_t>& bytes, PngImage& image, std::string& error) {
    static const std::uint8_t signature[8] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
    if (bytes.size() < 8 || !std::equal(signature, signature + 8, bytes.begin())) {
        error = "no PNG signature";
        return false;
    }
    std::vector<std::uint8_t> zlib;
    bool ended = false;
    std::size_t at = 8;
    while (!ended) {
        // Twelve bytes are the least a chunk takes: length, type and CRC. The subtraction cannot
        // wrap, as the body check below keeps at within the input.
        if (bytes.size() - at < 12) {
            error = "chunk header past the end";
            return false;
        }
        const std::uint32_t length = BigEndianAt(bytes, at);
        if (length > bytes.size() - at - 12) {
            error = "chunk body past the end";
            return false;
        }
        const std::string type(bytes.begin() + at + 4, bytes.begin() + at + 8);
        // The CRC covers the four type bytes and the body but not the length field.
        if (SlowCrc32(&bytes[at + 4], length + 4) != BigEndianAt(bytes, at + 8 + length)) {
            error = "bad CRC in chunk " + type;
            return false;
        }
        const std::size_t body = at + 8;
        if (type == "IHDR") {
            image.width = static_cast<int>(BigEndianAt(bytes, body));
            image.height = static_cast<int>(BigEndianAt(bytes, body + 4));
            if (length != 13 || bytes[body + 8] != 8 || bytes[body + 9] != 2 ||
                bytes[body + 12] != 0) {
                error = "not a plain 8-bit RGB image";
                return false;
            }
        } else if (type == "IDAT") {
            zlib.insert(zlib.end(), bytes.begin() + body, bytes.begin() + body + length);
        } else if (type == "IEND") {
            ended = true;
        }
        at = body + length + 4;
    }
    // The two header bytes, read as one big-endian number, must divide by 31: 0x78 0x01 is 30721 =
    // 31 * 991. A low nibble of 8 means deflate.
    if (zlib.size() < 6 || (zlib[0] * 256 + zlib[1]) % 31 != 0 || (zlib[0] & 0x0F) != 8) {
        error = "bad zlib header";
        return false;
    }
    std::vector<std::uint8_t> raw;
    std::size_t z = 2;
    for (bool last = false; !last;) {
        if (zlib.size() - z < 5 || (zlib[z] & 0x06) != 0) {
            error = "not a stored block";
            return false;
        }
        last = (zlib[z] & 1) != 0;
        const unsigned length = zlib[z + 1] | zlib[z + 2] << 8;
        const unsigned check = zlib[z + 3] | zlib[z + 4] << 8;
        // The second length is the first with all its bits inverted, so 0x0005 needs 0xFFFA.
        if ((length ^ 0xFFFFu) != check || length > zlib.size() - z - 5) {
            error = "bad stored block length";
            return false;
        }
        raw.insert(raw.end(), zlib.begin() + z + 5, zlib.begin() + z + 5 + length);
        z += 5 + length;
    }
    std::uint32_t a = 1, b = 0;
    for (std::uint8_t byte : raw) {
        a = (a + byte) % 65521;
        b = (b + a) % 65521;
    }
    if (zlib.size() - z != 4 || BigEndianAt(zlib, z) != (b << 16 | a)) {
        error = "bad Adler-32";
        return false;
    }
    const std::size_t rowBytes = static_cast<std::size_t>(image.width) * 3;
    // Each row carries one filter byte ahead of its pixels, so a 2 by 2 image needs (6 + 1) * 2 =
    // 14 bytes.
    if (raw.size() != (rowBytes + 1) * image.height) {
        error = "image data of the wrong length";
        return false;
    }
    image.rgb.clear();
    for (int y = 0; y < image.height; ++y) {
        const std::size_t row = y * (rowBytes + 1);
        if (raw[row] != 0) {
            error = "row filter other than none";
            return false;
        }
        image.rgb.insert(image.rgb.end(), raw.begin() + row + 1, raw.begin() + row + 1 + rowBytes);
    }
    return true;
}

inline bool ReadPngFile(const std::string& path, PngImage& image, std::string& error) {
    std::FILE* file = std::fopen(path.c_str(), "rb");
    if (file == nullptr) {
        error = "cannot open " + path;
        return false;
    }
    std::vector<std::uint8_t> bytes;
    int c;
    // c is an int so that a 0xFF byte stays distinct from EOF.
    while ((c = std::fgetc(file)) != EOF) {
        bytes.push_back(static_cast<std::uint8_t>(c));
    }
    std::fclose(file);
    return DecodePng(bytes, image, error);
}
