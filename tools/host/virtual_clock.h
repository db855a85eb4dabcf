#pragma once
// A frame clock for repeatable pictures: the library's imported GetTickCount is redirected
// (in its import address table) to a counter that the host sets before each frame, so that
// the animation depends on the frame number only, not on how fast the machine renders.

#include <windows.h>

#include <string>

// Redirects the library's GetTickCount import; false with a reason when it has none.
bool UseVirtualClock(HMODULE library, std::string& error);

// The value the library's GetTickCount returns from now on.
void SetVirtualTicks(DWORD milliseconds);
