// The demosaic written plainly, for comparison with the stage: every step
// over whole planes of 64-bit values, one after the other, in the order and
// with the loop bounds the method states; no lanes, no bands, no threads.
#pragma once

#include <cstdint>
#include <vector>

#include "DemosaicStage.h"
#include "TextGrid.h"

namespace stagetest {

// Holds the entry, the angle records and the mosaic by reference, so all three must outlive the
// object; run() builds every plane afresh from them.
class DemosaicReference {
public:
    using ll = long long;
    using Plane = testkit::Grid;  // [row][column]

    struct Result {
        Plane Y, Cr, Cb;  // as stored: chroma with its offset 32768
    };

    // m: the mosaic, h rows of w samples (blank sites are never read).
    DemosaicReference(const rawdev::DemosaicEntry& e, const rawdev::AngleRecord* angles, const Plane& m)
        : e_(e), angles_(angles), M(m), h(int(m.size())), w(int(m[0].size())) {}

    Result run() const {
        // A and B differ only in their filter set; the blend below mixes them by how saturated the
        // chroma at each site is.
        const Plane base = basePlane();
        const Plane A = smooth(filter(base, e_.set1), e_.set1);
        const Plane B = smooth(filter(base, e_.set2), e_.set2);
        Plane R = zero(), G = zero(), Bl = zero();
        fillGreen(G);
        fillRedBlue(R, Bl);
        // Blanks are filled only after both fills, because each blank averages its four
        // neighbouring sample sites, which the fills set first.
        for (Plane* P : {&R, &G, &Bl}) fillBlanks(*P);
        Result out{zero(), zero(), zero()};
        for (int r = 0; r < h; ++r)
            for (int c = 0; c < w; ++c) {
                // The weights sum to 256, so a grey site keeps its value: R = G = B = 1000 gives
                // (256000 + 128) >> 8 = 1000.
                const ll y = (77 * R[r][c] + 151 * G[r][c] + 28 * Bl[r][c] + 128) >> 8;
                out.Y[r][c] = y > 65535 ? 65535 : y;
                // Example: R − Y = 1000 gives 183000, div256 gives 715, stored as 33483.
                out.Cr[r][c] = clip(div256((R[r][c] - out.Y[r][c]) * 183) + 32768);
                out.Cb[r][c] = clip(div256((Bl[r][c] - out.Y[r][c]) * 144) + 32768);
            }
        chromaFilter(out.Cb);
        chromaFilter(out.Cr);
        // The blend of the luma base, then the detail around it.
        const ll k = e_.blendLevel;
        Plane L = zero();
        for (int r = 0; r < h; ++r)
            for (int c = 0; c < w; ++c) {
                // s measures saturation as the distance of both chroma planes from neutral; capped
                // at k, a neutral site (s = 0) takes A alone and s = k takes B alone.
                ll s = absl(out.Cr[r][c] - 32768) + absl(out.Cb[r][c] - 32768);
                s = s > 65535 ? 65535 : s;
                s = s < k ? s : k;
                // Example: k = 512, s = 128, A = 1000, B = 2000 gives (256000 + 256 + 384000) /
                // 512 = 1250.
                L[r][c] = clip((B[r][c] * s + (k >> 1) + A[r][c] * (k - s)) / k);
                const ll Y = out.Y[r][c];
                // The detail is halved with its magnitude rounded up, because division truncates
                // toward zero: Y − L = 3 stores 32770, Y − L = −3 stores 32766, and Y = L stores
                // 32768.
                out.Y[r][c] = L[r][c] < Y ? clip((Y - L[r][c] + 1) / 2 + 32768) : clip((Y - L[r][c] - 1) / 2 + 32768);
            }
        restore(out.Y, L);
        return out;
    }

    static ll clip(ll v) { return v <= 0 ? 0 : v >= 65535 ? 65535 : v; }
    static ll absl(ll v) { return v < 0 ? -v : v; }
    // Rounds halves away from zero: 128 gives 1, −128 gives −1, and 0 stays 0.
    static ll div256(ll v) { return v > 0 ? (v + 128) / 256 : (v - 128) / 256; }
    // The restore's quotient of a low-pass sum.
    static ll restoreQuotient(ll v) { return v <= 8388608 ? (v - 128) / 256 : (v + 128) / 256; }
    // Chooses by the ratio dX : dY. Above 7 it takes X; above 5/3 it weights 3 : 1 toward X; above
    // 3/5 it takes the mean; above 1/7 it weights 1 : 3; otherwise it takes Y. With X = 100 and Y
    // = 200, (8, 1) gives 100 and (7, 1) gives 125.
    static ll blend(ll X, ll Y, ll dX, ll dY) {
        if (dX + dY == 0) return (X + Y + 1) >> 1;
        if (dX > 7 * dY) return X;
        if (3 * dX > 5 * dY) return (3 * X + Y + 2) >> 2;
        if (5 * dX > 3 * dY) return (X + Y + 1) >> 1;
        if (dY < 7 * dX) return (X + 3 * Y + 2) >> 2;
        return Y;
    }

private:
    Plane zero() const { return Plane(h, std::vector<ll>(w, 0)); }
    ll m(int r, int c) const { return M[r][c]; }

