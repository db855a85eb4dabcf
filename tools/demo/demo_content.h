#pragma once
// The demo content: the three characters in "valve/pak0.pak" and the song beside it.

#include <cstdint>
#include <string>
#include <vector>

#include "tools/modelwriter/pak_writer.h"

namespace demo {

// "models/scientist.mdl" and "models/scientistT.mdl", "models/barney.mdl", "models/gman.mdl"
// and "models/gman01.mdl".
std::vector<modelwriter::PakMember> DemoPakMembers();
std::vector<std::uint8_t> DemoPak();

// Writes <outDir>/valve/pak0.pak and <outDir>/song.wav; false if either cannot be written.
bool WriteDemoContent(const std::string& outDir);

} // namespace demo
