#pragma once
// Reads what the plug-in's window shows from the GL context that is current on this thread
// (the plug-in's, right after its render callback has presented a frame).

#include <cstdint>
#include <string>
#include <vector>

struct CapturedFrame {
    int width = 0;
    int height = 0;
    std::vector<std::uint8_t> rgb; // top row first, 3 bytes per pixel
};

// The viewport's pixels that fall inside the window's client area. Mesa's software renderer
// returns black for the front buffer after a swap while the back buffer still holds the frame
// just presented, so the back buffer is read.
bool CaptureCurrentFrame(CapturedFrame& frame, std::string& error);
