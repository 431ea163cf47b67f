// Luma and chroma of the filled colour rows, and the low-pass filter of the
// chroma planes.
#include <algorithm>
#include <cstring>

#include "DemosaicRows.h"

namespace rawdev {
namespace demosaic {

const ChromaWeights kChromaWeights[3] = {
    {5, {44, 41, 32, 20, 11, 2, 0}},
    {5, {24, 24, 23, 23, 23, 23, 0}},
    {6, {24, 23, 22, 21, 19, 17, 14}},
};

// Luma and chroma of a row of red, green and blue.
void lumaChromaRow(std::uint32_t w, const std::uint16_t* R, const std::uint16_t* G, const std::uint16_t* B,
                   std::uint16_t* Y, std::uint16_t* Cr, std::uint16_t* Cb) {
    std::uint32_t c = laneForms().lumaChromaLanes(w, R, G, B, Y, Cr, Cb);
    for (; c < w; ++c) {
        const std::int32_t red = R[c], green = G[c], blue = B[c];
        const std::int32_t y = std::min(65535, (77 * red + 151 * green + 28 * blue + 128) >> 8);
        Y[c] = static_cast<std::uint16_t>(y);
        Cr[c] = static_cast<std::uint16_t>(clipI(div256((red - y) * 183) + 32768));
        Cb[c] = static_cast<std::uint16_t>(clipI(div256((blue - y) * 144) + 32768));
    }
}

// The chroma filter's horizontal pass of one row into W (0 outside columns
// k .. w-1-k).  Sums of at most 256 x 65536: 32 bits.
void chromaAcross(const ChromaWeights& cw, std::uint32_t w, const std::uint16_t* P, std::uint16_t* W) {
    const std::uint32_t k = cw.k;
    if (w <= 2 * k) {
        std::memset(W, 0, std::size_t(w) * 2);
        return;
    }
    std::memset(W, 0, std::size_t(k) * 2);
    std::memset(W + w - k, 0, std::size_t(k) * 2);
    std::uint32_t c = laneForms().chromaAcrossLanes(cw, w, P, W);
    for (; c + k < w; ++c) {
        std::int32_t sum = cw.w[0] * (std::int32_t(P[c]) - 32768);
        for (std::uint32_t j = 1; j <= k; ++j) sum += cw.w[j] * (std::int32_t(P[c - j]) + P[c + j] - 65536);
        W[c] = static_cast<std::uint16_t>(clipI(div256(sum) + 32768));
    }
}

// Its vertical pass for row r (k <= r < h - k) from rows r - k .. r + k of W.
void chromaDown(const ChromaWeights& cw, std::uint32_t w, std::uint32_t r, const RowRing<std::uint16_t>& W,
                std::uint16_t* out) {
    const std::uint32_t k = cw.k;
    const std::uint16_t* rowsAt[13];
    for (std::uint32_t j = 0; j <= 2 * k; ++j) rowsAt[j] = W[r - k + j];
    std::uint32_t c = laneForms().chromaDownLanes(cw, w, rowsAt, out);
    for (; c < w; ++c) {
        std::int32_t sum = cw.w[0] * (std::int32_t(rowsAt[k][c]) - 32768);
        for (std::uint32_t j = 1; j <= k; ++j)
            sum += cw.w[j] * (std::int32_t(rowsAt[k - j][c]) + rowsAt[k + j][c] - 65536);
        out[c] = static_cast<std::uint16_t>(clipI(div256(sum) + 32768));
    }
}

}  // namespace demosaic
}  // namespace rawdev
