// The fills on eight sites or columns at a time.
#include "DemosaicLanes.h"

namespace rawdev {
namespace demosaic {

namespace {

// The two green-site estimates of eight sites: the target on the main
// diagonal (greenSiteMain) and on the anti-diagonal (greenSiteAnti).
void greenSiteLanes(const SiteLanes& n, __m128i& mainOut, __m128i& antiOut) {
    const __m128i anti = _mm_avg_epu16(n.SW, n.NE), main = _mm_avg_epu16(n.NW, n.SE);
    const Lanes C = widen(n.C), A = widen(anti), M = widen(main);
    const Lanes swne = {_mm_add_epi32(widen(n.SW).lo, widen(n.NE).lo), _mm_add_epi32(widen(n.SW).hi, widen(n.NE).hi)};
    const Lanes nwse = {_mm_add_epi32(widen(n.NW).lo, widen(n.SE).lo), _mm_add_epi32(widen(n.NW).hi, widen(n.SE).hi)};
    const Lanes en = widen(_mm_avg_epu16(n.E2, n.N2)), sw = widen(_mm_avg_epu16(n.S2, n.W2));
    const Lanes es = widen(_mm_avg_epu16(n.E2, n.S2)), nw = widen(_mm_avg_epu16(n.N2, n.W2));
    Lanes m, a;
    // Anti: T = anti, O = main; F from SW + NE; blend(T, F; dO, dT).
    {
        const __m128i Flo = halfCorrected(C.lo, swne.lo, en.lo, sw.lo), Fhi = halfCorrected(C.hi, swne.hi, en.hi, sw.hi);
        const __m128i dTlo = gradient(A.lo, C.lo, M.lo), dThi = gradient(A.hi, C.hi, M.hi);
        const __m128i dOlo = gradient(M.lo, C.lo, A.lo), dOhi = gradient(M.hi, C.hi, A.hi);
        a = {blendLanes(A.lo, Flo, dOlo, dTlo), blendLanes(A.hi, Fhi, dOhi, dThi)};
    }
    // Main: T = main, O = anti; F from NW + SE; blend(F, T; dT, dO).
    {
        const __m128i Flo = halfCorrected(C.lo, nwse.lo, es.lo, nw.lo), Fhi = halfCorrected(C.hi, nwse.hi, es.hi, nw.hi);
        const __m128i dTlo = gradient(M.lo, C.lo, A.lo), dThi = gradient(M.hi, C.hi, A.hi);
        const __m128i dOlo = gradient(A.lo, C.lo, M.lo), dOhi = gradient(A.hi, C.hi, M.hi);
        m = {blendLanes(Flo, M.lo, dTlo, dOlo), blendLanes(Fhi, M.hi, dThi, dOhi)};
    }
    mainOut = packLanes(m);
    antiOut = packLanes(a);
}

// The estimate at eight sites of the other chroma colour (otherChromaSite).
__m128i otherChromaLanes(const SiteLanes& n) {
    const Lanes C = widen(n.C), Gm = widen(_mm_avg_epu16(n.NW, n.SE)), Ga = widen(_mm_avg_epu16(n.SW, n.NE));
    const Lanes sw = widen(_mm_avg_epu16(n.S2, n.W2)), en = widen(_mm_avg_epu16(n.E2, n.N2));
    const Lanes se = widen(_mm_avg_epu16(n.S2, n.E2)), wn = widen(_mm_avg_epu16(n.W2, n.N2));
    const Lanes SW = widen(n.SW), NE = widen(n.NE), SE = widen(n.SE), NW = widen(n.NW);
    Lanes out;
    for (int half = 0; half < 2; ++half) {
        auto pick = [half](const Lanes& l) { return half ? l.hi : l.lo; };
        const __m128i Um = halfCorrected(pick(Gm), _mm_add_epi32(pick(sw), pick(en)), pick(SW), pick(NE));
        const __m128i Ua = halfCorrected(pick(Ga), _mm_add_epi32(pick(se), pick(wn)), pick(SE), pick(NW));
        const __m128i dm = gradient(pick(Gm), pick(C), pick(Ga));
        const __m128i da = gradient(pick(Ga), pick(C), pick(Gm));
        (half ? out.hi : out.lo) = blendLanes(Ua, Um, dm, da);
    }
    return packLanes(out);
}

}  // namespace

std::uint32_t fillEstimateLanes(const std::uint16_t* const* m, std::uint32_t r, std::uint32_t c, std::uint32_t end,
                                bool otherChroma, std::uint16_t* first, std::uint16_t* second) {
    for (; c + 16 <= end; c += 16) {
        const SiteLanes n(m, r, c);
        if (otherChroma) {
            storeEveryOther(first + c, otherChromaLanes(n));
        } else {
            __m128i main, anti;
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
        alignas(16) std::uint16_t lanes[8];
        for (std::uint32_t j = 0; j < 8; ++j) lanes[j] = j % 4 == k ? 0xFFFF : 0;
        return _mm_load_si128(reinterpret_cast<const __m128i*>(lanes));
    };
    const __m128i mask0 = columns(at[0]), mask1 = columns(at[1]);
    std::uint32_t C0 = 8;
    for (; C0 + 8 <= end; C0 += 8)
        simd::store(P + C0, _mm_or_si128(_mm_and_si128(simd::loadRaw(from[0] + C0), mask0),
                                         _mm_and_si128(simd::loadRaw(from[1] + C0), mask1)));
    return C0;
}

std::uint32_t blankLanes(std::uint32_t r, std::uint32_t w, const std::uint16_t* above, const std::uint16_t* row,
                         const std::uint16_t* below, std::uint16_t* out) {
    // Eight columns x0 .. x0 + 7 at a time (x0 even): the blanks of the row
    // (odd columns on an even row, even columns on an odd one) take the mean
    // of their four neighbours, the other columns keep their samples.
    std::uint32_t x0 = 2;
    // (a + b + c + d + 2) >> 2 in 16-bit lanes: the sum of the quarters plus
    // the quarter of the remainders' sum, which is the same number.
    const __m128i three = _mm_set1_epi16(3), two = _mm_set1_epi16(2);
    const __m128i blanks = r % 2 == 0 ? _mm_set1_epi32(static_cast<int>(0xFFFF0000u)) : _mm_set1_epi32(0xFFFF);
    for (; x0 + 9 <= w; x0 += 8) {
        const __m128i l = simd::loadRaw(row + x0 - 1), rr = simd::loadRaw(row + x0 + 1);
        const __m128i u = simd::loadRaw(above + x0), d = simd::loadRaw(below + x0);
        const __m128i quarters = _mm_add_epi16(_mm_add_epi16(_mm_srli_epi16(l, 2), _mm_srli_epi16(rr, 2)),
                                               _mm_add_epi16(_mm_srli_epi16(u, 2), _mm_srli_epi16(d, 2)));
        const __m128i rest = _mm_add_epi16(_mm_add_epi16(_mm_and_si128(l, three), _mm_and_si128(rr, three)),
                                           _mm_add_epi16(_mm_and_si128(u, three), _mm_and_si128(d, three)));
        const __m128i m = _mm_add_epi16(quarters, _mm_srli_epi16(_mm_add_epi16(rest, two), 2));
        simd::store(out + x0, simd::select(blanks, m, simd::loadRaw(row + x0)));
    }
    return x0;
}

}  // namespace demosaic
}  // namespace rawdev
