#pragma once
// Opening a PACK archive file the way start-up does, for the programs that load characters
// from one.

#include <string>

// Opens the file into pakArchive, reads its header and reads its directory into a table
// allocated for it, which P_ReleaseDirectory frees. Returns the step that failed, empty once
// the archive is open; after a failure the file is closed and no table is kept.
std::string OpenTestArchive(const std::string& path);
