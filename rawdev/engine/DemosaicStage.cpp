/*
 * Turns a 16-bit colour mosaic into a YCC image in sixteen progress-counted steps. A base plane
 * first mixes each chroma site with a gradient-chosen estimate. Two filter sets each low-pass the
 * base, with a separable 13-tap filter and then an optional edge-aware smoothing, to give two
 * detail planes. Green, red and blue are filled from the mosaic and converted to luma and filtered
 * chroma. After that the mosaic is released, luma becomes a detail value against a base blended
 * from the two detail planes by chroma strength, and the detail is finally low-passed back into
 * luma. Work planes are freed once no later step reads them.
 */
#include "DemosaicStage.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <new>
#include <vector>

#include "FastDivide.h"
#include "RowThreads.h"

namespace rawdev {

namespace {

using i64 = std::int64_t;

template <class I>
inline I clipI(I v) {
    // Clamps to the 16-bit sample range.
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
    // k is the farthest distance weighted, so a filter spans 2k + 1 samples.
    unsigned k;
    int w[7];
};
// Indexed by the entry's chromaFilter. Set 0 also drives the luma restore.
const ChromaWeights kChromaWeights[3] = {
    {5, {44, 41, 32, 20, 11, 2, 0}},
    {5, {24, 24, 23, 23, 23, 23, 0}},
    {6, {24, 23, 22, 21, 19, 17, 14}},
};

// A plane of w x h; cleared unless `cleared` is false.  `kind` replaces the
// class's kind when >= 0.
template <class P>
Result makePlane(P*& slot, std::uint32_t w, std::uint32_t h, std::int16_t kind = -1, bool cleared = true) {
    // On any failure the slot is left null, so freePlane and freeWork can handle it.
    slot = new (std::nothrow) P;
    if (!slot) return kNoMemory;
    const Result r = kind >= 0 ? slot->create(w, h, kind) : slot->create(w, h);
    if (r != kOk) {
        delete slot;
        slot = nullptr;
        return r;
    }
    if (cleared) slot->clear();
    return kOk;
}

template <class P>
void freePlane(P*& slot) {
    // Nulling the slot lets freeWork run after buildDetail or blendBase have already freed some
    // planes.
    delete slot;
    slot = nullptr;
}

// The samples around a site (r, c): rows r-2 .. r+2 of the mosaic.
template <class I>
struct Neighbourhood {
    I C, NW, NE, SW, SE, W2, E2, N2, S2;
    // The reads are not bounds-checked, so every caller keeps (r, c) at least two samples inside
    // the mosaic.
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
    // The larger dX is against dY, the more X counts. dX = 8 with dY = 1 gives X, dX = 2 with dY =
    // 1 gives (3X + Y + 2) / 4, equal values give the rounded mean, and dX = 0 with dY > 0 gives
    // Y.
    if (dX + dY == 0) return (X + Y + 1) >> 1;
    if (dX > 7 * dY) return X;
    if (3 * dX > 5 * dY) return (3 * X + Y + 2) >> 2;
    if (5 * dX > 3 * dY) return (X + Y + 1) >> 1;
    if (dY < 7 * dX) return (X + 3 * Y + 2) >> 2;
    return Y;
}

// Green site, the target colour on the anti-diagonal (SW, NE).
inline std::int32_t greenSiteAnti(const Site& n) {
    // T is the mean along the target diagonal and O the mean along the other one. F corrects the
    // centre by the target diagonal minus the means of the same-colour sites two away.
    const std::int32_t T = (n.SW + n.NE + 1) >> 1, O = (n.NW + n.SE + 1) >> 1;
    const std::int32_t F = clipI(n.C + (n.SW + n.NE - ((n.E2 + n.N2 + 1) >> 1) - ((n.S2 + n.W2 + 1) >> 1)) / 2);
    // Each gradient is scaled by the local level, (C + O) / 256 rounded, so the same difference
    // weighs more in bright areas.
    const std::int32_t dT = absI(T - n.C) * ((n.C + O + 128) >> 8);
    const std::int32_t dO = absI(O - n.C) * ((n.C + T + 128) >> 8);
    // A large swing of the other diagonal from the centre favours the plain mean T, and a large
    // swing of T favours F.
    return blend(T, F, dO, dT);
}

// Green site, the target colour on the main diagonal (NW, SE).
inline std::int32_t greenSiteMain(const Site& n) {
    const std::int32_t T = (n.NW + n.SE + 1) >> 1, O = (n.SW + n.NE + 1) >> 1;
    const std::int32_t F = clipI(n.C + (n.NW + n.SE - ((n.E2 + n.S2 + 1) >> 1) - ((n.N2 + n.W2 + 1) >> 1)) / 2);
    const std::int32_t dT = absI(T - n.C) * ((n.C + O + 128) >> 8);
    const std::int32_t dO = absI(O - n.C) * ((n.C + T + 128) >> 8);
    // The operands go in the other order than in greenSiteAnti, so here a large dT favours F.
    return blend(F, T, dT, dO);
}

// Chroma site of the other colour: targets at W2, E2, N2, S2.
inline std::int32_t otherChromaSite(const Site& n) {
    // Gm and Ga are the two diagonal means at the site. Um and Ua correct them by the same-colour
    // sites two away, each paired across the diagonal.
    const std::int32_t Gm = (n.NW + n.SE + 1) >> 1, Ga = (n.SW + n.NE + 1) >> 1;
    const std::int32_t Um = clipI(Gm + (((n.S2 + n.W2 + 1) >> 1) + ((n.E2 + n.N2 + 1) >> 1) - n.SW - n.NE) / 2);
    const std::int32_t Ua = clipI(Ga + (((n.S2 + n.E2 + 1) >> 1) + ((n.W2 + n.N2 + 1) >> 1) - n.SE - n.NW) / 2);
    const std::int32_t dm = absI(n.C - Gm) * ((n.C + Ga + 128) >> 8);
    const std::int32_t da = absI(n.C - Ga) * ((n.C + Gm + 128) >> 8);
    // A large swing of the centre from the main-diagonal mean favours Ua, and a large swing from
    // the anti-diagonal mean favours Um.
    return blend(Ua, Um, dm, da);
}

// Number of chroma-site columns 2, 4, ... the base plane and the green fill visit.
std::uint32_t siteColumns(std::uint32_t w) { return w < 5 ? 0 : (w - 3) >> 1; }

// Row pairs (r, r + 1), r = 2, 4, ... while r + 2 < h.
std::uint32_t sitePairs(std::uint32_t h) { return h < 5 ? 0 : (h - 3) >> 1; }

// The base plane on the row pairs [k0, k1).  I is the arithmetic type: 32
// bits when the multipliers K cannot push a product past it, else 64.
template <class I>
void baseRows(const DemosaicEntry& e, const std::int16_t* D, const std::uint16_t* const* m, std::uint16_t** base,
              std::uint32_t w, std::uint32_t k0, std::uint32_t k1) {
    // T are the thresholds of the directional rules and K their multipliers; D holds the diagonal
    // thresholds chosen by the angles.
    const I T1 = e.t1, T2 = e.t2, T3 = e.t3, T4 = e.t4;
    const I K1 = e.k1, K2 = e.k2, K3 = e.k3, K4 = e.k4;
    const I D1 = D[0], D2 = D[1], D3 = D[2], D4 = D[3];
    const std::uint32_t columns = siteColumns(w);
    for (std::uint32_t k = k0; k < k1; ++k) {
        // Chroma sites lie at even rows and even columns, and greens at odd rows and odd columns.
        // Only those sites of base are written, and every other sample keeps the zero from
        // makePlane.
        const std::uint32_t r = 2 + 2 * k;
        const std::uint16_t* up2 = m[r - 2];
        const std::uint16_t* down2 = m[r + 2];
        const std::uint16_t* green = m[r + 1];
        std::uint16_t* out = base[r];
        std::uint16_t* outGreen = base[r + 1];
        for (std::uint32_t j = 0; j < columns; ++j) {
            const std::uint32_t c = 2 + 2 * j;
            const Neighbourhood<I> n(m, r, c);
            const I W2 = n.W2, E2 = n.E2, N2 = n.N2, S2 = n.S2, C = n.C;
            // Rules 1-4 on a pair of gradients; false when none applies.
            auto directional = [&](I v, I h, I& H) {
                // Rule 1: a vertical change exceeding K1 times the horizontal one by more than T1
                // selects the horizontal mean. Rule 2 is the same the other way round. Rules 3 and
                // 4 apply the T2 and K2 pair and give a 3:1 mix.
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
            // The first gradients come from the diagonal greens, compared across rows and across
            // columns.
            const I dh = absI<I>(n.NW - n.NE) + absI<I>(n.SW - n.SE);
            const I dv = absI<I>(n.NW - n.SW) + absI<I>(n.NE - n.SE);
            I H = 0;
            // The fallback compares the sites two away. Where they vary strongly all round (x
            // large), the gradients through the centre are used instead.
            if (!directional(dv, dh, H)) {
                I gh = absI<I>(W2 - E2), gv = absI<I>(N2 - S2);
                const I x = absI<I>(N2 - E2) + absI<I>(W2 - S2) + absI<I>(W2 - N2) + absI<I>(S2 - E2);
                if (T3 < x - 2 * (gh + gv) && T4 < x) {
                    gh = absI<I>(W2 - C) + absI<I>(C - E2);
                    gv = absI<I>(N2 - C) + absI<I>(C - S2);
                }
                // When no rule applies, H is the rounded mean of the four sites two away.
                if (!directional(gv, gh, H)) H = (2 * (W2 + E2 + N2 + S2) + 4) >> 3;
            }

            // The swing of the centre from its surroundings along each diagonal direction decides
            // how P and Q are chosen below.
            const I anti = (absI<I>(((W2 + I(down2[c - 2]) + n.SW + S2 + 2) >> 2) - C) +
                            absI<I>(((I(up2[c + 2]) + n.NE + E2 + N2 + 2) >> 2) - C)) >>
                           1;
            const I main = (absI<I>(((W2 + I(up2[c - 2]) + n.NW + N2 + 2) >> 2) - C) +
                            absI<I>(((n.SE + I(down2[c + 2]) + E2 + S2 + 2) >> 2) - C)) >>
                           1;
            I P = (n.NW + n.SE + 1) >> 1, Q = (n.SW + n.NE + 1) >> 1;
            const I mainMix = (3 * (n.NW + n.SE) + n.SW + n.NE + 4) >> 3;
            const I antiMix = (3 * (n.SW + n.NE) + n.NW + n.SE + 4) >> 3;
            // The anti-diagonal swing dominates, so P stays the main-diagonal mean and Q the
            // anti-diagonal one.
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
            // The base is the rounded mean of the sample and the clipped estimate H + P - Q.
            out[c] = static_cast<std::uint16_t>((C + clipI<I>(H + P - Q) + 1) >> 1);
            // The green below-right is copied unchanged, so base carries both chroma and green
            // sites.
            outGreen[c + 1] = green[c + 1];
        }
    }
}

// One pass of a filter set: the vertical 13-tap sum of the base plane into a
// row of T (zero outside rows 6 .. h-7), then the horizontal one into S.  I
// is the arithmetic type of the sums (32 bits when they provably fit).
template <class I>
void filterRows(const DemosaicFilterSet& set, const std::uint16_t* const* base, std::uint16_t** S, std::uint32_t w,
                std::uint32_t h, std::uint32_t t0, std::uint32_t t1, I* T, const UnsignedDivider& div) {
    const I d = set.divisor;
    const std::int16_t* k = set.coeff;
    const I k0 = k[0], k1 = k[1], k2 = k[2], k3 = k[3], k4 = k[4], k5 = k[5], k6 = k[6];
    for (std::uint32_t t = t0; t < t1; ++t) {
        // Rows within six of the top or bottom get a zero row of sums. Their horizontal pass then
        // writes (d / 2) / d, which is 0 for a positive divisor.
        if (t >= 6 && t + 6 < h) {
            const std::uint16_t* b[13];
            for (unsigned i = 0; i < 13; ++i) b[i] = base[t - 6 + i];
            for (std::uint32_t x = 0; x < w; ++x) {
                const I acc = k6 * I(b[6][x]) + k0 * (I(b[0][x]) + b[12][x]) + k1 * (I(b[1][x]) + b[11][x]) +
                              k2 * (I(b[2][x]) + b[10][x]) + k3 * (I(b[3][x]) + b[9][x]) + k4 * (I(b[4][x]) + b[8][x]) +
                              k5 * (I(b[5][x]) + b[7][x]);
                // The vertical sum is doubled before d / 2 is added and the division is done.
                const I num = (d >> 1) + 2 * acc;
                if (sizeof(I) == 4)
                    T[x] = static_cast<I>(div.truncated(static_cast<std::int32_t>(num)));
                else
                    T[x] = static_cast<std::int32_t>(num / d);  // kept to 32 bits, as the plane holds it
            }
        } else {
            for (std::uint32_t x = 0; x < w; ++x) T[x] = 0;
        }
        std::uint16_t* out = S[t];
        // Columns within six of either side are not written here and keep what the plane held.
        for (std::uint32_t x = 6; x + 6 < w; ++x) {
            const I acc = (d >> 1) + k6 * T[x] + k0 * (T[x - 6] + T[x + 6]) + k1 * (T[x - 5] + T[x + 5]) +
                          k2 * (T[x - 4] + T[x + 4]) + k3 * (T[x - 3] + T[x + 3]) + k4 * (T[x - 2] + T[x + 2]) +
                          k5 * (T[x - 1] + T[x + 1]);
            const I q = sizeof(I) == 4 ? I(div.truncated(static_cast<std::int32_t>(acc))) : acc / d;
            out[x] = static_cast<std::uint16_t>(clipI<I>(q));
        }
    }
}

}  // namespace

// A non-kOk code from the progress step ends the enclosing function with that code.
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

// The same choice as blend, in 64 bits.
std::int64_t DemosaicStage::blendEstimates(std::int64_t X, std::int64_t Y, std::int64_t dX, std::int64_t dY) {
    if (dX + dY == 0) return (X + Y + 1) >> 1;
    if (dX > 7 * dY) return X;
    if (3 * dX > 5 * dY) return (3 * X + Y + 2) >> 2;
    if (5 * dX > 3 * dY) return (X + Y + 1) >> 1;
    if (dY < 7 * dX) return (X + 3 * Y + 2) >> 2;
    return Y;
}

// After a successful run output_ is null, so only an unfinished output is deleted here.
DemosaicStage::~DemosaicStage() {
    freeWork();
    delete output_;
}

void DemosaicStage::freeWork() {
    freePlane(base_);
    freePlane(detailA_);
    freePlane(detailB_);
    freePlane(scratch_);
    freePlane(lumaBase_);
    freePlane(restorePlane_);
}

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
    // On failure the work planes and the partial output are freed and the pointers cleared, so the
    // destructor does not free them again.
    const Result r = runSteps();
    if (r != kOk) {
        freeWork();
        delete output_;
        output_ = nullptr;
        outPlanes_ = nullptr;
        mosaic_ = nullptr;
        return r;
    }
    // The output becomes the stage's image, and output_ is cleared so that the destructor leaves
    // it alone.
    setImage(output_);
    output_ = nullptr;
    return kOk;
}

Result DemosaicStage::runSteps() {
    DEMOSAIC_CHECK(makePlane(base_, w_, h_, kKindDemosaicWork));
    DEMOSAIC_STEP();  // 1
    DEMOSAIC_CHECK(buildBase());
    DEMOSAIC_STEP();  // 2
    DEMOSAIC_CHECK(buildDetail());  // steps 3 to 8

    output_ = new (std::nothrow) Rgb16;
    if (!output_) return kNoMemory;
    DEMOSAIC_CHECK(output_->create(w_, h_, kKindRgb));
    // Cleared, because the fills write only some rows and columns and leave the rest at 0.
    output_->clear();
    outPlanes_ = output_->planeTable();
    fillGreen();
    DEMOSAIC_STEP();  // 9
    fillRedBlue(0);
    DEMOSAIC_STEP();  // 10
    fillRedBlue(2);
    DEMOSAIC_STEP();  // 11
    fillBlanks();
    DEMOSAIC_STEP();  // 12
    DEMOSAIC_CHECK(toLumaChroma());
    DEMOSAIC_STEP();  // 13

    // The mosaic is last read by the fills, so it is released before the blend and restore
    // allocate their planes.
    releaseImage();
    mosaic_ = nullptr;

    DEMOSAIC_CHECK(blendBase());
    DEMOSAIC_STEP();  // 14
    DEMOSAIC_CHECK(restoreLuma());  // step 15 inside
    DEMOSAIC_STEP();  // 16
    return kOk;
}

// Picks one of three diagonal threshold sets from the angle records.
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
        // Exactly one flagged record at 45 selects set 1, and one at -45 selects set 2. No flagged
        // record, several, or any other angle keep set 0; flags {1, 0, 1, 0} give set 0.
        if (flagged == 1 && angle == 45) set = 1;
        if (flagged == 1 && angle == -45) set = 2;
    }
    return entry_->diag[set];
}

