#pragma once
// Where a game folder keeps its models: the archive valve/pak0.pak, or loose files below
// valve/models. Names are matched whatever their letter case, as the plug-in matches them on
// Windows, so a folder copied from there works as it is.

#include <string>

struct GameFolder {
    std::string valveFolder; // the folder's valve (whatever its case)
    std::string archivePath; // its pak0.pak; empty when the models are loose files
};

// False with a one-line reason when the folder holds neither.
bool FindGameFolder(const std::string& folder, GameFolder& found, std::string& error);
