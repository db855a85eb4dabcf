// The seams for a console program: a message box becomes a line on the error stream, so that
// a failing run ends instead of waiting for a click, and the clock stands still.

#include <cstdio>

#include "seams.h"

void ShowMessageBox(void*, const char* text, const char* caption) {
    std::fprintf(stderr, "%s: %s\n", caption, text);
}

std::uint32_t ReadTickCount() {
    return 0;
}
