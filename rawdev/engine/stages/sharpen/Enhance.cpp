// The enhancement: the cored detail, weighed by level and by the global
// factor, added to the luma; with the coring in the same pass.
#include <algorithm>
#include <new>
#include <vector>

#include "RowThreads.h"
#include "SharpenRows.h"

namespace rawdev {

using namespace sharpen;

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

void SharpenStage::CoreEnhance::apply(std::int32_t* D, const std::uint16_t* L, const std::uint16_t* from,
                                      std::uint16_t* Y, std::uint32_t w) const {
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

}  // namespace rawdev
