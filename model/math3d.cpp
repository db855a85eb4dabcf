/*
 * Vector, matrix and quaternion arithmetic without shared state, computed in double and rounded to
 * float when stored. Angles become quaternions, quaternions can be blended and turned into the
 * rotation part of a 3x4 matrix, and matrices are chained and applied to points or directions.
 * Column 3 of a matrix holds its translation.
 */
#include "model/math3d.h"

#include <cmath>

// The tolerance applies to each axis, not to the distance: vectors 0.0009 apart on all three axes
// are equal, although they lie about 0.0016 apart.
int VecNearlyEqual(const Vec3& a, const Vec3& b) {
    for (int i = 0; i < 3; ++i) {
        if (std::fabs(static_cast<double>(a[i]) - b[i]) > 0.001) {
            return 0;
        }
    }
    return 1;
}

// out must be neither a nor b, since later components still read elements that earlier ones would
// have overwritten.
void VecCross(const Vec3& a, const Vec3& b, Vec3& out) {
    out[0] =
        static_cast<float>(static_cast<double>(a[1]) * b[2] - static_cast<double>(a[2]) * b[1]);
    out[1] =
        static_cast<float>(static_cast<double>(a[2]) * b[0] - static_cast<double>(a[0]) * b[2]);
    out[2] =
        static_cast<float>(static_cast<double>(a[0]) * b[1] - static_cast<double>(a[1]) * b[0]);
}

float VecNormalize(Vec3& v) {
    const double x = v[0];
    const double y = v[1];
    const double z = v[2];
    const double length = std::sqrt(x * x + y * y + z * z);
    // A zero vector is left as it is, which avoids dividing by zero. Otherwise the old length is
    // returned: (3, 0, 4) becomes (0.6, 0, 0.8) and gives 5.
    if (length == 0.0) {
        return 0.0f;
    }
    v[0] = static_cast<float>(x / length);
    v[1] = static_cast<float>(y / length);
    v[2] = static_cast<float>(z / length);
    return static_cast<float>(length);
}

// The result applies b first, then a. Each row of a is read before it is overwritten, so out may
// be a, but not b, whose rows are all needed again for the next row.
void MatConcat(const Matrix3x4& a, const Matrix3x4& b, Matrix3x4& out) {
    for (int r = 0; r < 3; ++r) {
        const double a0 = a.m[r][0];
        const double a1 = a.m[r][1];
        const double a2 = a.m[r][2];
        for (int c = 0; c < 3; ++c) {
            out.m[r][c] = static_cast<float>(a0 * b.m[0][c] + a1 * b.m[1][c] + a2 * b.m[2][c]);
        }
        out.m[r][3] =
            static_cast<float>(a0 * b.m[0][3] + a1 * b.m[1][3] + a2 * b.m[2][3] + a.m[r][3]);
    }
}

// For a pure rotation the transpose is the inverse, so this undoes the turn of m. The translation
// is ignored, which suits directions; out must not be v.
void RotateByTranspose(const Vec3& v, const Matrix3x4& m, Vec3& out) {
    for (int c = 0; c < 3; ++c) {
        out[c] = static_cast<float>(static_cast<double>(m.m[0][c]) * v[0] +
                                    static_cast<double>(m.m[1][c]) * v[1] +
                                    static_cast<double>(m.m[2][c]) * v[2]);
    }
}

void TransformPoint(const Vec3& v, const Matrix3x4& m, Vec3& out) {
    for (int r = 0; r < 3; ++r) {
        out[r] = static_cast<float>(static_cast<double>(m.m[r][0]) * v[0] +
                                    static_cast<double>(m.m[r][1]) * v[1] +
                                    static_cast<double>(m.m[r][2]) * v[2] + m.m[r][3]);
    }
}

// Angles are in radians, turned about x first, then y, then z; out is stored x, y, z, w. A quarter
// turn about z gives about (0, 0, 0.707, 0.707).
void EulerToQuat(const Vec3& angles, Quat& out) {
    const double sx = std::sin(angles[0] / 2.0);
    const double cx = std::cos(angles[0] / 2.0);
    const double sy = std::sin(angles[1] / 2.0);
    const double cy = std::cos(angles[1] / 2.0);
    const double sz = std::sin(angles[2] / 2.0);
    const double cz = std::cos(angles[2] / 2.0);
    out[0] = static_cast<float>(sx * cy * cz - cx * sy * sz);
    out[1] = static_cast<float>(cx * sy * cz + sx * cy * sz);
    out[2] = static_cast<float>(cx * cy * sz - sx * sy * cz);
    out[3] = static_cast<float>(cx * cy * cz + sx * sy * sz);
}

// q must have unit length, as nothing here normalizes it. Column 3 is not written, so the caller
// has to supply the translation.
void QuatToMatrix(const Quat& q, Matrix3x4& m) {
    const double x = q[0];
    const double y = q[1];
    const double z = q[2];
    const double w = q[3];
    m.m[0][0] = static_cast<float>(1.0 - 2.0 * y * y - 2.0 * z * z);
    m.m[0][1] = static_cast<float>(2.0 * x * y - 2.0 * w * z);
    m.m[0][2] = static_cast<float>(2.0 * x * z + 2.0 * w * y);
    m.m[1][0] = static_cast<float>(2.0 * x * y + 2.0 * w * z);
    m.m[1][1] = static_cast<float>(1.0 - 2.0 * x * x - 2.0 * z * z);
    m.m[1][2] = static_cast<float>(2.0 * y * z - 2.0 * w * x);
    m.m[2][0] = static_cast<float>(2.0 * x * z - 2.0 * w * y);
    m.m[2][1] = static_cast<float>(2.0 * y * z + 2.0 * w * x);
    m.m[2][2] = static_cast<float>(1.0 - 2.0 * x * x - 2.0 * y * y);
}

void QuatBlend(const Quat& p, const Quat& q, float t, Quat& out) {
    double d = 0.0;
    double e = 0.0;
    for (int i = 0; i < 4; ++i) {
        const double diff = static_cast<double>(p[i]) - q[i];
        const double sum = static_cast<double>(p[i]) + q[i];
        d += diff * diff;
        e += sum * sum;
    }
    double aligned[4];
    // q and -q describe the same rotation. Taking the sign nearer to p makes the blend go the
    // short way round.
    const double sign = d > e ? -1.0 : 1.0;
    for (int i = 0; i < 4; ++i) {
        aligned[i] = sign * q[i];
    }
    double dot = 0.0;
    for (int i = 0; i < 4; ++i) {
        dot += static_cast<double>(p[i]) * aligned[i];
    }
    double kp;
    double kq;
    // Nearly equal rotations are blended linearly, since sin(theta) would approach zero. A dot
    // rounded slightly above 1 also lands there and never reaches acos. At 60 degrees and t = 0.5
    // both weights are about 0.577.
    if (1.0 - dot > 1e-8) {
        const double theta = std::acos(dot);
        const double s = std::sin(theta);
        kp = std::sin((1.0 - t) * theta) / s;
        kq = std::sin(t * theta) / s;
    } else {
        kp = 1.0 - t;
        kq = t;
    }
    for (int i = 0; i < 4; ++i) {
        out[i] = static_cast<float>(kp * p[i] + kq * aligned[i]);
    }
}
