/*
 * Holds the constant row of each character and finds a row's index by its name.
 */
#include "scene/character_table.h"

const CharacterRow kCharacterTable[kCharacterCount] = {
    {"scientist",
     "models/scientist.mdl",
     13,
     {Vec3{{0.0f, -0.65f, -0.23f}}, 270.0f, -90.0f},
     6.0f,
     {"scientist 1", "scientist 2", "scientist 3", "scientist 4"},
     4},
    {"guard",
     "models/barney.mdl",
     0,
     {Vec3{{-0.01f, -0.68f, -0.21f}}, 275.0f, -90.0f},
     5.0f,
     {"guard"},
     1},
    {"g-man",
     "models/gman.mdl",
     5,
     {Vec3{{0.0f, -0.68f, -0.19f}}, 270.0f, -90.0f},
     7.0f,
     {"g-man"},
     1},
};

// The match is exact, case included: "g-man" gives 2, but "Guard" gives -1, which must be tested
// before it is used as an index.
int CharacterNamed(std::string_view name) {
    for (int i = 0; i < kCharacterCount; ++i) {
        if (name == kCharacterTable[i].name) {
            return i;
        }
    }
    return -1;
}
