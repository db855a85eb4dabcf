/*
 * Gathers the three characters into one pack in memory, then writes it and the song under an
 * output folder. DemoPakMembers turns each description into one or more model files through
 * AddCharacter, DemoPak packs them, and WriteDemoContent puts the bytes on disk.
 */
#include "tools/demo/demo_content.h"

#include <cstdio>
#include <filesystem>
#include <fstream>

#include "tools/demo/characters.h"
#include "tools/demo/song.h"

namespace demo {

namespace {

void AddCharacter(std::vector<modelwriter::PakMember>& members, const std::string& stem,
                  const modelwriter::ModelDesc& desc) {
    modelwriter::ModelFiles files = modelwriter::WriteModel(desc);
    members.push_back({"models/" + stem + ".mdl", std::move(files.main)});
    if (desc.texturesInCompanion) {
        members.push_back({"models/" + stem + "T.mdl", std::move(files.textures)});
    }
    // Starts at 1, as group 0 gets no member of its own; group 1 of "gman" becomes
    // "models/gman01.mdl".
    for (std::size_t g = 1; g < files.groups.size(); ++g) {
        char suffix[16];
        std::snprintf(suffix, sizeof suffix, "%02d.mdl", static_cast<int>(g));
        members.push_back({"models/" + stem + suffix, std::move(files.groups[g])});
    }
}

bool WriteFile(const std::filesystem::path& path, const std::vector<std::uint8_t>& bytes) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(bytes.data()),
              static_cast<std::streamsize>(bytes.size()));
    // A failed open gives false here too, since the stream stays in its failed state and the write
    // does nothing.
    return static_cast<bool>(out);
}

} // namespace

std::vector<modelwriter::PakMember> DemoPakMembers() {
    std::vector<modelwriter::PakMember> members;
    AddCharacter(members, "scientist", ScientistModel());
    AddCharacter(members, "barney", GuardModel());
    AddCharacter(members, "gman", GmanModel());
    return members;
}

std::vector<std::uint8_t> DemoPak() {
    return modelwriter::WritePak(DemoPakMembers());
}

bool WriteDemoContent(const std::string& outDir) {
    const std::filesystem::path root(outDir);
    std::error_code error;
    // Creates outDir as well when it is missing; folders that already exist are no error.
    std::filesystem::create_directories(root / "valve", error);
    if (error) {
        return false;
    }
    return WriteFile(root / "valve" / "pak0.pak", DemoPak()) &&
           WriteFile(root / "song.wav", SongWav());
}

} // namespace demo
