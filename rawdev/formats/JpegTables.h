// Constant tables of baseline JPEG: the zig-zag order and the example
// quantisation and Huffman tables of ITU-T T.81 Annex K.
#pragma once

#include <cstdint>

namespace rawdev {

// Natural (row-major) index of each zig-zag position 0-63.
extern const std::uint8_t kJpegZigZag[64];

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
