// The fills: the green plane at the sample sites, red and blue from the
// estimates of their sites, then the blanks of each plane from their four
// neighbours.
#include <cstring>
#include <initializer_list>

#include "DemosaicRows.h"

namespace rawdev {
namespace demosaic {

namespace {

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

}  // namespace

// Row r of the three colour planes (0 red, 1 green, 2 blue) as the fills of
// the sample sites leave them: the blanks still 0.  scratch: two rows.
void fillRows(const DemosaicPlan& p, std::uint32_t r, std::uint16_t* const out[3], std::uint16_t* scratch) {
    const std::uint32_t w = p.w, h = p.h;
    const std::uint16_t* const* m = p.m;
    // Green: on a site row the mean of the diagonal neighbours at the
    // columns 2, 4, ... 2 x columns, on a green row the samples at 3, 5, ...
    // 2 x columns + 1; 0 elsewhere.
    {
        std::uint16_t* G = out[1];
        const std::uint32_t columns = siteColumns(w);
        const bool site = isSiteRow(r, h);
        if (columns == 0 || !(site || isGreenRow(r, h))) {
            std::memset(G, 0, std::size_t(w) * 2);
        } else {
            const std::uint32_t last = 2 * columns + (site ? 0 : 1);
            G[0] = G[1] = 0;
            const std::uint32_t x = laneForms().fillGreenLanes(m, r, site, last, G);
            std::memset(G + x, 0, std::size_t(w - x) * 2);
            const std::uint16_t *up = m[r - 1], *down = m[r + 1];
            for (std::uint32_t c = x + (site ? 0 : 1); c <= last; c += 2)
                G[c] = site ? static_cast<std::uint16_t>(
                                  (std::int32_t(up[c - 1]) + up[c + 1] + down[c - 1] + down[c + 1] + 2) >> 2)
                            : m[r][c];
        }
    }
    // Red and blue: blocks of four rows from row 8 while R0 + 8 < h, four
    // columns from 8 while C0 + 8 < w.
    const std::uint32_t blocks = h > 16 ? (h - 16 + 3) / 4 : 0;
    if (r < 8 || (r - 8) / 4 >= blocks || w <= 16) {
        for (unsigned plane : {0u, 2u}) std::memset(out[plane], 0, std::size_t(w) * 2);
        return;
    }
    const std::uint32_t dr = (r - 8) % 4, end = 8 + 4 * ((w - 16 + 3) / 4);
    // The estimates of the row's sites: at the other chroma's sites (even
    // columns) on rows 0 and 2 of a block, at the green sites (odd columns;
    // main, anti) on rows 1 and 3.
    std::uint16_t* first = scratch;
    std::uint16_t* second = scratch + w;
    std::uint32_t c = laneForms().fillEstimateLanes(m, r, 8 + dr % 2, end, dr % 2 == 0, first, second);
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
        // The lanes make whole blocks; the rest of the row is cleared.
        std::memset(P, 0, 8 * 2);
        std::uint32_t C0 = laneForms().fillPlaneLanes(from, at, end, P);
        std::memset(P + C0, 0, std::size_t(w - C0) * 2);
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
    const std::uint32_t rows = h < 5 ? 0 : (h - 3) >> 1;  // blank rows r = 3, 5, ...; each fills r - 1 and r
    if (w < 5 || (r % 2 == 0 ? (r < 2 || (r - 2) / 2 >= rows) : (r < 3 || (r - 3) / 2 >= rows))) {
        std::memcpy(out, row, std::size_t(w) * 2);
        return;
    }
    // The lanes make every column of theirs; the rest starts as the row.
    const std::uint32_t x0 = laneForms().blankLanes(r, w, above, row, below, out);
    std::memcpy(out, row, 2 * 2);
    std::memcpy(out + x0, row + x0, std::size_t(w - x0) * 2);
    if (r % 2 == 0) {
        for (std::uint32_t c = x0; c + 2 < w; c += 2)
            out[c + 1] =
                static_cast<std::uint16_t>((std::int32_t(row[c]) + row[c + 2] + above[c + 1] + below[c + 1] + 2) >> 2);
    } else {
        for (std::uint32_t c = x0; c + 2 < w; c += 2)
            out[c] = static_cast<std::uint16_t>((std::int32_t(row[c - 1]) + row[c + 1] + above[c] + below[c] + 2) >> 2);
    }
}

}  // namespace demosaic
}  // namespace rawdev
