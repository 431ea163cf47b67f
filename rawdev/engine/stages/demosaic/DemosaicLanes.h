// The demosaic's building blocks on eight samples at a time (SSE2), for the
// <Step>Lanes.cpp files: the same arithmetic as the plain helpers of the
// steps in 32-bit lanes (two vectors of four); every operand stays below 2^29.
#pragma once

#include <cstdint>
#include <type_traits>

#include "DemosaicRows.h"
#include "Simd16.h"

namespace rawdev {
namespace demosaic {

using Lanes = simd::Sums;
using simd::widen;

inline __m128i times(__m128i v, int k) {  // v x 3, 5 or 7
    return k == 3 ? _mm_add_epi32(_mm_slli_epi32(v, 1), v)
                  : k == 5 ? _mm_add_epi32(_mm_slli_epi32(v, 2), v) : _mm_sub_epi32(_mm_slli_epi32(v, 3), v);
}

inline __m128i blendLanes(__m128i X, __m128i Y, __m128i dX, __m128i dY) {
    const __m128i two = _mm_set1_epi32(2), one = _mm_set1_epi32(1);
    const __m128i mean = _mm_srai_epi32(_mm_add_epi32(_mm_add_epi32(X, Y), one), 1);
    __m128i r = Y;
    r = simd::select(_mm_cmplt_epi32(dY, times(dX, 7)),
                     _mm_srai_epi32(_mm_add_epi32(_mm_add_epi32(X, times(Y, 3)), two), 2), r);
    r = simd::select(_mm_cmpgt_epi32(times(dX, 5), times(dY, 3)), mean, r);
    r = simd::select(_mm_cmpgt_epi32(times(dX, 3), times(dY, 5)),
                     _mm_srai_epi32(_mm_add_epi32(_mm_add_epi32(times(X, 3), Y), two), 2), r);
    r = simd::select(_mm_cmpgt_epi32(dX, times(dY, 7)), X, r);
    return simd::select(_mm_cmpeq_epi32(_mm_add_epi32(dX, dY), _mm_setzero_si128()), mean, r);
}

// Every other sample: p[0], p[2], ... p[14].
inline __m128i everyOther(const std::uint16_t* p) {
    const __m128i a = simd::loadRaw(p), b = simd::loadRaw(p + 8);
    return _mm_packs_epi32(_mm_srai_epi32(_mm_slli_epi32(a, 16), 16), _mm_srai_epi32(_mm_slli_epi32(b, 16), 16));
}

// Eight 16-bit results stored at every other sample from p on, with 0 between.
inline void storeEveryOther(std::uint16_t* p, __m128i v) {
    const __m128i zero = _mm_setzero_si128();
    _mm_storeu_si128(reinterpret_cast<__m128i*>(p), _mm_unpacklo_epi16(v, zero));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(p + 8), _mm_unpackhi_epi16(v, zero));
}

// The samples around eight sites (r, c), (r, c + 2), ... (r, c + 14).
struct SiteLanes {
    __m128i C, NW, NE, SW, SE, W2, E2, N2, S2;  // 16-bit samples
    SiteLanes(const std::uint16_t* const* m, std::uint32_t r, std::uint32_t c) {
        C = everyOther(m[r] + c);
        NW = everyOther(m[r - 1] + c - 1);
        NE = everyOther(m[r - 1] + c + 1);
        SW = everyOther(m[r + 1] + c - 1);
        SE = everyOther(m[r + 1] + c + 1);
        W2 = everyOther(m[r] + c - 2);
        E2 = everyOther(m[r] + c + 2);
        N2 = everyOther(m[r - 2] + c);
        S2 = everyOther(m[r + 2] + c);
    }
};

// clip(a + (sum - p - q) / 2), the division truncating, on four lanes.
inline __m128i halfCorrected(__m128i a, __m128i sum, __m128i p, __m128i q) {
    const __m128i x = _mm_sub_epi32(_mm_sub_epi32(sum, p), q);
    const __m128i halved = _mm_srai_epi32(_mm_add_epi32(x, _mm_srli_epi32(x, 31)), 1);
    const __m128i v = _mm_add_epi32(a, halved);
    const __m128i top = _mm_set1_epi32(65535);
    const __m128i positive = _mm_andnot_si128(_mm_srai_epi32(v, 31), v);
    return simd::select(_mm_cmpgt_epi32(positive, top), top, positive);
}

// |t - C| x ((C + o + 128) >> 8) on four lanes of 32-bit values.
inline __m128i gradient(__m128i t, __m128i C, __m128i o) {
    const __m128i d = _mm_sub_epi32(t, C);
    const __m128i sign = _mm_srai_epi32(d, 31);
    const __m128i magnitude = _mm_sub_epi32(_mm_xor_si128(d, sign), sign);
    const __m128i weight = _mm_srli_epi32(_mm_add_epi32(_mm_add_epi32(C, o), _mm_set1_epi32(128)), 8);
    // Both below 2^16: the product from 16-bit halves.
    const __m128i lo = _mm_mullo_epi16(magnitude, weight), hi = _mm_mulhi_epu16(magnitude, weight);
    return _mm_or_si128(_mm_and_si128(lo, _mm_set1_epi32(0xFFFF)), _mm_slli_epi32(hi, 16));
}

inline __m128i packLanes(const Lanes& v) { return simd::clipTo16(v.lo, v.hi); }

// The weights of a symmetric filter of reach at most 6 as lane pairs, made
// once for a row: the centre's with 0, and (w[j], w[j]) for distance j.
struct SymmetricWeights {
    __m128i centre, pair[7];
    explicit SymmetricWeights(const ChromaWeights& cw) {
        centre = simd::weights(cw.w[0], 0);
        for (unsigned j = 1; j <= cw.k && j < 7; ++j) pair[j] = simd::weights(cw.w[j], cw.w[j]);
    }
};

// The sum of weight x (sample - 32768) over a symmetric filter of reach K
// and eight outputs: tap(j) points at the eight samples j taps before the
// outputs (j < 0) or after them.
template <unsigned K, class Tap>
simd::Sums symmetricSum(const SymmetricWeights& sw, Tap tap) {
    simd::Sums s = simd::constant(0);
    simd::add(s, simd::load(tap(0)), _mm_setzero_si128(), sw.centre);
#pragma GCC unroll 6
    for (int j = 1; j <= int(K); ++j) simd::add(s, simd::load(tap(-j)), simd::load(tap(j)), sw.pair[j]);
    return s;
}

// f(std::integral_constant<unsigned, K>()) for the reach K = cw.k of the
// filters there are (5 and 6); `otherwise` for any other.
template <class F>
std::uint32_t withReach(const ChromaWeights& cw, std::uint32_t otherwise, F f) {
    switch (cw.k) {
        case 5: return f(std::integral_constant<unsigned, 5>());
        case 6: return f(std::integral_constant<unsigned, 6>());
        default: return otherwise;
    }
}

// 32768 + div256 of a symmetric sum, limited to 0 .. 65535.
inline __m128i offsetQuotient(const simd::Sums& s) {
    return simd::offsetPack(simd::div256(s.lo), simd::div256(s.hi));
}

// The restore's quotient on eight sums over the samples less 32768
// (s = v - 32768 x 256), less 32768: (v - 128) / 256 where v is at most the
// mid value, else (v + 128) / 256.  Both are floors here, the first a floor of
// a negative s; below v = 128, where the plain division truncates to 0, this
// gives one less, -32769, which offsetPack limits to the same 0 and which
// takes the restored luma below 0 (clipped to 0) just as -32768 does.
inline Lanes restoreLanes(const simd::Sums& s) {
    const __m128i zero = _mm_setzero_si128(), bias = _mm_set1_epi32(128), twice = _mm_set1_epi32(256);
    auto quotient = [&](__m128i v) {
        const __m128i above = _mm_and_si128(_mm_cmpgt_epi32(v, zero), twice);  // 256 above the mid value, else 0
        return _mm_srai_epi32(_mm_add_epi32(v, _mm_sub_epi32(above, bias)), 8);
    };
    return {quotient(s.lo), quotient(s.hi)};
}

}  // namespace demosaic
}  // namespace rawdev
