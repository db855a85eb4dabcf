#pragma once
// How much room a character takes: the box around its posed vertices over the frames of its
// sequence, in model units. Measured once, when the character is set up, by the posing and
// vertex transformation that drawing uses.

#include <cstdint>
#include <functional>

#include "model/math3d.h"
#include "model/model_instance.h"

struct ModelExtent {
    Vec3 lowest;       // the smallest x, y and z of any posed vertex
    Vec3 highest;      // the largest
    bool empty = true; // no vertex was posed (nothing to draw, or the instance is unusable)
};

// At most this many frames of a sequence are posed; a longer sequence is sampled at evenly
// spread frames, its first and last among them.
inline constexpr std::int32_t kMaxMeasuredFrames = 256;

// Poses the instance at the whole frames of its current sequence with its current body,
// controllers, mouth and blends, and hands every vertex of the chosen sub-models to visit,
// in model units. Leaves the instance's frame and chosen sub-model as they were; overwrites
// the per-draw tables. Nothing for an unusable instance.
void VisitPosedVertices(ModelInstance& instance, const std::function<void(const Vec3&)>& visit);
// The same poses, handing over every triangle that drawing's strips and fans draw, by its
// three corners in model units.
void VisitPosedTriangles(ModelInstance& instance,
                         const std::function<void(const Vec3&, const Vec3&, const Vec3&)>& visit);
// The box around the vertices VisitPosedVertices hands over.
ModelExtent MeasureSequenceExtent(ModelInstance& instance);
