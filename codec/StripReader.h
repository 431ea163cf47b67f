// What the two TIFF strip readers share: the IFD of one uncompressed 8-bit,
// 3-sample image stored in strips, its checks, and the strip arrays.
//
// Life cycle: constructed over an IFD (nothing open); `open` checks the tags
// and reads the strip arrays, refusing a picture larger than its stream could
// carry (uncompressed samples take their bytes) or a strip outside the stream
// before any buffer is sized by them; reads deliver rows from the first on,
// in one piece or in bands; `close` or the destructor frees what `open` made.
// The IFD, its header and the stream outlive the reader.  One thread.
#pragma once

#include <cstdint>
#include <memory>

#include "CodecStatus.h"
#include "TagDef.h"
#include "TiffIfd.h"

namespace codec {

// The readers' tag table: image size, samples, compression, photometric
// interpretation, strips, resolution and planar configuration.
extern const TagDef kStripTags[];
// The tags both readers require in the IFD, ended by 0: BitsPerSample,
// Compression, SamplesPerPixel, RowsPerStrip, ResolutionUnit.
extern const std::uint16_t kStripRequiredTags[];

class StripReader {
public:
    StripReader(const StripReader&) = delete;
    StripReader& operator=(const StripReader&) = delete;

    // Frees the strip buffer and the arrays; nothing is open afterwards.
    void close();
    // Every row has been delivered.
    bool finished() const { return width != 0 && rowsDone == std::uint32_t(height); }

    std::int32_t width = 0;       // 0 while nothing is open
    std::int32_t height = 0;
    std::int32_t rowWidth = 0;    // pixels a row
    std::uint32_t rowsPerStrip = 0;
    std::uint32_t stripCount = 0;
    std::uint32_t rowsDone = 0;

protected:
    explicit StripReader(TiffIfd* ifd) : ifd_(ifd) {}
    ~StripReader() { close(); }

    // The checks of both readers up to the strip arrays, for the photometric
    // interpretation `photometric` (another one gives kWrongPhotometric).
    // `planarAllowed`: PlanarConfiguration 2 is valid data.
    CodecStatus openImage(std::uint16_t photometric, const std::uint16_t* required, bool planarAllowed);
    // Reads StripOffsets, StripByteCounts and RowsPerStrip.
    CodecStatus openStrips();
    // Before anything is sized by the declared picture: every strip lies in
    // the stream (kBadArgument, as reading it would answer), and the stream
    // holds at least the `dataBytes` the picture's samples take
    // (kBadTagValue: its strips cannot carry the size it declares).
    CodecStatus checkStripsFit(std::uint64_t dataBytes) const;
    // Reads `n` bytes at `offset` of the stream into `out`.
    CodecStatus readAt(std::uint32_t offset, std::uint32_t n, std::uint8_t* out);

    TiffIfd* ifd_;
    std::uint16_t planar_ = 1;
    std::unique_ptr<std::uint32_t[]> stripOffsets_;
    std::unique_ptr<std::uint32_t[]> stripByteCounts_;
    std::unique_ptr<std::uint8_t[]> stripBuffer_;
    std::uint64_t stripBufferSize_ = 0;
};

}  // namespace codec