    // The samples around a site.
    struct Around {
        ll C, NW, NE, SW, SE, W2, E2, N2, S2;
    };
    // Reads up to two rows and columns away, so callers keep r and c at least 2 from each border.
    Around around(int r, int c) const {
        return {m(r, c),     m(r - 1, c - 1), m(r - 1, c + 1), m(r + 1, c - 1), m(r + 1, c + 1),
                m(r, c - 2), m(r, c + 2),     m(r - 2, c),     m(r + 2, c)};
    }

    // Row pairs (r, r + 1) for r = 2, 4, ... while r < h - 2 and chroma-site
    // columns c = 2, 4, ..., (w - 3) >> 1 of them: the base plane's and the
    // green fill's sites.
    template <class F>
    void eachSitePair(F f) const {
        // Example: w = 64 and h = 48 give 30 columns c = 2..60 and rows r = 2..44. Since r and c
        // are even, (r, c) and (r + 1, c + 1) are both sample sites, and c + 2 and r + 2 stay
        // inside the plane.
        const int columns = w < 5 ? 0 : (w - 3) >> 1;
        if (h < 5) return;
        for (int r = 2; r < h - 2; r += 2)
            for (int i = 0; i < columns; ++i) f(r, 2 + 2 * i);
    }

    // Set 1 is chosen only when exactly one of the four records has flag 1 and its angle is 45,
    // and set 2 when that angle is −45. No records, several flagged records or another angle give
    // set 0; flags other than 1 do not count.
    const std::int16_t* diagonalSet() const {
        int set = 0;
        if (angles_) {
            int flagged = 0, angle = 0;
            for (int i = 0; i < 4; ++i)
                if (angles_[i].flag == 1) {
                    ++flagged;
                    angle = angles_[i].angle;
                }
            if (flagged == 1 && angle == 45) set = 1;
            if (flagged == 1 && angle == -45) set = 2;
        }
        return e_.diag[set];
    }

