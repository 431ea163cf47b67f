// The smoothings of a filter set's result: mode 0 keeps it, mode 1 weighs a
// 7 x 7 neighbourhood, mode 2 a 3 x 3 one; a site on an edge keeps its value.
#include <algorithm>
#include <cstring>

#include "DemosaicRows.h"

namespace rawdev {
namespace demosaic {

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
    // The columns a smoothing does not reach are 0.
    auto edges = [&](std::uint32_t reach) {
        std::memset(out, 0, std::size_t(reach) * 2);
        std::memset(out + w - reach, 0, std::size_t(reach) * 2);
    };
    if (set.smoothMode == 1) {
        // The sum stays within 32 bits: 1024 x 65536 + 1444 x 65535 + 36 x 65535.
        if (h < 7 || w < 7 || r < 3 || r + 3 >= h) {
            std::memset(out, 0, std::size_t(w) * 2);
            return;
        }
        edges(3);
        const std::uint16_t *s3 = S[r - 3], *s2 = S[r - 2], *s1 = S[r - 1], *s0 = S[r], *t1 = S[r + 1],
                            *t2 = S[r + 2], *t3 = S[r + 3];
        const std::uint16_t* const rows[7] = {s3, s2, s1, s0, t1, t2, t3};
        std::uint32_t c = laneForms().smoothMode1Lanes(rows, w, edge, flat, out);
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
    if (h < 3 || w < 3 || r < 1 || r + 1 >= h) {
        std::memset(out, 0, std::size_t(w) * 2);
        return;
    }
    edges(1);
    const std::uint16_t *up = S[r - 1], *mid = S[r], *down = S[r + 1];
    const std::uint16_t* const rows[3] = {up, mid, down};
    std::uint32_t c = laneForms().smoothMode2Lanes(rows, w, edge, flat, out);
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

}  // namespace demosaic
}  // namespace rawdev
