// A run of a scan's MCUs coded apart from the rest of the scan, so that the
// entropy coding of one picture can go on several threads at once.
//
// Life cycle: code() codes the MCUs of a run of quantised blocks into bits
// of the piece's own, from any thread, reading only the encoder's tables;
// JpegEncoder::joinPiece then puts the piece into the scan on the scan's
// thread, pieces in picture order, and the bits joined are the bits coding
// the MCUs one by one would give (the stuffing is done on the joined bytes).
// A piece may be coded again for the next run: it keeps its memory until
// release() or its end.
//
// The DC differences of a run's first MCU depend on the DCs before it, which
// the piece does not know: that MCU is left to the join, which codes it from
// the blocks (so the blocks must stay until the piece is joined).  Every
// later MCU takes its predictors from the MCU before it.
#pragma once

#include <cstddef>
#include <cstdint>

#include "FormatStatus.h"

namespace rawdev {

class JpegEncoder;

class JpegScanPiece {
public:
    JpegScanPiece() = default;
    ~JpegScanPiece() { release(); }
    JpegScanPiece(const JpegScanPiece&) = delete;
    JpegScanPiece& operator=(const JpegScanPiece&) = delete;

    // Codes `mcus` MCUs of blocks laid out as JpegEncoder::transformStrip
    // lays them out (lumaBlocks luma blocks, then Cb and Cr, 64 values each
    // in zig-zag order) with the encoder's tables; the bit memory grows as
    // needed, never beyond the most the blocks can code to.
    // kStatusNoMemory when it cannot grow; kStatusBadArgument for a symbol
    // the tables lack.  A failed piece holds no MCUs.
    Status code(const JpegEncoder& encoder, const std::int16_t* blocks, std::uint32_t mcus, std::uint16_t lumaBlocks);
    // Empties the piece and frees its bit memory.
    void release();
    // Empties the piece, keeping its memory for the next code().
    void clear() { mcus_ = 0, bitCount_ = 0; }

    std::uint32_t mcus() const { return mcus_; }
    std::uint16_t lumaBlocks() const { return lumaBlocks_; }
    const std::int16_t* blocks() const { return blocks_; }
    // The bits of the MCUs after the first, first bit first (the high bit of
    // a byte first).
    const std::uint8_t* bits() const { return bits_; }
    std::uint64_t bitCount() const { return bitCount_; }
    // The quantised DC of the last block of component c (0 Y, 1 Cb, 2 Cr).
    std::int16_t lastDc(std::uint32_t c) const { return lastDc_[c < 3 ? c : 2]; }
    std::size_t capacity() const { return capacity_; }

private:
    // Room for `bytes` more bytes after `used`, within `limit`.
    bool reserve(std::size_t used, std::size_t bytes, std::size_t limit);

    std::uint8_t* bits_ = nullptr;  // row memory
    std::size_t capacity_ = 0;
    std::uint64_t bitCount_ = 0;
    const std::int16_t* blocks_ = nullptr;
    std::uint32_t mcus_ = 0;
    std::uint16_t lumaBlocks_ = 0;
    std::int16_t lastDc_[3] = {0, 0, 0};
};

}  // namespace rawdev
