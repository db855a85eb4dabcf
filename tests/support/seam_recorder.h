#pragma once
// Native stand-ins for the operating-system seams: message boxes are recorded instead of
// shown, and the tick count is whatever the test sets.

#include <cstdint>
#include <string>
#include <vector>

struct RecordedMessageBox {
    void* owner;
    std::string text;
    std::string caption;
};

std::vector<RecordedMessageBox>& RecordedMessageBoxes();
void SetTickCount(std::uint32_t milliseconds);
