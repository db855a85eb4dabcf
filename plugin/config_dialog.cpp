#include "plugin/config_dialog.h"

#include <commctrl.h>

#include "plugin/dialog_ids.h"
#include "plugin/output_window.h"
#include "plugin/plugin_settings.h"
#include "plugin/settings_file.h"
#include "scene/character_table.h"

namespace {

// The module the dialog was opened with: the settings file is found through it.
const PluginModule* configModule = nullptr;

constexpr int kSliderThumbLength = 10;

// Combo box items in order: each character's items from the character table, the
// scientist's four heads first, then the other two characters.
int FirstItemOf(int character) {
    int item = 0;
    for (int c = 0; c < character; ++c) {
        item += kCharacterTable[c].dialogItemCount;
    }
    return item;
}

// The dialog may run on another thread than the output window; a sent paint is carried out
// there and returns when it is done. Without a running visualization there is nothing to do.
// The handle is read once: that thread may clear it at any moment, and a window gone since is
// only a message that no one receives.
void RequestRepaint() {
    if (const HWND window = outputWindow.load(); window != nullptr) {
        SendMessageA(window, WM_PAINT, 0, 0);
    }
}

LRESULT SendToItem(HWND dialog, int id, UINT message, WPARAM wParam, LPARAM lParam) {
    return SendDlgItemMessageA(dialog, id, message, wParam, lParam);
}

void SetRadioButtons(HWND dialog) {
    const int size = pluginSettings.size.load();
    // Any size outside the table shows as the largest.
    const int checked = size == 0 ? IDC_SIZE_SMALL : size == 1 ? IDC_SIZE_MEDIUM : IDC_SIZE_LARGE;
    for (const int id : {IDC_SIZE_SMALL, IDC_SIZE_MEDIUM, IDC_SIZE_LARGE}) {
        SendToItem(dialog, id, BM_SETCHECK, id == checked ? BST_CHECKED : BST_UNCHECKED, 0);
    }
}

void FillModelCombo(HWND dialog) {
    for (const CharacterRow& character : kCharacterTable) {
        for (int i = 0; i < character.dialogItemCount; ++i) {
            SendToItem(dialog, IDC_MODEL_COMBO, CB_ADDSTRING, 0,
                       reinterpret_cast<LPARAM>(character.dialogItems[i]));
        }
    }
    const int model = pluginSettings.model.load();
    // A head outside 0..3 is no valid index, and the combo box then shows no selection.
    const int item = model == 1   ? FirstItemOf(1)
                     : model == 2 ? FirstItemOf(2)
                                  : pluginSettings.head.load();
    SendToItem(dialog, IDC_MODEL_COMBO, CB_SETCURSEL, static_cast<WPARAM>(item), 0);
}

struct SliderSetup {
    int id;
    int maximum;
    int position;
};

// All ranges first, then all thumb lengths, then all positions.
template <std::size_t N> void SetSliders(HWND dialog, const SliderSetup (&sliders)[N]) {
    for (const SliderSetup& slider : sliders) {
        SendToItem(dialog, slider.id, TBM_SETRANGE, FALSE, MAKELPARAM(0, slider.maximum));
    }
    for (const SliderSetup& slider : sliders) {
        SendToItem(dialog, slider.id, TBM_SETTHUMBLENGTH, kSliderThumbLength, 0);
    }
    for (const SliderSetup& slider : sliders) {
        SendToItem(dialog, slider.id, TBM_SETPOS, TRUE, slider.position);
    }
}

void InitDialog(HWND dialog, const PluginModule* module) {
    configModule = module;
    // The file's numbers replace those in memory; halflife_dir is left to the start-up,
    // which may be using it on another thread.
    LoadNumericSettings(module);
    CenterOnDesktop(dialog);
    SetRadioButtons(dialog);
    FillModelCombo(dialog);
    SetSliders(dialog, {{IDC_RED_SLIDER, 255, pluginSettings.red.load()},
                        {IDC_GREEN_SLIDER, 255, pluginSettings.green.load()},
                        {IDC_BLUE_SLIDER, 255, pluginSettings.blue.load()}});
    SetSliders(dialog, {{IDC_MOUTH_SLIDER, 9, pluginSettings.mouth.load()}});
}

// A trackbar notifies its parent whenever it paints and when it lets the mouse go, so reading
// its position on every notification follows a drag as the thumb is drawn.
void ReadSlider(HWND dialog, UINT_PTR id) {
    std::atomic<std::int32_t>* field = nullptr;
    bool repaint = true;
    switch (id) {
    case IDC_RED_SLIDER:
        field = &pluginSettings.red;
        break;
    case IDC_GREEN_SLIDER:
        field = &pluginSettings.green;
        break;
    case IDC_BLUE_SLIDER:
        field = &pluginSettings.blue;
        break;
    case IDC_MOUTH_SLIDER:
        // The mouth scale shows at the next audio frame; nothing to redraw now.
        field = &pluginSettings.mouth;
        repaint = false;
        break;
    default:
        return;
    }
    *field = static_cast<std::int32_t>(SendToItem(dialog, static_cast<int>(id), TBM_GETPOS, 0, 0));
    if (repaint) {
        RequestRepaint();
    }
}

void SizeClicked(HWND dialog, int id) {
    if (SendToItem(dialog, id, BM_GETCHECK, 0, 0) != BST_CHECKED) {
        return;
    }
    pluginSettings.size = id - IDC_SIZE_SMALL;
    // Even the size already shown is applied again, at the output window's next paint.
    pluginSettings.resizePending = 1;
    RequestRepaint();
}

void ModelChosen(HWND dialog) {
    const LRESULT item = SendToItem(dialog, IDC_MODEL_COMBO, CB_GETCURSEL, 0, 0);
    // No selection is no head: the scientist's head choice must not receive CB_ERR.
    if (item == CB_ERR) {
        return;
    }
    if (item == FirstItemOf(1)) {
        pluginSettings.model = 1;
        pluginSettings.head = 0;
    } else if (item == FirstItemOf(2)) {
        pluginSettings.model = 2;
        pluginSettings.head = 0;
    } else {
        pluginSettings.model = 0;
        pluginSettings.head = static_cast<std::int32_t>(item);
    }
    RequestRepaint();
}

// Both ways out keep what the controls wrote: there is no cancel.
INT_PTR SaveAndEnd(HWND dialog) {
    SaveSettings(configModule);
    EndDialog(dialog, 1);
    return TRUE;
}

} // namespace

