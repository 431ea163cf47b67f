#include "DemosaicStage.h"

#include <algorithm>
#include <cstdlib>
#include <new>

namespace rawdev {

namespace {

using i64 = std::int64_t;

i64 clip(i64 v) { return v <= 0 ? 0 : v >= 65535 ? 65535 : v; }

// Division by 256, rounding half away from zero.
i64 div256(i64 v) { return v > 0 ? (v + 128) / 256 : (v - 128) / 256; }

i64 absl(i64 v) { return v < 0 ? -v : v; }

i64 blend(i64 X, i64 Y, i64 dX, i64 dY) { return DemosaicStage::blendEstimates(X, Y, dX, dY); }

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

// A cleared plane of w x h; `kind` replaces the class's kind when >= 0.
template <class P>
Result makePlane(P*& slot, std::uint32_t w, std::uint32_t h, std::int16_t kind = -1) {
    slot = new (std::nothrow) P;
    if (!slot) return kNoMemory;
    const Result r = kind >= 0 ? slot->create(w, h, kind) : slot->create(w, h);
    if (r != kOk) {
        delete slot;
        slot = nullptr;
        return r;
    }
    slot->clear();
    return kOk;
}

template <class P>
void freePlane(P*& slot) {
    delete slot;
    slot = nullptr;
}

// The samples around a site of a 16-bit plane.
struct Neighbourhood {
    i64 C, NW, NE, SW, SE, W2, E2, N2, S2;
    Neighbourhood(std::uint16_t* const* m, std::uint32_t r, std::uint32_t c)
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

// Green site, the target colour on the anti-diagonal (SW, NE).
i64 greenSiteAnti(const Neighbourhood& n) {
    const i64 T = (n.SW + n.NE + 1) >> 1, O = (n.NW + n.SE + 1) >> 1;
    const i64 F = clip(n.C + (n.SW + n.NE - ((n.E2 + n.N2 + 1) >> 1) - ((n.S2 + n.W2 + 1) >> 1)) / 2);
    const i64 dT = absl(T - n.C) * ((n.C + O + 128) >> 8);
    const i64 dO = absl(O - n.C) * ((n.C + T + 128) >> 8);
    return blend(T, F, dO, dT);
}

// Green site, the target colour on the main diagonal (NW, SE).
i64 greenSiteMain(const Neighbourhood& n) {
    const i64 T = (n.NW + n.SE + 1) >> 1, O = (n.SW + n.NE + 1) >> 1;
    const i64 F = clip(n.C + (n.NW + n.SE - ((n.E2 + n.S2 + 1) >> 1) - ((n.N2 + n.W2 + 1) >> 1)) / 2);
    const i64 dT = absl(T - n.C) * ((n.C + O + 128) >> 8);
    const i64 dO = absl(O - n.C) * ((n.C + T + 128) >> 8);
    return blend(F, T, dT, dO);
}

// Chroma site of the other colour: targets at W2, E2, N2, S2.
i64 otherChromaSite(const Neighbourhood& n) {
    const i64 Gm = (n.NW + n.SE + 1) >> 1, Ga = (n.SW + n.NE + 1) >> 1;
    const i64 Um = clip(Gm + (((n.S2 + n.W2 + 1) >> 1) + ((n.E2 + n.N2 + 1) >> 1) - n.SW - n.NE) / 2);
    const i64 Ua = clip(Ga + (((n.S2 + n.E2 + 1) >> 1) + ((n.W2 + n.N2 + 1) >> 1) - n.SE - n.NW) / 2);
    const i64 dm = absl(n.C - Gm) * ((n.C + Ga + 128) >> 8);
    const i64 da = absl(n.C - Ga) * ((n.C + Gm + 128) >> 8);
    return blend(Ua, Um, dm, da);
}

// Number of chroma-site columns 2, 4, ... the base plane and the green fill visit.
std::uint32_t siteColumns(std::uint32_t w) { return w < 5 ? 0 : (w - 3) >> 1; }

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

DemosaicStage::~DemosaicStage() {
    freeWork();
    delete output_;
}

void DemosaicStage::freeWork() {
    freePlane(base_);
    freePlane(detailA_);
    freePlane(detailB_);
    freePlane(filterPlane_);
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
    const Result r = runSteps();
    if (r != kOk) {
        freeWork();
        delete output_;
        output_ = nullptr;
        outPlanes_ = nullptr;
        mosaic_ = nullptr;
        return r;
    }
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

    releaseImage();
    mosaic_ = nullptr;

    DEMOSAIC_CHECK(blendBase());
    DEMOSAIC_STEP();  // 14
    DEMOSAIC_CHECK(restoreLuma());  // step 15 inside
    DEMOSAIC_STEP();  // 16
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

Result DemosaicStage::buildBase() {
    const DemosaicEntry& e = *entry_;
    const i64 T1 = e.t1, T2 = e.t2, T3 = e.t3, T4 = e.t4;
    const i64 K1 = e.k1, K2 = e.k2, K3 = e.k3, K4 = e.k4;
    const std::int16_t* D = diagonalThresholds();
    const i64 D1 = D[0], D2 = D[1], D3 = D[2], D4 = D[3];
    std::uint16_t* const* m = mosaic_;
    std::uint16_t** base = base_->rowTable();
    const std::uint32_t columns = siteColumns(w_);

    for (std::uint32_t r = 2; r + 2 < h_; r += 2) {
        for (std::uint32_t k = 0; k < columns; ++k) {
            const std::uint32_t c = 2 + 2 * k;
            const Neighbourhood n(m, r, c);
            const i64 W2 = n.W2, E2 = n.E2, N2 = n.N2, S2 = n.S2, C = n.C;
            // Rules 1-4 on a pair of gradients; false when none applies.
            auto directional = [&](i64 v, i64 h, i64& H) {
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
            const i64 dh = absl(n.NW - n.NE) + absl(n.SW - n.SE);
            const i64 dv = absl(n.NW - n.SW) + absl(n.NE - n.SE);
            i64 H = 0;
            if (!directional(dv, dh, H)) {
                i64 gh = absl(W2 - E2), gv = absl(N2 - S2);
                const i64 x = absl(N2 - E2) + absl(W2 - S2) + absl(W2 - N2) + absl(S2 - E2);
                if (T3 < x - 2 * (gh + gv) && T4 < x) {
                    gh = absl(W2 - C) + absl(C - E2);
                    gv = absl(N2 - C) + absl(C - S2);
                }
                if (!directional(gv, gh, H)) H = (2 * (W2 + E2 + N2 + S2) + 4) >> 3;
            }

            const i64 anti = (absl(((W2 + m[r + 2][c - 2] + n.SW + S2 + 2) >> 2) - C) +
                              absl(((m[r - 2][c + 2] + n.NE + E2 + N2 + 2) >> 2) - C)) >> 1;
            const i64 main = (absl(((W2 + m[r - 2][c - 2] + n.NW + N2 + 2) >> 2) - C) +
                              absl(((n.SE + m[r + 2][c + 2] + E2 + S2 + 2) >> 2) - C)) >> 1;
            i64 P = (n.NW + n.SE + 1) >> 1, Q = (n.SW + n.NE + 1) >> 1;
            const i64 mainMix = (3 * (n.NW + n.SE) + n.SW + n.NE + 4) >> 3;
            const i64 antiMix = (3 * (n.SW + n.NE) + n.NW + n.SE + 4) >> 3;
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
            base[r][c] = static_cast<std::uint16_t>((C + clip(H + P - Q) + 1) >> 1);
            base[r + 1][c + 1] = m[r + 1][c + 1];
        }
    }
    return kOk;
}

Result DemosaicStage::filterBase(const DemosaicFilterSet& set, Plane32& tPlane, WorkPlane16& sPlane) {
    const i64 d = set.divisor;
    const std::int16_t* k = set.coeff;
    std::uint16_t** base = base_->rowTable();
    std::uint32_t** T = tPlane.rowTable();
    std::uint16_t** S = sPlane.rowTable();

    for (std::uint32_t t = 6; t + 6 < h_; ++t) {
        for (std::uint32_t x = 0; x < w_; ++x) {
            i64 acc = k[6] * i64(base[t][x]);
            for (unsigned i = 0; i < 6; ++i) acc += k[i] * (i64(base[t - 6 + i][x]) + base[t + 6 - i][x]);
            T[t][x] = static_cast<std::uint32_t>(static_cast<std::int32_t>(((d >> 1) + 2 * acc) / d));
        }
    }
    DEMOSAIC_STEP();
    for (std::uint32_t t = 0; t < h_; ++t) {
        const std::uint32_t* row = T[t];
        auto at = [row](std::uint32_t x) { return i64(static_cast<std::int32_t>(row[x])); };
        for (std::uint32_t x = 6; x + 6 < w_; ++x) {
            i64 acc = (d >> 1) + k[6] * at(x);
            for (unsigned i = 0; i < 6; ++i) acc += k[i] * (at(x - 6 + i) + at(x + 6 - i));
            S[t][x] = static_cast<std::uint16_t>(clip(acc / d));
        }
    }
    return kOk;
}

Result DemosaicStage::smooth(const WorkPlane16& sPlane, WorkPlane16& dest, const DemosaicFilterSet& set) {
    std::uint16_t** S = sPlane.rowTable();
    std::uint16_t** out = dest.rowTable();
    const i64 edge = set.smoothEdge, flat = set.smoothFlat;
    auto isEdge = [&](i64 C, i64 L, i64 R, i64 U, i64 D) {
        const i64 dl = absl(L - C), dr = absl(R - C), du = absl(U - C), dd = absl(D - C);
        return ((du > edge || dd > edge) && dl <= flat && dr <= flat) ||
               ((dl > edge || dr > edge) && du <= flat && dd <= flat);
    };
    switch (set.smoothMode) {
        case 0:
            for (std::uint32_t r = 0; r < h_; ++r)
                for (std::uint32_t c = 0; c < w_; ++c) out[r][c] = S[r][c];
            return kOk;
        case 1:
            for (std::uint32_t r = 3; r + 3 < h_; ++r) {
                for (std::uint32_t c = 3; c + 3 < w_; ++c) {
                    const i64 C = S[r][c], L = S[r][c - 1], R = S[r][c + 1], U = S[r - 1][c], D = S[r + 1][c];
                    if (isEdge(C, L, R, U, D)) {
                        out[r][c] = static_cast<std::uint16_t>(C);
                        continue;
                    }
                    const i64 far = i64(S[r - 3][c]) + S[r + 3][c] + S[r][c - 3] + S[r][c + 3];
                    const i64 knight = i64(S[r - 2][c - 1]) + S[r - 2][c + 1] + S[r + 2][c - 1] + S[r + 2][c + 1] +
                                       S[r - 1][c - 2] + S[r - 1][c + 2] + S[r + 1][c - 2] + S[r + 1][c + 2];
                    const i64 v = 1024 * (C + 1) + 361 * (L + R + U + D) + 9 * far - 57 * knight;
                    out[r][c] = static_cast<std::uint16_t>(clip(v / 2048));
                }
            }
            return kOk;
        case 2:
            for (std::uint32_t r = 1; r + 1 < h_; ++r) {
                for (std::uint32_t c = 1; c + 1 < w_; ++c) {
                    const i64 C = S[r][c], L = S[r][c - 1], R = S[r][c + 1], U = S[r - 1][c], D = S[r + 1][c];
                    if (isEdge(C, L, R, U, D)) {
                        out[r][c] = static_cast<std::uint16_t>(C);
                        continue;
                    }
                    const i64 diag = i64(S[r - 1][c - 1]) + S[r - 1][c + 1] + S[r + 1][c - 1] + S[r + 1][c + 1];
                    out[r][c] = static_cast<std::uint16_t>(std::min<i64>(65535, (4 * C + 2 * (L + R + U + D) + diag + 8) >> 4));
                }
            }
            return kOk;
        default:
            return kBadArgument;
    }
}

Result DemosaicStage::buildDetail() {
    DEMOSAIC_CHECK(makePlane(detailA_, w_, h_));
    DEMOSAIC_CHECK(makePlane(filterPlane_, w_, h_));
    DEMOSAIC_CHECK(makePlane(scratch_, w_, h_));
    DEMOSAIC_CHECK(filterBase(entry_->set1, *filterPlane_, *scratch_));  // step 3 inside
    DEMOSAIC_STEP();  // 4
    DEMOSAIC_CHECK(smooth(*scratch_, *detailA_, entry_->set1));
    DEMOSAIC_STEP();  // 5
    DEMOSAIC_CHECK(makePlane(detailB_, w_, h_));
    DEMOSAIC_CHECK(filterBase(entry_->set2, *filterPlane_, *scratch_));  // step 6 inside
    freePlane(filterPlane_);
    freePlane(base_);
    DEMOSAIC_STEP();  // 7
    DEMOSAIC_CHECK(smooth(*scratch_, *detailB_, entry_->set2));
    freePlane(scratch_);
    DEMOSAIC_STEP();  // 8
    return kOk;
}

void DemosaicStage::fillGreen() {
    std::uint16_t* const* m = mosaic_;
    std::uint16_t** G = outPlanes_[1];
    const std::uint32_t columns = siteColumns(w_);
    for (std::uint32_t r = 2; r + 2 < h_; r += 2) {
        for (std::uint32_t k = 0; k < columns; ++k) {
            const std::uint32_t c = 2 + 2 * k;
            G[r][c] = static_cast<std::uint16_t>(
                (i64(m[r - 1][c - 1]) + m[r - 1][c + 1] + m[r + 1][c - 1] + m[r + 1][c + 1] + 2) >> 2);
            G[r + 1][c + 1] = m[r + 1][c + 1];
        }
    }
}

void DemosaicStage::fillRedBlue(unsigned plane) {
    std::uint16_t* const* m = mosaic_;
    std::uint16_t** P = outPlanes_[plane];
    const bool red = plane == 0;
    for (std::uint32_t R0 = 8; R0 + 8 < h_; R0 += 4) {
        for (std::uint32_t C0 = 8; C0 + 8 < w_; C0 += 4) {
            auto put = [&](std::uint32_t dr, std::uint32_t dc, i64 v) {
                P[R0 + dr][C0 + dc] = static_cast<std::uint16_t>(v);
            };
            auto at = [&](std::uint32_t dr, std::uint32_t dc) { return Neighbourhood(m, R0 + dr, C0 + dc); };
            // Sites of this colour are copied; the other chroma sites and the
            // green sites are estimated.
            const std::uint32_t own = red ? 0 : 2, other = red ? 2 : 0;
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
}

void DemosaicStage::fillBlanks() {
    if (h_ < 5 || w_ < 5) return;
    const std::uint32_t rows = (h_ - 3) >> 1;
    for (unsigned pl = 0; pl < 3; ++pl) {
        std::uint16_t** P = outPlanes_[pl];
        for (std::uint32_t i = 0; i < rows; ++i) {
            const std::uint32_t r = 3 + 2 * i;
            for (std::uint32_t c = 2; c + 2 < w_; c += 2) {
                P[r - 1][c + 1] = static_cast<std::uint16_t>(
                    (i64(P[r - 1][c]) + P[r - 1][c + 2] + P[r - 2][c + 1] + P[r][c + 1] + 2) >> 2);
                P[r][c] = static_cast<std::uint16_t>(
                    (i64(P[r][c - 1]) + P[r][c + 1] + P[r - 1][c] + P[r + 1][c] + 2) >> 2);
            }
        }
    }
}

Result DemosaicStage::toLumaChroma() {
    if (output_->kind() != kKindRgb) return kFailure;
    std::uint16_t** R = outPlanes_[0];
    std::uint16_t** G = outPlanes_[1];
    std::uint16_t** B = outPlanes_[2];
    for (std::uint32_t r = 0; r < h_; ++r) {
        for (std::uint32_t c = 0; c < w_; ++c) {
            const i64 red = R[r][c], green = G[r][c], blue = B[r][c];
            const i64 Y = std::min<i64>(65535, (77 * red + 151 * green + 28 * blue + 128) >> 8);
            R[r][c] = static_cast<std::uint16_t>(Y);
            G[r][c] = static_cast<std::uint16_t>(clip(div256((red - Y) * 183) + 32768));
            B[r][c] = static_cast<std::uint16_t>(clip(div256((blue - Y) * 144) + 32768));
        }
    }
    output_->setKind(kKindYcc);
    DEMOSAIC_CHECK(filterChroma(2));
    return filterChroma(1);
}

Result DemosaicStage::filterChroma(unsigned plane) {
    const std::int16_t type = entry_->chromaFilter;
    if (type < 0 || type > 2) return kBadArgument;
    const ChromaWeights& cw = kChromaWeights[type];
    const std::uint32_t k = cw.k;
    WorkPlane16* work = nullptr;
    DEMOSAIC_CHECK(makePlane(work, w_, h_));
    std::uint16_t** P = outPlanes_[plane];
    std::uint16_t** W = work->rowTable();
    for (std::uint32_t r = 0; r < h_; ++r) {
        for (std::uint32_t c = k; c + k < w_; ++c) {
            i64 sum = cw.w[0] * (i64(P[r][c]) - 32768);
            for (std::uint32_t j = 1; j <= k; ++j)
                sum += cw.w[j] * (i64(P[r][c - j]) + P[r][c + j] - 65536);
            W[r][c] = static_cast<std::uint16_t>(clip(div256(sum) + 32768));
        }
    }
    for (std::uint32_t r = k; r + k < h_; ++r) {
        for (std::uint32_t c = 0; c < w_; ++c) {
            i64 sum = cw.w[0] * (i64(W[r][c]) - 32768);
            for (std::uint32_t j = 1; j <= k; ++j)
                sum += cw.w[j] * (i64(W[r - j][c]) + W[r + j][c] - 65536);
            P[r][c] = static_cast<std::uint16_t>(clip(div256(sum) + 32768));
        }
    }
    delete work;
    return kOk;
}

Result DemosaicStage::blendBase() {
    DEMOSAIC_CHECK(makePlane(lumaBase_, w_, h_, kKindDemosaicWork));
    const i64 k = entry_->blendLevel;
    std::uint16_t** Yp = outPlanes_[0];
    std::uint16_t** Cr = outPlanes_[1];
    std::uint16_t** Cb = outPlanes_[2];
    std::uint16_t** A = detailA_->rowTable();
    std::uint16_t** B = detailB_->rowTable();
    std::uint16_t** L = lumaBase_->rowTable();
    for (std::uint32_t r = 0; r < h_; ++r) {
        for (std::uint32_t c = 0; c < w_; ++c) {
            const i64 strength = absl(i64(Cr[r][c]) - 32768) + absl(i64(Cb[r][c]) - 32768);
            const i64 s = std::min(k, std::min<i64>(65535, strength));
            const i64 base = clip((B[r][c] * s + (k >> 1) + A[r][c] * (k - s)) / k);
            L[r][c] = static_cast<std::uint16_t>(base);
            const i64 Y = Yp[r][c];
            const i64 detail = base < Y ? (Y - base + 1) / 2 : (Y - base - 1) / 2;
            Yp[r][c] = static_cast<std::uint16_t>(clip(detail + 32768));
        }
    }
    freePlane(detailA_);
    freePlane(detailB_);
    return kOk;
}

// The detail's low-pass sum back to a 16-bit value: the deviation from the
// mid value 32768 x 256 is divided rounding half away from zero, so a flat
// detail of 32768 stays 32768 through both passes.
static i64 restoreQuotient(i64 v) { return 32768 + div256(v - 8388608); }

Result DemosaicStage::restoreLuma() {
    DEMOSAIC_CHECK(makePlane(restorePlane_, w_, h_));
    const ChromaWeights& cw = kChromaWeights[0];
    std::uint16_t** Yp = outPlanes_[0];
    std::uint32_t** U = restorePlane_->rowTable();
    for (std::uint32_t r = 5; r + 5 < h_; ++r) {
        for (std::uint32_t c = 0; c < w_; ++c) {
            i64 v = cw.w[0] * i64(Yp[r][c]);
            for (std::uint32_t j = 1; j <= 5; ++j) v += cw.w[j] * (i64(Yp[r - j][c]) + Yp[r + j][c]);
            U[r][c] = static_cast<std::uint16_t>(restoreQuotient(v));
        }
    }
    DEMOSAIC_STEP();  // 15
    std::uint16_t** L = lumaBase_->rowTable();
    for (std::uint32_t r = 0; r < h_; ++r) {
        for (std::uint32_t c = 5; c + 5 < w_; ++c) {
            i64 v = cw.w[0] * i64(U[r][c]);
            for (std::uint32_t j = 1; j <= 5; ++j) v += cw.w[j] * (i64(U[r][c - j]) + U[r][c + j]);
            Yp[r][c] = static_cast<std::uint16_t>(clip(i64(L[r][c]) - 65536 + 2 * restoreQuotient(v)));
        }
    }
    freePlane(restorePlane_);
    freePlane(lumaBase_);
    return kOk;
}

}  // namespace rawdev