Result DemosaicStage::buildBase() {
    const DemosaicEntry& e = *entry_;
    const std::int16_t* D = diagonalThresholds();
    const std::uint16_t* const* m = mosaic_;
    std::uint16_t** base = base_->rowTable();
    const std::uint32_t w = w_;
    // Gradients reach 2 x 65535 and are multiplied by K: 32 bits hold
    // K x 131070 + 131070 up to K = 16383.
    const bool narrow = std::max({e.k1, e.k2, e.k3, e.k4}) <= 16383;
    // Threads share out the row pairs, and each writes only rows r and r + 1 of its own pairs.
    return parallelRows(0, sitePairs(h_), [&](std::uint32_t k0, std::uint32_t k1) {
        if (narrow)
            baseRows<std::int32_t>(e, D, m, base, w, k0, k1);
        else
            baseRows<i64>(e, D, m, base, w, k0, k1);
    });
}

Result DemosaicStage::filterBase(const DemosaicFilterSet& set, WorkPlane16& sPlane) {
    // Bounds of the two passes: S = |c6| + 2 x the other |c|; the vertical
    // numerator is at most d/2 + 2 x S x 65535, the horizontal one d/2 + S x
    // the largest vertical quotient.  32-bit sums when both fit.
    const std::int16_t* k = set.coeff;
    // With all coefficients 1 and divisor 13, S = 13, vertical = 6 + 2 x 13 x 65535 = 1703916 and
    // maxT = 131070. 6 + 13 x 131070 fits too, so 32-bit sums are chosen.
    i64 S = std::abs(i64(k[6]));
    for (unsigned i = 0; i < 6; ++i) S += 2 * std::abs(i64(k[i]));
    const i64 half = set.divisor >> 1;
    const i64 limit = 2147483647;
    const i64 vertical = half + 2 * S * 65535;
    const i64 maxT = vertical / set.divisor;
    // 2 x maxT bounds a pair of vertical sums that is added before weighting.
    const bool narrow = vertical <= limit && half + S * maxT <= limit && 2 * maxT <= limit;
    const UnsignedDivider div(set.divisor);
    const std::uint16_t* const* base = base_->rowTable();
    std::uint16_t** out = sPlane.rowTable();
    const std::uint32_t w = w_, h = h_;
    // The original's progress step between the two passes falls here; the
    // passes now run row by row, each row's vertical sums in a row of its own.
    DEMOSAIC_STEP();
    // Each thread range has its own row of vertical sums, so the passes share no memory apart from
    // base and out.
    return parallelRows(0, h, [&](std::uint32_t t0, std::uint32_t t1) -> Result {
        if (narrow) {
            std::vector<std::int32_t> T;
            try {
                T.resize(w);
            } catch (const std::bad_alloc&) {
                return kNoMemory;
            }
            filterRows<std::int32_t>(set, base, out, w, h, t0, t1, T.data(), div);
        } else {
            std::vector<i64> T;
            try {
                T.resize(w);
            } catch (const std::bad_alloc&) {
                return kNoMemory;
            }
            filterRows<i64>(set, base, out, w, h, t0, t1, T.data(), div);
        }
        return kOk;
    });
}

