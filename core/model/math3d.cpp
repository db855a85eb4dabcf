#include "model/math3d.h"

#include "model/angle_reduction.h"

#include <array>
#include <cmath>
#include <limits>

namespace {

// Sine, cosine and arc cosine made only of + - * / and sqrt, which are exact IEEE operations
// on both builds. The C runtimes' sin, cos and acos (glibc natively, mingw's on Windows)
// disagree in the last bit for about one argument in a thousand, and where the terms of a
// quaternion nearly cancel that reaches the stored floats. These are accurate to about one
// unit in the last place of a double, far below float resolution.

// pi/2 in three parts; the first two hold 33 bits each, so that n times either is exact for
// |n| < 2^20. Together they carry about 119 bits of pi/2.
constexpr double kHalfPi1 = 0x1.921fb544p+0;
constexpr double kHalfPi2 = 0x1.0b4611a6p-34;
constexpr double kHalfPi3 = 0x1.3198a2e037073p-69;
constexpr double kTwoOverPi = 0x1.45f306dc9c883p-1;
// pi/2 and pi: the nearest double and what is left below it.
constexpr double kHalfPiHi = 0x1.921fb54442d18p+0;
constexpr double kHalfPiLo = 0x1.1a62633145c07p-54;
constexpr double kPiHi = 0x1.921fb54442d18p+1;
constexpr double kPiLo = 0x1.1a62633145c07p-53;
// Below this the quarter-turn count keeps the products with the parts of pi/2 exact; from it
// on the reduction works through the bits of 2/pi.
constexpr double kReductionLimit = 0x1p20;

// Taylor terms (-1)^(p/2) / p! for the powers p = first, first + 2, ...: sin's after r from
// r^3 to r^17, cos's after 1 - r^2/2 from r^4 to r^18. Factorials up to 18! are exact
// doubles. On |r| <= pi/4 the first term left out is below 2e-19.
constexpr int kTrigTerms = 8;
constexpr std::array<double, kTrigTerms> TaylorTerms(int firstPower) {
    std::array<double, kTrigTerms> terms{};
    double factorial = 1.0;
    for (int i = 2; i <= firstPower - 2; ++i) {
        factorial *= i;
    }
    for (int k = 0; k < kTrigTerms; ++k) {
        const int p = firstPower + 2 * k;
        factorial *= double(p - 1) * double(p);
        terms[k] = ((p / 2) % 2 != 0 ? -1.0 : 1.0) / factorial;
    }
    return terms;
}
constexpr std::array<double, kTrigTerms> kSinTerms = TaylorTerms(3);
constexpr std::array<double, kTrigTerms> kCosTerms = TaylorTerms(4);

// Taylor terms of asin after z, for z^3, z^5, ...: c(k + 1) = c(k) (2k+1)^2 / ((2k+2)(2k+3)),
// c(0) = 1. On |z| <= 1/2 the terms left out sum to below 1e-17.
constexpr int kArcSinTerms = 24;
constexpr std::array<double, kArcSinTerms> ArcSinTerms() {
    std::array<double, kArcSinTerms> terms{};
    double c = 1.0;
    for (int k = 0; k < kArcSinTerms; ++k) {
        c *= double(2 * k + 1) * double(2 * k + 1) / (double(2 * k + 2) * double(2 * k + 3));
        terms[k] = c;
    }
    return terms;
}
constexpr std::array<double, kArcSinTerms> kArcSinTermList = ArcSinTerms();

// terms[0] + terms[1] s + ... over the first count terms, by Horner's rule.
template <std::size_t N>
double Polynomial(const std::array<double, N>& terms, double s, std::size_t count = N) {
    double sum = terms[count - 1];
    for (std::size_t i = count - 1; i-- > 0;) {
        sum = sum * s + terms[i];
    }
    return sum;
}

// The nearest double to pi/4 lies just below it: angles up to it need no reduction.
constexpr double kQuarterPi = 0x1.921fb54442d18p-1;

ReducedAngle ReduceQuarterTurns(double x) {
    if (std::fabs(x) <= kQuarterPi) {
        return {x, 0.0, 0}; // what the steps below give for n = 0, without them
    }
    if (std::fabs(x) >= kReductionLimit) {
        return ReduceLargeAngle(x);
    }
    const double y = x * kTwoOverPi;
    const int n = static_cast<int>(y < 0.0 ? y - 0.5 : y + 0.5);
    const double dn = n;
    const double t = x - dn * kHalfPi1; // exact: both products and this difference
    const double w = dn * kHalfPi2;     // exact
    // t - w = hi + e exactly (two-sum), so no bit of a nearly cancelling difference is lost.
    const double hi = t - w;
    const double back = hi - t;
    const double e = (t - (hi - back)) + (-w - back);
    const double lo = e - dn * kHalfPi3;
    const double rhi = hi + lo;
    return {rhi, lo - (rhi - hi), n & 3};
}

// sin and cos of hi + lo for |hi + lo| <= pi/4 or just over, lo below half an ulp of hi.
double SinKernel(double hi, double lo) {
    const double r2 = hi * hi;
    return hi + (lo * (1.0 - 0.5 * r2) + hi * (r2 * Polynomial(kSinTerms, r2)));
}

double CosKernel(double hi, double lo) {
    const double r2 = hi * hi;
    const double half = 0.5 * r2;
    const double w = 1.0 - half;
    // (1 - w) - half is the rounding error of w, added back with the small terms.
    return w + (((1.0 - w) - half) + (r2 * r2 * Polynomial(kCosTerms, r2) - hi * lo));
}

bool Finite(double x) {
    return std::fabs(x) <= std::numeric_limits<double>::max(); // false for NaN too
}

double Sine(double x) {
    if (!Finite(x)) {
        return std::numeric_limits<double>::quiet_NaN();
    }
    const ReducedAngle r = ReduceQuarterTurns(x);
    const double value = (r.quadrant & 1) == 0 ? SinKernel(r.hi, r.lo) : CosKernel(r.hi, r.lo);
    return r.quadrant < 2 ? value : -value;
}

struct SineCosine {
    double sine;
    double cosine;
};

// Both of one angle from one reduction.
SineCosine SinCos(double x) {
    if (!Finite(x)) {
        const double nan = std::numeric_limits<double>::quiet_NaN();
        return {nan, nan};
    }
    const ReducedAngle r = ReduceQuarterTurns(x);
    const double s = SinKernel(r.hi, r.lo);
    const double c = CosKernel(r.hi, r.lo);
    switch (r.quadrant) {
    case 0:
        return {s, c};
    case 1:
        return {c, -s};
    case 2:
        return {-s, -c};
    default:
        return {-c, s};
    }
}

// asin z for |z| <= 1/2, less z itself. Up to |z| = 1/8, which covers the small angles
// between neighbouring poses, 8 terms leave out less than 2e-18 of it.
constexpr int kShortArcSinTerms = 8;
double ArcSinTail(double z) {
    const double s = z * z;
    const double sum = s <= 1.0 / 64.0 ? Polynomial(kArcSinTermList, s, kShortArcSinTerms)
                                       : Polynomial(kArcSinTermList, s);
    return z * (s * sum);
}

// Near +-1 through the half angle, acos x = 2 asin(sqrt((1 - x) / 2)), where 1 - x is exact.
double ArcCosine(double x) {
    if (!(std::fabs(x) <= 1.0)) {
        return std::numeric_limits<double>::quiet_NaN(); // outside [-1, 1], or NaN
    }
    if (std::fabs(x) <= 0.5) {
        return kHalfPiHi - (x - (kHalfPiLo - ArcSinTail(x)));
    }
    if (x > 0.0) {
        const double z = std::sqrt((1.0 - x) * 0.5);
        return 2.0 * (z + ArcSinTail(z));
    }
    const double z = std::sqrt((1.0 + x) * 0.5);
    return kPiHi - (2.0 * (z + ArcSinTail(z)) - kPiLo);
}

} // namespace

