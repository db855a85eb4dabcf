#include "plugin/game_places.h"

#include <windows.h>

#include <cstring>
#include <string>
#include <utility>

#include "game/library_folders.h"
#include "plugin/code_page_text.h"
#include "scene/character_table.h"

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

// The scientist's model file below a game directory, as Windows writes it.
std::string ScientistFile(const std::string& directory) {
    std::string path = directory + "\\valve\\" + kCharacterTable[0].memberFile;
    for (char& c : path) {
        if (c == '/') {
            c = '\\';
        }
    }
    return path;
}

// A place holds a game when it has the archive, or the scientist as a loose file.
bool HoldsGame(const std::string& directory) {
    return !directory.empty() && directory.size() <= kLongestDirectory &&
           (IsFile(directory + "\\valve\\pak0.pak") || IsFile(ScientistFile(directory)));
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

// A folder as Windows writes it: "\" between names, none at the end. No second byte of a
// double-byte character is a "/", so replacing them cuts none.
std::string WindowsFolder(std::string folder) {
    for (char& c : folder) {
        if (c == '/') {
            c = '\\';
        }
    }
    return WithoutTrailingSeparators(std::move(folder), GetACP());
}

// A registry text value, or empty.
std::string RegistryText(HKEY root, const char* keyName, const char* valueName) {
    HKEY key;
    if (RegOpenKeyExA(root, keyName, 0, KEY_READ, &key) != ERROR_SUCCESS) {
        return {};
    }
    char text[MAX_PATH];
    DWORD length = sizeof text;
    DWORD type = 0;
    const LONG result =
        RegQueryValueExA(key, valueName, nullptr, &type, reinterpret_cast<BYTE*>(text), &length);
    RegCloseKey(key);
    if (result != ERROR_SUCCESS || (type != REG_SZ && type != REG_EXPAND_SZ)) {
        return {};
    }
    return std::string(text, strnlen(text, length < sizeof text ? length : sizeof text));
}

// Steam's folder: the user's (written with "/", as "c:/program files (x86)/steam"), else
// the machine's; empty when Steam is not installed.
std::string SteamFolder() {
    std::string folder = RegistryText(HKEY_CURRENT_USER, "Software\\Valve\\Steam", "SteamPath");
    if (folder.empty()) {
        folder = RegistryText(HKEY_LOCAL_MACHINE, "Software\\Valve\\Steam", "InstallPath");
    }
    return WindowsFolder(folder);
}

// Steam writes its library list in UTF-8; the file functions here take the system's code
// page. Empty when the folder's name has a character that the code page cannot hold.
std::string InSystemCodePage(const std::string& utf8) {
    return utf8.size() > kLongestDirectory ? std::string() : InCodePage(utf8, GetACP());
}

// Half-Life in each of Steam's libraries: Steam's own folder first, then those that
// steamapps\libraryfolders.vdf lists, in its order.
bool TakeFromSteam(char (&directory)[kDirectoryTextSize]) {
    const std::string steam = SteamFolder();
    if (steam.empty()) {
        return false;
    }
    constexpr const char* kGameInLibrary = "\\steamapps\\common\\Half-Life";
    if (Take(steam + kGameInLibrary, directory)) {
        return true;
    }
    for (const std::string& library :
         ReadLibraryFolders((steam + "\\steamapps\\libraryfolders.vdf").c_str())) {
        const std::string folder = WindowsFolder(InSystemCodePage(library));
        if (!folder.empty() && Take(folder + kGameInLibrary, directory)) {
            return true;
        }
    }
    return false;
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
    return Take(InstallPathPlace(), directory) || TakeFromSteam(directory) ||
           Take(DemoPlace(libraryInstance), directory);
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
