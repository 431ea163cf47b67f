// The Huffman coding of one quantised block, shared by the scan's own bit
// writer (JpegBitWriter, stuffed) and the pieces coded apart from it
// (JpegScanPiece, plain bits): both give the same bits for the same block.
#pragma once

#include <cstdint>

#include <emmintrin.h>

#include "JpegEncoder.h"

namespace rawdev {

namespace jpegblock {

// Bit k of the two words (positions 0-31, 32-63) is set where q[k] is not 0.
inline void nonZeroPositions(const std::int16_t q[64], std::uint32_t out[2]) {
    const __m128i zero = _mm_setzero_si128();
    std::uint32_t zeros[2];
    for (int half = 0; half < 2; ++half) {
        const __m128i* p = reinterpret_cast<const __m128i*>(q + 32 * half);
        const __m128i a = _mm_cmpeq_epi16(_mm_loadu_si128(p), zero);
        const __m128i b = _mm_cmpeq_epi16(_mm_loadu_si128(p + 1), zero);
        const __m128i c = _mm_cmpeq_epi16(_mm_loadu_si128(p + 2), zero);
        const __m128i d = _mm_cmpeq_epi16(_mm_loadu_si128(p + 3), zero);
        zeros[half] = static_cast<std::uint32_t>(_mm_movemask_epi8(_mm_packs_epi16(a, b))) |
                      static_cast<std::uint32_t>(_mm_movemask_epi8(_mm_packs_epi16(c, d))) << 16;
    }
    out[0] = ~zeros[0];
    out[1] = ~zeros[1];
}

// Codes a quantised block (zig-zag order) against previousDc, which becomes
// the block's DC; a chroma block stops after position 61.  out.put(length,
// code, extra length, extra bits) takes a Huffman code and the value bits
// after it (each at most 16 bits).  The coded bits are added to *bitTotal
// when it is given.
template <class Out>
inline Status codeBlock(const JpegHuffmanTable& dcTable, const JpegHuffmanTable& acTable, const std::int16_t q[64],
                        bool chroma, std::int16_t& previousDc, Out& out, std::uint32_t* bitTotal) {
    Status s;

    // DC: the difference to the previous block's quantised DC.
    const std::int32_t d = q[0];
    const auto diff = static_cast<std::int16_t>(d - previousDc);
    previousDc = static_cast<std::int16_t>(d);
    {
        const std::int32_t v = diff;
        const std::uint32_t mag = static_cast<std::uint32_t>(v < 0 ? -v : v);
        const int cat = jpegCategory(mag);
        const JpegHuffmanTable::Code* code = dcTable.find(static_cast<std::uint32_t>(cat));
        if (!code) return kStatusBadArgument;
        const std::uint32_t extra = cat ? static_cast<std::uint32_t>(v < 0 ? v - 1 : v) & ((1u << cat) - 1) : 0;
        if ((s = out.put(code->length, code->code, cat, extra)) != kStatusOk) return s;
        if (bitTotal) *bitTotal += code->length + cat;
    }

    // AC in zig-zag order; a chroma block stops after position 61.  Only the
    // non-zero values are visited, each after the run of zeros before it.
    const int last = chroma ? 61 : 63;
    std::uint32_t nonZero[2];
    nonZeroPositions(q, nonZero);
    if (chroma) nonZero[1] &= 0x3FFFFFFFu;
    nonZero[0] &= ~1u;
    int previous = 0;  // the last position coded
    for (int half = 0; half < 2; ++half) {
        for (std::uint32_t m = nonZero[half]; m; m &= m - 1) {
            const int k = 32 * half + __builtin_ctz(m);
            int run = k - previous - 1;
            previous = k;
            while (run >= 16) {
                const JpegHuffmanTable::Code* zrl = acTable.find(0xF0);
                if (!zrl) return kStatusBadArgument;
                if ((s = out.put(zrl->length, zrl->code, 0, 0)) != kStatusOk) return s;
                if (bitTotal) *bitTotal += zrl->length;
                run -= 16;
            }
            const std::int32_t v = q[k];
            const std::uint32_t mag = static_cast<std::uint32_t>(v < 0 ? -v : v);
            const int cat = jpegCategory(mag);
            const JpegHuffmanTable::Code* code = acTable.find(static_cast<std::uint32_t>(run << 4 | cat));
            if (!code) return kStatusBadArgument;
            if ((s = out.put(code->length, code->code, cat, (v < 0 ? ~mag : mag) & ((1u << cat) - 1))) != kStatusOk)
                return s;
            if (bitTotal) *bitTotal += code->length + cat;
        }
    }
    // Zeros after the last value coded end with an end of block; a chroma
    // block always does.
    if (chroma || previous < last) {
        const JpegHuffmanTable::Code* eob = acTable.find(0x00);
        if (!eob) return kStatusBadArgument;
        if ((s = out.put(eob->length, eob->code, 0, 0)) != kStatusOk) return s;
        if (bitTotal) *bitTotal += eob->length;
    }
    return kStatusOk;
}

}  // namespace jpegblock

}  // namespace rawdev
