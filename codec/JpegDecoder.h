// Baseline sequential JPEG (SOF0, 8-bit, Huffman) into YccImage planes.
//
// `readHeader` loads the frame and tables through the format layer's header
// parser (start check, SOF0, DHT, DQT, DRI), stopping at SOS.  Decoding
// starts a scan: the SOS header, direct-lookup Huffman tables, a bit reader
// over the stream; then MCU rows are decoded (entropy decoding, the accurate
// integer inverse DCT, samples clamped, blocks across the picture's edge
// clipped), all at once (`decodeAll`) or in bands of whole MCU rows
// (`decodeRows`).  One or three components; with three, chroma has factors
// 1 x 1 and luma 1 or 2 in each direction.  A one-component frame decodes
// 8 x 8 blocks into the luma plane of a 2 x 2 image with chroma 128.
// Nothing is sized by the frame before the data is known to be long enough
// for it: every block takes two bits at least, and a frame whose blocks the
// bytes from SOS on cannot hold is kBadHuffmanCode (data cut short) when
// decoding starts.
//
// The outputs decodeToRaster, decodeToDib and decodeTo32 decode bands of 16
// rows and convert each (centred chroma, coefficients 0.299, 0.587, 0.114).
//
// Life cycle: constructed over a stream (not owned) -> readHeader ->
// decoding (a scan lives from the first decode call to the last band or a
// failure) -> freeTables.  One thread at a time.
#pragma once

#include <cstdint>
#include <memory>

#include "CodecStatus.h"
#include "CodecStream.h"
#include "RgbRaster.h"
#include "YccImage.h"
#include "rawdev/formats/JpegHeaderParser.h"

namespace codec {

class CodecConverter;

// A direct-lookup Huffman table: 2^maxLength entries {symbol, code length},
// length 0 for a bit pattern that starts no code.
struct HuffmanLookup {
    std::uint16_t maxLength = 0;
    std::unique_ptr<std::uint8_t[]> entries;
    // kBadHuffmanTable for a table without codes or with more codes than
    // its lengths allow; kNoMemory.
    CodecStatus build(const rawdev::ParsedHuffmanTable& table);
};

// Entropy-coded bytes through a buffer of up to 16 KB (halved down to 256
// bytes when memory is short, else 128 bytes inside the reader), stuffed
// zero bytes dropped.  A marker in the data is kept aside and zero bits are
// delivered after it (and after the stream's end) for lookahead only: data
// that ends inside a code or a value, before a marker or without one, is
// kBadHuffmanCode.
class JpegBitReader {
public:
    explicit JpegBitReader(CodecStream* stream);
    ~JpegBitReader();
    JpegBitReader(const JpegBitReader&) = delete;
    JpegBitReader& operator=(const JpegBitReader&) = delete;

    // At least n (at most 25) bits held; kEndOfData when the data ends
    // before them (without a marker).
    CodecStatus fill(int n);
    // The next n bits without using them (fill first).
    std::uint32_t peek(int n) const { return (accumulator_ >> (bits_ - n)) & ((1u << n) - 1); }
    // Uses n held bits; kBadHuffmanCode when they reach past the data's end
    // (a marker or the stream's end).
    CodecStatus skip(int n);
    // fill, peek and skip.
    CodecStatus read(int n, std::uint32_t* value);
    // Drops the held bits and finds the next marker (the second byte), from
    // the one already met or by reading on; kBadHuffmanCode when none comes.
    CodecStatus nextMarker(std::uint8_t* marker);
    std::uint32_t bufferSize() const { return size_; }

private:
    CodecStatus rawByte(std::uint8_t* b);

