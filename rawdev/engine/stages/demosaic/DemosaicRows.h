// What the demosaic's steps share: the plan of a run, the integer helpers and
// the row functions of each step.
//
// Each step is a function making one whole row of its result from rows of
// the step before, as the step over the whole plane would leave it (0 where
// the step does not reach).  The plain arithmetic of a step lies in
// <Step>.cpp, its forms on a vector of samples at a time in <Step>Lanes.cpp; both
// give the same values.  A run's steps and their order are in
// DemosaicStage.cpp.  Every function here may run on any row thread: they
// read the plan and write only the rows they are given.
#pragma once

#include <cstdint>
#include <vector>

#include "DemosaicStage.h"
#include "FastDivide.h"
#include "RowRing.h"

namespace rawdev {
namespace demosaic {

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
extern const ChromaWeights kChromaWeights[3];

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

// Number of chroma-site columns 2, 4, ... the base plane and the green fill visit.
inline std::uint32_t siteColumns(std::uint32_t w) { return w < 5 ? 0 : (w - 3) >> 1; }

// Row pairs (r, r + 1), r = 2, 4, ... while r + 2 < h.
inline std::uint32_t sitePairs(std::uint32_t h) { return h < 5 ? 0 : (h - 3) >> 1; }

// Whether row r is the chroma-site row (r = 2 + 2k) or the green row
// (r = 3 + 2k) of a row pair the base plane and the green fill visit.
inline bool isSiteRow(std::uint32_t r, std::uint32_t h) { return r >= 2 && r % 2 == 0 && (r - 2) / 2 < sitePairs(h); }
inline bool isGreenRow(std::uint32_t r, std::uint32_t h) { return r >= 3 && r % 2 == 1 && (r - 3) / 2 < sitePairs(h); }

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

// --- base plane (BasePlane.cpp) ----------------------------------------------------

// Base plane row r.  I is the arithmetic type: 32 bits when the multipliers
// K cannot push a product past it, else 64 (instantiated for both).
template <class I>
void baseRow(const DemosaicPlan& p, std::uint32_t r, std::uint16_t* out);

// --- filter sets (Filter.cpp, FilterLanes.cpp) --------------------------------------

// Row t of a filter set's result S: the vertical 13-tap sum of base rows
// t-6 .. t+6 (`b`, null when t lies outside rows 6 .. h-7: T is then 0), then
// the horizontal one.  This form takes the sums in 64 bits.
void filterRow64(const DemosaicPlan& p, const DemosaicPlan::Filter& f, const std::uint16_t* const* b,
                 std::int64_t* T, std::uint16_t* out);

// The same in 32 bits, where the sums provably fit.  T is held in two signed
// 16-bit halves, T = Th x 16384 + Tl with Tl in 0 .. 16383, so that both
// passes take their products a vector at a time and the horizontal one can add
// the two halves of equal weight in 16 bits first: where the sums fit, S x |T|
// < 2^31 and |T| <= 131071 x S (S = |c6| + 2 x the other |c|), so |T| < 2^24.
using FilterRow32 = void(const DemosaicPlan& p, const DemosaicPlan::Filter& f, const std::uint16_t* const* b,
                         std::int16_t* Tl, std::int16_t* Th, std::uint16_t* out);

// A filter row in the arithmetic the set allows; T holds 8 x w bytes.
// Rows: a ring, or a plane's row table.
template <class Rows>
void filterRow(const DemosaicPlan& p, const DemosaicPlan::Filter& f, std::uint32_t t, const Rows& base,
               std::int64_t* T, std::uint16_t* out);

// --- smoothing (Smooth.cpp) -----------------------------------------------------------

// Row r of a smoothing of S (rows r - reach .. r + reach of the ring).
void smoothRow(const DemosaicPlan& p, const DemosaicFilterSet& set, std::uint32_t r, const RowRing<std::uint16_t>& S,
               std::uint16_t* out);

// --- fills (Fill.cpp) -------------------------------------------------------------------

// Row r of the three colour planes (0 red, 1 green, 2 blue) as the fills of
// the sample sites leave them: the blanks still 0.  scratch: two rows.
void fillRows(const DemosaicPlan& p, std::uint32_t r, std::uint16_t* const out[3], std::uint16_t* scratch);

// Row r of a colour plane with its blanks filled, from the filled rows
// r - 1, r and r + 1.  A blank reads only sample sites.
void blankRow(const DemosaicPlan& p, std::uint32_t r, const std::uint16_t* above, const std::uint16_t* row,
              const std::uint16_t* below, std::uint16_t* out);

// --- luma, chroma and the chroma filter (LumaChroma.cpp) ------------------------------

// Luma and chroma of a row of red, green and blue.
void lumaChromaRow(std::uint32_t w, const std::uint16_t* R, const std::uint16_t* G, const std::uint16_t* B,
                   std::uint16_t* Y, std::uint16_t* Cr, std::uint16_t* Cb);

// The chroma filter's horizontal pass of one row into W (0 outside columns
// k .. w-1-k).  Sums of at most 256 x 65536: 32 bits.
void chromaAcross(const ChromaWeights& cw, std::uint32_t w, const std::uint16_t* P, std::uint16_t* W);

// Its vertical pass for row r (k <= r < h - k) from rows r - k .. r + k of W.
void chromaDown(const ChromaWeights& cw, std::uint32_t w, std::uint32_t r, const RowRing<std::uint16_t>& W,
                std::uint16_t* out);

// --- blend (Blend.cpp) -----------------------------------------------------------------

// The blend of the detail planes by chroma strength into the luma base L,
// and the luma's detail Y' around it.
void blendRow(const DemosaicPlan& p, const std::uint16_t* y, const std::uint16_t* cr, const std::uint16_t* cb,
              const std::uint16_t* a, const std::uint16_t* b, std::uint16_t* l, std::uint16_t* detail);

// --- restore (Restore.cpp) --------------------------------------------------------------

// The luma restored on row r: the vertical low-pass of the detail rows
// r - 5 .. r + 5 (0 outside rows 5 .. h-6), then the horizontal one added
// twice to the luma base; the first and last five columns keep the detail.
void restoreRow(const DemosaicPlan& p, std::uint32_t r, const RowRing<std::uint16_t>& detail, const std::uint16_t* l,
                std::uint16_t* U, std::uint16_t* out);

// --- the forms on a vector of samples at a time (<Step>Lanes.cpp) ------------------
//
// Each makes the columns (or sites) it can from its first on, a vector's width
// at a time, and answers where it stopped: the plain code of the step makes
// the rest.  They are built once for each instruction set (SSE2, AVX2,
// AVX-512) from the same files (DemosaicLanes.h); the steps call the set
// laneForms() names.

// Base plane sites j = 0, 1, ... of a site row with 32-bit sums.
using BaseLanes = std::uint32_t(const DemosaicPlan& p, std::uint32_t r, std::uint32_t columns, std::uint16_t* out);
// Smoothing mode 1 from column 3 (rows r - 3 .. r + 3 in `rows`), mode 2 from
// column 1 (rows r - 1 .. r + 1).
using SmoothMode1Lanes = std::uint32_t(const std::uint16_t* const rows[7], std::uint32_t w, std::int32_t edge,
                                       std::int32_t flat, std::uint16_t* out);
using SmoothMode2Lanes = std::uint32_t(const std::uint16_t* const rows[3], std::uint32_t w, std::int32_t edge,
                                       std::int32_t flat, std::uint16_t* out);
// The estimates of the red and blue fills at the sites c, c + 2, ... below
// `end` of row r: the other chroma colour's (`otherChroma`) into `first`, or
// the green sites' main and anti estimates into `first` and `second`.
using FillEstimateLanes = std::uint32_t(const std::uint16_t* const* m, std::uint32_t r, std::uint32_t c,
                                        std::uint32_t end, bool otherChroma, std::uint16_t* first,
                                        std::uint16_t* second);
// The green of row r from column 2 to no further than `last`: the
// diagonal means of a site row (`siteRow`) at even columns, else the samples
// at odd ones, 0 between.
using FillGreenLanes = std::uint32_t(const std::uint16_t* const* m, std::uint32_t r, bool siteRow, std::uint32_t last,
                                     std::uint16_t* G);
// A red or blue row from column 8: columns at[0] and at[1] of each block of
// four from from[0] and from[1], the other two 0.
using FillPlaneLanes = std::uint32_t(const std::uint16_t* const from[2], const std::uint32_t at[2], std::uint32_t end,
                                     std::uint16_t* P);
// The blanks of row r from column 2.
using BlankLanes = std::uint32_t(std::uint32_t r, std::uint32_t w, const std::uint16_t* above, const std::uint16_t* row,
                                 const std::uint16_t* below, std::uint16_t* out);
using LumaChromaLanes = std::uint32_t(std::uint32_t w, const std::uint16_t* R, const std::uint16_t* G,
                                      const std::uint16_t* B, std::uint16_t* Y, std::uint16_t* Cr, std::uint16_t* Cb);
// From column k.
using ChromaAcrossLanes = std::uint32_t(const ChromaWeights& cw, std::uint32_t w, const std::uint16_t* P,
                                        std::uint16_t* W);
// rowsAt: rows r - k .. r + k of W.
using ChromaDownLanes = std::uint32_t(const ChromaWeights& cw, std::uint32_t w, const std::uint16_t* const* rowsAt,
                                      std::uint16_t* out);
using BlendRowLanes = std::uint32_t(const DemosaicPlan& p, const std::uint16_t* y, const std::uint16_t* cr,
                                    const std::uint16_t* cb, const std::uint16_t* a, const std::uint16_t* b,
                                    std::uint16_t* l, std::uint16_t* detail);
// The restore's vertical pass from the detail rows r - 5 .. r + 5 (`y`) into
// U, and its horizontal pass from column 5 into `out`.
using RestoreDownLanes = std::uint32_t(const ChromaWeights& cw, std::uint32_t w, const std::uint16_t* const y[11],
                                       std::uint16_t* U);
using RestoreAcrossLanes = std::uint32_t(const ChromaWeights& cw, std::uint32_t w, const std::uint16_t* U,
                                         const std::uint16_t* l, std::uint16_t* out);

// One instruction set's forms.
struct LaneForms {
    const char* name;  // "sse2", "avx2", "avx512"
    FilterRow32* filterRow32;
    BaseLanes* baseLanes;
    SmoothMode1Lanes* smoothMode1Lanes;
    SmoothMode2Lanes* smoothMode2Lanes;
    FillEstimateLanes* fillEstimateLanes;
    FillGreenLanes* fillGreenLanes;
    FillPlaneLanes* fillPlaneLanes;
    BlankLanes* blankLanes;
    LumaChromaLanes* lumaChromaLanes;
    ChromaAcrossLanes* chromaAcrossLanes;
    ChromaDownLanes* chromaDownLanes;
    BlendRowLanes* blendRowLanes;
    RestoreDownLanes* restoreDownLanes;
    RestoreAcrossLanes* restoreAcrossLanes;
};

namespace sse2 {
extern const LaneForms kLaneForms;
}
namespace avx2 {
extern const LaneForms kLaneForms;
}
namespace avx512 {
extern const LaneForms kLaneForms;
}

// The set the steps use: the widest the processor runs (LaneChoice.cpp).
const LaneForms& laneForms();

// The sets this processor runs, SSE2's first.
std::vector<const LaneForms*> runnableLaneForms();

// Makes the steps use `forms` (one of runnableLaneForms) from their next row
// on and answers the set used before; for tests and the benchmark, between
// runs.
const LaneForms* useLaneForms(const LaneForms* forms);

// The filter row declared with the filter sets, here where the forms are known.
template <class Rows>
void filterRow(const DemosaicPlan& p, const DemosaicPlan::Filter& f, std::uint32_t t, const Rows& base,
               std::int64_t* T, std::uint16_t* out) {
    const std::uint16_t* b[13];
    const bool inside = t >= 6 && t + 6 < p.h;
    if (inside)
        for (unsigned i = 0; i < 13; ++i) b[i] = base[t - 6 + i];
    if (f.narrow) {
        std::int16_t* halves = reinterpret_cast<std::int16_t*>(T);
        laneForms().filterRow32(p, f, inside ? b : nullptr, halves, halves + p.w, out);
    } else {
        filterRow64(p, f, inside ? b : nullptr, T, out);
    }
}

}  // namespace demosaic
}  // namespace rawdev
