#pragma once
// The few places where the portable core meets the operating system. The DLL implements them
// with Win32 (win32_seams.cpp); the native test build links a recorder instead.

#include <cstdint>

// Shows a modal message box with a single OK button and waits until it is dismissed.
// owner is the owning window handle, or null for a box without an owner.
void ShowMessageBox(void* owner, const char* text, const char* caption);

// The system's millisecond tick count since start-up; wraps after 2^32 ms.
std::uint32_t ReadTickCount();
