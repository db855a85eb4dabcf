#pragma once
// Where the Windows-side tests find the demo content (valve\pak0.pak, song.wav) that the native
// generator made: TOBBLE_DEMO_DIR in the environment, else the folder the test program was
// built with (its target defines TOBBLE_DEMO_DIR).
//
// Header only, so that every Windows-side test program can include it.

#include <cstdlib>
#include <string>

// A Unix path as Wine shows it: the Unix root is drive Z:.
inline std::string WindowsPath(std::string path) {
    if (!path.empty() && path[0] == '/') {
        path = "Z:" + path;
    }
    for (char& c : path) {
        if (c == '/') {
            c = '\\';
        }
    }
    return path;
}

inline std::string DemoFolder() {
    const char* fromEnvironment = std::getenv("TOBBLE_DEMO_DIR");
    return WindowsPath(fromEnvironment != nullptr && *fromEnvironment ? fromEnvironment
                                                                      : TOBBLE_DEMO_DIR);
}
