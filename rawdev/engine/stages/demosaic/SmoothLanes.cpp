// The smoothings on a vector of columns at a time.
#include "DemosaicLanes.h"

RAWDEV_LANES_TARGET_BEGIN
namespace rawdev {
namespace demosaic {
namespace RAWDEV_LANES_NS {

namespace {

// The smoothing's edge test on a vector of sites: all ones where the centre C
// keeps its value.
inline simd::V smoothEdges(simd::V C, simd::V L, simd::V R, simd::V U, simd::V D, std::int32_t edge,
                           std::int32_t flat) {
    // edge and flat are narrowed to 16-bit lanes, so the comparisons match the scalar test only
    // for thresholds that fit in a short.
    const simd::V e = simd::set1_epi16(static_cast<short>(edge)), f = simd::set1_epi16(static_cast<short>(flat));
    const simd::V dl = simd::absDiff(L, C), dr = simd::absDiff(R, C), du = simd::absDiff(U, C),
                  dd = simd::absDiff(D, C);
    // across and along mark lanes whose horizontal or vertical differences are both at most flat.
    // calmAlong and calmAcross mark lanes whose differences are both at most edge.
    const simd::V across = simd::andBits(simd::atMost(dl, f), simd::atMost(dr, f));
    const simd::V along = simd::andBits(simd::atMost(du, f), simd::atMost(dd, f));
    const simd::V calmAlong = simd::andBits(simd::atMost(du, e), simd::atMost(dd, e));
    const simd::V calmAcross = simd::andBits(simd::atMost(dl, e), simd::atMost(dr, e));
    // Reproduces isEdge: a vertical step above edge with a flat row, or a horizontal step with a
    // flat column. For example, with C = 1000, U = 1500, D = 1000, L = 1005, R = 998, edge = 200
    // and flat = 10, du = 500 is above edge while dl = 5 and dr = 2 are flat, so the lane keeps C.
    return simd::orBits(simd::andNotBits(calmAlong, across), simd::andNotBits(calmAcross, along));
}

}  // namespace

// Starts at column 3 and stops while three columns remain past the vector, matching the scalar
// loop's bounds, and answers where that loop resumes.
std::uint32_t smoothMode1Lanes(const std::uint16_t* const rows[7], std::uint32_t w, std::int32_t edge,
                               std::int32_t flat, std::uint16_t* out) {
    const std::uint16_t *s3 = rows[0], *s2 = rows[1], *s1 = rows[2], *s0 = rows[3], *t1 = rows[4], *t2 = rows[5],
                        *t3 = rows[6];
    std::uint32_t c = 3;
    for (; c + kWidth + 3 <= w; c += kWidth) {
        const simd::V C = simd::loadRaw(s0 + c);
        const simd::V edgeMask = smoothEdges(C, simd::loadRaw(s0 + c - 1), simd::loadRaw(s0 + c + 1),
                                             simd::loadRaw(s1 + c), simd::loadRaw(t1 + c), edge, flat);
        // The weights sum to 2048: 1024 + 2048 x 32768 added back.
        simd::Sums v = simd::constant(1024 + 2048 * 32768);
        using simd::load;
        simd::add(v, load(s0 + c - 1), load(s0 + c + 1), simd::weights(361, 361));
        simd::add(v, load(s1 + c), load(t1 + c), simd::weights(361, 361));
        // The seventeen taps go in pairs into nine products, so the last one takes a zero partner.
        simd::add(v, load(s0 + c), load(s3 + c), simd::weights(1024, 9));
        simd::add(v, load(t3 + c), load(s0 + c - 3), simd::weights(9, 9));
        simd::add(v, load(s0 + c + 3), load(s2 + c - 1), simd::weights(9, -57));
        simd::add(v, load(s2 + c + 1), load(t2 + c - 1), simd::weights(-57, -57));
        simd::add(v, load(t2 + c + 1), load(s1 + c - 2), simd::weights(-57, -57));
        simd::add(v, load(s1 + c + 2), load(t1 + c - 2), simd::weights(-57, -57));
        simd::add(v, load(t1 + c + 2), simd::zero(), simd::weights(-57, 0));
        // Shifting by 11 divides by 2048. clipTo16 bounds the result the way the scalar code's v
        // <= 0 ? 0 : min(65535, ...) does.
        const simd::V smoothed = simd::clipTo16(simd::srai_epi32(v.lo, 11), simd::srai_epi32(v.hi, 11));
        // Lanes the edge test marked keep their centre; the rest take the smoothed value.
        simd::store(out + c, simd::select(edgeMask, C, smoothed));
    }
    return c;
}

std::uint32_t smoothMode2Lanes(const std::uint16_t* const rows[3], std::uint32_t w, std::int32_t edge,
                               std::int32_t flat, std::uint16_t* out) {
    const std::uint16_t *up = rows[0], *mid = rows[1], *down = rows[2];
    std::uint32_t c = 1;
    for (; c + kWidth + 1 <= w; c += kWidth) {
        const simd::V C = simd::loadRaw(mid + c);
        const simd::V edgeMask = smoothEdges(C, simd::loadRaw(mid + c - 1), simd::loadRaw(mid + c + 1),
                                             simd::loadRaw(up + c), simd::loadRaw(down + c), edge, flat);
        // The weights sum to 16: 8 + 16 x 32768 added back.
        simd::Sums v = simd::constant(8 + 16 * 32768);
        using simd::load;
        // The weights are 4 for the centre, 2 for each of its four neighbours and 1 for each
        // diagonal, summing to 16. The 8 in the constant rounds the shift by 4 as the scalar + 8
        // does.
        simd::add(v, load(mid + c), load(mid + c - 1), simd::weights(4, 2));
        simd::add(v, load(mid + c + 1), load(up + c), simd::weights(2, 2));
        simd::add(v, load(down + c), load(up + c - 1), simd::weights(2, 1));
        simd::add(v, load(up + c + 1), load(down + c - 1), simd::weights(1, 1));
        simd::add(v, load(down + c + 1), simd::zero(), simd::weights(1, 0));
        const simd::V smoothed = simd::clipTo16(simd::srai_epi32(v.lo, 4), simd::srai_epi32(v.hi, 4));
        simd::store(out + c, simd::select(edgeMask, C, smoothed));
    }
    return c;
}

}  // namespace RAWDEV_LANES_NS
}  // namespace demosaic
}  // namespace rawdev
RAWDEV_LANES_TARGET_END
