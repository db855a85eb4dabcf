/*
 * Converts antialiasing methods to and from their words through one table, so the two directions
 * agree. The default method is chosen separately, by searching the GL renderer's description for
 * words of known software renderers.
 */
#include "renderer/antialiasing.h"

#include <algorithm>
#include <cctype>
#include <string>

namespace {

constexpr struct {
    Antialiasing method;
    const char* name;
} kNames[] = {
    {Antialiasing::kMultisample, "msaa"},
    {Antialiasing::kEdgeSmoothing, "fxaa"},
    {Antialiasing::kNone, "none"},
};

// Words of the GL_RENDERER strings of renderers that run on the processor, in lower case:
// Mesa's llvmpipe, softpipe and swrast ("Software Rasterizer"), OpenSWR, and the software
// renderers of Windows and macOS.
constexpr const char* kSoftwareWords[] = {
    "llvmpipe",
    "softpipe",
    "swrast",
    "software rasterizer",
    "openswr",
    "gdi generic",
    "basic render driver",
    "apple software renderer",
};

} // namespace

// The match is exact, case included, so "FXAA" is refused.
bool ParseAntialiasing(std::string_view text, Antialiasing* out) {
    for (const auto& entry : kNames) {
        if (text == entry.name) {
            *out = entry.method;
            return true;
        }
    }
    return false;
}

const char* AntialiasingName(Antialiasing method) {
    for (const auto& entry : kNames) {
        if (entry.method == method) {
            return entry.name;
        }
    }
    // Reached only by a value that has no row in the table.
    return "none";
}

bool IsSoftwareRenderer(const char* glRenderer) {
    if (glRenderer == nullptr) {
        return false;
    }
    std::string lower(glRenderer);
    // The lambda takes unsigned char because std::tolower is undefined for negative values, which
    // a plain char above 127 may be.
    std::transform(lower.begin(), lower.end(), lower.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return std::any_of(std::begin(kSoftwareWords), std::end(kSoftwareWords),
                       [&](const char* word) { return lower.find(word) != std::string::npos; });
}

// A null string counts as no software renderer, so it gives multisampling.
Antialiasing DefaultAntialiasing(const char* glRenderer) {
    return IsSoftwareRenderer(glRenderer) ? Antialiasing::kEdgeSmoothing
                                          : Antialiasing::kMultisample;
}