Result DemosaicStage::smooth(const WorkPlane16& sPlane, WorkPlane16& dest, const DemosaicFilterSet& set) {
    const std::uint16_t* const* S = sPlane.rowTable();
    std::uint16_t** out = dest.rowTable();
    const std::int32_t edge = set.smoothEdge, flat = set.smoothFlat;
    const std::uint32_t w = w_, h = h_;
    // A sample counts as an edge when it jumps by more than smoothEdge along one axis while
    // staying within smoothFlat along the other. Edges are copied unsmoothed.
    auto isEdge = [edge, flat](std::int32_t C, std::int32_t L, std::int32_t R, std::int32_t U, std::int32_t D) {
        const std::int32_t dl = absI(L - C), dr = absI(R - C), du = absI(U - C), dd = absI(D - C);
        return ((du > edge || dd > edge) && dl <= flat && dr <= flat) ||
               ((dl > edge || dr > edge) && du <= flat && dd <= flat);
    };
    switch (set.smoothMode) {
        // Mode 0 copies the filtered plane unchanged.
        case 0:
            return parallelRows(0, h, [&](std::uint32_t r0, std::uint32_t r1) {
                for (std::uint32_t r = r0; r < r1; ++r) std::memcpy(out[r], S[r], std::size_t(w) * 2);
            });
        case 1:
            // The sum stays within 32 bits: 1024 x 65536 + 1444 x 65535 + 36 x 65535.
            if (h < 7 || w < 7) return kOk;
            return parallelRows(3, h - 3, [&](std::uint32_t r0, std::uint32_t r1) {
                for (std::uint32_t r = r0; r < r1; ++r) {
                    const std::uint16_t *s3 = S[r - 3], *s2 = S[r - 2], *s1 = S[r - 1], *s0 = S[r], *t1 = S[r + 1],
                                        *t2 = S[r + 2], *t3 = S[r + 3];
                    std::uint16_t* o = out[r];
                    for (std::uint32_t c = 3; c + 3 < w; ++c) {
                        const std::int32_t C = s0[c], L = s0[c - 1], R = s0[c + 1], U = s1[c], D = t1[c];
                        if (isEdge(C, L, R, U, D)) {
                            o[c] = static_cast<std::uint16_t>(C);
                            continue;
                        }
                        const std::int32_t far = std::int32_t(s3[c]) + t3[c] + s0[c - 3] + s0[c + 3];
                        const std::int32_t knight = std::int32_t(s2[c - 1]) + s2[c + 1] + t2[c - 1] + t2[c + 1] +
                                                    s1[c - 2] + s1[c + 2] + t1[c - 2] + t1[c + 2];
                        // The weights sum to 1024 + 1444 + 36 - 456 = 2048. 1024 x (C + 1)
                        // combines the centre weight with half of 2048 for rounding, so a flat
                        // area keeps its level after the shift by 11.
                        const std::int32_t v = 1024 * (C + 1) + 361 * (L + R + U + D) + 9 * far - 57 * knight;
                        // The negative knight term can push the sum below zero, and such results
                        // become 0.
                        o[c] = static_cast<std::uint16_t>(v <= 0 ? 0 : std::min(65535, v >> 11));
                    }
                }
            });
        case 2:
            // Mode 2 weights 4 + 8 + 4 sum to 16, and the + 8 rounds; a one-sample border stays
            // unwritten.
            if (h < 3 || w < 3) return kOk;
            return parallelRows(1, h - 1, [&](std::uint32_t r0, std::uint32_t r1) {
                for (std::uint32_t r = r0; r < r1; ++r) {
                    const std::uint16_t *up = S[r - 1], *mid = S[r], *down = S[r + 1];
                    std::uint16_t* o = out[r];
                    for (std::uint32_t c = 1; c + 1 < w; ++c) {
                        const std::int32_t C = mid[c], L = mid[c - 1], R = mid[c + 1], U = up[c], D = down[c];
                        if (isEdge(C, L, R, U, D)) {
                            o[c] = static_cast<std::uint16_t>(C);
                            continue;
                        }
                        const std::int32_t diag = std::int32_t(up[c - 1]) + up[c + 1] + down[c - 1] + down[c + 1];
                        o[c] =
                            static_cast<std::uint16_t>(std::min(65535, (4 * C + 2 * (L + R + U + D) + diag + 8) >> 4));
                    }
                }
            });
        default:
            return kBadArgument;
    }
}

