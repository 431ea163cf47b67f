// The base plane: at each chroma site, the mean of the site and its
// directional estimate; at each green site of the row pairs, the sample.
#include <cstring>
#include <utility>

#include "DemosaicRows.h"

namespace rawdev {
namespace demosaic {

// Base plane row r (32-bit or 64-bit arithmetic I).
template <class I>
void baseRow(const DemosaicPlan& p, std::uint32_t r, std::uint16_t* out) {
    const std::uint32_t w = p.w, columns = siteColumns(w);
    const std::uint16_t* const* m = p.m;
    // A row that is not a site row comes out zero, except on green rows, where each odd column 3,
    // 5, ... carries the mosaic sample unchanged.
    if (!isSiteRow(r, p.h)) {
        std::memset(out, 0, std::size_t(w) * 2);
        if (isGreenRow(r, p.h)) {
            const std::uint16_t* green = m[r];
            for (std::uint32_t j = 0; j < columns; ++j) out[3 + 2 * j] = green[3 + 2 * j];
        }
        return;
    }
    const DemosaicEntry& e = *p.entry;
    const I T1 = e.t1, T2 = e.t2, T3 = e.t3, T4 = e.t4;
    const I K1 = e.k1, K2 = e.k2, K3 = e.k3, K4 = e.k4;
    const I D1 = p.diagonal[0], D2 = p.diagonal[1], D3 = p.diagonal[2], D4 = p.diagonal[3];
    const std::uint16_t* up2 = m[r - 2];
    const std::uint16_t* down2 = m[r + 2];
    // The lanes leave 0 between the sites they make; the rest is cleared.
    std::uint32_t j = sizeof(I) == 4 ? laneForms().baseLanes(p, r, columns, out) : 0;
    std::memset(out, 0, std::size_t(w < 2 ? w : 2) * 2);
    // The test keeps w - 2 - 2j from wrapping when the vector path has reached the end of the row.
    if (2 + 2 * j < w) std::memset(out + 2 + 2 * j, 0, std::size_t(w - 2 - 2 * j) * 2);
    for (; j < columns; ++j) {
        const std::uint32_t c = 2 + 2 * j;
        const Neighbourhood<I> n(m, r, c);
        const I W2 = n.W2, E2 = n.E2, N2 = n.N2, S2 = n.S2, C = n.C;
        // Rules 1-4 on a pair of gradients; false when none applies.
        auto directional = [&](I v, I h, I& H) {
            // The rules are tried in order and the first whose threshold is exceeded wins. With T1
            // 100 and K1 2, v 500 and h 150 give 500 - 300 = 200 > 100, so H is the rounded
            // west/east mean.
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
        // The diagonal-neighbour gradients are tried first. Only when no rule applies are the
        // two-step gradients used, taken through the centre C when x clears both T3 and T4.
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
            // The rounded mean of the four two-step neighbours, (2 x sum + 4) >> 3.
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
        // As with H, the first diagonal rule that holds picks P and Q. When none holds, P equals
        // Q, so the correction H + P - Q reduces to H.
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
        // Example: C 1000, H 1200, P 900 and Q 1000 give clip(1100) = 1100, then (1000 + 1100 + 1)
        // >> 1 = 1050.
        out[c] = static_cast<std::uint16_t>((C + clipI<I>(H + P - Q) + 1) >> 1);
    }
}

template void baseRow<std::int32_t>(const DemosaicPlan& p, std::uint32_t r, std::uint16_t* out);
template void baseRow<std::int64_t>(const DemosaicPlan& p, std::uint32_t r, std::uint16_t* out);

}  // namespace demosaic
}  // namespace rawdev
