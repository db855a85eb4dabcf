/*
 * Finds the box that encloses a character throughout its current sequence: it poses the skeleton
 * at sampled frames, transforms each body part's vertices and widens the box by every one. The
 * instance itself is the workspace, so its frame and subModel change on the way and are put back
 * at the end. One that is not usable or has no body parts returns before anything is posed.
 */
#include "model/model_extent.h"

#include "model/mesh_drawing.h"
#include "model/model_file.h"
#include "model/skeleton.h"

namespace {

// The first point sets both corners, so a model lying away from the origin does not get a box
// stretched to it.
void Include(ModelExtent& extent, const Vec3& point) {
    if (extent.empty) {
        extent.lowest = point;
        extent.highest = point;
        extent.empty = false;
        return;
    }
    for (int axis = 0; axis < 3; ++axis) {
        if (point[axis] < extent.lowest[axis]) {
            extent.lowest[axis] = point[axis];
        }
        if (point[axis] > extent.highest[axis]) {
            extent.highest[axis] = point[axis];
        }
    }
}

// The sequence's frame count, at least 1.
std::int32_t FrameCount(const ModelInstance& instance) {
    const std::int32_t sequences = FieldI32(instance.header, mdl::kSequenceCount);
    if (instance.sequence < 0 || instance.sequence >= sequences) {
        return 1;
    }
    const std::uint8_t* sequence =
        TableRecord(instance.header, mdl::kSequenceOffset, mdl::kSequenceSize, instance.sequence);
    const std::int32_t frames = ReadI32(sequence + mdl::kSequenceFrameCount);
    return frames > 1 ? frames : 1;
}

} // namespace

ModelExtent MeasureSequenceExtent(ModelInstance& instance) {
    ModelExtent extent;
    if (!instance.usable) {
        return extent;
    }
    const std::int32_t bodyParts = FieldI32(instance.header, mdl::kBodyPartCount);
    if (bodyParts <= 0) {
        return extent;
    }
    const float savedFrame = instance.frame;
    const std::int32_t savedSubModel = instance.subModel;
    const std::int32_t frames = FrameCount(instance);
    // The cap bounds the work for long sequences: 6 frames under a cap of 4 would be posed at 0,
    // 1, 3 and 5.
    const std::int32_t samples = frames < kMaxMeasuredFrames ? frames : kMaxMeasuredFrames;
    for (std::int32_t i = 0; i < samples; ++i) {
        // Sample i of samples lies at frame i x (frames - 1) / (samples - 1), exact for every
        // frame when all are posed.
        const std::int64_t frame = samples > 1 ? std::int64_t(i) * (frames - 1) / (samples - 1) : 0;
        instance.frame = float(frame);
        PoseSkeleton(instance);
        for (std::int32_t part = 0; part < bodyParts; ++part) {
            SelectSubModel(instance, part);
            // Each part's vertices start at index 0 again, so they are taken in before the next
            // part is transformed.
            const std::int32_t vertices = TransformSubModelVertices(instance);
            for (std::int32_t v = 0; v < vertices; ++v) {
                Include(extent, transformedVertices[v]);
            }
        }
    }
    instance.frame = savedFrame;
    instance.subModel = savedSubModel;
    return extent;
}
