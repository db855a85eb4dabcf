/*
 * Counts message-box requests, never resetting the total, and freezes ticks at zero.
 */
#include "tests/bench/quiet_seams.h"

#include "seams.h"

namespace {
int boxesShown = 0;
}

int MessageBoxesShown() {
    return boxesShown;
}

void ShowMessageBox(void*, const char*, const char*) {
    ++boxesShown;
}

std::uint32_t ReadTickCount() {
    return 0;
}
