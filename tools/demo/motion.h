#pragma once
// Sequences of the characters: breathing, swaying, nodding and arm gestures sampled frame by
// frame and stored as run-length coded channel streams.

#include <cstdint>
#include <string>
#include <vector>

#include "tools/modelwriter/model_writer.h"

namespace demo {

struct MotionStyle {
    std::int32_t frames = 31; // the last frame repeats the first, so the loop is seamless
    float fps = 15;
    double breath = 0.03;       // chest lean, radians
    double bob = 0.3;           // pelvis rise, model units
    double sway = 0.04;         // side lean of spine and head, radians
    double nod = 0.05;          // head nod, radians
    double look = 0.1;          // head turn to and fro, radians
    double lookBias = 0;        // constant head turn, radians
    double armLift[2] = {0, 0}; // gesture strength of the left and right arm
    double armPhase[2] = {0, 0.5};
};

// Runs of at most 255 frames; a value that holds is stored once and repeated by its run.
std::vector<modelwriter::AnimRun> EncodeRuns(const std::vector<std::int16_t>& values);

// One blend per entry of headTurns (added to the head's turn about z), all else the same.
modelwriter::SequenceDesc MakeSequence(const std::string& label, const MotionStyle& style,
                                       const std::vector<double>& headTurns = {0.0});

} // namespace demo
