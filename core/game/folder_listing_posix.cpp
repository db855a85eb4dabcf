/*
 * Lists a folder through a POSIX directory stream, asking stat for the kind of each entry before
 * passing it to the visitor.
 */
#include "game/folder_listing.h"

#include <dirent.h>
#include <sys/stat.h>

#include <string>

bool ListFolder(const char* folder,
                const std::function<void(std::string_view name, bool isFolder)>& visit) {
    DIR* stream = opendir(folder);
    if (stream == nullptr) {
        return false;
    }
    while (const dirent* entry = readdir(stream)) {
        const std::string_view name = entry->d_name;
        if (name == "." || name == "..") {
            continue;
        }
        // The entry's own kind, links followed, as opening it by name would.
        struct stat status {};
        const std::string path = std::string(folder) + kPathSeparator + entry->d_name;
        // An entry that stat cannot resolve, such as a dangling link, is left out without failing
        // the listing.
        if (stat(path.c_str(), &status) != 0) {
            continue;
        }
        visit(name, S_ISDIR(status.st_mode));
    }
    closedir(stream);
    return true;
}
