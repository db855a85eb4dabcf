// Feeds any bytes to the reader of Steam's library list. Besides the sanitizers' checks: no
// library is empty, the libraries never hold more bytes than the text, and the list written
// back in the older layout (with its escapes) reads back the same.

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "game/library_folders.h"

namespace {

std::string Escaped(const std::string& path) {
    std::string text;
    for (const char c : path) {
        if (c == '\\' || c == '"') {
            text += '\\';
        }
        text += c;
    }
    return text;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::vector<std::string> libraries =
        ParseLibraryFolders(std::string_view(reinterpret_cast<const char*>(data), size));
    std::size_t total = 0;
    std::string written = "\"LibraryFolders\"\n{\n";
    for (std::size_t i = 0; i < libraries.size(); ++i) {
        if (libraries[i].empty()) {
            __builtin_trap();
        }
        total += libraries[i].size();
        written += "\t\"" + std::to_string(i + 1) + "\"\t\t\"" + Escaped(libraries[i]) + "\"\n";
    }
    written += "}\n";
    if (total > size || ParseLibraryFolders(written) != libraries) {
        __builtin_trap();
    }
    return 0;
}