    CodecStream* stream_;
    std::uint32_t accumulator_ = 0;
    int bits_ = 0;
    int padding_ = 0;            // zero bits after a marker or the data's end
    bool ended_ = false;         // the stream ran out
    std::uint8_t marker_ = 0;    // a marker met in the data, 0 when none
    std::uint32_t position_ = 0, count_ = 0, size_ = 0;
    std::uint8_t* buffer_ = nullptr;
    bool ownBuffer_ = false;
    std::uint8_t inner_[128];
};

struct JpegComponentDecoder {
    HuffmanLookup dc, ac;
    const rawdev::ParsedHuffmanTable* dcTable = nullptr;
    const rawdev::ParsedHuffmanTable* acTable = nullptr;
    const std::uint16_t* quant = nullptr;
    std::int16_t predictor = 0;
    int plane = 0;   // 0 luma, 1 Cb, 2 Cr
};

struct JpegScan {
    explicit JpegScan(CodecStream* stream) : reader(stream) {}
    JpegComponentDecoder components[3];
    int count = 0;
    std::uint16_t restartInterval = 0;
    std::uint16_t mcusSinceRestart = 0;
    std::uint16_t nextRestart = 0;
    JpegBitReader reader;
    std::uint8_t planeOf[3] = {0, 1, 2};   // scan component -> plane
    std::uint32_t mcuRowsDone = 0;
    std::uint32_t mcuRows = 0;
};

// The layout of a caller's 32-bit pixel buffer (4 bytes a pixel, 0, R, G, B).
struct PixelFormat32 {
    std::uint32_t bitsPerPixel;   // 32; anything else is refused
    std::int32_t stride;          // bytes a row, at least 4 x width
};

class JpegDecoder {
public:
    explicit JpegDecoder(CodecStream* stream);
    ~JpegDecoder();
    JpegDecoder(const JpegDecoder&) = delete;
    JpegDecoder& operator=(const JpegDecoder&) = delete;

    CodecStatus readHeader();
    CodecStatus checkStart();
    CodecStatus handleMarker(std::uint16_t marker);
    CodecStatus decodeAll(YccImagePtr& out);
    CodecStatus decodeRows(YccImagePtr& out, std::int32_t maximumRows);
    void freeTables();
    // One plane byte per component (0 Y, 1 Cb, 2 Cr), checked when decoding starts.
    void setComponentOrder(const std::uint8_t order[3]);
    CodecStatus decodeToRaster(RgbRasterPtr& out);
    // A 40-byte BITMAPINFOHEADER, then bottom-up B, G, R rows, stride a
    // multiple of 4; kBadArgument when `size` cannot hold them.
    CodecStatus decodeToDib(std::uint8_t* buffer, std::uint32_t size);
    // Rows of 0, R, G, B pixels top-down in a caller's buffer of `size` bytes.
    CodecStatus decodeTo32(const PixelFormat32* format, std::uint8_t* buffer, std::uint32_t size);

    std::uint16_t width() const { return parser_.frameWidth(); }
    std::uint16_t height() const { return parser_.frameHeight(); }
    int componentCount() const { return parser_.componentCount(); }
    bool decoding() const { return scan_ != nullptr; }

private:
    CodecStatus startScan();
    void endScan() { scan_.reset(); }
    // kBadHuffmanCode when the data after SOS is too short for the frame's
    // blocks, whatever they hold.
    CodecStatus checkDataFills() const;
    CodecStatus newImage(std::int32_t rows, YccImagePtr& out) const;
    CodecStatus decodeMcuRows(YccImage& image, std::uint32_t mcuRows);
    CodecStatus decodeBlock(JpegComponentDecoder& c, std::int32_t* coefficients);
    CodecStatus decodeSymbol(const HuffmanLookup& table, std::uint8_t* symbol);
    CodecStatus restart();
    // Decodes the scan the caller started, band by band, into the converter's target.
    CodecStatus convertBands(CodecConverter& converter);
    // MCU factors: the frame's for three components, 1 x 1 for one.
    int mcuH() const { return parser_.componentCount() == 3 ? parser_.maxHSampling() : 1; }
    int mcuV() const { return parser_.componentCount() == 3 ? parser_.maxVSampling() : 1; }
    std::uint16_t imageH() const { return parser_.componentCount() == 3 ? parser_.maxHSampling() : 2; }
    std::uint16_t imageV() const { return parser_.componentCount() == 3 ? parser_.maxVSampling() : 2; }

    CodecStream* stream_;
    rawdev::JpegHeaderParser parser_;
    std::uint8_t order_[3] = {0, 1, 2};
    std::unique_ptr<JpegScan> scan_;
};

// The accurate integer inverse DCT of 64 dequantised coefficients (natural
// order) into 8 x 8 samples, clamped, written `stride` apart.
void inverseDct(const std::int32_t* coefficients, std::uint8_t out[64]);

}  // namespace codec