Result DemosaicStage::buildDetail() {
    DEMOSAIC_CHECK(makePlane(detailA_, w_, h_));
    DEMOSAIC_CHECK(makePlane(scratch_, w_, h_));
    DEMOSAIC_CHECK(filterBase(entry_->set1, *scratch_));  // step 3 inside
    DEMOSAIC_STEP();  // 4
    DEMOSAIC_CHECK(smooth(*scratch_, *detailA_, entry_->set1));
    DEMOSAIC_STEP();  // 5
    DEMOSAIC_CHECK(makePlane(detailB_, w_, h_));
    DEMOSAIC_CHECK(filterBase(entry_->set2, *scratch_));  // step 6 inside
    // The base is last read by the second filter pass, so it is freed before the smoothing.
    freePlane(base_);
    DEMOSAIC_STEP();  // 7
    DEMOSAIC_CHECK(smooth(*scratch_, *detailB_, entry_->set2));
    freePlane(scratch_);
    DEMOSAIC_STEP();  // 8
    return kOk;
}

// At each chroma site green is the rounded mean of the four diagonal greens. The green sites
// below-right are copied.
void DemosaicStage::fillGreen() {
    const std::uint16_t* const* m = mosaic_;
    std::uint16_t** G = outPlanes_[1];
    const std::uint32_t columns = siteColumns(w_);
    parallelRows(0, sitePairs(h_), [&](std::uint32_t k0, std::uint32_t k1) {
        for (std::uint32_t k = k0; k < k1; ++k) {
            const std::uint32_t r = 2 + 2 * k;
            const std::uint16_t *up = m[r - 1], *down = m[r + 1];
            std::uint16_t *g = G[r], *g1 = G[r + 1];
            for (std::uint32_t j = 0; j < columns; ++j) {
                const std::uint32_t c = 2 + 2 * j;
                g[c] = static_cast<std::uint16_t>(
                    (std::int32_t(up[c - 1]) + up[c + 1] + down[c - 1] + down[c + 1] + 2) >> 2);
                g1[c + 1] = down[c + 1];
            }
        }
    });
}

