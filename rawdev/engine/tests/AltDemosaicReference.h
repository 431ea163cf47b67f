// A plain reference of the alternative demosaic, written directly in
// checkerboard coordinates on plain arrays (the stage itself works on the
// compact mosaic in its first phase), and the helpers that run the stage on a
// grid.  Shared by the engine's tests and the camera builds' variant tests.
#pragma once

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <vector>

#include "AltDemosaicStage.h"
#include "MosaicSupport.h"
#include "ProgressScript.h"

namespace altref {

using namespace rawdev;
using stagetest::Grid;
using stagetest::ImageHolder;
using stagetest::ProgressScript;

using ll = long long;

inline ll clipR(ll v) { return v < 0 ? 0 : v > 65535 ? 65535 : v; }
inline ll sclipR(ll v) { return v < -32768 ? -32768 : v > 32767 ? 32767 : v; }
// Rounds the quotient half away from zero, since C++ division truncates: rdivR(5, 2) = 6 / 2 = 3
// and rdivR(-5, 2) = -6 / 2 = -3.
inline ll rdivR(ll v, ll n) { return v > 0 ? (v + n / 2) / n : (v - n / 2) / n; }
inline ll absR(ll v) { return v < 0 ? -v : v; }

struct RefOut {
    Grid Y, Cr, Cb;  // 2H x W, as stored (chroma with its offset)
};

// How the green plane of the colour interpolation walks the compact rows.
enum class GreenWalk {
    RowPairs,   // the engine: pairs (i, i + 1) for i = 2, 4, ... while i < H - 2
    EachRow,    // the 4.0 diagonal fill: rows 2, 3, ... while the row < H - 2
};

// Keeps the entry by reference, so the entry must outlive the Ref. `set` picks which row of the
// per-set tables t, w, d and h the mix and the luma's diagonal term read. H2 is the checkerboard
// height, twice the mosaic's.
struct Ref {
    const AltDemosaicEntry& e;
    unsigned set;
    int W, H, H2;
    Grid X;  // the mosaic on the checkerboard, 0 at blanks
    GreenWalk walk;

    Ref(const AltDemosaicEntry& entry, unsigned s, const Grid& m, GreenWalk g = GreenWalk::RowPairs)
        : e(entry), set(s), W(int(m[0].size())), H(int(m.size())), H2(2 * H), X(H2, std::vector<ll>(W, 0)),
          walk(g) {
        // Mosaic row r lands on checkerboard row 2r + (c & 1), so even columns fill even rows and
        // odd columns fill odd rows, and every filled site has y + x even; for example m[3][5]
        // goes to X[7][5].
        for (int r = 0; r < H; ++r)
            for (int c = 0; c < W; ++c) X[2 * r + (c & 1)][c] = m[r][c];
    }

    // 0 red, 1 green, 2 blue at a site of the checkerboard.
    static int colour(int y, int x) {
        // Odd rows hold only green. On even rows x is even at filled sites, so (0, 0) and (2, 2)
        // are red while (0, 2) and (2, 0) are blue.
        if (y & 1) return 1;
        return (y % 4) == (x % 4) ? 0 : 2;
    }

    // The first threshold test that passes wins, so the tests run from the pure X1 through three
    // blends to the pure Y1. With plainEntry's set (w0 = 2, t0 = 400), a = 100 and b = 0 give 6 *
    // 100 = 600 > 400 and so X1.
    ll mix(ll X1, ll Y1, ll a, ll b) const {
        const std::int16_t* t = e.t[set];
        const std::uint16_t* w = e.w[set];
        ll v;
        // Two zero activities take the rounded mean. ll(w[k]) keeps 8 - w signed when a weight
        // exceeds 8, which the extreme-parameter test allows.
        if (a + b == 0)
            v = (X1 + Y1 + 1) >> 1;
        else if ((8 - ll(w[0])) * a - w[0] * b > t[0])
            v = X1;
        else if ((8 - ll(w[1])) * a - w[1] * b > t[1])
            v = (3 * X1 + Y1 + 2) >> 2;
        else if ((8 - ll(w[2])) * a - w[2] * b > t[2])
            v = (X1 + Y1 + 1) >> 1;
        else if ((8 - ll(w[3])) * a - w[3] * b > t[3])
            v = (X1 + 3 * Y1 + 2) >> 2;
        else
            v = Y1;
        return clipR(v);
    }
    // The product of at most 65535 and 32767 fits in 32 unsigned bits before the shift by 15. For
    // C = 1000 and P = Q = 600 it is 400 * 400 = 160000, giving 4.
    static ll act(ll C, ll P, ll Q) { return (std::uint32_t(absR(C - P)) * std::uint32_t((C + Q) >> 2)) >> 15; }

