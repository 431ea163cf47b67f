// Luma, chroma and the chroma filter on a vector of columns at a time.
#include "DemosaicLanes.h"

RAWDEV_LANES_TARGET_BEGIN
namespace rawdev {
namespace demosaic {
namespace RAWDEV_LANES_NS {

// Handles whole vectors of kWidth columns and answers the first column it left, where
// lumaChromaRow's scalar loop resumes. If kWidth were 16, w = 37 would return 32.
std::uint32_t lumaChromaLanes(std::uint32_t w, const std::uint16_t* R, const std::uint16_t* G, const std::uint16_t* B,
                              std::uint16_t* Y, std::uint16_t* Cr, std::uint16_t* Cb) {
    std::uint32_t c = 0;
    const simd::V zero = simd::zero();
    for (; c + kWidth <= w; c += kWidth) {
        const simd::V r = simd::load(R + c), g = simd::load(G + c), b = simd::load(B + c);
        // 77 R + 151 G + 28 B + 128 with the weights' 256 x 32768 added back;
        // at most 65535 after the shift.
        simd::Sums y = simd::constant(256 * 32768 + 128);
        simd::add(y, r, g, simd::weights(77, 151));
        simd::add(y, b, zero, simd::weights(28, 0));
        // The sums are shifted down by 8 and taken back down by 32768 before packing, so that the
        // lane form matches the scalar (... + 128) >> 8, which is capped at 65535.
        const simd::V luma = simd::offsetPack(simd::sub_epi32(simd::srai_epi32(y.lo, 8), simd::set1_epi32(32768)),
                                              simd::sub_epi32(simd::srai_epi32(y.hi, 8), simd::set1_epi32(32768)));
        simd::store(Y + c, luma);
        // (R - Y) x 183 and (B - Y) x 144, from the offset samples.
        const simd::V ys = simd::xorBits(luma, simd::set1_epi16(-32768));
        simd::Sums cr = simd::constant(0), cb = simd::constant(0);
        simd::add(cr, r, ys, simd::weights(183, -183));
        simd::add(cb, b, ys, simd::weights(144, -144));
        simd::store(Cr + c, offsetQuotient(cr));
        simd::store(Cb + c, offsetQuotient(cb));
    }
    return c;
}

// withReach turns the run-time cw.k into the compile-time K, so symmetricSum can be unrolled.
// Columns start at K and stop while K more remain, so every tap c - K .. c + K + kWidth - 1 stays
// inside the row.
std::uint32_t chromaAcrossLanes(const ChromaWeights& cw, std::uint32_t w, const std::uint16_t* P, std::uint16_t* W) {
    const SymmetricWeights sw(cw);
    return withReach(cw, cw.k, [&](auto reach) {
        constexpr unsigned K = decltype(reach)::value;
        std::uint32_t c = K;
        for (; c + kWidth + K <= w; c += kWidth)
            simd::store(W + c, offsetQuotient(symmetricSum<K>(sw, [&](int j) { return P + c + j; })));
        return c;
    });
}

std::uint32_t chromaDownLanes(const ChromaWeights& cw, std::uint32_t w, const std::uint16_t* const* rowsAt,
                              std::uint16_t* out) {
    const SymmetricWeights sw(cw);
    return withReach(cw, 0, [&](auto reach) {
        constexpr unsigned K = decltype(reach)::value;
        // Copies the 2K + 1 row pointers so the lambda can index them as rows[K + j] for j = -K ..
        // K.
        const std::uint16_t* rows[2 * K + 1];
        for (unsigned j = 0; j <= 2 * K; ++j) rows[j] = rowsAt[j];
        std::uint32_t c = 0;
        for (; c + kWidth <= w; c += kWidth)
            simd::store(out + c, offsetQuotient(symmetricSum<K>(sw, [&](int j) { return rows[int(K) + j] + c; })));
        return c;
    });
}

}  // namespace RAWDEV_LANES_NS
}  // namespace demosaic
}  // namespace rawdev
RAWDEV_LANES_TARGET_END
