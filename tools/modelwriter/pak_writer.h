#pragma once
// Writes PACK archives for tests and for the demo content.

#include <cstdint>
#include <string>
#include <vector>

namespace modelwriter {

struct PakMember {
    std::string name; // at most 56 bytes; exactly 56 leaves no terminating zero
    std::vector<std::uint8_t> data;
};

struct PakOptions {
    bool directoryFirst = false; // directory right after the header, members after it
    std::uint32_t gapBytes = 0;  // filler between members
};

std::vector<std::uint8_t> WritePak(const std::vector<PakMember>& members,
                                   const PakOptions& options = {});

} // namespace modelwriter
