// The base plane on a vector of sites at a time, with 32-bit sums.
#include "DemosaicLanes.h"

// Everything up to the matching end macro is built for the vector set that Simd16.h selects and
// lives in that set's namespace.
RAWDEV_LANES_TARGET_BEGIN
namespace rawdev {
namespace demosaic {
namespace RAWDEV_LANES_NS {

namespace {

// A multiplier K of the thresholds' products, for 32-bit x below 2^18 and K
// below 2^14: a shift where K is a power of two, 0 where it is 0 (as the
// product), else the product from 16-bit halves.
struct Multiplier {
    simd::V k;
    __m128i count;
    int kind;  // 0: K = 0; 1: a power of two; 2: any other
    // Starts as the general kind with a zero shift count; K 0 and powers of two are narrowed
    // below.
    explicit Multiplier(std::uint16_t K) : k(simd::set1_epi32(K)), count(simd::countOf(0)), kind(2) {
        if (K == 0) kind = 0;
        // K & (K - 1) is 0 only for a power of two. The loop finds its exponent, so K 8 becomes a
        // left shift by 3.
        if (K != 0 && (K & (K - 1)) == 0) {
            kind = 1;
            int s = 0;
            while ((1 << s) != K) ++s;
            count = simd::countOf(s);
        }
    }
    simd::V operator()(simd::V x) const {
        if (kind == 0) return simd::zero();
        if (kind == 1) return simd::sll_epi32(x, count);
        // SSE2 has no 32-bit low multiply, so x is split into its low 16 bits and the rest.
        // mullo_epi16 and mulhi_epu16 give the low and high halves of low x K; since the upper 16
        // bits of each lane of k are 0, the upper halves add nothing.
        const simd::V low = simd::andBits(x, simd::set1_epi32(0xFFFF)), high = simd::srli_epi32(x, 16);
        const simd::V lo = simd::mullo_epi16(low, k), hi = simd::mulhi_epu16(low, k);
        const simd::V product = simd::orBits(simd::andBits(lo, simd::set1_epi32(0xFFFF)), simd::slli_epi32(hi, 16));
        // high is below 4 and K below 2^14, so high x K fits in 16 bits before the shift. Example:
        // x 70000 is high 1, low 4464; with K 3, 13392 + (3 << 16) = 210000.
        return simd::add_epi32(product, simd::slli_epi32(simd::mullo_epi16(high, k), 16));
    }
};

// What every site of a run reads: the thresholds and the multipliers.
struct BaseConstants {
    // Built once per baseLanes call, so the broadcasts and shift counts are not redone for each
    // vector of sites.
    simd::V T1, T2, T3, T4, D1, D2, D3, D4;
    Multiplier K1, K2, K3, K4;
    explicit BaseConstants(const DemosaicPlan& p)
        : T1(simd::set1_epi32(p.entry->t1)),
          T2(simd::set1_epi32(p.entry->t2)),
          T3(simd::set1_epi32(p.entry->t3)),
          T4(simd::set1_epi32(p.entry->t4)),
          D1(simd::set1_epi32(p.diagonal[0])),
          D2(simd::set1_epi32(p.diagonal[1])),
          D3(simd::set1_epi32(p.diagonal[2])),
          D4(simd::set1_epi32(p.diagonal[3])),
          K1(p.entry->k1),
          K2(p.entry->k2),
          K3(p.entry->k3),
          K4(p.entry->k4) {}
};

// The base plane at a vector of sites (r, c), (r, c + 2), ... with 32-bit
// sums: baseRow's arithmetic in two vectors of 32-bit lanes.
simd::V baseSites(const DemosaicPlan& p, const BaseConstants& k, std::uint32_t r, std::uint32_t c) {
    const std::uint16_t* const* m = p.m;
    const SiteLanes n(m, r, c);
    // The samples two rows up and down at c - 2 and c + 2, one lane per site, feed the diagonal
    // quarter-means.
    const simd::V upW = everyOther(m[r - 2] + c - 2), upE = everyOther(m[r - 2] + c + 2);
    const simd::V downW = everyOther(m[r + 2] + c - 2), downE = everyOther(m[r + 2] + c + 2);
    const simd::V zero = simd::zero();
    auto sum2 = [](simd::V a, simd::V b) { return simd::add_epi32(a, b); };
    // Zero-extends one half of the 16-bit lanes to 32 bits; the two halves are packed back into
    // site order at the end.
    auto lanes = [&](simd::V v16, int half) {
        return half ? simd::unpackhi_epi16(v16, zero) : simd::unpacklo_epi16(v16, zero);
    };
    // Branchless absolute value. For -5 the sign mask is all ones, the xor gives 4, and
    // subtracting -1 gives 5.
    auto absolute = [](simd::V v) {
        const simd::V sign = simd::srai_epi32(v, 31);
        return simd::sub_epi32(simd::xorBits(v, sign), sign);
    };
    // A signed comparison, as in baseRow, where v - K x h can be negative.
    auto above = [](simd::V threshold, simd::V v) { return simd::cmplt_epi32(threshold, v); };  // threshold < v
    const simd::V T1 = k.T1, T2 = k.T2, T3 = k.T3, T4 = k.T4, D1 = k.D1, D2 = k.D2, D3 = k.D3, D4 = k.D4;
    const simd::V four = simd::set1_epi32(4), two = simd::set1_epi32(2);
    simd::V out[2];
    for (int half = 0; half < 2; ++half) {
        const simd::V C = lanes(n.C, half), W2 = lanes(n.W2, half), E2 = lanes(n.E2, half), N2 = lanes(n.N2, half),
                      S2 = lanes(n.S2, half), NW = lanes(n.NW, half), NE = lanes(n.NE, half),
                      SW = lanes(n.SW, half), SE = lanes(n.SE, half);
        const simd::V dh = sum2(absolute(simd::sub_epi32(NW, NE)), absolute(simd::sub_epi32(SW, SE)));
        const simd::V dv = sum2(absolute(simd::sub_epi32(NW, SW)), absolute(simd::sub_epi32(NE, SE)));
        const simd::V we = sum2(W2, E2), ns = sum2(N2, S2);
        // All five candidate estimates are formed for every lane, since neighbouring lanes may
        // follow different rules; 3 x we is computed as (we << 1) + we.
        const simd::V h1 = simd::srli_epi32(simd::add_epi32(we, simd::set1_epi32(1)), 1);
        const simd::V h2 = simd::srli_epi32(simd::add_epi32(ns, simd::set1_epi32(1)), 1);
        const simd::V h3 = simd::srli_epi32(
            simd::add_epi32(simd::add_epi32(simd::add_epi32(simd::slli_epi32(we, 1), we), ns), four), 3);
        const simd::V h4 = simd::srli_epi32(
            simd::add_epi32(simd::add_epi32(simd::add_epi32(simd::slli_epi32(ns, 1), ns), we), four), 3);
        const simd::V h5 = simd::srli_epi32(simd::add_epi32(simd::slli_epi32(sum2(we, ns), 1), four), 3);
        // Rules 1-4 on a pair of gradients (v, h): the estimate, and whether one
        // applied (inline: out of line, its operands go through memory).
        auto directional = [&](simd::V v, simd::V h, simd::V otherwise, simd::V& applied)
            __attribute__((always_inline)) {
            const simd::V c1 = above(T1, simd::sub_epi32(v, k.K1(h)));
            const simd::V c2 = above(T1, simd::sub_epi32(h, k.K1(v)));
            const simd::V c3 = above(T2, simd::sub_epi32(v, k.K2(h)));
            const simd::V c4 = above(T2, simd::sub_epi32(h, k.K2(v)));
            // The selects run from rule 4 up to rule 1, so a later select overrides an earlier one
            // and the first rule in baseRow's order wins. For example, a lane meeting rules 1 and
            // 3 gets h1.
            simd::V H = simd::select(c4, h4, otherwise);
            H = simd::select(c3, h3, H);
            H = simd::select(c2, h2, H);
            H = simd::select(c1, h1, H);
            applied = simd::orBits(simd::orBits(c1, c2), simd::orBits(c3, c4));
            return H;
        };
        // The refined gradients where the first pair gives no rule.
        simd::V gh = absolute(simd::sub_epi32(W2, E2)), gv = absolute(simd::sub_epi32(N2, S2));
        const simd::V x = sum2(sum2(absolute(simd::sub_epi32(N2, E2)), absolute(simd::sub_epi32(W2, S2))),
                               sum2(absolute(simd::sub_epi32(W2, N2)), absolute(simd::sub_epi32(S2, E2))));
        // Per lane, the gradients are taken through C where x clears both T3 and T4, as in
        // baseRow.
        const simd::V refine =
            simd::andBits(above(T3, simd::sub_epi32(x, simd::slli_epi32(sum2(gh, gv), 1))), above(T4, x));
        gh = simd::select(refine, sum2(absolute(simd::sub_epi32(W2, C)), absolute(simd::sub_epi32(C, E2))), gh);
        gv = simd::select(refine, sum2(absolute(simd::sub_epi32(N2, C)), absolute(simd::sub_epi32(C, S2))), gv);
        simd::V first, second;
        // The order is reversed: the refined pair is evaluated first, falling back to h5, and its
        // result becomes the fallback of the diagonal pair. A lane that meets a diagonal rule
        // therefore keeps that estimate.
        const simd::V byRefined = directional(gv, gh, h5, second);
        const simd::V H = directional(dv, dh, byRefined, first);

        const simd::V uW = lanes(upW, half), uE = lanes(upE, half), dW = lanes(downW, half), dE = lanes(downE, half);
        // The rounded mean of four samples, then its absolute distance from the centre C.
        auto quarterFrom = [&](simd::V a, simd::V b, simd::V c2, simd::V d) {
            return absolute(
                simd::sub_epi32(simd::srli_epi32(simd::add_epi32(sum2(sum2(a, b), sum2(c2, d)), two), 2), C));
        };
        const simd::V anti = simd::srli_epi32(sum2(quarterFrom(W2, dW, SW, S2), quarterFrom(uE, NE, E2, N2)), 1);
        const simd::V main = simd::srli_epi32(sum2(quarterFrom(W2, uW, NW, N2), quarterFrom(SE, dE, E2, S2)), 1);
        const simd::V nwse = sum2(NW, SE), swne = sum2(SW, NE);
        const simd::V P0 = simd::srli_epi32(simd::add_epi32(nwse, simd::set1_epi32(1)), 1);
        const simd::V Q0 = simd::srli_epi32(simd::add_epi32(swne, simd::set1_epi32(1)), 1);
        const simd::V mainMix = simd::srli_epi32(
            simd::add_epi32(simd::add_epi32(simd::add_epi32(simd::slli_epi32(nwse, 1), nwse), swne), four), 3);
        const simd::V antiMix = simd::srli_epi32(
            simd::add_epi32(simd::add_epi32(simd::add_epi32(simd::slli_epi32(swne, 1), swne), nwse), four), 3);
        const simd::V flat = simd::srli_epi32(simd::add_epi32(simd::slli_epi32(sum2(nwse, swne), 1), four), 3);
        const simd::V d1 = above(D1, simd::sub_epi32(anti, k.K3(main)));
        const simd::V d2 = above(D2, simd::sub_epi32(main, k.K3(anti)));
        const simd::V d3 = above(D3, simd::sub_epi32(anti, k.K4(main)));
        const simd::V d4 = above(D4, simd::sub_epi32(main, k.K4(anti)));
        // Same reverse order as for H: d4 is applied first and d1 last. So d1 keeps P0 and Q0, d2
        // swaps them, and lanes meeting no rule keep the flat mean in both.
        simd::V P = simd::select(d4, antiMix, flat), Q = simd::select(d4, mainMix, flat);
        P = simd::select(d3, mainMix, P);
        Q = simd::select(d3, antiMix, Q);
        P = simd::select(d2, Q0, P);
        Q = simd::select(d2, P0, Q);
        P = simd::select(d1, P0, P);
        Q = simd::select(d1, Q0, Q);
        // (C + clip(H + P - Q) + 1) >> 1
        simd::V v = simd::sub_epi32(simd::add_epi32(H, P), Q);
        // Clips to 0..65535: the sign mask zeroes negative lanes, then lanes above 65535 are
        // replaced with 65535.
        v = simd::andNotBits(simd::srai_epi32(v, 31), v);
        v = simd::select(simd::cmpgt_epi32(v, simd::set1_epi32(65535)), simd::set1_epi32(65535), v);
        // Both C and v are at most 65535, so (C + v + 1) >> 1 is at most 65535.
        out[half] = simd::srli_epi32(simd::add_epi32(simd::add_epi32(C, v), simd::set1_epi32(1)), 1);
    }
    // The signed saturating pack needs -32768..32767, so 32768 is subtracted first and offsetPack
    // restores it. 65535 becomes 32767 and packs back to 65535; 0 becomes -32768 and comes back as
    // 0.
    return simd::offsetPack(simd::sub_epi32(out[0], simd::set1_epi32(32768)),
                            simd::sub_epi32(out[1], simd::set1_epi32(32768)));
}

}  // namespace

std::uint32_t baseLanes(const DemosaicPlan& p, std::uint32_t r, std::uint32_t columns, std::uint16_t* out) {
    const std::uint32_t w = p.w;
    const BaseConstants k(p);
    std::uint32_t j = 0;
    // Each step needs a whole vector of sites, with the reads to the right of the last site inside
    // the row. With kWidth 8 and w 40, j takes 0 and 8, then stops at 16 (52 > 40), returning 16
    // if columns allows; baseRow finishes the rest.
    for (; j + kWidth <= columns && 2 + 2 * j + 2 * kWidth + 2 <= w; j += kWidth)
        storeEveryOther(out + 2 + 2 * j, baseSites(p, k, r, 2 + 2 * j));
    return j;
}

}  // namespace RAWDEV_LANES_NS
}  // namespace demosaic
}  // namespace rawdev
RAWDEV_LANES_TARGET_END
