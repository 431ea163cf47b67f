// The forward DCT and the quantisation of JpegEncoder.cpp with SSE2, eight
// values at a time.  Every value is the same integer the plain code makes:
//
// - The DCT keeps its samples in 16-bit lanes between the products and does
//   every product and every sum of products in 32-bit lanes (pmaddwd), each
//   product of a sum taken apart by distributing the constant, so that a
//   sum that would not fit 16 bits is never formed.  The 16-bit values stay
//   far inside their range for 8-bit samples: the first pass gives at most
//   about 5,800, four of those sum to at most about 23,200.
// - The quantisation divides by exact reciprocals: for a dividend x below
//   2^15 and a divisor d (2^(l-1) < d <= 2^l), floor(x / d) is
//   floor(x * m / 2^(15 + l)) with m = ceil(2^(15 + l) / d), which fits 16
//   bits; the shift by l - 1 after the high half of the product is one more
//   high half, of a product with 2^(17 - l).  Divisors 1 and 2 (l below 2)
//   take dividend and divisor times 4 or 2 first.  Blocks with a coefficient
//   beyond +-4095 (none come from 8-bit samples) and tables with a value
//   above 255 take the plain path.
#include <emmintrin.h>

#include <atomic>
#include <cstring>

#include "JpegEncoder.h"
#include "JpegTables.h"

