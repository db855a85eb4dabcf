#pragma once
// For tests that run the project's programs through the shell and read what they wrote.

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

// The text as one word for the shell, whatever it holds.
inline std::string Quoted(const std::string& text) {
    std::string out = "'";
    for (char c : text) {
        out += c == '\'' ? std::string("'\\''") : std::string(1, c);
    }
    return out + "'";
}

// The whole file; empty when it cannot be read.
inline std::string FileText(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}
