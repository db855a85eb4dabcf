#include "model/angle_reduction.h"

#include <cmath>
#include <cstdint>
#include <cstring>

namespace {

// The bits of 2/pi after the binary point, 32 to a word, most significant first.
constexpr int kTwoOverPiWords = 38;
constexpr std::uint32_t kTwoOverPi[kTwoOverPiWords] = {
    0xA2F9836E, 0x4E441529, 0xFC2757D1, 0xF534DDC0, 0xDB629599, 0x3C439041, 0xFE5163AB, 0xDEBBC561,
    0xB7246E3A, 0x424DD2E0, 0x06492EEA, 0x09D1921C, 0xFE1DEB1C, 0xB129A73E, 0xE88235F5, 0x2EBB4484,
    0xE99C7026, 0xB45F7E41, 0x3991D639, 0x835339F4, 0x9C845F8B, 0xBDF9283B, 0x1FF897FF, 0xDE05980F,
    0xEF2F118B, 0x5A0A6D1F, 0x6D367ECF, 0x27CB09B7, 0x4F463F66, 0x9E5FEA2D, 0x7527BAC7, 0xEBE5F17B,
    0x3D0739F7, 0x8A5292EA, 0x6BFB5FB1, 0x1F8D5D08, 0x56033046, 0xFC7B6BAB,
};

// pi/2 times 2^127, as four words, least significant first.
constexpr std::uint32_t kHalfPi[4] = {0x80DC1CD1, 0xC4C6628B, 0x2168C234, 0xC90FDAA2};

// The words of 2/pi used for one angle: with a 53-bit mantissa they leave at least 223 bits
// of the quarter-turn fraction, and what the later words add is below 2^-170 of a quarter
// turn.
constexpr int kWindowWords = 8;
constexpr int kProductWords = kWindowWords + 2;

// Whole numbers of N 32-bit words, least significant word first.
template <int N> struct Words {
    std::uint32_t w[N] = {};

    int Bit(int at) const { return at >= 0 && at < 32 * N ? (w[at / 32] >> (at % 32)) & 1 : 0; }
    // The bits [from, from + 32); those outside the number read as 0.
    std::uint32_t Word32(int from) const {
        const int index = from >= 0 ? from / 32 : -((31 - from) / 32);
        const auto word = [this](int i) -> std::uint64_t { return i >= 0 && i < N ? w[i] : 0; };
        const std::uint64_t both = word(index) | word(index + 1) << 32;
        return static_cast<std::uint32_t>(both >> (from - 32 * index));
    }
    // Clears every bit from bit `end` upwards.
    void KeepBelow(int end) {
        for (int i = 0; i < N; ++i) {
            const int low = 32 * i;
            if (low >= end) {
                w[i] = 0;
            } else if (low + 32 > end) {
                w[i] &= (std::uint32_t{1} << (end - low)) - 1;
            }
        }
    }
    // The position of the highest bit that is set, or -1 for zero.
    int TopBit() const {
        for (int i = N - 1; i >= 0; --i) {
            if (w[i] != 0) {
                int top = 31;
                while (((w[i] >> top) & 1) == 0) {
                    --top;
                }
                return 32 * i + top;
            }
        }
        return -1;
    }
};

template <int A, int B> Words<A + B> Multiply(const Words<A>& a, const Words<B>& b) {
    Words<A + B> out;
    for (int i = 0; i < A; ++i) {
        std::uint64_t carry = 0;
        for (int j = 0; j < B; ++j) {
            const std::uint64_t t =
                static_cast<std::uint64_t>(a.w[i]) * b.w[j] + out.w[i + j] + carry;
            out.w[i + j] = static_cast<std::uint32_t>(t);
            carry = t >> 32;
        }
        out.w[i + B] = static_cast<std::uint32_t>(carry);
    }
    return out;
}

// The bits [from, from + 32 * M) of a number as a number of its own.
template <int M, int N> Words<M> Slice(const Words<N>& n, int from) {
    Words<M> out;
    for (int i = 0; i < M; ++i) {
        out.w[i] = n.Word32(from + 32 * i);
    }
    return out;
}

// The 53 bits of n from bit from upwards, as a double, exactly (two words of at most 32 bits).
template <int N> double Bits53(const Words<N>& n, int from) {
    const std::uint32_t low = n.Word32(from);
    const std::uint32_t high = n.Word32(from + 32) & 0x1FFFFF;
    return static_cast<double>(high) * 0x1p32 + static_cast<double>(low);
}

} // namespace

