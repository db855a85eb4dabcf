/*
 * Defines the static records the host works with: the header's getModule hands out the module for
 * index 0, and that module carries the start-up, render, shutdown and configuration callbacks.
 */
#include "plugin/plugin_records.h"

#include "plugin/config_dialog.h"
#include "plugin/lifecycle.h"

// The host's fields start as zero and are the host's to fill.
PluginModule pluginModule = {
    .description = "Singing Tobble",
    .parentWindow = nullptr,
    .libraryInstance = nullptr,
    .sampleRate = 0,
    .channelCount = 0,
    .latency = 2,
    .delay = 2,
    .spectrumChannelsRequested = 0,
    .waveformChannelsRequested = 2,
    .spectrumData = {},
    .waveformData = {},
    .config = OnConfig,
    .init = OnInit,
    .render = OnRender,
    .quit = OnQuit,
    .hostWord = 0,
};

// Initialised by position, so the values must follow PluginHeader's field order.
PluginHeader pluginHeader = {0x101, "Mossik's Singing Tobble v1.0", GetModuleByIndex};

PluginModule* GetModuleByIndex(std::int32_t index) {
    return index == 0 ? &pluginModule : nullptr;
}
