// Unsigned rationals in the TIFF RATIONAL layout, and the helpers the colour
// converters use for YCbCr coefficients.
#pragma once

#include <cstdint>

namespace rawdev {

// The greatest common divisor of a and b; 0 when either is 0.
std::uint32_t gcd(std::uint32_t a, std::uint32_t b);

struct Rational {
    std::uint32_t numerator;
    std::uint32_t denominator;

    // Divides both parts by their greatest common divisor when that is above 1.
    void reduce();
    // numerator / denominator in 16.16 fixed point, rounded to nearest; 0 for a
    // zero denominator; values beyond the 32-bit range saturate at INT32_MAX.
    std::int32_t toFixed16() const;
    // True when both rationals, each reduced, have equal parts (0/0 equals 0/0).
    bool equals(const Rational& other) const;
};

static_assert(sizeof(Rational) == 8, "a rational is two 32-bit words");

}  // namespace rawdev
