#pragma once
// Steam's list of its library folders, "steamapps\libraryfolders.vdf" in Steam's folder. The
// file is Valve's KeyValues text: quoted strings (with the escapes \\ and \"), blocks in
// braces, // comments to the end of the line, and any whitespace between them. Today's files
// hold, under the root "libraryfolders", one block per library named by its number, whose key
// "path" gives the folder; older ones ("LibraryFolders") hold numbered keys whose value is the
// folder itself. Both are read.

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

// A file larger than this is not read. Steam's own files hold a few lines per library and
// per installed game, kilobytes even for large collections.
inline constexpr std::size_t kLargestLibraryFoldersFile = 4u << 20;

// The library folders that the text lists, in its order, as written (escapes resolved).
// Reading stops at the first malformed text (a stray byte, an unclosed string or block, a
// brace too many, a zero byte); the libraries whose entries were complete before it are kept,
// the one it breaks and all after it are skipped.
std::vector<std::string> ParseLibraryFolders(std::string_view text);

// The same from a file; nothing when it cannot be read or is larger than the bound.
std::vector<std::string> ReadLibraryFolders(const char* path);
