#include "DemosaicStage.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <new>
#include <vector>

#include "FastDivide.h"
#include "RowRing.h"
#include "RowThreads.h"
#include "Simd16.h"

namespace rawdev {

namespace {

using i64 = std::int64_t;

template <class I>
inline I clipI(I v) {
    return v <= 0 ? 0 : v >= 65535 ? 65535 : v;
}

// Division by 256, rounding half away from zero.
inline std::int32_t div256(std::int32_t v) { return v > 0 ? (v + 128) / 256 : (v - 128) / 256; }

template <class I>
inline I absI(I v) {
    return v < 0 ? -v : v;
}

// Chroma low-pass weights for distance 0 .. k; each set sums to 256.
struct ChromaWeights {
    unsigned k;
    int w[7];
};
const ChromaWeights kChromaWeights[3] = {
    {5, {44, 41, 32, 20, 11, 2, 0}},
    {5, {24, 24, 23, 23, 23, 23, 0}},
    {6, {24, 23, 22, 21, 19, 17, 14}},
};

// The samples around a site (r, c): rows r-2 .. r+2 of the mosaic.
template <class I>
struct Neighbourhood {
    I C, NW, NE, SW, SE, W2, E2, N2, S2;
    Neighbourhood(const std::uint16_t* const* m, std::uint32_t r, std::uint32_t c)
        : C(m[r][c]),
          NW(m[r - 1][c - 1]),
          NE(m[r - 1][c + 1]),
          SW(m[r + 1][c - 1]),
          SE(m[r + 1][c + 1]),
          W2(m[r][c - 2]),
          E2(m[r][c + 2]),
          N2(m[r - 2][c]),
          S2(m[r + 2][c]) {}
};

using Site = Neighbourhood<std::int32_t>;

// Blend of the interpolation steps; every operand fits 32 bits (samples are
// 16-bit, the gradients at most 2^25).
inline std::int32_t blend(std::int32_t X, std::int32_t Y, std::int32_t dX, std::int32_t dY) {
    if (dX + dY == 0) return (X + Y + 1) >> 1;
    if (dX > 7 * dY) return X;
    if (3 * dX > 5 * dY) return (3 * X + Y + 2) >> 2;
    if (5 * dX > 3 * dY) return (X + Y + 1) >> 1;
    if (dY < 7 * dX) return (X + 3 * Y + 2) >> 2;
    return Y;
}

// Green site, the target colour on the anti-diagonal (SW, NE).
inline std::int32_t greenSiteAnti(const Site& n) {
    const std::int32_t T = (n.SW + n.NE + 1) >> 1, O = (n.NW + n.SE + 1) >> 1;
    const std::int32_t F = clipI(n.C + (n.SW + n.NE - ((n.E2 + n.N2 + 1) >> 1) - ((n.S2 + n.W2 + 1) >> 1)) / 2);
    const std::int32_t dT = absI(T - n.C) * ((n.C + O + 128) >> 8);
    const std::int32_t dO = absI(O - n.C) * ((n.C + T + 128) >> 8);
    return blend(T, F, dO, dT);
}

// Green site, the target colour on the main diagonal (NW, SE).
inline std::int32_t greenSiteMain(const Site& n) {
    const std::int32_t T = (n.NW + n.SE + 1) >> 1, O = (n.SW + n.NE + 1) >> 1;
    const std::int32_t F = clipI(n.C + (n.NW + n.SE - ((n.E2 + n.S2 + 1) >> 1) - ((n.N2 + n.W2 + 1) >> 1)) / 2);
    const std::int32_t dT = absI(T - n.C) * ((n.C + O + 128) >> 8);
    const std::int32_t dO = absI(O - n.C) * ((n.C + T + 128) >> 8);
    return blend(F, T, dT, dO);
}

// Chroma site of the other colour: targets at W2, E2, N2, S2.
inline std::int32_t otherChromaSite(const Site& n) {
    const std::int32_t Gm = (n.NW + n.SE + 1) >> 1, Ga = (n.SW + n.NE + 1) >> 1;
    const std::int32_t Um = clipI(Gm + (((n.S2 + n.W2 + 1) >> 1) + ((n.E2 + n.N2 + 1) >> 1) - n.SW - n.NE) / 2);
    const std::int32_t Ua = clipI(Ga + (((n.S2 + n.E2 + 1) >> 1) + ((n.W2 + n.N2 + 1) >> 1) - n.SE - n.NW) / 2);
    const std::int32_t dm = absI(n.C - Gm) * ((n.C + Ga + 128) >> 8);
    const std::int32_t da = absI(n.C - Ga) * ((n.C + Gm + 128) >> 8);
    return blend(Ua, Um, dm, da);
}

// Number of chroma-site columns 2, 4, ... the base plane and the green fill visit.
std::uint32_t siteColumns(std::uint32_t w) { return w < 5 ? 0 : (w - 3) >> 1; }


// Row pairs (r, r + 1), r = 2, 4, ... while r + 2 < h.
std::uint32_t sitePairs(std::uint32_t h) { return h < 5 ? 0 : (h - 3) >> 1; }


// Whether row r is the chroma-site row (r = 2 + 2k) or the green row
// (r = 3 + 2k) of a row pair the base plane and the green fill visit.
bool isSiteRow(std::uint32_t r, std::uint32_t h) { return r >= 2 && r % 2 == 0 && (r - 2) / 2 < sitePairs(h); }
bool isGreenRow(std::uint32_t r, std::uint32_t h) { return r >= 3 && r % 2 == 1 && (r - 3) / 2 < sitePairs(h); }

// Everything the rows of one run read; fixed for the run.
struct DemosaicPlan {
    const DemosaicEntry* entry;
    const std::int16_t* diagonal;  // D1-D4 of the chosen set
    const std::uint16_t* const* m; // the mosaic
    std::uint32_t w, h;
    bool baseNarrow;               // the base plane's sums in 32 bits
    struct Filter {
        const DemosaicFilterSet* set;
        bool narrow;               // both passes in 32 bits
        UnsignedDivider divide;
        std::uint32_t reach;       // rows the smoothing reads on each side
    } filter[2];
    const ChromaWeights* chroma;
    UnsignedDivider byBlend;
    std::uint16_t*** out;          // the output planes
};

// --- the rows of each step ------------------------------------------------------
//
// Each step is a function making one whole row of its result from rows of
// the step before, as the step over the whole plane would leave it (0 where
// the step does not reach).

// --- the estimates of the red and blue fills, eight sites at a time ---------
//
// The same arithmetic as blend, greenSiteAnti, greenSiteMain and
// otherChromaSite in 32-bit lanes (two vectors of four): every operand
// stays below 2^29.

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

// The base plane at eight sites (r, c), (r, c + 2), ... (r, c + 14) with
// 32-bit sums: baseRow's arithmetic in two vectors of four lanes.
__m128i baseLanes(const DemosaicPlan& p, std::uint32_t r, std::uint32_t c) {
    const std::uint16_t* const* m = p.m;
    const SiteLanes n(m, r, c);
    const __m128i upW = everyOther(m[r - 2] + c - 2), upE = everyOther(m[r - 2] + c + 2);
    const __m128i downW = everyOther(m[r + 2] + c - 2), downE = everyOther(m[r + 2] + c + 2);
    const DemosaicEntry& e = *p.entry;
    const __m128i zero = _mm_setzero_si128();
    // x x k for 32-bit x below 2^18 and k below 2^14.
    auto times = [](__m128i x, int k) {
        const __m128i kk = _mm_set1_epi32(k);
        const __m128i low = _mm_and_si128(x, _mm_set1_epi32(0xFFFF)), high = _mm_srli_epi32(x, 16);
        const __m128i lo = _mm_mullo_epi16(low, kk), hi = _mm_mulhi_epu16(low, kk);
        const __m128i product = _mm_or_si128(_mm_and_si128(lo, _mm_set1_epi32(0xFFFF)), _mm_slli_epi32(hi, 16));
        return _mm_add_epi32(product, _mm_slli_epi32(_mm_mullo_epi16(high, kk), 16));
    };
    auto sum2 = [](__m128i a, __m128i b) { return _mm_add_epi32(a, b); };
    auto lanes = [&](__m128i v16, int half) { return half ? _mm_unpackhi_epi16(v16, zero) : _mm_unpacklo_epi16(v16, zero); };
    auto absolute = [](__m128i v) {
        const __m128i sign = _mm_srai_epi32(v, 31);
        return _mm_sub_epi32(_mm_xor_si128(v, sign), sign);
    };
    auto above = [](__m128i threshold, __m128i v) { return _mm_cmplt_epi32(threshold, v); };  // threshold < v
    const __m128i T1 = _mm_set1_epi32(e.t1), T2 = _mm_set1_epi32(e.t2), T3 = _mm_set1_epi32(e.t3),
                  T4 = _mm_set1_epi32(e.t4);
    const __m128i D1 = _mm_set1_epi32(p.diagonal[0]), D2 = _mm_set1_epi32(p.diagonal[1]),
                  D3 = _mm_set1_epi32(p.diagonal[2]), D4 = _mm_set1_epi32(p.diagonal[3]);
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
            const __m128i c1 = above(T1, _mm_sub_epi32(v, times(h, e.k1)));
            const __m128i c2 = above(T1, _mm_sub_epi32(h, times(v, e.k1)));
            const __m128i c3 = above(T2, _mm_sub_epi32(v, times(h, e.k2)));
            const __m128i c4 = above(T2, _mm_sub_epi32(h, times(v, e.k2)));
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
        const __m128i d1 = above(D1, _mm_sub_epi32(anti, times(main, e.k3)));
        const __m128i d2 = above(D2, _mm_sub_epi32(main, times(anti, e.k3)));
        const __m128i d3 = above(D3, _mm_sub_epi32(anti, times(main, e.k4)));
        const __m128i d4 = above(D4, _mm_sub_epi32(main, times(anti, e.k4)));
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

// Base plane row r.  I is the arithmetic type: 32 bits when the multipliers
// K cannot push a product past it, else 64.
template <class I>
void baseRow(const DemosaicPlan& p, std::uint32_t r, std::uint16_t* out) {
    const std::uint32_t w = p.w, columns = siteColumns(w);
    std::memset(out, 0, std::size_t(w) * 2);
    const std::uint16_t* const* m = p.m;
    if (isGreenRow(r, p.h)) {
        const std::uint16_t* green = m[r];
        for (std::uint32_t j = 0; j < columns; ++j) out[3 + 2 * j] = green[3 + 2 * j];
        return;
    }
    if (!isSiteRow(r, p.h)) return;
    const DemosaicEntry& e = *p.entry;
    const I T1 = e.t1, T2 = e.t2, T3 = e.t3, T4 = e.t4;
    const I K1 = e.k1, K2 = e.k2, K3 = e.k3, K4 = e.k4;
    const I D1 = p.diagonal[0], D2 = p.diagonal[1], D3 = p.diagonal[2], D4 = p.diagonal[3];
    const std::uint16_t* up2 = m[r - 2];
    const std::uint16_t* down2 = m[r + 2];
    std::uint32_t j = 0;
    if (sizeof(I) == 4)
        for (; j + 8 <= columns && 2 + 2 * j + 18 <= w; j += 8) storeEveryOther(out + 2 + 2 * j, baseLanes(p, r, 2 + 2 * j));
    for (; j < columns; ++j) {
        const std::uint32_t c = 2 + 2 * j;
        const Neighbourhood<I> n(m, r, c);
        const I W2 = n.W2, E2 = n.E2, N2 = n.N2, S2 = n.S2, C = n.C;
        // Rules 1-4 on a pair of gradients; false when none applies.
        auto directional = [&](I v, I h, I& H) {
            if (T1 < v - K1 * h)
                H = (W2 + E2 + 1) >> 1;
            else if (T1 < h - K1 * v)
                H = (N2 + S2 + 1) >> 1;
            else if (T2 < v - K2 * h)
                H = (3 * (W2 + E2) + N2 + S2 + 4) >> 3;
            else if (T2 < h - K2 * v)
                H = (3 * (N2 + S2) + W2 + E2 + 4) >> 3;
            else
                return false;
            return true;
        };
        const I dh = absI<I>(n.NW - n.NE) + absI<I>(n.SW - n.SE);
        const I dv = absI<I>(n.NW - n.SW) + absI<I>(n.NE - n.SE);
        I H = 0;
        if (!directional(dv, dh, H)) {
            I gh = absI<I>(W2 - E2), gv = absI<I>(N2 - S2);
            const I x = absI<I>(N2 - E2) + absI<I>(W2 - S2) + absI<I>(W2 - N2) + absI<I>(S2 - E2);
            if (T3 < x - 2 * (gh + gv) && T4 < x) {
                gh = absI<I>(W2 - C) + absI<I>(C - E2);
                gv = absI<I>(N2 - C) + absI<I>(C - S2);
            }
            if (!directional(gv, gh, H)) H = (2 * (W2 + E2 + N2 + S2) + 4) >> 3;
        }

        const I anti = (absI<I>(((W2 + I(down2[c - 2]) + n.SW + S2 + 2) >> 2) - C) +
                        absI<I>(((I(up2[c + 2]) + n.NE + E2 + N2 + 2) >> 2) - C)) >>
                       1;
        const I main = (absI<I>(((W2 + I(up2[c - 2]) + n.NW + N2 + 2) >> 2) - C) +
                        absI<I>(((n.SE + I(down2[c + 2]) + E2 + S2 + 2) >> 2) - C)) >>
                       1;
        I P = (n.NW + n.SE + 1) >> 1, Q = (n.SW + n.NE + 1) >> 1;
        const I mainMix = (3 * (n.NW + n.SE) + n.SW + n.NE + 4) >> 3;
        const I antiMix = (3 * (n.SW + n.NE) + n.NW + n.SE + 4) >> 3;
        if (D1 < anti - K3 * main) {
        } else if (D2 < main - K3 * anti) {
            std::swap(P, Q);
        } else if (D3 < anti - K4 * main) {
            P = mainMix;
            Q = antiMix;
        } else if (D4 < main - K4 * anti) {
            P = antiMix;
            Q = mainMix;
        } else {
            P = Q = (2 * (n.NW + n.NE + n.SW + n.SE) + 4) >> 3;
        }
        out[c] = static_cast<std::uint16_t>((C + clipI<I>(H + P - Q) + 1) >> 1);
    }
}

// Row t of a filter set's result S: the vertical 13-tap sum of base rows
// t-6 .. t+6 into T (zero outside rows 6 .. h-7), then the horizontal one.
// This form takes the sums in 64 bits; filterRow32 below where they
// provably fit 32.  Rows: a ring, or a plane's row table.
template <class Rows>
void filterRow64(const DemosaicPlan& p, const DemosaicPlan::Filter& f, std::uint32_t t, const Rows& base,
                 std::int64_t* T, std::uint16_t* out) {
    using I = std::int64_t;
    const std::uint32_t w = p.w, h = p.h;
    const I d = f.set->divisor;
    const std::int16_t* k = f.set->coeff;
    const I k0 = k[0], k1 = k[1], k2 = k[2], k3 = k[3], k4 = k[4], k5 = k[5], k6 = k[6];
    if (t >= 6 && t + 6 < h) {
        const std::uint16_t* b[13];
        for (unsigned i = 0; i < 13; ++i) b[i] = base[t - 6 + i];
        for (std::uint32_t x = 0; x < w; ++x) {
            const I acc = k6 * I(b[6][x]) + k0 * (I(b[0][x]) + b[12][x]) + k1 * (I(b[1][x]) + b[11][x]) +
                          k2 * (I(b[2][x]) + b[10][x]) + k3 * (I(b[3][x]) + b[9][x]) + k4 * (I(b[4][x]) + b[8][x]) +
                          k5 * (I(b[5][x]) + b[7][x]);
            T[x] = static_cast<std::int32_t>(((d >> 1) + 2 * acc) / d);  // kept to 32 bits, as the plane holds it
        }
    } else {
        for (std::uint32_t x = 0; x < w; ++x) T[x] = 0;
    }
    for (std::uint32_t x = 0; x < w && x < 6; ++x) out[x] = 0;
    for (std::uint32_t x = 6; x + 6 < w; ++x) {
        const I acc = (d >> 1) + k6 * T[x] + k0 * (T[x - 6] + T[x + 6]) + k1 * (T[x - 5] + T[x + 5]) +
                      k2 * (T[x - 4] + T[x + 4]) + k3 * (T[x - 3] + T[x + 3]) + k4 * (T[x - 2] + T[x + 2]) +
                      k5 * (T[x - 1] + T[x + 1]);
        out[x] = static_cast<std::uint16_t>(clipI<I>(acc / d));
    }
    for (std::uint32_t x = w > 6 ? w - 6 : 6; x < w; ++x) out[x] = 0;
}

// The same in 32 bits.  T is held in two signed 16-bit halves, T = Th x
// 32768 + Tl with Tl in 0 .. 32767 (|T| < 2^30 where the sums fit), so that
// both passes take their products eight at a time.
template <class Rows>
void filterRow32(const DemosaicPlan& p, const DemosaicPlan::Filter& f, std::uint32_t t, const Rows& base,
                 std::int16_t* Tl, std::int16_t* Th, std::uint16_t* out) {
    const std::uint32_t w = p.w, h = p.h;
    const std::int32_t d = f.set->divisor, half = d >> 1;
    const std::int16_t* k = f.set->coeff;
    const UnsignedDivider& div = f.divide;
    if (t >= 6 && t + 6 < h) {
        const std::uint16_t* b[13];
        for (unsigned i = 0; i < 13; ++i) b[i] = base[t - 6 + i];
        // d/2 + 2 x (the sum over the offset samples + 32768 x the weights' sum), modulo 2^32.
        std::uint32_t weightSum = std::uint32_t(std::int32_t(k[6]));
        for (unsigned i = 0; i < 6; ++i) weightSum += 2 * std::uint32_t(std::int32_t(k[i]));
        const __m128i start = _mm_set1_epi32(static_cast<int>(std::uint32_t(half) + weightSum * 65536u));
        std::uint32_t x = 0;
        for (; x + 8 <= w; x += 8) {
            simd::Sums s = simd::constant(0);
            for (unsigned i = 0; i < 6; ++i)
                simd::add(s, simd::load(b[i] + x), simd::load(b[12 - i] + x), simd::weights(k[i], k[i]));
            simd::add(s, simd::load(b[6] + x), _mm_setzero_si128(), simd::weights(k[6], 0));
            const __m128i lo = div.truncated(_mm_add_epi32(_mm_slli_epi32(s.lo, 1), start));
            const __m128i hi = div.truncated(_mm_add_epi32(_mm_slli_epi32(s.hi, 1), start));
            const __m128i low15 = _mm_set1_epi32(0x7FFF);
            _mm_storeu_si128(reinterpret_cast<__m128i*>(Tl + x),
                             _mm_packs_epi32(_mm_and_si128(lo, low15), _mm_and_si128(hi, low15)));
            _mm_storeu_si128(reinterpret_cast<__m128i*>(Th + x),
                             _mm_packs_epi32(_mm_srai_epi32(lo, 15), _mm_srai_epi32(hi, 15)));
        }
        for (; x < w; ++x) {
            const std::int32_t acc = k[6] * std::int32_t(b[6][x]) + k[0] * (std::int32_t(b[0][x]) + b[12][x]) +
                                     k[1] * (std::int32_t(b[1][x]) + b[11][x]) + k[2] * (std::int32_t(b[2][x]) + b[10][x]) +
                                     k[3] * (std::int32_t(b[3][x]) + b[9][x]) + k[4] * (std::int32_t(b[4][x]) + b[8][x]) +
                                     k[5] * (std::int32_t(b[5][x]) + b[7][x]);
            const std::int32_t v = div.truncated(half + 2 * acc);
            Tl[x] = static_cast<std::int16_t>(v & 0x7FFF);
            Th[x] = static_cast<std::int16_t>(v >> 15);
        }
    } else {
        std::memset(Tl, 0, std::size_t(w) * 2);
        std::memset(Th, 0, std::size_t(w) * 2);
    }
    for (std::uint32_t x = 0; x < w && x < 6; ++x) out[x] = 0;
    std::uint32_t x = 6;
    auto loadT = [](const std::int16_t* q) { return _mm_loadu_si128(reinterpret_cast<const __m128i*>(q)); };
    for (; x + 14 <= w; x += 8) {
        simd::Sums high = simd::constant(0), low = simd::constant(half);
        for (unsigned i = 0; i < 6; ++i) {
            const __m128i wi = simd::weights(k[i], k[i]);
            simd::add(high, loadT(Th + x - 6 + i), loadT(Th + x + 6 - i), wi);
            simd::add(low, loadT(Tl + x - 6 + i), loadT(Tl + x + 6 - i), wi);
        }
        simd::add(high, loadT(Th + x), _mm_setzero_si128(), simd::weights(k[6], 0));
        simd::add(low, loadT(Tl + x), _mm_setzero_si128(), simd::weights(k[6], 0));
        const __m128i lo = div.truncated(_mm_add_epi32(_mm_slli_epi32(high.lo, 15), low.lo));
        const __m128i hi = div.truncated(_mm_add_epi32(_mm_slli_epi32(high.hi, 15), low.hi));
        simd::store(out + x, simd::clipTo16(lo, hi));
    }
    auto T = [&](std::uint32_t i) { return std::int32_t(Th[i]) * 32768 + Tl[i]; };
    for (; x + 6 < w; ++x) {
        const std::int32_t acc = half + k[6] * T(x) + k[0] * (T(x - 6) + T(x + 6)) + k[1] * (T(x - 5) + T(x + 5)) +
                                 k[2] * (T(x - 4) + T(x + 4)) + k[3] * (T(x - 3) + T(x + 3)) +
                                 k[4] * (T(x - 2) + T(x + 2)) + k[5] * (T(x - 1) + T(x + 1));
        out[x] = static_cast<std::uint16_t>(clipI(div.truncated(acc)));
    }
    for (std::uint32_t x = w > 6 ? w - 6 : 6; x < w; ++x) out[x] = 0;
}

// A filter row in the arithmetic the set allows; T holds 8 x w bytes.
template <class Rows>
void filterRow(const DemosaicPlan& p, const DemosaicPlan::Filter& f, std::uint32_t t, const Rows& base,
               std::int64_t* T, std::uint16_t* out) {
    if (f.narrow) {
        std::int16_t* halves = reinterpret_cast<std::int16_t*>(T);
        filterRow32(p, f, t, base, halves, halves + p.w, out);
    } else {
        filterRow64(p, f, t, base, T, out);
    }
}

// The smoothing's edge test on eight sites: all ones where the centre C
// keeps its value.
inline __m128i smoothEdges(__m128i C, __m128i L, __m128i R, __m128i U, __m128i D, std::int32_t edge, std::int32_t flat) {
    const __m128i e = _mm_set1_epi16(static_cast<short>(edge)), f = _mm_set1_epi16(static_cast<short>(flat));
    const __m128i dl = simd::absDiff(L, C), dr = simd::absDiff(R, C), du = simd::absDiff(U, C), dd = simd::absDiff(D, C);
    const __m128i across = _mm_and_si128(simd::atMost(dl, f), simd::atMost(dr, f));
    const __m128i along = _mm_and_si128(simd::atMost(du, f), simd::atMost(dd, f));
    const __m128i calmAlong = _mm_and_si128(simd::atMost(du, e), simd::atMost(dd, e));
    const __m128i calmAcross = _mm_and_si128(simd::atMost(dl, e), simd::atMost(dr, e));
    return _mm_or_si128(_mm_andnot_si128(calmAlong, across), _mm_andnot_si128(calmAcross, along));
}

// Row r of a smoothing of S (rows r - reach .. r + reach of the ring).
void smoothRow(const DemosaicPlan& p, const DemosaicFilterSet& set, std::uint32_t r, const RowRing<std::uint16_t>& S,
               std::uint16_t* out) {
    const std::uint32_t w = p.w, h = p.h;
    const std::int32_t edge = set.smoothEdge, flat = set.smoothFlat;
    auto isEdge = [edge, flat](std::int32_t C, std::int32_t L, std::int32_t R, std::int32_t U, std::int32_t D) {
        const std::int32_t dl = absI(L - C), dr = absI(R - C), du = absI(U - C), dd = absI(D - C);
        return ((du > edge || dd > edge) && dl <= flat && dr <= flat) ||
               ((dl > edge || dr > edge) && du <= flat && dd <= flat);
    };
    if (set.smoothMode == 0) {
        std::memcpy(out, S[r], std::size_t(w) * 2);
        return;
    }
    std::memset(out, 0, std::size_t(w) * 2);
    if (set.smoothMode == 1) {
        // The sum stays within 32 bits: 1024 x 65536 + 1444 x 65535 + 36 x 65535.
        if (h < 7 || w < 7 || r < 3 || r + 3 >= h) return;
        const std::uint16_t *s3 = S[r - 3], *s2 = S[r - 2], *s1 = S[r - 1], *s0 = S[r], *t1 = S[r + 1],
                            *t2 = S[r + 2], *t3 = S[r + 3];
        std::uint32_t c = 3;
        for (; c + 11 <= w; c += 8) {
            const __m128i C = simd::loadRaw(s0 + c);
            const __m128i edgeMask = smoothEdges(C, simd::loadRaw(s0 + c - 1), simd::loadRaw(s0 + c + 1),
                                                 simd::loadRaw(s1 + c), simd::loadRaw(t1 + c), edge, flat);
            // The weights sum to 2048: 1024 + 2048 x 32768 added back.
            simd::Sums v = simd::constant(1024 + 2048 * 32768);
            using simd::load;
            simd::add(v, load(s0 + c - 1), load(s0 + c + 1), simd::weights(361, 361));
            simd::add(v, load(s1 + c), load(t1 + c), simd::weights(361, 361));
            simd::add(v, load(s0 + c), load(s3 + c), simd::weights(1024, 9));
            simd::add(v, load(t3 + c), load(s0 + c - 3), simd::weights(9, 9));
            simd::add(v, load(s0 + c + 3), load(s2 + c - 1), simd::weights(9, -57));
            simd::add(v, load(s2 + c + 1), load(t2 + c - 1), simd::weights(-57, -57));
            simd::add(v, load(t2 + c + 1), load(s1 + c - 2), simd::weights(-57, -57));
            simd::add(v, load(s1 + c + 2), load(t1 + c - 2), simd::weights(-57, -57));
            simd::add(v, load(t1 + c + 2), _mm_setzero_si128(), simd::weights(-57, 0));
            const __m128i smoothed = simd::clipTo16(_mm_srai_epi32(v.lo, 11), _mm_srai_epi32(v.hi, 11));
            simd::store(out + c, simd::select(edgeMask, C, smoothed));
        }
        for (; c + 3 < w; ++c) {
            const std::int32_t C = s0[c], L = s0[c - 1], R = s0[c + 1], U = s1[c], D = t1[c];
            if (isEdge(C, L, R, U, D)) {
                out[c] = static_cast<std::uint16_t>(C);
                continue;
            }
            const std::int32_t far = std::int32_t(s3[c]) + t3[c] + s0[c - 3] + s0[c + 3];
            const std::int32_t knight = std::int32_t(s2[c - 1]) + s2[c + 1] + t2[c - 1] + t2[c + 1] + s1[c - 2] +
                                        s1[c + 2] + t1[c - 2] + t1[c + 2];
            const std::int32_t v = 1024 * (C + 1) + 361 * (L + R + U + D) + 9 * far - 57 * knight;
            out[c] = static_cast<std::uint16_t>(v <= 0 ? 0 : std::min(65535, v >> 11));
        }
        return;
    }
    // Mode 2.
    if (h < 3 || w < 3 || r < 1 || r + 1 >= h) return;
    const std::uint16_t *up = S[r - 1], *mid = S[r], *down = S[r + 1];
    std::uint32_t c = 1;
    for (; c + 9 <= w; c += 8) {
        const __m128i C = simd::loadRaw(mid + c);
        const __m128i edgeMask = smoothEdges(C, simd::loadRaw(mid + c - 1), simd::loadRaw(mid + c + 1),
                                             simd::loadRaw(up + c), simd::loadRaw(down + c), edge, flat);
        // The weights sum to 16: 8 + 16 x 32768 added back.
        simd::Sums v = simd::constant(8 + 16 * 32768);
        using simd::load;
        simd::add(v, load(mid + c), load(mid + c - 1), simd::weights(4, 2));
        simd::add(v, load(mid + c + 1), load(up + c), simd::weights(2, 2));
        simd::add(v, load(down + c), load(up + c - 1), simd::weights(2, 1));
        simd::add(v, load(up + c + 1), load(down + c - 1), simd::weights(1, 1));
        simd::add(v, load(down + c + 1), _mm_setzero_si128(), simd::weights(1, 0));
        const __m128i smoothed = simd::clipTo16(_mm_srai_epi32(v.lo, 4), _mm_srai_epi32(v.hi, 4));
        simd::store(out + c, simd::select(edgeMask, C, smoothed));
    }
    for (; c + 1 < w; ++c) {
        const std::int32_t C = mid[c], L = mid[c - 1], R = mid[c + 1], U = up[c], D = down[c];
        if (isEdge(C, L, R, U, D)) {
            out[c] = static_cast<std::uint16_t>(C);
            continue;
        }
        const std::int32_t diag = std::int32_t(up[c - 1]) + up[c + 1] + down[c - 1] + down[c + 1];
        out[c] = static_cast<std::uint16_t>(std::min(65535, (4 * C + 2 * (L + R + U + D) + diag + 8) >> 4));
    }
}

// Row r of the three colour planes (0 red, 1 green, 2 blue) as the fills of
// the sample sites leave them: the blanks still 0.  scratch: two rows.
void fillRows(const DemosaicPlan& p, std::uint32_t r, std::uint16_t* const out[3], std::uint16_t* scratch) {
    const std::uint32_t w = p.w, h = p.h;
    const std::uint16_t* const* m = p.m;
    for (unsigned pl = 0; pl < 3; ++pl) std::memset(out[pl], 0, std::size_t(w) * 2);
    // Green.
    {
        std::uint16_t* G = out[1];
        const std::uint32_t columns = siteColumns(w);
        if (isSiteRow(r, h)) {
            const std::uint16_t *up = m[r - 1], *down = m[r + 1];
            for (std::uint32_t j = 0; j < columns; ++j) {
                const std::uint32_t c = 2 + 2 * j;
                G[c] = static_cast<std::uint16_t>(
                    (std::int32_t(up[c - 1]) + up[c + 1] + down[c - 1] + down[c + 1] + 2) >> 2);
            }
        } else if (isGreenRow(r, h)) {
            for (std::uint32_t j = 0; j < columns; ++j) G[3 + 2 * j] = m[r][3 + 2 * j];
        }
    }
    // Red and blue: blocks of four rows from row 8 while R0 + 8 < h, four
    // columns from 8 while C0 + 8 < w.
    const std::uint32_t blocks = h > 16 ? (h - 16 + 3) / 4 : 0;
    if (r < 8 || (r - 8) / 4 >= blocks || w <= 16) return;
    const std::uint32_t dr = (r - 8) % 4, end = 8 + 4 * ((w - 16 + 3) / 4);
    // The estimates of the row's sites: at the other chroma's sites (even
    // columns) on rows 0 and 2 of a block, at the green sites (odd columns;
    // main, anti) on rows 1 and 3.
    std::uint16_t* first = scratch;
    std::uint16_t* second = scratch + w;
    std::uint32_t c = 8 + dr % 2;
    for (; c + 16 <= end; c += 16) {
        const SiteLanes n(m, r, c);
        if (dr % 2 == 0) {
            storeEveryOther(first + c, otherChromaLanes(n));
        } else {
            __m128i main, anti;
            greenSiteLanes(n, main, anti);
            storeEveryOther(first + c, main);
            storeEveryOther(second + c, anti);
        }
    }
    for (; c < end; c += 2) {
        const Site n(m, r, c);
        if (dr % 2 == 0) {
            first[c] = static_cast<std::uint16_t>(otherChromaSite(n));
        } else {
            first[c] = static_cast<std::uint16_t>(greenSiteMain(n));
            second[c] = static_cast<std::uint16_t>(greenSiteAnti(n));
        }
    }
    // Sites of a plane's own colour are copied; the other chroma sites and
    // the green sites take the estimates.  Red lies on the main diagonal of
    // the (1, 1) and (3, 3) greens, blue on the anti-diagonal; at (1, 3) and
    // (3, 1) the other way round.
    for (unsigned plane : {0u, 2u}) {
        std::uint16_t* P = out[plane];
        const bool red = plane == 0;
        const std::uint32_t own = red ? 0 : 2, other = red ? 2 : 0;
        const std::uint16_t* mainOf = red ? first : second;  // the estimate on the main-diagonal sites
        const std::uint16_t* antiOf = red ? second : first;
        // Eight columns (two blocks) at a time: each of two columns of a
        // block from its source, the other two left 0.
        const std::uint16_t* from[2];
        std::uint32_t at[2];
        switch (dr) {
            case 0:
                from[0] = m[r], at[0] = own, from[1] = first, at[1] = other;
                break;
            case 1:
                from[0] = mainOf, at[0] = 1, from[1] = antiOf, at[1] = 3;
                break;
            case 2:
                from[0] = m[r], at[0] = other, from[1] = first, at[1] = own;
                break;
            default:
                from[0] = mainOf, at[0] = 3, from[1] = antiOf, at[1] = 1;
                break;
        }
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
        for (; C0 < end; C0 += 4) {
            switch (dr) {
                case 0:
                    P[C0 + own] = m[r][C0 + own];
                    P[C0 + other] = first[C0 + other];
                    break;
                case 1:
                    P[C0 + 1] = mainOf[C0 + 1];
                    P[C0 + 3] = antiOf[C0 + 3];
                    break;
                case 2:
                    P[C0 + other] = m[r][C0 + other];
                    P[C0 + own] = first[C0 + own];
                    break;
                default:
                    P[C0 + 3] = mainOf[C0 + 3];
                    P[C0 + 1] = antiOf[C0 + 1];
                    break;
            }
        }
    }
}

// Row r of a colour plane with its blanks filled, from the filled rows
// r - 1, r and r + 1.  A blank reads only sample sites.
void blankRow(const DemosaicPlan& p, std::uint32_t r, const std::uint16_t* above, const std::uint16_t* row,
              const std::uint16_t* below, std::uint16_t* out) {
    const std::uint32_t w = p.w, h = p.h;
    std::memcpy(out, row, std::size_t(w) * 2);
    if (h < 5 || w < 5) return;
    const std::uint32_t rows = (h - 3) >> 1;  // blank rows r = 3, 5, ...; each fills r - 1 and r
    if (r % 2 == 0 ? (r < 2 || (r - 2) / 2 >= rows) : (r < 3 || (r - 3) / 2 >= rows)) return;
    // Eight columns x0 .. x0 + 7 at a time (x0 even): the blanks of the row
    // (odd columns on an even row, even columns on an odd one) take the mean
    // of their four neighbours, the other columns keep their samples.
    std::uint32_t x0 = 2;
    {
        const __m128i two = _mm_set1_epi32(2);
        const __m128i blanks = r % 2 == 0 ? _mm_set1_epi32(static_cast<int>(0xFFFF0000u)) : _mm_set1_epi32(0xFFFF);
        for (; x0 + 9 <= w; x0 += 8) {
            const __m128i l = simd::loadRaw(row + x0 - 1), rr = simd::loadRaw(row + x0 + 1);
            const __m128i u = simd::loadRaw(above + x0), d = simd::loadRaw(below + x0);
            const simd::Sums a = simd::widen(l), b = simd::widen(rr), c = simd::widen(u), e = simd::widen(d);
            auto mean = [&](__m128i w0, __m128i w1, __m128i w2, __m128i w3) {
                const __m128i sum = _mm_add_epi32(_mm_add_epi32(w0, w1), _mm_add_epi32(w2, w3));
                return _mm_sub_epi32(_mm_srli_epi32(_mm_add_epi32(sum, two), 2), _mm_set1_epi32(32768));
            };
            const __m128i m = _mm_packs_epi32(mean(a.lo, b.lo, c.lo, e.lo), mean(a.hi, b.hi, c.hi, e.hi));
            simd::store(out + x0, simd::select(blanks, _mm_xor_si128(m, _mm_set1_epi16(-32768)), simd::loadRaw(row + x0)));
        }
    }
    if (r % 2 == 0) {
        for (std::uint32_t c = x0; c + 2 < w; c += 2)
            out[c + 1] =
                static_cast<std::uint16_t>((std::int32_t(row[c]) + row[c + 2] + above[c + 1] + below[c + 1] + 2) >> 2);
    } else {
        for (std::uint32_t c = x0; c + 2 < w; c += 2)
            out[c] = static_cast<std::uint16_t>((std::int32_t(row[c - 1]) + row[c + 1] + above[c] + below[c] + 2) >> 2);
    }
}

// The sum of weight x (sample - 32768) over a symmetric filter of eight
// outputs: tap(j) points at the eight samples j taps before the outputs
// (j < 0) or after them.
template <class Tap>
simd::Sums symmetricSum(const ChromaWeights& cw, Tap tap) {
    simd::Sums s = simd::constant(0);
    simd::add(s, simd::load(tap(0)), _mm_setzero_si128(), simd::weights(cw.w[0], 0));
    for (int j = 1; j <= int(cw.k); ++j) simd::add(s, simd::load(tap(-j)), simd::load(tap(j)), simd::weights(cw.w[j], cw.w[j]));
    return s;
}

// 32768 + div256 of a symmetric sum, limited to 0 .. 65535.
inline __m128i offsetQuotient(const simd::Sums& s) {
    return simd::offsetPack(simd::div256(s.lo), simd::div256(s.hi));
}

// Luma and chroma of a row of red, green and blue.
void lumaChromaRow(std::uint32_t w, const std::uint16_t* R, const std::uint16_t* G, const std::uint16_t* B,
                   std::uint16_t* Y, std::uint16_t* Cr, std::uint16_t* Cb) {
    std::uint32_t c = 0;
    const __m128i zero = _mm_setzero_si128();
    for (; c + 8 <= w; c += 8) {
        const __m128i r = simd::load(R + c), g = simd::load(G + c), b = simd::load(B + c);
        // 77 R + 151 G + 28 B + 128 with the weights' 256 x 32768 added back;
        // at most 65535 after the shift.
        simd::Sums y = simd::constant(256 * 32768 + 128);
        simd::add(y, r, g, simd::weights(77, 151));
        simd::add(y, b, zero, simd::weights(28, 0));
        const __m128i luma = simd::offsetPack(_mm_sub_epi32(_mm_srai_epi32(y.lo, 8), _mm_set1_epi32(32768)),
                                              _mm_sub_epi32(_mm_srai_epi32(y.hi, 8), _mm_set1_epi32(32768)));
        simd::store(Y + c, luma);
        // (R - Y) x 183 and (B - Y) x 144, from the offset samples.
        const __m128i ys = _mm_xor_si128(luma, _mm_set1_epi16(-32768));
        simd::Sums cr = simd::constant(0), cb = simd::constant(0);
        simd::add(cr, r, ys, simd::weights(183, -183));
        simd::add(cb, b, ys, simd::weights(144, -144));
        simd::store(Cr + c, offsetQuotient(cr));
        simd::store(Cb + c, offsetQuotient(cb));
    }
    for (; c < w; ++c) {
        const std::int32_t red = R[c], green = G[c], blue = B[c];
        const std::int32_t y = std::min(65535, (77 * red + 151 * green + 28 * blue + 128) >> 8);
        Y[c] = static_cast<std::uint16_t>(y);
        Cr[c] = static_cast<std::uint16_t>(clipI(div256((red - y) * 183) + 32768));
        Cb[c] = static_cast<std::uint16_t>(clipI(div256((blue - y) * 144) + 32768));
    }
}

// The chroma filter's horizontal pass of one row into W (0 outside columns
// k .. w-1-k).  Sums of at most 256 x 65536: 32 bits.
void chromaAcross(const ChromaWeights& cw, std::uint32_t w, const std::uint16_t* P, std::uint16_t* W) {
    const std::uint32_t k = cw.k;
    std::memset(W, 0, std::size_t(w) * 2);
    std::uint32_t c = k;
    for (; c + 8 + k <= w; c += 8)
        simd::store(W + c, offsetQuotient(symmetricSum(cw, [&](int j) { return P + c + j; })));
    for (; c + k < w; ++c) {
        std::int32_t sum = cw.w[0] * (std::int32_t(P[c]) - 32768);
        for (std::uint32_t j = 1; j <= k; ++j) sum += cw.w[j] * (std::int32_t(P[c - j]) + P[c + j] - 65536);
        W[c] = static_cast<std::uint16_t>(clipI(div256(sum) + 32768));
    }
}

// Its vertical pass for row r (k <= r < h - k) from rows r - k .. r + k of W.
void chromaDown(const ChromaWeights& cw, std::uint32_t w, std::uint32_t r, const RowRing<std::uint16_t>& W,
                std::uint16_t* out) {
    const std::uint32_t k = cw.k;
    const std::uint16_t* rowsAt[13];
    for (std::uint32_t j = 0; j <= 2 * k; ++j) rowsAt[j] = W[r - k + j];
    std::uint32_t c = 0;
    for (; c + 8 <= w; c += 8)
        simd::store(out + c, offsetQuotient(symmetricSum(cw, [&](int j) { return rowsAt[int(k) + j] + c; })));
    for (; c < w; ++c) {
        std::int32_t sum = cw.w[0] * (std::int32_t(rowsAt[k][c]) - 32768);
        for (std::uint32_t j = 1; j <= k; ++j) sum += cw.w[j] * (std::int32_t(rowsAt[k - j][c]) + rowsAt[k + j][c] - 65536);
        out[c] = static_cast<std::uint16_t>(clipI(div256(sum) + 32768));
    }
}

// The blend of the detail planes by chroma strength into the luma base L,
// and the luma's detail Y' around it.
void blendRow(const DemosaicPlan& p, const std::uint16_t* y, const std::uint16_t* cr, const std::uint16_t* cb,
              const std::uint16_t* a, const std::uint16_t* b, std::uint16_t* l, std::uint16_t* detail) {
    const std::uint32_t k = p.entry->blendLevel;
    // B x s + A x (k - s) + k/2 <= 65535 x k + k/2 < 2^32: unsigned 32 bits.
    std::uint32_t c = 0;
    const __m128i kk = _mm_set1_epi16(static_cast<short>(k)), half = _mm_set1_epi32(int(k >> 1));
    for (; c + 8 <= p.w; c += 8) {
        // s = min(k, min(65535, |Cr - 32768| + |Cb - 32768|)) in unsigned lanes.
        auto magnitude = [&](const std::uint16_t* v) {
            const __m128i x = simd::load(v + c);
            const __m128i sign = _mm_srai_epi16(x, 15);
            return _mm_sub_epi16(_mm_xor_si128(x, sign), sign);
        };
        const __m128i strength = _mm_adds_epu16(magnitude(cr), magnitude(cb));
        const __m128i sv = _mm_sub_epi16(strength, _mm_subs_epu16(strength, kk));
        const __m128i rest = _mm_sub_epi16(kk, sv);
        const __m128i av = simd::loadRaw(a + c), bv = simd::loadRaw(b + c);
        auto products = [](__m128i x, __m128i y) {
            const __m128i lo = _mm_mullo_epi16(x, y), hi = _mm_mulhi_epu16(x, y);
            return simd::Sums{_mm_unpacklo_epi16(lo, hi), _mm_unpackhi_epi16(lo, hi)};
        };
        const simd::Sums bs = products(bv, sv), as = products(av, rest);
        const __m128i qlo = p.byBlend(_mm_add_epi32(_mm_add_epi32(bs.lo, half), as.lo));
        const __m128i qhi = p.byBlend(_mm_add_epi32(_mm_add_epi32(bs.hi, half), as.hi));
        const __m128i base = simd::clipTo16(qlo, qhi);
        simd::store(l + c, base);
        // The detail: (|Y - L| + 1) / 2 with the sign of Y - L, plus 32768.
        const simd::Sums yv = simd::widen(simd::loadRaw(y + c));
        auto detailOf = [](__m128i yy, __m128i ll) {
            const __m128i diff = _mm_sub_epi32(yy, ll);
            const __m128i sign = _mm_srai_epi32(diff, 31);
            const __m128i q = _mm_srli_epi32(_mm_add_epi32(_mm_sub_epi32(_mm_xor_si128(diff, sign), sign), _mm_set1_epi32(1)), 1);
            return _mm_sub_epi32(_mm_xor_si128(q, sign), sign);
        };
        const simd::Sums lv = simd::widen(base);
        simd::store(detail + c, simd::offsetPack(detailOf(yv.lo, lv.lo), detailOf(yv.hi, lv.hi)));
    }
    for (; c < p.w; ++c) {
        const std::uint32_t strength =
            std::uint32_t(absI(std::int32_t(cr[c]) - 32768)) + std::uint32_t(absI(std::int32_t(cb[c]) - 32768));
        const std::uint32_t s = std::min(k, std::min(65535u, strength));
        const std::uint32_t base = std::min(65535u, p.byBlend(b[c] * s + (k >> 1) + a[c] * (k - s)));
        l[c] = static_cast<std::uint16_t>(base);
        const std::int32_t Y = y[c], bs = static_cast<std::int32_t>(base);
        const std::int32_t d = bs < Y ? (Y - bs + 1) / 2 : (Y - bs - 1) / 2;
        detail[c] = static_cast<std::uint16_t>(clipI(d + 32768));
    }
}

// The detail's low-pass sum back to a 16-bit value: the deviation from the
// mid value 32768 x 256 is divided rounding half away from zero, so a flat
// detail of 32768 stays 32768 through both passes.
inline std::int32_t restoreQuotient(std::int32_t v) { return 32768 + div256(v - 8388608); }

// The luma restored on row r: the vertical low-pass of the detail rows
// r - 5 .. r + 5 (0 outside rows 5 .. h-6), then the horizontal one added
// twice to the luma base; the first and last five columns keep the detail.
void restoreRow(const DemosaicPlan& p, std::uint32_t r, const RowRing<std::uint16_t>& detail, const std::uint16_t* l,
                std::uint16_t* U, std::uint16_t* out) {
    const ChromaWeights& cw = kChromaWeights[0];
    const std::uint32_t w = p.w, h = p.h;
    if (h > 10 && r >= 5 && r + 5 < h) {
        const std::uint16_t* y[11];
        for (unsigned j = 0; j < 11; ++j) y[j] = detail[r - 5 + j];
        // The weights sum to 256: v - 8388608 is the sum over v - 32768.
        std::uint32_t c = 0;
        for (; c + 8 <= w; c += 8) simd::store(U + c, offsetQuotient(symmetricSum(cw, [&](int j) { return y[5 + j] + c; })));
        for (; c < w; ++c) {
            std::int32_t v = cw.w[0] * std::int32_t(y[5][c]);
            for (unsigned j = 1; j <= 5; ++j) v += cw.w[j] * (std::int32_t(y[5 - j][c]) + y[5 + j][c]);
            U[c] = static_cast<std::uint16_t>(restoreQuotient(v));
        }
    } else {
        std::memset(U, 0, std::size_t(w) * 2);
    }
    std::memcpy(out, detail[r], std::size_t(w) * 2);
    // L - 65536 + 2 x (32768 + div256 of the sum over U - 32768).
    std::uint32_t c = 5;
    for (; c + 13 <= w; c += 8) {
        const simd::Sums s = symmetricSum(cw, [&](int j) { return U + c + j; });
        const simd::Sums base = simd::widen(simd::loadRaw(l + c));
        simd::store(out + c, simd::clipTo16(_mm_add_epi32(base.lo, _mm_slli_epi32(simd::div256(s.lo), 1)),
                                            _mm_add_epi32(base.hi, _mm_slli_epi32(simd::div256(s.hi), 1))));
    }
    for (; c + 5 < w; ++c) {
        std::int32_t v = cw.w[0] * std::int32_t(U[c]);
        for (std::uint32_t j = 1; j <= 5; ++j) v += cw.w[j] * (std::int32_t(U[c - j]) + U[c + j]);
        out[c] = static_cast<std::uint16_t>(clipI(std::int32_t(l[c]) - 65536 + 2 * restoreQuotient(v)));
    }
}

// --- one band of rows through every step -------------------------------------------
//
// A band makes the output rows [b0, b1).  Each step's rows are made when a
// later step first asks for them, in increasing order, into a ring that
// holds as many rows as the steps after it read at once; rows above and
// below the band that the band's own rows depend on are made again by each
// band that needs them.  Only the band's own rows go to the output.
class DemosaicBand {
public:
    explicit DemosaicBand(const DemosaicPlan& p) : p_(p) {}

    // Starts the band at output row b0; kNoMemory when its rings cannot be
    // allocated.
    Result start(std::uint32_t b0) {
        const std::uint32_t w = p_.w, k = p_.chroma->k;
        RowRings& rings = rings_;
        rings.add<std::uint16_t>(w, kBaseRows);
        for (unsigned i = 0; i < 2; ++i) rings.add<std::uint16_t>(w, kSRows);
        rings.add<std::uint16_t>(w, 2);  // one row of each detail plane
        rings.add<std::uint16_t>(w, 3 * 4);  // the filled colour rows
        rings.add<std::uint16_t>(w, 3);  // a row of red, green and blue
        rings.add<std::uint16_t>(w, 2);  // the fills' estimates
        rings.add<std::uint16_t>(w, 3 * (2 * k + 2));  // luma and chroma
        rings.add<std::uint16_t>(w, 2 * (2 * k + 2));  // the chroma filter's W
        rings.add<std::uint16_t>(w, 2 * kRestoreRows);  // luma base and detail
        rings.add<std::uint16_t>(w, 1);  // the restore's vertical sums
        rings.add<std::int64_t>(w, 1);   // a filter's vertical sums
        if (!rings.allocate()) return kNoMemory;
        base_ = rings.take<std::uint16_t>(w, kBaseRows);
        for (unsigned i = 0; i < 2; ++i) S_[i] = rings.take<std::uint16_t>(w, kSRows);
        const RowRing<std::uint16_t> details = rings.take<std::uint16_t>(w, 2);
        detail_[0] = details[0];
        detail_[1] = details[1];
        for (unsigned i = 0; i < 3; ++i) filled_[i] = rings.take<std::uint16_t>(w, 4);
        const RowRing<std::uint16_t> rgb = rings.take<std::uint16_t>(w, 3);
        for (unsigned i = 0; i < 3; ++i) rgb_[i] = rgb[i];
        estimates_ = rings.take<std::uint16_t>(w, 2)[0];
        for (unsigned i = 0; i < 3; ++i) ycc_[i] = rings.take<std::uint16_t>(w, 2 * k + 2);
        for (unsigned i = 0; i < 2; ++i) W_[i] = rings.take<std::uint16_t>(w, 2 * k + 2);
        lumaBase_ = rings.take<std::uint16_t>(w, kRestoreRows);
        lumaDetail_ = rings.take<std::uint16_t>(w, kRestoreRows);
        U_ = rings.take<std::uint16_t>(w, 1)[0];
        T_ = rings.take<std::int64_t>(w, 1)[0];

        // The first row each step makes: what the band's first row needs,
        // through every step before it.
        const std::uint32_t blend0 = below(b0, 5);
        nextS_ = below(blend0, std::max(p_.filter[0].reach, p_.filter[1].reach));
        nextDetail_[0] = nextDetail_[1] = blend0;
        nextBase_ = below(nextS_, 6);
        nextYcc_ = below(blend0, k);
        nextFilled_ = below(nextYcc_, 1);
        nextBlend_ = blend0;
        b0_ = b1_ = next_ = b0;
        return kOk;
    }

    // Makes the output rows from where the band stands to `end`.  The rows
    // the steps make ahead of them go to the output below `owned` (rows the
    // band is sure to make later), else nowhere.
    void advance(std::uint32_t end, std::uint32_t owned) {
        const std::uint32_t h = p_.h;
        b1_ = owned;
        for (std::uint32_t r = next_; r < end; ++r) {
            needBlend(r + 5 < h ? r + 5 : h - 1);
            restoreRow(p_, r, lumaDetail_, lumaBase_[r], U_, p_.out[0][r]);
        }
        next_ = std::max(next_, end);
    }


private:
    static constexpr std::uint32_t kBaseRows = 14;     // 13 read by a filter row
    static constexpr std::uint32_t kSRows = 8;         // 7 read by a smoothing, 1 more for the other set's reach
    static constexpr std::uint32_t kRestoreRows = 12;  // 11 read by the restore

    static std::uint32_t below(std::uint32_t r, std::uint32_t n) { return r > n ? r - n : 0; }

    void needBase(std::uint32_t r) {
        for (; nextBase_ <= r; ++nextBase_) {
            if (p_.baseNarrow)
                baseRow<std::int32_t>(p_, nextBase_, base_[nextBase_]);
            else
                baseRow<std::int64_t>(p_, nextBase_, base_[nextBase_]);
        }
    }

    // Both sets' rows go together, so that the base rows they read stay few.
    void needS(std::uint32_t r) {
        for (; nextS_ <= r; ++nextS_) {
            const std::uint32_t t = nextS_;
            if (t >= 6 && t + 6 < p_.h) needBase(t + 6);
            for (unsigned i = 0; i < 2; ++i) filterRow(p_, p_.filter[i], t, base_, T_, S_[i][t]);
        }
    }

    // Detail plane A (i = 0) or B (1) on row r.
    const std::uint16_t* detail(unsigned i, std::uint32_t r) {
        if (nextDetail_[i] <= r) {
            needS(std::min(r + p_.filter[i].reach, p_.h - 1));
            smoothRow(p_, *p_.filter[i].set, r, S_[i], detail_[i]);
            nextDetail_[i] = r + 1;
        }
        return detail_[i];
    }

    void needFilled(std::uint32_t r) {
        for (; nextFilled_ <= r; ++nextFilled_) {
            std::uint16_t* const rows[3] = {filled_[0][nextFilled_], filled_[1][nextFilled_], filled_[2][nextFilled_]};
            fillRows(p_, nextFilled_, rows, estimates_);
        }
    }

    // Luma and chroma before the chroma filter, and the filter's
    // horizontal pass of both chroma planes.
    void needYcc(std::uint32_t r) {
        const std::uint32_t h = p_.h;
        for (; nextYcc_ <= r; ++nextYcc_) {
            const std::uint32_t y = nextYcc_;
            needFilled(y + 1 < h ? y + 1 : h - 1);
            for (unsigned pl = 0; pl < 3; ++pl)
                blankRow(p_, y, filled_[pl][y > 0 ? y - 1 : 0], filled_[pl][y], filled_[pl][y + 1 < h ? y + 1 : y],
                         rgb_[pl]);
            lumaChromaRow(p_.w, rgb_[0], rgb_[1], rgb_[2], ycc_[0][y], ycc_[1][y], ycc_[2][y]);
            for (unsigned i = 0; i < 2; ++i) chromaAcross(*p_.chroma, p_.w, ycc_[1 + i][y], W_[i][y]);
        }
    }

    void needBlend(std::uint32_t r) {
        const std::uint32_t w = p_.w, h = p_.h, k = p_.chroma->k;
        for (; nextBlend_ <= r; ++nextBlend_) {
            const std::uint32_t y = nextBlend_;
            const bool filtered = h > 2 * k && y >= k && y + k < h;
            needYcc(filtered ? y + k : y);
            // The filtered chroma; the band's own rows go to the output.
            std::uint16_t* chroma[2];
            for (unsigned i = 0; i < 2; ++i) {
                const bool own = y >= b0_ && y < b1_;
                std::uint16_t* row = own ? p_.out[1 + i][y] : rgb_[i];
                if (filtered)
                    chromaDown(*p_.chroma, w, y, W_[i], row);
                else
                    std::memcpy(row, ycc_[1 + i][y], std::size_t(w) * 2);
                chroma[i] = row;
            }
            blendRow(p_, ycc_[0][y], chroma[0], chroma[1], detail(0, y), detail(1, y), lumaBase_[y], lumaDetail_[y]);
        }
    }

    const DemosaicPlan& p_;
    RowRings rings_;
    std::uint32_t next_ = 0;
    RowRing<std::uint16_t> base_, S_[2], filled_[3], ycc_[3], W_[2], lumaBase_, lumaDetail_;
    std::uint16_t* detail_[2] = {};
    std::uint16_t* rgb_[3] = {};
    std::uint16_t* U_ = nullptr;
    std::uint16_t* estimates_ = nullptr;  // two rows
    std::int64_t* T_ = nullptr;
    std::uint32_t b0_ = 0, b1_ = 0;
    std::uint32_t nextBase_ = 0, nextS_ = 0, nextDetail_[2] = {}, nextFilled_ = 0, nextYcc_ = 0, nextBlend_ = 0;
};

// The output rows shared out among the threads: each thread starts on a
// region of its own and takes it a few rows at a time, continuing its band;
// a thread whose region is done takes the lower half of the largest region
// left and starts a new band there.  Rows the steps make ahead of a taken
// piece stay with its region: a region is split only well below them.
class BandQueue {
public:
    static constexpr std::uint32_t kPiece = 16;      // rows taken at a time
    static constexpr std::uint32_t kAhead = 5;       // rows the steps make ahead of a piece
    static constexpr std::uint32_t kLeastSplit = 96; // rows a region must have left to be split

    BandQueue(std::uint32_t h, unsigned regions) {
        regions_.reserve(regions + h / (kLeastSplit / 2) + 1);
        for (unsigned i = 0; i < regions; ++i)
            regions_.push_back({std::uint32_t(std::uint64_t(h) * i / regions),
                                std::uint32_t(std::uint64_t(h) * (i + 1) / regions)});
    }

    // The next piece [first, end) of region i, with the rows below `owned`
    // sure to stay with the region; false when the region is done.
    bool take(unsigned i, std::uint32_t& first, std::uint32_t& end, std::uint32_t& owned) {
        std::lock_guard<std::mutex> lock(mutex_);
        Region& g = regions_[i];
        if (g.next >= g.end) return false;
        first = g.next;
        end = std::min(g.end, g.next + kPiece);
        g.next = end;
        owned = std::min(g.end, end + kAhead);
        return true;
    }

    // Splits the largest region left; answers the new region's index, or
    // false when none is worth splitting.
    bool split(unsigned& index) {
        std::lock_guard<std::mutex> lock(mutex_);
        Region* largest = nullptr;
        for (Region& g : regions_)
            if (g.end - g.next >= kLeastSplit && (!largest || g.end - g.next > largest->end - largest->next))
                largest = &g;
        if (!largest || regions_.size() == regions_.capacity()) return false;
        const std::uint32_t middle = largest->next + (largest->end - largest->next) / 2;
        const Region lower = {middle, largest->end};
        largest->end = middle;
        regions_.push_back(lower);
        index = static_cast<unsigned>(regions_.size() - 1);
        return true;
    }

private:
    struct Region {
        std::uint32_t next, end;
    };
    std::mutex mutex_;
    std::vector<Region> regions_;
};

// Region i of the queue through one band, then a new band for each region
// split off for this thread.
Result runRegions(const DemosaicPlan& p, BandQueue& queue, unsigned i) {
    for (;;) {
        std::uint32_t first, end, owned;
        if (queue.take(i, first, end, owned)) {
            DemosaicBand band(p);
            const Result r = band.start(first);
            if (r != kOk) return r;
            do band.advance(end, owned);
            while (queue.take(i, first, end, owned));
        }
        if (!queue.split(i)) return kOk;
    }
}

}  // namespace

#define DEMOSAIC_STEP()                        \
    do {                                       \
        const Result step_ = progressStep();   \
        if (step_ != kOk) return step_;        \
    } while (0)

#define DEMOSAIC_CHECK(expr)                   \
    do {                                       \
        const Result check_ = (expr);          \
        if (check_ != kOk) return check_;      \
    } while (0)

std::int64_t DemosaicStage::blendEstimates(std::int64_t X, std::int64_t Y, std::int64_t dX, std::int64_t dY) {
    if (dX + dY == 0) return (X + Y + 1) >> 1;
    if (dX > 7 * dY) return X;
    if (3 * dX > 5 * dY) return (3 * X + Y + 2) >> 2;
    if (5 * dX > 3 * dY) return (X + Y + 1) >> 1;
    if (dY < 7 * dX) return (X + 3 * Y + 2) >> 2;
    return Y;
}

DemosaicStage::~DemosaicStage() { delete output_; }

Result DemosaicStage::setup(const void* parameters) {
    if (!parameters) return kFailure;
    const auto* p = static_cast<const DemosaicParams*>(parameters);
    entry_ = p->entry;
    angles_ = p->angles;
    return kOk;
}

Result DemosaicStage::run() {
    if (!entry_ || !image_ || image_->kind() != kKindMosaic || image_->width() == 0 || image_->height() == 0)
        return kBadArgument;
    // Divisors of the entry; a zero one is refused like the entry's other faults.
    if (entry_->set1.divisor == 0 || entry_->set2.divisor == 0 || entry_->blendLevel == 0) return kBadArgument;
    mosaic_ = static_cast<std::uint16_t**>(image_->rows());
    if (!mosaic_) return kFailure;
    w_ = image_->width();
    h_ = image_->height();
    const Result r = runSteps();
    if (r != kOk) {
        delete output_;
        output_ = nullptr;
        mosaic_ = nullptr;
        return r;
    }
    setImage(output_);
    output_ = nullptr;
    return kOk;
}

// Every row of the picture goes through all the steps in one pass, band by
// band on the row threads; the sixteen progress steps follow in their order,
// with the failures of unknown modes after the steps that come before them.
Result DemosaicStage::runSteps() {
    const DemosaicEntry& e = *entry_;
    const bool modesKnown = e.set1.smoothMode >= 0 && e.set1.smoothMode <= 2 && e.set2.smoothMode >= 0 &&
                            e.set2.smoothMode <= 2 && e.chromaFilter >= 0 && e.chromaFilter <= 2;
    if (modesKnown) {
        output_ = new (std::nothrow) Rgb16;
        if (!output_) return kNoMemory;
        DEMOSAIC_CHECK(output_->create(w_, h_, kKindRgb));
        DEMOSAIC_CHECK(develop(output_->planeTable()));
    }
    for (int step = 1; step <= 4; ++step) DEMOSAIC_STEP();
    if (e.set1.smoothMode < 0 || e.set1.smoothMode > 2) return kBadArgument;
    for (int step = 5; step <= 7; ++step) DEMOSAIC_STEP();
    if (e.set2.smoothMode < 0 || e.set2.smoothMode > 2) return kBadArgument;
    for (int step = 8; step <= 12; ++step) DEMOSAIC_STEP();
    if (e.chromaFilter < 0 || e.chromaFilter > 2) return kBadArgument;
    output_->setKind(kKindYcc);
    DEMOSAIC_STEP();  // 13

    releaseImage();
    mosaic_ = nullptr;
    for (int step = 14; step <= 16; ++step) DEMOSAIC_STEP();
    return kOk;
}

const std::int16_t* DemosaicStage::diagonalThresholds() const {
    unsigned set = 0;
    if (angles_) {
        unsigned flagged = 0;
        int angle = 0;
        for (unsigned i = 0; i < 4; ++i) {
            if (angles_[i].flag == 1) {
                ++flagged;
                angle = angles_[i].angle;
            }
        }
        if (flagged == 1 && angle == 45) set = 1;
        if (flagged == 1 && angle == -45) set = 2;
    }
    return entry_->diag[set];
}

// Whether both passes of a filter set stay within 32 bits: with S = |c6| +
// 2 x the other |c|, the vertical numerator is at most d/2 + 2 x S x 65535,
// the horizontal one d/2 + S x the largest vertical quotient.
static bool filterFits32(const DemosaicFilterSet& set) {
    const std::int16_t* k = set.coeff;
    std::int64_t S = std::abs(std::int64_t(k[6]));
    for (unsigned i = 0; i < 6; ++i) S += 2 * std::abs(std::int64_t(k[i]));
    const std::int64_t half = set.divisor >> 1;
    const std::int64_t limit = 2147483647;
    const std::int64_t vertical = half + 2 * S * 65535;
    const std::int64_t maxT = vertical / set.divisor;
    return vertical <= limit && half + S * maxT <= limit && 2 * maxT <= limit;
}

Result DemosaicStage::develop(std::uint16_t*** out) {
    const DemosaicEntry& e = *entry_;
    DemosaicPlan p;
    p.entry = &e;
    p.diagonal = diagonalThresholds();
    p.m = mosaic_;
    p.w = w_;
    p.h = h_;
    // Gradients reach 2 x 65535 and are multiplied by K: 32 bits hold
    // K x 131070 + 131070 up to K = 16383.
    p.baseNarrow = std::max({e.k1, e.k2, e.k3, e.k4}) <= 16383;
    const DemosaicFilterSet* sets[2] = {&e.set1, &e.set2};
    for (unsigned i = 0; i < 2; ++i) {
        p.filter[i].set = sets[i];
        p.filter[i].narrow = filterFits32(*sets[i]);
        p.filter[i].divide = UnsignedDivider(sets[i]->divisor);
        p.filter[i].reach = sets[i]->smoothMode == 1 ? 3 : sets[i]->smoothMode == 2 ? 1 : 0;
    }
    p.chroma = &kChromaWeights[e.chromaFilter];
    p.byBlend = UnsignedDivider(e.blendLevel);
    p.out = out;
    // A region for each thread, of at least 64 rows: the rows a band makes
    // again for its neighbours stay a small share.
    const std::uint32_t threads = std::max<std::uint32_t>(1, std::min<std::uint32_t>(rowThreadCount(), h_ / 64));
    BandQueue queue(h_, threads);
    return parallelRows(0, threads, [&](std::uint32_t i0, std::uint32_t i1) -> Result {
        for (std::uint32_t i = i0; i < i1; ++i) {
            const Result r = runRegions(p, queue, i);
            if (r != kOk) return r;
        }
        return kOk;
    });
}

// Filter-set plan of one set alone, for the single-step entry points.
static DemosaicPlan::Filter filterPlan(const DemosaicFilterSet& set) {
    DemosaicPlan::Filter f;
    f.set = &set;
    f.narrow = filterFits32(set);
    f.divide = UnsignedDivider(set.divisor);
    f.reach = 0;
    return f;
}

void DemosaicStage::filterPlane(const DemosaicFilterSet& set, const std::uint16_t* const* base, std::uint16_t** out,
                                std::uint32_t w, std::uint32_t h) {
    DemosaicPlan p;
    p.w = w;
    p.h = h;
    const DemosaicPlan::Filter f = filterPlan(set);
    std::vector<std::int64_t> T(w);
    for (std::uint32_t t = 0; t < h; ++t) filterRow(p, f, t, base, T.data(), out[t]);
}

void DemosaicStage::fillSampleSites(const std::uint16_t* const* mosaic, std::uint16_t*** out, std::uint32_t w,
                                    std::uint32_t h) {
    DemosaicPlan p;
    p.m = mosaic;
    p.w = w;
    p.h = h;
    std::vector<std::uint16_t> scratch(2 * std::size_t(w));
    for (std::uint32_t r = 0; r < h; ++r) {
        std::uint16_t* const rows[3] = {out[0][r], out[1][r], out[2][r]};
        fillRows(p, r, rows, scratch.data());
    }
}

}  // namespace rawdev
