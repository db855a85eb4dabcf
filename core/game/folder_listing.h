#pragma once
// Listing the entries of one folder, for finding loose game files whatever the letter case of
// their names. The Windows build lists with the system's find functions, the others with
// POSIX directory streams.

#include <functional>
#include <string_view>

// The separator between a folder and the name of an entry in it.
#ifdef _WIN32
inline constexpr char kPathSeparator = '\\';
#else
inline constexpr char kPathSeparator = '/';
#endif

// Calls visit once for every entry of the folder but "." and "..", with the entry's name and
// whether it is a folder itself. False when the folder cannot be listed.
bool ListFolder(const char* folder,
                const std::function<void(std::string_view name, bool isFolder)>& visit);
