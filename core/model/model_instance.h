#pragma once
// One animated character: the files it was loaded from and its animation state, and the
// operations that set that state from values in the model's own units.

#include <cstdint>

#include "model/math3d.h"
#include "model/model_file.h"

// Fixed capacities of the per-draw tables; a model that exceeds any of them is refused when
// it is loaded (model_check.h).
inline constexpr int kMaxBones = 128;
inline constexpr int kMaxBoneControllers = 32;
inline constexpr int kMaxSequenceGroups = 32;
inline constexpr int kMaxVertices = 2048;
inline constexpr int kMaxNormals = 2048;

struct ModelInstance {
    Vec3 origin; // model units
    Vec3 angles; // degrees
    std::int32_t sequence;
    float frame;
    std::int32_t body; // packed sub-model choice of every body part
    std::int32_t skin; // skin family
    std::uint8_t controller[4];
    std::uint8_t blending[2];
    std::uint8_t mouthSetting; // 0..64
    ModelFile header;
    std::int32_t subModel; // byte offset in header of the SubModelRecord being drawn
    ModelFile textureFile; // header itself, or the "T.mdl" companion
    ModelFile groupFiles[kMaxSequenceGroups];
    // One adjustment per bone-controller record (radians or model units).
    float adjust[kMaxBoneControllers];
    // Set by loading once every image of the character has passed the checks; a character
    // that is not usable is neither animated nor drawn.
    bool usable;
};

// The three characters: index 0 scientist, 1 guard, 2 g-man.
extern ModelInstance characterInstances[3];

// Animation controls. Each does nothing (and hands the value back where it returns one)
// for an instance that is not usable.
void ChooseSequence(ModelInstance& instance, std::int32_t sequence);
float PutController(ModelInstance& instance, std::int32_t slot, float value);
float PutMouth(ModelInstance& instance, float value);
float PutBlend(ModelInstance& instance, std::int32_t axis, float value);
std::int32_t PutBodyValue(ModelInstance& instance, std::int32_t bodyPart, std::int32_t value);
void StepFrame(ModelInstance& instance, float elapsedSeconds);