void CenterOnDesktop(HWND window) {
    RECT own;
    RECT desktop;
    GetWindowRect(window, &own);
    GetWindowRect(GetDesktopWindow(), &desktop);
    const LONG left =
        desktop.left + (desktop.right - desktop.left) / 2 - (own.right - own.left) / 2;
    const LONG top = desktop.top + (desktop.bottom - desktop.top) / 2 - (own.bottom - own.top) / 2;
    SetWindowPos(window, nullptr, left, top, 0, 0, SWP_NOSIZE | SWP_NOZORDER);
}

INT_PTR CALLBACK ConfigDialogProc(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam) {
    switch (message) {
    case WM_INITDIALOG:
        InitDialog(dialog, reinterpret_cast<const PluginModule*>(lParam));
        // No initial keyboard focus from the dialog manager.
        return FALSE;
    case WM_NOTIFY:
        ReadSlider(dialog, reinterpret_cast<const NMHDR*>(lParam)->idFrom);
        return FALSE;
    case WM_COMMAND: {
        const int id = LOWORD(wParam);
        switch (id) {
        case IDOK:
            return SaveAndEnd(dialog);
        case IDC_SIZE_SMALL:
        case IDC_SIZE_MEDIUM:
        case IDC_SIZE_LARGE:
            SizeClicked(dialog, id);
            break;
        case IDC_MODEL_COMBO:
            if (HIWORD(wParam) == CBN_SELCHANGE) {
                ModelChosen(dialog);
            }
            break;
        default:
            // Escape sends IDCANCEL: the dialog stays open.
            break;
        }
        return FALSE;
    }
    case WM_CLOSE:
        return SaveAndEnd(dialog);
    default:
        return FALSE;
    }
}

void OnConfig(PluginModule* module) {
    // The trackbar class must exist before the dialog is created, also when no output window
    // (which initialises the common controls too) has been made yet.
    INITCOMMONCONTROLSEX controls{};
    controls.dwSize = sizeof controls;
    controls.dwICC = ICC_BAR_CLASSES;
    InitCommonControlsEx(&controls);
    DialogBoxParamA(static_cast<HINSTANCE>(module->libraryInstance),
                    MAKEINTRESOURCEA(IDD_TOBBLE_CONFIG), outputWindow, ConfigDialogProc,
                    reinterpret_cast<LPARAM>(module));
}
