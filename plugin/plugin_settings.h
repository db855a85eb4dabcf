#pragma once
// The user's settings, one process-wide record. Fields are named after their ini keys.
//
// The configuration dialog may run on another thread than the visualization and writes
// these fields while frames are drawn. Each numeric field is a lock-free atomic, so a reader
// always sees a whole value, without a lock on the per-frame path.

#include <atomic>
#include <cstdint>

inline constexpr int kDirectoryTextSize = 260; // 259 characters and the terminating zero

struct PluginSettings {
    std::atomic<std::int32_t> xPos;
    std::atomic<std::int32_t> yPos;
    std::atomic<std::int32_t> size; // 0 small, 1 medium, 2 large
    std::atomic<std::int32_t> red;
    std::atomic<std::int32_t> green;
    std::atomic<std::int32_t> blue;
    std::atomic<std::int32_t> model; // 0 scientist, 1 guard, 2 g-man
    std::atomic<std::int32_t> head;  // the scientist's head, 0..3
    std::atomic<std::int32_t> mouth; // mouth scale, 0..9
    char halflife_dir[kDirectoryTextSize];
    std::atomic<std::uint8_t> resizePending; // never stored
};
static_assert(std::atomic<std::int32_t>::is_always_lock_free);
static_assert(std::atomic<std::uint8_t>::is_always_lock_free);

extern PluginSettings pluginSettings;
