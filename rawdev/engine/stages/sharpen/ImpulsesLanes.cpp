// The impulse filter on eight pixels at a time.
#include "SharpenRows.h"
#include "Simd16.h"

namespace rawdev {
namespace sharpen {

namespace {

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

}  // namespace

std::uint32_t impulseLanes(const SharpenEntry& e, const std::uint16_t* up, const std::uint16_t* mid,
                           const std::uint16_t* down, std::uint32_t w, std::uint16_t* out) {
    std::uint32_t j = 1;
    for (; j + 9 <= w; j += 8) simd::store(out + j, impulseFilter(e, up + j, mid + j, down + j));
    return j;
}

}  // namespace sharpen
}  // namespace rawdev
