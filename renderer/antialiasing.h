#pragma once
// How the picture's edges are smoothed: the command line's msaa, fxaa or none, and which of
// them suits the GL renderer at hand.

#include <string_view>

enum class Antialiasing { kMultisample, kEdgeSmoothing, kNone }; // msaa, fxaa, none

bool ParseAntialiasing(std::string_view text, Antialiasing* out); // "msaa" | "fxaa" | "none"
const char* AntialiasingName(Antialiasing method);                // "msaa" | "fxaa" | "none"
// True for the GL_RENDERER of a renderer that draws on the processor (llvmpipe, softpipe,
// swrast...).
bool IsSoftwareRenderer(const char* glRenderer);
// fxaa on a software renderer, else msaa.
Antialiasing DefaultAntialiasing(const char* glRenderer);
