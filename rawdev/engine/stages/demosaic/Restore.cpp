// The luma restored from the blend's base and the low-pass of its detail.
#include <cstring>

#include "DemosaicRows.h"

namespace rawdev {
namespace demosaic {

namespace {

// A pass's low-pass sum v (the weights sum to 256) back to a 16-bit value:
// (v - 128) / 256 up to the mid value 32768 x 256, (v + 128) / 256 above it.
// At and below the mid value this rounds half a step down, so a flat detail
// of 32768 leaves the two passes as 32766 and the luma 4 below its base; the
// pictures developed before depend on these numbers.
inline std::int32_t restoreQuotient(std::int32_t v) { return v <= 8388608 ? (v - 128) / 256 : (v + 128) / 256; }

}  // namespace

// The luma restored on row r: the vertical low-pass of the detail rows
// r - 5 .. r + 5 (0 outside rows 5 .. h-6), then the horizontal one added
// twice to the luma base; the first and last five columns keep the detail.
void restoreRow(const DemosaicPlan& p, std::uint32_t r, const RowRing<std::uint16_t>& detail, const std::uint16_t* l,
                std::uint16_t* U, std::uint16_t* out) {
    const ChromaWeights& cw = kChromaWeights[0];
    const std::uint32_t w = p.w, h = p.h;
    if (h > 10 && r >= 5 && r + 5 < h) {
        const std::uint16_t* y[11];
        for (unsigned j = 0; j < 11; ++j) y[j] = detail[r - 5 + j];
        std::uint32_t c = laneForms().restoreDownLanes(cw, w, y, U);
        for (; c < w; ++c) {
            std::int32_t v = cw.w[0] * std::int32_t(y[5][c]);
            for (unsigned j = 1; j <= 5; ++j) v += cw.w[j] * (std::int32_t(y[5 - j][c]) + y[5 + j][c]);
            U[c] = static_cast<std::uint16_t>(restoreQuotient(v));
        }
    } else {
        std::memset(U, 0, std::size_t(w) * 2);
    }
    // L - 65536 + 2 x the quotient of the sum over U.
    std::uint32_t c = laneForms().restoreAcrossLanes(cw, w, U, l, out);
    for (; c + 5 < w; ++c) {
        std::int32_t v = cw.w[0] * std::int32_t(U[c]);
        for (std::uint32_t j = 1; j <= 5; ++j) v += cw.w[j] * (std::int32_t(U[c - j]) + U[c + j]);
        out[c] = static_cast<std::uint16_t>(clipI(std::int32_t(l[c]) - 65536 + 2 * restoreQuotient(v)));
    }
    // The columns the passes do not reach keep the detail.
    const std::uint16_t* kept = detail[r];
    std::memcpy(out, kept, std::size_t(w < 5 ? w : 5) * 2);
    if (c < w) std::memcpy(out + c, kept + c, std::size_t(w - c) * 2);
}

}  // namespace demosaic
}  // namespace rawdev
