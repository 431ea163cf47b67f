#include "SharpenStage.h"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <limits>
#include <new>
#include <vector>

#include "FastDivide.h"
#include "RowPieces.h"
#include "RowThreads.h"
#include "Simd16.h"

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

// Largest absolute value among sixteen slopes, at least 1.
i64 largestSlope(const std::int16_t* slopes) {
    i64 m = 1;
    for (int n = 0; n < 16; ++n) {
        const i64 a = slopes[n] < 0 ? -i64(slopes[n]) : i64(slopes[n]);
        if (a > m) m = a;
    }
    return m;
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
    sort2(b, c);
    sort2(c, d);
    sort2(b, c);
    return c;
}

// The impulse filter on eight pixels mid[0 .. 7] (their neighbours in the rows
// up and down): where a pixel's deviation c from the mean of its eight
// neighbours is below the limit of c, the median of the pixel and its four
// diagonal neighbours, else the pixel.
__m128i impulseFilter(const SharpenEntry& e, const std::uint16_t* up, const std::uint16_t* mid,
                      const std::uint16_t* down) {
    using simd::load;
    const __m128i one = simd::weights(1, 1);
    // The neighbours' sum + 4, with their 8 x 32768 added back.
    simd::Sums s = simd::constant(8 * 32768 + 4);
    simd::add(s, load(up - 1), load(up), one);
    simd::add(s, load(up + 1), load(mid - 1), one);
    simd::add(s, load(mid + 1), load(down - 1), one);
    simd::add(s, load(down), load(down + 1), one);
    const __m128i C = simd::loadRaw(mid);
    const simd::Sums centre = simd::widen(C);
    auto deviation = [](__m128i c, __m128i sum) {
        const __m128i d = _mm_sub_epi32(c, _mm_srai_epi32(sum, 3));
        const __m128i sign = _mm_srai_epi32(d, 31);
        return _mm_sub_epi32(_mm_xor_si128(d, sign), sign);
    };
    const __m128i c = simd::clipTo16(deviation(centre.lo, s.lo), deviation(centre.hi, s.hi));
    // The limit: I_k for the first k with c < D_(k+1), else I9.
    const __m128i ones = _mm_set1_epi32(-1);
    auto below = [&](__m128i a, __m128i b) {  // a < b, unsigned
        return _mm_xor_si128(_mm_cmpeq_epi16(_mm_subs_epu16(b, a), _mm_setzero_si128()), ones);
    };
    __m128i limit = _mm_set1_epi16(static_cast<short>(e.impulseLimit[9]));
    for (int k = 8; k >= 0; --k)
        limit = simd::select(below(c, _mm_set1_epi16(static_cast<short>(e.deviation[k]))),
                             _mm_set1_epi16(static_cast<short>(e.impulseLimit[k])), limit);
    // The median of five by the network of median5of, on signed lanes.
    const __m128i bias = _mm_set1_epi16(-32768);
    __m128i a = _mm_xor_si128(C, bias), b = _mm_xor_si128(simd::loadRaw(up - 1), bias),
            m = _mm_xor_si128(simd::loadRaw(up + 1), bias), d = _mm_xor_si128(simd::loadRaw(down - 1), bias),
            f = _mm_xor_si128(simd::loadRaw(down + 1), bias);
    auto sort2 = [](__m128i& x, __m128i& y) {
        const __m128i lo = _mm_min_epi16(x, y);
        y = _mm_max_epi16(x, y);
        x = lo;
    };
    sort2(a, b);
    sort2(d, f);
    sort2(a, d);
    sort2(b, f);
    sort2(b, m);
    sort2(m, d);
    sort2(b, m);
    return simd::select(below(c, limit), _mm_xor_si128(m, bias), C);
}

// The four samples of a Laplacian operator around (i, j): rows and column
// offsets for mode m.
struct Operator {
    int rows[4];
    int cols[4];
};

