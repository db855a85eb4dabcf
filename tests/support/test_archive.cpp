/*
 * Opens a PACK file, reads its header and then its directory, filling the global pakArchive as it
 * goes. Once the file is open, each failing step returns through Failed, which closes it and
 * releases the directory.
 */
#include "tests/support/test_archive.h"

#include <cstdint>
#include <cstdlib>

#include "archive/pak_archive.h"

namespace {

std::string Failed(const std::string& step) {
    P_ClosePak();
    P_ReleaseDirectory();
    return step;
}

} // namespace

std::string OpenTestArchive(const std::string& path) {
    if (P_OpenPak(path.c_str()) == nullptr) {
        return "cannot open " + path;
    }
    PakHeader header{};
    if (P_ReadHeader(header) != 1) {
        return Failed("no PACK header in " + path);
    }
    // The division below would silently drop a remainder.
    if (header.directoryLength % sizeof(PakEntry) != 0) {
        return Failed("directory length " + std::to_string(header.directoryLength) +
                      " is not a whole number of entries");
    }
    pakArchive.entryCount = std::int32_t(header.directoryLength / sizeof(PakEntry));
    pakArchive.entries = static_cast<PakEntry*>(std::malloc(header.directoryLength));
    // malloc(0) may return null, so null is a failure only when the directory has a length.
    if (pakArchive.entries == nullptr && header.directoryLength != 0) {
        return Failed("no memory for the directory");
    }
    if (!P_ReadDirectory(header.directoryOffset, pakArchive.entryCount, pakArchive.entries)) {
        return Failed("directory read short");
    }
    return {};
}
