/*
 * Demosaics a compact mosaic plane into a luma/chroma image of the same width and twice its
 * height. run walks fixed phases, each closed by progressStep: directional blends give red, green
 * and blue at every compact site, which become Cr and Cb; the chroma is low-passed and mixed
 * against its unfiltered copy; luma is rebuilt from the mosaic minus the mixed chroma; luma and
 * filtered chroma are spread onto a checkerboard, their blanks interpolated, and luma optionally
 * filtered. setup must run first: every phase reads the parameters it copies into working_. The
 * finished kKindYcc plane goes back through setImage.
 */
#include "AltDemosaicStage.h"

#include <algorithm>
#include <atomic>
#include <cstdlib>
#include <cstring>
#include <new>
#include <type_traits>
#include <vector>

#include "BuildConfig.h"
#include "RowMemory.h"
#include "RowThreads.h"
#include "Simd16.h"

namespace rawdev {

namespace {

using i64 = long long;

// Limits to the unsigned 16-bit range 0 .. 65535.
inline int clip16(i64 v) { return v <= 0 ? 0 : v >= 65535 ? 65535 : static_cast<int>(v); }
// Limits to the signed 16-bit range, the range a chroma value is stored in.
inline int sclip(i64 v) { return v < -32768 ? -32768 : v > 32767 ? 32767 : static_cast<int>(v); }
// Division rounding halves away from zero.
inline i64 rdiv(i64 v, i64 n) { return v > 0 ? (v + n / 2) / n : (v - n / 2) / n; }
// Example: rdiv32(3, 2) = 2 and rdiv32(-3, 2) = (-3 - 1) / 2 = -2.
inline int rdiv32(int v, int n) { return v > 0 ? (v + n / 2) / n : (v - n / 2) / n; }
// Signed chroma value stored in a 16-bit plane, and back.
inline std::uint16_t toU16(int v) { return static_cast<std::uint16_t>(static_cast<std::int16_t>(v)); }
// Example: 65535 reads back as -1, and toU16(-1) stores 65535.
inline int toS16(std::uint16_t v) { return static_cast<std::int16_t>(v); }
inline int absDiff(int a, int b) { return a > b ? a - b : b - a; }

enum Colour { kRed, kGreen, kBlue };

// Colour of the compact site (r, c): odd columns green; red at column mod 4 = 0
// on even rows and at column mod 4 = 2 on odd rows; blue at the others.
inline Colour siteColour(int r, int c) {
    // Example: (0, 0) and (1, 2) are red, (0, 2) and (1, 0) blue, every odd column green.
    if (c & 1) return kGreen;
    const bool phase0 = (c & 3) == 0;
    const bool evenRow = (r & 1) == 0;
    return phase0 == evenRow ? kRed : kBlue;
}

// The checkerboard neighbourhood of a compact site, read from the compact rows.
struct Hood {
    // C is the site; NW, NE, SW, SE its diagonal neighbours on the checkerboard; W2 and E2 the
    // sites two columns away; N2 and S2 the compact sites above and below in the same column.
    int C, NW, NE, SW, SE, W2, E2, N2, S2;
};

// A green (odd) column's diagonals lie in rows r and r + 1, a red or blue column's in rows r - 1
// and r; callers keep r - 1 .. r + 1 and c - 2 .. c + 2 inside the plane.
inline Hood hood(std::uint16_t* const* m, int r, int c) {
    Hood n;
    n.C = m[r][c];
    if (c & 1) {
        n.NW = m[r][c - 1];
        n.NE = m[r][c + 1];
        n.SW = m[r + 1][c - 1];
        n.SE = m[r + 1][c + 1];
    } else {
        n.NW = m[r - 1][c - 1];
        n.NE = m[r - 1][c + 1];
        n.SW = m[r][c - 1];
        n.SE = m[r][c + 1];
    }
    n.W2 = m[r][c - 2];
    n.E2 = m[r][c + 2];
    n.N2 = m[r - 1][c];
    n.S2 = m[r + 1][c];
    return n;
}

// Edge activity: |C - P| weighted by the local level, as unsigned 32-bit.
inline int activity(int C, int P, int Q) {
    // Example: C = 1000, P = 800, Q = 1200: 200 x (2200 >> 2 = 550) = 110000, >> 15 gives 3; at
    // most 65535 x 32767, the product fits unsigned 32 bits.
    const std::uint32_t product =
        static_cast<std::uint32_t>(absDiff(C, P)) * static_cast<std::uint32_t>((C + Q) >> 2);
    return static_cast<int>(product >> 15);
}

struct MixSet {
    // Four thresholds and four weights, one pair for each step of mix.
    const std::int16_t* t;
    const std::uint16_t* w;
};

// Blend of X and Y steered by the activities a and b.  The weighted
// differences are formed wide: weights are 16-bit values from the parameter
// block.
inline int mix(const MixSet& s, int X, int Y, int a, int b) {
    int v;
    // Test n passes when (8 - w) x a - w x b exceeds t; example: w = 4, a = 10, b = 2 gives 40 - 8
    // = 32.
    auto over = [&](int n) { return (8 - i64(s.w[n])) * a - i64(s.w[n]) * b > s.t[n]; };
    // The first passing test picks X alone, then 3:1, 1:1, 1:3, and Y when none pass; with no
    // activity at all the plain mean is used.
    if (a + b == 0)
        v = (X + Y + 1) >> 1;
    else if (over(0))
        v = X;
    else if (over(1))
        v = (3 * X + Y + 2) >> 2;
    else if (over(2))
        v = (X + Y + 1) >> 1;
    else if (over(3))
        v = (X + 3 * Y + 2) >> 2;
    else
        v = Y;
    return clip16(v);
}

// Red at a blue site or blue at a red site.
inline int otherChroma(const MixSet& s, const Hood& n) {
    // A red or blue site's diagonals are green and its W2, E2, N2, S2 hold the wanted colour; each
    // estimate starts from one diagonal's green mean and adds half the amount by which the wanted
    // colour's pair means exceed the crossing diagonal's greens.
    const int Gm = (n.NW + n.SE + 1) >> 1;
    const int Ga = (n.NE + n.SW + 1) >> 1;
    const int Um = clip16(Gm + (((n.S2 + n.W2 + 1) >> 1) + ((n.N2 + n.E2 + 1) >> 1) - n.SW - n.NE) / 2);
    const int Ua = clip16(Ga + (((n.S2 + n.E2 + 1) >> 1) + ((n.N2 + n.W2 + 1) >> 1) - n.NW - n.SE) / 2);
    return mix(s, Ua, Um, activity(n.C, Gm, Ga), activity(n.C, Ga, Gm));
}

// Red or blue at a green site whose plane colour stands on NE and SW.
inline int greenRising(const MixSet& s, const Hood& n) {
    // At a green site W2, E2, N2, S2 are green too, so P moves the centre green by half the excess
    // of the NE + SW samples over the two green pair means; T is the plain diagonal mean.
    const int T = (n.NE + n.SW + 1) >> 1;
    const int O = (n.NW + n.SE + 1) >> 1;
    const int P = clip16(n.C + (n.NE + n.SW - ((n.E2 + n.N2 + 1) >> 1) - ((n.W2 + n.S2 + 1) >> 1)) / 2);
    return mix(s, T, P, activity(n.C, O, T), activity(n.C, T, O));
}

// The same when the plane colour stands on NW and SE.
inline int greenFalling(const MixSet& s, const Hood& n) {
    // Mirror of greenRising: the corrected estimate P is passed first, so it takes the X side of
    // mix.
    const int T = (n.NW + n.SE + 1) >> 1;
    const int O = (n.NE + n.SW + 1) >> 1;
    const int P = clip16(n.C + (n.NW + n.SE - ((n.W2 + n.N2 + 1) >> 1) - ((n.E2 + n.S2 + 1) >> 1)) / 2);
    return mix(s, P, T, activity(n.C, T, O), activity(n.C, O, T));
}

template <class P>
Result makePlane(P*& plane, std::uint32_t width, std::uint32_t height) {
    // A plane whose create fails is deleted here, so the caller gets create's code and a null
    // pointer.
    plane = new (std::nothrow) P;
    if (!plane) return kNoMemory;
    const Result r = plane->create(width, height);
    if (r != kOk) {
        delete plane;
        plane = nullptr;
    }
    return r;
}

template <class P>
void freePlane(P*& plane) {
    delete plane;
    plane = nullptr;
}

// Places compact site (r, c) at checkerboard position (2r + c mod 2, c), zero
// at the blanks, and frees the compact plane.
template <class P>
Result expandPlane(P*& plane, int W, int H) {
    // Example: compact (3, 5) lands on wide row 7, column 5 and compact (3, 4) on row 6, column 4;
    // each compact row writes both its wide rows whole, so the wide plane needs no clearing.
    if (!plane || !plane->rows()) return kFailure;
    P* wide = nullptr;
    const Result r = makePlane(wide, static_cast<std::uint32_t>(W), static_cast<std::uint32_t>(2 * H));
    if (r != kOk) return r;
    parallelRows(0, static_cast<std::uint32_t>(H), [&](std::uint32_t y0, std::uint32_t y1) {
        for (std::uint32_t y = y0; y < y1; ++y) {
            const std::uint16_t* src = plane->row(y);
            std::uint16_t* even = wide->row(2 * y);
            std::uint16_t* odd = wide->row(2 * y + 1);
            for (int x = 0; x < W; ++x) {
                if (x & 1) {
                    odd[x] = src[x];
                    even[x] = 0;
                } else {
                    even[x] = src[x];
                    odd[x] = 0;
                }
            }
        }
    });
    delete plane;
    plane = wide;
    return kOk;
}

// Low-pass weights by checkerboard offset class (|dy|, |dx|) in either order.
struct Tap {
    int dy, dx, weight;
};

// Offsets (0, 0) 60, (1, 1) 56, (0, 2) 45, (2, 2) 34, (1, 3) 29, (0, 4) 14, (3, 3) 14, (2, 4) 10
// cover 1, 4, 4, 4, 8, 4, 4, 8 taps: 37 taps summing to 1024; any other offset, such as (4, 4),
// weighs 0.
int lowPassWeight(int ady, int adx) {
    if (ady > adx) {
        const int t = ady;
        ady = adx;
        adx = t;
    }
    static const int table[][3] = {{0, 0, 60}, {1, 1, 56}, {0, 2, 45}, {2, 2, 34},
                                   {1, 3, 29}, {0, 4, 14}, {3, 3, 14}, {2, 4, 10}};
    for (const auto& e : table)
        if (e[0] == ady && e[1] == adx) return e[2];
    return 0;
}

// Index into the luma filter weights k0-k14 for an offset class.
int lumaFilterIndex(int ady, int adx) {
    if (ady > adx) {
        const int t = ady;
        ady = adx;
        adx = t;
    }
    // Classes ordered by the larger offset, then the smaller.
    return adx * (adx + 1) / 2 + ady;
}

// Images larger than this cannot be expanded in 32-bit coordinates.
constexpr std::uint32_t kMaxSide = 0x3FFFFFFF;

}  // namespace

namespace {
// Counts every construction of the stage, across threads; the shown code never lowers it.
std::atomic<long> gConstructions{0};
}  // namespace

AltDemosaicStage::AltDemosaicStage() { ++gConstructions; }

long AltDemosaicStage::constructions() { return gConstructions.load(); }

AltDemosaicStage::~AltDemosaicStage() {
    // Work planes and output go first, then the parameters.
    freeWorkPlanes();
    freeOutput();
    delete working_;
    working_ = nullptr;
    // A mosaic still held belongs to the stage; a kind-6 result to the caller.
    if (image_ && image_->kind() != kKindYcc) {
        delete image_;
        image_ = nullptr;
    }
}

unsigned AltDemosaicStage::chooseAngleSet(const AltDemosaicParams::Angle* angles) {
    int count = 0;
    int angle = 0;
    // Without angle records the build's default angle decides.
    if (!angles) count = 1, angle = buildConfig().altDemosaicDefaultAngle;
    for (unsigned i = 0; angles && i < AltDemosaicParams::kAngleCount; ++i) {
        if (angles[i].flag == 1) {
            ++count;
            angle = angles[i].angle;
        }
    }
    // Example: one record flagged 1 with angle 45 gives set 1, -45 gives set 2; no flagged record,
    // several, or any other angle gives set 0.
    if (count != 1) return 0;
    if (angle == 45) return 1;
    if (angle == -45) return 2;
    return 0;
}

Result AltDemosaicStage::setup(const void* parameters) {
    if (!parameters) return kFailure;
    const auto* params = static_cast<const AltDemosaicParams*>(parameters);
    // Old parameters go first, so a setup that fails leaves working_ null and run answers
    // kBadArgument.
    delete working_;
    working_ = nullptr;
    if (!params->entry) return kFailure;
    working_ = new (std::nothrow) Working;
    if (!working_) return kNoMemory;

    const AltDemosaicEntry& e = *params->entry;
    const unsigned set = chooseAngleSet(params->angles);
    Working& w = *working_;
    // t, w, d and h come from the chosen angle set; the remaining parameters are shared by every
    // set.
    std::memcpy(w.t, e.t[set], sizeof w.t);
    std::memcpy(w.w, e.w[set], sizeof w.w);
    std::memcpy(w.d, e.d[set], sizeof w.d);
    std::memcpy(w.h, e.h[set], sizeof w.h);
    w.chromaFilter = e.chromaFilter;
    w.mixType = e.mixType;
    w.mixStrength = e.mixStrength;
    std::memcpy(w.e, e.e, sizeof w.e);
    std::memcpy(w.b, e.b, sizeof w.b);
    std::memcpy(w.f, e.f, sizeof w.f);
    std::memcpy(w.g, e.g, sizeof w.g);
    w.lumaFilter = e.lumaFilter;
    std::memcpy(w.k, e.k, sizeof w.k);
    w.chromaMode = e.chromaMode;
    std::memcpy(w.c, e.c, sizeof w.c);
    return kOk;
}

Result AltDemosaicStage::checkInput() {
    // Only a non-empty mosaic is taken; its size and row table are kept for the phases that
    // follow.
    if (!image_ || image_->kind() != kKindMosaic || image_->width() == 0 || image_->height() == 0)
        return kBadArgument;
    width_ = image_->width();
    height_ = image_->height();
    input_ = static_cast<std::uint16_t**>(image_->rows());
    return input_ ? kOk : kFailure;
}

void AltDemosaicStage::freeWorkPlanes() {
    freePlane(crA_);
    freePlane(cbA_);
    freePlane(crB_);
    freePlane(cbB_);
    freePlane(luma_);
}

void AltDemosaicStage::freeOutput() { freePlane(output_); }

void AltDemosaicStage::freeMosaic() {
    // Freed directly: the status byte stays 0.
    delete image_;
    image_ = nullptr;
    input_ = nullptr;
}

Result AltDemosaicStage::run() {
    if (!working_) return kBadArgument;
    Result r = checkInput();
    if (r != kOk) return r;
    // The limit keeps 2 x height and the int casts of the later phases in range.
    if (width_ > kMaxSide || height_ > kMaxSide) return kBadArgument;
    const std::uint32_t W = width_;
    const std::uint32_t H = height_;

    // Step 1.
    if ((r = progressStep()) != kOk) return r;

    // Step 2: the RGB work image.
    if ((r = makePlane(output_, W, H)) != kOk) return r;
    output_->setKind(kKindRgb);
    // Cleared because the colour pass writes only interior sites; border rows and columns must
    // read as 0.
    output_->clear();

    // Steps 3-5: a failure here ends the development; everything goes.
    r = interpolateColours();
    if (r == kOk) {
        if ((r = makePlane(crA_, W, H)) == kOk) r = makePlane(cbA_, W, H);
    }
    if (r == kOk) r = convertToChroma();
    if (r == kOk) r = progressStep();  // 5
    if (r == kOk) {
        freeOutput();
        if ((r = makePlane(crB_, W, H)) == kOk) r = makePlane(cbB_, W, H);
    }
    if (r == kOk) r = filterChroma();  // 6, 7
    // After this failure run answers kBadArgument until setup is called again, because working_
    // and the mosaic are gone.
    if (r != kOk) {
        freeWorkPlanes();
        freeOutput();
        delete working_;
        working_ = nullptr;
        freeMosaic();
        return r;
    }

    // Step 6: luma rebuild; a failure leaves the mosaic with the node.
    if ((r = makePlane(luma_, W, H)) == kOk) {
        luma_->clear();
        r = rebuildLuma();
    }
    if (r == kOk) r = progressStep();  // 8
    // Here the mosaic and parameters stay, and output_ was already freed before the filter.
    if (r != kOk) {
        freeWorkPlanes();
        return r;
    }

    // Step 7: the compact mosaic and the unfiltered chroma are done with.
    freeMosaic();
    freePlane(crA_);
    freePlane(cbA_);
    r = progressStep();  // 9

    // Steps 8-12 on the checkerboard.
    if (r == kOk) r = expandPlanes();  // 10, 11
    if (r == kOk) {
        // From here height_ is the checkerboard height that the later phases read.
        height_ = 2 * H;
        if ((r = makePlane(output_, W, 2 * H)) == kOk) {
            output_->setKind(kKindYcc);
            output_->clear();
        }
    }
    if (r == kOk) r = interpolateChroma();  // 12, 13
    if (r == kOk) r = interpolateLuma();
    if (r == kOk) r = progressStep();  // 14
    if (r == kOk) r = filterLuma();    // 15, 16
    // The work planes go whether or not the checkerboard phases succeeded.
    freeWorkPlanes();
    if (r != kOk) {
        freeOutput();
        return r;
    }

    // The kKindYcc result passes to the image slot, which the destructor leaves to the caller.
    setImage(output_);
    output_ = nullptr;
    return kOk;
}

Result AltDemosaicStage::interpolateColours() {
    if (!output_ || !output_->rows() || !input_) return kFailure;
    const int W = static_cast<int>(width_);
    const int H = static_cast<int>(height_);
    const MixSet set{working_->t, working_->w};
    std::uint16_t* const* m = input_;

    // Plane 1 (green), then 0 (red), then 2 (blue), a progress step after each.
    static const struct {
        unsigned plane;
        Colour colour;
    } order[] = {{1, kGreen}, {0, kRed}, {2, kBlue}};
    // Example: H = 10 gives (10 - 3) / 2 = 3 pairs, i = 2, 4, 6, covering rows 2 .. 7; the first
    // two and last two rows stay 0.
    const std::uint32_t pairs = H > 4 ? static_cast<std::uint32_t>(H - 3) / 2 : 0;  // i = 2, 4, ... while i < H - 2
    for (const auto& o : order) {
        std::uint16_t** out = output_->plane(o.plane);
        // A build may fill the green plane its own way.
        const DiagonalFill fill = o.colour == kGreen ? buildConfig().diagonalFill : nullptr;
        if (fill) {
            fill(m, out, width_, height_);
        } else {
            // Each part gets whole row pairs, so no two parts write one row.
            parallelRows(0, pairs, [&](std::uint32_t p0, std::uint32_t p1) {
                for (int i = 2 + 2 * int(p0); i < 2 + 2 * int(p1); i += 2) {
                    for (int r = i; r <= i + 1; ++r) {
                        // Columns go in groups of four from 4 while k < W - 5; example W = 20
                        // gives k = 4, 8, 12, columns 4 .. 15, keeping c - 2 .. c + 2 inside.
                        for (int k = 4; k < W - 5; k += 4) {
                            for (int c = k; c < k + 4; ++c) {
                                const Colour site = siteColour(r, c);
                                int v;
                                if (site == o.colour) {
                                    v = m[r][c];
                                } else {
                                    const Hood n = hood(m, r, c);
                                    // A red or blue site's four diagonals are all green, so green
                                    // there is their rounded mean.
                                    if (o.colour == kGreen)
                                        v = (n.NW + n.NE + n.SW + n.SE + 2) >> 2;
                                    else if (site != kGreen)
                                        v = otherChroma(set, n);
                                    else if (siteColour(r, c - 1) == o.colour)  // the NW neighbour
                                        v = greenFalling(set, n);
                                    else
                                        v = greenRising(set, n);
                                }
                                out[r][c] = static_cast<std::uint16_t>(v);
                            }
                        }
                    }
                }
            });
        }
        // One progress step after each colour plane.
        const Result r = progressStep();  // 2, 3, 4
        if (r != kOk) return r;
    }
    return kOk;
}

Result AltDemosaicStage::convertToChroma() {
    if (!output_ || output_->kind() != kKindRgb || !output_->rows() || !crA_ || !cbA_ || !crA_->rows() ||
        !cbA_->rows())
        return kFailure;
    const std::uint32_t W = width_;
    const std::uint32_t H = height_;
    parallelRows(0, H, [&](std::uint32_t y0, std::uint32_t y1) {
        for (std::uint32_t y = y0; y < y1; ++y) {
            const std::uint16_t* R = output_->plane(0)[y];
            const std::uint16_t* G = output_->plane(1)[y];
            const std::uint16_t* B = output_->plane(2)[y];
            std::uint16_t* cr = crA_->row(y);
            std::uint16_t* cb = cbA_->row(y);
            for (std::uint32_t x = 0; x < W; ++x) {
                // The weights total 1024; example R = G = B = 1000 gives Y = 1000 and zero chroma,
                // while R = 2000, G = B = 0 gives Y = 598 and Cr = 999.
                const int Y = (306 * R[x] + 601 * G[x] + 117 * B[x] + 512) >> 10;
                // Chroma is kept as a 16-bit two's-complement value in the unsigned plane.
                cr[x] = toU16(sclip(rdiv32(730 * (R[x] - Y), 1024)));
                cb[x] = toU16(sclip(rdiv32(578 * (B[x] - Y), 1024)));
            }
        }
    });
    return kOk;
}

Result AltDemosaicStage::filterChroma() {
    if (!crA_ || !cbA_ || !crB_ || !cbB_) return kFailure;
    const int W = static_cast<int>(width_);
    const int H = static_cast<int>(height_);
    const Working& wk = *working_;

    // With the filter off the chroma is copied as is; the same two progress steps keep the count
    // unchanged.
    if (wk.chromaFilter == 0) {
        auto copy = [&](ScratchPlane16* from, ScratchPlane16* to) {
            parallelRows(0, static_cast<std::uint32_t>(H), [&](std::uint32_t y0, std::uint32_t y1) {
                for (std::uint32_t y = y0; y < y1; ++y)
                    std::memcpy(to->row(y), from->row(y), static_cast<size_t>(W) * 2);
            });
        };
        copy(crA_, crB_);
        Result r = progressStep();  // 6
        if (r != kOk) return r;
        copy(cbA_, cbB_);
        return progressStep();  // 7
    }

    // Low-pass in checkerboard geometry.  The taps of a site depend on its
    // column parity; they are listed as compact (row, column) offsets.
    Tap taps[2][37];
    for (int parity = 0; parity < 2; ++parity) {
        int n = 0;
        for (int dy = -4; dy <= 4; ++dy) {
            for (int dx = -4; dx <= 4; ++dx) {
                // Offsets with an odd sum fall off the checkerboard.
                if ((dy + dx) & 1) continue;
                const int weight = lowPassWeight(dy < 0 ? -dy : dy, dx < 0 ? -dx : dx);
                if (weight == 0) continue;
                // Checkerboard row of the site is 2r + parity.
                const int dr = ((parity + dy + 8) >> 1) - 4;
                taps[parity][n++] = Tap{dr, dx, weight};
            }
        }
    }
    // Cleared because only rows 2 .. H - 3 and columns 4 .. W - 5 are filtered; dr stays within -2
    // .. 2 and dx within -4 .. 4, so the taps stay inside.
    crB_->clear();
    cbB_->clear();
    ScratchPlane16* const sources[2] = {crA_, cbA_};
    ScratchPlane16* const targets[2] = {crB_, cbB_};
    // The 37 weights sum to 1024: the sums stay within 1024 x 32768.
    for (int p = 0; p < 2; ++p) {
        std::uint16_t* const* src = sources[p]->rowTable();
        std::uint16_t* const* dst = targets[p]->rowTable();
        if (H > 4)
            parallelRows(2, static_cast<std::uint32_t>(H - 2), [&](std::uint32_t r0, std::uint32_t r1) {
                for (int r = int(r0); r < int(r1); ++r) {
                    const std::uint16_t* rowOf[2][37];
                    for (int parity = 0; parity < 2; ++parity)
                        for (int n = 0; n < 37; ++n) rowOf[parity][n] = src[r + taps[parity][n].dy];
                    std::uint16_t* out = dst[r];
                    // Eight columns at a time: the sums of both parities' taps on
                    // every column (signed samples, 32-bit sums), each column
                    // taking its own parity's.
                    int c = 4;
                    // c + 12 <= W keeps the eight columns plus the reach of 4 inside the row;
                    // example W = 30 gives vector blocks at 4 and 12 and a scalar tail over 20 ..
                    // 25.
                    for (; c + 12 <= W; c += 8) {
                        simd::Sums sum[2];
                        for (int parity = 0; parity < 2; ++parity) {
                            const Tap* t = taps[parity];
                            const std::uint16_t* const* rows = rowOf[parity];
                            simd::Sums& s = sum[parity];
                            s = simd::constant(0);
                            int n = 0;
                            // Taps go in pairs; the odd 37th is paired with a zero sample.
                            for (; n + 2 <= 37; n += 2)
                                simd::add(s, simd::loadRaw(rows[n] + c + t[n].dx),
                                          simd::loadRaw(rows[n + 1] + c + t[n + 1].dx),
                                          simd::weights(t[n].weight, t[n + 1].weight));
                            simd::add(s, simd::loadRaw(rows[n] + c + t[n].dx), _mm_setzero_si128(),
                                      simd::weights(t[n].weight, 0));
                        }
                        // c is even, so lanes 1 and 3 of each half are odd columns and take the
                        // parity 1 sums.
                        const __m128i odd = _mm_set_epi32(-1, 0, -1, 0);
                        // rdiv32(v, 1024): (|v| + 512) >> 10 with the sign of v.
                        auto quotient = [](__m128i v) {
                            const __m128i sign = _mm_srai_epi32(v, 31);
                            const __m128i magnitude = _mm_sub_epi32(_mm_xor_si128(v, sign), sign);
                            const __m128i q = _mm_srli_epi32(_mm_add_epi32(magnitude, _mm_set1_epi32(512)), 10);
                            return _mm_sub_epi32(_mm_xor_si128(q, sign), sign);
                        };
                        const __m128i lo = quotient(simd::select(odd, sum[1].lo, sum[0].lo));
                        const __m128i hi = quotient(simd::select(odd, sum[1].hi, sum[0].hi));
                        // The saturating pack clips the quotients to the signed 16-bit range, as
                        // sclip does.
                        simd::store(out + c, _mm_packs_epi32(lo, hi));
                    }
                    for (; c < W - 4; ++c) {
                        const Tap* t = taps[c & 1];
                        const std::uint16_t* const* rows = rowOf[c & 1];
                        int sum = 0;
                        for (int n = 0; n < 37; ++n) sum += t[n].weight * toS16(rows[n][c + t[n].dx]);
                        out[c] = toU16(sclip(rdiv32(sum, 1024)));
                    }
                }
            });
    }
    Result r = progressStep();  // 6
    if (r != kOk) return r;

    // Mix types 0 .. 3 give F = 2048, 4096, 8192, 16384, and byF is log2 F.
    if (wk.mixType > 3) return kFailure;
    const int F = 2048 << wk.mixType;
    const int s = wk.mixStrength;
    // With s <= 16 the weight q lies in 0 .. 16 and the mix fits 32 bits; its
    // numerator is then not negative, and F a power of two: the division is
    // a shift.
    const bool narrow = s <= 16;
    const int byF = 11 + wk.mixType;
    if (H > 4)
        parallelRows(2, static_cast<std::uint32_t>(H - 2), [&](std::uint32_t y0, std::uint32_t y1) {
            for (std::uint32_t y = y0; y < y1; ++y) {
                std::uint16_t* crA = crA_->row(y);
                std::uint16_t* cbA = cbA_->row(y);
                const std::uint16_t* crB = crB_->row(y);
                const std::uint16_t* cbB = cbB_->row(y);
                for (int x = 4; x < W - 4; ++x) {
                    const int fr = toS16(crB[x]);
                    const int fb = toS16(cbB[x]);
                    // Larger chroma magnitude, capped at F, moves the result toward the unfiltered
                    // value.
                    const int sum = (fr < 0 ? -fr : fr) + (fb < 0 ? -fb : fb);
                    const int m = sum < F ? sum : F;
                    if (narrow) {
                        // Example: s = 8, F = 2048, m = 1024: q = (8 x 1024 + 1024) >> 11 = 4, so
                        // the result is 12/16 filtered and 4/16 unfiltered; m = 0 gives q = 0, and
                        // m = F gives q = 16 - s.
                        const int q = ((16 - s) * m + F / 2) >> byF;
                        // The mix goes into the unfiltered planes crA and cbA, which rebuildLuma
                        // reads; crB and cbB keep the filtered chroma for the checkerboard.
                        crA[x] = toU16(sclip(rdiv32(fr * (16 - q) + toS16(crA[x]) * q, 16)));
                        cbA[x] = toU16(sclip(rdiv32(fb * (16 - q) + toS16(cbA[x]) * q, 16)));
                    } else {
                        const i64 q = ((16 - i64(s)) * m + F / 2) / F;
                        crA[x] = toU16(sclip(rdiv(fr * (16 - q) + toS16(crA[x]) * q, 16)));
                        cbA[x] = toU16(sclip(rdiv(fb * (16 - q) + toS16(cbA[x]) * q, 16)));
                    }
                }
            }
        });
    return progressStep();  // 7
}

Result AltDemosaicStage::rebuildLuma() {
    if (!luma_ || !luma_->rows() || !input_ || !crA_ || !cbA_ || !crA_->rows() || !cbA_->rows()) return kFailure;
    // Width is taken down to a multiple of 4 and height to an even count; columns beyond stay at
    // the cleared 0.
    const int W = static_cast<int>(width_) & ~3;
    const int H = static_cast<int>(height_) & ~1;
    // 1024 x 65535 plus 1815 x 32768 at most: 32 bits.
    parallelRows(0, static_cast<std::uint32_t>(H), [&](std::uint32_t r0, std::uint32_t r1) {
        for (int r = int(r0); r < int(r1); ++r) {
            const std::uint16_t* m = input_[r];
            const std::uint16_t* cr = crA_->row(r);
            const std::uint16_t* cb = cbA_->row(r);
            std::uint16_t* out = luma_->row(r);
            for (int c = 0; c < W; ++c) {
                const int M = 1024 * int(m[c]);
                int v;
                switch (siteColour(r, c)) {
                    case kRed:
                        // Example: red site 1000 with Cr 100: 1024000 - 143600 = 880400, and
                        // (880400 + 512) / 1024 = 860.
                        v = M - 1436 * toS16(cr[c]);
                        break;
                    case kBlue:
                        v = M - 1815 * toS16(cb[c]);
                        break;
                    default:
                        v = M + 731 * toS16(cr[c]) + 352 * toS16(cb[c]);
                        break;
                }
                out[c] = static_cast<std::uint16_t>(clip16((v + 512) / 1024));
            }
        }
    });
    return kOk;
}

Result AltDemosaicStage::expandPlanes() {
    const int W = static_cast<int>(width_);
    const int H = static_cast<int>(height_);
    // Each expanded plane is W x 2H; run doubles height_ only once all three have been spread.
    Result r = expandPlane(luma_, W, H);
    if (r == kOk) r = progressStep();  // 10
    if (r == kOk) r = expandPlane(crB_, W, H);
    if (r == kOk) r = expandPlane(cbB_, W, H);
    if (r == kOk) r = progressStep();  // 11
    return r;
}

Result AltDemosaicStage::interpolateChroma() {
    if (!output_ || !output_->rows() || !crB_ || !cbB_) return kFailure;
    const int W = static_cast<int>(width_);
    const int H2 = static_cast<int>(height_);  // already doubled
    const Working& wk = *working_;

    // Mode 0 fills each pair of checkerboard rows: even rows hold samples in even columns and odd
    // rows in odd columns; every blank takes the rounded half-sum of its two row neighbours.
    if (wk.chromaMode == 0) {
        ScratchPlane16* const sources[2] = {crB_, cbB_};
        for (int n = 0; n < 2; ++n) {
            std::uint16_t* const* C = sources[n]->rowTable();
            std::uint16_t** out = output_->plane(1 + n);
            // rh: halve rounding away from zero.
            auto rh = [](int d) { return d >= 0 ? (d + 1) / 2 : (d - 1) / 2; };
            parallelRows(0, static_cast<std::uint32_t>(H2 / 2), [&](std::uint32_t k0, std::uint32_t k1) {
                for (int y = 2 * int(k0); y < 2 * int(k1); y += 2) {
                    std::memset(out[y], 0, static_cast<size_t>(W) * 2);
                    std::memset(out[y + 1], 0, static_cast<size_t>(W) * 2);
                    for (int x = 1; x < W - 2; x += 2) {
                        // Output chroma is offset by 32768; example C = -5 stores 32763, and
                        // rh(-3) = -2.
                        out[y][x] = static_cast<std::uint16_t>(rh(toS16(C[y][x - 1]) + toS16(C[y][x + 1])) + 32768);
                        out[y][x + 1] = static_cast<std::uint16_t>(toS16(C[y][x + 1]) + 32768);
                        out[y + 1][x] = static_cast<std::uint16_t>(toS16(C[y + 1][x]) + 32768);
                        out[y + 1][x + 1] =
                            static_cast<std::uint16_t>(rh(toS16(C[y + 1][x]) + toS16(C[y + 1][x + 2])) + 32768);
                    }
                }
            });
        }
        // Columns 0 and W - 1 keep the 0 written by the row clear.
        freePlane(crB_);
        freePlane(cbB_);
        Result r = progressStep();  // 12
        if (r != kOk) return r;
        return progressStep();  // 13
    }

    // Separable 13-tap filter: a horizontal pass into rows T (Cr in even
    // columns, Cb in odd ones), then a vertical pass into the output.  Each
    // part of the rows makes the T rows it reads, six either side of its own,
    // into a ring of its own: no picture-sized T is faulted in.
    const std::int16_t* c = wk.c;
    // T keeps each value's 32-bit pattern; the vertical pass reads it back as signed.
    auto t32 = [](i64 v) { return static_cast<std::uint32_t>(static_cast<std::int32_t>(v)); };
    // Bounds: a horizontal sum is at most (|c0| + 2 |c2| + 2 |c4| + 2 |c6|) x
    // 32768 (even rows) or 2 (|c1| + |c3| + |c5|) x 32768 (odd rows); a T
    // value twice its rounded 256th; a vertical sum the weights' total times
    // the largest T.  32 bits where they fit.
    auto a = [&](int n) { return i64(c[n] < 0 ? -c[n] : c[n]); };
    const i64 evenSum = (a(0) + 2 * (a(2) + a(4) + a(6))) * 32768, oddSum = 2 * (a(1) + a(3) + a(5)) * 32768;
    const i64 largestT = 2 * ((std::max(evenSum, oddSum) + 128) / 256);
    const i64 verticalSum = (a(0) + 2 * (a(1) + a(2) + a(3) + a(4) + a(5) + a(6))) * largestT;
    const bool narrow =
        std::max(evenSum, oddSum) + 128 <= 0x7FFFFFFF && largestT <= 0x7FFFFFFF && verticalSum + 128 <= 0x7FFFFFFF;
    std::uint16_t* const* const sources[2] = {crB_->rowTable(), cbB_->rowTable()};
    // One source row's taps (Cr's for n = 0, Cb's for n = 1) into columns
    // x + n of T row t, summed as S: int where the sums fit (narrow), else
    // 64 bits.
    auto taps = [&](auto zero, const std::uint16_t* row, int n, bool evenRow, std::uint32_t* t) {
        using S = decltype(zero);
        auto at = [row](int i) { return S(toS16(row[i])); };
        auto round = [](S v) {
            if constexpr (std::is_same_v<S, int>) return rdiv32(v, 256);
            else return rdiv(v, 256);
        };
        // On an even row the samples sit in even columns, so even-offset taps around even x land
        // on samples; on an odd row the odd-offset taps do.
        if (evenRow) {
            for (int x = 6; x < W - 6; x += 2)
                t[x + n] = t32(2 * round(c[0] * at(x) + c[2] * (at(x - 2) + at(x + 2)) +
                                         c[4] * (at(x - 4) + at(x + 4)) + c[6] * (at(x - 6) + at(x + 6))));
        } else {
            for (int x = 6; x < W - 6; x += 2)
                t[x + n] = t32(2 * round(c[1] * (at(x - 1) + at(x + 1)) + c[3] * (at(x - 3) + at(x + 3)) +
                                         c[5] * (at(x - 5) + at(x + 5))));
        }
    };
    // T row y: the even rows' taps on an even row, the odd rows' on an odd one.
    auto horizontal = [&](int y, std::uint32_t* t) {
        std::memset(t, 0, static_cast<size_t>(W) * 4);
        for (int n = 0; n < 2; ++n) {
            if (narrow) taps(int{}, sources[n][y], n, y % 2 == 0, t);
            else taps(i64{}, sources[n][y], n, y % 2 == 0, t);
        }
    };
    // T row k lives in slot k mod 16, so the 13 rows y - 6 .. y + 6 never share a slot.
    constexpr int kRing = 16;  // at least the 13 rows a vertical sum reads
    static_assert(kRing >= 13, "ring");

    // Rows 6 .. H2 - 7: the vertical pass into the even columns; then every
    // odd column the mean of its neighbours, row by row.
    std::uint16_t** cr = output_->plane(1);
    std::uint16_t** cb = output_->plane(2);
    const RowResult split = parallelRows(0, std::uint32_t(H2), [&](std::uint32_t y0, std::uint32_t y1) -> RowResult {
        RowBuffer<std::uint32_t> ring(static_cast<std::size_t>(kRing) * static_cast<std::size_t>(W));
        if (!ring) return kNoMemory;
        auto Trow = [&](int k) { return ring.get() + (static_cast<std::size_t>(k) % kRing) * std::size_t(W); };
        // Each part makes the T rows it needs from six above its first row, so neighbouring parts
        // may make the same rows again.
        int made = std::max(0, int(y0) - 6);  // the next T row to make
        for (int y = int(y0); y < int(y1); ++y) {
            std::uint16_t* r1 = cr[y];
            std::uint16_t* r2 = cb[y];
            std::memset(r1, 0, static_cast<size_t>(W) * 2);
            std::memset(r2, 0, static_cast<size_t>(W) * 2);
            // Rows outside 6 .. H2 - 7 stay 0 in the even columns; the odd-column pass still runs
            // over them.
            if (y >= 6 && y <= H2 - 7) {
                for (; made <= y + 6; ++made) horizontal(made, Trow(made));
                const std::int32_t* t[13];
                for (int d = 0; d < 13; ++d) t[d] = reinterpret_cast<const std::int32_t*>(Trow(y - 6 + d));
                int x = 0;
                if (narrow) {
                    // Eight values (four pairs of Cr and Cb) at a time: the
                    // low 32 bits of each product, which the sums' bound
                    // makes the whole of it.
                    auto times = [](__m128i v, int k) {
                        // _mm_mul_epu32 multiplies the even lanes; the odd lanes are shifted down
                        // and multiplied too, and the low 32 bits of each product are kept, which
                        // match the signed product's.
                        const __m128i kk = _mm_set1_epi32(k);
                        const __m128i even = _mm_mul_epu32(v, kk), odd = _mm_mul_epu32(_mm_srli_epi64(v, 32), kk);
                        return _mm_unpacklo_epi32(_mm_shuffle_epi32(even, _MM_SHUFFLE(0, 0, 2, 0)),
                                                  _mm_shuffle_epi32(odd, _MM_SHUFFLE(0, 0, 2, 0)));
                    };
                    auto at = [&](int d, int i) { return _mm_loadu_si128(reinterpret_cast<const __m128i*>(t[d] + i)); };
                    auto quotient = [&](int i) {  // rdiv32(sum, 256)
                        __m128i sum = times(at(6, i), c[0]);
                        for (int d = 1; d <= 6; ++d) sum = _mm_add_epi32(sum, times(_mm_add_epi32(at(6 - d, i), at(6 + d, i)), c[d]));
                        const __m128i sign = _mm_srai_epi32(sum, 31);
                        const __m128i magnitude = _mm_sub_epi32(_mm_xor_si128(sum, sign), sign);
                        const __m128i q = _mm_srli_epi32(_mm_add_epi32(magnitude, _mm_set1_epi32(128)), 8);
                        return _mm_sub_epi32(_mm_xor_si128(q, sign), sign);
                    };
                    for (; x + 8 <= W; x += 8) {
                        // sclip + 32768: Cr in the even lanes, Cb in the odd ones.
                        const __m128i v = _mm_xor_si128(_mm_packs_epi32(quotient(x), quotient(x + 4)), _mm_set1_epi16(-32768));
                        simd::store(r1 + x, _mm_and_si128(v, _mm_set1_epi32(0xFFFF)));
                        simd::store(r2 + x, _mm_srli_epi32(v, 16));
                    }
                }
                // The scalar tail, and the whole row when 64-bit sums are needed.
                for (; x < W - 1; x += 2) {
                    if (narrow) {
                        int sumR = c[0] * t[6][x], sumB = c[0] * t[6][x + 1];
                        for (int d = 1; d <= 6; ++d) {
                            sumR += c[d] * (t[6 - d][x] + t[6 + d][x]);
                            sumB += c[d] * (t[6 - d][x + 1] + t[6 + d][x + 1]);
                        }
                        r1[x] = static_cast<std::uint16_t>(sclip(rdiv32(sumR, 256)) + 32768);
                        r2[x] = static_cast<std::uint16_t>(sclip(rdiv32(sumB, 256)) + 32768);
                    } else {
                        i64 sumR = 0, sumB = 0;
                        for (int d = -6; d <= 6; ++d) {
                            const int tap = c[d < 0 ? -d : d];
                            sumR += tap * i64(t[6 + d][x]);
                            sumB += tap * i64(t[6 + d][x + 1]);
                        }
                        r1[x] = static_cast<std::uint16_t>(sclip(rdiv(sumR, 256)) + 32768);
                        r2[x] = static_cast<std::uint16_t>(sclip(rdiv(sumB, 256)) + 32768);
                    }
                }
            }
            // The odd columns: the rounded mean is the unsigned average of
            // two lanes; eight columns at a time from column 2 on.
            auto column = [&](int x) {
                r1[x] = static_cast<std::uint16_t>((r1[x - 1] + r1[x + 1] + 1) >> 1);
                r2[x] = static_cast<std::uint16_t>((r2[x - 1] + r2[x + 1] + 1) >> 1);
            };
            // x0 is even, so the high half of each 32-bit lane is an odd column; _mm_avg_epu16
            // gives (a + b + 1) >> 1, the same as column.
            const __m128i odd = _mm_set1_epi32(static_cast<int>(0xFFFF0000u));
            int x0 = 2;
            for (; x0 + 9 <= W; x0 += 8)
                for (std::uint16_t* row : {r1, r2})
                    simd::store(row + x0, simd::select(odd,
                                                       _mm_avg_epu16(simd::loadRaw(row + x0 - 1), simd::loadRaw(row + x0 + 1)),
                                                       simd::loadRaw(row + x0)));
            // Column 1 lies before the first vector block, so it is done alone; odd columns past
            // the blocks follow.
            if (W > 2) column(1);
            for (int x = x0 + 1; x < W - 1; x += 2) column(x);
        }
        return kOk;
    });
    // Freed whether or not a part failed, so run's cleanup finds them gone either way.
    freePlane(crB_);
    freePlane(cbB_);
    if (split != kOk) return split;
    const Result r = progressStep();  // 12
    if (r != kOk) return r;
    return progressStep();  // 13
}

namespace {

// The luma interpolation on the row pairs starting at y0 .. y1 (I: the type
// of the weighted gradient differences).
template <class I>
void lumaRows(const AltDemosaicStage::Working& wk, std::uint16_t* const* L, std::uint16_t** Y, int W, int y0, int y1) {
    // Blank at (p, q): direction by the two gradients.
    auto blank = [&](int p, int q, int gv, int gh) {
        int j;
        // A vertical gradient above the weighted horizontal one interpolates across the row; the
        // weights always total 32, so (j + 16) / 32 scales back.
        if (wk.b[0] < gv - I(wk.g[0]) * gh)
            j = 16 * (L[p][q - 1] + L[p][q + 1]);
        else if (wk.b[1] < gh - I(wk.g[1]) * gv)
            j = 16 * (L[p - 1][q] + L[p + 1][q]);
        else
            j = 10 * (L[p][q - 1] + L[p][q + 1] + L[p - 1][q] + L[p + 1][q]) -
                (L[p - 2][q - 1] + L[p - 2][q + 1] + L[p + 2][q - 1] + L[p + 2][q + 1] + L[p - 1][q - 2] +
                 L[p - 1][q + 2] + L[p + 1][q - 2] + L[p + 1][q + 2]);
        Y[p][q] = static_cast<std::uint16_t>(clip16((j + 16) / 32));
    };
    for (int y = y0; y < y1; y += 2) {
        // On the checkerboard red and blue sites sit at even rows and even columns, green sites at
        // odd rows and odd columns, and blanks elsewhere.
        for (int x = 2; x < W - 3; x += 2) {
            // Red or blue site (y, x).
            {
                const int C = L[y][x];
                const int NW = L[y - 1][x - 1], NE = L[y - 1][x + 1];
                const int SW = L[y + 1][x - 1], SE = L[y + 1][x + 1];
                const int W2 = L[y][x - 2], E2 = L[y][x + 2], N2 = L[y - 2][x], S2 = L[y + 2][x];
                const int dv = absDiff(NW, SW) + absDiff(NE, SE);
                const int dh = absDiff(NW, NE) + absDiff(SW, SE);
                int u;
                // The horizontal, vertical and mixed choices all weigh 16 in total, matched by the
                // division below.
                if (wk.e[0] < dv - I(wk.f[0]) * dh)
                    u = 4 * (W2 + E2) + 8 * C;
                else if (wk.e[1] < dh - I(wk.f[1]) * dv)
                    u = 4 * (N2 + S2) + 8 * C;
                else if (wk.e[2] < dv - I(wk.f[2]) * dh)
                    u = 3 * (W2 + E2) + N2 + S2 + 8 * C;
                else if (wk.e[3] < dh - I(wk.f[3]) * dv)
                    u = 3 * (N2 + S2) + W2 + E2 + 8 * C;
                else
                    u = W2 + E2 + N2 + S2 + 12 * C;
                const int qNW = (N2 + L[y - 2][x - 2] + W2 + NW + 2) >> 2;
                const int qSE = (SE + L[y + 2][x + 2] + S2 + E2 + 2) >> 2;
                const int qSW = (S2 + L[y + 2][x - 2] + W2 + SW + 2) >> 2;
                const int qNE = (NE + L[y - 2][x + 2] + N2 + E2 + 2) >> 2;
                const int m = absDiff(qNW, C) + absDiff(qSE, C);
                const int a = absDiff(qSW, C) + absDiff(qNE, C);
                // D0 corrects along a diagonal, with its sign and size set by which diagonal's
                // quarter means are closer to C.
                const int D0 = NE + SW - NW - SE;
                int D;
                if (wk.d[0] < m - I(wk.h[0]) * a)
                    D = 2 * D0;
                else if (wk.d[1] < a - I(wk.h[1]) * m)
                    D = -2 * D0;
                else if (wk.d[2] < m - I(wk.h[2]) * a)
                    D = D0;
                else if (wk.d[3] < a - I(wk.h[3]) * m)
                    D = -D0;
                else
                    D = 0;
                Y[y][x] = static_cast<std::uint16_t>(clip16((u + D + 8) / 16));
            }
            // Green site.
            Y[y + 1][x + 1] = L[y + 1][x + 1];
            // Blank in the even row.
            {
                const int p = y, q = x + 1;
                auto s = [&](int col) { return L[p - 1][col] + L[p + 1][col]; };
                const int gh = absDiff(s(q - 2), s(q)) + absDiff(s(q + 2), s(q));
                const int gv = absDiff(L[p - 1][q - 2] + L[p - 1][q], L[p + 1][q - 2] + L[p + 1][q]) +
                               absDiff(L[p - 1][q] + L[p - 1][q + 2], L[p + 1][q] + L[p + 1][q + 2]);
                blank(p, q, gv, gh);
            }
            // Blank in the odd row.
            {
                const int p = y + 1, q = x;
                auto s = [&](int row) { return L[row][q - 1] + L[row][q + 1]; };
                const int gv = absDiff(s(p - 2), s(p)) + absDiff(s(p + 2), s(p));
                const int gh = absDiff(L[p - 2][q - 1] + L[p][q - 1], L[p - 2][q + 1] + L[p][q + 1]) +
                               absDiff(L[p + 2][q - 1] + L[p][q - 1], L[p + 2][q + 1] + L[p][q + 1]);
                blank(p, q, gv, gh);
            }
        }
    }
}

}  // namespace

Result AltDemosaicStage::interpolateLuma() {
    if (!output_ || output_->kind() != kKindYcc || !output_->rows() || !luma_ || !luma_->rows()) return kFailure;
    const int W = static_cast<int>(width_);
    const int H2 = static_cast<int>(height_);
    const Working& wk = *working_;
    std::uint16_t* const* L = luma_->rowTable();
    std::uint16_t** Y = output_->plane(0);
    parallelRows(0, static_cast<std::uint32_t>(H2), [&](std::uint32_t y0, std::uint32_t y1) {
        for (std::uint32_t y = y0; y < y1; ++y) std::memset(Y[y], 0, static_cast<size_t>(W) * 2);
    });
    // Gradients reach 2 x 65535 (the blanks' 4 x 65535); times a weight of at
    // most 8191 they stay within 32 bits.
    std::uint16_t largest = 0;
    for (int n = 0; n < 4; ++n) largest = std::max({largest, wk.f[n], wk.h[n]});
    for (int n = 0; n < 2; ++n) largest = std::max(largest, wk.g[n]);
    // Example: 8191 x 4 x 65535 = 2147188740 stays below 2^31 - 1, so 32-bit gradient products
    // suffice.
    const bool narrow = largest <= 8191;
    // Row pairs y = 2, 4, ... while y < H2 - 2.
    const std::uint32_t pairs = H2 > 4 ? static_cast<std::uint32_t>(H2 - 3) / 2 : 0;
    parallelRows(0, pairs, [&](std::uint32_t p0, std::uint32_t p1) {
        if (narrow)
            lumaRows<int>(wk, L, Y, W, 2 + 2 * int(p0), 2 + 2 * int(p1));
        else
            lumaRows<i64>(wk, L, Y, W, 2 + 2 * int(p0), 2 + 2 * int(p1));
    });
    return kOk;
}

Result AltDemosaicStage::filterLuma() {
    const Working& wk = *working_;
    // With the filter off only the two progress steps are taken; run frees luma_ later with the
    // work planes.
    if (wk.lumaFilter == 0) {
        Result r = progressStep();  // 15
        if (r != kOk) return r;
        return progressStep();  // 16
    }
    if (!output_ || !output_->rows() || !luma_ || !luma_->rows()) return kFailure;
    const int W = static_cast<int>(width_);
    const int H2 = static_cast<int>(height_);
    std::uint16_t** Y = output_->plane(0);
    std::uint16_t* const* L = luma_->rowTable();
    parallelRows(0, static_cast<std::uint32_t>(H2), [&](std::uint32_t y0, std::uint32_t y1) {
        // luma_ is reused to hold the unfiltered luma, the filter's source.
        for (std::uint32_t y = y0; y < y1; ++y) std::memcpy(L[y], Y[y], static_cast<size_t>(W) * 2);
    });
    Result r = progressStep();  // 15
    if (r != kOk) return r;

    // weight[d][e]: the weight of the offsets (+-d, +-e).  The rows at +-d are
    // added first, then the columns at +-e: integer sums, in 32 bits when
    // the weights' total times 65535 fits.
    i64 weight[5][5];
    i64 total = 0;
    for (int d = 0; d <= 4; ++d)
        for (int e = 0; e <= 4; ++e) {
            weight[d][e] = wk.k[lumaFilterIndex(d, e)];
            total += (d ? 2 : 1) * (e ? 2 : 1) * (weight[d][e] < 0 ? -weight[d][e] : weight[d][e]);
        }
    // narrow only when the absolute weights' total times 65535, plus the rounding, fits signed 32
    // bits.
    const bool narrow = total * 65535 + 512 <= 0x7FFFFFFF;
    // Rows 4 .. H2 - 5 and columns 4 .. W - 5 are filtered; the border keeps the interpolated
    // luma.
    if (H2 > 8 && W > 8)
        r = parallelRows(4, static_cast<std::uint32_t>(H2 - 4), [&](std::uint32_t y0, std::uint32_t y1) -> Result {
            std::vector<i64> rows;
            try {
                // A part that cannot get its row sums returns kNoMemory instead of throwing.
                rows.resize(std::size_t(5) * W);
            } catch (const std::bad_alloc&) {
                return kNoMemory;
            }
            // The offset samples' constant: 32768 x the weights' sum (modulo
            // 2^32), with the 512 of the rounding.
            std::uint32_t weightSum = 0;
            for (int d = 0; d <= 4; ++d)
                for (int e = 0; e <= 4; ++e)
                    weightSum += std::uint32_t((d ? 2 : 1) * (e ? 2 : 1)) * std::uint32_t(std::int32_t(weight[d][e]));
            // Adds back 32768 for each unit of weight, plus the 512 of the rounding, to the sums
            // of offset samples.
            const __m128i start = _mm_set1_epi32(static_cast<int>(512u + weightSum * 32768u));
            for (int y = int(y0); y < int(y1); ++y) {
                std::uint16_t* out = Y[y];
                int x = 4;
                if (narrow) {
                    // Eight columns at a time: (sum + 512) / 1024 truncated
                    // toward zero, then limited, from offset samples.
                    for (; x + 12 <= W; x += 8) {
                        simd::Sums s = simd::constant(0);
                        using simd::load;
                        for (int d = 0; d <= 4; ++d) {
                            const std::uint16_t* up = L[y - d] + x;
                            const std::uint16_t* down = L[y + d] + x;
                            for (int e = 0; e <= 4; ++e) {
                                const int k = int(weight[d][e]);
                                if (d == 0 && e == 0) {
                                    simd::add(s, load(up), _mm_setzero_si128(), simd::weights(k, 0));
                                } else if (d == 0) {
                                    simd::add(s, load(up - e), load(up + e), simd::weights(k, k));
                                } else if (e == 0) {
                                    simd::add(s, load(up), load(down), simd::weights(k, k));
                                } else {
                                    simd::add(s, load(up - e), load(up + e), simd::weights(k, k));
                                    simd::add(s, load(down - e), load(down + e), simd::weights(k, k));
                                }
                            }
                        }
                        auto quotient = [&](__m128i v) {
                            v = _mm_add_epi32(v, start);
                            const __m128i sign = _mm_srai_epi32(v, 31);
                            const __m128i magnitude = _mm_sub_epi32(_mm_xor_si128(v, sign), sign);
                            // Dividing the magnitude and restoring the sign truncates toward zero,
                            // like the scalar (sum + 512) / 1024.
                            const __m128i q = _mm_srli_epi32(magnitude, 10);
                            return _mm_sub_epi32(_mm_xor_si128(q, sign), sign);
                        };
                        simd::store(out + x, simd::clipTo16(quotient(s.lo), quotient(s.hi)));
                    }
                    for (; x <= W - 5; ++x) {
                        int sum = 0;
                        for (int d = 0; d <= 4; ++d) {
                            const std::uint16_t* up = L[y - d];
                            const std::uint16_t* down = L[y + d];
                            auto v = [&](int at) { return d ? int(up[at]) + down[at] : int(up[at]); };
                            sum += int(weight[d][0]) * v(x);
                            for (int e = 1; e <= 4; ++e) sum += int(weight[d][e]) * (v(x - e) + v(x + e));
                        }
                        out[x] = static_cast<std::uint16_t>(clip16((sum + 512) / 1024));
                    }
                    // The vector and scalar narrow paths finish the row.
                    continue;
                }
                i64* V[5];
                // Each V[d] sums rows y - d and y + d once, so each column reads five sums.
                for (int d = 0; d <= 4; ++d) {
                    V[d] = rows.data() + std::size_t(d) * W;
                    const std::uint16_t* up = L[y - d];
                    const std::uint16_t* down = L[y + d];
                    if (d == 0)
                        for (int x = 0; x < W; ++x) V[0][x] = up[x];
                    else
                        for (int x = 0; x < W; ++x) V[d][x] = i64(up[x]) + down[x];
                }
                for (; x <= W - 5; ++x) {
                    if (narrow) {
                        int sum = 0;
                        for (int d = 0; d <= 4; ++d) {
                            const i64* v = V[d];
                            sum += int(weight[d][0]) * int(v[x]);
                            for (int e = 1; e <= 4; ++e) sum += int(weight[d][e]) * int(v[x - e] + v[x + e]);
                        }
                        out[x] = static_cast<std::uint16_t>(clip16((sum + 512) / 1024));
                    } else {
                        i64 sum = 0;
                        for (int d = 0; d <= 4; ++d) {
                            const i64* v = V[d];
                            sum += weight[d][0] * v[x];
                            for (int e = 1; e <= 4; ++e) sum += weight[d][e] * (v[x - e] + v[x + e]);
                        }
                        out[x] = static_cast<std::uint16_t>(clip16((sum + 512) / 1024));
                    }
                }
            }
            return kOk;
        });
    if (r != kOk) return r;
    // luma_ is freed only on success; on failure run frees it with the other work planes.
    freePlane(luma_);
    return progressStep();  // 16
}

}  // namespace rawdev
