#include "model/skeleton.h"

#include "model/model_file.h"

Matrix3x4 boneTransforms[kMaxBones];
BonePose scratchPoses[4];

namespace {

constexpr double kDegreesToRadians = 0.017453292519943295;
// 360 / 256: one step of a looping controller's setting, in degrees.
constexpr double kLoopStepDegrees = 1.40625;

constexpr int kFirstRotationChannel = 3;

// The two stored values a channel's stream gives for frame K and frame K + 1. `same` says
// that next is cur itself, so that interpolating must not change it.
struct StreamPair {
    std::int16_t cur;
    std::int16_t next;
    bool same;
};

enum class Channel { Rotation, Position };

// Cell i of a value stream: 16-bit cells, headers holding S (first byte) and N (second).
std::int16_t Cell(const std::uint8_t* stream, std::int32_t i) {
    return ReadI16(stream + 2 * i);
}

StreamPair ReadStream(const std::uint8_t* stream, std::int32_t frame, std::int32_t frameCount,
                      Channel channel) {
    std::int32_t k = frame;
    std::int32_t r = 0;
    std::int32_t stored = stream[0];
    std::int32_t frames = stream[1];
    while (k >= frames) {
        k -= frames;
        r += stored + 1;
        stored = stream[2 * r];
        frames = stream[2 * r + 1];
    }
    const std::int16_t cur = k < stored ? Cell(stream, r + 1 + k) : Cell(stream, r + stored);
    // No frame K + 1 in the stream (a one-frame sequence): the pose holds still.
    if (frame + 1 >= frameCount) {
        return {cur, cur, true};
    }
    if (k + 1 < stored) {
        return {cur, Cell(stream, r + 2 + k), false};
    }
    // From the run's last stored value a position stays put; a rotation looks on into the
    // next run when frame K is the run's last frame.
    if (channel == Channel::Position && k + 1 == stored) {
        return {cur, cur, true};
    }
    if (k + 1 < frames) {
        return {cur, cur, true};
    }
    return {cur, Cell(stream, r + stored + 2), false};
}

// The stream of channel c of a bone, or null when the channel is not animated.
const std::uint8_t* ChannelStream(const std::uint8_t* animOffsets, int channel) {
    if (animOffsets == nullptr) {
        return nullptr;
    }
    const std::uint16_t offset = ReadU16(animOffsets + 2 * channel);
    return offset == 0 ? nullptr : animOffsets + offset;
}

double Adjustment(const ModelInstance& instance, const std::uint8_t* bone, int channel) {
    const std::int32_t reference = ReadI32(bone + mdl::kBoneControllers + 4 * channel);
    return reference == -1 ? 0.0 : instance.adjust[reference];
}

double ChannelDefault(const std::uint8_t* bone, int channel) {
    return ReadF32(bone + mdl::kBoneDefaults + 4 * channel);
}

double ChannelScale(const std::uint8_t* bone, int channel) {
    return ReadF32(bone + mdl::kBoneScales + 4 * channel);
}

const std::uint8_t* SequenceRecordAt(const ModelInstance& instance, std::int32_t index) {
    return TableRecord(instance.header, mdl::kSequenceOffset, mdl::kSequenceSize, index);
}

} // namespace

void ComputeAdjustments(ModelInstance& instance) {
    const std::int32_t count = FieldI32(instance.header, mdl::kControllerCount);
    for (std::int32_t i = 0; i < count; ++i) {
        const std::uint8_t* record =
            TableRecord(instance.header, mdl::kControllerOffset, mdl::kControllerSize, i);
        const std::int32_t type = ReadI32(record + mdl::kControllerType);
        const double start = ReadF32(record + mdl::kControllerStart);
        const double end = ReadF32(record + mdl::kControllerEnd);
        const std::int32_t slot = ReadI32(record + mdl::kControllerSlot);

        double value;
        if (slot >= 0 && slot <= 3) {
            const double setting = instance.controller[slot];
            if ((type & mdl::kTypeLoop) != 0) {
                value = start + setting * kLoopStepDegrees;
            } else {
                const double f = setting / 255.0;
                value = (1.0 - f) * start + f * end;
            }
        } else if (slot > 3) {
            double f = instance.mouthSetting / 64.0;
            if (f > 1.0) {
                f = 1.0;
            }
            value = (1.0 - f) * start + f * end;
        } else {
            continue; // a negative slot names no setting
        }

        switch (type & mdl::kTypeMask) {
        case mdl::kTypeTranslateX:
        case mdl::kTypeTranslateY:
        case mdl::kTypeTranslateZ:
            instance.adjust[i] = static_cast<float>(value);
            break;
        case mdl::kTypeRotateX:
        case mdl::kTypeRotateY:
        case mdl::kTypeRotateZ:
            instance.adjust[i] = static_cast<float>(value * kDegreesToRadians);
            break;
        default:
            break;
        }
    }
}

