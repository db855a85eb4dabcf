#pragma once
// A real OpenGL context without a window system: Mesa through EGL's surfaceless platform,
// drawing into a pbuffer of the picture's size.

#include <string>

struct OffscreenContext {
    void* display = nullptr;
    void* surface = nullptr;
    void* context = nullptr;
};

// Makes the context current on this thread. samples > 1 asks for a multisampled surface;
// alpha for one with 8 bits of alpha. False with a one-line reason.
bool OpenOffscreenContext(int width, int height, int samples, bool alpha, OffscreenContext& gl,
                          std::string& error);
void CloseOffscreenContext(OffscreenContext& gl);