namespace rawdev {

namespace {

std::atomic<bool> g_vectorPaths{true};

// The 13-bit constants of the accurate integer DCT (as in JpegEncoder.cpp).
constexpr int kF0298 = 2446, kF0390 = 3196, kF0541 = 4433, kF0765 = 6270, kF0899 = 7373, kF1175 = 9633,
              kF1501 = 12299, kF1847 = 15137, kF1961 = 16069, kF2053 = 16819, kF2562 = 20995, kF3072 = 25172;

inline __m128i pair(int a, int b) {
    return _mm_set1_epi32(static_cast<int>((static_cast<std::uint32_t>(b) << 16) | (static_cast<std::uint32_t>(a) & 0xFFFF)));
}

// a x ca + b x cb in 32-bit lanes: samples 0-3 and 4-7.
struct Wide {
    __m128i lo, hi;
};

inline Wide madd(__m128i a, __m128i b, __m128i c) {
    return {_mm_madd_epi16(_mm_unpacklo_epi16(a, b), c), _mm_madd_epi16(_mm_unpackhi_epi16(a, b), c)};
}

inline Wide add(Wide a, Wide b) { return {_mm_add_epi32(a.lo, b.lo), _mm_add_epi32(a.hi, b.hi)}; }

// Rounding right shift by n, back to 16-bit lanes.
template <int n>
inline __m128i descale(Wide v) {
    const __m128i round = _mm_set1_epi32(1 << (n - 1));
    return _mm_packs_epi32(_mm_srai_epi32(_mm_add_epi32(v.lo, round), n),
                           _mm_srai_epi32(_mm_add_epi32(v.hi, round), n));
}

// v[i] becomes the i-th lane of every vector: an 8 x 8 transpose.
inline void transpose(__m128i v[8]) {
    const __m128i a0 = _mm_unpacklo_epi16(v[0], v[1]), a1 = _mm_unpackhi_epi16(v[0], v[1]);
    const __m128i a2 = _mm_unpacklo_epi16(v[2], v[3]), a3 = _mm_unpackhi_epi16(v[2], v[3]);
    const __m128i a4 = _mm_unpacklo_epi16(v[4], v[5]), a5 = _mm_unpackhi_epi16(v[4], v[5]);
    const __m128i a6 = _mm_unpacklo_epi16(v[6], v[7]), a7 = _mm_unpackhi_epi16(v[6], v[7]);
    const __m128i b0 = _mm_unpacklo_epi32(a0, a2), b1 = _mm_unpackhi_epi32(a0, a2);
    const __m128i b2 = _mm_unpacklo_epi32(a1, a3), b3 = _mm_unpackhi_epi32(a1, a3);
    const __m128i b4 = _mm_unpacklo_epi32(a4, a6), b5 = _mm_unpackhi_epi32(a4, a6);
    const __m128i b6 = _mm_unpacklo_epi32(a5, a7), b7 = _mm_unpackhi_epi32(a5, a7);
    v[0] = _mm_unpacklo_epi64(b0, b4);
    v[1] = _mm_unpackhi_epi64(b0, b4);
    v[2] = _mm_unpacklo_epi64(b1, b5);
    v[3] = _mm_unpackhi_epi64(b1, b5);
    v[4] = _mm_unpacklo_epi64(b2, b6);
    v[5] = _mm_unpackhi_epi64(b2, b6);
    v[6] = _mm_unpacklo_epi64(b3, b7);
    v[7] = _mm_unpackhi_epi64(b3, b7);
}

// One 8-point pass over v[0..7], each lane on its own: the even outputs 0
// and 4 shifted left by evenShift (first pass) or descaled by evenDescale
// (second pass), the others descaled by oddShift.
template <int evenShift, int evenDescale, int oddShift>
inline void pass(__m128i v[8]) {
    const __m128i tmp0 = _mm_add_epi16(v[0], v[7]), tmp7 = _mm_sub_epi16(v[0], v[7]);
    const __m128i tmp1 = _mm_add_epi16(v[1], v[6]), tmp6 = _mm_sub_epi16(v[1], v[6]);
    const __m128i tmp2 = _mm_add_epi16(v[2], v[5]), tmp5 = _mm_sub_epi16(v[2], v[5]);
    const __m128i tmp3 = _mm_add_epi16(v[3], v[4]), tmp4 = _mm_sub_epi16(v[3], v[4]);

    const __m128i tmp10 = _mm_add_epi16(tmp0, tmp3), tmp13 = _mm_sub_epi16(tmp0, tmp3);
    const __m128i tmp11 = _mm_add_epi16(tmp1, tmp2), tmp12 = _mm_sub_epi16(tmp1, tmp2);

    if constexpr (evenDescale == 0) {
        v[0] = _mm_slli_epi16(_mm_add_epi16(tmp10, tmp11), evenShift);
        v[4] = _mm_slli_epi16(_mm_sub_epi16(tmp10, tmp11), evenShift);
    } else {
        v[0] = descale<evenDescale>(madd(tmp10, tmp11, pair(1, 1)));
        v[4] = descale<evenDescale>(madd(tmp10, tmp11, pair(1, -1)));
    }
    // z1 = (tmp12 + tmp13) c0541, taken into both products.
    v[2] = descale<oddShift>(madd(tmp12, tmp13, pair(kF0541, kF0541 + kF0765)));
    v[6] = descale<oddShift>(madd(tmp12, tmp13, pair(kF0541 - kF1847, kF0541)));

    // z5 = (z3 + z4) c1175 taken into z3 and z4; z1 and z2 into the outputs.
    const __m128i z3 = _mm_add_epi16(tmp4, tmp6), z4 = _mm_add_epi16(tmp5, tmp7);
    const Wide z3c = madd(z3, z4, pair(kF1175 - kF1961, kF1175));
    const Wide z4c = madd(z3, z4, pair(kF1175, kF1175 - kF0390));
    v[7] = descale<oddShift>(add(madd(tmp4, tmp7, pair(kF0298 - kF0899, -kF0899)), z3c));
    v[1] = descale<oddShift>(add(madd(tmp4, tmp7, pair(-kF0899, kF1501 - kF0899)), z4c));
    v[5] = descale<oddShift>(add(madd(tmp5, tmp6, pair(kF2053 - kF2562, -kF2562)), z4c));
    v[3] = descale<oddShift>(add(madd(tmp5, tmp6, pair(-kF2562, kF3072 - kF2562)), z3c));
}

int ceilLog2(std::uint32_t d) {
    int l = 0;
    while ((1u << l) < d) ++l;
    return l;
}

}  // namespace

void setJpegVectorPaths(bool on) { g_vectorPaths.store(on, std::memory_order_relaxed); }
bool jpegVectorPaths() { return g_vectorPaths.load(std::memory_order_relaxed); }

void jpegForwardDctLanes(const std::uint8_t samples[64], std::int16_t out[64]) {
    jpegForwardDctLanes(samples, 8, out);
}

void jpegForwardDctLanes(const std::uint8_t* rows, std::size_t stride, std::int16_t out[64]) {
    __m128i v[8];
    const __m128i zero = _mm_setzero_si128(), level = _mm_set1_epi16(128);
    for (int r = 0; r < 8; ++r) {
        const __m128i bytes = _mm_loadl_epi64(reinterpret_cast<const __m128i*>(rows + stride * r));
        v[r] = _mm_sub_epi16(_mm_unpacklo_epi8(bytes, zero), level);
    }
    // Rows: lane r of v[i] is sample i of row r.
    transpose(v);
    pass<2, 0, 13 - 2>(v);
    // Columns: lane k of v[r] is coefficient k of row r; the T.81 scale is
    // three bits below the 8x-scaled library form.
    transpose(v);
    pass<0, 2 + 3, 13 + 2 + 3>(v);
    for (int u = 0; u < 8; ++u) _mm_storeu_si128(reinterpret_cast<__m128i*>(out + 8 * u), v[u]);
}

void JpegComponentCoder::prepareLanes() {
    lanesUsable_ = quant_ != nullptr;
    for (int k = 0; k < 64 && lanesUsable_; ++k) {
        const std::uint32_t q = quant_[k];
        if (q == 0 || q > 255) {
            lanesUsable_ = false;
            break;
        }
        const int n = kJpegZigZag[k];
        const std::uint32_t pre = q == 1 ? 4 : q == 2 ? 2 : 1;
        const std::uint32_t d = q * pre;
        const int l = ceilLog2(d);
        lanes_.pre[n] = static_cast<std::uint16_t>(pre);
        lanes_.reciprocal[n] = static_cast<std::uint16_t>(((std::uint32_t(1) << (15 + l)) + d - 1) / d);
        lanes_.post[n] = static_cast<std::uint16_t>(1u << (17 - l));
        lanes_.half[n] = static_cast<std::uint16_t>(q >> 1);
    }
}

void JpegComponentCoder::quantiseLanes(const std::int16_t coef[64], std::int16_t out[64]) const {
    const __m128i high = _mm_set1_epi16(4095), low = _mm_set1_epi16(-4095);
    __m128i beyond = _mm_setzero_si128();
    __m128i c[8];
    for (int i = 0; i < 8; ++i) {
        c[i] = _mm_loadu_si128(reinterpret_cast<const __m128i*>(coef + 8 * i));
        beyond = _mm_or_si128(beyond, _mm_or_si128(_mm_cmpgt_epi16(c[i], high), _mm_cmplt_epi16(c[i], low)));
    }
    if (!lanesUsable_ || _mm_movemask_epi8(beyond)) {
        quantisePlain(coef, out);
        return;
    }
    std::int16_t natural[64];
    for (int i = 0; i < 8; ++i) {
        auto at = [&](const std::uint16_t* table) {
            return _mm_loadu_si128(reinterpret_cast<const __m128i*>(table + 8 * i));
        };
        const __m128i sign = _mm_srai_epi16(c[i], 15);
        const __m128i magnitude = _mm_sub_epi16(_mm_xor_si128(c[i], sign), sign);
        const __m128i x = _mm_mullo_epi16(_mm_add_epi16(magnitude, at(lanes_.half)), at(lanes_.pre));
        const __m128i q = _mm_mulhi_epu16(_mm_mulhi_epu16(x, at(lanes_.reciprocal)), at(lanes_.post));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(natural + 8 * i), _mm_sub_epi16(_mm_xor_si128(q, sign), sign));
    }
#pragma GCC unroll 64
    for (int k = 0; k < 64; ++k) out[k] = natural[kJpegZigZag[k]];
}

}  // namespace rawdev
