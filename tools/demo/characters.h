#pragma once
// The three demo characters, each a complete model description.

#include "tools/modelwriter/model_writer.h"

namespace demo {

// Scientist: white lab coat, chrome glasses, four heads in body part 1, skins in the "T.mdl"
// companion; sequence 13 sings.
modelwriter::ModelDesc ScientistModel();
// Guard: blue uniform, vest and helmet; sequence 0 sings, with two blends that turn the head.
modelwriter::ModelDesc GuardModel();
// G-man: dark pinstripe suit; sequences 5 and 6 (singing) live in sequence group 1.
modelwriter::ModelDesc GmanModel();

inline constexpr int kScientistSingSequence = 13;
inline constexpr int kGuardSingSequence = 0;
inline constexpr int kGmanSingSequence = 5;

} // namespace demo
