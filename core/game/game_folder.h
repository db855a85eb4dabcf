#pragma once
// Where a game folder keeps its models: the archive valve/pak0.pak, or loose files below
// valve/models. Names are matched whatever their letter case, by the member source's own
// lookup (game/member_source.h), as the plug-in matches them on Windows, so a folder copied
// from there works as it is.

#include <string>

struct GameFolder {
    std::string valveFolder; // the folder's valve (whatever its case)
    std::string archivePath; // its pak0.pak; empty when the models are loose files
};

// False with a one-line reason when the folder cannot be listed or holds neither.
bool FindGameFolder(const std::string& folder, GameFolder& found, std::string& reason);

// Opens the game's members for loading: its archive (file, header and directory, with the
// archive's boxes owned by owner on failure) or its loose files. False when the archive cannot
// be read.
bool OpenGameMembers(const GameFolder& game, void* owner);
