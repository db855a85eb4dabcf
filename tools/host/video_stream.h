#pragma once
// The frames of a run as one stream of binary PPM images (P6, 8-bit RGB), written one after
// the other with nothing between them, for a video encoder reading a pipe (FFmpeg's
// image2pipe). Each image carries its own size, so the reader needs to know nothing ahead.

#include <windows.h>

#include <string>

#include "tools/host/frame_capture.h"

struct VideoStream {
    HANDLE handle = INVALID_HANDLE_VALUE;
    std::string path;
    long long framesWritten = 0;
};

// Opens the stream: a file (created or emptied) or, for "-", standard output. Standard output
// then belongs to the frames alone, and what the program prints goes to standard error.
bool OpenVideoStream(const std::string& path, VideoStream& stream, std::string& error);

// Writes one frame; false with a reason once the file or the pipe's reader refuses it.
bool WriteVideoFrame(VideoStream& stream, const CapturedFrame& frame, std::string& error);

// Closes the stream, which ends the reader's input.
void CloseVideoStream(VideoStream& stream);
