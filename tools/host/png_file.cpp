/*
 * Builds a complete PNG image in memory and writes it to disk in one go. EncodePng puts a filter
 * byte before each pixel row, has StoredZlib wrap the result, and sends header, data and end mark
 * through PutChunk, which adds length and checksum. WritePngFile checks the dimensions against the
 * pixel count first, a match that EncodePng relies on without testing it.
 */
#include "tools/host/png_file.h"

#include <array>
#include <cstdio>
#include <cstring>

namespace {

// Built on the first call and kept; the initialisation of a local static runs once even with
// several threads.
const std::array<std::uint32_t, 256>& CrcTable() {
    static const std::array<std::uint32_t, 256> table = [] {
        std::array<std::uint32_t, 256> entries{};
        for (std::uint32_t n = 0; n < 256; ++n) {
            std::uint32_t c = n;
            for (int k = 0; k < 8; ++k) {
                // One step of the bit-reversed CRC-32 division. Entry 128 shows it: seven shifts
                // bring it down to 1, and the eighth step turns that into 0xEDB88320.
                c = (c & 1) ? 0xEDB88320u ^ (c >> 1) : c >> 1;
            }
            entries[n] = c;
        }
        return entries;
    }();
    return table;
}

void PutBigEndian(std::vector<std::uint8_t>& out, std::uint32_t value) {
    for (int shift = 24; shift >= 0; shift -= 8) {
        out.push_back(static_cast<std::uint8_t>(value >> shift));
    }
}

// Length, type, data, and the CRC over type and data.
void PutChunk(std::vector<std::uint8_t>& out, const char type[4],
              const std::vector<std::uint8_t>& data) {
    PutBigEndian(out, static_cast<std::uint32_t>(data.size()));
    // An index and not a pointer, because the inserts may move the buffer. The CRC starts here,
    // which leaves the length field out of it.
    const std::size_t typeAt = out.size();
    out.insert(out.end(), type, type + 4);
    out.insert(out.end(), data.begin(), data.end());
    PutBigEndian(out, Crc32(&out[typeAt], out.size() - typeAt));
}

// A zlib stream of stored blocks of at most 65535 bytes each.
std::vector<std::uint8_t> StoredZlib(const std::vector<std::uint8_t>& raw) {
    // The zlib header: deflate with a 32 KB window. Read as one big-endian number, the two bytes
    // must be a multiple of 31, and 0x7801 is 31 x 991.
    std::vector<std::uint8_t> out = {0x78, 0x01};
    std::size_t at = 0;
    // The test comes last so that empty input still yields one block, flagged as final, without
    // which the stream would have no end.
    do {
        const std::size_t left = raw.size() - at;
        const auto length = static_cast<std::uint16_t>(left > 65535 ? 65535 : left);
        const bool last = at + length == raw.size();
        // Bit 0 marks the final block and the two bits above it, both 0, say "stored". With 70000
        // raw bytes the first block holds 65535 and carries 0, the second holds 4465 and carries
        // 1.
        out.push_back(last ? 1 : 0);
        out.push_back(static_cast<std::uint8_t>(length));
        out.push_back(static_cast<std::uint8_t>(length >> 8));
        // The length is repeated with its bits inverted, low byte first: 4465 is 0x1171, so the
        // four bytes are 71 11 8E EE.
        out.push_back(static_cast<std::uint8_t>(~length));
        out.push_back(static_cast<std::uint8_t>(~length >> 8));
        out.insert(out.end(), raw.begin() + static_cast<std::ptrdiff_t>(at),
                   raw.begin() + static_cast<std::ptrdiff_t>(at + length));
        at += length;
    } while (at < raw.size());
    // Taken over the raw bytes without the block headers, and big-endian, unlike the block
    // lengths.
    PutBigEndian(out, Adler32(raw.data(), raw.size()));
    return out;
}

} // namespace

std::uint32_t Crc32(const std::uint8_t* bytes, std::size_t length) {
    const auto& table = CrcTable();
    std::uint32_t crc = 0xFFFFFFFFu;
    for (std::size_t i = 0; i < length; ++i) {
        crc = table[(crc ^ bytes[i]) & 0xFF] ^ (crc >> 8);
    }
    return crc ^ 0xFFFFFFFFu;
}

std::uint32_t Adler32(const std::uint8_t* bytes, std::size_t length) {
    std::uint32_t a = 1;
    std::uint32_t b = 0;
    for (std::size_t i = 0; i < length; ++i) {
        // Reducing both sums at each byte keeps them below 65521, so b fits the upper 16 bits of
        // the result. The single byte 97 gives a = 98 and b = 98, hence 0x00620062.
        a = (a + bytes[i]) % 65521;
        b = (b + a) % 65521;
    }
    return b << 16 | a;
}

std::vector<std::uint8_t> EncodePng(int width, int height, const std::vector<std::uint8_t>& rgb) {
    static const std::uint8_t signature[8] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
    std::vector<std::uint8_t> out(signature, signature + 8);

    std::vector<std::uint8_t> header;
    PutBigEndian(header, static_cast<std::uint32_t>(width));
    PutBigEndian(header, static_cast<std::uint32_t>(height));
    header.insert(header.end(),
                  {8, 2, 0, 0, 0}); // 8 bits, RGB, deflate, no filter set, no interlace
    PutChunk(out, "IHDR", header);

    // Each row starts with its filter type, 0 (none).
    const std::size_t rowBytes = static_cast<std::size_t>(width) * 3;
    // A 2 x 2 image has rows of 6 bytes and so 14 raw bytes, one filter byte per row included.
    std::vector<std::uint8_t> raw;
    raw.reserve((rowBytes + 1) * static_cast<std::size_t>(height));
    for (int y = 0; y < height; ++y) {
        raw.push_back(0);
        const auto row = rgb.begin() + static_cast<std::ptrdiff_t>(rowBytes * y);
        raw.insert(raw.end(), row, row + static_cast<std::ptrdiff_t>(rowBytes));
    }
    PutChunk(out, "IDAT", StoredZlib(raw));
    PutChunk(out, "IEND", {});
    return out;
}

bool WritePngFile(const std::string& path, int width, int height,
                  const std::vector<std::uint8_t>& rgb) {
    // Without this test a short rgb would make EncodePng read past its end.
    if (width <= 0 || height <= 0 ||
        rgb.size() != static_cast<std::size_t>(width) * static_cast<std::size_t>(height) * 3) {
        return false;
    }
    const std::vector<std::uint8_t> png = EncodePng(width, height, rgb);
    std::FILE* file = std::fopen(path.c_str(), "wb");
    if (file == nullptr) {
        return false;
    }
    const bool written = std::fwrite(png.data(), 1, png.size(), file) == png.size();
    // fclose stands first so that the file is closed even after a short write. Its own result
    // counts too, as buffered data may fail to reach the disk only then.
    return std::fclose(file) == 0 && written;
}
