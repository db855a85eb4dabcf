/*
 * Folds the raw bytes of quaternions from EulerToQuat and QuatBlend into one running digest, so
 * the order of the AddQuat calls matters as much as the values.
 */
#include "tools/posedigest/rotation_sweep.h"

#include "model/math3d.h"
#include "tools/posedigest/fnv_digest.h"

namespace {

constexpr int kSteps = 400000;
constexpr int kLargeSteps = 2000;
constexpr double kPi = 3.14159265358979323846;
constexpr float kQuarterTurn = float(kPi / 2);

void AddQuat(FnvDigest& digest, const Quat& q) {
    digest.AddBytes(q.v, sizeof q.v);
}

} // namespace

std::uint64_t DigestRotationSweep() {
    FnvDigest digest;
    const Quat identity{{0.0f, 0.0f, 0.0f, 1.0f}};
    Quat previous = identity;
    for (int i = 0; i < kSteps; ++i) {
        // Computed in double and rounded once to float; i = 200000 gives exactly 0.
        const float a = float(-7.0 + 14.0 * i / kSteps); // radians, a little over a turn each way
        Quat q;
        EulerToQuat(Vec3{{a, a, kQuarterTurn}}, q);
        AddQuat(digest, q);
        Quat blended;
        // The weight cycles through 0 to 1 with both ends included: i = 96 gives 1, i = 97 gives
        // 0.
        QuatBlend(identity, q, float(i % 97) / 96.0f, blended);
        AddQuat(digest, blended);
        QuatBlend(previous, q, 0.5f, blended);
        AddQuat(digest, blended);
        previous = q;
    }
    for (int i = 0; i < kLargeSteps; ++i) {
        // Near the top, adjacent floats are 8 apart, more than a whole turn.
        const float a = float(i) * 40000.5f; // up to 8e7 radians
        Quat q;
        EulerToQuat(Vec3{{a, -a, 0.5f * a}}, q);
        AddQuat(digest, q);
    }
    return digest.state;
}
