#pragma once
// The settings file "tobble.ini" beside the library, read into and written from
// pluginSettings through the platform's private-profile functions.
//
// Where the folder beside the library denies writing (a save's write fails there, and the
// file or folder refuses access), the settings move to "%APPDATA%\Singing Tobble\tobble.ini"
// (APPDATA absolute only), halflife_dir included as the last read of the file beside the
// library found it; from then on, for as long as that per-user file exists, it is the one
// read and written. A write that fails because another program holds the file for a moment
// moves nothing: the values stay in memory and the next save tries the same file again.

#include "plugin/plugin_records.h"
#include "plugin/plugin_settings.h"

// The full path of the ini file beside the library, in a buffer of 260 bytes.
void SettingsFilePath(const PluginModule* module, char (&path)[kDirectoryTextSize]);
void LoadSettings(const PluginModule* module);
// The nine numbers only. The configuration dialog reads the file this way: it may run on
// another thread while a start-up holds the archive path in halflife_dir, which it has no
// control for.
void LoadNumericSettings(const PluginModule* module);
void SaveSettings(const PluginModule* module);
