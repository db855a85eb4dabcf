#include "archive/pak_archive.h"

#include <bit>
#include <cstdlib>
#include <cstring>

#include "seams.h"

// Headers and directory entries are read straight into their records: the file's
// little-endian integers are the host's own.
static_assert(std::endian::native == std::endian::little, "PACK archives are little-endian");

PakArchive pakArchive{};

namespace {

constexpr const char* kCaption = "ERROR";

void ReportShortRead() {
    ShowMessageBox(nullptr, "SafeRead: fread failed!", kCaption);
}

// Moves to an offset from the start of the file. A negative offset, or a file that cannot
// seek, reaches nothing: the reads that follow then count as short.
bool SeekFromStart(std::FILE* file, std::int32_t offset) {
    return file != nullptr && offset >= 0 && std::fseek(file, offset, SEEK_SET) == 0;
}

// A read after a seek that reached nothing delivers nothing, and is reported as such.
bool ReadAfterSeek(bool reached, void* buffer, std::size_t n) {
    if (reached || n == 0) {
        return SafeRead(pakArchive.file, buffer, n);
    }
    std::memset(buffer, 0, n);
    ReportShortRead();
    return false;
}

unsigned char FoldAsciiCase(unsigned char c) {
    return (c >= 'A' && c <= 'Z') ? static_cast<unsigned char>(c - 'A' + 'a') : c;
}

// The name ends at its first zero byte or at the end of its field, whichever comes first.
bool NameEqualsPath(const char (&name)[kPakNameSize], const char* path) {
    for (int i = 0; i < kPakNameSize; ++i) {
        const auto n = static_cast<unsigned char>(name[i]);
        const auto p = static_cast<unsigned char>(path[i]);
        if (FoldAsciiCase(n) != FoldAsciiCase(p)) {
            return false;
        }
        if (n == 0) {
            return true;
        }
    }
    return path[kPakNameSize] == '\0';
}

} // namespace

std::FILE* SafeOpenRead(const char* path) {
    // The C runtime's fopen denies no other process read or write access.
    std::FILE* file = std::fopen(path, "rb");
    if (file == nullptr) {
        ShowMessageBox(nullptr, "SafeOpenRead: fopen failed!", kCaption);
    }
    return file;
}

bool SafeRead(std::FILE* file, void* buffer, std::size_t n) {
    if (n == 0) {
        return true;
    }
    std::memset(buffer, 0, n);
    const std::size_t arrived = file != nullptr ? std::fread(buffer, 1, n, file) : 0;
    if (arrived < n) {
        ReportShortRead();
        return false;
    }
    return true;
}

std::FILE* P_OpenPak(const char* path) {
    pakArchive.file = SafeOpenRead(path);
    if (pakArchive.file == nullptr) {
        ShowMessageBox(nullptr, "P_OpenPak: Can't open .pak file!", kCaption);
    }
    return pakArchive.file;
}

int P_ReadHeader(PakHeader& header) {
    if (!SafeRead(pakArchive.file, &header, sizeof header)) {
        return 0;
    }
    return std::memcmp(header.magic, "PACK", sizeof header.magic) == 0 ? 1 : 0;
}

bool P_ReadDirectory(std::int32_t directoryOffset, std::int32_t count, PakEntry* table) {
    const bool reached = SeekFromStart(pakArchive.file, directoryOffset);
    bool complete = true;
    // Each entry is read and reported by itself; a short one does not stop the rest.
    for (std::int32_t i = 0; i < count; ++i) {
        if (!ReadAfterSeek(reached, &table[i], sizeof table[i])) {
            complete = false;
        }
    }
    return complete;
}

bool P_FindEntry(const char* path, const PakEntry*& entry) {
    if (pakArchive.entries == nullptr) {
        return false;
    }
    for (std::int32_t i = 0; i < pakArchive.entryCount; ++i) {
        if (NameEqualsPath(pakArchive.entries[i].name, path)) {
            entry = &pakArchive.entries[i];
            return true;
        }
    }
    return false;
}

bool P_ReadEntry(const PakEntry& entry, void* buffer) {
    const bool reached = SeekFromStart(pakArchive.file, entry.offset);
    return ReadAfterSeek(reached, buffer, entry.length);
}

bool P_EntryInsideFile(const PakEntry& entry) {
    std::FILE* file = pakArchive.file;
    if (file == nullptr || entry.offset < 0 || std::fseek(file, 0, SEEK_END) != 0) {
        ReportShortRead();
        return false;
    }
    const long size = std::ftell(file);
    if (size >= 0 && std::int64_t(entry.offset) + entry.length <= std::int64_t(size)) {
        return true;
    }
    ReportShortRead();
    return false;
}

void P_ClosePak() {
    if (pakArchive.file != nullptr) {
        std::fclose(pakArchive.file);
        pakArchive.file = nullptr;
    }
}

void P_ReleaseDirectory() {
    std::free(pakArchive.entries);
    pakArchive.entries = nullptr;
    pakArchive.entryCount = 0;
}
