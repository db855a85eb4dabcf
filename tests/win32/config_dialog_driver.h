#pragma once
// Runs the DLL's modal configuration dialog and drives it from inside the dialog's own
// message loop: a timer of this thread finds the dialog once it shows and then runs the test's
// steps, one step per tick, each by messages to the dialog and its controls. A dialog that is
// still open after the last step (or after a fatal failure) is ended without saving, so that
// no test ever leaves it waiting.

#include <windows.h>

#include <commctrl.h>
#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <vector>

#include "plugin/plugin_records.h"
#include "tests/win32/dll_under_test.h"

class ConfigDialogDriver {
public:
    using Step = std::function<void(HWND dialog)>;

    // Calls the module's configuration callback and returns when it has returned.
    void Run(PluginModule* module, std::vector<Step> dialogSteps) {
        steps = std::move(dialogSteps);
        active() = this;
        const UINT_PTR timer = SetTimer(nullptr, 0, 10, OnTick);
        module->config(module);
        KillTimer(nullptr, timer);
        active() = nullptr;
    }

    HWND dialog = nullptr; // the dialog, once found
    bool endedByDriver = false;
    std::size_t stepsRun = 0;

private:
    static ConfigDialogDriver*& active() {
        thread_local ConfigDialogDriver* driver = nullptr;
        return driver;
    }

    static HWND FindConfigDialog() {
        for (const HWND window : ThreadWindowsOfClass("#32770")) {
            char caption[64] = {};
            GetWindowTextA(window, caption, sizeof caption);
            if (std::strcmp(caption, "Singing Tobble") == 0) {
                return window;
            }
        }
        return nullptr;
    }

    static void CALLBACK OnTick(HWND, UINT, UINT_PTR, DWORD) {
        ConfigDialogDriver* driver = active();
        if (driver == nullptr || driver->busy || driver->finished) {
            return;
        }
        if (driver->dialog == nullptr) {
            driver->dialog = FindConfigDialog();
        }
        // The dialog manager shows the dialog on its loop's first idle turn.
        if (driver->dialog == nullptr || !IsWindowVisible(driver->dialog)) {
            return;
        }
        driver->busy = true;
        if (driver->stepsRun < driver->steps.size() && !testing::Test::HasFatalFailure()) {
            driver->steps[driver->stepsRun++](driver->dialog);
        } else {
            driver->finished = true;
            driver->endedByDriver = true;
            EndDialog(driver->dialog, 0);
        }
        driver->busy = false;
    }

    std::vector<Step> steps;
    bool busy = false;
    bool finished = false;
};

// ---- control helpers ------------------------------------------------------------------------

inline LRESULT SendToControl(HWND dialog, int id, UINT message, WPARAM wParam = 0,
                             LPARAM lParam = 0) {
    return SendDlgItemMessageA(dialog, id, message, wParam, lParam);
}

// As a user's drag leaves it: the thumb at the new place, drawn there.
inline void MoveSlider(HWND dialog, int id, int position) {
    const HWND slider = GetDlgItem(dialog, id);
    SendMessageA(slider, TBM_SETPOS, TRUE, position);
    RedrawWindow(slider, nullptr, nullptr, RDW_INVALIDATE | RDW_UPDATENOW);
}

// As a user's choice from the dropped list leaves it: the item selected, the parent told.
inline void ChooseComboItem(HWND dialog, int id, int item) {
    const HWND combo = GetDlgItem(dialog, id);
    SendMessageA(combo, CB_SETCURSEL, static_cast<WPARAM>(item), 0);
    SendMessageA(dialog, WM_COMMAND, MAKEWPARAM(id, CBN_SELCHANGE),
                 reinterpret_cast<LPARAM>(combo));
}
