#pragma once
// Where the frames go: a file or standard output (usually a pipe to FFmpeg), written with
// few large writes and turned the right way up on the way.

#include <string>

struct FrameOutput {
    int fd = -1;
    bool ownsFd = false;
};

enum class WriteOutcome {
    Written,
    ReaderGone, // the pipe's reader has closed it
    Failed,
};

// "-" is standard output. False with a one-line reason.
bool OpenFrameOutput(const std::string& path, FrameOutput& output, std::string& error);
// Writes one frame whose rows lie bottom row first (as GL reads them) so that the output has
// the top row first.
WriteOutcome WriteFrame(FrameOutput& output, const unsigned char* bottomUp, int width, int height,
                        int bytesPerPixel, std::string& error);
void CloseFrameOutput(FrameOutput& output);
