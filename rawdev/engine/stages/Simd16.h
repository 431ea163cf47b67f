// Vector building blocks for the stages' inner loops on 16-bit samples.  Every
// form gives exactly what the stage's scalar arithmetic gives: the samples
// are moved into signed lanes by subtracting 32768, the weighted sums are
// taken in 32-bit lanes (two vectors: Sums), and the constant the offset
// leaves (32768 x the sum of the weights) is added back.  Sums that wrap in
// between come out exact as long as the stage's own sum fits 32 bits, which
// each caller establishes as the scalar code does.
//
// A file compiles these with SSE2 (eight samples a vector), or, where it is
// built with RAWDEV_LANES_AVX2 defined, with AVX2 (sixteen), or with
// RAWDEV_LANES_AVX512, with AVX-512 (thirty-two; its F, BW and DQ parts):
// code between RAWDEV_LANES_TARGET_BEGIN and RAWDEV_LANES_TARGET_END is then
// code only a processor that has the set may run; what such a file shares
// with other files (the headers before it) stays outside, so that no copy of
// a shared inline function the linker may keep carries wide instructions.
// The sets live in namespaces of their own (sse2, avx2, avx512), so all can
// be linked into one program.  The wider sets work on 128-bit blocks of
// eight samples (two in AVX2, four in AVX-512): unpacking, packing and madd
// stay within a block, so Sums::lo holds samples 0-3, 8-11, ... and
// Sums::hi 4-7, 12-15, ..., and packing the two gives the samples in order
// again; only the forms that move samples across blocks (everyOther,
// storeEveryOther in the demosaic) need a permute.
#pragma once

#include <cstdint>

#if defined(RAWDEV_LANES_AVX512)
#include <immintrin.h>
#if defined(__clang__)
#define RAWDEV_LANES_TARGET_BEGIN \
    _Pragma("clang attribute push(__attribute__((target(\"avx512f,avx512bw,avx512dq\"))), apply_to = function)")
#define RAWDEV_LANES_TARGET_END _Pragma("clang attribute pop")
#else
#define RAWDEV_LANES_TARGET_BEGIN \
    _Pragma("GCC push_options") _Pragma("GCC target(\"avx512f,avx512bw,avx512dq\")")
#define RAWDEV_LANES_TARGET_END _Pragma("GCC pop_options")
#endif
#define RAWDEV_LANES_NS avx512
#define RAWDEV_SIMD(op) _mm512_##op
#define RAWDEV_SIMD_BITS(op) _mm512_##op##_si512
#elif defined(RAWDEV_LANES_AVX2)
#include <immintrin.h>
#if defined(__clang__)
#define RAWDEV_LANES_TARGET_BEGIN \
    _Pragma("clang attribute push(__attribute__((target(\"avx2\"))), apply_to = function)")
#define RAWDEV_LANES_TARGET_END _Pragma("clang attribute pop")
#else
#define RAWDEV_LANES_TARGET_BEGIN _Pragma("GCC push_options") _Pragma("GCC target(\"avx2\")")
#define RAWDEV_LANES_TARGET_END _Pragma("GCC pop_options")
#endif
#define RAWDEV_LANES_NS avx2
#define RAWDEV_SIMD(op) _mm256_##op
#define RAWDEV_SIMD_BITS(op) _mm256_##op##_si256
#else
#include <emmintrin.h>
#define RAWDEV_LANES_TARGET_BEGIN
#define RAWDEV_LANES_TARGET_END
#define RAWDEV_LANES_NS sse2
#define RAWDEV_SIMD(op) _mm_##op
#define RAWDEV_SIMD_BITS(op) _mm_##op##_si128
#endif

