#include "SharpenStage.h"

#include <cstdint>
#include <cstring>
#include <limits>
#include <new>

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

    r = removeImpulses();
    if (r == kOk) r = progressStep();
    if (r == kOk) r = measureDetail();
    if (r == kOk) r = progressStep();
    if (r == kOk) r = coreDetail();
    if (r == kOk) r = enhance();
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

Result SharpenStage::removeImpulses() {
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
    level_->clear();

    std::uint16_t* const* Y = planes_[0];
    const i64 w = width_, h = height_;
    if (e.impulseMode == 0) {
        for (i64 i = 0; i < h; ++i) std::memcpy(level_->row(i), Y[i], static_cast<size_t>(w) * 2);
        return progressStep();
    }

    for (i64 i = 1; i <= h - 2; ++i) {
        std::uint16_t* out = level_->row(i);
        for (i64 j = 1; j <= w - 2; ++j) {
            const int around = Y[i - 1][j - 1] + Y[i - 1][j] + Y[i - 1][j + 1] + Y[i][j - 1] + Y[i][j + 1] +
                               Y[i + 1][j - 1] + Y[i + 1][j] + Y[i + 1][j + 1];
            const int m = (around + 4) >> 3;
            const int c = Y[i][j] > m ? Y[i][j] - m : m - Y[i][j];
            int limit = e.impulseLimit[9];
            for (int k = 0; k < 9; ++k) {
                if (c < e.deviation[k]) {
                    limit = e.impulseLimit[k];
                    break;
                }
            }
            out[j] = c < limit ? median5(static_cast<std::uint32_t>(i), static_cast<std::uint32_t>(j)) : Y[i][j];
        }
    }
    r = progressStep();
    if (r != kOk) return r;

    if (e.impulseMode == 1) {
        // The filtered rows become plane 0; the old rows serve as the level plane.
        std::uint16_t** old = planes_[0];
        planes_[0] = level_->rowTable();
        level_->setRows(old);
    } else if (e.impulseMode == 3) {
        for (i64 i = 0; i < h; ++i) std::memcpy(planes_[0][i], level_->row(i), static_cast<size_t>(w) * 2);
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

    std::uint16_t* const* L = level_->rowTable();
    const i64 w = width_, h = height_;
    const i64 b = (e.modeA >= 2 && e.modeB >= 2) ? 1 : 2;
    const i64 half = divisor / 2;
    for (i64 i = b; i < h - b; ++i) {
        std::uint32_t* out = detail_->row(i);
        for (i64 j = b; j < w - b; ++j) {
            const i64 num = e.weightB * laplacian(L, i, j, e.modeB) + e.weightA * laplacian(L, i, j, e.modeA);
            const i64 value = (num + (num < 0 ? -half : half)) / divisor;
            out[j] = static_cast<std::uint32_t>(static_cast<std::int32_t>(value));
        }
    }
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

Result SharpenStage::coreDetail() {
    if (!entry_ || !detail_ || !detail_->rows() || !level_ || !level_->rows()) return kFailure;
    const SharpenEntry& e = *entry_;
    const i64 w = width_, h = height_;
    auto core = [](std::uint32_t& cell, i64 T) {
        const i64 x = asSigned(cell);
        const i64 a = x < 0 ? -x : x;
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
        cell = static_cast<std::uint32_t>(static_cast<std::int32_t>(v));
    };

    if (e.coringMode == 0) {
        const i64 T = e.coringConstant;
        if (T == 0) return kOk;
        for (i64 i = 0; i < h; ++i) {
            std::uint32_t* row = detail_->row(i);
            for (i64 j = 0; j < w; ++j) core(row[j], T);
        }
        return kOk;
    }

    i64 V[kCoringThresholds];
    const Result r = coringThresholds(V);
    if (r != kOk) return r;
    for (i64 i = 0; i < h; ++i) {
        std::uint32_t* row = detail_->row(i);
        const std::uint16_t* L = level_->row(i);
        for (i64 j = 0; j < w; ++j) {
            unsigned k = 0;
            while (k < 9 && L[j] >= e.coringLevel[k]) ++k;
            core(row[j], V[k]);
        }
    }
    return kOk;
}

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

Result SharpenStage::enhance() {
    if (!entry_ || !detail_ || !detail_->rows() || !level_ || !level_->rows() || !planes_ || !planes_[0])
        return kFailure;
    const SharpenEntry& e = *entry_;
    if (e.levelGainDivisor == 0 || e.globalDivisor == 0) return kFailure;
    i64 F;
    const Result r = globalFactor(&F);
    if (r != kOk) return r;

    const i64 divisor = e.levelGainDivisor;
    const i64 globalDivisor = e.globalDivisor;
    const i64 limit = e.levelGainLimit;
    const i64 w = width_, h = height_;
    for (i64 i = 0; i < h; ++i) {
        std::uint16_t* Y = planes_[0][i];
        const std::uint16_t* L = level_->row(i);
        const std::uint32_t* D = detail_->row(i);
        for (i64 j = 0; j < w; ++j) {
            const i64 l = L[j];
            unsigned n = 0;
            while (n < 6 && l >= e.enhanceLevel[n]) ++n;
            if (n == 6 && l >= e.enhanceLevel[6]) n = 7;
            i64 J = nearest(l * e.levelSlope[n] * divisor, 32768) + nearest((e.levelOffset[n] - 256) * divisor, 32);
            if (J > limit) J = limit;  // signed: a negative gain stays negative
            i64 d = nearest(satMul(J, asSigned(D[j])), divisor);
            d = nearest(satMul(F, d), globalDivisor);
            Y[j] = static_cast<std::uint16_t>(clip16(satAdd(Y[j], d)));
        }
    }
    return kOk;
}

}  // namespace rawdev