    // Only the site pairs get values: an estimate at each even-even site and a copy at each
    // odd-odd site. Every other site stays 0.
    Plane basePlane() const {
        Plane b = zero();
        const std::int16_t* D = diagonalSet();
        const ll T1 = e_.t1, T2 = e_.t2, T3 = e_.t3, T4 = e_.t4, K1 = e_.k1, K2 = e_.k2, K3 = e_.k3, K4 = e_.k4;
        eachSitePair([&](int r, int c) {
            const Around s = around(r, c);
            // Rules 1 to 4 on a vertical and a horizontal gradient; false when none applies.
            auto directed = [&](ll gv, ll gh, ll& H) {
                // A strong gradient in one direction interpolates across the other. Example: T1 =
                // 200, K1 = 2, gv = 1000 and gh = 300 give 400 > 200, so H is the mean of W2 and
                // E2.
                if (T1 < gv - K1 * gh)
                    H = (s.W2 + s.E2 + 1) >> 1;
                else if (T1 < gh - K1 * gv)
                    H = (s.N2 + s.S2 + 1) >> 1;
                else if (T2 < gv - K2 * gh)
                    H = (3 * (s.W2 + s.E2) + s.N2 + s.S2 + 4) >> 3;
                else if (T2 < gh - K2 * gv)
                    H = (3 * (s.N2 + s.S2) + s.W2 + s.E2 + 4) >> 3;
                else
                    return false;
                return true;
            };
            const ll dh = absl(s.NW - s.NE) + absl(s.SW - s.SE), dv = absl(s.NW - s.SW) + absl(s.NE - s.SE);
            ll H = 0;
            // When the diagonal neighbours decide nothing, the same-colour sites two away are
            // used. If their cross differences exceed twice the straight ones by T3 and exceed T4,
            // the gradients run through the centre. The last fallback is the rounded mean of the
            // four.
            if (!directed(dv, dh, H)) {
                ll gh = absl(s.W2 - s.E2), gv = absl(s.N2 - s.S2);
                const ll x = absl(s.N2 - s.E2) + absl(s.W2 - s.S2) + absl(s.W2 - s.N2) + absl(s.S2 - s.E2);
                if (T3 < x - 2 * (gh + gv) && T4 < x) {
                    gh = absl(s.W2 - s.C) + absl(s.C - s.E2);
                    gv = absl(s.N2 - s.C) + absl(s.C - s.S2);
                }
                if (!directed(gv, gh, H)) H = (2 * (s.W2 + s.E2 + s.N2 + s.S2) + 4) >> 3;
            }
            // Each term is the mean distance of the centre from the two four-sample groups that
            // lie along that diagonal.
            const ll anti = (absl(((s.W2 + m(r + 2, c - 2) + s.SW + s.S2 + 2) >> 2) - s.C) +
                             absl(((m(r - 2, c + 2) + s.NE + s.E2 + s.N2 + 2) >> 2) - s.C)) >>
                            1;
            const ll main = (absl(((s.W2 + m(r - 2, c - 2) + s.NW + s.N2 + 2) >> 2) - s.C) +
                             absl(((s.SE + m(r + 2, c + 2) + s.E2 + s.S2 + 2) >> 2) - s.C)) >>
                            1;
            ll P = (s.NW + s.SE + 1) >> 1, Q = (s.SW + s.NE + 1) >> 1;
            const ll P3 = (3 * (s.NW + s.SE) + s.SW + s.NE + 4) >> 3, Q3 = (3 * (s.SW + s.NE) + s.NW + s.SE + 4) >> 3;
            // The first rule keeps P as the NW/SE mean and Q as the SW/NE mean. When no rule
            // holds, P = Q, so the centre is averaged with H alone.
            if (D[0] < anti - K3 * main) {
            } else if (D[1] < main - K3 * anti) {
                const ll t = P;
                P = Q;
                Q = t;
            } else if (D[2] < anti - K4 * main) {
                P = P3;
                Q = Q3;
            } else if (D[3] < main - K4 * anti) {
                P = Q3;
                Q = P3;
            } else {
                P = Q = (2 * (s.NW + s.NE + s.SW + s.SE) + 4) >> 3;
            }
            b[r][c] = (s.C + clip(H + P - Q) + 1) >> 1;
            b[r + 1][c + 1] = m(r + 1, c + 1);
        });
        return b;
    }

    // Both passes of a 13-tap filter set; rows and columns the passes do not
    // reach stay 0.
    Plane filter(const Plane& base, const rawdev::DemosaicFilterSet& f) const {
        const ll d = f.divisor;
        // The taps are symmetric: coeff[6] is the centre and coeff[0] lies six sites away.
        auto tap = [&](int i) { return ll(f.coeff[6 - (i < 0 ? -i : i)]); };
        Plane T = zero(), S = zero();
        for (int t = 6; t <= h - 7; ++t)
            for (int x = 0; x < w; ++x) {
                ll sum = 0;
                for (int i = -6; i <= 6; ++i) sum += tap(i) * base[t + i][x];
                // Example: set {16, 0,0,0,1,2,3,4} has taps summing to 16, so a flat 100 gives (8
                // + 3200) / 16 = 200 here and (8 + 3200) / 16 = 200 in the second pass; the first
                // pass doubles.
                T[t][x] = ((d >> 1) + 2 * sum) / d;
            }
        for (int t = 0; t < h; ++t)
            for (int x = 6; x <= w - 7; ++x) {
                ll sum = d >> 1;
                for (int i = -6; i <= 6; ++i) sum += tap(i) * T[t][x + i];
                S[t][x] = clip(sum / d);
            }
        return S;
    }