Operator operatorOf(unsigned mode) {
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

    // The steps measure, core and enhance go in one pass without the detail
    // plane; in impulse mode 3 that pass reads the luma from the level plane
    // instead of a copy of it in plane 0, which is made only when the run
    // stops before the pass.
    const bool copyDeferred = e.impulseMode == 3;
    r = filterImpulses(!copyDeferred);
    bool copied = !copyDeferred || r != kOk;  // stopped at or before its own step: nothing to copy
    if (r == kOk) r = progressStep();
    if (r == kOk) r = progressStep();
    if (r == kOk) {
        r = sharpenLuma(copyDeferred);
        copied = true;
    }
    if (!copied) copyLevelToLuma();
    if (r == kOk) r = progressStep();
    freePlanes();
    return r;
}

std::uint16_t SharpenStage::median5(std::uint32_t i, std::uint32_t j) const {
    std::uint16_t* const* Y = planes_[0];
    std::uint16_t v[5] = {Y[i][j], Y[i - 1][j - 1], Y[i - 1][j + 1], Y[i + 1][j - 1], Y[i + 1][j + 1]};
    for (int a = 1; a < 5; ++a)
        for (int b = a; b > 0 && v[b - 1] > v[b]; --b) {
            const std::uint16_t t = v[b];
            v[b] = v[b - 1];
            v[b - 1] = t;
        }
    return v[2];
}

Result SharpenStage::removeImpulses() { return filterImpulses(true); }

void SharpenStage::copyLevelToLuma() {
    std::uint16_t* const* from = level_->rowTable();
    std::uint16_t* const* to = planes_[0];
    const std::size_t bytes = std::size_t(width_) * 2;
    parallelRows(0, height_, [&](std::uint32_t i0, std::uint32_t i1) {
        for (std::uint32_t i = i0; i < i1; ++i) std::memcpy(to[i], from[i], bytes);
    });
}