void DemosaicStage::fillRedBlue(unsigned plane) {
    const std::uint16_t* const* m = mosaic_;
    std::uint16_t** P = outPlanes_[plane];
    const bool red = plane == 0;
    const std::uint32_t w = w_;
    // Blocks of four rows from row 8 while R0 + 8 < h.
    const std::uint32_t blocks = h_ > 16 ? (h_ - 16 + 3) / 4 : 0;
    parallelRows(0, blocks, [&](std::uint32_t b0, std::uint32_t b1) {
        for (std::uint32_t b = b0; b < b1; ++b) {
            const std::uint32_t R0 = 8 + 4 * b;
            for (std::uint32_t C0 = 8; C0 + 8 < w; C0 += 4) {
                auto put = [&](std::uint32_t dr, std::uint32_t dc, std::int32_t v) {
                    P[R0 + dr][C0 + dc] = static_cast<std::uint16_t>(v);
                };
                auto at = [&](std::uint32_t dr, std::uint32_t dc) { return Site(m, R0 + dr, C0 + dc); };
                // Sites of this colour are copied; the other chroma sites and the
                // green sites are estimated.
                const std::uint32_t own = red ? 0 : 2, other = red ? 2 : 0;
                // Red is sampled at block offsets (0, 0) and (2, 2), and blue at (0, 2) and (2,
                // 0). Each call copies its own colour's two samples and estimates the other
                // colour's two.
                put(0, own, m[R0][C0 + own]);
                put(2, other, m[R0 + 2][C0 + other]);
                put(0, other, otherChromaSite(at(0, other)));
                put(2, own, otherChromaSite(at(2, own)));
                // Red lies on the main diagonal of the (1, 1) and (3, 3) greens, blue
                // on the anti-diagonal; at (1, 3) and (3, 1) the other way round.
                put(1, 1, red ? greenSiteMain(at(1, 1)) : greenSiteAnti(at(1, 1)));
                put(3, 3, red ? greenSiteMain(at(3, 3)) : greenSiteAnti(at(3, 3)));
                put(1, 3, red ? greenSiteAnti(at(1, 3)) : greenSiteMain(at(1, 3)));
                put(3, 1, red ? greenSiteAnti(at(3, 1)) : greenSiteMain(at(3, 1)));
            }
        }
    });
}

