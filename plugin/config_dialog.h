#pragma once
// The configuration dialog (resource 101) and the module's configuration callback.

#include <windows.h>

#include "plugin/plugin_records.h"

void OnConfig(PluginModule* module);

// The dialog procedure of resource 101: every control writes straight into pluginSettings.
INT_PTR CALLBACK ConfigDialogProc(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam);

// Moves the window so that it is centred on the desktop window, keeping its size and z-order.
void CenterOnDesktop(HWND window);
