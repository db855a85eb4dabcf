#include "plugin/settings_file.h"

#include <windows.h>

#include <cstdio>
#include <cstring>
#include <mutex>

#include "plugin/settings_path.h"

namespace {

struct NumericKey {
    const char* key;
    std::atomic<std::int32_t> PluginSettings::*field;
    std::int32_t defaultValue;
};

// Read and written in this order; a new file lists the keys in it.
constexpr NumericKey kNumericKeys[] = {
    {"xPos", &PluginSettings::xPos, 10},    {"yPos", &PluginSettings::yPos, 10},
    {"size", &PluginSettings::size, 1},     {"red", &PluginSettings::red, 0},
    {"green", &PluginSettings::green, 128}, {"blue", &PluginSettings::blue, 128},
    {"model", &PluginSettings::model, 0},   {"head", &PluginSettings::head, 0},
    {"mouth", &PluginSettings::mouth, 3},
};

constexpr const char* kDirectoryKey = "halflife_dir";

// The nine numbers from the file at path; without a path, their defaults.
void ReadNumbers(const PluginModule* module, const char* path) {
    for (const NumericKey& k : kNumericKeys) {
        const std::int32_t value = path[0] == '\0'
                                       ? k.defaultValue
                                       : static_cast<std::int32_t>(GetPrivateProfileIntA(
                                             module->description, k.key, k.defaultValue, path));
        (pluginSettings.*k.field).store(value);
    }
}

// The per-user file's folder and path, from APPDATA, which the system puts into the
// environment of every user's session: read from kernel32, where the shell's folder query
// would add shell32 to the library's imports. false when there is none or it does not fit.
bool PerUserPaths(char (&folder)[kDirectoryTextSize], char (&path)[kDirectoryTextSize]) {
    char appData[kDirectoryTextSize];
    const DWORD length = GetEnvironmentVariableA("APPDATA", appData, sizeof appData);
    // 0: not set; sizeof or more: the size it would need, nothing copied.
    if (length == 0 || length >= sizeof appData) {
        folder[0] = '\0';
        path[0] = '\0';
        return false;
    }
    return IniPathInUserFolder(std::string_view(appData, length), folder, path);
}

// A folder of that name is no settings file.
bool IsFile(const char* path) {
    const DWORD attributes = GetFileAttributesA(path);
    return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY) == 0;
}

// The file read and written: the per-user file once it exists, else the one beside the
// library. true when it is the per-user file.
bool ActiveSettingsPath(const PluginModule* module, char (&path)[kDirectoryTextSize]) {
    char folder[kDirectoryTextSize];
    if (PerUserPaths(folder, path) && IsFile(path)) {
        return true;
    }
    SettingsFilePath(module, path);
    return false;
}

// The nine numbers, each written with "%i"; false when any write failed.
bool WriteNumbers(const PluginModule* module, const char* path) {
    bool written = true;
    for (const NumericKey& k : kNumericKeys) {
        char text[32];
        std::snprintf(text, sizeof text, "%i", static_cast<int>((pluginSettings.*k.field).load()));
        if (WritePrivateProfileStringA(module->description, k.key, text, path) == 0) {
            written = false;
        }
    }
    return written;
}

// The halflife_dir line of the file beside the library as its last successful read found it
// (empty for no line or no file), and that file's path; the move to the per-user file takes
// the line from here. A read at the moment of a failed write may fail too: a program that
// holds the file without sharing blocks reading and writing alike.
struct DirectoryBesideLibrary {
    std::mutex lock; // start-up reads, while a dialog on another thread may save
    char path[kDirectoryTextSize] = {};
    char directory[kDirectoryTextSize] = {};
};
DirectoryBesideLibrary lastRead;

