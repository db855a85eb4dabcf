#pragma once
// Reduction of large angles to a quarter turn, for the sine and cosine of the rotation
// helpers.

// x less the nearest whole number n of quarter turns: r = hi + lo with |r| <= pi/4 (or a hair
// over, for the fast reduction of smaller angles), |lo| at most half an ulp of hi.
struct ReducedAngle {
    double hi;
    double lo;
    int quadrant; // n modulo 4, 0..3
};

// The exact reduction of a finite x with |x| >= 2^20, against 1216 bits of 2/pi. hi + lo lies
// within 2^-104 |r| of the true x - n pi/2, also for the double nearest to a multiple of pi/2
// (about 2^-61 from it).
ReducedAngle ReduceLargeAngle(double x);
