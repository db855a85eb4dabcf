#pragma once
// The ways of antialiasing the picture, their names on the command line, and which one suits
// the GL renderer at hand: multisampling on a graphics card, edge smoothing on the processor
// where GL itself runs on the processor (Mesa's llvmpipe and the like), whose multisampling
// would take the cores the encoder needs.

#include <string_view>

enum class Antialiasing {
    kMultisample,   // "msaa": 4 samples a pixel, drawn and resolved by GL
    kEdgeSmoothing, // "fxaa": the read-back frame's edges smoothed on the processor
    kNone,          // "none"
};

// "msaa", "fxaa" or "none"; false for anything else, leaving `out` as it was.
bool ParseAntialiasing(std::string_view text, Antialiasing* out);
const char* AntialiasingName(Antialiasing method);
// Whether GL_RENDERER names a renderer that draws on the processor; false for null.
bool IsSoftwareRenderer(const char* glRenderer);
// Edge smoothing on a software renderer, multisampling otherwise.
Antialiasing DefaultAntialiasing(const char* glRenderer);
