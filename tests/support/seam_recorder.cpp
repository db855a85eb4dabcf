/*
 * Keeps message boxes and the tick count in process-wide state, which lasts until a test changes
 * it.
 */
#include "tests/support/seam_recorder.h"

#include "seams.h"

namespace {
std::uint32_t currentTick = 0;
}

std::vector<RecordedMessageBox>& RecordedMessageBoxes() {
    static std::vector<RecordedMessageBox> boxes;
    return boxes;
}

void SetTickCount(std::uint32_t milliseconds) {
    currentTick = milliseconds;
}

void ShowMessageBox(void* owner, const char* text, const char* caption) {
    // Null becomes empty text, since std::string cannot be built from null.
    RecordedMessageBoxes().push_back({owner, text ? text : "", caption ? caption : ""});
}

std::uint32_t ReadTickCount() {
    return currentTick;
}
