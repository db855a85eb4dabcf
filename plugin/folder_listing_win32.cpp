/*
 * Hands a folder's direct entries, files and subfolders alike, to a callback.
 */
#include "game/folder_listing.h"

#include <windows.h>

#include <string>

bool ListFolder(const char* folder,
                const std::function<void(std::string_view name, bool isFolder)>& visit) {
    WIN32_FIND_DATAA found;
    const HANDLE search = FindFirstFileA((std::string(folder) + "\\*").c_str(), &found);
    if (search == INVALID_HANDLE_VALUE) {
        return false;
    }
    do {
        // The view points into found, which the next FindNextFileA overwrites, so visit must copy
        // a name it wants to keep.
        const std::string_view name = found.cFileName;
        if (name != "." && name != "..") {
            visit(name, (found.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0);
        }
    } while (FindNextFileA(search, &found));
    FindClose(search);
    return true;
}
