#include "archive/archive_opening.h"

#include <cstdio>
#include <cstdlib>

#include "archive/pak_archive.h"
#include "seams.h"

namespace {

// The longest archive path a box names whole: the plug-in's path field holds no more.
constexpr int kLongestPathShown = 259;

int Fail(void* owner, const char* text) {
    ShowMessageBox(owner, text, "Error");
    return 1;
}

// The length of the open file; negative when it cannot be told. Archives may exceed 2 GiB.
long long FileLength(std::FILE* file) {
#ifdef _WIN32
    if (_fseeki64(file, 0, SEEK_END) != 0) {
        return -1;
    }
    return _ftelli64(file);
#else
    if (fseeko(file, 0, SEEK_END) != 0) {
        return -1;
    }
    return ftello(file);
#endif
}

// The directory must lie inside the archive file; checked before its table is allocated,
// since its length comes from the file and is otherwise unbounded.
bool DirectoryInsideFile(std::FILE* file, const PakHeader& header) {
    if (header.directoryLength == 0) {
        return true;
    }
    if (header.directoryOffset < 0) {
        return false;
    }
    const long long fileSize = FileLength(file);
    return fileSize >= 0 && static_cast<long long>(header.directoryOffset) +
                                    static_cast<long long>(header.directoryLength) <=
                                fileSize;
}

} // namespace

int FailArchiveOpen(void* owner, const char* path) {
    char text[kLongestPathShown + 1 + 64];
    std::snprintf(text, sizeof text, "Error reading %s\n( Is another application using it? )",
                  path);
    return Fail(owner, text);
}

int OpenArchive(void* owner, const char* path) {
    // A start-up that failed after testing the header left its file open (and perhaps its
    // table held); this one replaces both, so the old ones go first.
    P_ClosePak();
    P_ReleaseDirectory();
    if (P_OpenPak(path) == nullptr) {
        return FailArchiveOpen(owner, path);
    }
    PakHeader header{};
    if (P_ReadHeader(header) == 0) {
        Fail(owner, "Error reading pak0.pak file!");
        P_ClosePak();
        return 1;
    }
    constexpr const char* kInvalid = "Error pak0.pak is not a valid pak file!";
    if (header.directoryLength % sizeof(PakEntry) != 0 ||
        !DirectoryInsideFile(pakArchive.file, header)) {
        return Fail(owner, kInvalid);
    }
    PakEntry* table = nullptr;
    if (header.directoryLength > 0) {
        table = static_cast<PakEntry*>(std::malloc(header.directoryLength));
        if (table == nullptr) {
            return Fail(owner, kInvalid);
        }
    }
    pakArchive.entries = table;
    pakArchive.entryCount = static_cast<std::int32_t>(header.directoryLength / sizeof(PakEntry));
    P_ReadDirectory(header.directoryOffset, pakArchive.entryCount, table);
    return 0;
}
