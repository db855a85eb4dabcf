#pragma once
// Reader of the game's PACK archive: one process-wide open archive, its directory, lookups
// by member path and member reads. Its own failures are shown in message boxes captioned
// "ERROR" with no owner.

#include <cstdint>
#include <cstdio>

struct PakHeader {
    char magic[4]; // "PACK"
    std::int32_t directoryOffset;
    std::uint32_t directoryLength; // a whole multiple of 64
};
static_assert(sizeof(PakHeader) == 12);

inline constexpr int kPakNameSize = 56;

struct PakEntry {
    char name[kPakNameSize]; // zero-terminated within the field, or filling all of it
    std::int32_t offset;
    std::uint32_t length;
};
static_assert(sizeof(PakEntry) == 64);

struct PakArchive {
    std::FILE* file;
    std::int32_t entryCount;
    PakEntry* entries; // the directory table, allocated by start-up, freed at shutdown
};

extern PakArchive pakArchive;

// Opens a file for binary reading, sharing read and write access; shows
// "SafeOpenRead: fopen failed!" and returns null on failure.
std::FILE* SafeOpenRead(const char* path);
// Reads n bytes in one read. The buffer is cleared first, so bytes that a short read does not
// deliver are zeros. A short read shows "SafeRead: fread failed!" and returns false.
bool SafeRead(std::FILE* file, void* buffer, std::size_t n);

std::FILE* P_OpenPak(const char* path);
// 1 when the 12 bytes read hold the "PACK" signature; a short read gives 0.
int P_ReadHeader(PakHeader& header);
// Reads count entries from the directory offset into table. False if any entry read short.
bool P_ReadDirectory(std::int32_t directoryOffset, std::int32_t count, PakEntry* table);
// Case-insensitive (ASCII letters only) lookup; the first equal name wins. On a miss, entry
// keeps its value.
bool P_FindEntry(const char* path, const PakEntry*& entry);
// Reads the member's whole length into buffer; false when fewer bytes arrived.
bool P_ReadEntry(const PakEntry& entry, void* buffer);
// Whether the member's bytes lie wholly inside the open archive file, so that a damaged
// entry's length is never allocated only for its read to come up short. A member that does
// not fit is reported as the short read it would give.
bool P_EntryInsideFile(const PakEntry& entry);
void P_ClosePak();
// Frees the directory table and forgets it (shutdown).
void P_ReleaseDirectory();
