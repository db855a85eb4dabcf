#include "settings/plugin_settings.h"

PluginSettings pluginSettings{};
