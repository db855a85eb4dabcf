#pragma once
// The loudness of the waveform the host hands over in its module record.

#include "plugin/plugin_records.h"

// Pushes this frame's level, for the character and mouth scale of the settings, and returns
// the mean of the last four.
float UpdateLoudness(const PluginModule* module);
