// What the sharpen's steps share: saturating arithmetic, the Laplacian
// operators, the coring of a detail value, and the two row makers of the
// one-pass sharpening (the detail of a row; its coring and enhancement).
//
// The plain arithmetic of a step lies in <Step>.cpp, its forms on eight
// pixels at a time in <Step>Lanes.cpp; both give the same values.  The row
// makers read only what they were made with, so any row thread may use them.
#pragma once

#include <cstdint>
#include <limits>
#include <vector>

#include "FastDivide.h"
#include "RowMemory.h"
#include "SharpenStage.h"

namespace rawdev {
namespace sharpen {

using i64 = std::int64_t;

constexpr i64 kI64Max = std::numeric_limits<i64>::max();
constexpr i64 kI64Min = std::numeric_limits<i64>::min();
constexpr i64 kI32Max = std::numeric_limits<std::int32_t>::max();

// Products of parameter-block values can pass 64 bits in the worst case;
// they saturate instead of wrapping.
inline i64 satMul(i64 a, i64 b) {
    i64 r;
    if (__builtin_mul_overflow(a, b, &r)) return ((a < 0) != (b < 0)) ? kI64Min : kI64Max;
    return r;
}

inline i64 satAdd(i64 a, i64 b) {
    i64 r;
    if (__builtin_add_overflow(a, b, &r)) return a < 0 ? kI64Min : kI64Max;
    return r;
}

// x / d to the nearest integer, halves away from zero (d > 0).
inline i64 nearest(i64 x, i64 d) {
    const i64 n = x > 0 ? satAdd(x, d / 2) : satAdd(x, -(d / 2));
    if (n >= INT32_MIN && n <= INT32_MAX && d <= INT32_MAX)
        return static_cast<std::int32_t>(n) / static_cast<std::int32_t>(d);
    return n / d;
}

inline int clip16(i64 v) { return v <= 0 ? 0 : v >= 65535 ? 65535 : static_cast<int>(v); }

// The four samples of a Laplacian operator around (i, j): rows and column
// offsets for mode m.
struct Operator {
    int rows[4];
    int cols[4];
};

inline Operator operatorOf(unsigned mode) {
    const int s = mode < 2 ? 2 : 1;
    if (mode == 0 || mode == 2) return {{-s, -s, s, s}, {-s, s, -s, s}};
    return {{-s, s, 0, 0}, {0, 0, -s, s}};
}

// (4 x centre - around) / 4 to the nearest, halves away from zero: 32 bits
// hold (4 x 65535) x 64.
inline std::int32_t quarterRounded(std::int32_t centre, std::int32_t around) {
    const std::int32_t lap = (4 * centre - around) * 64;
    return lap > 0 ? (lap + 128) / 256 : (lap - 128) / 256;
}

// nearest(x / d) of the sharpen steps for |x| + d/2 < 2^32.
inline std::int64_t nearestBy(std::int64_t x, const UnsignedDivider& div, std::uint32_t halfD) {
    return x > 0 ? std::int64_t(div(static_cast<std::uint32_t>(x) + halfD))
                 : -std::int64_t(div(static_cast<std::uint32_t>(-x) + halfD));
}

// A detail value moved toward zero by T, kept to 32 bits.
inline std::int32_t cored(std::int32_t x, std::int64_t T) {
    const i64 a = x < 0 ? -i64(x) : i64(x);
    i64 v;
    if (a <= T)
        v = 0;
    else if (x > 0)
        v = x - T;
    else if (x < 0)
        v = x + T;
    else
        v = 0;
    // A negative threshold can push a value outside 32 bits.
    if (v > kI32Max) v = kI32Max;
    if (v < -kI32Max - 1) v = -kI32Max - 1;
    return static_cast<std::int32_t>(v);
}

// The impulse filter on row `mid` eight pixels at a time from column 1;
// returns the first column left to the plain loop.
std::uint32_t impulseLanes(const SharpenEntry& e, const std::uint16_t* up, const std::uint16_t* mid,
                           const std::uint16_t* down, std::uint32_t w, std::uint16_t* out);

// The coring threshold of every level 0-65535 (Coring.cpp).
Result coringTable(const SharpenEntry& e, const std::int64_t V[SharpenStage::kCoringThresholds],
                   RowVector<std::int64_t>& out);

}  // namespace sharpen

// The detail of one row: the weighted Laplacians of the level plane, 0
// outside rows and columns b .. size - b - 1.
struct SharpenStage::DetailRows {
    const std::uint16_t* const* L;
    std::uint32_t w, h, b;
    sharpen::Operator A, B;
    std::int64_t tA, tB, divisor;
    std::uint32_t half;
    bool narrow;  // the weighted sum in 32 bits
    UnsignedDivider div;

