#pragma once
// The module's start-up, render and shutdown callbacks.

#include <cstdint>

#include "plugin/plugin_records.h"

std::int32_t OnInit(PluginModule* module);
std::int32_t OnRender(PluginModule* module);
void OnQuit(PluginModule* module);
