#pragma once
// Reading back what the current GL context presented. With Mesa's software renderer the
// front buffer reads black after SwapBuffers, while the back buffer still holds the frame
// just presented.
//
// Header only, so that every Windows-side test program can include it.

#include <cstdint>
#include <ostream>

#include "model/gl_api.h"

struct Rgb {
    int red, green, blue;
    bool operator==(const Rgb&) const = default;
};

inline std::ostream& operator<<(std::ostream& out, const Rgb& c) {
    return out << "(" << c.red << ", " << c.green << ", " << c.blue << ")";
}

// The pixel at (10, 10) from the bottom left of the frame just presented.
inline Rgb PresentedPixel() {
    std::uint8_t rgb[3] = {};
    glReadBuffer(GL_BACK);
    glReadPixels(10, 10, 1, 1, GL_RGB, GL_UNSIGNED_BYTE, rgb);
    return {rgb[0], rgb[1], rgb[2]};
}
