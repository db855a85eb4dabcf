/*
 * Builds the archive in one growing byte buffer: header, member data and a directory placed before
 * or after that data. Directory space is only reserved at first; its entries are filled in last,
 * once every member's offset is known.
 */
#include "tools/modelwriter/pak_writer.h"

#include <algorithm>
#include <cstring>

namespace modelwriter {

namespace {

constexpr std::size_t kPakHeaderBytes = 12; // "PACK", directory offset, directory length
constexpr std::size_t kEntryBytes = 64;     // name (56), offset, length
constexpr std::size_t kEntryName = 56;

// Overwrites four existing bytes in host byte order; the buffer must already reach at + 4.
void PutU32(std::vector<std::uint8_t>& out, std::size_t at, std::uint32_t v) {
    std::memcpy(out.data() + at, &v, sizeof v);
}

} // namespace

std::vector<std::uint8_t> WritePak(const std::vector<PakMember>& members,
                                   const PakOptions& options) {
    std::vector<std::uint8_t> out(kPakHeaderBytes, 0);
    std::memcpy(out.data(), "PACK", 4);
    const std::size_t directoryLength = members.size() * kEntryBytes;

    std::size_t directory = 0;
    if (options.directoryFirst) {
        directory = out.size();
        out.resize(out.size() + directoryLength, 0);
    }
    std::vector<std::size_t> offsets;
    for (std::size_t i = 0; i < members.size(); ++i) {
        // Filler goes only between members. With sizes 5 and 3, a gap of 4 and the directory last,
        // members start at 12 and 21 and the directory at 24.
        if (i > 0) {
            out.resize(out.size() + options.gapBytes, 0);
        }
        offsets.push_back(out.size());
        out.insert(out.end(), members[i].data.begin(), members[i].data.end());
    }
    if (!options.directoryFirst) {
        directory = out.size();
        out.resize(out.size() + directoryLength, 0);
    }

    PutU32(out, 4, static_cast<std::uint32_t>(directory));
    PutU32(out, 8, static_cast<std::uint32_t>(directoryLength));
    for (std::size_t i = 0; i < members.size(); ++i) {
        // Shorter names keep the zeros from resize as padding; longer ones are cut so they cannot
        // run into the offset field.
        const std::size_t entry = directory + i * kEntryBytes;
        // A name of exactly 56 bytes fills the field and has no terminating zero.
        std::memcpy(out.data() + entry, members[i].name.data(),
                    std::min(members[i].name.size(), kEntryName));
        PutU32(out, entry + 56, static_cast<std::uint32_t>(offsets[i]));
        PutU32(out, entry + 60, static_cast<std::uint32_t>(members[i].data.size()));
    }
    return out;
}

} // namespace modelwriter