void DemosaicStage::fillBlanks() {
    if (h_ < 5 || w_ < 5) return;
    // With h = 9 this gives rows 3, 5 and 7, and the row below each still lies inside the plane.
    const std::uint32_t rows = (h_ - 3) >> 1, w = w_;
    // A blank reads only sample sites, which this step does not change.
    parallelRows(0, rows, [&](std::uint32_t i0, std::uint32_t i1) {
        for (unsigned pl = 0; pl < 3; ++pl) {
            std::uint16_t** P = outPlanes_[pl];
            for (std::uint32_t i = i0; i < i1; ++i) {
                const std::uint32_t r = 3 + 2 * i;
                const std::uint16_t* above = P[r - 2];
                std::uint16_t* even = P[r - 1];
                std::uint16_t* odd = P[r];
                const std::uint16_t* below = P[r + 1];
                for (std::uint32_t c = 2; c + 2 < w; c += 2) {
                    // Each blank is the rounded mean of its four direct neighbours, which are
                    // sites filled earlier.
                    even[c + 1] = static_cast<std::uint16_t>(
                        (std::int32_t(even[c]) + even[c + 2] + above[c + 1] + odd[c + 1] + 2) >> 2);
                    odd[c] = static_cast<std::uint16_t>(
                        (std::int32_t(odd[c - 1]) + odd[c + 1] + even[c] + below[c] + 2) >> 2);
                }
            }
        }
    });
}

