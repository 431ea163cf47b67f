// The blend on eight columns at a time.
#include "DemosaicLanes.h"

namespace rawdev {
namespace demosaic {

std::uint32_t blendRowLanes(const DemosaicPlan& p, const std::uint16_t* y, const std::uint16_t* cr,
                            const std::uint16_t* cb, const std::uint16_t* a, const std::uint16_t* b, std::uint16_t* l,
                            std::uint16_t* detail) {
    const std::uint32_t k = p.entry->blendLevel;
    std::uint32_t c = 0;
    const __m128i kk = _mm_set1_epi16(static_cast<short>(k)), half = _mm_set1_epi32(int(k >> 1));
    for (; c + 8 <= p.w; c += 8) {
        // s = min(k, min(65535, |Cr - 32768| + |Cb - 32768|)) in unsigned lanes.
        auto magnitude = [&](const std::uint16_t* v) {
            const __m128i x = simd::load(v + c);
            const __m128i sign = _mm_srai_epi16(x, 15);
            return _mm_sub_epi16(_mm_xor_si128(x, sign), sign);
        };
        const __m128i strength = _mm_adds_epu16(magnitude(cr), magnitude(cb));
        const __m128i sv = _mm_sub_epi16(strength, _mm_subs_epu16(strength, kk));
        const __m128i rest = _mm_sub_epi16(kk, sv);
        const __m128i av = simd::loadRaw(a + c), bv = simd::loadRaw(b + c);
        auto products = [](__m128i x, __m128i y) {
            const __m128i lo = _mm_mullo_epi16(x, y), hi = _mm_mulhi_epu16(x, y);
            return simd::Sums{_mm_unpacklo_epi16(lo, hi), _mm_unpackhi_epi16(lo, hi)};
        };
        const simd::Sums bs = products(bv, sv), as = products(av, rest);
        const __m128i qlo = p.byBlend(_mm_add_epi32(_mm_add_epi32(bs.lo, half), as.lo));
        const __m128i qhi = p.byBlend(_mm_add_epi32(_mm_add_epi32(bs.hi, half), as.hi));
        const __m128i base = simd::clipTo16(qlo, qhi);
        simd::store(l + c, base);
        // The detail: (|Y - L| + 1) / 2 with the sign of Y - L, plus 32768.
        const simd::Sums yv = simd::widen(simd::loadRaw(y + c));
        auto detailOf = [](__m128i yy, __m128i ll) {
            const __m128i diff = _mm_sub_epi32(yy, ll);
            const __m128i sign = _mm_srai_epi32(diff, 31);
            const __m128i q = _mm_srli_epi32(_mm_add_epi32(_mm_sub_epi32(_mm_xor_si128(diff, sign), sign), _mm_set1_epi32(1)), 1);
            return _mm_sub_epi32(_mm_xor_si128(q, sign), sign);
        };
        const simd::Sums lv = simd::widen(base);
        simd::store(detail + c, simd::offsetPack(detailOf(yv.lo, lv.lo), detailOf(yv.hi, lv.hi)));
    }
    return c;
}

}  // namespace demosaic
}  // namespace rawdev
