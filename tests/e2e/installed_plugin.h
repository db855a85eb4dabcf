#pragma once
// The release as a user has put it into a Plugins folder, seen from a Windows test program:
// the files below the folder, registry keys, and one frame of the stand-in host on the
// installed DLL with the regions of it that the tests look at.
//
// Header only, so that every Windows-side test program can include it.

#include <windows.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <string>
#include <vector>

#include "tests/e2e/png_reader.h"
#include "tests/win32/child_process.h"
#include "tests/win32/scratch_files.h"

inline std::string Environment(const char* name) {
    const char* value = std::getenv(name);
    return value != nullptr ? value : "";
}

// The files below the folder, as paths relative to it, sorted.
inline std::vector<std::string> FilesBelow(const std::string& folder,
                                           const std::string& prefix = "") {
    std::vector<std::string> names;
    WIN32_FIND_DATAA found;
    const HANDLE search = FindFirstFileA((folder + "\\*").c_str(), &found);
    if (search == INVALID_HANDLE_VALUE) {
        return names;
    }
    do {
        const std::string name = found.cFileName;
        if (name == "." || name == "..") {
            continue;
        }
        if (found.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) {
            const std::vector<std::string> inner =
                FilesBelow(folder + "\\" + name, prefix + name + "\\");
            names.insert(names.end(), inner.begin(), inner.end());
        } else {
            names.push_back(prefix + name);
        }
    } while (FindNextFileA(search, &found));
    FindClose(search);
    std::sort(names.begin(), names.end());
    return names;
}

inline bool KeyExists(HKEY root, const char* path) {
    HKEY key;
    if (RegOpenKeyExA(root, path, 0, KEY_READ, &key) != ERROR_SUCCESS) {
        return false;
    }
    RegCloseKey(key);
    return true;
}

// What the release puts into the Plugins folder.
inline const std::vector<std::string> kZipFiles = {"tobble_demo\\valve\\pak0.pak", "vis_tobble.dll",
                                                   "vis_tobble.txt", "vis_tobble_LICENSE.txt",
                                                   "vis_tobble_THIRD-PARTY.txt"};

struct Rgb {
    int r, g, b;
};

struct Region {
    int x, y, width, height;
};

// Share of the region's pixels within the tolerance of the colour (sum of the channels'
// differences).
inline double ShareLike(const PngImage& image, Region region, Rgb colour, int tolerance) {
    int like = 0;
    for (int y = region.y; y < region.y + region.height; ++y) {
        for (int x = region.x; x < region.x + region.width; ++x) {
            const std::uint8_t* p = image.At(x, y);
            like +=
                std::abs(p[0] - colour.r) + std::abs(p[1] - colour.g) + std::abs(p[2] - colour.b) <=
                tolerance;
        }
    }
    return static_cast<double>(like) / (region.width * region.height);
}

// The default background of the settings: red 0, green 128, blue 128.
constexpr Rgb kBackground{0, 128, 128};

// The middle of the window, where each character stands.
inline Region Middle(const PngImage& image) {
    return {image.width / 2 - 15, image.height / 2 - 15, 30, 30};
}

struct HostRun : ChildRun {
    PngImage firstFrame; // what the window shows after start-up
};

// Runs the host on Plugins\vis_tobble.dll for one frame, from the player's folder (the one
// above Plugins), with its pictures and log in the scratch folder under the name.
inline HostRun RunPlayer(const std::string& host, const std::string& plugins,
                         const std::string& scratch, const std::string& name) {
    const std::string pictures = scratch + "\\" + name;
    HostRun run;
    static_cast<ChildRun&>(run) =
        RunChildProcess("\"" + host + "\" --dll \"" + plugins +
                            "\\vis_tobble.dll\" --dismiss-boxes --fast --virtual-clock "
                            "--silence --frames 1 --save-frames \"" +
                            pictures + "\"",
                        FolderOf(plugins), scratch + "\\" + name + ".txt", 120000);
    std::string error;
    EXPECT_TRUE(ReadPngFile(pictures + "\\frame_start.png", run.firstFrame, error)) << error;
    return run;
}

// The frame shows the background in its top corners and a character in the middle.
inline void ExpectACharacterOnTheBackground(const PngImage& frame) {
    ASSERT_GE(frame.width, 100);
    ASSERT_GE(frame.height, 100);
    EXPECT_EQ(ShareLike(frame, {0, 0, 8, 8}, kBackground, 6), 1.0) << "top left corner";
    EXPECT_EQ(ShareLike(frame, {frame.width - 8, 0, 8, 8}, kBackground, 6), 1.0)
        << "top right corner";
    EXPECT_LT(ShareLike(frame, Middle(frame), kBackground, 30), 0.5) << "no character";
}
