#pragma once
// The tick count of the native front-end: a clock that the renderer sets before each frame,
// so that the animation depends on the frame number only, as in the host's repeatable runs.

#include <cstdint>

// The value the tick-count seam returns from now on.
void SetClockTicks(std::uint32_t milliseconds);
