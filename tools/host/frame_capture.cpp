/*
 * Copies the current context's back buffer into a tightly packed RGB image. The size is worked out
 * first, the pixels go into a temporary buffer, and the frame is filled only after the read has
 * succeeded, so a failure leaves it unchanged and puts the reason in error.
 */
#include "tools/host/frame_capture.h"

#include <windows.h>

#include <GL/gl.h>

#include <algorithm>
#include <cstring>

bool CaptureCurrentFrame(CapturedFrame& frame, std::string& error) {
    const HDC dc = wglGetCurrentDC();
    if (dc == nullptr || wglGetCurrentContext() == nullptr) {
        error = "no GL context is current after render";
        return false;
    }
    GLint viewport[4] = {};
    glGetIntegerv(GL_VIEWPORT, viewport);
    int width = viewport[2];
    int height = viewport[3];
    // The viewport may be larger than the client area; the part outside is not shown.
    RECT client{};
    const HWND window = WindowFromDC(dc);
    // Without a window the viewport size stands. An 800 x 600 viewport in a 640 x 480 client area
    // gives 640 x 480.
    if (window != nullptr && GetClientRect(window, &client)) {
        width = std::min<int>(width, client.right - client.left);
        height = std::min<int>(height, client.bottom - client.top);
    }
    if (width <= 0 || height <= 0) {
        error = "the window shows no pixels";
        return false;
    }

    // An error the plug-in's own drawing left pending is not the read's.
    for (int i = 0; i < 16 && glGetError() != GL_NO_ERROR; ++i) {
    }
    GLint readBuffer = GL_BACK;
    GLint packAlignment = 4;
    glGetIntegerv(GL_READ_BUFFER, &readBuffer);
    glGetIntegerv(GL_PACK_ALIGNMENT, &packAlignment);
    glReadBuffer(GL_BACK);
    // Removes row padding: at width 5 a row takes 15 bytes, but alignment 4 would write 16 and
    // overrun the buffer.
    glPixelStorei(GL_PACK_ALIGNMENT, 1);
    const std::size_t rowBytes = static_cast<std::size_t>(width) * 3;
    std::vector<std::uint8_t> bottomUp(rowBytes * static_cast<std::size_t>(height));
    glReadPixels(0, 0, width, height, GL_RGB, GL_UNSIGNED_BYTE, bottomUp.data());
    // Both settings are restored before the error check, so the failure path also leaves them as
    // found.
    glPixelStorei(GL_PACK_ALIGNMENT, packAlignment);
    glReadBuffer(static_cast<GLenum>(readBuffer));
    const GLenum glError = glGetError();
    if (glError != GL_NO_ERROR) {
        error = "reading the pixels failed with GL error " + std::to_string(glError);
        return false;
    }

    // GL rows run bottom to top; images run top to bottom.
    frame.width = width;
    frame.height = height;
    frame.rgb.resize(bottomUp.size());
    for (int y = 0; y < height; ++y) {
        std::memcpy(&frame.rgb[rowBytes * static_cast<std::size_t>(y)],
                    &bottomUp[rowBytes * static_cast<std::size_t>(height - 1 - y)], rowBytes);
    }
    return true;
}
