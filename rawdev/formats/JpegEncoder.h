// Baseline sequential JPEG encoding with Huffman coding (8-bit samples, three
// interleaved components Y, Cb, Cr; Cb and Cr sampled 1 x 1, Y 1 or 2 each way).
//
// JpegBitWriter stuffs and buffers the entropy-coded bytes, JpegHuffmanTable
// holds the codes of one table, JpegComponentCoder transforms, quantises and
// codes the blocks of one component, and JpegEncoder walks the MCUs of a scan.
// JpegMarkerWriter (JpegMarkerWriter.h) holds the tables and drives them.
// JpegScanPiece (JpegScanPiece.h) codes a run of MCUs on a thread of its own,
// which JpegEncoder joins into the scan in order.
#pragma once

#include <cstddef>
#include <cstdint>

#include "FastDivide.h"
#include "FormatStream.h"

namespace rawdev {

class JpegScanPiece;
class YccImage;

// Frame of a coefficient scan: size and luma sampling.
struct JpegFrame {
    std::uint32_t width;
    std::uint32_t height;
    std::uint16_t h;
    std::uint16_t v;
};

// Forward DCT of an 8 x 8 block of samples (rows of 8), level-shifted by -128,
// with the accurate integer method; the 64 results at the scale of T.81
// Annex A, in natural order.  The plain path is the reference; the lanes
// path (SSE2) gives the same values, and jpegForwardDct takes it while the
// vector paths are on.
void jpegForwardDct(const std::uint8_t samples[64], std::int16_t out[64]);
void jpegForwardDctPlain(const std::uint8_t samples[64], std::int16_t out[64]);
void jpegForwardDctLanes(const std::uint8_t samples[64], std::int16_t out[64]);
// The same for a block in place in a plane: 8 rows of 8 samples, `stride`
// bytes apart.
void jpegForwardDctLanes(const std::uint8_t* rows, std::size_t stride, std::int16_t out[64]);

// Whether the transform and the quantisation take their SSE2 paths (on at
// start); off selects the plain ones, for comparison.  Any thread may set it
// between encodings.
void setJpegVectorPaths(bool on);
bool jpegVectorPaths();

// Quantises coefficient c with table value q: the nearest integer of c / q,
// halves away from zero.
std::int32_t jpegQuantise(std::int32_t c, std::uint32_t q);

// Bit length of a magnitude (0 for 0, 1 for 1, 2 for 2-3, ...).
int jpegCategory(std::uint32_t magnitude);

class JpegBitWriter {
public:
    explicit JpegBitWriter(FormatStream* stream);
    ~JpegBitWriter();
    JpegBitWriter(const JpegBitWriter&) = delete;
    JpegBitWriter& operator=(const JpegBitWriter&) = delete;

    // Appends the low count (0-16) bits of value; every 0xFF byte is followed
    // by a stuffed 0x00.
    Status putBits(int count, std::uint32_t value) {
        if (count <= 0) return kStatusOk;
        value &= (1u << count) - 1;
        acc_ |= value << (32 - pending_ - count);
        pending_ += count;
        return pending_ >= 8 ? putWholeBytes() : kStatusOk;
    }
    // A Huffman code and the value bits after it (each 0-16 bits).
    Status put(int length, std::uint32_t code, int extraLength, std::uint32_t extra) {
        const Status s = putBits(length, code);
        return s == kStatusOk ? putBits(extraLength, extra) : s;
    }
    // Appends `count` bits held first bit first in bytes (the high bit of a
    // byte first), wherever the bits written so far end, with the stuffing
    // done on the bytes they make.
    Status putBitString(const std::uint8_t* bytes, std::uint64_t count);
    // Completes pending bits with 1-bits up to a byte boundary.
    Status padToByte();
    // A marker (0xFF, code) on a byte boundary, without stuffing.
    Status putMarker(std::uint8_t code);
    // Pads pending bits into one more byte and writes the buffer out.
    Status flush();

    std::uint32_t capacity() const { return capacity_; }
    int pendingBits() const { return pending_; }

private:
    Status putByte(std::uint8_t b);
    // Writes the buffer out.
    Status drain();
    // Moves the whole bytes of the pending bits to the buffer.
    Status putWholeBytes();

    FormatStream* stream_;
    std::uint32_t acc_ = 0;      // pending bits, left-aligned
    int pending_ = 0;
    std::uint8_t* buffer_;
    std::uint32_t fill_ = 0;
    std::uint32_t capacity_ = 0;
    bool heap_ = false;
    std::uint8_t local_[128];
};

class JpegHuffmanTable {
public:
    struct Code {
        std::uint16_t code;
        std::uint16_t length;   // 0: the symbol is not in the table
    };

    JpegHuffmanTable() = default;
    ~JpegHuffmanTable() { release(); }
    JpegHuffmanTable(const JpegHuffmanTable&) = delete;
    JpegHuffmanTable& operator=(const JpegHuffmanTable&) = delete;

    // Canonical codes (T.81 Annex C) from a DHT payload.
    Status build(const std::uint8_t* spec);
    void release();

    std::uint32_t size() const { return size_; }
    // The code of a symbol, or null when the table has none for it.
    const Code* find(std::uint32_t symbol) const {
        return symbol < size_ && codes_[symbol].length ? &codes_[symbol] : nullptr;
    }

private:
    std::uint32_t size_ = 0;
    Code* codes_ = nullptr;
};

class JpegComponentCoder {
public:
    Status setTables(const std::uint8_t* dcSpec, const std::uint8_t* acSpec);
    // 64 values in zig-zag order (1-255), kept by pointer.
    void setQuantTable(const std::uint16_t* table);
    const std::uint16_t* quantTable() const { return quant_; }
    const JpegHuffmanTable& dcTable() const { return dc_; }
    const JpegHuffmanTable& acTable() const { return ac_; }
    void setPreviousDc(std::int16_t dc) { previousDc_ = dc; }
    std::int16_t previousDc() const { return previousDc_; }
    std::uint32_t bitTotal() const { return bits_; }
    void resetBitTotal() { bits_ = 0; }

