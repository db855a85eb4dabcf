#pragma once
// The three characters, one row each, in the order of the model setting: 0 scientist, 1 guard,
// 2 g-man. Everything that differs from one character to the next stands here, for the
// player's front-end, the renderer, the stand-in host and the tools alike.

#include <cstdint>
#include <string_view>

#include "model/math3d.h"

struct CharacterPlacement {
    Vec3 translation;
    float angleY; // degrees about (0, 1, 0)
    float angleX; // degrees about (1, 0, 0)
};

inline constexpr int kCharacterCount = 3;
// The scientist's heads, body part 1 of his model; the other characters have one.
inline constexpr int kMostDialogItems = 4;

struct CharacterRow {
    const char* name;       // the name people use: on command lines and in messages
    const char* memberFile; // its model file in the game
    std::int32_t startingSequence;
    CharacterPlacement placement; // where the scene puts it (characterPlacement's row)
    float loudnessDivisor;        // how much sound makes a full mouth
    // The configuration dialog's entries for it, in the order of the head setting.
    const char* dialogItems[kMostDialogItems];
    int dialogItemCount;
};

extern const CharacterRow kCharacterTable[kCharacterCount];

// The row of a model setting: a value outside 0..2, which only a hand-edited settings file
// holds, counts as the scientist.
inline int CharacterIndex(std::int32_t model) {
    return (model == 1 || model == 2) ? model : 0;
}

// The row whose name is name, or -1.
int CharacterNamed(std::string_view name);
