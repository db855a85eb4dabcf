#pragma once
// The settings record's nine numbers as the settings tests set and read them, and a settings
// file's lines as the tests compare them.

#include <array>
#include <atomic>
#include <cstdint>
#include <fstream>
#include <string>
#include <vector>

#include "plugin/plugin_settings.h"

// xPos, yPos, size, red, green, blue, model, head, mouth: the order of the file.
inline void SetNumbers(const std::array<std::int32_t, 9>& n) {
    std::atomic<std::int32_t>* fields[] = {
        &pluginSettings.xPos,  &pluginSettings.yPos,  &pluginSettings.size,
        &pluginSettings.red,   &pluginSettings.green, &pluginSettings.blue,
        &pluginSettings.model, &pluginSettings.head,  &pluginSettings.mouth};
    for (std::size_t i = 0; i < n.size(); ++i) {
        fields[i]->store(n[i]);
    }
}

inline std::array<std::int32_t, 9> NumbersInMemory() {
    const PluginSettings& s = pluginSettings;
    return {s.xPos, s.yPos, s.size, s.red, s.green, s.blue, s.model, s.head, s.mouth};
}

// The file's lines without their line ends; none for a file that cannot be read.
inline std::vector<std::string> FileLines(const std::string& path) {
    std::ifstream file(path, std::ios::binary);
    std::vector<std::string> lines;
    for (std::string line; std::getline(file, line);) {
        if (!line.empty() && line.back() == '\r') {
            line.pop_back();
        }
        lines.push_back(line);
    }
    return lines;
}
