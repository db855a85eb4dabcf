#pragma once
// Where start-up looks for the game when the settings name no game directory, and what a game
// folder holds. Windows only: the registry and the file system.

#include "plugin/plugin_settings.h"

// How a game folder holds its models.
enum class GameLayout {
    None,        // no archive and no models folder
    Archive,     // <dir>\valve\pak0.pak; an archive always wins over loose files
    LooseModels, // no archive, but a folder <dir>\valve\models
};

GameLayout LayoutOfGameFolder(const char* directory);

// Fills directory with the first of these places that holds a game (valve\pak0.pak, or the
// scientist's model file of the character table as a loose file below valve\), and returns
// true:
//   1. the game's own registry entry (see ReadInstallPath);
//   2. Steam's libraries, each one's steamapps\common\Half-Life: Steam's folder itself
//      (HKEY_CURRENT_USER "Software\Valve\Steam" value "SteamPath", else HKEY_LOCAL_MACHINE
//      "Software\Valve\Steam" value "InstallPath"), then every library that its
//      steamapps\libraryfolders.vdf lists;
//   3. the demo characters in the folder "tobble_demo" beside the library.
// False, with directory empty, when none does. A place whose archive path would not fit the
// 260-byte field is passed over. libraryInstance is the module's library instance.
bool FindGameDirectory(void* libraryInstance, char (&directory)[kDirectoryTextSize]);

// Reads the game directory from the game's registry entry (HKEY_LOCAL_MACHINE
// "Software\Valve\Half-Life", value "InstallPath") into directory; the message of the failed
// step, or null.
const char* ReadInstallPath(char (&directory)[kDirectoryTextSize]);
