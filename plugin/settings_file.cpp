#include "plugin/settings_file.h"

#include <windows.h>

#include <cstdio>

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

// The folder beside the library cannot be written: every setting goes to the per-user file,
// the user's halflife_dir line with them. That line is taken from the file, since start-up
// may be holding the archive path in the field.
void MoveToPerUserFile(const PluginModule* module, const char* besideLibrary) {
    char folder[kDirectoryTextSize];
    char path[kDirectoryTextSize];
    if (!PerUserPaths(folder, path)) {
        return;
    }
    CreateDirectoryA(folder, nullptr); // an existing folder is fine
    if (!WriteNumbers(module, path)) {
        return;
    }
    char directory[kDirectoryTextSize];
    if (GetPrivateProfileStringA(module->description, kDirectoryKey, "", directory,
                                 sizeof directory, besideLibrary) > 0) {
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
    ActiveSettingsPath(module, path);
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
}

void SaveSettings(const PluginModule* module) {
    char path[kDirectoryTextSize];
    const bool perUser = ActiveSettingsPath(module, path);
    if (path[0] == '\0') {
        return;
    }
    // halflife_dir is never written here: start-up keeps the archive path in that field.
    if (!WriteNumbers(module, path) && !perUser) {
        MoveToPerUserFile(module, path);
    }
}