const std::uint8_t* FindAnimation(const ModelInstance& instance, const std::uint8_t* sequence) {
    const std::int32_t group = ReadI32(sequence + mdl::kSequenceGroup);
    const std::int32_t animOffset = ReadI32(sequence + mdl::kSequenceAnimOffset);
    if (group == 0) {
        const std::int32_t groupTable = FieldI32(instance.header, mdl::kSequenceGroupOffset);
        const std::int32_t groupData =
            FieldI32(instance.header, groupTable + mdl::kSequenceGroupDataOffset);
        // Only the sum is known to lie inside the image (it is checked at load); either part
        // alone may point anywhere, so the pointer is formed from the sum.
        return instance.header.bytes + (groupData + animOffset);
    }
    if (group < 0 || group >= kMaxSequenceGroups || !instance.groupFiles[group]) {
        return nullptr;
    }
    return instance.groupFiles[group].bytes + animOffset;
}

void DecodeBoneRotation(const ModelInstance& instance, std::int32_t frame, float fraction,
                        std::int32_t frameCount, const std::uint8_t* bone,
                        const std::uint8_t* animOffsets, Quat& out) {
    Vec3 a;
    Vec3 b;
    for (int i = 0; i < 3; ++i) {
        const int channel = kFirstRotationChannel + i;
        const double base = ChannelDefault(bone, channel);
        const double adjustment = Adjustment(instance, bone, channel);
        const std::uint8_t* stream = ChannelStream(animOffsets, channel);
        if (stream == nullptr) {
            a[i] = static_cast<float>(base + adjustment);
            b[i] = a[i];
            continue;
        }
        const StreamPair pair = ReadStream(stream, frame, frameCount, Channel::Rotation);
        const double scale = ChannelScale(bone, channel);
        // The animated angle is a float of its own before the adjustment is added to it.
        a[i] = static_cast<float>(base + pair.cur * scale);
        b[i] = static_cast<float>(base + pair.next * scale);
        a[i] = static_cast<float>(a[i] + adjustment);
        b[i] = static_cast<float>(b[i] + adjustment);
    }
    if (VecNearlyEqual(a, b)) {
        EulerToQuat(a, out);
        return;
    }
    Quat p;
    Quat q;
    EulerToQuat(a, p);
    EulerToQuat(b, q);
    QuatBlend(p, q, fraction, out);
}

void DecodeBonePosition(const ModelInstance& instance, std::int32_t frame, float fraction,
                        std::int32_t frameCount, const std::uint8_t* bone,
                        const std::uint8_t* animOffsets, Vec3& out) {
    for (int j = 0; j < 3; ++j) {
        double value = ChannelDefault(bone, j);
        const std::uint8_t* stream = ChannelStream(animOffsets, j);
        if (stream != nullptr) {
            const StreamPair pair = ReadStream(stream, frame, frameCount, Channel::Position);
            const double f = fraction;
            const double stored = pair.same ? pair.cur : (1.0 - f) * pair.cur + f * pair.next;
            value += stored * ChannelScale(bone, j);
        }
        // The channel's value is stored as a float before the adjustment is added to it.
        out[j] = static_cast<float>(value);
        out[j] = static_cast<float>(out[j] + Adjustment(instance, bone, j));
    }
}

