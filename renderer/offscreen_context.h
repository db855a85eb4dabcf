#pragma once
// A real OpenGL context without a window system: Mesa through EGL's surfaceless platform.
// The picture is drawn into framebuffer objects of its own size: a multisampled one when
// antialiasing, resolved into a plain one for reading.

#include <string>

struct OffscreenContext {
    void* display = nullptr;
    void* surface = nullptr;
    void* context = nullptr;
    int width = 0;
    int height = 0;
    unsigned drawFramebuffer = 0; // what the frame is drawn into
    unsigned readFramebuffer = 0; // what it is read from (the same without multisampling)
    unsigned renderbuffers[3] = {};
};

// Makes the context current on this thread with a picture of that size bound for drawing.
// samples > 1 multisamples. False with a one-line reason.
bool OpenOffscreenContext(int width, int height, int samples, OffscreenContext& gl,
                          std::string& error);
// Reads the frame just drawn, top row last as GL reads: RGB or RGBA bytes (format GL_RGB or
// GL_RGBA), then binds the picture for drawing the next one.
void ReadFrame(OffscreenContext& gl, unsigned format, unsigned char* pixels);
void CloseOffscreenContext(OffscreenContext& gl);
