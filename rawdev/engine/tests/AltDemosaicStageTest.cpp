#include <gtest/gtest.h>

#include <cstring>
#include <random>
#include <vector>

#include "AllocationCounter.h"
#include "AltDemosaicStage.h"
#include "MosaicSupport.h"
#include "ProgressScript.h"

namespace {

using namespace rawdev;
using stagetest::Grid;
using stagetest::ImageHolder;
using stagetest::ProgressScript;

// ---------------------------------------------------------------------------
// Reference: the whole method written directly in checkerboard coordinates on
// plain arrays (the stage itself works on the compact mosaic in its first
// phase).

using ll = long long;

ll clipR(ll v) { return v < 0 ? 0 : v > 65535 ? 65535 : v; }
ll sclipR(ll v) { return v < -32768 ? -32768 : v > 32767 ? 32767 : v; }
ll rdivR(ll v, ll n) { return v > 0 ? (v + n / 2) / n : (v - n / 2) / n; }
ll absR(ll v) { return v < 0 ? -v : v; }

struct RefOut {
    Grid Y, Cr, Cb;  // 2H x W, as stored (chroma with its offset)
};

struct Ref {
    const AltDemosaicEntry& e;
    unsigned set;
    int W, H, H2;
    Grid X;  // the mosaic on the checkerboard, 0 at blanks

    Ref(const AltDemosaicEntry& entry, unsigned s, const Grid& m)
        : e(entry), set(s), W(int(m[0].size())), H(int(m.size())), H2(2 * H), X(H2, std::vector<ll>(W, 0)) {
        for (int r = 0; r < H; ++r)
            for (int c = 0; c < W; ++c) X[2 * r + (c & 1)][c] = m[r][c];
    }

    // 0 red, 1 green, 2 blue at a site of the checkerboard.
    static int colour(int y, int x) {
        if (y & 1) return 1;
        return (y % 4) == (x % 4) ? 0 : 2;
    }

    ll mix(ll X1, ll Y1, ll a, ll b) const {
        const std::int16_t* t = e.t[set];
        const std::uint16_t* w = e.w[set];
        ll v;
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
    static ll act(ll C, ll P, ll Q) { return (std::uint32_t(absR(C - P)) * std::uint32_t((C + Q) >> 2)) >> 15; }

    // Colour value of plane `p` at site (y, x).
    ll colourAt(int p, int y, int x) const {
        const ll C = X[y][x], NW = X[y - 1][x - 1], NE = X[y - 1][x + 1], SW = X[y + 1][x - 1],
                 SE = X[y + 1][x + 1], W2 = X[y][x - 2], E2 = X[y][x + 2], N2 = X[y - 2][x], S2 = X[y + 2][x];
        const int here = colour(y, x);
        if (here == p) return C;
        if (p == 1) return (NW + NE + SW + SE + 2) >> 2;
        if (here != 1) {
            const ll Gm = (NW + SE + 1) >> 1, Ga = (NE + SW + 1) >> 1;
            const ll Um = clipR(Gm + (((S2 + W2 + 1) >> 1) + ((N2 + E2 + 1) >> 1) - SW - NE) / 2);
            const ll Ua = clipR(Ga + (((S2 + E2 + 1) >> 1) + ((N2 + W2 + 1) >> 1) - NW - SE) / 2);
            return mix(Ua, Um, act(C, Gm, Ga), act(C, Ga, Gm));
        }
        if (colour(y - 1, x + 1) == p) {  // NE and SW carry the colour
            const ll T = (NE + SW + 1) >> 1, O = (NW + SE + 1) >> 1;
            const ll P = clipR(C + (NE + SW - ((E2 + N2 + 1) >> 1) - ((W2 + S2 + 1) >> 1)) / 2);
            return mix(T, P, act(C, O, T), act(C, T, O));
        }
        const ll T = (NW + SE + 1) >> 1, O = (NE + SW + 1) >> 1;
        const ll P = clipR(C + (NW + SE - ((W2 + N2 + 1) >> 1) - ((E2 + S2 + 1) >> 1)) / 2);
        return mix(P, T, act(C, T, O), act(C, O, T));
    }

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
                if (!site(y, x) || y / 2 < 2 || y / 2 >= rEnd || x < 4 || x >= cEnd) continue;
                R[y][x] = colourAt(0, y, x);
                G[y][x] = colourAt(1, y, x);
                B[y][x] = colourAt(2, y, x);
            }

