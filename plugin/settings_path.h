#pragma once
// Where the settings file lies: beside the library, named "tobble.ini", or, for a user who
// cannot write there, in a folder of the user's own. Pure text work, so that it builds and is
// tested on any platform.

#include <string_view>

#include "plugin/plugin_settings.h"

// Keeps the library's file name up to and including its last "\" (none: nothing) and appends
// "tobble.ini". When the result would not fit in the 260-byte field, path becomes empty and
// the result is false: there is then no settings file at all.
bool IniPathBesideLibrary(std::string_view libraryFile, char (&path)[kDirectoryTextSize]);

// The per-user settings: folder becomes "<appData>\Singing Tobble" and path that folder's
// "tobble.ini". appData is the user's roaming application-data folder, as the system names it.
// When it is not absolute (empty, or relative to a current folder, which the player's working
// folder would be) or the file's path would not fit in the 260-byte field, both become empty
// and the result is false: there is then no per-user file.
bool IniPathInUserFolder(std::string_view appData, char (&folder)[kDirectoryTextSize],
                         char (&path)[kDirectoryTextSize]);
