#pragma once
// Opening the game's archive as start-up does: the file, its header and its directory, with
// the boxes that name what failed. Shared by the player's front-end and the native renderer.

// The box for an archive that cannot be opened; returns 1.
int FailArchiveOpen(void* owner, const char* path);

// Opens the archive, tests its header and reads its directory into pakArchive; the file stays
// open for loading the characters. 0, or 1 after the box (owned by owner).
int OpenArchive(void* owner, const char* path);
