#include "renderer/antialiasing.h"

#include <cstring>

bool ParseAntialiasing(std::string_view text, Antialiasing* out) {
    for (Antialiasing method :
         {Antialiasing::kMultisample, Antialiasing::kEdgeSmoothing, Antialiasing::kNone}) {
        if (text == AntialiasingName(method)) {
            *out = method;
            return true;
        }
    }
    return false;
}

const char* AntialiasingName(Antialiasing method) {
    switch (method) {
    case Antialiasing::kMultisample:
        return "msaa";
    case Antialiasing::kEdgeSmoothing:
        return "fxaa";
    case Antialiasing::kNone:
        break;
    }
    return "none";
}

bool IsSoftwareRenderer(const char* glRenderer) {
    if (glRenderer == nullptr) {
        return true;
    }
    for (const char* name : {"llvmpipe", "softpipe", "swrast", "Software Rasterizer"}) {
        if (std::strstr(glRenderer, name) != nullptr) {
            return true;
        }
    }
    return false;
}

Antialiasing DefaultAntialiasing(const char* glRenderer) {
    return IsSoftwareRenderer(glRenderer) ? Antialiasing::kEdgeSmoothing
                                          : Antialiasing::kMultisample;
}