Result DemosaicStage::toLumaChroma() {
    if (output_->kind() != kKindRgb) return kFailure;
    std::uint16_t** R = outPlanes_[0];
    std::uint16_t** G = outPlanes_[1];
    std::uint16_t** B = outPlanes_[2];
    const std::uint32_t w = w_;
    parallelRows(0, h_, [&](std::uint32_t r0, std::uint32_t r1) {
        for (std::uint32_t r = r0; r < r1; ++r) {
            std::uint16_t *pr = R[r], *pg = G[r], *pb = B[r];
            for (std::uint32_t c = 0; c < w; ++c) {
                const std::int32_t red = pr[c], green = pg[c], blue = pb[c];
                // The luma weights 77, 151 and 28 sum to 256. A grey of 1000 gives Y = 1000, and
                // both chroma come out at 32768.
                const std::int32_t Y = std::min(65535, (77 * red + 151 * green + 28 * blue + 128) >> 8);
                // From here plane 0 holds Y, plane 1 holds Cr and plane 2 holds Cb, as the kind
                // set below states.
                pr[c] = static_cast<std::uint16_t>(Y);
                pg[c] = static_cast<std::uint16_t>(clipI(div256((red - Y) * 183) + 32768));
                pb[c] = static_cast<std::uint16_t>(clipI(div256((blue - Y) * 144) + 32768));
            }
        }
    });
    output_->setKind(kKindYcc);
    // Cb is filtered before Cr, and each call makes and frees its own work plane.
    DEMOSAIC_CHECK(filterChroma(2));
    return filterChroma(1);
}

Result DemosaicStage::filterChroma(unsigned plane) {
    const std::int16_t type = entry_->chromaFilter;
    // The type must index one of the three weight sets.
    if (type < 0 || type > 2) return kBadArgument;
    const ChromaWeights& cw = kChromaWeights[type];
    const std::uint32_t k = cw.k, w = w_, h = h_;
    WorkPlane16* work = nullptr;
    DEMOSAIC_CHECK(makePlane(work, w_, h_));
    std::uint16_t** P = outPlanes_[plane];
    std::uint16_t** W = work->rowTable();
    // Sums of at most 256 x 65536: 32 bits.
    parallelRows(0, h, [&](std::uint32_t r0, std::uint32_t r1) {
        for (std::uint32_t r = r0; r < r1; ++r) {
            const std::uint16_t* p = P[r];
            std::uint16_t* o = W[r];
            for (std::uint32_t c = k; c + k < w; ++c) {
                // Samples are centred before weighting. A flat chroma of 40000 sums to 256 x 7232
                // and comes back as 40000.
                std::int32_t sum = cw.w[0] * (std::int32_t(p[c]) - 32768);
                for (std::uint32_t j = 1; j <= k; ++j) sum += cw.w[j] * (std::int32_t(p[c - j]) + p[c + j] - 65536);
                o[c] = static_cast<std::uint16_t>(clipI(div256(sum) + 32768));
            }
        }
    });
    // Vertical pass from work back into the plane. Rows within k of the top or bottom keep their
    // unfiltered chroma.
    if (h > 2 * k)
        parallelRows(k, h - k, [&](std::uint32_t r0, std::uint32_t r1) {
            for (std::uint32_t r = r0; r < r1; ++r) {
                // 13 = 2 x 6 + 1, the span of the widest set.
                const std::uint16_t* rowsAt[13];
                for (std::uint32_t j = 0; j <= 2 * k; ++j) rowsAt[j] = W[r - k + j];
                std::uint16_t* o = P[r];
                for (std::uint32_t c = 0; c < w; ++c) {
                    std::int32_t sum = cw.w[0] * (std::int32_t(rowsAt[k][c]) - 32768);
                    for (std::uint32_t j = 1; j <= k; ++j)
                        sum += cw.w[j] * (std::int32_t(rowsAt[k - j][c]) + rowsAt[k + j][c] - 65536);
                    o[c] = static_cast<std::uint16_t>(clipI(div256(sum) + 32768));
                }
            }
        });
    delete work;
    return kOk;
}

