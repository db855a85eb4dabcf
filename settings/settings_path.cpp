/*
 * Builds the settings file's path by joining the directory part of the library's path with a fixed
 * name in the caller's buffer.
 */
#include "settings/settings_path.h"

#include <cstring>

namespace {
constexpr std::string_view kIniName = "tobble.ini";
}

bool IniPathBesideLibrary(std::string_view libraryFile, char (&path)[kDirectoryTextSize]) {
    const std::size_t lastSeparator = libraryFile.rfind('\\');
    const std::size_t keep = lastSeparator == std::string_view::npos ? 0 : lastSeparator + 1;
    // The equals sign leaves room for the closing zero: the name has 10 characters, so keep may be
    // at most 249 of the 260 bytes.
    if (keep + kIniName.size() >= sizeof path) {
        path[0] = '\0';
        return false;
    }
    if (keep > 0) {
        std::memcpy(path, libraryFile.data(), keep);
    }
    std::memcpy(path + keep, kIniName.data(), kIniName.size());
    path[keep + kIniName.size()] = '\0';
    return true;
}
