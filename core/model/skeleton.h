#pragma once
// Skeleton evaluation: the instance's sequence, frame, controllers, mouth and blends turned
// into one bone-to-model transform per bone.

#include <cstdint>

#include "model/math3d.h"
#include "model/model_instance.h"

struct BonePose {
    Quat rotation[kMaxBones];
    Vec3 position[kMaxBones]; // the bone's origin in its parent's frame
};

extern Matrix3x4 boneTransforms[kMaxBones];
extern BonePose scratchPoses[4];

void PoseSkeleton(ModelInstance& instance);
void ComputeAdjustments(ModelInstance& instance);
// Blend 0's first BoneAnimOffsets record of the sequence, or null when the sequence's group
// file was not loaded.
const std::uint8_t* FindAnimation(const ModelInstance& instance, const std::uint8_t* sequence);
void DecodeBoneRotation(const ModelInstance& instance, std::int32_t frame, float fraction,
                        std::int32_t frameCount, const std::uint8_t* bone,
                        const std::uint8_t* animOffsets, Quat& out);
void DecodeBonePosition(const ModelInstance& instance, std::int32_t frame, float fraction,
                        std::int32_t frameCount, const std::uint8_t* bone,
                        const std::uint8_t* animOffsets, Vec3& out);
void DecodePose(ModelInstance& instance, BonePose& pose, const std::uint8_t* sequence,
                const std::uint8_t* blendOffsets, float frame);
void BlendPoses(const ModelInstance& instance, BonePose& a, const BonePose& b, float fraction);