    // Mode 0 passes S through unchanged. Mode 1 uses a radius-3 kernel, and any other mode uses
    // the 3 × 3 one; sites within the border stay 0.
    Plane smooth(const Plane& S, const rawdev::DemosaicFilterSet& f) const {
        if (f.smoothMode == 0) return S;
        Plane out = zero();
        const ll edge = f.smoothEdge, flat = f.smoothFlat;
        const int border = f.smoothMode == 1 ? 3 : 1;
        for (int r = border; r <= h - 1 - border; ++r)
            for (int c = border; c <= w - 1 - border; ++c) {
                const ll C = S[r][c], Lf = S[r][c - 1], Rt = S[r][c + 1], U = S[r - 1][c], D = S[r + 1][c];
                const ll dl = absl(Lf - C), dr = absl(Rt - C), du = absl(U - C), dd = absl(D - C);
                // A sharp change along one axis while the other axis is flat keeps the centre as
                // it is.
                const bool isEdge = ((du > edge || dd > edge) && dl <= flat && dr <= flat) ||
                                    ((dl > edge || dr > edge) && du <= flat && dd <= flat);
                if (isEdge) {
                    out[r][c] = C;
                } else if (f.smoothMode == 1) {
                    const ll far = S[r - 3][c] + S[r + 3][c] + S[r][c - 3] + S[r][c + 3];
                    const ll knight = S[r - 2][c - 1] + S[r - 2][c + 1] + S[r + 2][c - 1] + S[r + 2][c + 1] +
                                      S[r - 1][c - 2] + S[r - 1][c + 2] + S[r + 1][c - 2] + S[r + 1][c + 2];
                    // The weights sum to 2048 (1024 + 1444 + 36 − 456), so a flat v stays v:
                    // (2048v + 1024) / 2048.
                    out[r][c] = clip((1024 * (C + 1) + 361 * (Lf + Rt + U + D) + 9 * far - 57 * knight) / 2048);
                } else {
                    const ll diagonal = S[r - 1][c - 1] + S[r - 1][c + 1] + S[r + 1][c - 1] + S[r + 1][c + 1];
                    const ll v = (4 * C + 2 * (Lf + Rt + U + D) + diagonal + 8) >> 4;
                    out[r][c] = v > 65535 ? 65535 : v;
                }
            }
        return out;
    }

    // Chroma sites get the rounded mean of their four diagonal greens, and green sites copy the
    // mosaic.
    void fillGreen(Plane& G) const {
        eachSitePair([&](int r, int c) {
            const Around s = around(r, c);
            G[r][c] = (s.NW + s.NE + s.SW + s.SE + 2) >> 2;
            G[r + 1][c + 1] = m(r + 1, c + 1);
        });
    }

    // A green site's estimate of the chroma colour on its anti-diagonal
    // (SW, NE) or on its main diagonal (NW, SE).
    ll greenAnti(int r, int c) const {
        const Around s = around(r, c);
        const ll T = (s.SW + s.NE + 1) >> 1, O = (s.NW + s.SE + 1) >> 1;
        const ll F = clip(s.C + (s.SW + s.NE - ((s.E2 + s.N2 + 1) >> 1) - ((s.S2 + s.W2 + 1) >> 1)) / 2);
        const ll dT = absl(T - s.C) * ((s.C + O + 128) >> 8), dO = absl(O - s.C) * ((s.C + T + 128) >> 8);
        // T wins when dO exceeds 7 dT. Both differences are scaled by local brightness, (C +
        // neighbour + 128) >> 8.
        return blend(T, F, dO, dT);
    }
    ll greenMain(int r, int c) const {
        const Around s = around(r, c);
        const ll T = (s.NW + s.SE + 1) >> 1, O = (s.SW + s.NE + 1) >> 1;
        const ll F = clip(s.C + (s.NW + s.SE - ((s.E2 + s.S2 + 1) >> 1) - ((s.N2 + s.W2 + 1) >> 1)) / 2);
        const ll dT = absl(T - s.C) * ((s.C + O + 128) >> 8), dO = absl(O - s.C) * ((s.C + T + 128) >> 8);
        return blend(F, T, dT, dO);
    }
    // A chroma site's estimate of the other chroma colour.
    ll otherChroma(int r, int c) const {
        const Around s = around(r, c);
        const ll Gm = (s.NW + s.SE + 1) >> 1, Ga = (s.SW + s.NE + 1) >> 1;
        const ll Um = clip(Gm + (((s.S2 + s.W2 + 1) >> 1) + ((s.E2 + s.N2 + 1) >> 1) - s.SW - s.NE) / 2);
        const ll Ua = clip(Ga + (((s.S2 + s.E2 + 1) >> 1) + ((s.W2 + s.N2 + 1) >> 1) - s.SE - s.NW) / 2);
        const ll dm = absl(s.C - Gm) * ((s.C + Ga + 128) >> 8), da = absl(s.C - Ga) * ((s.C + Gm + 128) >> 8);
        return blend(Ua, Um, dm, da);
    }

