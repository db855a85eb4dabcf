#pragma once
// Where the settings file lies: beside the library, named "tobble.ini". Pure text work, so
// that it builds and is tested on any platform.

#include <string_view>

#include "settings/plugin_settings.h"

// Keeps the library's file name up to and including its last "\" (none: nothing) and appends
// "tobble.ini". When the result would not fit in the 260-byte field, path becomes empty and
// the result is false: there is then no settings file at all.
bool IniPathBesideLibrary(std::string_view libraryFile, char (&path)[kDirectoryTextSize]);
