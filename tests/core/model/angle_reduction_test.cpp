// The exact reduction of large angles, against GNU MPFR: the true x - n pi/2 for angles of
// every binary exponent from 2^20 to the largest double (so every word of 2/pi is used), and
// for the double that comes nearest to a multiple of pi/2. Then the rotation helpers' sines
// and cosines of large angles, against the correctly rounded values.
#include "model/angle_reduction.h"

#include <mpfr.h>

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "model/math3d.h"

namespace {

// Enough for x - n pi/2 of the largest double with 200 bits to spare.
constexpr mpfr_prec_t kPrecision = 1300;

// An MPFR number at kPrecision.
class Exact {
public:
    Exact() { mpfr_init2(value, kPrecision); }
    explicit Exact(double x) : Exact() { mpfr_set_d(value, x, MPFR_RNDN); }
    ~Exact() { mpfr_clear(value); }
    Exact(const Exact&) = delete;
    Exact& operator=(const Exact&) = delete;
    mpfr_ptr operator*() { return value; }

private:
    mpfr_t value;
};

struct Reference {
    int quadrant;
    Exact r; // x - n pi/2
};

void ReduceExactly(double x, Reference& out) {
    Exact halfPi, n, product;
    mpfr_const_pi(*halfPi, MPFR_RNDN);
    mpfr_div_2ui(*halfPi, *halfPi, 1, MPFR_RNDN);
    Exact exactX(x);
    mpfr_div(*n, *exactX, *halfPi, MPFR_RNDN);
    mpfr_rint(*n, *n, MPFR_RNDN);
    mpfr_mul(*product, *n, *halfPi, MPFR_RNDN);
    mpfr_sub(*out.r, *exactX, *product, MPFR_RNDN);
    mpz_t count;
    mpz_init(count);
    mpfr_get_z(count, *n, MPFR_RNDN);
    out.quadrant = static_cast<int>(mpz_fdiv_ui(count, 4));
    mpz_clear(count);
}

// log2 of |computed - exact| / |exact|, or -inf when they are equal.
double RelativeErrorLog2(const ReducedAngle& computed, Reference& exact) {
    Exact sum(computed.hi), error;
    mpfr_add_d(*sum, *sum, computed.lo, MPFR_RNDN); // exact at this precision
    mpfr_sub(*error, *sum, *exact.r, MPFR_RNDN);
    if (mpfr_zero_p(*error)) {
        return -INFINITY;
    }
    mpfr_div(*error, *error, *exact.r, MPFR_RNDN);
    mpfr_abs(*error, *error, MPFR_RNDN);
    mpfr_log2(*error, *error, MPFR_RNDN);
    return mpfr_get_d(*error, MPFR_RNDN);
}

double FromBits(std::uint64_t mantissa53, int exponent) {
    return std::ldexp(static_cast<double>(mantissa53), exponent);
}

// Angles of each binary exponent from 20 to 1023: its power of two, its largest mantissa and
// three others, of both signs.
std::vector<double> Angles() {
    std::vector<double> angles;
    std::uint64_t state = 0x9E3779B97F4A7C15ull;
    for (int exponent = 20; exponent <= 1023; ++exponent) {
        const double power = std::ldexp(1.0, exponent);
        angles.push_back(power);
        angles.push_back(-std::nextafter(2.0 * power, 0.0)); // the largest mantissa
        for (int i = 0; i < 3; ++i) {
            state = state * 6364136223846793005ull + 1442695040888963407ull;
            const double mantissa = 1.0 + static_cast<double>(state >> 12) * 0x1p-52;
            angles.push_back((i % 2 == 0 ? 1.0 : -1.0) * mantissa * power);
        }
    }
    return angles;
}

TEST(ReduceLargeAngle, MatchesTheExactReductionOverTheWholeRange) {
    // hi + lo holds 106 bits of r; the bits of 2/pi past the window add below 2^-170.
    double worst = -INFINITY;
    for (const double x : Angles()) {
        SCOPED_TRACE(std::to_string(x) + " = " + std::to_string(std::ilogb(x)) + " binary");
        const ReducedAngle computed = ReduceLargeAngle(x);
        Reference exact;
        ReduceExactly(x, exact);
        ASSERT_EQ(computed.quadrant, exact.quadrant);
        EXPECT_LE(std::fabs(computed.hi), 0x1.921fb54442d19p-1); // pi/4, rounded up
        EXPECT_LE(std::fabs(computed.lo), 0.5 * (std::nextafter(std::fabs(computed.hi), INFINITY) -
                                                 std::fabs(computed.hi)));
        const double error = RelativeErrorLog2(computed, exact);
        EXPECT_LE(error, -104.0);
        worst = std::max(worst, error);
    }
    RecordProperty("worst_relative_error_log2", std::to_string(worst));
}

TEST(ReduceLargeAngle, KeepsTheBitsLeftByTheNearestMultipleOfAQuarterTurn) {
    // 6381956970095103 2^797 lies 4.687e-19 from a multiple of pi/2, nearer than any other
    // double: the first 61 bits of its fraction of a quarter turn cancel.
    for (const double x :
         {FromBits(6381956970095103ull, 797), -FromBits(6381956970095103ull, 797)}) {
        const ReducedAngle computed = ReduceLargeAngle(x);
        Reference exact;
        ReduceExactly(x, exact);
        EXPECT_EQ(computed.quadrant, exact.quadrant);
        EXPECT_NEAR(std::fabs(computed.hi), 4.6871659242546e-19, 1e-31);
        EXPECT_EQ(computed.hi, mpfr_get_d(*exact.r, MPFR_RNDN));
        EXPECT_LE(RelativeErrorLog2(computed, exact), -104.0);
    }
}

// A quaternion of a turn about X alone holds the float sine and cosine of the half angle.
TEST(EulerToQuat, LargeAnglesGiveTheCorrectlyRoundedSineAndCosine) {
    const float angles[] = {0x1.000002p21f, -3.0e6f,  8.0e7f,  0x1.8p40f,      -1.0e19f,
                            1.0e30f,        -2.0e35f, 3.4e38f, 0x1.fffffep127f};
    for (const float a : angles) {
        SCOPED_TRACE(std::to_string(a));
        Quat q;
        EulerToQuat(Vec3{{a, 0.0f, 0.0f}}, q);
        Exact half(static_cast<double>(a) / 2.0), sine, cosine;
        mpfr_sin_cos(*sine, *cosine, *half, MPFR_RNDN);
        EXPECT_EQ(q[0], mpfr_get_flt(*sine, MPFR_RNDN));
        EXPECT_EQ(q[3], mpfr_get_flt(*cosine, MPFR_RNDN));
    }
}

} // namespace
