// The base plane on eight sites at a time, with 32-bit sums.
#include "DemosaicLanes.h"

namespace rawdev {
namespace demosaic {

namespace {

// A multiplier K of the thresholds' products, for 32-bit x below 2^18 and K
// below 2^14: a shift where K is a power of two, 0 where it is 0 (as the
// product), else the product from 16-bit halves.
struct Multiplier {
    __m128i k, count;
    int kind;  // 0: K = 0; 1: a power of two; 2: any other
    explicit Multiplier(std::uint16_t K) : k(_mm_set1_epi32(K)), count(_mm_setzero_si128()), kind(2) {
        if (K == 0) kind = 0;
        if (K != 0 && (K & (K - 1)) == 0) {
            kind = 1;
            int s = 0;
            while ((1 << s) != K) ++s;
            count = _mm_cvtsi32_si128(s);
        }
    }
    __m128i operator()(__m128i x) const {
        if (kind == 0) return _mm_setzero_si128();
        if (kind == 1) return _mm_sll_epi32(x, count);
        const __m128i low = _mm_and_si128(x, _mm_set1_epi32(0xFFFF)), high = _mm_srli_epi32(x, 16);
        const __m128i lo = _mm_mullo_epi16(low, k), hi = _mm_mulhi_epu16(low, k);
        const __m128i product = _mm_or_si128(_mm_and_si128(lo, _mm_set1_epi32(0xFFFF)), _mm_slli_epi32(hi, 16));
        return _mm_add_epi32(product, _mm_slli_epi32(_mm_mullo_epi16(high, k), 16));
    }
};

// What every site of a run reads: the thresholds and the multipliers.
struct BaseConstants {
    __m128i T1, T2, T3, T4, D1, D2, D3, D4;
    Multiplier K1, K2, K3, K4;
    explicit BaseConstants(const DemosaicPlan& p)
        : T1(_mm_set1_epi32(p.entry->t1)),
          T2(_mm_set1_epi32(p.entry->t2)),
          T3(_mm_set1_epi32(p.entry->t3)),
          T4(_mm_set1_epi32(p.entry->t4)),
          D1(_mm_set1_epi32(p.diagonal[0])),
          D2(_mm_set1_epi32(p.diagonal[1])),
          D3(_mm_set1_epi32(p.diagonal[2])),
          D4(_mm_set1_epi32(p.diagonal[3])),
          K1(p.entry->k1),
          K2(p.entry->k2),
          K3(p.entry->k3),
          K4(p.entry->k4) {}
};

// The base plane at eight sites (r, c), (r, c + 2), ... (r, c + 14) with
// 32-bit sums: baseRow's arithmetic in two vectors of four lanes.
__m128i baseSites(const DemosaicPlan& p, const BaseConstants& k, std::uint32_t r, std::uint32_t c) {
    const std::uint16_t* const* m = p.m;
    const SiteLanes n(m, r, c);
    const __m128i upW = everyOther(m[r - 2] + c - 2), upE = everyOther(m[r - 2] + c + 2);
    const __m128i downW = everyOther(m[r + 2] + c - 2), downE = everyOther(m[r + 2] + c + 2);
    const __m128i zero = _mm_setzero_si128();
    auto sum2 = [](__m128i a, __m128i b) { return _mm_add_epi32(a, b); };
    auto lanes = [&](__m128i v16, int half) { return half ? _mm_unpackhi_epi16(v16, zero) : _mm_unpacklo_epi16(v16, zero); };
    auto absolute = [](__m128i v) {
        const __m128i sign = _mm_srai_epi32(v, 31);
        return _mm_sub_epi32(_mm_xor_si128(v, sign), sign);
    };
    auto above = [](__m128i threshold, __m128i v) { return _mm_cmplt_epi32(threshold, v); };  // threshold < v
    const __m128i T1 = k.T1, T2 = k.T2, T3 = k.T3, T4 = k.T4, D1 = k.D1, D2 = k.D2, D3 = k.D3, D4 = k.D4;
    const __m128i four = _mm_set1_epi32(4), two = _mm_set1_epi32(2);
    __m128i out[2];
    for (int half = 0; half < 2; ++half) {
        const __m128i C = lanes(n.C, half), W2 = lanes(n.W2, half), E2 = lanes(n.E2, half), N2 = lanes(n.N2, half),
                      S2 = lanes(n.S2, half), NW = lanes(n.NW, half), NE = lanes(n.NE, half),
                      SW = lanes(n.SW, half), SE = lanes(n.SE, half);
        const __m128i dh = sum2(absolute(_mm_sub_epi32(NW, NE)), absolute(_mm_sub_epi32(SW, SE)));
        const __m128i dv = sum2(absolute(_mm_sub_epi32(NW, SW)), absolute(_mm_sub_epi32(NE, SE)));
        const __m128i we = sum2(W2, E2), ns = sum2(N2, S2);
        const __m128i h1 = _mm_srli_epi32(_mm_add_epi32(we, _mm_set1_epi32(1)), 1);
        const __m128i h2 = _mm_srli_epi32(_mm_add_epi32(ns, _mm_set1_epi32(1)), 1);
        const __m128i h3 = _mm_srli_epi32(_mm_add_epi32(_mm_add_epi32(_mm_add_epi32(_mm_slli_epi32(we, 1), we), ns), four), 3);
        const __m128i h4 = _mm_srli_epi32(_mm_add_epi32(_mm_add_epi32(_mm_add_epi32(_mm_slli_epi32(ns, 1), ns), we), four), 3);
        const __m128i h5 = _mm_srli_epi32(_mm_add_epi32(_mm_slli_epi32(sum2(we, ns), 1), four), 3);
        // Rules 1-4 on a pair of gradients (v, h): the estimate, and whether one applied.
        auto directional = [&](__m128i v, __m128i h, __m128i otherwise, __m128i& applied) {
            const __m128i c1 = above(T1, _mm_sub_epi32(v, k.K1(h)));
            const __m128i c2 = above(T1, _mm_sub_epi32(h, k.K1(v)));
            const __m128i c3 = above(T2, _mm_sub_epi32(v, k.K2(h)));
            const __m128i c4 = above(T2, _mm_sub_epi32(h, k.K2(v)));
            __m128i H = simd::select(c4, h4, otherwise);
            H = simd::select(c3, h3, H);
            H = simd::select(c2, h2, H);
            H = simd::select(c1, h1, H);
            applied = _mm_or_si128(_mm_or_si128(c1, c2), _mm_or_si128(c3, c4));
            return H;
        };
        // The refined gradients where the first pair gives no rule.
        __m128i gh = absolute(_mm_sub_epi32(W2, E2)), gv = absolute(_mm_sub_epi32(N2, S2));
        const __m128i x = sum2(sum2(absolute(_mm_sub_epi32(N2, E2)), absolute(_mm_sub_epi32(W2, S2))),
                               sum2(absolute(_mm_sub_epi32(W2, N2)), absolute(_mm_sub_epi32(S2, E2))));
        const __m128i refine =
            _mm_and_si128(above(T3, _mm_sub_epi32(x, _mm_slli_epi32(sum2(gh, gv), 1))), above(T4, x));
        gh = simd::select(refine, sum2(absolute(_mm_sub_epi32(W2, C)), absolute(_mm_sub_epi32(C, E2))), gh);
        gv = simd::select(refine, sum2(absolute(_mm_sub_epi32(N2, C)), absolute(_mm_sub_epi32(C, S2))), gv);
        __m128i first, second;
        const __m128i byRefined = directional(gv, gh, h5, second);
        const __m128i H = directional(dv, dh, byRefined, first);

        const __m128i uW = lanes(upW, half), uE = lanes(upE, half), dW = lanes(downW, half), dE = lanes(downE, half);
        auto quarterFrom = [&](__m128i a, __m128i b, __m128i c2, __m128i d) {
            return absolute(_mm_sub_epi32(_mm_srli_epi32(_mm_add_epi32(sum2(sum2(a, b), sum2(c2, d)), two), 2), C));
        };
        const __m128i anti = _mm_srli_epi32(sum2(quarterFrom(W2, dW, SW, S2), quarterFrom(uE, NE, E2, N2)), 1);
        const __m128i main = _mm_srli_epi32(sum2(quarterFrom(W2, uW, NW, N2), quarterFrom(SE, dE, E2, S2)), 1);
        const __m128i nwse = sum2(NW, SE), swne = sum2(SW, NE);
        const __m128i P0 = _mm_srli_epi32(_mm_add_epi32(nwse, _mm_set1_epi32(1)), 1);
        const __m128i Q0 = _mm_srli_epi32(_mm_add_epi32(swne, _mm_set1_epi32(1)), 1);
        const __m128i mainMix = _mm_srli_epi32(_mm_add_epi32(_mm_add_epi32(_mm_add_epi32(_mm_slli_epi32(nwse, 1), nwse), swne), four), 3);
        const __m128i antiMix = _mm_srli_epi32(_mm_add_epi32(_mm_add_epi32(_mm_add_epi32(_mm_slli_epi32(swne, 1), swne), nwse), four), 3);
        const __m128i flat = _mm_srli_epi32(_mm_add_epi32(_mm_slli_epi32(sum2(nwse, swne), 1), four), 3);
        const __m128i d1 = above(D1, _mm_sub_epi32(anti, k.K3(main)));
        const __m128i d2 = above(D2, _mm_sub_epi32(main, k.K3(anti)));
        const __m128i d3 = above(D3, _mm_sub_epi32(anti, k.K4(main)));
        const __m128i d4 = above(D4, _mm_sub_epi32(main, k.K4(anti)));
        __m128i P = simd::select(d4, antiMix, flat), Q = simd::select(d4, mainMix, flat);
        P = simd::select(d3, mainMix, P);
        Q = simd::select(d3, antiMix, Q);
        P = simd::select(d2, Q0, P);
        Q = simd::select(d2, P0, Q);
        P = simd::select(d1, P0, P);
        Q = simd::select(d1, Q0, Q);
        // (C + clip(H + P - Q) + 1) >> 1
        __m128i v = _mm_sub_epi32(_mm_add_epi32(H, P), Q);
        v = _mm_andnot_si128(_mm_srai_epi32(v, 31), v);
        v = simd::select(_mm_cmpgt_epi32(v, _mm_set1_epi32(65535)), _mm_set1_epi32(65535), v);
        out[half] = _mm_srli_epi32(_mm_add_epi32(_mm_add_epi32(C, v), _mm_set1_epi32(1)), 1);
    }
    return simd::offsetPack(_mm_sub_epi32(out[0], _mm_set1_epi32(32768)), _mm_sub_epi32(out[1], _mm_set1_epi32(32768)));
}

}  // namespace

std::uint32_t baseLanes(const DemosaicPlan& p, std::uint32_t r, std::uint32_t columns, std::uint16_t* out) {
    const std::uint32_t w = p.w;
    const BaseConstants k(p);
    std::uint32_t j = 0;
    for (; j + 8 <= columns && 2 + 2 * j + 18 <= w; j += 8)
        storeEveryOther(out + 2 + 2 * j, baseSites(p, k, r, 2 + 2 * j));
    return j;
}

}  // namespace demosaic
}  // namespace rawdev
