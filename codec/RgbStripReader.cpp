/*
 * Reads uncompressed RGB strips into new layout-0 rasters. open checks the tags and prepares the
 * strip buffer; readAll and readRows size a raster and hand it to readInto, which walks rows from
 * rowsDone onward. Each strip's byte counts are checked against its rows before any read. A strip
 * is read whole into the buffer on its first row, or, without the buffer, row by row straight from
 * the stream. Chunky rows are copied as they are; planar rows are put together from the three
 * colour strips.
 */
#include "RgbStripReader.h"

#include <cstring>
#include <new>

namespace codec {

CodecStatus RgbStripReader::open() {
    CodecStatus s = openImage(2, kStripRequiredTags, true);
    if (s == kOk) s = openStrips();
    if (s == kOk) {
        // Strips per plane, rounded up: height 100 with 30 rows a strip gives 4.
        stripsPerPlane_ = std::uint32_t((std::uint64_t(height) + rowsPerStrip - 1) / rowsPerStrip);
        // With those 4, chunky data needs exactly 4 strips and planar data 12.
        if (std::uint64_t(stripsPerPlane_) * (planar_ == 2 ? 3 : 1) != stripCount) s = kBadTagValue;
    }
    // Checked before the strip buffer is sized from the declared picture.
    if (s == kOk) s = checkStripsFit(3 * std::uint64_t(width) * std::uint64_t(height));
    if (s != kOk) {
        close();
        return s;
    }
    // A strip's rows; without it the rows are read one by one.
    const std::uint64_t bytes = std::uint64_t(rowsPerStrip) * std::uint64_t(width) * 3;
    // A buffer too large, or an allocation that fails, leaves stripBuffer_ null; open still
    // succeeds and the reads fall back to row by row.
    if (bytes <= 0x7FFFFFFFu) {
        stripBuffer_.reset(new (std::nothrow) std::uint8_t[std::size_t(bytes)]);
        if (stripBuffer_) stripBufferSize_ = bytes;
    }
    return kOk;
}

// Strip `strip` of the first plane (and its G and B strips) must hold
// exactly `rows` rows.
CodecStatus RgbStripReader::checkStrip(std::uint32_t strip, std::uint32_t rows) {
    // For planar data, the three strips of strip index 1 with 4 strips a plane are entries 1, 5
    // and 9.
    const std::uint64_t perPlane = std::uint64_t(rows) * std::uint64_t(width);
    if (planar_ == 1) return stripByteCounts_[strip] == 3 * perPlane ? kOk : kBadTagValue;
    for (std::uint32_t c = 0; c < 3; ++c)
        if (stripByteCounts_[strip + c * stripsPerPlane_] != perPlane) return kBadTagValue;
    return kOk;
}

CodecStatus RgbStripReader::readInto(RgbRaster& raster, std::int32_t rows) {
    const std::uint32_t rowBytes = 3 * std::uint32_t(width);
    for (std::int32_t r = 0; r < rows; ++r) {
        const std::uint32_t strip = rowsDone / rowsPerStrip;
        const std::uint32_t inStrip = rowsDone % rowsPerStrip;
        const std::uint32_t first = strip * rowsPerStrip;
        // The last strip can be shorter: height 100 with 30 rows a strip gives strip 3 its first
        // row at 90 and 10 rows.
        const std::uint32_t stripRows =
            std::uint32_t(height) - first < rowsPerStrip ? std::uint32_t(height) - first : rowsPerStrip;
        std::uint8_t* out = raster.data + std::size_t(r) * std::size_t(raster.stride);
        CodecStatus s;
        // Checking on a strip's first row keeps every whole-strip read within the buffer, which
        // holds rowsPerStrip rows.
        if (inStrip == 0 && (s = checkStrip(strip, stripRows)) != kOk) return s;
        if (planar_ == 1) {
            if (stripBuffer_) {
                // The strip is read only on its first row; later rows, even in a later readRows
                // call, copy from the buffer, which relies on rowsDone advancing one row at a
                // time.
                if (inStrip == 0 && (s = readAt(stripOffsets_[strip], stripByteCounts_[strip], stripBuffer_.get())) != kOk)
                    return s;
                std::memcpy(out, stripBuffer_.get() + std::size_t(inStrip) * rowBytes, rowBytes);
            } else {
                const std::uint64_t at = std::uint64_t(stripOffsets_[strip]) + std::uint64_t(inStrip) * rowBytes;
                // readAt takes a 32-bit offset, so a row past 4 GB is refused.
                if (at > 0xFFFFFFFFu) return kBadArgument;
                if ((s = readAt(std::uint32_t(at), rowBytes, out)) != kOk) return s;
            }
        } else {
            // One source row a colour: thirds of the strip buffer, or a row each.
            const std::uint32_t planeBytes = stripRows * std::uint32_t(width);
            const std::uint8_t* src[3];
            std::unique_ptr<std::uint8_t[]> rowOnly;
            if (stripBuffer_) {
                for (std::uint32_t c = 0; c < 3; ++c) {
                    std::uint8_t* third = stripBuffer_.get() + std::size_t(c) * planeBytes;
                    const std::uint32_t k = strip + c * stripsPerPlane_;
                    if (inStrip == 0 && (s = readAt(stripOffsets_[k], planeBytes, third)) != kOk) return s;
                    src[c] = third + std::size_t(inStrip) * std::uint32_t(width);
                }
            } else {
                // Allocated again for each row, holding one width-long part per colour.
                rowOnly.reset(new (std::nothrow) std::uint8_t[rowBytes]);
                if (!rowOnly) return kNoMemory;
                for (std::uint32_t c = 0; c < 3; ++c) {
                    std::uint8_t* part = rowOnly.get() + std::size_t(c) * std::uint32_t(width);
                    const std::uint32_t k = strip + c * stripsPerPlane_;
                    const std::uint64_t at = std::uint64_t(stripOffsets_[k]) + std::uint64_t(inStrip) * std::uint32_t(width);
                    if (at > 0xFFFFFFFFu) return kBadArgument;
                    if ((s = readAt(std::uint32_t(at), std::uint32_t(width), part)) != kOk) return s;
                    src[c] = part;
                }
            }
            // Interleaves the three single-colour rows into R, G, B pixels.
            for (std::int32_t i = 0; i < width; ++i) {
                out[3 * i] = src[0][i];
                out[3 * i + 1] = src[1][i];
                out[3 * i + 2] = src[2][i];
            }
        }
        // Advanced only once a row is complete, so after a failure the count covers only the rows
        // delivered.
        ++rowsDone;
    }
    return kOk;
}

CodecStatus RgbStripReader::readAll(RgbRasterPtr& out) {
    out.reset();
    if (width == 0) return kBadState;
    // Always starts again from the first row, whatever bands were read before.
    rowsDone = 0;
    return readRows(out, height);
}

CodecStatus RgbStripReader::readRows(RgbRasterPtr& out, std::int32_t n) {
    out.reset();
    if (width == 0) return kBadState;
    if (n <= 0) return kBadArgument;
    const std::uint32_t left = std::uint32_t(height) - rowsDone;
    if (left == 0) return kBadState;
    // Example: height 100, rowsDone 90 and n 25 give a band of 10 rows.
    if (std::uint32_t(n) > left) n = std::int32_t(left);
    RgbRasterPtr raster(new (std::nothrow) RgbRaster);
    if (!raster) return kNoMemory;
    CodecStatus s = raster->allocate(width, n, RgbRaster::kPacked3);
    if (s == kOk) s = readInto(*raster, n);
    // out is set only on success; on failure the unique_ptr frees the partial raster.
    if (s == kOk) out = std::move(raster);
    return s;
}

}  // namespace codec
