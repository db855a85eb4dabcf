#include <cstdio>

#include "renderer/clock_ticks.h"
#include "seams.h"

namespace {

std::uint32_t clockTicks = 0;

} // namespace

// No one to click a box away: its caption and text go to standard error as one line.
void ShowMessageBox(void* /*owner*/, const char* text, const char* caption) {
    std::fprintf(stderr, "%s: ", caption);
    for (const char* c = text; *c != '\0'; ++c) {
        std::fputc(*c == '\n' || *c == '\r' ? ' ' : *c, stderr);
    }
    std::fputc('\n', stderr);
}

std::uint32_t ReadTickCount() {
    return clockTicks;
}

void SetClockTicks(std::uint32_t milliseconds) {
    clockTicks = milliseconds;
}
