#include "plugin/module_loudness.h"

#include "plugin/plugin_settings.h"
#include "scene/loudness.h"

float UpdateLoudness(const PluginModule* module) {
    // The dialog may change these between frames: read each once.
    const std::int32_t model = pluginSettings.model.load(std::memory_order_relaxed);
    const std::int32_t mouth = pluginSettings.mouth.load(std::memory_order_relaxed);
    return MeasureLoudness({module->channelCount, module->waveformData}, model, mouth);
}
