// The detail's weighted Laplacians on eight columns at a time.
#include "SharpenRows.h"
#include "Simd16.h"

namespace rawdev {

std::uint32_t SharpenStage::DetailRows::narrowLanes(const std::uint16_t* c, const std::uint16_t* const a[4],
                                                    const std::uint16_t* const bb[4], std::int32_t* out) const {
    std::uint32_t j = b;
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
    return j;
}

}  // namespace rawdev
