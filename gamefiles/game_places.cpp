#include "gamefiles/game_places.h"

#include <windows.h>

#include <cstring>
#include <string>

namespace {

// "\valve\pak0.pak" is appended to the game directory in the same field, so a directory longer
// than this cannot be opened.
constexpr std::size_t kLongestDirectory = kDirectoryTextSize - 1 - (sizeof "\\valve\\pak0.pak" - 1);

bool IsFile(const std::string& path) {
    const DWORD attributes = GetFileAttributesA(path.c_str());
    return attributes != INVALID_FILE_ATTRIBUTES && !(attributes & FILE_ATTRIBUTE_DIRECTORY);
}

bool IsFolder(const std::string& path) {
    const DWORD attributes = GetFileAttributesA(path.c_str());
    return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY);
}

// A place holds a game when it has the archive, or the scientist as a loose file.
bool HoldsGame(const std::string& directory) {
    return !directory.empty() && directory.size() <= kLongestDirectory &&
           (IsFile(directory + "\\valve\\pak0.pak") ||
            IsFile(directory + "\\valve\\models\\scientist.mdl"));
}

bool Take(const std::string& place, char (&directory)[kDirectoryTextSize]) {
    if (!HoldsGame(place)) {
        return false;
    }
    std::memcpy(directory, place.c_str(), place.size() + 1);
    return true;
}

std::string InstallPathPlace() {
    char directory[kDirectoryTextSize];
    return ReadInstallPath(directory) == nullptr ? std::string(directory) : std::string();
}

// The folder "tobble_demo" beside the library; empty when the library's name is cut short.
std::string DemoPlace(void* libraryInstance) {
    char library[MAX_PATH];
    const DWORD length =
        GetModuleFileNameA(static_cast<HMODULE>(libraryInstance), library, sizeof library);
    if (length == 0 || length >= sizeof library) {
        return {};
    }
    const std::string file(library, length);
    const std::size_t separator = file.rfind('\\');
    return separator == std::string::npos ? std::string()
                                          : file.substr(0, separator + 1) + "tobble_demo";
}

} // namespace

GameLayout LayoutOfGameFolder(const char* directory) {
    const std::string valve = std::string(directory) + "\\valve";
    if (IsFile(valve + "\\pak0.pak")) {
        return GameLayout::Archive;
    }
    return IsFolder(valve + "\\models") ? GameLayout::LooseModels : GameLayout::None;
}

bool FindGameDirectory(void* libraryInstance, char (&directory)[kDirectoryTextSize]) {
    directory[0] = '\0';
    return Take(InstallPathPlace(), directory) || Take(DemoPlace(libraryInstance), directory);
}

const char* ReadInstallPath(char (&directory)[kDirectoryTextSize]) {
    HKEY key;
    if (RegOpenKeyExA(HKEY_LOCAL_MACHINE, "Software\\Valve\\Half-Life", 0, KEY_READ, &key) !=
        ERROR_SUCCESS) {
        directory[0] = '\0';
        return "Error opening registry key for Half-Life InstallPath";
    }
    DWORD length = sizeof directory;
    const LONG result = RegQueryValueExA(key, "InstallPath", nullptr, nullptr,
                                         reinterpret_cast<BYTE*>(directory), &length);
    RegCloseKey(key);
    if (result != ERROR_SUCCESS) {
        directory[0] = '\0';
        return "Error reading registry key for Half-Life InstallPath";
    }
    // A value stored without its terminating zero still ends inside the field.
    directory[length < sizeof directory ? length : sizeof directory - 1] = '\0';
    return nullptr;
}