Result DemosaicStage::blendBase() {
    DEMOSAIC_CHECK(makePlane(lumaBase_, w_, h_, kKindDemosaicWork, false));
    // k is the blend's full scale, and chroma strength is capped at k.
    const std::uint32_t k = entry_->blendLevel, w = w_;
    const UnsignedDivider byK(k);
    std::uint16_t** Yp = outPlanes_[0];
    std::uint16_t** Cr = outPlanes_[1];
    std::uint16_t** Cb = outPlanes_[2];
    std::uint16_t** A = detailA_->rowTable();
    std::uint16_t** B = detailB_->rowTable();
    std::uint16_t** L = lumaBase_->rowTable();
    // B x s + A x (k - s) + k/2 <= 65535 x k + k/2 < 2^32: unsigned 32 bits.
    parallelRows(0, h_, [&](std::uint32_t r0, std::uint32_t r1) {
        for (std::uint32_t r = r0; r < r1; ++r) {
            const std::uint16_t *cr = Cr[r], *cb = Cb[r], *a = A[r], *b = B[r];
            std::uint16_t *y = Yp[r], *l = L[r];
            for (std::uint32_t c = 0; c < w; ++c) {
                // Chroma strength selects the mix: s = 0 gives A and s = k gives B. With k = 4, A
                // = 1000, B = 2000 and strength 1, the base is (2000 + 2 + 3000) / 4 = 1250.
                const std::uint32_t strength =
                    std::uint32_t(absI(std::int32_t(cr[c]) - 32768)) + std::uint32_t(absI(std::int32_t(cb[c]) - 32768));
                const std::uint32_t s = std::min(k, std::min(65535u, strength));
                const std::uint32_t base = std::min(65535u, byK(b[c] * s + (k >> 1) + a[c] * (k - s)));
                l[c] = static_cast<std::uint16_t>(base);
                const std::int32_t Y = y[c], bs = static_cast<std::int32_t>(base);
                // Luma becomes half its difference from the base, rounded away from zero and
                // centred on 32768. Y = 1300 against a base of 1250 gives 32793.
                const std::int32_t detail = bs < Y ? (Y - bs + 1) / 2 : (Y - bs - 1) / 2;
                y[c] = static_cast<std::uint16_t>(clipI(detail + 32768));
            }
        }
    });
    // Both detail planes are last read by this blend.
    freePlane(detailA_);
    freePlane(detailB_);
    return kOk;
}

// The detail's low-pass sum back to a 16-bit value: the deviation from the
// mid value 32768 x 256 is divided rounding half away from zero, so a flat
// detail of 32768 stays 32768 through both passes.
static inline std::int32_t restoreQuotient(std::int32_t v) { return 32768 + div256(v - 8388608); }

Result DemosaicStage::restoreLuma() {
    // The vertical sums, kept to 16 bits, in a 16-bit plane.
    DEMOSAIC_CHECK(makePlane(restorePlane_, w_, h_));
    const ChromaWeights& cw = kChromaWeights[0];
    std::uint16_t** Yp = outPlanes_[0];
    std::uint16_t** U = restorePlane_->rowTable();
    const std::uint32_t w = w_, h = h_;
    // Vertical 11-tap low pass of the detail into U on rows 5..h-6. U's other rows keep the zeros
    // from makePlane.
    if (h > 10)
        parallelRows(5, h - 5, [&](std::uint32_t r0, std::uint32_t r1) {
            for (std::uint32_t r = r0; r < r1; ++r) {
                const std::uint16_t* y[11];
                for (unsigned j = 0; j < 11; ++j) y[j] = Yp[r - 5 + j];
                std::uint16_t* u = U[r];
                for (std::uint32_t c = 0; c < w; ++c) {
                    std::int32_t v = cw.w[0] * std::int32_t(y[5][c]);
                    for (unsigned j = 1; j <= 5; ++j) v += cw.w[j] * (std::int32_t(y[5 - j][c]) + y[5 + j][c]);
                    u[c] = static_cast<std::uint16_t>(restoreQuotient(v));
                }
            }
        });
    DEMOSAIC_STEP();  // 15
    std::uint16_t** L = lumaBase_->rowTable();
    parallelRows(0, h, [&](std::uint32_t r0, std::uint32_t r1) {
        for (std::uint32_t r = r0; r < r1; ++r) {
            const std::uint16_t *u = U[r], *l = L[r];
            std::uint16_t* y = Yp[r];
            for (std::uint32_t c = 5; c + 5 < w; ++c) {
                std::int32_t v = cw.w[0] * std::int32_t(u[c]);
                for (std::uint32_t j = 1; j <= 5; ++j) v += cw.w[j] * (std::int32_t(u[c - j]) + u[c + j]);
                // Y = base + 2 x (filtered detail - 32768). A flat detail of 32793 on a base of
                // 1250 gives 1250 - 65536 + 65586 = 1300, the value blendBase started from.
                y[c] = static_cast<std::uint16_t>(clipI(std::int32_t(l[c]) - 65536 + 2 * restoreQuotient(v)));
            }
        }
    });
    // The restore plane and the blended base are last read by this pass.
    freePlane(restorePlane_);
    freePlane(lumaBase_);
    return kOk;
}

}  // namespace rawdev