ReducedAngle ReduceLargeAngle(double x) {
    std::uint64_t bits;
    std::memcpy(&bits, &x, sizeof bits);
    const bool negative = (bits >> 63) != 0;
    const int biased = static_cast<int>((bits >> 52) & 0x7FF);
    // |x| = mantissa 2^e; the callers pass only |x| >= 2^20, so x is normal and e >= -32.
    const std::uint64_t mantissa = (bits & ((std::uint64_t{1} << 52) - 1)) | std::uint64_t{1} << 52;
    const int e = biased - 1075;

    // The words of 2/pi before the window add multiples of 4 quarter turns only: word k
    // weighs 2^(e - 32 (k + 1)) times the mantissa.
    const int first = e >= 2 ? (e - 2) / 32 : 0;
    Words<kWindowWords> window;
    for (int i = 0; i < kWindowWords; ++i) {
        window.w[i] = kTwoOverPi[first + kWindowWords - 1 - i];
    }
    Words<2> m;
    m.w[0] = static_cast<std::uint32_t>(mantissa);
    m.w[1] = static_cast<std::uint32_t>(mantissa >> 32);
    // |x| 2/pi = product 2^-point, up to multiples of 4 and less than 2^(53 - point).
    Words<kProductWords> product = Multiply(m, window);
    const int point = 32 * (first + kWindowWords) - e;

    int quadrant = product.Bit(point) | product.Bit(point + 1) << 1;
    // The fraction of a quarter turn, below the point; from one half on, the count rounds up
    // and 1 - fraction is left, the other way round.
    product.KeepBelow(point);
    bool turnedBack = false;
    if (product.Bit(point - 1) != 0) {
        turnedBack = true;
        quadrant = (quadrant + 1) & 3;
        std::uint64_t carry = 1; // 2^point - fraction = ~fraction + 1, within point bits
        for (std::uint32_t& word : product.w) {
            const std::uint64_t t = static_cast<std::uint64_t>(~word) + carry;
            word = static_cast<std::uint32_t>(t);
            carry = t >> 32;
        }
        product.KeepBelow(point);
    }
    const int top = product.TopBit();
    if (top < 0) {
        return {0.0, 0.0, negative ? (4 - quadrant) & 3 : quadrant};
    }
    // The fraction's 128 bits from its highest one, times pi/2 (also 128 bits): the upper half
    // of that product is r, the reduced angle, in units of 2^(top - point - 126).
    const Words<4> fraction = Slice<4>(product, top - 127);
    Words<4> halfPi;
    std::memcpy(halfPi.w, kHalfPi, sizeof kHalfPi);
    const Words<4> r = Slice<4>(Multiply(fraction, halfPi), 128);
    // Its top bit is 126 or 127; hi takes the first 53 bits, lo the next 53.
    const int rTop = r.TopBit();
    const int scale = top - point - 126;
    const double hi = std::ldexp(Bits53(r, rTop - 52), rTop - 52 + scale);
    const double lo = std::ldexp(Bits53(r, rTop - 105), rTop - 105 + scale);
    // hi + lo with lo below one ulp of hi; renormalised so that lo is at most half of one.
    const double sum = hi + lo;
    double rest = lo - (sum - hi);
    double head = sum;
    if (turnedBack != negative) {
        head = -head;
        rest = -rest;
    }
    return {head, rest, negative ? (4 - quadrant) & 3 : quadrant};
}
