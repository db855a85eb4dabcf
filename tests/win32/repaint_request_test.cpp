// The configuration dialog's repaint request, as this program's own copy of the dialog
// procedure makes it: how often it touches the output window's handle, which the window's
// thread may clear between any two reads.
#include <windows.h>

#include <gtest/gtest.h>

#include "plugin/config_dialog.h"
#include "plugin/dialog_ids.h"
#include "plugin/output_window.h"
#include "tests/win32/access_watch.h"

namespace {

// The output window's stand-in: a static control whose procedure notes the paints it gets.
WNDPROC staticProcedure = nullptr;
bool* paintSeen = nullptr;

LRESULT CALLBACK NotePaint(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    if (message == WM_PAINT) {
        *paintSeen = true;
    }
    return CallWindowProcA(staticProcedure, window, message, wParam, lParam);
}

// The dialog's stand-in holds just the control that the request comes from, a checked size
// button.
TEST(RepaintRequest, ReadsTheOutputWindowOnceAndPaintsThatWindow) {
    for (const bool running : {false, true}) {
        SCOPED_TRACE(running ? "with an output window" : "without one");
        AccessWatch watch(&outputWindow);
        int accesses = -1;
        bool painted = false;
        ASSERT_TRUE(watch.Run([&] {
            const HWND dialog = CreateWindowExA(0, "STATIC", "dialog", WS_POPUP, 0, 0, 50, 50,
                                                nullptr, nullptr, nullptr, nullptr);
            const HWND button =
                CreateWindowExA(0, "BUTTON", "small", WS_CHILD | BS_AUTORADIOBUTTON, 0, 0, 20, 20,
                                dialog, reinterpret_cast<HMENU>(IDC_SIZE_SMALL), nullptr, nullptr);
            SendMessageA(button, BM_SETCHECK, BST_CHECKED, 0);
            const HWND target = CreateWindowExA(0, "STATIC", "output", WS_POPUP, 0, 0, 50, 50,
                                                nullptr, nullptr, nullptr, nullptr);
            staticProcedure = reinterpret_cast<WNDPROC>(
                SetWindowLongPtrA(target, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(NotePaint)));
            paintSeen = &painted;
            outputWindow = running ? target : nullptr;

            AccessWatch::Start();
            ConfigDialogProc(dialog, WM_COMMAND, IDC_SIZE_SMALL, 0);
            accesses = AccessWatch::Stop();

            outputWindow = nullptr;
            DestroyWindow(target);
            DestroyWindow(dialog);
        }));
        EXPECT_EQ(accesses, 1);
        EXPECT_EQ(painted, running);
    }
}

} // namespace
