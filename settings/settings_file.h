#pragma once
// The settings file "tobble.ini" beside the library, read into and written from
// pluginSettings through the platform's private-profile functions.

#include "plugin/plugin_records.h"
#include "settings/plugin_settings.h"

// The full path of the ini file, in a buffer of 260 bytes.
void SettingsFilePath(const PluginModule* module, char (&path)[kDirectoryTextSize]);
void LoadSettings(const PluginModule* module);
void SaveSettings(const PluginModule* module);
