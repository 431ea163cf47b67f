/*
 * Euclid's greatest common divisor and the reduce, compare and 16.16 conversion built on it.
 */
#include "Rational.h"

#include <cstdint>

namespace rawdev {

std::uint32_t gcd(std::uint32_t a, std::uint32_t b) {
    // So reduce() leaves 0/5 as is, and equals() finds 0/5 and 0/7 unequal.
    if (a == 0 || b == 0) return 0;
    while (b != 0) {
        const std::uint32_t t = a % b;
        a = b;
        b = t;
    }
    return a;
}

void Rational::reduce() {
    const std::uint32_t g = gcd(numerator, denominator);
    if (g > 1) {
        numerator /= g;
        denominator /= g;
    }
}

std::int32_t Rational::toFixed16() const {
    if (denominator == 0) return 0;
    // For 1/2: 32768.5 truncates to 32768; adding 0.5 rounds to nearest.
    const double v = double(numerator) * 65536.0 / double(denominator) + 0.5;
    if (v >= 2147483647.0) return INT32_MAX;
    return std::int32_t(v);
}

bool Rational::equals(const Rational& other) const {
    Rational a = *this;
    Rational b = other;
    a.reduce();
    b.reduce();
    return a.numerator == b.numerator && a.denominator == b.denominator;
}

}  // namespace rawdev
