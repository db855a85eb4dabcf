/*
 * Walks a character through sampled frames of its sequence and hands the posed geometry to a
 * callback, as points or as triangles. One template does the posing for both visitors, and the box
 * is built on the vertex visitor. Results pass through the shared table transformedVertices, which
 * is refilled for each sub-model, so a callback has to use the vertices before it returns.
 */
#include "model/model_extent.h"

#include "model/mesh_drawing.h"
#include "model/model_file.h"
#include "model/skeleton.h"

namespace {

// The first point sets both corners, so the box never takes in an origin that no vertex touches: a
// lone point at x = 5 gives 5..5, not 0..5.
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
    // A sequence number outside the table counts as one frame, and no record is read for it.
    if (instance.sequence < 0 || instance.sequence >= sequences) {
        return 1;
    }
    const std::uint8_t* sequence =
        TableRecord(instance.header, mdl::kSequenceOffset, mdl::kSequenceSize, instance.sequence);
    const std::int32_t frames = ReadI32(sequence + mdl::kSequenceFrameCount);
    return frames > 1 ? frames : 1;
}

// Poses the sampled frames; subModel(vertexCount) for each chosen sub-model of each, with
// its vertices in transformedVertices.
template <typename SubModel> void ForEachPosedSubModel(ModelInstance& instance, SubModel subModel) {
    // Must come before any header field is read, because the accessors check no bounds.
    if (!instance.usable) {
        return;
    }
    const std::int32_t bodyParts = FieldI32(instance.header, mdl::kBodyPartCount);
    if (bodyParts <= 0) {
        return;
    }
    const float savedFrame = instance.frame;
    const std::int32_t savedSubModel = instance.subModel;
    const std::int32_t frames = FrameCount(instance);
    // With 1001 frames, 256 are posed: sample 1 lies at 1 x 1000 / 255 = 3 and sample 255 at 1000.
    // The product is 64-bit because 255 times a frame count near kMaxFrameCount overflows 32 bits.
    const std::int32_t samples = frames < kMaxMeasuredFrames ? frames : kMaxMeasuredFrames;
    for (std::int32_t i = 0; i < samples; ++i) {
        // Sample i of samples lies at frame i x (frames - 1) / (samples - 1), exact for every
        // frame when all are posed.
        const std::int64_t frame = samples > 1 ? std::int64_t(i) * (frames - 1) / (samples - 1) : 0;
        instance.frame = float(frame);
        PoseSkeleton(instance);
        // One pose serves all the body parts of a frame; each part is selected before its vertices
        // are transformed.
        for (std::int32_t part = 0; part < bodyParts; ++part) {
            SelectSubModel(instance, part);
            subModel(TransformSubModelVertices(instance));
        }
    }
    instance.frame = savedFrame;
    instance.subModel = savedSubModel;
}

} // namespace

void VisitPosedVertices(ModelInstance& instance, const std::function<void(const Vec3&)>& visit) {
    ForEachPosedSubModel(instance, [&](std::int32_t vertices) {
        for (std::int32_t v = 0; v < vertices; ++v) {
            visit(transformedVertices[v]);
        }
    });
}

void VisitPosedTriangles(ModelInstance& instance,
                         const std::function<void(const Vec3&, const Vec3&, const Vec3&)>& visit) {
    ForEachPosedSubModel(instance, [&](std::int32_t) {
        const std::uint8_t* image = instance.header.bytes;
        const std::uint8_t* subModel = image + instance.subModel;
        const std::int32_t meshCount = ReadI32(subModel + mdl::kSubModelMeshCount);
        const std::int32_t meshes = ReadI32(subModel + mdl::kSubModelMeshOffset);
        for (std::int32_t m = 0; m < meshCount; ++m) {
            const std::uint8_t* mesh = image + meshes + mdl::kMeshSize * m;
            bool fan = false;
            std::int32_t corners = 0;
            std::int32_t first = 0, previous = 0, last = 0;
            WalkTriangleCommands(
                image + ReadI32(mesh + mdl::kMeshCommandOffset),
                [&](bool isFan) {
                    fan = isFan;
                    // Restarting the count keeps a triangle from joining corners of two runs; the
                    // stale indices are not used until three new corners have arrived.
                    corners = 0;
                },
                [&](const std::uint8_t* corner) {
                    const std::int32_t vertex = ReadI16(corner);
                    if (corners == 0) {
                        first = vertex;
                    }
                    if (corners >= 2) {
                        // Corners a, b, c, d give a b c and a c d in a fan, a b c and b c d in a
                        // strip. Strip corners keep their stored order, so the winding alternates
                        // from one triangle to the next.
                        visit(transformedVertices[fan ? first : previous],
                              transformedVertices[last], transformedVertices[vertex]);
                    }
                    previous = last;
                    last = vertex;
                    ++corners;
                },
                [] {});
        }
    });
}

ModelExtent MeasureSequenceExtent(ModelInstance& instance) {
    ModelExtent extent;
    VisitPosedVertices(instance, [&extent](const Vec3& point) { Include(extent, point); });
    return extent;
}
