#pragma once
// The two binary records through which the host and the plug-in meet. Their layout is fixed
// by the host's 32-bit interface; on a 64-bit build the records keep field order and meaning.

#include <cstddef>
#include <cstdint>

#include "scene/waveform_block.h"

struct PluginModule;

using ConfigCallback = void (*)(PluginModule* module);
using InitCallback = std::int32_t (*)(PluginModule* module);
using RenderCallback = std::int32_t (*)(PluginModule* module);
using QuitCallback = void (*)(PluginModule* module);

struct PluginHeader {
    std::int32_t version;    // 0x101
    const char* description; // "Mossik's Singing Tobble v1.0"
    PluginModule* (*getModule)(std::int32_t index);
};

struct PluginModule {
    const char* description; // "Singing Tobble": window title and ini section name
    void* parentWindow;      // host: owner of the output window and of start-up boxes
    void* libraryInstance;   // host: the library's instance handle
    std::int32_t sampleRate;
    std::int32_t channelCount; // host: audio channels; bounds the waveform channels summed
    std::int32_t latency;
    std::int32_t delay;
    std::int32_t spectrumChannelsRequested;
    std::int32_t waveformChannelsRequested;
    std::uint8_t spectrumData[kWaveformChannels][kWaveformLength];
    std::int8_t waveformData[kWaveformChannels][kWaveformLength];
    ConfigCallback config;
    InitCallback init;
    RenderCallback render;
    QuitCallback quit;
    std::int32_t hostWord;
};

#if UINTPTR_MAX == 0xFFFFFFFFu
static_assert(sizeof(PluginHeader) == 12);
static_assert(offsetof(PluginHeader, getModule) == 8);
static_assert(sizeof(PluginModule) == 2360);
static_assert(offsetof(PluginModule, channelCount) == 16);
static_assert(offsetof(PluginModule, waveformChannelsRequested) == 32);
static_assert(offsetof(PluginModule, spectrumData) == 36);
static_assert(offsetof(PluginModule, waveformData) == 1188);
static_assert(offsetof(PluginModule, config) == 2340);
static_assert(offsetof(PluginModule, init) == 2344);
static_assert(offsetof(PluginModule, render) == 2348);
static_assert(offsetof(PluginModule, quit) == 2352);
static_assert(offsetof(PluginModule, hostWord) == 2356);
#endif

// The header's module query: the one module for index 0, null for every other index.
PluginModule* GetModuleByIndex(std::int32_t index);

// The static records themselves.
extern PluginHeader pluginHeader;
extern PluginModule pluginModule;
