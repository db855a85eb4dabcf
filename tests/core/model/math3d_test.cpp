/*
 * Checks the vector, matrix and quaternion helpers against results worked out by hand. Several
 * tests chain the helpers the way a pose does: angles become a quaternion, the quaternion fills
 * the rotation part of a 3 x 4 matrix, and the matrix moves a point. Results that come out exactly
 * are compared exactly, while those that pass through sines and cosines are allowed a small
 * tolerance.
 */
#include "model/math3d.h"

#include <cmath>

#include <gtest/gtest.h>

namespace {

constexpr double kPi = 3.14159265358979323846;

TEST(VecNearlyEqual, LimitIsTheDoubleThousandth) {
    const Vec3 zero{{0, 0, 0}};
    // One component lies below zero, so a signed comparison without the absolute value would not
    // be tested by the positive one alone.
    EXPECT_EQ(VecNearlyEqual(zero, Vec3{{0.0009f, -0.0009f, 0}}), 1);
    EXPECT_EQ(VecNearlyEqual(zero, Vec3{{0, 0, 0.0011f}}), 0);
    // The single-precision 0.001 lies just above the double 0.001.
    EXPECT_EQ(VecNearlyEqual(zero, Vec3{{0.001f, 0, 0}}), 0);
    // Only the difference counts: both z values are 0.001f, yet they lie 0 apart.
    EXPECT_EQ(VecNearlyEqual(Vec3{{-2, 0, 0.001f}}, Vec3{{-2, 0, 0.001f}}), 1);
}

TEST(VecNormalize, ZeroStaysZeroAndLengthIsReturned) {
    Vec3 zero{{0, 0, 0}};
    // A zero vector has no direction; dividing by its length would turn the components into NaN.
    EXPECT_EQ(VecNormalize(zero), 0.0f);
    EXPECT_EQ(zero[0], 0.0f);
    EXPECT_EQ(zero[1], 0.0f);
    EXPECT_EQ(zero[2], 0.0f);

    Vec3 v{{3, 0, 4}};
    EXPECT_EQ(VecNormalize(v), 5.0f);
    EXPECT_EQ(v[0], 0.6f);
    EXPECT_EQ(v[1], 0.0f);
    EXPECT_EQ(v[2], 0.8f);
}

TEST(VecCross, RightHanded) {
    Vec3 out;
    VecCross(Vec3{{1, 0, 0}}, Vec3{{0, 1, 0}}, out);
    EXPECT_EQ(out[0], 0.0f);
    EXPECT_EQ(out[1], 0.0f);
    EXPECT_EQ(out[2], 1.0f);
    // By components: 3 * 7 - 4 * 6 = -3, 4 * 5 - 2 * 7 = 6 and 2 * 6 - 3 * 5 = -3.
    VecCross(Vec3{{2, 3, 4}}, Vec3{{5, 6, 7}}, out);
    EXPECT_EQ(out[0], -3.0f);
    EXPECT_EQ(out[1], 6.0f);
    EXPECT_EQ(out[2], -3.0f);
}

Matrix3x4 Translation(float x, float y, float z) {
    return Matrix3x4{{{1, 0, 0, x}, {0, 1, 0, y}, {0, 0, 1, z}}};
}

TEST(MatConcat, AppliesTheRightOperandFirst) {
    Matrix3x4 out;
    // Translations give the same sum in either order, so this part checks only the addition; the
    // rotation below settles the order.
    MatConcat(Translation(1, 2, 3), Translation(10, 0, 0), out);
    const Matrix3x4 expected = Translation(11, 2, 3);
    for (int r = 0; r < 3; ++r) {
        for (int c = 0; c < 4; ++c) {
            EXPECT_EQ(out.m[r][c], expected.m[r][c]) << r << "," << c;
        }
    }
    // A quarter turn about Z after a translation along X moves the point onto Y.
    Quat q;
    EulerToQuat(Vec3{{0, 0, float(kPi / 2)}}, q);
    // QuatToMatrix writes only the rotation, so the fourth column has to be zeroed beforehand.
    Matrix3x4 rotation = Translation(0, 0, 0);
    QuatToMatrix(q, rotation);
    MatConcat(rotation, Translation(1, 0, 0), out);
    Vec3 p;
    // The origin goes to (1, 0, 0) and is then turned to (0, 1, 0). In the opposite order it would
    // end at (1, 0, 0).
    TransformPoint(Vec3{{0, 0, 0}}, out, p);
    EXPECT_NEAR(p[0], 0.0, 1e-7);
    EXPECT_NEAR(p[1], 1.0, 1e-7);
}

TEST(RotateByTranspose, UndoesTheRotationAndIgnoresTranslation) {
    Quat q;
    EulerToQuat(Vec3{{0.3f, -0.7f, 1.1f}}, q);
    Matrix3x4 m = Translation(5, 6, 7);
    QuatToMatrix(q, m);
    const Vec3 v{{0.2f, -0.5f, 0.9f}};
    Vec3 turned;
    TransformPoint(v, m, turned);
    for (int i = 0; i < 3; ++i) {
        // TransformPoint added the translation and RotateByTranspose does not take it off, so it
        // is removed here; otherwise the result would be off by (5, 6, 7) turned backwards.
        turned[i] -= m.m[i][3];
    }
    Vec3 back;
    RotateByTranspose(turned, m, back);
    for (int i = 0; i < 3; ++i) {
        EXPECT_NEAR(back[i], v[i], 1e-6);
    }
}

TEST(EulerToQuat, MatchesRzRyRx) {
    Quat q;
    EulerToQuat(Vec3{{0, 0, 0}}, q);
    EXPECT_EQ(q[0], 0.0f);
    EXPECT_EQ(q[1], 0.0f);
    EXPECT_EQ(q[2], 0.0f);
    EXPECT_EQ(q[3], 1.0f);

    EulerToQuat(Vec3{{0, 0, float(kPi / 2)}}, q);
    // A quaternion holds half the angle, so a quarter turn gives the sine and cosine of an eighth
    // turn, both about 0.7071.
    EXPECT_FLOAT_EQ(q[2], float(std::sin(kPi / 4)));
    EXPECT_FLOAT_EQ(q[3], float(std::cos(kPi / 4)));
    Matrix3x4 m{};
    QuatToMatrix(q, m);
    // X axis onto Y axis.
    EXPECT_NEAR(m.m[0][0], 0.0, 1e-7);
    EXPECT_NEAR(m.m[1][0], 1.0, 1e-7);

    // General angles against Rz(c) Ry(b) Rx(a) written out by hand.
    const double a = 0.4, b = -1.2, c = 2.5;
    EulerToQuat(Vec3{{float(a), float(b), float(c)}}, q);
    QuatToMatrix(q, m);
    // The expected matrix starts from the angles as rounded to float, which is what EulerToQuat
    // receives, so the rounding of the input does not count against the tolerance.
    const double fa = float(a), fb = float(b), fc = float(c);
    const double ca = std::cos(fa), sa = std::sin(fa), cb = std::cos(fb), sb = std::sin(fb);
    const double cc = std::cos(fc), sc = std::sin(fc);
    const double expected[3][3] = {
        {cc * cb, cc * sb * sa - sc * ca, cc * sb * ca + sc * sa},
        {sc * cb, sc * sb * sa + cc * ca, sc * sb * ca - cc * sa},
        {-sb, cb * sa, cb * ca},
    };
    for (int r = 0; r < 3; ++r) {
        for (int col = 0; col < 3; ++col) {
            EXPECT_NEAR(m.m[r][col], expected[r][col], 1e-6) << r << "," << col;
        }
    }
}

TEST(QuatToMatrix, LeavesTheTranslationColumn) {
    Matrix3x4 m = Translation(4, 5, 6);
    // The identity quaternion, with w last, must still write the rotation part: m[0][0] is 1.
    QuatToMatrix(Quat{{0, 0, 0, 1}}, m);
    EXPECT_EQ(m.m[0][3], 4.0f);
    EXPECT_EQ(m.m[1][3], 5.0f);
    EXPECT_EQ(m.m[2][3], 6.0f);
    EXPECT_EQ(m.m[0][0], 1.0f);
}

TEST(QuatBlend, OppositeSignsTakeTheLinearPath) {
    Quat out;
    // The second quaternion is negated first, which makes both equal, and the weights give 0.5 +
    // 0.5 = 1. Without the change of sign they would cancel to 0.
    QuatBlend(Quat{{0, 0, 0, 1}}, Quat{{0, 0, 0, -1}}, 0.5f, out);
    EXPECT_EQ(out[0], 0.0f);
    EXPECT_EQ(out[1], 0.0f);
    EXPECT_EQ(out[2], 0.0f);
    EXPECT_EQ(out[3], 1.0f);
}

TEST(QuatBlend, EndsAndMiddleOfAnArc) {
    Quat p, q, out;
    EulerToQuat(Vec3{{0, 0, 0}}, p);
    EulerToQuat(Vec3{{0, 0, float(kPi / 2)}}, q);
    QuatBlend(p, q, 0.0f, out);
    for (int i = 0; i < 4; ++i) {
        EXPECT_NEAR(out[i], p[i], 1e-7);
    }
    QuatBlend(p, q, 1.0f, out);
    for (int i = 0; i < 4; ++i) {
        EXPECT_NEAR(out[i], q[i], 1e-7);
    }
    QuatBlend(p, q, 0.5f, out);
    // Halfway through a quarter turn is an eighth turn, whose half angle is pi / 8.
    EXPECT_NEAR(out[2], std::sin(kPi / 8), 1e-7);
    EXPECT_NEAR(out[3], std::cos(kPi / 8), 1e-7);

    // q's negation stands for the same rotation: the blend follows the shorter arc to -q'.
    const Quat negated{{-q[0], -q[1], -q[2], -q[3]}};
    QuatBlend(p, negated, 0.5f, out);
    // The result matches the blend with q itself, sign included, so the sign in which a rotation
    // is stored does not alter the motion.
    EXPECT_NEAR(out[2], std::sin(kPi / 8), 1e-7);
    EXPECT_NEAR(out[3], std::cos(kPi / 8), 1e-7);
    // Nearly equal quaternions use the linear weights.
    QuatBlend(p, p, 0.25f, out);
    // The weights 0.75 and 0.25 add up to exactly 1, so w stays exactly 1.
    EXPECT_EQ(out[3], 1.0f);
}

} // namespace
