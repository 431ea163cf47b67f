/*
 * Sharpens plane 0 in three passes that run calls in order. removeImpulses fills the level plane
 * with plane 0 or a median-filtered copy of it. measureDetail fills the detail plane with a
 * weighted blend of two Laplacians of the level plane. coreAndEnhance moves each detail value
 * toward zero by a level-chosen threshold, scales it and adds it to plane 0. setup must run first,
 * since it fixes k_ and the entry.
 */
#include "SharpenStage.h"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <limits>
#include <new>
#include <vector>

#include "FastDivide.h"
#include "RowThreads.h"

namespace rawdev {

namespace {

using i64 = std::int64_t;

constexpr i64 kI64Max = std::numeric_limits<i64>::max();
constexpr i64 kI64Min = std::numeric_limits<i64>::min();
constexpr i64 kI32Max = std::numeric_limits<std::int32_t>::max();

// Products of parameter-block values can pass 64 bits in the worst case;
// they saturate instead of wrapping.
inline i64 satMul(i64 a, i64 b) {
    i64 r;
    // On overflow the operands' signs give the sign of the true product, so -3 times a huge
    // positive value gives kI64Min.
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
    // Half the divisor is added in the direction of x's sign before the truncating division: x =
    // 7, d = 2 gives 8 / 2 = 4, and x = -7 gives -4.
    const i64 n = x > 0 ? satAdd(x, d / 2) : satAdd(x, -(d / 2));
    if (n >= INT32_MIN && n <= INT32_MAX && d <= INT32_MAX)
        return static_cast<std::int32_t>(n) / static_cast<std::int32_t>(d);
    return n / d;
}

inline int clip16(i64 v) { return v <= 0 ? 0 : v >= 65535 ? 65535 : static_cast<int>(v); }

inline std::int32_t asSigned(std::uint32_t v) { return static_cast<std::int32_t>(v); }

// Largest absolute value among sixteen slopes, at least 1.
i64 largestSlope(const std::int16_t* slopes) {
    i64 m = 1;
    for (int n = 0; n < 16; ++n) {
        const i64 a = slopes[n] < 0 ? -i64(slopes[n]) : i64(slopes[n]);
        if (a > m) m = a;
    }
    return m;
}

// The Laplacian of operator mode m at (i, j), divided by 4 to the nearest.
inline i64 laplacian(std::uint16_t* const* L, i64 i, i64 j, unsigned mode) {
    const i64 s = mode < 2 ? 2 : 1;
    const bool diagonal = mode == 0 || mode == 2;
    i64 around;
    if (diagonal)
        around = i64(L[i - s][j - s]) + L[i - s][j + s] + L[i + s][j - s] + L[i + s][j + s];
    else
        around = i64(L[i - s][j]) + L[i + s][j] + L[i][j - s] + L[i][j + s];
    const i64 lap = (4 * i64(L[i][j]) - around) * 64;
    return lap > 0 ? (lap + 128) / 256 : (lap - 128) / 256;
}

// Median of five values (a sorting network's middle output).
inline std::uint16_t median5of(std::uint16_t a, std::uint16_t b, std::uint16_t c, std::uint16_t d, std::uint16_t e) {
    auto sort2 = [](std::uint16_t& x, std::uint16_t& y) {
        const std::uint16_t lo = x < y ? x : y, hi = x < y ? y : x;
        x = lo;
        y = hi;
    };
    sort2(a, b);
    sort2(d, e);
    sort2(a, d);  // a: the smallest of a, b, d, e, out
    sort2(b, e);  // e: the largest of them, out
    // a and e now hold the smallest and the largest of four values, and neither can be the median
    // of five; the median of b, c and d remains, and the three swaps below leave it in c.
    sort2(b, c);
    sort2(c, d);
    sort2(b, c);
    return c;
}

// The four samples of a Laplacian operator around (i, j): rows and column
// offsets for mode m.
struct Operator {
    int rows[4];
    int cols[4];
};

Operator operatorOf(unsigned mode) {
    // Modes 0 and 1 reach two pixels away and modes 2 and 3 reach one. Modes 0 and 2 take the
    // diagonal neighbours; modes 1 and 3 take the neighbours above, below, left and right.
    const int s = mode < 2 ? 2 : 1;
    if (mode == 0 || mode == 2) return {{-s, -s, s, s}, {-s, s, -s, s}};
    return {{-s, s, 0, 0}, {0, 0, -s, s}};
}

// (4 x centre - around) / 4 to the nearest, halves away from zero: 32 bits
// hold (4 x 65535) x 64.
inline std::int32_t quarterRounded(std::int32_t centre, std::int32_t around) {
    // Multiplying by 64 and dividing by 256 with a half of 128 rounds a quarter: centre 100 and
    // around 390 give 640, then (640 + 128) / 256 = 3.
    const std::int32_t lap = (4 * centre - around) * 64;
    return lap > 0 ? (lap + 128) / 256 : (lap - 128) / 256;
}

// nearest(x / d) of the sharpen steps for |x| + d/2 < 2^32.
inline std::int64_t nearestBy(std::int64_t x, const UnsignedDivider& div, std::uint32_t halfD) {
    // A negative x is divided as its magnitude and then negated: x = -7 with divisor 2 and halfD 1
    // gives -(8 / 2) = -4.
    return x > 0 ? std::int64_t(div(static_cast<std::uint32_t>(x) + halfD))
                 : -std::int64_t(div(static_cast<std::uint32_t>(-x) + halfD));
}

}  // namespace

SharpenStage::~SharpenStage() { freePlanes(); }

void SharpenStage::freePlanes() {
    delete level_;
    level_ = nullptr;
    delete detail_;
    detail_ = nullptr;
}

Result SharpenStage::setup(const void* parameters) {
    if (!parameters) return kFailure;
    const auto* params = static_cast<const SharpenParams*>(parameters);
    if (!params->entry || !params->gains || params->gains[0] == 0) return kFailure;
    const double g0 = params->gains[0];
    k_[0] = 64;
    for (int i = 1; i < 5; ++i) {
        // Each gain becomes its ratio to gains[0] in 64ths, rounded: gains 2 and 3 give 96.5,
        // stored as 96. Ratios past the 32-bit limit are stored as that limit.
        const double k = 64.0 * params->gains[i] / g0 + 0.5;
        k_[i] = k >= double(kI32Max) ? std::int32_t(kI32Max) : static_cast<std::int32_t>(k);
    }
    entry_ = params->entry;
    return kOk;
}

Result SharpenStage::run() {
    if (!entry_) return kBadArgument;
    Result r = acquireInput();
    if (r != kOk) return r;
    // Divisors of the parameter block are checked before anything changes.
    const SharpenEntry& e = *entry_;
    if (e.weightA + e.weightB == 0 || e.levelGainDivisor == 0 || e.globalDivisor == 0 ||
        e.globalSecondDivisor() == 0)
        return kFailure;

    r = removeImpulses();
    if (r == kOk) r = progressStep();
    if (r == kOk) r = measureDetail();
    if (r == kOk) r = progressStep();
    if (r == kOk) r = coreAndEnhance(true, true);  // the coring and the enhancement
    if (r == kOk) r = progressStep();
    // The planes are freed on every path past the checks, including a failing pass.
    freePlanes();
    return r;
}

std::uint16_t SharpenStage::median5(std::uint32_t i, std::uint32_t j) const {
    std::uint16_t* const* Y = planes_[0];
    // Insertion sort of the centre and its four diagonal neighbours leaves their median in v[2]. i
    // and j must lie at least one pixel away from every edge.
    std::uint16_t v[5] = {Y[i][j], Y[i - 1][j - 1], Y[i - 1][j + 1], Y[i + 1][j - 1], Y[i + 1][j + 1]};
    for (int a = 1; a < 5; ++a)
        for (int b = a; b > 0 && v[b - 1] > v[b]; --b) {
            const std::uint16_t t = v[b];
            v[b] = v[b - 1];
            v[b - 1] = t;
        }
    return v[2];
}

Result SharpenStage::removeImpulses() {
    if (!entry_ || !image_ || !planes_ || !planes_[0] || width_ == 0 || height_ == 0) return kFailure;
    const SharpenEntry& e = *entry_;
    // Mode 0 copies plane 0 into the level plane unchanged. Modes 1 to 3 filter impulses and
    // differ only in where the filtered rows end up.
    if (e.impulseMode > 3) return kBadArgument;
    delete level_;
    level_ = new (std::nothrow) WorkPlane16;
    if (!level_) return kNoMemory;
    Result r = level_->create(width_, height_);
    if (r != kOk) {
        delete level_;
        level_ = nullptr;
        return r;
    }
    // The filter below writes neither the outer rows nor the outer columns, so those keep the
    // cleared value.
    level_->clear();

    std::uint16_t* const* Y = planes_[0];
    std::uint16_t** level = level_->rowTable();
    const std::uint32_t w = width_, h = height_;
    auto copyRows = [&](std::uint16_t* const* from, std::uint16_t* const* to) {
        parallelRows(0, h, [&](std::uint32_t i0, std::uint32_t i1) {
            for (std::uint32_t i = i0; i < i1; ++i) std::memcpy(to[i], from[i], std::size_t(w) * 2);
        });
    };
    if (e.impulseMode == 0) {
        copyRows(Y, level);
        // This path takes its one progress step here, as the filtering path does after it filters.
        return progressStep();
    }

    // The limit of every deviation 0-65535: I_k for the first k with c < D_(k+1), else I9.
    std::vector<std::uint16_t> limitOf;
    try {
        limitOf.resize(65536);
    } catch (const std::bad_alloc&) {
        return kNoMemory;
    }
    // Precomputing the limit of all 65536 deviations replaces up to nine comparisons per pixel.
    // With deviation[0] = 100 and deviation[1] = 200, a deviation of 150 takes impulseLimit[1].
    for (std::uint32_t c = 0; c < 65536; ++c) {
        std::uint16_t limit = e.impulseLimit[9];
        for (int k = 0; k < 9; ++k)
            if (c < e.deviation[k]) {
                limit = e.impulseLimit[k];
                break;
            }
        limitOf[c] = limit;
    }
    if (h >= 3)
        parallelRows(1, h - 1, [&](std::uint32_t i0, std::uint32_t i1) {
            for (std::uint32_t i = i0; i < i1; ++i) {
                const std::uint16_t *up = Y[i - 1], *mid = Y[i], *down = Y[i + 1];
                std::uint16_t* out = level[i];
                for (std::uint32_t j = 1; j + 1 < w; ++j) {
                    const int around =
                        up[j - 1] + up[j] + up[j + 1] + mid[j - 1] + mid[j + 1] + down[j - 1] + down[j] + down[j + 1];
                    // m is the rounded mean of the eight neighbours: a sum of 803 gives 100. c is
                    // the centre's distance from m, and the centre is replaced by the median only
                    // when that distance is below its limit.
                    const int m = (around + 4) >> 3;
                    const int c = mid[j] > m ? mid[j] - m : m - mid[j];
                    out[j] =
                        c < limitOf[c] ? median5of(mid[j], up[j - 1], up[j + 1], down[j - 1], down[j + 1]) : mid[j];
                }
            }
        });
    r = progressStep();
    if (r != kOk) return r;

    if (e.impulseMode == 1) {
        // The filtered rows become plane 0; the old rows serve as the level plane.
        std::uint16_t** old = planes_[0];
        // Swapping the row tables moves the filtered rows into plane 0 without copying a pixel.
        planes_[0] = level_->rowTable();
        level_->setRows(old);
    } else if (e.impulseMode == 3) {
        copyRows(level, planes_[0]);
    }
    return kOk;
}

Result SharpenStage::measureDetail() {
    if (!entry_ || !level_ || !level_->rows()) return kFailure;
    const SharpenEntry& e = *entry_;
    const i64 divisor = i64(e.weightA) + e.weightB;
    if (divisor == 0) return kFailure;
    delete detail_;
    detail_ = new (std::nothrow) Plane32;
    if (!detail_) return kNoMemory;
    const Result r = detail_->create(width_, height_);
    if (r != kOk) {
        delete detail_;
        detail_ = nullptr;
        return r;
    }
    detail_->clear();

    const std::uint16_t* const* L = level_->rowTable();
    std::uint32_t** detail = detail_->rowTable();
    const std::uint32_t w = width_, h = height_;
    // b is the operators' reach, which is 1 only when both modes sample adjacent pixels. Detail
    // within b of an edge stays 0 from the clear. A plane no larger than 2b in either direction
    // keeps all zeros.
    const std::uint32_t b = (e.modeA >= 2 && e.modeB >= 2) ? 1 : 2;
    if (h <= 2 * b || w <= 2 * b) return kOk;
    const Operator A = operatorOf(e.modeA), B = operatorOf(e.modeB);
    const i64 tA = e.weightA, tB = e.weightB;
    const std::uint32_t half = static_cast<std::uint32_t>(divisor / 2);
    // |Laplacian / 4| <= 65535: the weighted sum fits 32 bits while
    // (tA + tB) x 65535 + half does.
    const bool narrow = divisor * 65535 + half <= 2147483647;
    // With weights 3 and 1, the divisor is 4 and half is 2, so a blend of 10 becomes div(12) = 3.
    const UnsignedDivider div(static_cast<std::uint32_t>(divisor));
    parallelRows(b, h - b, [&](std::uint32_t i0, std::uint32_t i1) {
        for (std::uint32_t i = i0; i < i1; ++i) {
            const std::uint16_t* c = L[i];
            const std::uint16_t* a[4];
            const std::uint16_t* bb[4];
            for (int n = 0; n < 4; ++n) {
                a[n] = L[i + A.rows[n]];
                bb[n] = L[i + B.rows[n]];
            }
            const int* ac = A.cols;
            const int* bc = B.cols;
            std::uint32_t* out = detail[i];
            for (std::uint32_t j = b; j + b < w; ++j) {
                const std::int32_t lapA = quarterRounded(
                    c[j], std::int32_t(a[0][j + ac[0]]) + a[1][j + ac[1]] + a[2][j + ac[2]] + a[3][j + ac[3]]);
                const std::int32_t lapB = quarterRounded(
                    c[j], std::int32_t(bb[0][j + bc[0]]) + bb[1][j + bc[1]] + bb[2][j + bc[2]] + bb[3][j + bc[3]]);
                std::int32_t value;
                if (narrow) {
                    const std::int32_t num =
                        static_cast<std::int32_t>(tB) * lapB + static_cast<std::int32_t>(tA) * lapA;
                    // A negative sum is divided as its magnitude and then negated, rounding as the
                    // wide path below does.
                    value = num < 0 ? -std::int32_t(div(static_cast<std::uint32_t>(-num) + half))
                                    : std::int32_t(div(static_cast<std::uint32_t>(num) + half));
                } else {
                    const i64 num = tB * lapB + tA * lapA;
                    value = static_cast<std::int32_t>((num + (num < 0 ? -i64(half) : i64(half))) / divisor);
                }
                out[j] = static_cast<std::uint32_t>(value);
            }
        }
    });
    return kOk;
}

Result SharpenStage::coringThresholds(std::int64_t out[kCoringThresholds]) const {
    if (!entry_) return kFailure;
    const SharpenEntry& e = *entry_;
    const i64 gs = e.gainScale;
    // G is the mean of k_[2] and k_[4] rounded up: 64 and 65 give 65.
    const i64 G = (i64(k_[2]) + k_[4] + 1) / 2;
    const i64 k0 = k_[0];
    if (gs == 0 || G == 0 || k0 == 0 || e.coringDivisor == 0) return kFailure;

    const i64 mR = largestSlope(e.redSlope);
    const i64 mG = largestSlope(e.greenSlope);
    const i64 mB = largestSlope(e.blueSlope);
    // The channel's excess over its offset is floored at 0 and capped so that it times the largest
    // slope fits 32 bits: a largest slope of 1000 caps it at 2147483.
    auto excess = [](i64 product, i64 offset, i64 largest) {
        i64 v = product > kI32Max ? kI32Max : product;
        v = v < offset ? 0 : v - offset;
        const i64 cap = kI32Max / largest;
        return v > cap ? cap : v;
    };
    const i64 eR = excess(k_[1] * gs, e.redOffset * G, mR);
    const i64 eG = excess(gs * G, e.greenOffset * k0, mG);
    const i64 eB = excess(k_[3] * gs, e.blueOffset * G, mB);
    for (unsigned n = 0; n < kCoringThresholds; ++n) {
        // Each factor is the excess times the slope for threshold n, over the gain scale times the
        // channel's normaliser, plus a constant. Each division truncates toward zero.
        const i64 fR = eR * e.redSlope[n] / (gs * G) + e.redConstant[n];
        const i64 fG = eG * e.greenSlope[n] / (gs * k0) + e.greenConstant[n];
        const i64 fB = eB * e.blueSlope[n] / (gs * G) + e.blueConstant[n];
        // The product of the three factors and the scale saturates before the division by
        // coringDivisor.
        out[n] = satMul(satMul(satMul(fR, fG), fB), e.coringScale[n]) / e.coringDivisor;
    }
    return kOk;
}

// The coring threshold of every level 0-65535.
static Result coringTable(const SharpenEntry& e, const std::int64_t V[SharpenStage::kCoringThresholds],
                          std::vector<std::int64_t>& out) {
    try {
        out.resize(65536);
    } catch (const std::bad_alloc&) {
        return kNoMemory;
    }
    for (std::uint32_t l = 0; l < 65536; ++l) {
        // k counts the leading coringLevel entries that l reaches. With coringLevel[0] = 1000 and
        // coringLevel[1] = 2000, level 1500 takes V[1]. A level past all nine entries takes V[9].
        unsigned k = 0;
        while (k < 9 && l >= e.coringLevel[k]) ++k;
        out[l] = V[k];
    }
    return kOk;
}

// A detail value moved toward zero by T, kept to 32 bits.
static inline std::int32_t cored(std::int32_t x, std::int64_t T) {
    const i64 a = x < 0 ? -i64(x) : i64(x);
    i64 v;
    // A threshold of 120 moves 500 to 380 and -500 to -380, and sets any magnitude up to 120 to 0.
    // A threshold of -5 moves 10 away from zero, to 15.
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

Result SharpenStage::coreDetail() { return coreAndEnhance(true, false); }

Result SharpenStage::enhance() { return coreAndEnhance(false, true); }

Result SharpenStage::globalFactor(std::int64_t* out) const {
    if (!entry_ || !out) return kFailure;
    const SharpenEntry& e = *entry_;
    const i64 u = k_[0];
    const i64 v = e.globalGainScale;
    if (u == 0 || v == 0 || e.globalSecondDivisor() == 0) return kFailure;
    // Products past 32 bits become the largest unsigned value first.
    auto capped = [](i64 product, i64 cap) {
        const i64 p = product > 0xFFFFFFFFLL ? 0xFFFFFFFFLL : product;
        return p < cap ? p : cap;
    };
    // Each level is the gain times globalGainScale, limited to 0xFFFFFFFF and then to the cap
    // times k_[0]: 96, 10, 200 and 64 give min(960, 12800) = 960.
    const i64 R = capped(k_[1] * v, e.redCap * u);
    const i64 Gg = capped(((i64(k_[2]) + k_[4] + 1) / 2) * v, e.greenCap * u);
    const i64 B = capped(k_[3] * v, e.blueCap * u);
    auto factor = [&](i64 level, i64 threshold, i64 slope, i64 constant) {
        // Continuing that example, a red threshold of 10 leaves 960 - 640 = 320, and a slope of 4
        // adds 320 x 4 / 640 = 2 to the constant.
        i64 over = level - threshold * u;
        if (over < 0) over = 0;
        return over * slope / (v * u) + constant;
    };
    const i64 fB = factor(B, e.blueThreshold, e.blueGlobalSlope, e.blueGlobalConstant);
    const i64 fG = factor(Gg, e.greenThreshold, e.greenGlobalSlope, e.greenGlobalConstant);
    const i64 fR = factor(R, e.redThreshold, e.redGlobalSlope, e.redGlobalConstant);
    *out = satMul(satMul(satMul(i64(e.globalMultiplier), fB), fG), fR) / i64(e.globalSecondDivisor());
    return kOk;
}

// Coring and enhancement in one pass over the detail: each pixel's cored
// detail goes straight into its enhancement.  Either part may run alone.
Result SharpenStage::coreAndEnhance(bool core, bool enhancement) {
    if (!entry_ || !detail_ || !detail_->rows() || !level_ || !level_->rows()) return kFailure;
    if (enhancement && (!planes_ || !planes_[0])) return kFailure;
    const SharpenEntry& e = *entry_;

    // Coring: a constant threshold (mode 0; none when it is 0) or one by level.
    bool coring = false;
    i64 constant = 0;
    std::vector<i64> thresholdOf;
    i64 lowest = 0;  // the most negative threshold, or 0
    if (core) {
        if (e.coringMode == 0) {
            constant = e.coringConstant;
            coring = constant != 0;
        } else {
            i64 V[kCoringThresholds];
            Result r = coringThresholds(V);
            if (r != kOk) return r;
            if ((r = coringTable(e, V, thresholdOf)) != kOk) return r;
            coring = true;
            // The most negative threshold is kept because coring with it grows a detail magnitude
            // by its size, which the bound below allows for.
            for (i64 v : V) lowest = std::min(lowest, v);
        }
    }

    // Enhancement: the gain J of every level, and the global factor F.
    i64 F = 0;
    std::vector<i64> gainOf;
    i64 largestGain = 0;
    if (enhancement) {
        if (e.levelGainDivisor == 0 || e.globalDivisor == 0) return kFailure;
        const Result r = globalFactor(&F);
        if (r != kOk) return r;
        try {
            gainOf.resize(65536);
        } catch (const std::bad_alloc&) {
            return kNoMemory;
        }
        const i64 divisor = e.levelGainDivisor, limit = e.levelGainLimit;
        for (std::uint32_t l = 0; l < 65536; ++l) {
            // n counts the first six enhanceLevel entries that l reaches, and becomes 7 when l
            // also reaches the seventh, giving segments 0 to 7 of levelSlope and levelOffset.
            unsigned n = 0;
            while (n < 6 && l >= e.enhanceLevel[n]) ++n;
            if (n == 6 && l >= e.enhanceLevel[6]) n = 7;
            // Worked example: l = 16384, slope 2, divisor 4 and offset 264 give 16384 x 2 x 4 /
            // 32768 = 4 plus (264 - 256) x 4 / 32 = 1, so J = 5.
            i64 J =
                nearest(i64(l) * e.levelSlope[n] * divisor, 32768) + nearest((e.levelOffset[n] - 256) * divisor, 32);
            if (J > limit) J = limit;  // signed: a negative gain stays negative
            gainOf[l] = J;
            largestGain = std::max(largestGain, J < 0 ? -J : J);
        }
    }

    // 32-bit quotients where they provably fit.  A detail value fresh from
    // the measurement is at most 65535 in size; a negative threshold can
    // enlarge it.  (Alone, the enhancement cannot know what the detail holds.)
    const i64 largestDetail = std::min<i64>(kI32Max, 65535 - lowest);
    const std::uint32_t halfD = e.levelGainDivisor / 2, halfG = e.globalDivisor / 2;
    // (Saturated: bounds past 64 bits only have to fail the test below.)
    const i64 first = satAdd(satMul(largestGain, largestDetail), halfD);
    const i64 firstQuotient = first / (e.levelGainDivisor ? e.levelGainDivisor : 1);
    const i64 second = satAdd(satMul(F < 0 ? -F : F, firstQuotient), halfG);
    // The 32-bit dividers serve only when every intermediate, from J x x plus half the divisor to
    // F times that quotient plus half the global divisor, fits unsigned 32 bits.
    const bool narrow = core && largestGain <= kI32Max && first <= 0xFFFFFFFFLL && (F < 0 ? -F : F) <= kI32Max &&
                        firstQuotient <= kI32Max && second <= 0xFFFFFFFFLL;
    // A zero divisor becomes 1 only so the dividers can be built while enhancement is off; the
    // enhancement path refuses zero divisors above.
    const UnsignedDivider byDivisor(e.levelGainDivisor ? e.levelGainDivisor : 1);
    const UnsignedDivider byGlobal(e.globalDivisor ? e.globalDivisor : 1);
    const i64 divisor = e.levelGainDivisor, globalDivisor = e.globalDivisor;

    const std::uint32_t w = width_, h = height_;
    std::uint32_t** detail = detail_->rowTable();
    const std::uint16_t* const* level = level_->rowTable();
    std::uint16_t** luma = enhancement ? planes_[0] : nullptr;
    parallelRows(0, h, [&](std::uint32_t i0, std::uint32_t i1) {
        for (std::uint32_t i = i0; i < i1; ++i) {
            std::uint32_t* D = detail[i];
            const std::uint16_t* L = level[i];
            std::uint16_t* Y = luma ? luma[i] : nullptr;
            for (std::uint32_t j = 0; j < w; ++j) {
                std::int32_t x = static_cast<std::int32_t>(D[j]);
                if (coring) {
                    // The threshold table is indexed by the level-plane value of the same pixel;
                    // mode 0 uses the one constant.
                    x = cored(x, thresholdOf.empty() ? constant : thresholdOf[L[j]]);
                    // With enhancement on, the cored value feeds only the sum below, and the
                    // detail plane keeps the measured value.
                    if (!enhancement) D[j] = static_cast<std::uint32_t>(x);
                }
                if (!enhancement) continue;
                const i64 J = gainOf[L[j]];
                i64 d;
                if (narrow) {
                    // Two rounded divisions run in turn. J = 5, x = 100 and divisor 4 give 125. F
                    // = 3 and global divisor 2 then give 187.5, rounded to 188, which is added to
                    // the pixel and clipped to 0-65535.
                    d = nearestBy(J * x, byDivisor, halfD);
                    d = nearestBy(F * d, byGlobal, halfG);
                } else {
                    d = nearest(satMul(J, x), divisor);
                    d = nearest(satMul(F, d), globalDivisor);
                }
                Y[j] = static_cast<std::uint16_t>(clip16(satAdd(Y[j], d)));
            }
        }
    });
    return kOk;
}

}  // namespace rawdev
