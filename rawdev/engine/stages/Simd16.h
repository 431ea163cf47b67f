// SSE2 building blocks for the stages' inner loops on 16-bit samples, eight
// at a time.  Every form gives exactly what the stage's scalar arithmetic
// gives: the samples are moved into signed lanes by subtracting 32768, the
// weighted sums are taken in 32-bit lanes (two vectors of four), and the
// constant the offset leaves (32768 x the sum of the weights) is added back.
// Sums that wrap in between come out exact as long as the stage's own sum
// fits 32 bits, which each caller establishes as the scalar code does.
#pragma once

#include <emmintrin.h>

#include <cstdint>

namespace rawdev {
namespace simd {

// Eight samples as they are, and as signed lanes: v - 32768.
inline __m128i loadRaw(const std::uint16_t* p) { return _mm_loadu_si128(reinterpret_cast<const __m128i*>(p)); }
inline __m128i load(const std::uint16_t* p) { return _mm_xor_si128(loadRaw(p), _mm_set1_epi16(-32768)); }

// A weight pair for pairTerms: (a, b) in every pair of lanes.
inline __m128i weights(int a, int b) {
    return _mm_set1_epi32(static_cast<int>((static_cast<std::uint32_t>(b) << 16) | (static_cast<std::uint32_t>(a) & 0xFFFF)));
}

// Sums of two 32-bit vectors of four (samples 0-3 and 4-7).
struct Sums {
    __m128i lo, hi;
};

inline Sums constant(int v) { return {_mm_set1_epi32(v), _mm_set1_epi32(v)}; }

// Adds a x wa + b x wb for eight signed samples a and b (w: weights(wa, wb)).
inline void add(Sums& s, __m128i a, __m128i b, __m128i w) {
    s.lo = _mm_add_epi32(s.lo, _mm_madd_epi16(_mm_unpacklo_epi16(a, b), w));
    s.hi = _mm_add_epi32(s.hi, _mm_madd_epi16(_mm_unpackhi_epi16(a, b), w));
}

// Division by 256 rounding half away from zero (the stages' div256).
inline __m128i div256(__m128i v) {
    const __m128i sign = _mm_srai_epi32(v, 31);
    const __m128i magnitude = _mm_sub_epi32(_mm_xor_si128(v, sign), sign);
    const __m128i q = _mm_srli_epi32(_mm_add_epi32(magnitude, _mm_set1_epi32(128)), 8);
    return _mm_sub_epi32(_mm_xor_si128(q, sign), sign);
}

// 32-bit values limited to 0 .. 65535, as eight 16-bit samples.
inline __m128i clipTo16(__m128i lo, __m128i hi) {
    const __m128i mid = _mm_set1_epi32(32768);
    lo = _mm_andnot_si128(_mm_srai_epi32(lo, 31), lo);  // negative: 0
    hi = _mm_andnot_si128(_mm_srai_epi32(hi, 31), hi);
    const __m128i packed = _mm_packs_epi32(_mm_sub_epi32(lo, mid), _mm_sub_epi32(hi, mid));
    return _mm_xor_si128(packed, _mm_set1_epi16(-32768));
}

// 32768 + v limited to 0 .. 65535, for any 32-bit v, as eight samples.
inline __m128i offsetPack(__m128i lo, __m128i hi) {
    return _mm_xor_si128(_mm_packs_epi32(lo, hi), _mm_set1_epi16(-32768));
}

// Eight samples widened to two vectors of four 32-bit values.
inline Sums widen(__m128i samples) {
    const __m128i zero = _mm_setzero_si128();
    return {_mm_unpacklo_epi16(samples, zero), _mm_unpackhi_epi16(samples, zero)};
}

inline void store(std::uint16_t* p, __m128i v) { _mm_storeu_si128(reinterpret_cast<__m128i*>(p), v); }

// |a - b| of unsigned 16-bit lanes.
inline __m128i absDiff(__m128i a, __m128i b) { return _mm_or_si128(_mm_subs_epu16(a, b), _mm_subs_epu16(b, a)); }

// All ones where the unsigned 16-bit lane a is at most b.
inline __m128i atMost(__m128i a, __m128i b) { return _mm_cmpeq_epi16(_mm_subs_epu16(a, b), _mm_setzero_si128()); }

// Lanes of a where mask is set, else of b.
inline __m128i select(__m128i mask, __m128i a, __m128i b) {
    return _mm_or_si128(_mm_and_si128(mask, a), _mm_andnot_si128(mask, b));
}

}  // namespace simd
}  // namespace rawdev