    // Colour value of plane `p` at site (y, x).
    ll colourAt(int p, int y, int x) const {
        // Reads two sites out in each direction, so callers keep y and x at least 2 away from the
        // edges. The diagonal neighbours lie on the other row parity; the other four lie on the
        // same parity.
        const ll C = X[y][x], NW = X[y - 1][x - 1], NE = X[y - 1][x + 1], SW = X[y + 1][x - 1],
                 SE = X[y + 1][x + 1], W2 = X[y][x - 2], E2 = X[y][x + 2], N2 = X[y - 2][x], S2 = X[y + 2][x];
        const int here = colour(y, x);
        if (here == p) return C;
        // At a red or blue site all four diagonal neighbours sit on odd rows and are therefore
        // green.
        if (p == 1) return (NW + NE + SW + SE + 2) >> 2;
        // Here p is the opposite of red or blue, which W2, E2, N2 and S2 all carry. Each candidate
        // is a green mean along one diagonal plus half the difference between p-colour pair means
        // and the other diagonal's greens. The halving truncates toward zero, unlike the rounding
        // shifts.
        if (here != 1) {
            const ll Gm = (NW + SE + 1) >> 1, Ga = (NE + SW + 1) >> 1;
            const ll Um = clipR(Gm + (((S2 + W2 + 1) >> 1) + ((N2 + E2 + 1) >> 1) - SW - NE) / 2);
            const ll Ua = clipR(Ga + (((S2 + E2 + 1) >> 1) + ((N2 + W2 + 1) >> 1) - NW - SE) / 2);
            return mix(Ua, Um, act(C, Gm, Ga), act(C, Ga, Gm));
        }
        // At a green site one diagonal carries red and the other blue. T averages the diagonal
        // that carries p, and P corrects the centre green by that diagonal against the green means
        // two sites out.
        if (colour(y - 1, x + 1) == p) {  // NE and SW carry the colour
            const ll T = (NE + SW + 1) >> 1, O = (NW + SE + 1) >> 1;
            const ll P = clipR(C + (NE + SW - ((E2 + N2 + 1) >> 1) - ((W2 + S2 + 1) >> 1)) / 2);
            return mix(T, P, act(C, O, T), act(C, T, O));
        }
        // The mirrored case, with the candidates and the activities passed in swapped order.
        const ll T = (NW + SE + 1) >> 1, O = (NE + SW + 1) >> 1;
        const ll P = clipR(C + (NW + SE - ((W2 + N2 + 1) >> 1) - ((E2 + S2 + 1) >> 1)) / 2);
        return mix(P, T, act(C, T, O), act(C, O, T));
    }

    // Only offsets with dy + dx even are asked for. Over those 41 offsets in the 9 by 9 window the
    // weights sum to 60 + 4*56 + 4*45 + 4*34 + 8*29 + 4*14 + 4*14 + 8*10 = 1024, so a flat chroma
    // passes unchanged.
    static int lowPassWeight(int dy, int dx) {
        dy = dy < 0 ? -dy : dy;
        dx = dx < 0 ? -dx : dx;
        if (dy > dx) std::swap(dy, dx);
        if (dy == 0 && dx == 0) return 60;
        if (dy == 1 && dx == 1) return 56;
        if (dy == 0 && dx == 2) return 45;
        if (dy == 2 && dx == 2) return 34;
        if (dy == 1 && dx == 3) return 29;
        if (dy == 0 && dx == 4) return 14;
        if (dy == 3 && dx == 3) return 14;
        if (dy == 2 && dx == 4) return 10;
        return 0;
    }

