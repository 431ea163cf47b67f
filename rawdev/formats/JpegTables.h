// Constant tables of baseline JPEG: the zig-zag order and the example
// quantisation and Huffman tables of ITU-T T.81 Annex K.
#pragma once

#include <cstdint>

namespace rawdev {

// Natural (row-major) index of each zig-zag position 0-63 (known to the
// compiler, so that a loop over it becomes fixed moves).
inline constexpr std::uint8_t kJpegZigZag[64] = {
    0,  1,  8,  16, 9,  2,  3,  10, 17, 24, 32, 25, 18, 11, 4,  5,  12, 19, 26, 33, 40, 48,
    41, 34, 27, 20, 13, 6,  7,  14, 21, 28, 35, 42, 49, 56, 57, 50, 43, 36, 29, 22, 15, 23,
    30, 37, 44, 51, 58, 59, 52, 45, 38, 31, 39, 46, 53, 60, 61, 54, 47, 55, 62, 63,
};

// The Annex K luminance and chrominance quantisation tables, in zig-zag order.
extern const std::uint16_t kJpegStdLumaQuant[64];
extern const std::uint16_t kJpegStdChromaQuant[64];

// The Annex K Huffman tables as DHT payloads: 16 code-length counts, then the
// symbol values in code order.
extern const std::uint8_t kJpegStdDcLuma[16 + 12];
extern const std::uint8_t kJpegStdAcLuma[16 + 162];
extern const std::uint8_t kJpegStdDcChroma[16 + 12];
extern const std::uint8_t kJpegStdAcChroma[16 + 162];

// Number of symbols of a DHT payload (the sum of its 16 counts).
std::uint32_t jpegHuffmanSymbolCount(const std::uint8_t* spec);

}  // namespace rawdev
