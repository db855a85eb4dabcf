#pragma once
// FFmpeg's text for one of its error codes.

#include <string>

std::string FfmpegError(int status);
