/*
 * Writes captured frames as PPM images to a file or to the process's standard output.
 * OpenVideoStream has to succeed first; WriteVideoFrame then sends a text header and the pixels
 * through WriteAll and counts the frame. With "-" the redirection of printed text lasts beyond
 * CloseVideoStream, which closes only the frames' own handle.
 */
#include "tools/host/video_stream.h"

#include <io.h>

#include <cstdio>

#include "tools/host/system_message.h"

namespace {

// WriteFile may take less than it was offered, so this goes on from where it stopped, in pieces of
// at most 1 MiB: 2500000 bytes are offered as 1048576, 1048576 and 402848. A write of 0 bytes
// counts as failure, or the loop might not end.
bool WriteAll(HANDLE handle, const std::uint8_t* bytes, std::size_t length) {
    while (length > 0) {
        const DWORD chunk = length > 0x100000 ? 0x100000 : static_cast<DWORD>(length);
        DWORD written = 0;
        if (!WriteFile(handle, bytes, chunk, &written, nullptr) || written == 0) {
            return false;
        }
        bytes += written;
        length -= written;
    }
    return true;
}

// Standard output keeps only the frames: the C runtime's stdout and the process's output
// handle are pointed at standard error, and the frames go to a handle of their own.
bool TakeStandardOutput(HANDLE& frames, std::string& error) {
    // Text still buffered has to leave before the descriptor changes, or it would come out on
    // standard error.
    std::fflush(stdout);
    const HANDLE output = GetStdHandle(STD_OUTPUT_HANDLE);
    // The duplicate has to exist before _dup2, which closes what the stdout descriptor referred to
    // and can take the original handle with it.
    if (output == nullptr || output == INVALID_HANDLE_VALUE ||
        !DuplicateHandle(GetCurrentProcess(), output, GetCurrentProcess(), &frames, 0, FALSE,
                         DUPLICATE_SAME_ACCESS)) {
        error = "there is no standard output to write the video frames to";
        return false;
    }
    if (_dup2(_fileno(stderr), _fileno(stdout)) != 0) {
        CloseHandle(frames);
        error = "standard output cannot be handed to the video frames";
        return false;
    }
    // Covers code that asks Windows for the output handle instead of printing through the C
    // runtime.
    SetStdHandle(STD_OUTPUT_HANDLE, GetStdHandle(STD_ERROR_HANDLE));
    return true;
}

} // namespace

bool OpenVideoStream(const std::string& path, VideoStream& stream, std::string& error) {
    stream.path = path;
    stream.framesWritten = 0;
    if (path == "-") {
        return TakeStandardOutput(stream.handle, error);
    }
    stream.handle = CreateFileA(path.c_str(), GENERIC_WRITE, FILE_SHARE_READ, nullptr,
                                CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (stream.handle == INVALID_HANDLE_VALUE) {
        error = "cannot create the video file " + path + " (" +
                DescribeSystemError(GetLastError(), path) + ")";
        return false;
    }
    return true;
}

bool WriteVideoFrame(VideoStream& stream, const CapturedFrame& frame, std::string& error) {
    char header[40];
    // A 640 x 480 frame gives a header of 15 characters. Even two 11-character numbers make only
    // 31 with the rest, so 40 bytes suffice.
    const int headerLength =
        std::snprintf(header, sizeof header, "P6\n%d %d\n255\n", frame.width, frame.height);
    if (!WriteAll(stream.handle, reinterpret_cast<const std::uint8_t*>(header),
                  static_cast<std::size_t>(headerLength)) ||
        !WriteAll(stream.handle, frame.rgb.data(), frame.rgb.size())) {
        const std::string where = stream.path == "-" ? "standard output" : stream.path;
        // The counter has not moved yet, so it is the failing frame's number, counted from 0.
        error = "cannot write video frame " + std::to_string(stream.framesWritten) + " to " +
                where + " (" + DescribeSystemError(GetLastError(), where) + ")";
        return false;
    }
    ++stream.framesWritten;
    return true;
}

void CloseVideoStream(VideoStream& stream) {
    if (stream.handle != INVALID_HANDLE_VALUE) {
        CloseHandle(stream.handle);
        // The reset makes a second call do nothing.
        stream.handle = INVALID_HANDLE_VALUE;
    }
}
