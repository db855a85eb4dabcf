#pragma once
// A recording stand-in for the GL 1.1 and GLU functions the system calls. The native test
// build links these definitions instead of a real GL, so a test can assert the exact stream.

#include <cstdint>
#include <string>
#include <vector>

struct GlCall {
    std::string name;               // "glBegin", "glVertex3f", ...
    std::vector<double> args;       // every argument, converted exactly (enums and ints too)
    std::vector<std::uint8_t> data; // the pixels handed to gluBuild2DMipmaps
};

std::vector<GlCall>& GlCalls();
// Forgets the recorded calls; texture names start at 1 again.
void ResetGl();
// Whether calls are recorded (they are at start). Programs that only drive the code, such as
// the fuzz targets, switch recording off; texture names are still handed out, and the pixels
// handed to gluBuild2DMipmaps are still read.
void KeepGlCalls(bool keep);
// The calls with that name, in order.
std::vector<GlCall> GlCallsNamed(const std::string& name);
