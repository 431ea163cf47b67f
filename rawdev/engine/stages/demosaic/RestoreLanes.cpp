// The restore's two passes on a vector of columns at a time.
#include "DemosaicLanes.h"

RAWDEV_LANES_TARGET_BEGIN
namespace rawdev {
namespace demosaic {
namespace RAWDEV_LANES_NS {

// Only the reach of 5 has a lane form. Answering 0 for any other k leaves the whole row to
// restoreRow's scalar loop.
std::uint32_t restoreDownLanes(const ChromaWeights& cw, std::uint32_t w, const std::uint16_t* const y[11],
                               std::uint16_t* U) {
    if (cw.k != 5) return 0;
    const SymmetricWeights sw(cw);
    const std::uint16_t* rows[11];
    for (unsigned j = 0; j < 11; ++j) rows[j] = y[j];
    std::uint32_t c = 0;
    for (; c + kWidth <= w; c += kWidth) {
        const Lanes q = restoreLanes(symmetricSum<5>(sw, [&](int j) { return rows[5 + j] + c; }));
        simd::store(U + c, simd::offsetPack(q.lo, q.hi));
    }
    return c;
}

std::uint32_t restoreAcrossLanes(const ChromaWeights& cw, std::uint32_t w, const std::uint16_t* U,
                                 const std::uint16_t* l, std::uint16_t* out) {
    // Answering 5 for another reach makes the caller's scalar loop start at column 5, the first
    // one the horizontal window fits around.
    if (cw.k != 5) return 5;
    const SymmetricWeights sw(cw);
    std::uint32_t c = 5;
    // Stops while five columns remain past the vector, so the right-hand taps of symmetricSum stay
    // inside U.
    for (; c + kWidth + 5 <= w; c += kWidth) {
        const simd::Sums s = symmetricSum<5>(sw, [&](int j) { return U + c + j; });
        const simd::Sums base = simd::widen(simd::loadRaw(l + c));
        const Lanes q = restoreLanes(s);
        // The base plus twice the quotient, as restoreRow's scalar loop forms it, clipped to 16
        // bits.
        simd::store(out + c, simd::clipTo16(simd::add_epi32(base.lo, simd::slli_epi32(q.lo, 1)),
                                            simd::add_epi32(base.hi, simd::slli_epi32(q.hi, 1))));
    }
    return c;
}

}  // namespace RAWDEV_LANES_NS
}  // namespace demosaic
}  // namespace rawdev
RAWDEV_LANES_TARGET_END
