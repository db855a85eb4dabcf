#include "game/member_source.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <string>
#include <string_view>

#include "archive/pak_archive.h"
#include "game/folder_listing.h"

namespace {

// The longest member: an archive's length field holds more, but an image's length is an int32.
constexpr std::uint32_t kLongestMember = std::uint32_t(std::numeric_limits<std::int32_t>::max());

// Three characters ask for at most 33 members each: the main file, its texture companion and
// 31 sequence-group companions.
constexpr int kMaxRecordedReads = 128;

struct ByteRange {
    std::int64_t begin;
    std::int64_t end; // one past the last byte
};

enum class Origin { Archive, LooseFiles };

struct MemberSource {
    Origin origin = Origin::Archive;
    std::string valveFolder;
    bool recording = false; // whether the archive reads below are kept and checked
    int readCount = 0;
    ByteRange reads[kMaxRecordedReads];
};

MemberSource source;

// Records the member's range unless it overlaps one read before (a range of no bytes
// overlaps nothing); false when it does, or when the record is full.
bool RecordNewRange(const PakEntry& entry) {
    const ByteRange range{entry.offset, std::int64_t(entry.offset) + entry.length};
    for (int i = 0; i < source.readCount; ++i) {
        const ByteRange& read = source.reads[i];
        if (range.begin < read.end && read.begin < range.end) {
            return false;
        }
    }
    if (source.readCount == kMaxRecordedReads) {
        return false;
    }
    source.reads[source.readCount++] = range;
    return true;
}

MemberBytes ReadArchiveMember(const char* name) {
    const PakEntry* entry = nullptr;
    if (!P_FindEntry(name, entry) || entry->length == 0 || entry->length > kLongestMember ||
        !P_EntryInsideFile(*entry) || (source.recording && !RecordNewRange(*entry))) {
        return {};
    }
    auto* bytes = static_cast<std::uint8_t*>(std::malloc(entry->length));
    if (bytes == nullptr) {
        return {};
    }
    if (!P_ReadEntry(*entry, bytes)) {
        std::free(bytes);
        return {};
    }
    return {bytes, std::int32_t(entry->length)};
}

unsigned char FoldAsciiCase(unsigned char c) {
    return (c >= 'A' && c <= 'Z') ? static_cast<unsigned char>(c - 'A' + 'a') : c;
}

bool EqualIgnoringAsciiCase(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) {
        return false;
    }
    for (std::size_t i = 0; i < a.size(); ++i) {
        if (FoldAsciiCase(static_cast<unsigned char>(a[i])) !=
            FoldAsciiCase(static_cast<unsigned char>(b[i]))) {
            return false;
        }
    }
    return true;
}

// A part of a member name that names an entry inside its folder: no empty part, no "." or
// "..", nothing that a file system reads as a separator or a drive.
bool IsPlainPart(std::string_view part) {
    return !part.empty() && part != "." && part != ".." &&
           part.find_first_of("\\:") == std::string_view::npos;
}

// The path of the file that the member name stands for below valveFolder, or empty.
std::string LooseFilePath(const char* valveFolder, std::string_view name) {
    std::string path = valveFolder;
    for (;;) {
        const std::size_t slash = name.find('/');
        const std::string_view part = name.substr(0, slash);
        if (!IsPlainPart(part)) {
            return {};
        }
        const bool last = slash == std::string_view::npos;
        const std::string entry = FolderEntryNamed(path, part, !last);
        if (entry.empty()) {
            return {};
        }
        path += kPathSeparator;
        path += entry;
        if (last) {
            return path;
        }
        name.remove_prefix(slash + 1);
    }
}

// The open file's length, or -1 when it cannot be told.
long long FileLength(std::FILE* file) {
    if (std::fseek(file, 0, SEEK_END) != 0) {
        return -1;
    }
    const long long length = std::ftell(file);
    return std::fseek(file, 0, SEEK_SET) == 0 ? length : -1;
}

} // namespace

void OpenArchiveMembers() {
    source = {};
    source.recording = true;
}

void OpenLooseMembers(const char* valveFolder) {
    source = {};
    source.origin = Origin::LooseFiles;
    source.valveFolder = valveFolder;
}

void CloseMembers() {
    source = {};
}

std::string FolderEntryNamed(const std::string& folder, std::string_view part, bool wantFolder) {
    std::string chosen;
    bool exact = false;
    ListFolder(folder.c_str(), [&](std::string_view name, bool isFolder) {
        if (isFolder != wantFolder || exact || !EqualIgnoringAsciiCase(name, part)) {
            return;
        }
        exact = name == part;
        if (exact || chosen.empty() || name < chosen) {
            chosen = name;
        }
    });
    return chosen;
}

bool HasGameMember(const char* name) {
    const PakEntry* entry = nullptr;
    return source.origin == Origin::LooseFiles
               ? !LooseFilePath(source.valveFolder.c_str(), name).empty()
               : P_FindEntry(name, entry);
}

MemberBytes ReadGameMember(const char* name) {
    return source.origin == Origin::LooseFiles ? ReadLooseMember(source.valveFolder.c_str(), name)
                                               : ReadArchiveMember(name);
}

MemberBytes ReadLooseMember(const char* valveFolder, const char* name) {
    const std::string path = LooseFilePath(valveFolder, name);
    if (path.empty()) {
        return {};
    }
    std::FILE* file = SafeOpenRead(path.c_str());
    if (file == nullptr) {
        return {};
    }
    MemberBytes member{};
    const long long length = FileLength(file);
    if (length > 0 && length <= kLongestMember) {
        auto* bytes = static_cast<std::uint8_t*>(std::malloc(std::size_t(length)));
        if (bytes != nullptr && SafeRead(file, bytes, std::size_t(length))) {
            member = {bytes, std::int32_t(length)};
        } else {
            std::free(bytes);
        }
    }
    std::fclose(file);
    return member;
}