    DetailRows(const SharpenEntry& e, const std::uint16_t* const* level, std::uint32_t width, std::uint32_t height)
        : L(level),
          w(width),
          h(height),
          b((e.modeA >= 2 && e.modeB >= 2) ? 1 : 2),
          A(sharpen::operatorOf(e.modeA)),
          B(sharpen::operatorOf(e.modeB)),
          tA(e.weightA),
          tB(e.weightB),
          divisor(std::int64_t(e.weightA) + e.weightB),
          half(static_cast<std::uint32_t>(divisor / 2)),
          // |Laplacian / 4| <= 65535: the weighted sum fits 32 bits while
          // (tA + tB) x 65535 + half does.
          narrow(divisor * 65535 + half <= 2147483647),
          div(static_cast<std::uint32_t>(divisor ? divisor : 1)) {}

    // Row i into out (w values).
    void row(std::uint32_t i, std::int32_t* out) const;
    // The narrow case's weighted sums eight columns at a time from column b,
    // around the centre row c; returns the first column left to row().
    std::uint32_t narrowLanes(const std::uint16_t* c, const std::uint16_t* const a[4], const std::uint16_t* const bb[4],
                              std::int32_t* out) const;
};

// Coring and enhancement in one pass over the detail: each pixel's cored
// detail goes straight into its enhancement.  Either part may run alone.
// The coring and the enhancement of one row, with everything they need
// computed once: the thresholds and gains by level, the global factor and
// whether the quotients provably fit 32 bits.
struct SharpenStage::CoreEnhance {
    using i64 = std::int64_t;

    bool coring = false;
    i64 constant = 0;
    RowVector<i64> thresholdOf;  // by level; empty for a constant threshold
    bool enhancement = false;
    i64 F = 0;
    RowVector<i64> gainOf;       // by level
    bool narrow = false;
    UnsignedDivider byDivisor, byGlobal;
    i64 divisor = 1, globalDivisor = 1;
    std::uint32_t halfD = 0, halfG = 0;
    // The narrow case's tables in 32 bits: the thresholds limited to
    // -2^31 .. 65535 (the same coring of a detail value of at most 65535 in
    // size), the gains as they are (they fit there).
    RowVector<std::int32_t> threshold32, gain32;

    // D: the detail row, cored in place when there is no enhancement; L: the
    // level row; from: the luma before, Y: the luma after the enhancement.
    void apply(std::int32_t* D, const std::uint16_t* L, const std::uint16_t* from, std::uint16_t* Y,
               std::uint32_t w) const;

    // Coring and enhancement of the narrow case eight pixels at a time on
    // fresh detail (at most 65535 in size): the thresholds and gains looked
    // up one by one, the coring and the two quotients on 32-bit lanes, the
    // quotients as magnitudes with their signs apart.  Each product's magnitude
    // plus the half divisor stays below 2^32 (what narrow establishes), and
    // a second quotient past 65536 moves the luma past its range either
    // way.  Returns the first column left to the scalar loop.
    std::uint32_t applyNarrow(const std::int32_t* D, const std::uint16_t* L, const std::uint16_t* from,
                              std::uint16_t* Y, std::uint32_t w) const;
};

}  // namespace rawdev
