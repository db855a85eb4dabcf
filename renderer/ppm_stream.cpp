/*
 * Reads binary PPM images one after another from one open file. Open must succeed first; each Next
 * then parses a header through Number and fills the same buffer, overwriting the previous image.
 */
#include "renderer/ppm_stream.h"

#include <cerrno>
#include <cstring>

PpmStream::~PpmStream() {
    if (file_ != nullptr) {
        std::fclose(file_);
    }
}

bool PpmStream::Open(const std::string& path, std::string& error) {
    file_ = std::fopen(path.c_str(), "rb");
    if (file_ == nullptr) {
        error = "--frames-from " + path + ": " + std::strerror(errno);
        return false;
    }
    return true;
}

bool PpmStream::Number(int& value) {
    int c = std::fgetc(file_);
    for (;;) {
        while (c == ' ' || c == '\n' || c == '\r' || c == '\t') {
            c = std::fgetc(file_);
        }
        if (c != '#') {
            break;
        }
        // A comment runs to the end of its line; the outer loop then skips blanks again, as
        // another may follow.
        while (c != '\n' && c != EOF) {
            c = std::fgetc(file_);
        }
    }
    if (c < '0' || c > '9') {
        return false;
    }
    long long parsed = 0;
    // The limit keeps the value well inside int: of 1234567 it reads 123456, and the 7 left in c
    // makes the result false.
    while (c >= '0' && c <= '9' && parsed < 100000) {
        parsed = parsed * 10 + (c - '0');
        c = std::fgetc(file_);
    }
    value = static_cast<int>(parsed);
    return c == ' ' || c == '\n' || c == '\r' || c == '\t'; // one blank ends the number
}

bool PpmStream::Next(std::string& error) {
    const int p = std::fgetc(file_);
    if (p == EOF) {
        error = "the stream of frames ended";
        return false;
    }
    int width = 0, height = 0, most = 0;
    if (p != 'P' || std::fgetc(file_) != '6' || !Number(width) || !Number(height) ||
        !Number(most) || most != 255 || width <= 0 || height <= 0 || width > 8192 ||
        height > 8192) {
        error = "a frame is not a binary 8-bit PPM image";
        return false;
    }
    // Width 0 means no image has come yet. The first one fixes the buffer: 640x480 gives 921600
    // bytes.
    if (width_ == 0) {
        width_ = width;
        height_ = height;
        pixels_.resize(static_cast<std::size_t>(width) * height * 3);
    } else if (width != width_ || height != height_) {
        error = "a frame's size differs from the first one's";
        return false;
    }
    // Number has already taken the one blank after 255, so the next byte is the first pixel's.
    if (std::fread(pixels_.data(), 1, pixels_.size(), file_) != pixels_.size()) {
        error = "a frame ends early";
        return false;
    }
    return true;
}