Result SharpenStage::filterImpulses(bool copyLevel) {
    if (!entry_ || !image_ || !planes_ || !planes_[0] || width_ == 0 || height_ == 0) return kFailure;
    const SharpenEntry& e = *entry_;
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
        return progressStep();
    }

    // The limit of every deviation 0-65535: I_k for the first k with c < D_(k+1), else I9.
    std::vector<std::uint16_t> limitOf;
    try {
        limitOf.resize(65536);
    } catch (const std::bad_alloc&) {
        return kNoMemory;
    }
    for (std::uint32_t c = 0; c < 65536; ++c) {
        std::uint16_t limit = e.impulseLimit[9];
        for (int k = 0; k < 9; ++k)
            if (c < e.deviation[k]) {
                limit = e.impulseLimit[k];
                break;
            }
        limitOf[c] = limit;
    }
    // The filtered plane's border stays 0: its first and last rows and columns.
    parallelPieces(0, h, 16, [&](std::uint32_t i0, std::uint32_t i1) {
        for (std::uint32_t i = i0; i < i1; ++i) {
            if (i == 0 || i + 1 >= h || w < 3) {
                std::memset(level[i], 0, std::size_t(w) * 2);
                continue;
            }
            level[i][0] = 0;
            level[i][w - 1] = 0;
            const std::uint16_t *up = Y[i - 1], *mid = Y[i], *down = Y[i + 1];
            std::uint16_t* out = level[i];
            std::uint32_t j = 1;
            for (; j + 9 <= w; j += 8) simd::store(out + j, impulseFilter(e, up + j, mid + j, down + j));
            for (; j + 1 < w; ++j) {
                const int around =
                    up[j - 1] + up[j] + up[j + 1] + mid[j - 1] + mid[j + 1] + down[j - 1] + down[j] + down[j + 1];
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
        planes_[0] = level_->rowTable();
        level_->setRows(old);
    } else if (e.impulseMode == 3 && copyLevel) {
        copyRows(level, planes_[0]);
    }
    return kOk;
}

// The detail of one row: the weighted Laplacians of the level plane, 0
// outside rows and columns b .. size - b - 1.
struct SharpenStage::DetailRows {
    const std::uint16_t* const* L;
    std::uint32_t w, h, b;
    Operator A, B;
    std::int64_t tA, tB, divisor;
    std::uint32_t half;
    bool narrow;  // the weighted sum in 32 bits
    UnsignedDivider div;

    DetailRows(const SharpenEntry& e, const std::uint16_t* const* level, std::uint32_t width, std::uint32_t height)
        : L(level),
          w(width),
          h(height),
          b((e.modeA >= 2 && e.modeB >= 2) ? 1 : 2),
          A(operatorOf(e.modeA)),
          B(operatorOf(e.modeB)),
          tA(e.weightA),
          tB(e.weightB),
          divisor(i64(e.weightA) + e.weightB),
          half(static_cast<std::uint32_t>(divisor / 2)),
          // |Laplacian / 4| <= 65535: the weighted sum fits 32 bits while
          // (tA + tB) x 65535 + half does.
          narrow(divisor * 65535 + half <= 2147483647),
          div(static_cast<std::uint32_t>(divisor ? divisor : 1)) {}

    void row(std::uint32_t i, std::int32_t* out) const {
        std::memset(out, 0, std::size_t(w) * 4);
        if (h <= 2 * b || w <= 2 * b || i < b || i + b >= h) return;
        const std::uint16_t* c = L[i];
        const std::uint16_t* a[4];
        const std::uint16_t* bb[4];
        for (int n = 0; n < 4; ++n) {
            a[n] = L[i + A.rows[n]] + A.cols[n];
            bb[n] = L[i + B.rows[n]] + B.cols[n];
        }
        std::uint32_t j = b;
        if (narrow) {
            // The weights are below 2^15 each: the products go through
            // 16-bit halves of the Laplacians, lap = high x 2^15 + low.
            const __m128i weights = simd::weights(int(tB), int(tA));
            const __m128i halfV = _mm_set1_epi32(int(half)), low15 = _mm_set1_epi32(0x7FFF);
            auto lap = [&](const std::uint16_t* const* n, std::uint32_t x) {
                // (4 x centre - the four) x 64, divided by 256 to the nearest.
                simd::Sums s = simd::constant(0);
                simd::add(s, simd::load(c + x), simd::load(n[0] + x), simd::weights(4, -1));
                simd::add(s, simd::load(n[1] + x), simd::load(n[2] + x), simd::weights(-1, -1));
                simd::add(s, simd::load(n[3] + x), _mm_setzero_si128(), simd::weights(-1, 0));
                return simd::Sums{simd::div256(_mm_slli_epi32(s.lo, 6)), simd::div256(_mm_slli_epi32(s.hi, 6))};
            };
            for (; j + 8 + b <= w; j += 8) {
                const simd::Sums la = lap(a, j), lb = lap(bb, j);
                auto weighted = [&](__m128i lapB, __m128i lapA) {
                    const __m128i low = _mm_packs_epi32(_mm_and_si128(lapB, low15), _mm_and_si128(lapA, low15));
                    const __m128i high = _mm_packs_epi32(_mm_srai_epi32(lapB, 15), _mm_srai_epi32(lapA, 15));
                    // Lanes pair (lapB, lapA) per sample.
                    const __m128i lo = _mm_unpacklo_epi16(low, _mm_srli_si128(low, 8));
                    const __m128i hi = _mm_unpacklo_epi16(high, _mm_srli_si128(high, 8));
                    const __m128i num = _mm_add_epi32(_mm_slli_epi32(_mm_madd_epi16(hi, weights), 15),
                                                      _mm_madd_epi16(lo, weights));
                    // To the nearest, halves away from zero.
                    const __m128i sign = _mm_srai_epi32(num, 31);
                    const __m128i magnitude = _mm_add_epi32(_mm_sub_epi32(_mm_xor_si128(num, sign), sign), halfV);
                    return _mm_sub_epi32(_mm_xor_si128(div(magnitude), sign), sign);
                };
                _mm_storeu_si128(reinterpret_cast<__m128i*>(out + j), weighted(lb.lo, la.lo));
                _mm_storeu_si128(reinterpret_cast<__m128i*>(out + j + 4), weighted(lb.hi, la.hi));
            }
        }
        for (; j + b < w; ++j) {
            const std::int32_t lapA =
                quarterRounded(c[j], std::int32_t(a[0][j]) + a[1][j] + a[2][j] + a[3][j]);
            const std::int32_t lapB =
                quarterRounded(c[j], std::int32_t(bb[0][j]) + bb[1][j] + bb[2][j] + bb[3][j]);
            if (narrow) {
                const std::int32_t num = static_cast<std::int32_t>(tB) * lapB + static_cast<std::int32_t>(tA) * lapA;
                out[j] = num < 0 ? -std::int32_t(div(static_cast<std::uint32_t>(-num) + half))
                                 : std::int32_t(div(static_cast<std::uint32_t>(num) + half));
            } else {
                const i64 num = tB * lapB + tA * lapA;
                out[j] = static_cast<std::int32_t>((num + (num < 0 ? -i64(half) : i64(half))) / divisor);
            }
        }
    }
};

Result SharpenStage::measureDetail() {
    if (!entry_ || !level_ || !level_->rows()) return kFailure;
    const SharpenEntry& e = *entry_;
    if (i64(e.weightA) + e.weightB == 0) return kFailure;
    delete detail_;
    detail_ = new (std::nothrow) Plane32;
    if (!detail_) return kNoMemory;
    const Result r = detail_->create(width_, height_);
    if (r != kOk) {
        delete detail_;
        detail_ = nullptr;
        return r;
    }
    const DetailRows rows(e, level_->rowTable(), width_, height_);
    std::uint32_t** detail = detail_->rowTable();
    parallelRows(0, height_, [&](std::uint32_t i0, std::uint32_t i1) {
        for (std::uint32_t i = i0; i < i1; ++i) rows.row(i, reinterpret_cast<std::int32_t*>(detail[i]));
    });
    return kOk;
}

Result SharpenStage::coringThresholds(std::int64_t out[kCoringThresholds]) const {
    if (!entry_) return kFailure;
    const SharpenEntry& e = *entry_;
    const i64 gs = e.gainScale;
    const i64 G = (i64(k_[2]) + k_[4] + 1) / 2;
    const i64 k0 = k_[0];
    if (gs == 0 || G == 0 || k0 == 0 || e.coringDivisor == 0) return kFailure;

    const i64 mR = largestSlope(e.redSlope);
    const i64 mG = largestSlope(e.greenSlope);
    const i64 mB = largestSlope(e.blueSlope);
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
        const i64 fR = eR * e.redSlope[n] / (gs * G) + e.redConstant[n];
        const i64 fG = eG * e.greenSlope[n] / (gs * k0) + e.greenConstant[n];
        const i64 fB = eB * e.blueSlope[n] / (gs * G) + e.blueConstant[n];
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
    const i64 R = capped(k_[1] * v, e.redCap * u);
    const i64 Gg = capped(((i64(k_[2]) + k_[4] + 1) / 2) * v, e.greenCap * u);
    const i64 B = capped(k_[3] * v, e.blueCap * u);
    auto factor = [&](i64 level, i64 threshold, i64 slope, i64 constant) {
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
// The coring and the enhancement of one row, with everything they need
// computed once: the thresholds and gains by level, the global factor and
// whether the quotients provably fit 32 bits.
struct SharpenStage::CoreEnhance {
    bool coring = false;
    i64 constant = 0;
    std::vector<i64> thresholdOf;  // by level; empty for a constant threshold
    bool enhancement = false;
    i64 F = 0;
    std::vector<i64> gainOf;       // by level
    bool narrow = false;
    UnsignedDivider byDivisor, byGlobal;
    i64 divisor = 1, globalDivisor = 1;
    std::uint32_t halfD = 0, halfG = 0;
    // The narrow case's tables in 32 bits: the thresholds limited to
    // -2^31 .. 65535 (the same coring of a detail value of at most 65535 in
    // size), the gains as they are (they fit there).
    std::vector<std::int32_t> threshold32, gain32;

    // D: the detail row, cored in place when there is no enhancement; L: the
    // level row; from: the luma before, Y: the luma after the enhancement.
    void apply(std::int32_t* D, const std::uint16_t* L, const std::uint16_t* from, std::uint16_t* Y,
               std::uint32_t w) const {
        std::uint32_t j = 0;
        if (narrow && enhancement) j = applyNarrow(D, L, from, Y, w);
        for (; j < w; ++j) {
            std::int32_t x = D[j];
            if (coring) {
                x = cored(x, thresholdOf.empty() ? constant : thresholdOf[L[j]]);
                if (!enhancement) D[j] = x;
            }
            if (!enhancement) continue;
            const i64 J = gainOf[L[j]];
            i64 d;
            if (narrow) {
                // J, F and the first quotient are within 32 bits here.
                d = nearestBy(std::int64_t(std::int32_t(J)) * x, byDivisor, halfD);
                d = nearestBy(std::int64_t(std::int32_t(F)) * std::int32_t(d), byGlobal, halfG);
            } else {
                d = nearest(satMul(J, x), divisor);
                d = nearest(satMul(F, d), globalDivisor);
            }
            Y[j] = static_cast<std::uint16_t>(clip16(satAdd(from[j], d)));
        }
    }

    // Coring and enhancement of the narrow case eight pixels at a time on
    // fresh detail (at most 65535 in size): the thresholds and gains looked
    // up one by one, the coring and the two quotients on 32-bit lanes, the
    // quotients as magnitudes with their signs apart.  Each product's magnitude
    // plus the half divisor stays below 2^32 (what narrow establishes), and
    // a second quotient past 65536 moves the luma past its range either
    // way.  Returns the first column left to the scalar loop.
    std::uint32_t applyNarrow(const std::int32_t* D, const std::uint16_t* L, const std::uint16_t* from,
                              std::uint16_t* Y, std::uint32_t w) const {
        const __m128i hD = _mm_set1_epi32(static_cast<int>(halfD)), hG = _mm_set1_epi32(static_cast<int>(halfG));
        const std::int32_t f = static_cast<std::int32_t>(F);
        const __m128i signF = _mm_set1_epi32(f < 0 ? -1 : 0);
        const __m128i absF = _mm_set1_epi32(static_cast<int>(f < 0 ? 0u - std::uint32_t(f) : std::uint32_t(f)));
        const __m128i bias = _mm_set1_epi32(INT32_MIN), limit = _mm_set1_epi32(65536);
        auto magnitude = [](__m128i v, __m128i sign) { return _mm_sub_epi32(_mm_xor_si128(v, sign), sign); };
        auto product = [](__m128i a, __m128i b) {  // low 32 bits of a x b, unsigned
            const __m128i even = _mm_mul_epu32(a, b);
            const __m128i odd = _mm_mul_epu32(_mm_srli_epi64(a, 32), _mm_srli_epi64(b, 32));
            return _mm_unpacklo_epi32(_mm_shuffle_epi32(even, _MM_SHUFFLE(0, 0, 2, 0)),
                                      _mm_shuffle_epi32(odd, _MM_SHUFFLE(0, 0, 2, 0)));
        };
        auto four = [&](__m128i X, __m128i J, __m128i before) {
            const __m128i sX = _mm_srai_epi32(X, 31), sJ = _mm_srai_epi32(J, 31);
            const __m128i first = byDivisor(_mm_add_epi32(product(magnitude(X, sX), magnitude(J, sJ)), hD));
            const __m128i sign = _mm_xor_si128(_mm_xor_si128(sX, sJ), signF);
            __m128i second = byGlobal(_mm_add_epi32(product(first, absF), hG));
            // Unsigned min(second, 65536).
            second = simd::select(_mm_cmpgt_epi32(_mm_xor_si128(second, bias), _mm_xor_si128(limit, bias)), limit,
                                  second);
            return _mm_add_epi32(before, magnitude(second, sign));
        };
        // Coring on 32-bit lanes, as cored() for |x| <= 65535 and T limited.
        const __m128i top = _mm_set1_epi32(kI32Max), bottom = _mm_set1_epi32(INT32_MIN), zero = _mm_setzero_si128();
        auto core = [&](__m128i X, __m128i T) {
            const __m128i sX = _mm_srai_epi32(X, 31);
            // Zero where |x| <= T or x = 0.
            const __m128i none = _mm_or_si128(_mm_xor_si128(_mm_cmpgt_epi32(magnitude(X, sX), T), _mm_set1_epi32(-1)),
                                              _mm_cmpeq_epi32(X, zero));
            const __m128i up = simd::select(_mm_cmplt_epi32(T, _mm_sub_epi32(X, top)), top, _mm_sub_epi32(X, T));
            const __m128i down = simd::select(_mm_cmplt_epi32(T, _mm_sub_epi32(bottom, X)), bottom, _mm_add_epi32(X, T));
            return _mm_andnot_si128(none, simd::select(_mm_cmpgt_epi32(X, zero), up, down));
        };
        const std::int32_t* const T32 = threshold32.empty() ? nullptr : threshold32.data();
        const std::int32_t* const J32 = gain32.data();
        const __m128i constantT = _mm_set1_epi32(static_cast<int>(std::max<i64>(INT32_MIN, std::min<i64>(constant, 65535))));
        std::uint32_t j = 0;
        for (; j + 8 <= w; j += 8) {
            const std::uint16_t* l = L + j;
            __m128i X[2], J[2];
            for (unsigned q = 0; q < 2; ++q) {
                const std::uint16_t* k = l + 4 * q;
                X[q] = _mm_loadu_si128(reinterpret_cast<const __m128i*>(D + j + 4 * q));
                if (coring) {
                    const __m128i T = T32 ? _mm_set_epi32(T32[k[3]], T32[k[2]], T32[k[1]], T32[k[0]]) : constantT;
                    X[q] = core(X[q], T);
                }
                J[q] = _mm_set_epi32(J32[k[3]], J32[k[2]], J32[k[1]], J32[k[0]]);
            }
            const simd::Sums before = simd::widen(simd::loadRaw(from + j));
            simd::store(Y + j, simd::clipTo16(four(X[0], J[0], before.lo), four(X[1], J[1], before.hi)));
        }
        return j;
    }
};

Result SharpenStage::prepareCoreEnhance(bool core, bool enhancement, CoreEnhance& ce) const {
    const SharpenEntry& e = *entry_;

    // Coring: a constant threshold (mode 0; none when it is 0) or one by level.
    i64 lowest = 0;  // the most negative threshold, or 0
    if (core) {
        if (e.coringMode == 0) {
            ce.constant = e.coringConstant;
            ce.coring = ce.constant != 0;
        } else {
            i64 V[kCoringThresholds];
            Result r = coringThresholds(V);
            if (r != kOk) return r;
            if ((r = coringTable(e, V, ce.thresholdOf)) != kOk) return r;
            ce.coring = true;
            for (i64 v : V) lowest = std::min(lowest, v);
        }
    }

    // Enhancement: the gain J of every level, and the global factor F.
    i64 largestGain = 0;
    ce.enhancement = enhancement;
    if (enhancement) {
        if (e.levelGainDivisor == 0 || e.globalDivisor == 0) return kFailure;
        const Result r = globalFactor(&ce.F);
        if (r != kOk) return r;
        try {
            ce.gainOf.resize(65536);
        } catch (const std::bad_alloc&) {
            return kNoMemory;
        }
        const i64 divisor = e.levelGainDivisor, limit = e.levelGainLimit;
        for (std::uint32_t l = 0; l < 65536; ++l) {
            unsigned n = 0;
            while (n < 6 && l >= e.enhanceLevel[n]) ++n;
            if (n == 6 && l >= e.enhanceLevel[6]) n = 7;
            i64 J =
                nearest(i64(l) * e.levelSlope[n] * divisor, 32768) + nearest((e.levelOffset[n] - 256) * divisor, 32);
            if (J > limit) J = limit;  // signed: a negative gain stays negative
            ce.gainOf[l] = J;
            largestGain = std::max(largestGain, J < 0 ? -J : J);
        }
    }

    // 32-bit quotients where they provably fit.  A detail value fresh from
    // the measurement is at most 65535 in size; a negative threshold can
    // enlarge it, up to -2^31 after coring.  (Alone, the enhancement cannot
    // know what the detail holds.)
    const i64 F = ce.F;
    const i64 largestDetail = std::min<i64>(kI32Max + 1, 65535 - lowest);
    ce.halfD = e.levelGainDivisor / 2;
    ce.halfG = e.globalDivisor / 2;
    // (Saturated: bounds past 64 bits only have to fail the test below.)
    const i64 first = satAdd(satMul(largestGain, largestDetail), ce.halfD);
    const i64 firstQuotient = first / (e.levelGainDivisor ? e.levelGainDivisor : 1);
    const i64 second = satAdd(satMul(F < 0 ? -F : F, firstQuotient), ce.halfG);
    ce.narrow = core && largestGain <= kI32Max && first <= 0xFFFFFFFFLL && (F < 0 ? -F : F) <= kI32Max &&
                firstQuotient <= kI32Max && second <= 0xFFFFFFFFLL;
    ce.byDivisor = UnsignedDivider(e.levelGainDivisor ? e.levelGainDivisor : 1);
    ce.byGlobal = UnsignedDivider(e.globalDivisor ? e.globalDivisor : 1);
    ce.divisor = e.levelGainDivisor;
    ce.globalDivisor = e.globalDivisor;
    if (ce.narrow && enhancement) {
        try {
            ce.gain32.resize(65536);
            if (!ce.thresholdOf.empty()) ce.threshold32.resize(65536);
        } catch (const std::bad_alloc&) {
            return kNoMemory;
        }
        for (std::uint32_t l = 0; l < 65536; ++l) ce.gain32[l] = static_cast<std::int32_t>(ce.gainOf[l]);
        if (!ce.thresholdOf.empty())
            for (std::uint32_t l = 0; l < 65536; ++l)
                ce.threshold32[l] = static_cast<std::int32_t>(std::max<i64>(INT32_MIN, std::min<i64>(ce.thresholdOf[l], 65535)));
    }
    return kOk;
}

// Coring and enhancement in one pass over the detail plane: each pixel's
// cored detail goes straight into its enhancement.  Either part may run alone.
Result SharpenStage::coreAndEnhance(bool core, bool enhancement) {
    if (!entry_ || !detail_ || !detail_->rows() || !level_ || !level_->rows()) return kFailure;
    if (enhancement && (!planes_ || !planes_[0])) return kFailure;
    CoreEnhance ce;
    const Result r = prepareCoreEnhance(core, enhancement, ce);
    if (r != kOk) return r;
    std::uint32_t** detail = detail_->rowTable();
    const std::uint16_t* const* level = level_->rowTable();
    std::uint16_t** luma = enhancement ? planes_[0] : nullptr;
    parallelRows(0, height_, [&](std::uint32_t i0, std::uint32_t i1) {
        for (std::uint32_t i = i0; i < i1; ++i)
            ce.apply(reinterpret_cast<std::int32_t*>(detail[i]), level[i], luma ? luma[i] : nullptr,
                     luma ? luma[i] : nullptr, width_);
    });
    return kOk;
}

// Measuring, coring and enhancing in one pass, row by row, without the
// detail plane; the luma before comes from the level plane (impulse mode 3
// before its copy) or from plane 0.
Result SharpenStage::sharpenLuma(bool fromLevel) {
    CoreEnhance ce;
    const Result r = prepareCoreEnhance(true, true, ce);
    if (r != kOk) {
        if (fromLevel) copyLevelToLuma();
        return r;
    }
    const DetailRows rows(*entry_, level_->rowTable(), width_, height_);
    const std::uint16_t* const* level = level_->rowTable();
    std::uint16_t** luma = planes_[0];
    const std::uint16_t* const* from = fromLevel ? level : luma;
    const std::uint32_t w = width_;
    return parallelPieces(
        0, height_, 16, [&] { return std::vector<std::int32_t>(w); },
        [&](std::vector<std::int32_t>& detail, std::uint32_t i0, std::uint32_t i1) {
            for (std::uint32_t i = i0; i < i1; ++i) {
                rows.row(i, detail.data());
                ce.apply(detail.data(), level[i], from[i], luma[i], w);
            }
        });
}

}  // namespace rawdev
