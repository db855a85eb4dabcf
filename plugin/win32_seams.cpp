/*
 * Forwards to Win32; the tick count wraps to zero after about 49.7 days.
 */
#include "seams.h"

#include <windows.h>

void ShowMessageBox(void* owner, const char* text, const char* caption) {
    MessageBoxA(static_cast<HWND>(owner), text, caption, MB_OK);
}

std::uint32_t ReadTickCount() {
    return GetTickCount();
}
