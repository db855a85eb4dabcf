/*
 * Finds the models below a game folder and opens them from whichever place holds them.
 * FindGameFolder fills a GameFolder, and OpenGameMembers then chooses by its archivePath alone:
 * empty means loose files.
 */
#include "game/game_folder.h"

#include "archive/archive_opening.h"
#include "game/folder_listing.h"
#include "game/member_source.h"

namespace {

// The path of the folder's entry named like name, of the wanted kind; empty when none is.
std::string EntryPath(const std::string& folder, std::string_view name, bool wantFolder) {
    const std::string entry = FolderEntryNamed(folder, name, wantFolder);
    return entry.empty() ? std::string() : folder + kPathSeparator + entry;
}

} // namespace

bool FindGameFolder(const std::string& folder, GameFolder& found, std::string& reason) {
    // The visitor does nothing; this call only tests that the folder can be listed, so that an
    // unreadable folder gets its own reason.
    if (!ListFolder(folder.c_str(), [](std::string_view, bool) {})) {
        reason = "cannot read the folder";
        return false;
    }
    found.valveFolder = EntryPath(folder, "valve", true);
    if (found.valveFolder.empty()) {
        reason = "the folder holds no valve folder";
        return false;
    }
    found.archivePath = EntryPath(found.valveFolder, "pak0.pak", false);
    // The models folder is looked for only when there is no archive, so pak0.pak wins when both
    // exist.
    if (found.archivePath.empty() && EntryPath(found.valveFolder, "models", true).empty()) {
        reason = "its valve folder holds neither pak0.pak nor models";
        return false;
    }
    return true;
}

bool OpenGameMembers(const GameFolder& game, void* owner) {
    if (game.archivePath.empty()) {
        OpenLooseMembers(game.valveFolder.c_str());
        return true;
    }
    // The archive's directory must be read before its members are opened; on failure the member
    // source is left untouched.
    if (OpenArchive(owner, game.archivePath.c_str()) != 0) {
        return false;
    }
    OpenArchiveMembers();
    return true;
}