int VecNearlyEqual(const Vec3& a, const Vec3& b) {
    for (int i = 0; i < 3; ++i) {
        if (std::fabs(static_cast<double>(a[i]) - b[i]) > 0.001) {
            return 0;
        }
    }
    return 1;
}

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
    if (length == 0.0) {
        return 0.0f;
    }
    v[0] = static_cast<float>(x / length);
    v[1] = static_cast<float>(y / length);
    v[2] = static_cast<float>(z / length);
    return static_cast<float>(length);
}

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

void EulerToQuat(const Vec3& angles, Quat& out) {
    const auto [sx, cx] = SinCos(angles[0] / 2.0);
    const auto [sy, cy] = SinCos(angles[1] / 2.0);
    const auto [sz, cz] = SinCos(angles[2] / 2.0);
    out[0] = static_cast<float>(sx * cy * cz - cx * sy * sz);
    out[1] = static_cast<float>(cx * sy * cz + sx * cy * sz);
    out[2] = static_cast<float>(cx * cy * sz - sx * sy * cz);
    out[3] = static_cast<float>(cx * cy * cz + sx * sy * sz);
}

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
    if (1.0 - dot > 1e-8) {
        const double theta = ArcCosine(dot);
        const double s = Sine(theta);
        kp = Sine((1.0 - t) * theta) / s;
        kq = Sine(t * theta) / s;
    } else {
        kp = 1.0 - t;
        kq = t;
    }
    for (int i = 0; i < 4; ++i) {
        out[i] = static_cast<float>(kp * p[i] + kq * aligned[i]);
    }
}