    RefOut run() const {
        auto grid = [&](int h) { return Grid(h, std::vector<ll>(W, 0)); };
        auto site = [](int y, int x) { return ((y + x) & 1) == 0; };

        // Colour interpolation area, in compact terms.
        int rEnd = 2, cEnd = 4;
        for (int i = 2; i < H - 2; i += 2) rEnd = i + 2;
        for (int k = 4; k < W - 5; k += 4) cEnd = k + 4;
        Grid R = grid(H2), G = grid(H2), B = grid(H2);
        for (int y = 0; y < H2; ++y)
            for (int x = 0; x < W; ++x) {
                // y / 2 is the compact row; blanks and sites outside the area keep 0 in R, G and
                // B.
                if (!site(y, x) || y / 2 < 2 || y / 2 >= rEnd || x < 4 || x >= cEnd) continue;
                R[y][x] = colourAt(0, y, x);
                B[y][x] = colourAt(2, y, x);
                // EachRow leaves green out of compact rows from H - 2 on. This differs from
                // RowPairs only for an odd height: H = 13 drops row 11, while H = 14 drops none.
                if (walk == GreenWalk::RowPairs || y / 2 < H - 2) G[y][x] = colourAt(1, y, x);
            }

        // Chroma.
        Grid crA = grid(H2), cbA = grid(H2);
        for (int y = 0; y < H2; ++y)
            for (int x = 0; x < W; ++x) {
                if (!site(y, x)) continue;
                // The luma weights sum to 1024, so a grey site gives Yv equal to its value and
                // zero chroma. Sites outside the area, all 0, also give zero chroma.
                const ll Yv = (306 * R[y][x] + 601 * G[y][x] + 117 * B[y][x] + 512) >> 10;
                crA[y][x] = sclipR(rdivR(730 * (R[y][x] - Yv), 1024));
                cbA[y][x] = sclipR(rdivR(578 * (B[y][x] - Yv), 1024));
            }
        Grid crB = crA, cbB = cbA;
        // Low-passes into crB and cbB only where the 9 by 9 window stays on the grid; elsewhere
        // they keep 0.
        if (e.chromaFilter != 0) {
            crB = grid(H2);
            cbB = grid(H2);
            for (int y = 0; y < H2; ++y)
                for (int x = 0; x < W; ++x) {
                    if (!site(y, x) || y / 2 < 2 || y / 2 > H - 3 || x < 4 || x > W - 5) continue;
                    ll sr = 0, sb = 0;
                    for (int dy = -4; dy <= 4; ++dy)
                        for (int dx = -4; dx <= 4; ++dx) {
                            if ((dy + dx) & 1) continue;
                            sr += lowPassWeight(dy, dx) * crA[y + dy][x + dx];
                            sb += lowPassWeight(dy, dx) * cbA[y + dy][x + dx];
                        }
                    crB[y][x] = sclipR(rdivR(sr, 1024));
                    cbB[y][x] = sclipR(rdivR(sb, 1024));
                }
            // q shares out the low-passed and the unfiltered chroma by the chroma's size. With
            // mixType 1 (F = 4096), s = 8 and m = 2048, q = 18432 / 4096 = 4, mixing 12 parts of
            // crB with 4 of crA; at s = 16, q is 0 and crB alone remains.
            const ll F = 2048LL << e.mixType, s = e.mixStrength;
            for (int y = 0; y < H2; ++y)
                for (int x = 0; x < W; ++x) {
                    if (!site(y, x) || y / 2 < 2 || y / 2 > H - 3 || x < 4 || x > W - 5) continue;
                    const ll m = std::min(F, absR(crB[y][x]) + absR(cbB[y][x]));
                    const ll q = ((16 - s) * m + F / 2) / F;
                    // The mix overwrites crA, which feeds only the luma below; the chroma planes
                    // come from crB, the low-passed values.
                    crA[y][x] = sclipR(rdivR(crB[y][x] * (16 - q) + crA[y][x] * q, 16));
                    cbA[y][x] = sclipR(rdivR(cbB[y][x] * (16 - q) + cbA[y][x] * q, 16));
                }
        }

        // Luma at every site of whole row pairs and column blocks.
        Grid L = grid(H2);
        // Rebuilds luma at every filled site by removing the chroma share of the site's own colour
        // from its mosaic value. A lone last compact row, and the columns past the last block of
        // four, stay 0.
        for (int y = 0; y < H2; ++y)
            for (int x = 0; x < W; ++x) {
                if (!site(y, x) || y / 2 >= (H & ~1) || x >= (W & ~3)) continue;
                const ll M = 1024 * X[y][x];
                ll v;
                switch (colour(y, x)) {
                case 0: v = M - 1436 * crA[y][x]; break;
                case 2: v = M - 1815 * cbA[y][x]; break;
                default: v = M + 731 * crA[y][x] + 352 * cbA[y][x]; break;
                }
                L[y][x] = clipR((v + 512) / 1024);
            }

        // Every output starts at 0, so borders that no branch writes stay 0.
        RefOut out{grid(H2), grid(H2), grid(H2)};
        // Chroma blanks.
        const Grid* chroma[2] = {&crB, &cbB};
        Grid* target[2] = {&out.Cr, &out.Cb};
        // Filled sites keep their chroma, and blanks take the mean of their left and right sites
        // rounded half away from zero; both carry the 32768 offset. For W = 40, xEnd = 39, so
        // columns 0 and 39 stay 0.
        if (e.chromaMode == 0) {
            for (int n = 0; n < 2; ++n) {
                const Grid& C = *chroma[n];
                Grid& o = *target[n];
                auto rh = [](ll d) { return d >= 0 ? (d + 1) / 2 : (d - 1) / 2; };
                int xEnd = 1;  // one past the last column the pairs reach
                for (int x = 1; x < W - 2; x += 2) xEnd = x + 2;
                for (int y = 0; y < H2; ++y)
                    for (int x = 1; x < xEnd; ++x)
                        o[y][x] = site(y, x) ? C[y][x] + 32768 : rh(C[y][x - 1] + C[y][x + 1]) + 32768;
            }
        } else {
            const std::int16_t* c = e.c;
            Grid T = grid(H2);
            for (int n = 0; n < 2; ++n) {
                const Grid& C = *chroma[n];
                for (int y = 0; y < H2; ++y)
                    for (int x = 6; x < W - 6; x += 2) {
                        ll sum = 0;
                        if ((y & 1) == 0) {
                            for (int d = -6; d <= 6; d += 2) sum += ll(c[d < 0 ? -d : d]) * C[y][x + d];
                        } else {
                            for (int d = -5; d <= 5; d += 2) sum += ll(c[d < 0 ? -d : d]) * C[y][x + d];
                        }
                        T[y][x + n] = 2 * rdivR(sum, 256);
                    }
            }
            // Vertically all 13 taps apply, summing to 36 + 2 * 110 = 256 with plainEntry. Only
            // rows 6 to H2 - 7 get values, and odd columns then take the rounded mean of their
            // even neighbours, offset included.
            for (int n = 0; n < 2; ++n) {
                Grid& o = *target[n];
                for (int y = 6; y <= H2 - 7; ++y)
                    for (int x = 0; x < W - 1; x += 2) {
                        ll sum = 0;
                        for (int d = -6; d <= 6; ++d) sum += ll(c[d < 0 ? -d : d]) * T[y + d][x + n];
                        o[y][x] = sclipR(rdivR(sum, 256)) + 32768;
                    }
                for (int y = 0; y < H2; ++y)
                    for (int x = 1; x < W - 1; x += 2) o[y][x] = (o[y][x - 1] + o[y][x + 1] + 1) >> 1;
            }
        }

        // Luma.
        Grid& Y = out.Y;
        // Each 2 by 2 step fills the red or blue site (y, x) from a directional mean, copies the
        // green site (y + 1, x + 1), and interpolates the two blanks.
        for (int y = 2; y < H2 - 2; y += 2)
            for (int x = 2; x < W - 3; x += 2) {
                const ll C = L[y][x], NW = L[y - 1][x - 1], NE = L[y - 1][x + 1], SW = L[y + 1][x - 1],
                         SE = L[y + 1][x + 1], W2 = L[y][x - 2], E2 = L[y][x + 2], N2 = L[y - 2][x],
                         S2 = L[y + 2][x];
                // dv compares the diagonal greens top against bottom, and dh compares them left
                // against right. The first passing test picks the mean along the smoother
                // direction, and the weights of each choice sum to 16.
                const ll dv = absR(NW - SW) + absR(NE - SE), dh = absR(NW - NE) + absR(SW - SE);
                ll u;
                if (e.e[0] < dv - ll(e.f[0]) * dh)
                    u = 4 * (W2 + E2) + 8 * C;
                else if (e.e[1] < dh - ll(e.f[1]) * dv)
                    u = 4 * (N2 + S2) + 8 * C;
                else if (e.e[2] < dv - ll(e.f[2]) * dh)
                    u = 3 * (W2 + E2) + N2 + S2 + 8 * C;
                else if (e.e[3] < dh - ll(e.f[3]) * dv)
                    u = 3 * (N2 + S2) + W2 + E2 + 8 * C;
                else
                    u = W2 + E2 + N2 + S2 + 12 * C;
                // Quadrant means: m measures how far the NW and SE quadrants stand from the
                // centre, and a does the same for SW and NE. The set's d and h tables then decide
                // whether the diagonal difference D0 is added once or twice, negated, or left out.
                const ll qNW = (N2 + L[y - 2][x - 2] + W2 + NW + 2) >> 2;
                const ll qSE = (SE + L[y + 2][x + 2] + S2 + E2 + 2) >> 2;
                const ll qSW = (S2 + L[y + 2][x - 2] + W2 + SW + 2) >> 2;
                const ll qNE = (NE + L[y - 2][x + 2] + N2 + E2 + 2) >> 2;
                const ll m = absR(qNW - C) + absR(qSE - C), a = absR(qSW - C) + absR(qNE - C);
                const ll D0 = NE + SW - NW - SE;
                const std::int16_t* d = e.d[set];
                const std::uint16_t* h = e.h[set];
                ll D = 0;
                if (d[0] < m - ll(h[0]) * a)
                    D = 2 * D0;
                else if (d[1] < a - ll(h[1]) * m)
                    D = -2 * D0;
                else if (d[2] < m - ll(h[2]) * a)
                    D = D0;
                else if (d[3] < a - ll(h[3]) * m)
                    D = -D0;
                // Adding 8 before dividing by 16 rounds the non-negative sum.
                Y[y][x] = clipR((u + D + 8) / 16);
                Y[y + 1][x + 1] = L[y + 1][x + 1];
                // which 0 is the blank right of (y, x) on the even row; which 1 is the blank below
                // it on the odd row.
                for (int which = 0; which < 2; ++which) {
                    const int p = which == 0 ? y : y + 1;
                    const int q = which == 0 ? x + 1 : x;
                    ll gv, gh;
                    if (which == 0) {
                        auto s = [&](int col) { return L[p - 1][col] + L[p + 1][col]; };
                        gh = absR(s(q - 2) - s(q)) + absR(s(q + 2) - s(q));
                        gv = absR(L[p - 1][q - 2] + L[p - 1][q] - L[p + 1][q - 2] - L[p + 1][q]) +
                             absR(L[p - 1][q] + L[p - 1][q + 2] - L[p + 1][q] - L[p + 1][q + 2]);
                    } else {
                        auto s = [&](int row) { return L[row][q - 1] + L[row][q + 1]; };
                        gv = absR(s(p - 2) - s(p)) + absR(s(p + 2) - s(p));
                        gh = absR(L[p - 2][q - 1] + L[p][q - 1] - L[p - 2][q + 1] - L[p][q + 1]) +
                             absR(L[p + 2][q - 1] + L[p][q - 1] - L[p + 2][q + 1] - L[p][q + 1]);
                    }
                    ll j;
                    // A pair mean counts 16 * 2 = 32. The fallback counts 10 * 4 = 40 less the
                    // eight sites the two loops subtract, also 32, matching the divide at the
                    // store.
                    if (e.b[0] < gv - ll(e.g[0]) * gh)
                        j = 16 * (L[p][q - 1] + L[p][q + 1]);
                    else if (e.b[1] < gh - ll(e.g[1]) * gv)
                        j = 16 * (L[p - 1][q] + L[p + 1][q]);
                    else {
                        j = 10 * (L[p][q - 1] + L[p][q + 1] + L[p - 1][q] + L[p + 1][q]);
                        for (int a1 = -2; a1 <= 2; a1 += 4)
                            for (int b1 = -1; b1 <= 1; b1 += 2) j -= L[p + a1][q + b1] + L[p + b1][q + a1];
                    }
                    Y[p][q] = clipR((j + 16) / 32);
                }
            }
        if (e.lumaFilter != 0) {
            // Filters from a copy so every output reads unfiltered luma.
            const Grid copy = Y;
            for (int y = 4; y <= H2 - 5; ++y)
                for (int x = 4; x <= W - 5; ++x) {
                    ll sum = 0;
                    for (int dy = -4; dy <= 4; ++dy)
                        for (int dx = -4; dx <= 4; ++dx) {
                            int a = dy < 0 ? -dy : dy, b = dx < 0 ? -dx : dx;
                            if (a > b) std::swap(a, b);
                            // The table maps the sorted distances to one of 15 weights: (dy, dx) =
                            // (-3, 1) gives a = 3 and b = 1, swapped to (1, 3), so k[7].
                            static const int index[5][5] = {
                                {0, 1, 3, 6, 10}, {-1, 2, 4, 7, 11}, {-1, -1, 5, 8, 12}, {-1, -1, -1, 9, 13},
                                {-1, -1, -1, -1, 14}};
                            sum += ll(e.k[index[a][b]]) * copy[y + dy][x + dx];
                        }
                    Y[y][x] = clipR((sum + 512) / 1024);
                }
        }
        return out;
    }
};

// Parameters that take every branch of the method on ordinary mosaics.
inline AltDemosaicEntry plainEntry() {
    AltDemosaicEntry e;
    // Zeroing first leaves chromaFilter, chromaMode and lumaFilter at 0 for the caller to set. The
    // loop then gives all three sets the same tables.
    std::memset(&e, 0, sizeof e);
    for (int s = 0; s < 3; ++s) {
        const std::int16_t t[4] = {400, 200, 100, 50};
        const std::uint16_t w[4] = {2, 3, 4, 5};
        const std::int16_t d[4] = {300, 300, 150, 150};
        const std::uint16_t h[4] = {2, 2, 1, 1};
        std::memcpy(e.t[s], t, sizeof t);
        std::memcpy(e.w[s], w, sizeof w);
        std::memcpy(e.d[s], d, sizeof d);
        std::memcpy(e.h[s], h, sizeof h);
    }
    const std::int16_t ev[4] = {200, 200, 100, 100};
    const std::uint16_t fv[4] = {2, 2, 1, 1};
    std::memcpy(e.e, ev, sizeof ev);
    std::memcpy(e.f, fv, sizeof fv);
    e.b[0] = 100;
    e.b[1] = 100;
    e.g[0] = 2;
    e.g[1] = 2;
    e.mixType = 1;
    e.mixStrength = 8;
    // A luma filter whose weights sum to 1024 over the 81 positions.
    e.k[0] = 512;
    e.k[1] = 64;
    e.k[2] = 32;
    e.k[3] = 16;
    e.k[4] = 2;
    e.k[5] = 2;
    e.k[6] = 4;
    e.k[7] = 3;
    // Chroma taps: even taps give 128, odd taps give 128 per row.
    const std::int16_t c[7] = {36, 36, 26, 20, 12, 8, 8};
    std::memcpy(e.c, c, sizeof c);
    return e;
}

// Runs the stage on a copy of `mosaic`; answers the result and leaves the
// image the node holds in `out`.
inline Result runStage(const AltDemosaicEntry& e, const AltDemosaicParams::Angle* angles, const Grid& mosaic,
                ImageHolder& out, ProgressScript* progress = nullptr) {
    // A failing setup returns before the stage is given the mosaic. After the run, out takes
    // whatever image the stage still holds, which can be none after a failure.
    AltDemosaicStage stage;
    const AltDemosaicParams params{&e, angles};
    const Result s = stage.setup(&params);
    if (s != kOk) return s;
    stage.setImage(stagetest::makePlane(mosaic));
    if (progress) stage.setProgress(progress->meter());
    const Result r = stage.run();
    out.reset(stage.takeImage());
    return r;
}

inline Grid planeGrid(const ImageBuffer* image, unsigned plane) {
    Grid g;
    // rows() is read as planes of row pointers, indexed by plane, then row, then column.
    auto planes = static_cast<std::uint16_t***>(image->rows());
    for (std::uint32_t y = 0; y < image->height(); ++y) {
        g.emplace_back();
        for (std::uint32_t x = 0; x < image->width(); ++x) g.back().push_back(planes[plane][y][x]);
    }
    return g;
}

}  // namespace altref
