#include "renderer/game_folder.h"

#include <string_view>

#include "gamefiles/folder_listing.h"

namespace {

bool SameLetters(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) {
        return false;
    }
    for (std::size_t i = 0; i < a.size(); ++i) {
        const auto lower = [](char c) { return c >= 'A' && c <= 'Z' ? char(c - 'A' + 'a') : c; };
        if (lower(a[i]) != lower(b[i])) {
            return false;
        }
    }
    return true;
}

// The path of the folder's entry named like name, of the wanted kind; empty when none is.
// An entry spelt exactly so wins over others that differ in case only.
std::string EntryPath(const std::string& folder, std::string_view name, bool wantFolder) {
    std::string matched;
    ListFolder(folder.c_str(), [&](std::string_view entry, bool isFolder) {
        if (isFolder == wantFolder && SameLetters(entry, name) &&
            (matched.empty() || entry == name)) {
            matched = std::string(entry);
        }
    });
    return matched.empty() ? std::string() : folder + kPathSeparator + matched;
}

} // namespace

bool FindGameFolder(const std::string& folder, GameFolder& found, std::string& error) {
    bool listed = ListFolder(folder.c_str(), [](std::string_view, bool) {});
    if (!listed) {
        error = "--game " + folder + ": cannot read the folder";
        return false;
    }
    found.valveFolder = EntryPath(folder, "valve", true);
    if (found.valveFolder.empty()) {
        error = "--game " + folder + ": the folder holds no valve folder";
        return false;
    }
    found.archivePath = EntryPath(found.valveFolder, "pak0.pak", false);
    if (found.archivePath.empty() && EntryPath(found.valveFolder, "models", true).empty()) {
        error = "--game " + folder + ": its valve folder holds neither pak0.pak nor models";
        return false;
    }
    return true;
}
