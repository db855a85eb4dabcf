#include "renderer/frame_output.h"

#include <fcntl.h> // F_SETPIPE_SZ needs _GNU_SOURCE, which g++ defines
#include <sys/uio.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace {

// Rows handed to one writev; within the system's limit on its vector (1024 on Linux).
constexpr int kRowsPerWrite = 512;

// What an unprivileged process may ask for by default (/proc/sys/fs/pipe-max-size).
constexpr int kPipeBytes = 1 << 20;

} // namespace

bool OpenFrameOutput(const std::string& path, FrameOutput& output, std::string& error) {
    if (path == "-") {
        output.fd = STDOUT_FILENO;
        output.ownsFd = false;
        // A larger pipe evens out the reader's pace; where that is refused, the default
        // serves.
        fcntl(output.fd, F_SETPIPE_SZ, kPipeBytes);
        return true;
    }
    output.fd = open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
    if (output.fd < 0) {
        error = "--raw-frames " + path + ": " + std::strerror(errno);
        return false;
    }
    output.ownsFd = true;
    return true;
}

WriteOutcome WriteFrame(FrameOutput& output, const unsigned char* bottomUp, int width, int height,
                        int bytesPerPixel, std::string& error) {
    const std::size_t rowBytes = static_cast<std::size_t>(width) * bytesPerPixel;
    iovec rows[kRowsPerWrite];
    for (int top = 0; top < height;) {
        const int count = height - top < kRowsPerWrite ? height - top : kRowsPerWrite;
        for (int i = 0; i < count; ++i) {
            const int fromBottom = height - 1 - (top + i);
            rows[i].iov_base = const_cast<unsigned char*>(
                bottomUp + static_cast<std::size_t>(fromBottom) * rowBytes);
            rows[i].iov_len = rowBytes;
        }
        // A pipe takes part of a vector at a time: go on from wherever the write stopped.
        iovec* next = rows;
        int left = count;
        while (left > 0) {
            const ssize_t wrote = writev(output.fd, next, left);
            if (wrote < 0) {
                if (errno == EINTR) {
                    continue;
                }
                if (errno == EPIPE) {
                    return WriteOutcome::ReaderGone;
                }
                error = std::string("writing the frames: ") + std::strerror(errno);
                return WriteOutcome::Failed;
            }
            auto done = static_cast<std::size_t>(wrote);
            while (left > 0 && done >= next->iov_len) {
                done -= next->iov_len;
                ++next;
                --left;
            }
            if (left > 0) {
                next->iov_base = static_cast<unsigned char*>(next->iov_base) + done;
                next->iov_len -= done;
            }
        }
        top += count;
    }
    return WriteOutcome::Written;
}

void CloseFrameOutput(FrameOutput& output) {
    if (output.ownsFd && output.fd >= 0) {
        close(output.fd);
    }
    output = FrameOutput{};
}
