#pragma once
// Vectors, 3x4 affine matrices and quaternions on 32-bit floats. Stored values are floats;
// every operation computes in double precision and rounds only what it stores. No operation
// allocates or fails. Outputs never share storage with inputs.

struct Vec3 {
    float v[3];
    float& operator[](int i) { return v[i]; }
    const float& operator[](int i) const { return v[i]; }
};

// x, y, z (vector part), w (scalar part).
struct Quat {
    float v[4];
    float& operator[](int i) { return v[i]; }
    const float& operator[](int i) const { return v[i]; }
};

// Row-major; columns 0..2 are the rotation R, column 3 the translation T: p -> R p + T.
struct Matrix3x4 {
    float m[3][4];
};

// 1 if every component of a and b differs by at most 0.001 (the double value), else 0.
int VecNearlyEqual(const Vec3& a, const Vec3& b);
void VecCross(const Vec3& a, const Vec3& b, Vec3& out);
// Scales v to unit length in place and returns its former length; a zero vector stays zero.
float VecNormalize(Vec3& v);
// out = a b: b applied first, then a.
void MatConcat(const Matrix3x4& a, const Matrix3x4& b, Matrix3x4& out);
// out = R^T v, the translation ignored.
void RotateByTranspose(const Vec3& v, const Matrix3x4& m, Vec3& out);
// out = R v + T.
void TransformPoint(const Vec3& v, const Matrix3x4& m, Vec3& out);
// The rotation that turns about X by angles[0], then Y by angles[1], then Z by angles[2]
// (radians).
void EulerToQuat(const Vec3& angles, Quat& out);
// Writes the rotation part of m; column 3 is left as it was.
void QuatToMatrix(const Quat& q, Matrix3x4& m);
// Spherical interpolation from p (t = 0) to q or -q, whichever is nearer to p (t = 1).
// The result is not renormalised.
void QuatBlend(const Quat& p, const Quat& q, float t, Quat& out);
