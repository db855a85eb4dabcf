#pragma once
// How the scene looks: the settings that drawing and the mouth read, as one record. The
// player's front-end reads it from its settings each time; the renderer from its options.

#include <cstdint>

struct SceneLook {
    std::int32_t red; // background, 0..255 each
    std::int32_t green;
    std::int32_t blue;
    std::int32_t character; // the model setting: 0 scientist, 1 guard, 2 g-man
    std::int32_t head;      // the scientist's head, 0..3
    std::int32_t mouth;     // mouth scale, 0..9
};
