/*
 * Defines the one settings record, zeroed until a load fills it.
 */
#include "plugin/plugin_settings.h"

PluginSettings pluginSettings{};
