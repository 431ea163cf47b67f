// The fills on a vector of sites or columns at a time.
#include "DemosaicLanes.h"

RAWDEV_LANES_TARGET_BEGIN
namespace rawdev {
namespace demosaic {
namespace RAWDEV_LANES_NS {

namespace {

// The two green-site estimates of a vector of sites: the target on the main
// diagonal (greenSiteMain) and on the anti-diagonal (greenSiteAnti).
void greenSiteLanes(const SiteLanes& n, simd::V& mainOut, simd::V& antiOut) {
    const simd::V anti = simd::avg_epu16(n.SW, n.NE), main = simd::avg_epu16(n.NW, n.SE);
    const Lanes C = widen(n.C), A = widen(anti), M = widen(main);
    const Lanes swne = {simd::add_epi32(widen(n.SW).lo, widen(n.NE).lo),
                        simd::add_epi32(widen(n.SW).hi, widen(n.NE).hi)};
    const Lanes nwse = {simd::add_epi32(widen(n.NW).lo, widen(n.SE).lo),
                        simd::add_epi32(widen(n.NW).hi, widen(n.SE).hi)};
    const Lanes en = widen(simd::avg_epu16(n.E2, n.N2)), sw = widen(simd::avg_epu16(n.S2, n.W2));
    const Lanes es = widen(simd::avg_epu16(n.E2, n.S2)), nw = widen(simd::avg_epu16(n.N2, n.W2));
    Lanes m, a;
    // Anti: T = anti, O = main; F from SW + NE; blend(T, F; dO, dT).
    {
        const simd::V Flo = halfCorrected(C.lo, swne.lo, en.lo, sw.lo),
                      Fhi = halfCorrected(C.hi, swne.hi, en.hi, sw.hi);
        const simd::V dTlo = gradient(A.lo, C.lo, M.lo), dThi = gradient(A.hi, C.hi, M.hi);
        const simd::V dOlo = gradient(M.lo, C.lo, A.lo), dOhi = gradient(M.hi, C.hi, A.hi);
        a = {blendLanes(A.lo, Flo, dOlo, dTlo), blendLanes(A.hi, Fhi, dOhi, dThi)};
    }
    // Main: T = main, O = anti; F from NW + SE; blend(F, T; dT, dO).
    {
        const simd::V Flo = halfCorrected(C.lo, nwse.lo, es.lo, nw.lo),
                      Fhi = halfCorrected(C.hi, nwse.hi, es.hi, nw.hi);
        const simd::V dTlo = gradient(M.lo, C.lo, A.lo), dThi = gradient(M.hi, C.hi, A.hi);
        const simd::V dOlo = gradient(A.lo, C.lo, M.lo), dOhi = gradient(A.hi, C.hi, M.hi);
        m = {blendLanes(Flo, M.lo, dTlo, dOlo), blendLanes(Fhi, M.hi, dThi, dOhi)};
    }
    mainOut = packLanes(m);
    antiOut = packLanes(a);
}

// The estimate at a vector of sites of the other chroma colour (otherChromaSite).
simd::V otherChromaLanes(const SiteLanes& n) {
    const Lanes C = widen(n.C), Gm = widen(simd::avg_epu16(n.NW, n.SE)), Ga = widen(simd::avg_epu16(n.SW, n.NE));
    const Lanes sw = widen(simd::avg_epu16(n.S2, n.W2)), en = widen(simd::avg_epu16(n.E2, n.N2));
    const Lanes se = widen(simd::avg_epu16(n.S2, n.E2)), wn = widen(simd::avg_epu16(n.W2, n.N2));
    const Lanes SW = widen(n.SW), NE = widen(n.NE), SE = widen(n.SE), NW = widen(n.NW);
    Lanes out;
    for (int half = 0; half < 2; ++half) {
        auto pick = [half](const Lanes& l) { return half ? l.hi : l.lo; };
        const simd::V Um = halfCorrected(pick(Gm), simd::add_epi32(pick(sw), pick(en)), pick(SW), pick(NE));
        const simd::V Ua = halfCorrected(pick(Ga), simd::add_epi32(pick(se), pick(wn)), pick(SE), pick(NW));
        const simd::V dm = gradient(pick(Gm), pick(C), pick(Ga));
        const simd::V da = gradient(pick(Ga), pick(C), pick(Gm));
        (half ? out.hi : out.lo) = blendLanes(Ua, Um, dm, da);
    }
    return packLanes(out);
}

}  // namespace

std::uint32_t fillEstimateLanes(const std::uint16_t* const* m, std::uint32_t r, std::uint32_t c, std::uint32_t end,
                                bool otherChroma, std::uint16_t* first, std::uint16_t* second) {
    for (; c + 2 * kWidth <= end; c += 2 * kWidth) {
        const SiteLanes n(m, r, c);
        if (otherChroma) {
            storeEveryOther(first + c, otherChromaLanes(n));
        } else {
            simd::V main, anti;
            greenSiteLanes(n, main, anti);
            storeEveryOther(first + c, main);
            storeEveryOther(second + c, anti);
        }
    }
    return c;
}

std::uint32_t fillPlaneLanes(const std::uint16_t* const from[2], const std::uint32_t at[2], std::uint32_t end,
                             std::uint16_t* P) {
    auto columns = [](std::uint32_t k) {  // all ones in the lanes of column k of each block
        return simd::set1_epi64x(static_cast<long long>(0xFFFFull << (16 * k)));
    };
    const simd::V mask0 = columns(at[0]), mask1 = columns(at[1]);
    std::uint32_t C0 = 8;
    for (; C0 + kWidth <= end; C0 += kWidth)
        simd::store(P + C0, simd::orBits(simd::andBits(simd::loadRaw(from[0] + C0), mask0),
                                         simd::andBits(simd::loadRaw(from[1] + C0), mask1)));
    return C0;
}

namespace {

// (a + b + c + d + 2) >> 2 in 16-bit lanes: the sum of the quarters plus the
// quarter of the remainders' sum, which is the same number.
inline simd::V meanOfFour(simd::V a, simd::V b, simd::V c, simd::V d) {
    const simd::V three = simd::set1_epi16(3), two = simd::set1_epi16(2);
    const simd::V quarters = simd::add_epi16(simd::add_epi16(simd::srli_epi16(a, 2), simd::srli_epi16(b, 2)),
                                             simd::add_epi16(simd::srli_epi16(c, 2), simd::srli_epi16(d, 2)));
    const simd::V rest = simd::add_epi16(simd::add_epi16(simd::andBits(a, three), simd::andBits(b, three)),
                                         simd::add_epi16(simd::andBits(c, three), simd::andBits(d, three)));
    return simd::add_epi16(quarters, simd::srli_epi16(simd::add_epi16(rest, two), 2));
}

// All ones in the lanes of the even columns (`odd` false) or the odd ones of
// a vector starting at an even column.
inline simd::V columnsOf(bool odd) {
    return odd ? simd::set1_epi32(static_cast<int>(0xFFFF0000u)) : simd::set1_epi32(0xFFFF);
}

}  // namespace

std::uint32_t fillGreenLanes(const std::uint16_t* const* m, std::uint32_t r, bool siteRow, std::uint32_t last,
                             std::uint16_t* G) {
    // A vector's columns from x0 on at a time (x0 even), none past `last`:
    // on a site row the even columns take the mean of their four diagonal
    // neighbours, on a green row the odd ones their samples; the others 0.
    std::uint32_t x0 = 2;
    const simd::V keep = columnsOf(!siteRow);
    if (siteRow) {
        const std::uint16_t *up = m[r - 1], *down = m[r + 1];
        for (; x0 + kWidth <= last + 1; x0 += kWidth)
            simd::store(G + x0, simd::andBits(keep, meanOfFour(simd::loadRaw(up + x0 - 1), simd::loadRaw(up + x0 + 1),
                                                               simd::loadRaw(down + x0 - 1),
                                                               simd::loadRaw(down + x0 + 1))));
    } else {
        for (; x0 + kWidth <= last + 1; x0 += kWidth)
            simd::store(G + x0, simd::andBits(keep, simd::loadRaw(m[r] + x0)));
    }
    return x0;
}

std::uint32_t blankLanes(std::uint32_t r, std::uint32_t w, const std::uint16_t* above, const std::uint16_t* row,
                         const std::uint16_t* below, std::uint16_t* out) {
    // A vector's columns from x0 on at a time (x0 even): the blanks of the row
    // (odd columns on an even row, even columns on an odd one) take the mean
    // of their four neighbours, the other columns keep their samples.
    std::uint32_t x0 = 2;
    const simd::V blanks = columnsOf(r % 2 == 0);
    for (; x0 + kWidth + 1 <= w; x0 += kWidth) {
        const simd::V m = meanOfFour(simd::loadRaw(row + x0 - 1), simd::loadRaw(row + x0 + 1),
                                     simd::loadRaw(above + x0), simd::loadRaw(below + x0));
        simd::store(out + x0, simd::select(blanks, m, simd::loadRaw(row + x0)));
    }
    return x0;
}

}  // namespace RAWDEV_LANES_NS
}  // namespace demosaic
}  // namespace rawdev
RAWDEV_LANES_TARGET_END
