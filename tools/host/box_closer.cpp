/*
 * Watches one thread's window activations through a CBT hook and answers each new dialog box with
 * OK after printing its caption and text. StartClosingBoxes and StopClosingBoxes test boxHook, so
 * repeated calls do nothing more. The count survives a stop.
 */
#include "tools/host/box_closer.h"

#include <windows.h>

#include <cstdio>
#include <cstring>

namespace {

HHOOK boxHook = nullptr;
HWND lastBox = nullptr;
int closedBoxes = 0;

LRESULT CALLBACK OnCbtEvent(int code, WPARAM wParam, LPARAM lParam) {
    if (code == HCBT_ACTIVATE) {
        const HWND box = reinterpret_cast<HWND>(wParam);
        char className[16] = {};
        GetClassNameA(box, className, sizeof className);
        // A box is activated more than once while it closes; report it once.
        if (std::strcmp(className, "#32770") == 0 && box != lastBox) {
            lastBox = box;
            char text[1024] = {};
            char caption[256] = {};
            GetDlgItemTextA(box, 0xFFFF, text, sizeof text);
            GetWindowTextA(box, caption, sizeof caption);
            // Line breaks become spaces to keep each report on one line.
            for (char& c : text) {
                if (c == '\n' || c == '\r') {
                    c = ' ';
                }
            }
            std::printf("message box \"%s\": %s\n", caption, text);
            std::fflush(stdout);
            ++closedBoxes;
            // Posted, not sent, so that the box handles it from its message loop after this hook
            // has returned.
            PostMessageA(box, WM_COMMAND, IDOK, 0);
        }
    }
    return CallNextHookEx(boxHook, code, wParam, lParam);
}

} // namespace

void StartClosingBoxes() {
    if (boxHook == nullptr) {
        boxHook = SetWindowsHookExA(WH_CBT, OnCbtEvent, nullptr, GetCurrentThreadId());
    }
}

void StopClosingBoxes() {
    if (boxHook != nullptr) {
        UnhookWindowsHookEx(boxHook);
        boxHook = nullptr;
    }
}

int ClosedBoxCount() {
    return closedBoxes;
}
