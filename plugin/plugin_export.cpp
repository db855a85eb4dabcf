// The library's one export, by which the host finds the header.
#include "plugin/plugin_records.h"

extern "C" __declspec(dllexport) PluginHeader* winampVisGetHeader() {
    return &pluginHeader;
}
