// The coring: detail values moved toward zero by a threshold, constant or by
// level.
#include <new>
#include <vector>

#include "SharpenRows.h"

namespace rawdev {

using namespace sharpen;

// Largest absolute value among sixteen slopes, at least 1.
static i64 largestSlope(const std::int16_t* slopes) {
    // Starting at 1 keeps kI32Max / largest from dividing by zero when every slope is 0.
    i64 m = 1;
    for (int n = 0; n < 16; ++n) {
        const i64 a = slopes[n] < 0 ? -i64(slopes[n]) : i64(slopes[n]);
        if (a > m) m = a;
    }
    return m;
}

Result SharpenStage::coringThresholds(std::int64_t out[kCoringThresholds]) const {
    if (!entry_) return kFailure;
    const SharpenEntry& e = *entry_;
    const i64 gs = e.gainScale;
    // G is the mean of k_[2] and k_[4], rounded up: 3 and 4 give 4.
    const i64 G = (i64(k_[2]) + k_[4] + 1) / 2;
    const i64 k0 = k_[0];
    // Each of these values is a divisor below, so a zero in any of them fails the call.
    if (gs == 0 || G == 0 || k0 == 0 || e.coringDivisor == 0) return kFailure;

    const i64 mR = largestSlope(e.redSlope);
    const i64 mG = largestSlope(e.greenSlope);
    const i64 mB = largestSlope(e.blueSlope);
    // Clamps product to kI32Max, subtracts offset with a floor of 0, then caps the result so that
    // times the largest slope it stays within kI32Max. For example, 3e9 becomes 2147483647, minus
    // 1e9 gives 1147483647, and with a largest slope of 1000 it is capped at 2147483.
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
        // The three channel factors and coringScale[n] are multiplied through satMul, and only
        // then divided by coringDivisor.
        out[n] = satMul(satMul(satMul(fR, fG), fB), e.coringScale[n]) / e.coringDivisor;
    }
    return kOk;
}

Result sharpen::coringTable(const SharpenEntry& e, const std::int64_t V[SharpenStage::kCoringThresholds],
                            RowVector<std::int64_t>& out) {
    try {
        out.resize(65536);
    } catch (const std::bad_alloc&) {
        return kNoMemory;
    }
    // k counts the leading coringLevel entries at or below l, stopping at the first one above it
    // and never passing 9, so V[0] .. V[9] are read. With levels 100, 200, ..., l = 150 takes
    // V[1].
    for (std::uint32_t l = 0; l < 65536; ++l) {
        unsigned k = 0;
        while (k < 9 && l >= e.coringLevel[k]) ++k;
        out[l] = V[k];
    }
    return kOk;
}

Result SharpenStage::coreDetail() { return coreAndEnhance(true, false); }

}  // namespace rawdev
