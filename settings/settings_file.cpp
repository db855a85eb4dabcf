#include "settings/settings_file.h"

#include <windows.h>

#include <cstdio>

#include "settings/settings_path.h"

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
    SettingsFilePath(module, path);
    ReadNumbers(module, path);
}

void LoadSettings(const PluginModule* module) {
    char path[kDirectoryTextSize];
    SettingsFilePath(module, path);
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
    SettingsFilePath(module, path);
    if (path[0] == '\0') {
        return;
    }
    // halflife_dir is never written: start-up keeps the archive path in that field.
    for (const NumericKey& k : kNumericKeys) {
        char text[32];
        std::snprintf(text, sizeof text, "%i", static_cast<int>((pluginSettings.*k.field).load()));
        WritePrivateProfileStringA(module->description, k.key, text, path);
    }
}
