// The filter sets' rows with 32-bit sums, eight columns at a time.
#include <cstring>

#include "DemosaicLanes.h"

namespace rawdev {
namespace demosaic {

void filterRow32(const DemosaicPlan& p, const DemosaicPlan::Filter& f, const std::uint16_t* const* b,
                 std::int16_t* Tl, std::int16_t* Th, std::uint16_t* out) {
    const std::uint32_t w = p.w;
    const std::int32_t d = f.set->divisor, half = d >> 1;
    const std::int16_t* k = f.set->coeff;
    const UnsignedDivider& div = f.divide;
    if (b) {
        // d/2 + 2 x (the sum over the offset samples + 32768 x the weights' sum), modulo 2^32.
        std::uint32_t weightSum = std::uint32_t(std::int32_t(k[6]));
        for (unsigned i = 0; i < 6; ++i) weightSum += 2 * std::uint32_t(std::int32_t(k[i]));
        const __m128i start = _mm_set1_epi32(static_cast<int>(std::uint32_t(half) + weightSum * 65536u));
        std::uint32_t x = 0;
        for (; x + 8 <= w; x += 8) {
            simd::Sums s = simd::constant(0);
            for (unsigned i = 0; i < 6; ++i)
                simd::add(s, simd::load(b[i] + x), simd::load(b[12 - i] + x), simd::weights(k[i], k[i]));
            simd::add(s, simd::load(b[6] + x), _mm_setzero_si128(), simd::weights(k[6], 0));
            const __m128i lo = div.truncated(_mm_add_epi32(_mm_slli_epi32(s.lo, 1), start));
            const __m128i hi = div.truncated(_mm_add_epi32(_mm_slli_epi32(s.hi, 1), start));
            const __m128i low15 = _mm_set1_epi32(0x7FFF);
            _mm_storeu_si128(reinterpret_cast<__m128i*>(Tl + x),
                             _mm_packs_epi32(_mm_and_si128(lo, low15), _mm_and_si128(hi, low15)));
            _mm_storeu_si128(reinterpret_cast<__m128i*>(Th + x),
                             _mm_packs_epi32(_mm_srai_epi32(lo, 15), _mm_srai_epi32(hi, 15)));
        }
        for (; x < w; ++x) {
            const std::int32_t acc = k[6] * std::int32_t(b[6][x]) + k[0] * (std::int32_t(b[0][x]) + b[12][x]) +
                                     k[1] * (std::int32_t(b[1][x]) + b[11][x]) + k[2] * (std::int32_t(b[2][x]) + b[10][x]) +
                                     k[3] * (std::int32_t(b[3][x]) + b[9][x]) + k[4] * (std::int32_t(b[4][x]) + b[8][x]) +
                                     k[5] * (std::int32_t(b[5][x]) + b[7][x]);
            const std::int32_t v = div.truncated(half + 2 * acc);
            Tl[x] = static_cast<std::int16_t>(v & 0x7FFF);
            Th[x] = static_cast<std::int16_t>(v >> 15);
        }
    } else {
        std::memset(Tl, 0, std::size_t(w) * 2);
        std::memset(Th, 0, std::size_t(w) * 2);
    }
    for (std::uint32_t x = 0; x < w && x < 6; ++x) out[x] = 0;
    std::uint32_t x = 6;
    auto loadT = [](const std::int16_t* q) { return _mm_loadu_si128(reinterpret_cast<const __m128i*>(q)); };
    for (; x + 14 <= w; x += 8) {
        simd::Sums high = simd::constant(0), low = simd::constant(half);
        for (unsigned i = 0; i < 6; ++i) {
            const __m128i wi = simd::weights(k[i], k[i]);
            simd::add(high, loadT(Th + x - 6 + i), loadT(Th + x + 6 - i), wi);
            simd::add(low, loadT(Tl + x - 6 + i), loadT(Tl + x + 6 - i), wi);
        }
        simd::add(high, loadT(Th + x), _mm_setzero_si128(), simd::weights(k[6], 0));
        simd::add(low, loadT(Tl + x), _mm_setzero_si128(), simd::weights(k[6], 0));
        const __m128i lo = div.truncated(_mm_add_epi32(_mm_slli_epi32(high.lo, 15), low.lo));
        const __m128i hi = div.truncated(_mm_add_epi32(_mm_slli_epi32(high.hi, 15), low.hi));
        simd::store(out + x, simd::clipTo16(lo, hi));
    }
    auto T = [&](std::uint32_t i) { return std::int32_t(Th[i]) * 32768 + Tl[i]; };
    for (; x + 6 < w; ++x) {
        const std::int32_t acc = half + k[6] * T(x) + k[0] * (T(x - 6) + T(x + 6)) + k[1] * (T(x - 5) + T(x + 5)) +
                                 k[2] * (T(x - 4) + T(x + 4)) + k[3] * (T(x - 3) + T(x + 3)) +
                                 k[4] * (T(x - 2) + T(x + 2)) + k[5] * (T(x - 1) + T(x + 1));
        out[x] = static_cast<std::uint16_t>(clipI(div.truncated(acc)));
    }
    for (std::uint32_t x = w > 6 ? w - 6 : 6; x < w; ++x) out[x] = 0;
}

}  // namespace demosaic
}  // namespace rawdev