    // Red and blue in blocks of 4 x 4, by the site's offset in its block.
    void fillRedBlue(Plane& R, Plane& B) const {
        // Offsets in the 4 × 4 block: red sits at (0,0) and (2,2) and blue at (0,2) and (2,0); the
        // odd-odd green sites take each colour from one diagonal.
        enum How { kCopy, kOther, kMain, kAnti };
        const struct {
            int i, j;
            How red, blue;
        } sites[] = {{0, 0, kCopy, kOther}, {2, 2, kCopy, kOther}, {0, 2, kOther, kCopy}, {2, 0, kOther, kCopy},
                     {1, 1, kMain, kAnti},  {3, 3, kMain, kAnti},  {1, 3, kAnti, kMain},  {3, 1, kAnti, kMain}};
        auto value = [&](How how, int r, int c) {
            return how == kCopy ? m(r, c) : how == kOther ? otherChroma(r, c) : how == kMain ? greenMain(r, c)
                                                                                            : greenAnti(r, c);
        };
        // Blocks start at 8 and must end before h − 8. For h = 16 there are none; for h = 17 there
        // is one row of blocks, rows 8–11, and everything outside the blocks stays 0.
        for (int R0 = 8; R0 < h - 8; R0 += 4)
            for (int C0 = 8; C0 < w - 8; C0 += 4)
                for (const auto& s : sites) {
                    R[R0 + s.i][C0 + s.j] = value(s.red, R0 + s.i, C0 + s.j);
                    B[R0 + s.i][C0 + s.j] = value(s.blue, R0 + s.i, C0 + s.j);
                }
    }

    // Every neighbour of a blank is a sample site, so the order of the two fills in the loop does
    // not matter. For h = 48 the rows are r = 3..45.
    void fillBlanks(Plane& P) const {
        if (h < 5 || w < 5) return;
        const int rows = (h - 3) >> 1;
        for (int i = 0; i < rows; ++i) {
            const int r = 3 + 2 * i;
            for (int c = 2; c < w - 2; c += 2) {
                P[r - 1][c + 1] = (P[r - 1][c] + P[r - 1][c + 2] + P[r - 2][c + 1] + P[r][c + 1] + 2) >> 2;
                P[r][c] = (P[r][c - 1] + P[r][c + 1] + P[r - 1][c] + P[r + 1][c] + 2) >> 2;
            }
        }
    }

    // Each of the three symmetric kernels sums to 256 over its full span, so a flat plane keeps
    // its value; type 0 has half-width 5 and the others 5 and 6.
    static const std::vector<ll>& chromaWeights(int type) {
        static const std::vector<ll> weights[3] = {
            {44, 41, 32, 20, 11, 2}, {24, 24, 23, 23, 23, 23}, {24, 23, 22, 21, 19, 17, 14}};
        return weights[type];
    }

    void chromaFilter(Plane& P) const {
        const std::vector<ll>& wt = chromaWeights(e_.chromaFilter);
        const int k = int(wt.size()) - 1;
        Plane W = zero();
        for (int r = 0; r < h; ++r)
            for (int c = k; c <= w - 1 - k; ++c) {
                ll sum = 0;
                for (int j = -k; j <= k; ++j) sum += wt[j < 0 ? -j : j] * (P[r][c + j] - 32768);
                // Columns this pass does not reach stay 0 in W.
                W[r][c] = div256(sum) + 32768;
            }
        for (int r = k; r <= h - 1 - k; ++r)
            for (int c = 0; c < w; ++c) {
                ll sum = 0;
                for (int j = -k; j <= k; ++j) sum += wt[j < 0 ? -j : j] * (W[r + j][c] - 32768);
                // Within the rows this pass reaches, the columns the first pass skipped read W = 0
                // and come out 0; rows outside the range keep their values.
                P[r][c] = div256(sum) + 32768;
            }
    }

    // The luma from its base L and the detail Y' (in Y): twice the detail's
    // low-pass added to the base.
    void restore(Plane& Y, const Plane& L) const {
        const std::vector<ll>& wt = chromaWeights(0);
        Plane U = zero();
        for (int r = 5; r <= h - 6; ++r)
            for (int c = 0; c < w; ++c) {
                ll v = 0;
                for (int j = -5; j <= 5; ++j) v += wt[j < 0 ? -j : j] * Y[r + j][c];
                U[r][c] = restoreQuotient(v) & 0xFFFF;
            }
        for (int r = 0; r < h; ++r)
            for (int c = 5; c <= w - 6; ++c) {
                ll v = 0;
                for (int j = -5; j <= 5; ++j) v += wt[j < 0 ? -j : j] * U[r][c + j];
                // A flat detail of 32768 ends as L − 65536 + 2 · 32766 = L − 4. Rows outside the
                // first pass read U = 0, so they clip to 0.
                Y[r][c] = clip(L[r][c] - 65536 + 2 * restoreQuotient(v));
            }
    }

    const rawdev::DemosaicEntry& e_;
    const rawdev::AngleRecord* angles_;
    const Plane& M;
    const int h, w;
};

}  // namespace stagetest
