// The demosaic's building blocks on a vector of samples at a time, for the
// <Step>Lanes.cpp files: the same arithmetic as the plain helpers of the
// steps in 32-bit lanes (two vectors: Sums); every operand stays below 2^29.
// The files build three times, with SSE2, AVX2 and AVX-512 (Simd16.h): each
// build's forms lie in a namespace of their own, and LaneForms.cpp gathers
// them.
#pragma once

#include <cstdint>
#include <type_traits>

#include "DemosaicRows.h"
#include "Simd16.h"

RAWDEV_LANES_TARGET_BEGIN
namespace rawdev {
namespace demosaic {
namespace RAWDEV_LANES_NS {

using Lanes = simd::Sums;
using simd::kWidth;
using simd::widen;

inline simd::V times(simd::V v, int k) {  // v x 3, 5 or 7
    return k == 3 ? simd::add_epi32(simd::slli_epi32(v, 1), v)
                  : k == 5 ? simd::add_epi32(simd::slli_epi32(v, 2), v) : simd::sub_epi32(simd::slli_epi32(v, 3), v);
}

inline simd::V blendLanes(simd::V X, simd::V Y, simd::V dX, simd::V dY) {
    const simd::V two = simd::set1_epi32(2), one = simd::set1_epi32(1);
    const simd::V mean = simd::srai_epi32(simd::add_epi32(simd::add_epi32(X, Y), one), 1);
    simd::V r = Y;
    r = simd::select(simd::cmplt_epi32(dY, times(dX, 7)),
                     simd::srai_epi32(simd::add_epi32(simd::add_epi32(X, times(Y, 3)), two), 2), r);
    r = simd::select(simd::cmpgt_epi32(times(dX, 5), times(dY, 3)), mean, r);
    r = simd::select(simd::cmpgt_epi32(times(dX, 3), times(dY, 5)),
                     simd::srai_epi32(simd::add_epi32(simd::add_epi32(times(X, 3), Y), two), 2), r);
    r = simd::select(simd::cmpgt_epi32(dX, times(dY, 7)), X, r);
    return simd::select(simd::cmpeq_epi32(simd::add_epi32(dX, dY), simd::zero()), mean, r);
}

// Every other sample: p[0], p[2], ... p[2 x kWidth - 2].
inline simd::V everyOther(const std::uint16_t* p) {
    const simd::V a = simd::loadRaw(p), b = simd::loadRaw(p + kWidth);
    const simd::V packed =
        simd::packs_epi32(simd::srai_epi32(simd::slli_epi32(a, 16), 16), simd::srai_epi32(simd::slli_epi32(b, 16), 16));
#if defined(RAWDEV_LANES_AVX512)
    // The packing took each block on its own: a's first, b's first, a's second, ...
    return _mm512_permutexvar_epi64(_mm512_setr_epi64(0, 2, 4, 6, 1, 3, 5, 7), packed);
#elif defined(RAWDEV_LANES_AVX2)
    // The packing took each half on its own: a's first, b's first, a's second, b's second.
    return _mm256_permute4x64_epi64(packed, 0xD8);
#else
    return packed;
#endif
}

// A vector of 16-bit results stored at every other sample from p on, with 0 between.
inline void storeEveryOther(std::uint16_t* p, simd::V v) {
#if defined(RAWDEV_LANES_AVX512)
    // Results 0-3, 4-7, 8-11 and 12-15 into the low half of each block.
    v = _mm512_permutexvar_epi64(_mm512_setr_epi64(0, 4, 1, 5, 2, 6, 3, 7), v);
#elif defined(RAWDEV_LANES_AVX2)
    // Results 0-3 and 4-7 into the low half of each half, for the unpacking.
    v = _mm256_permute4x64_epi64(v, 0xD8);
#endif
    simd::store(p, simd::unpacklo_epi16(v, simd::zero()));
    simd::store(p + kWidth, simd::unpackhi_epi16(v, simd::zero()));
}

// x / d for unsigned 32-bit lanes, as UnsignedDivider gives it for one.
inline simd::V quotient(const UnsignedDivider& d, simd::V n) {
    const simd::V m = simd::set1_epi32(static_cast<int>(d.multiplier()));
    const simd::V even = simd::srli_epi64(simd::mul_epu32(n, m), 32);
    const simd::V odd = simd::mul_epu32(simd::srli_epi64(n, 32), m);
    const simd::V t = simd::orBits(even, simd::andBits(odd, simd::set1_epi64x(-0x100000000LL)));
    const simd::V u = simd::add_epi32(t, simd::srl_epi32(simd::sub_epi32(n, t), simd::countOf(int(d.firstShift()))));
    return simd::srl_epi32(u, simd::countOf(int(d.secondShift())));
}

// x / d truncated toward zero for signed 32-bit lanes.
inline simd::V truncatedQuotient(const UnsignedDivider& d, simd::V x) {
    const simd::V sign = simd::srai_epi32(x, 31);
    const simd::V magnitude = simd::sub_epi32(simd::xorBits(x, sign), sign);
    return simd::sub_epi32(simd::xorBits(quotient(d, magnitude), sign), sign);
}

// The samples around a vector of sites (r, c), (r, c + 2), ... (r, c + 2 x kWidth - 2).
// Made inline: out of line, the nine vectors go through memory.
struct SiteLanes {
    simd::V C, NW, NE, SW, SE, W2, E2, N2, S2;  // 16-bit samples
    __attribute__((always_inline)) SiteLanes(const std::uint16_t* const* m, std::uint32_t r, std::uint32_t c) {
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
inline simd::V halfCorrected(simd::V a, simd::V sum, simd::V p, simd::V q) {
    const simd::V x = simd::sub_epi32(simd::sub_epi32(sum, p), q);
    const simd::V halved = simd::srai_epi32(simd::add_epi32(x, simd::srli_epi32(x, 31)), 1);
    const simd::V v = simd::add_epi32(a, halved);
    const simd::V top = simd::set1_epi32(65535);
    const simd::V positive = simd::andNotBits(simd::srai_epi32(v, 31), v);
    return simd::select(simd::cmpgt_epi32(positive, top), top, positive);
}

// |t - C| x ((C + o + 128) >> 8) on four lanes of 32-bit values.
inline simd::V gradient(simd::V t, simd::V C, simd::V o) {
    const simd::V d = simd::sub_epi32(t, C);
    const simd::V sign = simd::srai_epi32(d, 31);
    const simd::V magnitude = simd::sub_epi32(simd::xorBits(d, sign), sign);
    const simd::V weight = simd::srli_epi32(simd::add_epi32(simd::add_epi32(C, o), simd::set1_epi32(128)), 8);
    // Both below 2^16: the product from 16-bit halves.
    const simd::V lo = simd::mullo_epi16(magnitude, weight), hi = simd::mulhi_epu16(magnitude, weight);
    return simd::orBits(simd::andBits(lo, simd::set1_epi32(0xFFFF)), simd::slli_epi32(hi, 16));
}

inline simd::V packLanes(const Lanes& v) { return simd::clipTo16(v.lo, v.hi); }

// The weights of a symmetric filter of reach at most 6 as lane pairs, made
// once for a row: the centre's with 0, and (w[j], w[j]) for distance j.
struct SymmetricWeights {
    simd::V centre, pair[7];
    explicit SymmetricWeights(const ChromaWeights& cw) {
        centre = simd::weights(cw.w[0], 0);
        for (unsigned j = 1; j <= cw.k && j < 7; ++j) pair[j] = simd::weights(cw.w[j], cw.w[j]);
    }
};

// The sum of weight x (sample - 32768) over a symmetric filter of reach K
// and a vector of outputs: tap(j) points at the samples j taps before the
// outputs (j < 0) or after them.
template <unsigned K, class Tap>
simd::Sums symmetricSum(const SymmetricWeights& sw, Tap tap) {
    simd::Sums s = simd::constant(0);
    simd::add(s, simd::load(tap(0)), simd::zero(), sw.centre);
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
inline simd::V offsetQuotient(const simd::Sums& s) {
    return simd::offsetPack(simd::div256(s.lo), simd::div256(s.hi));
}

// The restore's quotient on a vector of sums over the samples less 32768
// (s = v - 32768 x 256), less 32768: (v - 128) / 256 where v is at most the
// mid value, else (v + 128) / 256.  Both are floors here, the first a floor of
// a negative s; below v = 128, where the plain division truncates to 0, this
// gives one less, -32769, which offsetPack limits to the same 0 and which
// takes the restored luma below 0 (clipped to 0) just as -32768 does.
inline Lanes restoreLanes(const simd::Sums& s) {
    const simd::V zero = simd::zero(), bias = simd::set1_epi32(128), twice = simd::set1_epi32(256);
    auto quotient = [&](simd::V v) {
        const simd::V above = simd::andBits(simd::cmpgt_epi32(v, zero), twice);  // 256 above the mid value, else 0
        return simd::srai_epi32(simd::add_epi32(v, simd::sub_epi32(above, bias)), 8);
    };
    return {quotient(s.lo), quotient(s.hi)};
}

// This build's forms, of the types DemosaicRows.h declares, which
// LaneForms.cpp gathers into its kLaneForms.
FilterRow32 filterRow32;
BaseLanes baseLanes;
SmoothMode1Lanes smoothMode1Lanes;
SmoothMode2Lanes smoothMode2Lanes;
FillEstimateLanes fillEstimateLanes;
FillGreenLanes fillGreenLanes;
FillPlaneLanes fillPlaneLanes;
BlankLanes blankLanes;
LumaChromaLanes lumaChromaLanes;
ChromaAcrossLanes chromaAcrossLanes;
ChromaDownLanes chromaDownLanes;
BlendRowLanes blendRowLanes;
RestoreDownLanes restoreDownLanes;
RestoreAcrossLanes restoreAcrossLanes;

}  // namespace RAWDEV_LANES_NS
}  // namespace demosaic
}  // namespace rawdev
RAWDEV_LANES_TARGET_END
