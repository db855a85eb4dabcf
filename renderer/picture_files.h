#pragma once
// Single pictures written by FFmpeg's encoders: PNG (RGB or RGBA) and JPEG.

#include <string>

#include "renderer/frame_view.h"

// False with a one-line reason.
bool WritePng(const std::string& path, const FrameView& picture, std::string& error);
bool WriteJpeg(const std::string& path, const FrameView& picture, std::string& error);