        // Chroma.
        Grid crA = grid(H2), cbA = grid(H2);
        for (int y = 0; y < H2; ++y)
            for (int x = 0; x < W; ++x) {
                if (!site(y, x)) continue;
                const ll Yv = (306 * R[y][x] + 601 * G[y][x] + 117 * B[y][x] + 512) >> 10;
                crA[y][x] = sclipR(rdivR(730 * (R[y][x] - Yv), 1024));
                cbA[y][x] = sclipR(rdivR(578 * (B[y][x] - Yv), 1024));
            }
        Grid crB = crA, cbB = cbA;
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
            const ll F = 2048LL << e.mixType, s = e.mixStrength;
            for (int y = 0; y < H2; ++y)
                for (int x = 0; x < W; ++x) {
                    if (!site(y, x) || y / 2 < 2 || y / 2 > H - 3 || x < 4 || x > W - 5) continue;
                    const ll m = std::min(F, absR(crB[y][x]) + absR(cbB[y][x]));
                    const ll q = ((16 - s) * m + F / 2) / F;
                    crA[y][x] = sclipR(rdivR(crB[y][x] * (16 - q) + crA[y][x] * q, 16));
                    cbA[y][x] = sclipR(rdivR(cbB[y][x] * (16 - q) + cbA[y][x] * q, 16));
                }
        }

        // Luma at every site of whole row pairs and column blocks.
        Grid L = grid(H2);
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

