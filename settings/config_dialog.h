#pragma once
// The configuration dialog (resource 101) and the module's configuration callback.

#include "plugin/plugin_records.h"

void OnConfig(PluginModule* module);
