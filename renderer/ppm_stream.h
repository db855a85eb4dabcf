#pragma once
// A stream of binary PPM images (P6, 8-bit RGB) one after the other, as the stand-in host
// writes its frames: read one frame at a time from a file or a FIFO.

#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

class PpmStream {
public:
    PpmStream() = default;
    ~PpmStream();
    PpmStream(const PpmStream&) = delete;
    PpmStream& operator=(const PpmStream&) = delete;

    bool Open(const std::string& path, std::string& error);
    // Reads the next image; every image has the first one's size. False with the reason at
    // the end or on a damaged image.
    bool Next(std::string& error);
    int Width() const { return width_; }
    int Height() const { return height_; }
    // The image's rows, top row first, Width() * 3 bytes each.
    const std::uint8_t* Pixels() const { return pixels_.data(); }

private:
    bool Number(int& value);

    std::FILE* file_ = nullptr;
    int width_ = 0;
    int height_ = 0;
    std::vector<std::uint8_t> pixels_;
};
