// The blend on a vector of columns at a time.
#include "DemosaicLanes.h"

// Blends the detail planes a and b into the luma base L by chroma strength, then writes Y's detail
// around L. It works on kWidth columns at a time, from column 0 through the last whole vector. The
// result is the first column it did not make, and the plain blend finishes the row from there.
RAWDEV_LANES_TARGET_BEGIN
namespace rawdev {
namespace demosaic {
namespace RAWDEV_LANES_NS {

std::uint32_t blendRowLanes(const DemosaicPlan& p, const std::uint16_t* y, const std::uint16_t* cr,
                            const std::uint16_t* cb, const std::uint16_t* a, const std::uint16_t* b, std::uint16_t* l,
                            std::uint16_t* detail) {
    // k caps the strength; half = k/2 rounds the division by k through p.byBlend.
    const std::uint32_t k = p.entry->blendLevel;
    std::uint32_t c = 0;
    const simd::V kk = simd::set1_epi16(static_cast<short>(k)), half = simd::set1_epi32(int(k >> 1));
    // Only whole vectors are made: with w = 10 and kWidth 8, c stops at 8.
    for (; c + kWidth <= p.w; c += kWidth) {
        // s = min(k, min(65535, |Cr - 32768| + |Cb - 32768|)) in unsigned lanes.
        auto magnitude = [&](const std::uint16_t* v) {
            const simd::V x = simd::load(v + c);
            const simd::V sign = simd::srai_epi16(x, 15);
            return simd::sub_epi16(simd::xorBits(x, sign), sign);
        };
        const simd::V strength = simd::adds_epu16(magnitude(cr), magnitude(cb));
        // strength - max(strength - k, 0) = min(strength, k): with k = 4 and strength 6, 6 - 2 =
        // 4.
        const simd::V sv = simd::sub_epi16(strength, simd::subs_epu16(strength, kk));
        const simd::V rest = simd::sub_epi16(kk, sv);
        const simd::V av = simd::loadRaw(a + c), bv = simd::loadRaw(b + c);
        auto products = [](simd::V x, simd::V y) {
            // The low and high 16 bits of each full product are interleaved into 32-bit lanes.
            const simd::V lo = simd::mullo_epi16(x, y), hi = simd::mulhi_epu16(x, y);
            return simd::Sums{simd::unpacklo_epi16(lo, hi), simd::unpackhi_epi16(lo, hi)};
        };
        const simd::Sums bs = products(bv, sv), as = products(av, rest);
        // (b x s + a x (k - s) + k/2) / k: with k = 4, s = 2, a = 100 and b = 200, (400 + 200 + 2)
        // / 4 = 150.
        const simd::V qlo = quotient(p.byBlend, simd::add_epi32(simd::add_epi32(bs.lo, half), as.lo));
        const simd::V qhi = quotient(p.byBlend, simd::add_epi32(simd::add_epi32(bs.hi, half), as.hi));
        const simd::V base = simd::clipTo16(qlo, qhi);
        simd::store(l + c, base);
        // The detail: (|Y - L| + 1) / 2 with the sign of Y - L, plus 32768.
        const simd::Sums yv = simd::widen(simd::loadRaw(y + c));
        auto detailOf = [](simd::V yy, simd::V ll) {
            const simd::V diff = simd::sub_epi32(yy, ll);
            const simd::V sign = simd::srai_epi32(diff, 31);
            const simd::V q = simd::srli_epi32(
                simd::add_epi32(simd::sub_epi32(simd::xorBits(diff, sign), sign), simd::set1_epi32(1)), 1);
            return simd::sub_epi32(simd::xorBits(q, sign), sign);
        };
        const simd::Sums lv = simd::widen(base);
        simd::store(detail + c, simd::offsetPack(detailOf(yv.lo, lv.lo), detailOf(yv.hi, lv.hi)));
    }
    // Columns c onward are left for the plain code.
    return c;
}

}  // namespace RAWDEV_LANES_NS
}  // namespace demosaic
}  // namespace rawdev
RAWDEV_LANES_TARGET_END
