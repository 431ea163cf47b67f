#include "ChromaStage.h"

#include <algorithm>
#include <cstring>
#include <new>

#include "FastDivide.h"
#include "RowMemory.h"
#include "RowPieces.h"
#include "RowThreads.h"
#include "Simd16.h"

namespace rawdev {

namespace {

// nearest(x / d): the quotient rounded half away from zero.
std::int64_t nearest(std::int64_t x, std::int64_t d) { return x > 0 ? (x + d / 2) / d : (x - d / 2) / d; }

std::uint16_t clip16(std::int64_t v) {
    return static_cast<std::uint16_t>(v <= 0 ? 0 : v >= 65535 ? 65535 : v);
}

// Element i of a table as a signed 32-bit value: BYTE and SHORT zero-extended,
// SBYTE and SSHORT sign-extended.
std::int32_t gainAt(const TableDescriptor& t, std::uint32_t i) {
    const auto* bytes = static_cast<const unsigned char*>(t.data);
    switch (t.type) {
    case kTableByte: return bytes[i];
    case kTableSByte: return static_cast<std::int8_t>(bytes[i]);
    case kTableShort:
    case kTableSShort: {
        std::uint16_t v;
        std::memcpy(&v, bytes + static_cast<size_t>(i) * 2, 2);
        return t.type == kTableShort ? std::int32_t(v) : std::int32_t(static_cast<std::int16_t>(v));
    }
    default: {  // LONG, SLONG
        std::int32_t v;
        std::memcpy(&v, bytes + static_cast<size_t>(i) * 4, 4);
        return v;
    }
    }
}

}  // namespace

Result ChromaStage::setup(const void* parameters) {
    params_ = static_cast<const ChromaParams*>(parameters);
    return kOk;
}

Result ChromaStage::run() {
    if (!params_ || !params_->entry) return kFailure;
    const Result in = acquireInput();
    if (in != kOk) return in;
    if (image_->kind() != kKindYcc) return kFailure;
    const ChromaEntry& e = *params_->entry;
    if (e.d1 == 0 || e.d2 == 0 || e.d3 == 0) return kFailure;
    const TableDescriptor& table = params_->table;
    if (tableElementBytes(table.type) == 0 || tagValueCount(&table) < kGainEntries || !table.data) return kFailure;

    RowBuffer<std::int32_t> table32(kGainEntries);
    std::int32_t* gain = table32.get();
    if (!gain) return kNoMemory;
    for (std::uint32_t i = 0; i < kGainEntries; ++i) gain[i] = gainAt(table, i);

    const std::int64_t d1 = e.d1, d2 = e.d2, d3 = e.d3;
    // cr x m and cb x m are at most 2^30 in size: their quotients always fit
    // 32 bits.  The gain products do when the largest t and the largest gain
    // provably keep them there.
    const UnsignedDivider by1(e.d1), by2(e.d2), by3(e.d3);
    const std::uint32_t h1 = e.d1 / 2, h2 = e.d2 / 2, h3 = e.d3 / 2;
    auto term = [](std::int64_t m, std::int64_t d) { return (32768 * (m < 0 ? -m : m) + d / 2) / d; };
    const std::int64_t t1Max = term(e.m11, d1) + term(e.m12, d2), t2Max = term(e.m21, d1) + term(e.m22, d2);
    std::int64_t gMax = 0;
    for (std::uint32_t i = 0; i < kGainEntries; ++i)
        gMax = std::max<std::int64_t>(gMax, gain[i] < 0 ? -std::int64_t(gain[i]) : gain[i]);
    const bool narrow = std::max(t1Max, t2Max) * gMax + d3 / 2 <= 0xFFFFFFFFLL;
    auto near32 = [](std::int32_t x, const UnsignedDivider& by, std::uint32_t half) -> std::int64_t {
        return x > 0 ? std::int64_t(by(static_cast<std::uint32_t>(x) + half))
                     : -std::int64_t(by(static_cast<std::uint32_t>(-std::int64_t(x)) + half));
    };
    auto near64 = [&](std::int64_t x) -> std::int64_t {
        return x > 0 ? std::int64_t(by3(static_cast<std::uint32_t>(x) + h3))
                     : -std::int64_t(by3(static_cast<std::uint32_t>(-x) + h3));
    };
    // Four lanes of near32: x / d to the nearest, halves away from zero.
    auto nearLanes = [](__m128i x, const UnsignedDivider& by, __m128i half) {
        const __m128i sign = _mm_srai_epi32(x, 31);
        const __m128i magnitude = _mm_add_epi32(_mm_sub_epi32(_mm_xor_si128(x, sign), sign), half);
        return _mm_sub_epi32(_mm_xor_si128(by(magnitude), sign), sign);
    };
    const __m128i half1 = _mm_set1_epi32(int(h1)), half2 = _mm_set1_epi32(int(h2)), half3 = _mm_set1_epi32(int(h3));
    // The chroma terms of eight pixels, cr x m into Cr' and cb x m into Cb'.
    auto terms = [&](__m128i cr, __m128i cb, std::int16_t mr, std::int16_t mb, simd::Sums& t) {
        simd::Sums pr = simd::constant(0), pb = simd::constant(0);
        simd::add(pr, cr, _mm_setzero_si128(), simd::weights(mr, 0));
        simd::add(pb, cb, _mm_setzero_si128(), simd::weights(mb, 0));
        t.lo = _mm_add_epi32(nearLanes(pr.lo, by1, half1), nearLanes(pb.lo, by2, half2));
        t.hi = _mm_add_epi32(nearLanes(pr.hi, by1, half1), nearLanes(pb.hi, by2, half2));
    };
    // near64(t x g) on four lanes, where |t x g| + d3/2 fits 32 bits, as a
    // signed lane that offsetPack limits as the plain path limits the sum.
    const __m128i wrappedSum = _mm_set1_epi32(INT32_MIN);
    auto scaled = [&](__m128i t, __m128i g) {
        // A chroma sum of 2^31 (both terms 2^30: the most negative chroma by
        // the most negative matrix entries, divisors of 1) wraps to -2^31 in
        // its lane; no sum is that negative, so such a lane is positive.
        const __m128i st = _mm_andnot_si128(_mm_cmpeq_epi32(t, wrappedSum), _mm_srai_epi32(t, 31));
        const __m128i sg = _mm_srai_epi32(g, 31);
        const __m128i at = _mm_sub_epi32(_mm_xor_si128(t, st), st), ag = _mm_sub_epi32(_mm_xor_si128(g, sg), sg);
        const __m128i even = _mm_mul_epu32(at, ag);
        const __m128i odd = _mm_mul_epu32(_mm_srli_epi64(at, 32), _mm_srli_epi64(ag, 32));
        const __m128i product = _mm_unpacklo_epi64(_mm_unpacklo_epi32(even, odd), _mm_unpackhi_epi32(even, odd));
        // With d3 = 1 the quotient may reach 2^32 - 1, past a signed lane:
        // one of 2^31 or more is held at 2^31 - 1, which limits to the same
        // sample on either side.
        const __m128i q = by3(_mm_add_epi32(product, half3));
        const __m128i big = _mm_srai_epi32(q, 31);
        const __m128i held = _mm_or_si128(_mm_andnot_si128(big, q), _mm_srli_epi32(big, 1));
        const __m128i sign = _mm_xor_si128(st, sg);
        return _mm_sub_epi32(_mm_xor_si128(held, sign), sign);
    };
    std::uint16_t** Y = planes_[0];
    std::uint16_t** Cr = planes_[1];
    std::uint16_t** Cb = planes_[2];
    const std::uint32_t w = width_;
    parallelPieces(0, height_, 16, [&](std::uint32_t r0, std::uint32_t r1) {
        for (std::uint32_t r = r0; r < r1; ++r) {
            const std::uint16_t* y = Y[r];
            std::uint16_t *pr = Cr[r], *pb = Cb[r];
            std::uint32_t c = 0;
            for (; narrow && c + 8 <= w; c += 8) {
                const __m128i cr = simd::load(pr + c), cb = simd::load(pb + c);
                simd::Sums t1, t2;
                terms(cr, cb, e.m11, e.m12, t1);
                terms(cr, cb, e.m21, e.m22, t2);
                const __m128i glo = _mm_setr_epi32(gain[y[c]], gain[y[c + 1]], gain[y[c + 2]], gain[y[c + 3]]);
                const __m128i ghi =
                    _mm_setr_epi32(gain[y[c + 4]], gain[y[c + 5]], gain[y[c + 6]], gain[y[c + 7]]);
                simd::store(pr + c, simd::offsetPack(scaled(t1.lo, glo), scaled(t1.hi, ghi)));
                simd::store(pb + c, simd::offsetPack(scaled(t2.lo, glo), scaled(t2.hi, ghi)));
            }
            for (; c < w; ++c) {
                const std::int32_t cr = std::int32_t(pr[c]) - 32768, cb = std::int32_t(pb[c]) - 32768;
                const std::int64_t g = gain[y[c]];
                const std::int64_t t1 = near32(cr * e.m11, by1, h1) + near32(cb * e.m12, by2, h2);
                const std::int64_t t2 = near32(cr * e.m21, by1, h1) + near32(cb * e.m22, by2, h2);
                if (narrow) {
                    pr[c] = clip16(near64(t1 * g) + 32768);
                    pb[c] = clip16(near64(t2 * g) + 32768);
                } else {
                    pr[c] = clip16(nearest(t1 * g, d3) + 32768);
                    pb[c] = clip16(nearest(t2 * g, d3) + 32768);
                }
            }
        }
    });
    return kOk;
}

}  // namespace rawdev
