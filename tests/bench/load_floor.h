#pragma once
// The floor of loading characters: the same bytes read out of the same archive (header,
// directory, every member the loader reads) into blocks of their own, and every texel of every
// uploaded skin written once, with the same GL calls per skin. Member lookups are resolved
// beforehand, and nothing is checked.

#include <cstdint>
#include <string>
#include <vector>

struct FloorSkin {
    std::int32_t pixels; // offset of the pixel block in its member
    std::int32_t width;
    std::int32_t height;
    std::int32_t textureWidth; // the uploaded image's power-of-two sides
    std::int32_t textureHeight;
};

struct FloorMember {
    std::int32_t offset; // in the archive
    std::int32_t length;
    std::vector<FloorSkin> skins;
};

inline constexpr std::size_t kMaxFloorMembers = 64;

struct LoadFloor {
    std::string archive;
    std::int32_t directoryOffset = 0;
    std::int32_t directoryLength = 0;
    std::vector<FloorMember> members;
};

// The members the loader reads for these main files (the main file, its texture companion
// when it holds no skins, its sequence-group companions). False when the archive cannot be
// read, a member is missing, or there are more than kMaxFloorMembers of them.
bool BuildLoadFloor(const std::string& archive, const std::vector<std::string>& mainFiles,
                    LoadFloor& floor);

// One loading: opens the archive, reads the header, the directory and the members, writes the
// skins' texels and hands them to GL, closes the archive; then frees every block again.
void RunLoadFloor(const LoadFloor& floor);
