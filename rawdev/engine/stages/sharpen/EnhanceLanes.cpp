// The coring and enhancement of the narrow case on eight pixels at a time.
#include <algorithm>

#include "SharpenRows.h"
#include "Simd16.h"

namespace rawdev {

using namespace sharpen;

// Eight pixels per pass; the scalar loop of apply finishes the remaining columns from the returned
// index.
std::uint32_t SharpenStage::CoreEnhance::applyNarrow(const std::int32_t* D, const std::uint16_t* L,
                                                     const std::uint16_t* from, std::uint16_t* Y,
                                                     std::uint32_t w) const {
    const __m128i hD = _mm_set1_epi32(static_cast<int>(halfD)), hG = _mm_set1_epi32(static_cast<int>(halfG));
    const std::int32_t f = static_cast<std::int32_t>(F);
    const __m128i signF = _mm_set1_epi32(f < 0 ? -1 : 0);
    // The magnitude is taken in unsigned arithmetic, so f = -2^31 gives 2^31 without overflow.
    const __m128i absF = _mm_set1_epi32(static_cast<int>(f < 0 ? 0u - std::uint32_t(f) : std::uint32_t(f)));
    const __m128i bias = _mm_set1_epi32(INT32_MIN), limit = _mm_set1_epi32(65536);
    auto magnitude = [](__m128i v, __m128i sign) { return _mm_sub_epi32(_mm_xor_si128(v, sign), sign); };
    // _mm_mul_epu32 multiplies lanes 0 and 2 to 64 bits; the shifts bring lanes 1 and 3 there; the
    // shuffles keep each low half and the unpack restores lane order.
    auto product = [](__m128i a, __m128i b) {  // low 32 bits of a x b, unsigned
        const __m128i even = _mm_mul_epu32(a, b);
        const __m128i odd = _mm_mul_epu32(_mm_srli_epi64(a, 32), _mm_srli_epi64(b, 32));
        return _mm_unpacklo_epi32(_mm_shuffle_epi32(even, _MM_SHUFFLE(0, 0, 2, 0)),
                                  _mm_shuffle_epi32(odd, _MM_SHUFFLE(0, 0, 2, 0)));
    };
    // Both quotients work on magnitudes; the result's sign is the xor of the signs of the detail,
    // the gain and F.
    auto four = [&](__m128i X, __m128i J, __m128i before) {
        const __m128i sX = _mm_srai_epi32(X, 31), sJ = _mm_srai_epi32(J, 31);
        const __m128i first = byDivisor(_mm_add_epi32(product(magnitude(X, sX), magnitude(J, sJ)), hD));
        const __m128i sign = _mm_xor_si128(_mm_xor_si128(sX, sJ), signF);
        __m128i second = byGlobal(_mm_add_epi32(product(first, absF), hG));
        // Unsigned min(second, 65536).
        second = simd::select(_mm_cmpgt_epi32(_mm_xor_si128(second, bias), _mm_xor_si128(limit, bias)), limit,
                              second);
        // The signed quotient is added to the widened luma before; clipping to 0..65535 happens at
        // the store.
        return _mm_add_epi32(before, magnitude(second, sign));
    };
    // Coring on 32-bit lanes, as cored() for |x| <= 65535 and T limited.
    const __m128i top = _mm_set1_epi32(kI32Max), bottom = _mm_set1_epi32(INT32_MIN), zero = _mm_setzero_si128();
    auto core = [&](__m128i X, __m128i T) {
        const __m128i sX = _mm_srai_epi32(X, 31);
        // Zero where |x| <= T or x = 0.
        const __m128i none = _mm_or_si128(_mm_xor_si128(_mm_cmpgt_epi32(magnitude(X, sX), T), _mm_set1_epi32(-1)),
                                          _mm_cmpeq_epi32(X, zero));
        // With a negative T, x - T can pass 2^31 - 1; T < x - top detects this without overflow
        // and saturates to top, e.g. x = 65535, T = -2^31.
        const __m128i up = simd::select(_mm_cmplt_epi32(T, _mm_sub_epi32(X, top)), top, _mm_sub_epi32(X, T));
        // The same saturation toward bottom for negative x.
        const __m128i down = simd::select(_mm_cmplt_epi32(T, _mm_sub_epi32(bottom, X)), bottom, _mm_add_epi32(X, T));
        return _mm_andnot_si128(none, simd::select(_mm_cmpgt_epi32(X, zero), up, down));
    };
    const std::int32_t* const T32 = threshold32.empty() ? nullptr : threshold32.data();
    const std::int32_t* const J32 = gain32.data();
    // The constant threshold is limited as threshold32 is, giving the scalar coring's values for
    // detail up to 65535 in size.
    const __m128i constantT = _mm_set1_epi32(static_cast<int>(std::max<i64>(INT32_MIN, std::min<i64>(constant, 65535))));
    std::uint32_t j = 0;
    for (; j + 8 <= w; j += 8) {
        const std::uint16_t* l = L + j;
        __m128i X[2], J[2];
        for (unsigned q = 0; q < 2; ++q) {
            const std::uint16_t* k = l + 4 * q;
            X[q] = _mm_loadu_si128(reinterpret_cast<const __m128i*>(D + j + 4 * q));
            if (coring) {
                // _mm_set_epi32 takes the highest lane first, so pixel k[0] lands in lane 0.
                const __m128i T = T32 ? _mm_set_epi32(T32[k[3]], T32[k[2]], T32[k[1]], T32[k[0]]) : constantT;
                X[q] = core(X[q], T);
            }
            J[q] = _mm_set_epi32(J32[k[3]], J32[k[2]], J32[k[1]], J32[k[0]]);
        }
        // The eight old luma values widen to two groups of four, matching X[0] and X[1].
        const simd::Sums before = simd::widen(simd::loadRaw(from + j));
        simd::store(Y + j, simd::clipTo16(four(X[0], J[0], before.lo), four(X[1], J[1], before.hi)));
    }
    return j;
}

}  // namespace rawdev