void DecodePose(ModelInstance& instance, BonePose& pose, const std::uint8_t* sequence,
                const std::uint8_t* blendOffsets, float frame) {
    const std::int32_t frameCount = ReadI32(sequence + mdl::kSequenceFrameCount);
    // Whoever set the frame, it is brought into [0, n - 1] before it becomes a whole frame, so
    // the conversion is always in range and the streams are read no further than the load
    // check walked them; a value that is not a number reads frame 0.
    const float last = frameCount > 1 ? static_cast<float>(frameCount - 1) : 0.0f;
    if (!(frame >= 0.0f)) {
        frame = 0.0f;
    } else if (frame > last) {
        frame = last;
    }
    const std::int32_t whole = static_cast<std::int32_t>(frame);
    const float fraction = static_cast<float>(double(frame) - whole);
    ComputeAdjustments(instance);

    const std::int32_t bones = FieldI32(instance.header, mdl::kBoneCount);
    for (std::int32_t i = 0; i < bones; ++i) {
        const std::uint8_t* bone =
            TableRecord(instance.header, mdl::kBoneOffset, mdl::kBoneSize, i);
        // Without animation data every bone stands at its defaults and adjustments.
        const std::uint8_t* offsets =
            blendOffsets == nullptr ? nullptr : blendOffsets + mdl::kAnimOffsetsSize * i;
        DecodeBoneRotation(instance, whole, fraction, frameCount, bone, offsets, pose.rotation[i]);
        DecodeBonePosition(instance, whole, fraction, frameCount, bone, offsets, pose.position[i]);
    }

    // Motion removal: the motion bone's travel along the set axes is taken out of the pose.
    const std::int32_t motionType = ReadI32(sequence + mdl::kSequenceMotionType);
    const std::int32_t motionBone = ReadI32(sequence + mdl::kSequenceMotionBone);
    const std::int32_t axes[3] = {mdl::kTypeTranslateX, mdl::kTypeTranslateY, mdl::kTypeTranslateZ};
    for (int axis = 0; axis < 3; ++axis) {
        if ((motionType & axes[axis]) != 0) {
            pose.position[motionBone][axis] = 0.0f;
        }
    }
}

void BlendPoses(const ModelInstance& instance, BonePose& a, const BonePose& b, float fraction) {
    double s = fraction;
    if (s < 0.0) {
        s = 0.0;
    }
    if (s > 1.0) {
        s = 1.0;
    }
    const std::int32_t bones = FieldI32(instance.header, mdl::kBoneCount);
    for (std::int32_t i = 0; i < bones; ++i) {
        Quat blended;
        QuatBlend(a.rotation[i], b.rotation[i], static_cast<float>(s), blended);
        a.rotation[i] = blended;
        for (int j = 0; j < 3; ++j) {
            a.position[i][j] =
                static_cast<float>((1.0 - s) * a.position[i][j] + s * b.position[i][j]);
        }
    }
}

void PoseSkeleton(ModelInstance& instance) {
    if (!instance.usable) {
        return;
    }
    const std::int32_t sequenceCount = FieldI32(instance.header, mdl::kSequenceCount);
    if (instance.sequence >= sequenceCount || instance.sequence < 0) {
        instance.sequence = 0;
    }
    const std::uint8_t* sequence = SequenceRecordAt(instance, instance.sequence);
    const std::int32_t bones = FieldI32(instance.header, mdl::kBoneCount);
    // Without bones no animation record is read, and the animation offset may point anywhere.
    const std::uint8_t* location = bones > 0 ? FindAnimation(instance, sequence) : nullptr;
    const auto blend = [&](std::int32_t b) -> const std::uint8_t* {
        return location == nullptr ? nullptr : location + b * bones * mdl::kAnimOffsetsSize;
    };

    const float frame = instance.frame;
    DecodePose(instance, scratchPoses[0], sequence, blend(0), frame);
    const std::int32_t blendCount = ReadI32(sequence + mdl::kSequenceBlendCount);
    if (blendCount > 1) {
        DecodePose(instance, scratchPoses[1], sequence, blend(1), frame);
        BlendPoses(instance, scratchPoses[0], scratchPoses[1],
                   static_cast<float>(instance.blending[0] / 255.0));
        if (blendCount == 4) {
            DecodePose(instance, scratchPoses[2], sequence, blend(2), frame);
            DecodePose(instance, scratchPoses[3], sequence, blend(3), frame);
            BlendPoses(instance, scratchPoses[2], scratchPoses[3],
                       static_cast<float>(instance.blending[0] / 255.0));
            BlendPoses(instance, scratchPoses[0], scratchPoses[2],
                       static_cast<float>(instance.blending[1] / 255.0));
        }
    }

    const BonePose& pose = scratchPoses[0];
    for (std::int32_t i = 0; i < bones; ++i) {
        Matrix3x4 local;
        QuatToMatrix(pose.rotation[i], local);
        for (int r = 0; r < 3; ++r) {
            local.m[r][3] = pose.position[i][r];
        }
        const std::uint8_t* bone =
            TableRecord(instance.header, mdl::kBoneOffset, mdl::kBoneSize, i);
        const std::int32_t parent = ReadI32(bone + mdl::kBoneParent);
        if (parent == -1) {
            boneTransforms[i] = local;
        } else {
            MatConcat(boneTransforms[parent], local, boneTransforms[i]);
        }
    }
}
