#pragma once
// A digest of the rotation helpers over a sweep of angles, chosen where a last-bit difference
// in a sine, cosine or arc cosine reaches the stored floats: equal turns about X and Y with a
// quarter turn about Z leave a quaternion component of a few 1e-9 from nearly cancelling
// terms. Also blends towards each rotation, and angles far beyond a turn.

#include <cstdint>

std::uint64_t DigestRotationSweep();