        RefOut out{grid(H2), grid(H2), grid(H2)};
        // Chroma blanks.
        const Grid* chroma[2] = {&crB, &cbB};
        Grid* target[2] = {&out.Cr, &out.Cb};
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
        for (int y = 2; y < H2 - 2; y += 2)
            for (int x = 2; x < W - 3; x += 2) {
                const ll C = L[y][x], NW = L[y - 1][x - 1], NE = L[y - 1][x + 1], SW = L[y + 1][x - 1],
                         SE = L[y + 1][x + 1], W2 = L[y][x - 2], E2 = L[y][x + 2], N2 = L[y - 2][x],
                         S2 = L[y + 2][x];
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
                Y[y][x] = clipR((u + D + 8) / 16);
                Y[y + 1][x + 1] = L[y + 1][x + 1];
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
            const Grid copy = Y;
            for (int y = 4; y <= H2 - 5; ++y)
                for (int x = 4; x <= W - 5; ++x) {
                    ll sum = 0;
                    for (int dy = -4; dy <= 4; ++dy)
                        for (int dx = -4; dx <= 4; ++dx) {
                            int a = dy < 0 ? -dy : dy, b = dx < 0 ? -dx : dx;
                            if (a > b) std::swap(a, b);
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

// ---------------------------------------------------------------------------

AltDemosaicEntry plainEntry() {
    AltDemosaicEntry e;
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
Result runStage(const AltDemosaicEntry& e, const AltDemosaicParams::Angle* angles, const Grid& mosaic,
                ImageHolder& out, ProgressScript* progress = nullptr) {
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

Grid planeGrid(const ImageBuffer* image, unsigned plane) {
    Grid g;
    auto planes = static_cast<std::uint16_t***>(image->rows());
    for (std::uint32_t y = 0; y < image->height(); ++y) {
        g.emplace_back();
        for (std::uint32_t x = 0; x < image->width(); ++x) g.back().push_back(planes[plane][y][x]);
    }
    return g;
}


struct Options {
    std::int16_t chromaFilter, chromaMode, lumaFilter;
};

const Options kAllOptions[] = {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}, {0, 0, 1}, {1, 1, 1}, {1, 0, 1}};

TEST(AltDemosaic, MatchesReferenceOnRandomMosaics) {
    for (const Options& o : kAllOptions) {
        for (unsigned seed = 1; seed <= 2; ++seed) {
            AltDemosaicEntry e = plainEntry();
            e.chromaFilter = o.chromaFilter;
            e.chromaMode = o.chromaMode;
            e.lumaFilter = o.lumaFilter;
            e.mixType = static_cast<std::uint16_t>(seed % 4);
            // Smooth areas and edges alike: a smooth field with noise.
            Grid m = testkit::randomGrid(40, 14, seed, 0, 4000);
            for (int r = 0; r < 14; ++r)
                for (int c = 0; c < 40; ++c) m[r][c] += (c < 20 ? 20000 : 40000) + 300 * r;
            ImageHolder out;
            ASSERT_EQ(0, runStage(e, nullptr, m, out));
            ASSERT_TRUE(out);
            EXPECT_EQ(kKindYcc, out->kind());
            EXPECT_EQ(40u, out->width());
            EXPECT_EQ(28u, out->height());
            const RefOut ref = Ref(e, 0, m).run();
            const ::testing::Message where = ::testing::Message()
                                             << "filter " << o.chromaFilter << " mode " << o.chromaMode
                                             << " luma " << o.lumaFilter << " seed " << seed;
            EXPECT_EQ(ref.Y, planeGrid(out.get(), 0)) << where;
            EXPECT_EQ(ref.Cr, planeGrid(out.get(), 1)) << where;
            EXPECT_EQ(ref.Cb, planeGrid(out.get(), 2)) << where;
        }
    }
}

TEST(AltDemosaic, MatchesReferenceWithExtremeParameters) {
    // Full-range noise and parameters that take every branch, including
    // weights far outside the usual range.
    std::mt19937 rng(7);
    for (int round = 0; round < 4; ++round) {
        AltDemosaicEntry e;
        auto* bytes = reinterpret_cast<unsigned char*>(&e);
        for (size_t i = 0; i < sizeof e; ++i) bytes[i] = static_cast<unsigned char>(rng());
        for (int s = 0; s < 3; ++s)
            for (int i = 0; i < 4; ++i) {
                e.w[s][i] = static_cast<std::uint16_t>(round < 2 ? rng() % 9 : rng());
                e.h[s][i] = static_cast<std::uint16_t>(round < 2 ? rng() % 3 : rng());
                e.t[s][i] = static_cast<std::int16_t>(static_cast<int>(rng() % 4001) - 2000);
                e.d[s][i] = static_cast<std::int16_t>(static_cast<int>(rng() % 4001) - 2000);
            }
        for (int i = 0; i < 4; ++i) {
            e.f[i] = static_cast<std::uint16_t>(round < 2 ? rng() % 3 : rng());
            e.e[i] = static_cast<std::int16_t>(static_cast<int>(rng() % 4001) - 2000);
        }
        e.mixType = static_cast<std::uint16_t>(rng() % 4);
        e.mixStrength = static_cast<std::uint16_t>(rng() % 20);
        e.chromaFilter = static_cast<std::int16_t>(round & 1);
        e.chromaMode = static_cast<std::int16_t>(round & 2);
        e.lumaFilter = 1;
        const Grid m = testkit::randomGrid(32, 12, 100 + round, 0, 65535);
        ImageHolder out;
        ASSERT_EQ(0, runStage(e, nullptr, m, out));
        const RefOut ref = Ref(e, 0, m).run();
        EXPECT_EQ(ref.Y, planeGrid(out.get(), 0)) << "round " << round;
        EXPECT_EQ(ref.Cr, planeGrid(out.get(), 1)) << "round " << round;
        EXPECT_EQ(ref.Cb, planeGrid(out.get(), 2)) << "round " << round;
    }
}

TEST(AltDemosaic, FlatMosaicGivesFlatLumaAndNeutralChroma) {
    const int W = 32, H = 12;
    for (const Options& o : kAllOptions) {
        for (long long v : {0LL, 1000LL, 40000LL, 65535LL}) {
            AltDemosaicEntry e = plainEntry();
            e.chromaFilter = o.chromaFilter;
            e.chromaMode = o.chromaMode;
            e.lumaFilter = o.lumaFilter;
            ImageHolder out;
            ASSERT_EQ(0, runStage(e, nullptr, testkit::flatGrid(W, H, v), out));
            const Grid Y = planeGrid(out.get(), 0), Cr = planeGrid(out.get(), 1), Cb = planeGrid(out.get(), 2);
            for (int y = 6; y <= 2 * H - 7; ++y)
                for (int x = 6; x <= W - 7; ++x) {
                    ASSERT_EQ(v, Y[y][x]) << y << "," << x << " value " << v;
                    ASSERT_EQ(32768, Cr[y][x]) << y << "," << x;
                    ASSERT_EQ(32768, Cb[y][x]) << y << "," << x;
                }
            // Borders the method leaves at 0.
            EXPECT_EQ(0, Y[0][10]);
            EXPECT_EQ(0, Y[2 * H - 1][10]);
            if (o.chromaMode == 0) {
                EXPECT_EQ(0, Cr[10][0]);
                EXPECT_EQ(0, Cb[10][W - 1]);
            } else {
                EXPECT_EQ(0, Cr[5][10]);
                EXPECT_EQ(0, Cb[2 * H - 6][10]);
            }
        }
    }
}

TEST(AltDemosaic, PureColourGivesItsChroma) {
    // Red, green and blue sites each of one value: inside, the three colours
    // are exact, so the chroma is the conversion of (a, b, c) and the luma
    // stays close to its luma.
    const int W = 48, H = 20;
    const long long colours[][3] = {{60000, 20000, 5000}, {3000, 30000, 50000}, {20000, 20000, 60000}};
    for (const auto& rgb : colours) {
        Grid m(H, std::vector<long long>(W));
        for (int r = 0; r < H; ++r)
            for (int c = 0; c < W; ++c) {
                const int colour = Ref::colour(2 * r + (c & 1), c);
                m[r][c] = rgb[colour];
            }
        const long long Y0 = (306 * rgb[0] + 601 * rgb[1] + 117 * rgb[2] + 512) >> 10;
        const long long cr = sclipR(rdivR(730 * (rgb[0] - Y0), 1024)) + 32768;
        const long long cb = sclipR(rdivR(578 * (rgb[2] - Y0), 1024)) + 32768;
        for (const Options& o : kAllOptions) {
            AltDemosaicEntry e = plainEntry();
            e.chromaFilter = o.chromaFilter;
            e.chromaMode = o.chromaMode;
            e.lumaFilter = o.lumaFilter;
            e.mixStrength = 0;
            ImageHolder out;
            ASSERT_EQ(0, runStage(e, nullptr, m, out));
            const Grid Y = planeGrid(out.get(), 0), Cr = planeGrid(out.get(), 1), Cb = planeGrid(out.get(), 2);
            // Far enough inside that the chroma filters read only exact values.
            for (int y = 16; y <= 2 * H - 17; ++y)
                for (int x = 16; x <= W - 17; ++x) {
                    // The 13-tap filter halves before doubling: odd values may move by 1.
                    ASSERT_NEAR(cr, Cr[y][x], o.chromaMode ? 1 : 0) << y << "," << x << " mode " << o.chromaMode;
                    ASSERT_NEAR(cb, Cb[y][x], o.chromaMode ? 1 : 0) << y << "," << x << " mode " << o.chromaMode;
                    ASSERT_NEAR(Y0, Y[y][x], 40) << y << "," << x;
                }
        }
    }
}

TEST(AltDemosaic, HorizontalRampKeepsItsSlope) {
    // A grey ramp along the rows: away from the borders the luma follows the
    // ramp and the chroma stays neutral to within rounding.
    const int W = 48, H = 12;
    Grid m(H, std::vector<long long>(W));
    for (auto& row : m)
        for (int c = 0; c < W; ++c) row[c] = 1000 + 500 * c;
    AltDemosaicEntry e = plainEntry();
    ImageHolder out;
    ASSERT_EQ(0, runStage(e, nullptr, m, out));
    const Grid Y = planeGrid(out.get(), 0), Cr = planeGrid(out.get(), 1);
    for (int y = 6; y <= 2 * H - 7; ++y)
        for (int x = 10; x <= W - 11; ++x) {
            ASSERT_NEAR(1000 + 500 * x, Y[y][x], 2) << y << "," << x;
            ASSERT_NEAR(32768, Cr[y][x], 2) << y << "," << x;
        }
}

TEST(AltDemosaic, AngleRecordsChooseTheSet) {
    using Angle = AltDemosaicParams::Angle;
    const struct {
        Angle records[4];
        unsigned set;
    } cases[] = {
        {{{0, 45, {}}, {0, -45, {}}, {0, 0, {}}, {0, 0, {}}}, 0},
        {{{1, 45, {}}, {0, -45, {}}, {0, 0, {}}, {0, 0, {}}}, 1},
        {{{0, 45, {}}, {0, 0, {}}, {0, 0, {}}, {1, -45, {}}}, 2},
        {{{1, 30, {}}, {0, 0, {}}, {0, 0, {}}, {0, 0, {}}}, 0},
        {{{1, 45, {}}, {1, 0, {}}, {0, 0, {}}, {0, 0, {}}}, 0},  // several flagged
        {{{2, 45, {}}, {0, 0, {}}, {0, 0, {}}, {0, 0, {}}}, 0},  // flag must be exactly 1
    };
    for (const auto& c : cases) EXPECT_EQ(c.set, AltDemosaicStage::chooseAngleSet(c.records));
    EXPECT_EQ(0u, AltDemosaicStage::chooseAngleSet(nullptr));

    // The chosen set steers the run: an entry with three different sets and a
    // +45 record develops like an entry whose normal set is that +45 set.
    AltDemosaicEntry e = plainEntry();
    for (int i = 0; i < 4; ++i) {
        e.t[1][i] = static_cast<std::int16_t>(-50 * i);
        e.w[1][i] = static_cast<std::uint16_t>(i);
        e.d[1][i] = static_cast<std::int16_t>(10 * i);
        e.h[1][i] = static_cast<std::uint16_t>(3 - i);
    }
    AltDemosaicEntry moved = e;
    std::memcpy(moved.t[0], e.t[1], sizeof e.t[0]);
    std::memcpy(moved.w[0], e.w[1], sizeof e.w[0]);
    std::memcpy(moved.d[0], e.d[1], sizeof e.d[0]);
    std::memcpy(moved.h[0], e.h[1], sizeof e.h[0]);
    const Grid m = testkit::randomGrid(32, 12, 5, 0, 65535);
    ImageHolder a, b, plain;
    ASSERT_EQ(0, runStage(e, cases[1].records, m, a));
    ASSERT_EQ(0, runStage(moved, nullptr, m, b));
    ASSERT_EQ(0, runStage(e, nullptr, m, plain));
    EXPECT_EQ(planeGrid(b.get(), 0), planeGrid(a.get(), 0));
    EXPECT_EQ(planeGrid(b.get(), 1), planeGrid(a.get(), 1));
    EXPECT_NE(planeGrid(plain.get(), 0), planeGrid(a.get(), 0)) << "the sets must differ for this test";
}

TEST(AltDemosaic, MixTypeMattersOnlyWithTheChromaFilter) {
    const Grid m = testkit::randomGrid(32, 12, 9, 0, 65535);
    AltDemosaicEntry e = plainEntry();
    ImageHolder a, b;
    e.mixType = 0;
    ASSERT_EQ(0, runStage(e, nullptr, m, a));
    e.mixType = 4;
    ASSERT_EQ(0, runStage(e, nullptr, m, b)) << "filter off: the mix type is not read";
    EXPECT_EQ(planeGrid(a.get(), 1), planeGrid(b.get(), 1));

    // Filter on: a mix type of 4 fails, and the stage has freed everything,
    // the mosaic included.
    e.chromaFilter = 1;
    testkit::AllocationScope scope;
    {
        ImageHolder c;
        EXPECT_EQ(-1, runStage(e, nullptr, m, c));
        EXPECT_FALSE(c);
    }
    EXPECT_EQ(0, scope.leaked());
}

TEST(AltDemosaic, FullStrengthTakesTheFilteredChroma) {
    // s = 16 makes q = 0: the mixed chroma is the low-passed one.
    const Grid m = testkit::randomGrid(40, 14, 3, 20000, 24000);
    AltDemosaicEntry e = plainEntry();
    e.chromaFilter = 1;
    e.mixStrength = 16;
    ImageHolder out;
    ASSERT_EQ(0, runStage(e, nullptr, m, out));
    const RefOut ref = Ref(e, 0, m).run();
    EXPECT_EQ(ref.Cr, planeGrid(out.get(), 1));
}

TEST(AltDemosaic, SixteenProgressStepsAndCancelAtEach) {
    const Grid m = testkit::randomGrid(32, 12, 11, 0, 65535);
    for (const Options& o : kAllOptions) {
        AltDemosaicEntry e = plainEntry();
        e.chromaFilter = o.chromaFilter;
        e.chromaMode = o.chromaMode;
        e.lumaFilter = o.lumaFilter;
        ProgressScript progress;
        ImageHolder out;
        ASSERT_EQ(0, runStage(e, nullptr, m, out, &progress));
        EXPECT_EQ(16, progress.calls());
    }

    AltDemosaicEntry e = plainEntry();
    e.chromaFilter = 1;
    e.chromaMode = 1;
    e.lumaFilter = 1;
    for (int n = 1; n <= 16; ++n) {
        testkit::AllocationScope scope;
        {
            ProgressScript progress(n);
            AltDemosaicStage stage;
            const AltDemosaicParams params{&e, nullptr};
            ASSERT_EQ(0, stage.setup(&params));
            stage.setImage(stagetest::makePlane(m));
            stage.setProgress(progress.meter());
            EXPECT_EQ(-11, stage.run()) << "step " << n;
            EXPECT_EQ(n, progress.calls());
            EXPECT_EQ(0, stage.status());
            // The mosaic stays with the node for a cancel at step 1 or at the
            // luma rebuild (8); inside the colour and chroma steps (2-7) the
            // stage gives everything up; from step 9 on the mosaic is gone.
            const bool keeps = n == 1 || n == 8;
            ASSERT_EQ(keeps, stage.image() != nullptr) << "step " << n;
            if (keeps) {
                EXPECT_EQ(kKindMosaic, stage.image()->kind());
            }
            // Deleting the stage frees a mosaic it still holds.
        }
        EXPECT_EQ(0, scope.leaked()) << "step " << n;
    }
}

TEST(AltDemosaic, RefusesBadSetupAndInput) {
    AltDemosaicStage stage;
    EXPECT_EQ(-1, stage.setup(nullptr));
    const AltDemosaicParams noEntry{nullptr, nullptr};
    EXPECT_EQ(-1, stage.setup(&noEntry));

    // Without a working record the run refuses and keeps the mosaic.
    Plane16* mosaic = stagetest::makePlane(testkit::flatGrid(16, 8, 5));
    stage.setImage(mosaic);
    EXPECT_EQ(-8, stage.run());
    EXPECT_EQ(mosaic, stage.image());
    EXPECT_EQ(0, stage.status());

    const AltDemosaicEntry e = plainEntry();
    const AltDemosaicParams params{&e, nullptr};
    ASSERT_EQ(0, stage.setup(&params));
    ImageHolder keep(stage.takeImage());

    // A three-plane image and an empty mosaic are refused and stay with the node.
    Rgb16 rgb;
    ASSERT_EQ(0, rgb.create(16, 8));
    stage.setImage(&rgb);
    EXPECT_EQ(-8, stage.run());
    EXPECT_EQ(&rgb, stage.takeImage());
    Plane16 empty;
    stage.setImage(&empty);
    EXPECT_EQ(-8, stage.run());
    EXPECT_EQ(&empty, stage.takeImage());
    EXPECT_EQ(0, stage.status());

    // With the mosaic back it runs, and the status stays 0.
    stage.setImage(keep.release());
    EXPECT_EQ(0, stage.run());
    EXPECT_EQ(0, stage.status());
    ImageHolder out(stage.takeImage());
    EXPECT_EQ(kKindYcc, out->kind());
}

TEST(AltDemosaic, SmallMosaicsLeaveNothingBehind) {
    // Sizes below the method's borders run without reading outside the
    // planes and give an image of twice the height.
    for (const auto& size : {std::pair<int, int>{1, 1}, {4, 2}, {8, 3}, {12, 6}, {13, 7}}) {
        testkit::AllocationScope scope;
        {
            const AltDemosaicEntry e = [] {
                AltDemosaicEntry x = plainEntry();
                x.chromaFilter = 1;
                x.chromaMode = 1;
                x.lumaFilter = 1;
                return x;
            }();
            ImageHolder out;
            ASSERT_EQ(0, runStage(e, nullptr, testkit::flatGrid(size.first, size.second, 100), out));
            EXPECT_EQ(std::uint32_t(size.first), out->width());
            EXPECT_EQ(std::uint32_t(2 * size.second), out->height());
        }
        EXPECT_EQ(0, scope.leaked());
    }
}

}  // namespace
