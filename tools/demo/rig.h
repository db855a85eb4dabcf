#pragma once
// The characters' shared skeleton: pelvis, spine, chest, neck, head, jaw, arms and legs, with
// every rest rotation zero so that each bone frame is parallel to model space (z up, the
// character facing +x, its left hand towards +y).

#include <vector>

#include "tools/modelwriter/model_writer.h"

namespace demo {

using modelwriter::Float3;

enum Bone : int {
    kPelvis,
    kSpine,
    kChest,
    kNeck,
    kHead,
    kJaw,
    kLeftUpperArm,
    kLeftForearm,
    kLeftHand,
    kRightUpperArm,
    kRightForearm,
    kRightHand,
    kLeftThigh,
    kLeftCalf,
    kRightThigh,
    kRightCalf,
    kBoneCount
};

// Heights in model units (about an inch each); the feet stand on z = 0.
struct Proportions {
    double pelvisZ = 38, spineZ = 45, chestZ = 51, neckZ = 57, headZ = 60.5;
    double headCentreZ = 66, headRadiusX = 4.1, headRadiusY = 3.8, headRadiusZ = 5.3;
    double mouthZ = 62.8; // the lip line, where the jaw parts from the head
    double shoulderY = 8.2, shoulderZ = 55.5, elbowZ = 44.5, wristZ = 35;
    double hipY = 3.8, kneeZ = 19;
};

// Rotation channels store 1/2048 radian steps, position channels 1/100 unit steps.
inline constexpr float kRotationScale = 1.0f / 2048.0f;
inline constexpr float kPositionScale = 0.01f;

struct Rig {
    Proportions body;
    std::vector<modelwriter::BoneDesc> bones;
    std::vector<Float3> origins; // every bone's origin in model space at rest
};

Rig BuildRig(const Proportions& body);

// The jaw opens by turning about its y axis (chin down), 0 to 30 degrees, driven by the mouth
// (slot 4). With `lookController` the neck also turns about z under controller slot 0, and the
// mouth is the second record of the table.
void AddControllers(modelwriter::ModelDesc& model, bool lookController);

} // namespace demo