    // A block of 64 samples (rows of 8): transformed, quantised and coded.
    Status encodeSamples(const std::uint8_t samples[64], JpegBitWriter& out);
    // The same for a chroma block: zig-zag positions 62 and 63 are not coded.
    Status encodeChromaSamples(const std::uint8_t samples[64], JpegBitWriter& out);
    // 64 DCT coefficients in natural order, quantised and coded; the coded
    // bits are counted.
    Status encodeCoefficients(const std::int16_t coefficients[64], JpegBitWriter& out);
    Status encodeChromaCoefficients(const std::int16_t coefficients[64], JpegBitWriter& out);

    // 64 DCT coefficients in natural order, quantised as jpegQuantise does,
    // into zig-zag order.  Reads only the table: blocks may be quantised on
    // several threads at once.  quantise takes the lanes path (SSE2, the
    // same values) while the vector paths are on.
    void quantise(const std::int16_t coefficients[64], std::int16_t out[64]) const {
        if (jpegVectorPaths())
            quantiseLanes(coefficients, out);
        else
            quantisePlain(coefficients, out);
    }
    void quantisePlain(const std::int16_t coefficients[64], std::int16_t out[64]) const;
    void quantiseLanes(const std::int16_t coefficients[64], std::int16_t out[64]) const;
    // Codes a quantised block (zig-zag order) against the previous block's
    // DC; a chroma block stops after position 61.
    Status codeQuantised(const std::int16_t quantised[64], JpegBitWriter& out, bool chroma, bool count);

private:
    Status encodeBlock(const std::int16_t coefficients[64], JpegBitWriter& out, bool chroma, bool count);

    JpegHuffmanTable dc_;
    JpegHuffmanTable ac_;
    const std::uint8_t* dcSpec_ = nullptr;
    const std::uint8_t* acSpec_ = nullptr;
    // The lanes path's reciprocals of the table (no table value above 255).
    void prepareLanes();

    const std::uint16_t* quant_ = nullptr;
    UnsignedDivider divide_[64];  // by the table's values
    // Per coefficient in natural order: dividend factor, reciprocal, factor
    // of the final shift, half the table value (see JpegEncoderLanes.cpp).
    struct Lanes {
        std::uint16_t pre[64], reciprocal[64], post[64], half[64];
    } lanes_{};
    bool lanesUsable_ = false;
    std::int16_t previousDc_ = 0;
    std::uint32_t bits_ = 0;
};

class JpegEncoder {
public:
    explicit JpegEncoder(FormatStream* stream);
    ~JpegEncoder();
    JpegEncoder(const JpegEncoder&) = delete;
    JpegEncoder& operator=(const JpegEncoder&) = delete;

    // n fresh coders (empty tables, DC predictor 0).
    Status setComponentCount(std::uint16_t n);
    std::uint16_t componentCount() const { return count_; }
    JpegComponentCoder* coder(std::uint32_t i) { return count_ ? &coders_[i % count_] : nullptr; }
    const JpegComponentCoder* coder(std::uint32_t i) const { return count_ ? &coders_[i % count_] : nullptr; }
    void setRestartInterval(std::uint16_t n) { restartInterval_ = n; }

    // The MCU rows of a whole image or one strip; the DC predictors, the bit
    // buffer and the restart numbering run on from the previous call.
    Status encodeScan(const YccImage* image);

    // encodeScan in two halves.  transformStrip turns a strip of one MCU row
    // into quantised blocks, MCU by MCU (h x v luma blocks, then Cb and Cr,
    // 64 values each in zig-zag order); it changes nothing in the encoder,
    // so strips may be transformed on several threads at once.  codeStrip
    // then codes those blocks as encodeScan codes the strip.
    static std::size_t stripValues(std::int32_t width, std::uint16_t h, std::uint16_t v);
    Status transformStrip(const YccImage* strip, std::int16_t* blocks) const;
    Status codeStrip(const std::int16_t* blocks, std::int32_t width, std::uint16_t h, std::uint16_t v);
    // Codes a piece (JpegScanPiece::code) after what is coded so far: its
    // first MCU against the DC predictors here, then its bits; the
    // predictors then hold the piece's last DCs.  Pieces carry no restarts:
    // kStatusBadState with a restart interval set.
    Status joinPiece(const JpegScanPiece& piece);
    // The scan from ready DCT coefficients (no restarts).
    Status encodeCoefficientScan(const std::int16_t* coefficients, const JpegFrame* frame);
    // Completes the scan: the last bits and the buffer go to the stream.
    Status flush();

    std::uint16_t nextRestartNumber() const { return restartNumber_; }

private:
    Status beginMcu();
    // The quantised blocks of MCU (mx, my) of an image.
    void transformMcu(const YccImage* image, std::int32_t mx, std::int32_t my, std::int16_t* blocks) const;
    // Codes one MCU's quantised blocks; the restart interval ends after
    // MCU column mx.
    Status codeMcu(const std::int16_t* blocks, std::int32_t lumaBlocks, std::int32_t mx);

    JpegBitWriter bits_;
    std::uint16_t count_ = 0;
    JpegComponentCoder* coders_ = nullptr;
    std::uint16_t restartInterval_ = 0;
    std::uint16_t restartNumber_ = 0;
    // A restart interval ended; its marker is written before the next MCU,
    // so that a scan never ends with a restart marker.
    bool restartDue_ = false;
};

}  // namespace rawdev