RAWDEV_LANES_TARGET_BEGIN
namespace rawdev {
namespace simd {
inline namespace RAWDEV_LANES_NS {

#if defined(RAWDEV_LANES_AVX512)
using V = __m512i;
#elif defined(RAWDEV_LANES_AVX2)
using V = __m256i;
#else
using V = __m128i;
#endif

// Samples in a vector.
constexpr unsigned kWidth = sizeof(V) / 2;

// The instructions on whole vectors, named by what they do to the lanes.
#define RAWDEV_SIMD_BINARY(op) \
    inline V op(V a, V b) { return RAWDEV_SIMD(op)(a, b); }
RAWDEV_SIMD_BINARY(add_epi16)
RAWDEV_SIMD_BINARY(add_epi32)
RAWDEV_SIMD_BINARY(sub_epi16)
RAWDEV_SIMD_BINARY(sub_epi32)
RAWDEV_SIMD_BINARY(adds_epu16)
RAWDEV_SIMD_BINARY(subs_epu16)
RAWDEV_SIMD_BINARY(avg_epu16)
RAWDEV_SIMD_BINARY(mullo_epi16)
RAWDEV_SIMD_BINARY(mulhi_epu16)
RAWDEV_SIMD_BINARY(mul_epu32)
RAWDEV_SIMD_BINARY(madd_epi16)
#if defined(RAWDEV_LANES_AVX512)
// AVX-512 compares into mask registers: spread back to lanes of all ones.
inline V cmpeq_epi16(V a, V b) { return _mm512_movm_epi16(_mm512_cmpeq_epi16_mask(a, b)); }
inline V cmpeq_epi32(V a, V b) { return _mm512_movm_epi32(_mm512_cmpeq_epi32_mask(a, b)); }
inline V cmpgt_epi32(V a, V b) { return _mm512_movm_epi32(_mm512_cmpgt_epi32_mask(a, b)); }
#else
RAWDEV_SIMD_BINARY(cmpeq_epi16)
RAWDEV_SIMD_BINARY(cmpeq_epi32)
RAWDEV_SIMD_BINARY(cmpgt_epi32)
#endif
RAWDEV_SIMD_BINARY(unpacklo_epi16)
RAWDEV_SIMD_BINARY(unpackhi_epi16)
RAWDEV_SIMD_BINARY(packs_epi32)
#undef RAWDEV_SIMD_BINARY
#define RAWDEV_SIMD_SHIFT(op) \
    inline V op(V a, int n) { return RAWDEV_SIMD(op)(a, n); }
RAWDEV_SIMD_SHIFT(srli_epi16)
RAWDEV_SIMD_SHIFT(srai_epi16)
RAWDEV_SIMD_SHIFT(slli_epi32)
RAWDEV_SIMD_SHIFT(srli_epi32)
RAWDEV_SIMD_SHIFT(srai_epi32)
RAWDEV_SIMD_SHIFT(srli_epi64)
#undef RAWDEV_SIMD_SHIFT
// Shifts by a count held in the low lane of an SSE register (countOf).
inline V sll_epi32(V a, __m128i n) { return RAWDEV_SIMD(sll_epi32)(a, n); }
inline V srl_epi32(V a, __m128i n) { return RAWDEV_SIMD(srl_epi32)(a, n); }
inline V sra_epi32(V a, __m128i n) { return RAWDEV_SIMD(sra_epi32)(a, n); }
inline __m128i countOf(int n) { return _mm_cvtsi32_si128(n); }
inline V cmplt_epi32(V a, V b) { return cmpgt_epi32(b, a); }
inline V andBits(V a, V b) { return RAWDEV_SIMD_BITS(and)(a, b); }
inline V andNotBits(V a, V b) { return RAWDEV_SIMD_BITS(andnot)(a, b); }  // ~a & b
inline V orBits(V a, V b) { return RAWDEV_SIMD_BITS(or)(a, b); }
inline V xorBits(V a, V b) { return RAWDEV_SIMD_BITS(xor)(a, b); }
inline V zero() { return RAWDEV_SIMD_BITS(setzero)(); }
inline V set1_epi16(int v) { return RAWDEV_SIMD(set1_epi16)(static_cast<short>(v)); }
inline V set1_epi32(int v) { return RAWDEV_SIMD(set1_epi32)(v); }
#if defined(RAWDEV_LANES_AVX512)
inline V set1_epi64x(long long v) { return _mm512_set1_epi64(v); }
#else
inline V set1_epi64x(long long v) { return RAWDEV_SIMD(set1_epi64x)(v); }
#endif

// A vector of samples as they are, and as signed lanes: v - 32768.
inline V loadRaw(const std::uint16_t* p) { return RAWDEV_SIMD_BITS(loadu)(reinterpret_cast<const V*>(p)); }
inline V loadRaw(const std::int16_t* p) { return RAWDEV_SIMD_BITS(loadu)(reinterpret_cast<const V*>(p)); }
inline V load(const std::uint16_t* p) { return xorBits(loadRaw(p), set1_epi16(-32768)); }

inline void store(std::uint16_t* p, V v) { RAWDEV_SIMD_BITS(storeu)(reinterpret_cast<V*>(p), v); }
inline void store(std::int16_t* p, V v) { RAWDEV_SIMD_BITS(storeu)(reinterpret_cast<V*>(p), v); }

// A weight pair for pairTerms: (a, b) in every pair of lanes.
inline V weights(int a, int b) {
    return set1_epi32(
        static_cast<int>((static_cast<std::uint32_t>(b) << 16) | (static_cast<std::uint32_t>(a) & 0xFFFF)));
}

// Sums of two 32-bit vectors (samples 0-3 and 4-7 of each group of eight).
struct Sums {
    V lo, hi;
};

inline Sums constant(int v) { return {set1_epi32(v), set1_epi32(v)}; }

// Adds a x wa + b x wb for signed samples a and b (w: weights(wa, wb)).
inline void add(Sums& s, V a, V b, V w) {
    s.lo = add_epi32(s.lo, madd_epi16(unpacklo_epi16(a, b), w));
    s.hi = add_epi32(s.hi, madd_epi16(unpackhi_epi16(a, b), w));
}

// Division by 256 rounding half away from zero (the stages' div256).
inline V div256(V v) {
    const V sign = srai_epi32(v, 31);
    const V magnitude = sub_epi32(xorBits(v, sign), sign);
    const V q = srli_epi32(add_epi32(magnitude, set1_epi32(128)), 8);
    return sub_epi32(xorBits(q, sign), sign);
}

// 32-bit values limited to 0 .. 65535, as 16-bit samples.
inline V clipTo16(V lo, V hi) {
    const V mid = set1_epi32(32768);
    lo = andNotBits(srai_epi32(lo, 31), lo);  // negative: 0
    hi = andNotBits(srai_epi32(hi, 31), hi);
    const V packed = packs_epi32(sub_epi32(lo, mid), sub_epi32(hi, mid));
    return xorBits(packed, set1_epi16(-32768));
}

// 32768 + v limited to 0 .. 65535, for any 32-bit v, as samples.
inline V offsetPack(V lo, V hi) { return xorBits(packs_epi32(lo, hi), set1_epi16(-32768)); }

// Samples widened to two vectors of 32-bit values.
inline Sums widen(V samples) { return {unpacklo_epi16(samples, zero()), unpackhi_epi16(samples, zero())}; }

// |a - b| of unsigned 16-bit lanes.
inline V absDiff(V a, V b) { return orBits(subs_epu16(a, b), subs_epu16(b, a)); }

// All ones where the unsigned 16-bit lane a is at most b.
inline V atMost(V a, V b) { return cmpeq_epi16(subs_epu16(a, b), zero()); }

// Lanes of a where mask is set, else of b.
inline V select(V mask, V a, V b) { return orBits(andBits(mask, a), andNotBits(mask, b)); }

}  // namespace RAWDEV_LANES_NS
}  // namespace simd
}  // namespace rawdev
RAWDEV_LANES_TARGET_END
