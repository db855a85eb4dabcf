/*
 * Builds the two candidate ini paths purely as text, touching no file. Both functions check the
 * full length before copying, so a path comes out either complete and terminated, or empty with a
 * false result.
 */
#include "plugin/settings_path.h"

#include <cstring>

namespace {
constexpr std::string_view kIniName = "tobble.ini";
constexpr std::string_view kUserFolderName = "\\Singing Tobble";
} // namespace

bool IniPathBesideLibrary(std::string_view libraryFile, char (&path)[kDirectoryTextSize]) {
    const std::size_t lastSeparator = libraryFile.rfind('\\');
    // The backslash itself is kept; a bare file name keeps nothing and yields just the ini name.
    const std::size_t keep = lastSeparator == std::string_view::npos ? 0 : lastSeparator + 1;
    // The ini name takes 10 characters, so keep may reach 249: 259 characters and the terminator
    // fill the 260 bytes.
    if (keep + kIniName.size() >= sizeof path) {
        path[0] = '\0';
        return false;
    }
    // An empty view may hold a null pointer, which memcpy must not receive even for zero bytes.
    if (keep > 0) {
        std::memcpy(path, libraryFile.data(), keep);
    }
    std::memcpy(path + keep, kIniName.data(), kIniName.size());
    path[keep + kIniName.size()] = '\0';
    return true;
}

namespace {
// A drive's root ("C:\...") or a share ("\\server\..."), with either separator of the system's
// paths; "C:...", "\..." and the like lie relative to a current folder.
bool IsAbsolute(std::string_view folder) {
    const auto separator = [](char c) { return c == '\\' || c == '/'; };
    const bool drive =
        folder.size() >= 3 &&
        ((folder[0] >= 'A' && folder[0] <= 'Z') || (folder[0] >= 'a' && folder[0] <= 'z')) &&
        folder[1] == ':' && separator(folder[2]);
    const bool share = folder.size() >= 2 && separator(folder[0]) && separator(folder[1]);
    return drive || share;
}

} // namespace

bool IniPathInUserFolder(std::string_view appData, char (&folder)[kDirectoryTextSize],
                         char (&path)[kDirectoryTextSize]) {
    folder[0] = '\0';
    path[0] = '\0';
    // The folder name adds 15 characters, the separator and ini name 11 more, so appData may have
    // at most 233.
    const std::size_t folderLength = appData.size() + kUserFolderName.size();
    if (!IsAbsolute(appData) || folderLength + 1 + kIniName.size() >= sizeof path) {
        return false;
    }
    std::memcpy(folder, appData.data(), appData.size());
    std::memcpy(folder + appData.size(), kUserFolderName.data(), kUserFolderName.size());
    folder[folderLength] = '\0';
    std::memcpy(path, folder, folderLength);
    path[folderLength] = '\\';
    std::memcpy(path + folderLength + 1, kIniName.data(), kIniName.size());
    path[folderLength + 1 + kIniName.size()] = '\0';
    return true;
}