// The file beside the library for the length of a read, opened as the private-profile
// functions open it, so that no program can take it without sharing until the read is done.
// false when another program holds it so; no file, or a folder of that name, reads as
// nothing and is no failure.
bool HoldForReading(const char* path, HANDLE& held) {
    held = INVALID_HANDLE_VALUE;
    const DWORD attributes = GetFileAttributesA(path);
    if (attributes == INVALID_FILE_ATTRIBUTES || (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0) {
        return true;
    }
    held = CreateFileA(path, GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                       nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (held != INVALID_HANDLE_VALUE) {
        return true;
    }
    const DWORD error = GetLastError();
    return error != ERROR_SHARING_VIOLATION && error != ERROR_LOCK_VIOLATION;
}

void Remember(const char* path, const char* directory) {
    const std::lock_guard<std::mutex> guard(lastRead.lock);
    std::snprintf(lastRead.path, sizeof lastRead.path, "%s", path);
    std::snprintf(lastRead.directory, sizeof lastRead.directory, "%s", directory);
}

// The halflife_dir line of the file at path from its last successful read; when this process
// has not read it yet (the dialog reads only the numbers), from a read now. false when neither
// has the line's state: the file is held and cannot be read.
bool DirectoryLine(const PluginModule* module, const char* path,
                   char (&directory)[kDirectoryTextSize]) {
    {
        const std::lock_guard<std::mutex> guard(lastRead.lock);
        if (std::strcmp(lastRead.path, path) == 0) {
            std::memcpy(directory, lastRead.directory, sizeof directory);
            return true;
        }
    }
    HANDLE held;
    if (!HoldForReading(path, held)) {
        return false;
    }
    directory[0] = '\0';
    if (held != INVALID_HANDLE_VALUE) {
        GetPrivateProfileStringA(module->description, kDirectoryKey, "", directory,
                                 sizeof directory, path);
        CloseHandle(held);
    }
    Remember(path, directory);
    return true;
}

// Whether the failed write was a refusal: the file, or the folder where it would be created,
// cannot be opened for writing because access is denied (no right to write, or a folder
// stands in its place). A program that holds the file (a sharing violation) is passing and
// no refusal, nor is a write that succeeds now. Sharing everything, so that only a holder that
// shares nothing stops the probe; a probe file, deleted when closed, is made only where no
// file is.
bool DeniesWriting(const char* path) {
    constexpr DWORD kShareAll = FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE;
    HANDLE file = CreateFileA(path, GENERIC_WRITE, kShareAll, nullptr, OPEN_EXISTING,
                              FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE && GetLastError() == ERROR_FILE_NOT_FOUND) {
        file = CreateFileA(path, GENERIC_WRITE, kShareAll, nullptr, CREATE_NEW,
                           FILE_ATTRIBUTE_TEMPORARY | FILE_FLAG_DELETE_ON_CLOSE, nullptr);
    }
    if (file != INVALID_HANDLE_VALUE) {
        CloseHandle(file);
        return false;
    }
    return GetLastError() == ERROR_ACCESS_DENIED;
}

// The folder beside the library denies writing: every setting goes to the per-user file, the
// user's halflife_dir line with them. That line is the one the file beside the library held
// when it was last read, since start-up may be holding the archive path in the field. When
// the line's state is unknown, nothing moves and the values stay in memory.
void MoveToPerUserFile(const PluginModule* module, const char* besideLibrary) {
    char folder[kDirectoryTextSize];
    char path[kDirectoryTextSize];
    char directory[kDirectoryTextSize];
    if (!PerUserPaths(folder, path) || !DirectoryLine(module, besideLibrary, directory)) {
        return;
    }
    CreateDirectoryA(folder, nullptr); // an existing folder is fine
    if (!WriteNumbers(module, path)) {
        return;
    }
    if (directory[0] != '\0') {
        WritePrivateProfileStringA(module->description, kDirectoryKey, directory, path);
    }
}

} // namespace

void SettingsFilePath(const PluginModule* module, char (&path)[kDirectoryTextSize]) {
    char libraryFile[kDirectoryTextSize];
    const DWORD length = GetModuleFileNameA(static_cast<HMODULE>(module->libraryInstance),
                                            libraryFile, sizeof libraryFile);
    // A name that filled the whole buffer was cut short; the folder it names is not ours.
    if (length >= sizeof libraryFile) {
        path[0] = '\0';
        return;
    }
    IniPathBesideLibrary(std::string_view(libraryFile, length), path);
}

void LoadNumericSettings(const PluginModule* module) {
    char path[kDirectoryTextSize];
    ActiveSettingsPath(module, path);
    ReadNumbers(module, path);
}

void LoadSettings(const PluginModule* module) {
    char path[kDirectoryTextSize];
    const bool perUser = ActiveSettingsPath(module, path);
    HANDLE held = INVALID_HANDLE_VALUE;
    const bool readable = perUser || path[0] == '\0' || HoldForReading(path, held);
    ReadNumbers(module, path);
    if (path[0] == '\0') {
        pluginSettings.halflife_dir[0] = '\0';
        return;
    }
    const DWORD delivered = GetPrivateProfileStringA(module->description, kDirectoryKey, "",
                                                     pluginSettings.halflife_dir,
                                                     sizeof pluginSettings.halflife_dir, path);
    if (delivered == 0) {
        pluginSettings.halflife_dir[0] = '\0';
    }
    if (held != INVALID_HANDLE_VALUE) {
        CloseHandle(held);
    }
    if (!perUser && readable) {
        Remember(path, pluginSettings.halflife_dir);
    }
}

void SaveSettings(const PluginModule* module) {
    char path[kDirectoryTextSize];
    const bool perUser = ActiveSettingsPath(module, path);
    if (path[0] == '\0') {
        return;
    }
    // halflife_dir is never written here: start-up keeps the archive path in that field.
    // A failed write beside the library that is no refusal (another program holding the file
    // for a moment) leaves the values in memory; the next save tries the same file again.
    if (!WriteNumbers(module, path) && !perUser && DeniesWriting(path)) {
        MoveToPerUserFile(module, path);
    }
}
