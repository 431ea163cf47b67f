/*
 * Writes an RGB TIFF of 8 or 16 bits a sample from three 16-bit row tables, and can add an 8-bit
 * thumbnail as IFD1. start creates the directories and writes the header. setupStrips adds IFD0's
 * entries, places IFD0 and writes the Exif data. writeStrips needs the strip entries that
 * setupStrips added; it appends the pixel strips and stores their offsets, sizes and dimensions in
 * IFD0. writeThumbnail builds IFD1, appends its single strip and links it from IFD0. end rewrites
 * the directories and deletes them. The two strip tables are filled by writeStrips and freed at
 * end or at the next writeStrips.
 */
#include "TiffOutputFile.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <new>

#include "Rgb48Raster.h"
#include "RgbRaster.h"
#include "TagDirectory.h"

namespace rawdev {

namespace {

// The picture templates point to these values, so setValues can store them; each matches its row's
// type and count.
const std::uint16_t kBits8[3] = {8, 8, 8};
const std::uint16_t kBits16[3] = {16, 16, 16};
const std::uint16_t kUncompressed = 1;
const std::uint16_t kRgb = 2;
const std::uint16_t kThreeSamples = 3;

// The picture's entries of IFD0 (and, with 8 bits, of the thumbnail's IFD1);
// sizes and strip rows are set once known.
#define PICTURE_TEMPLATE(bits)                                     \
    {                                                              \
        {kTagImageWidth, kTypeLong, 1, nullptr},                   \
        {kTagImageLength, kTypeLong, 1, nullptr},                  \
        {kTagBitsPerSample, kTypeShort, 3, bits},                  \
        {kTagCompression, kTypeShort, 1, &kUncompressed},          \
        {kTagPhotometric, kTypeShort, 1, &kRgb},                   \
        {kTagRowsPerStrip, kTypeLong, 1, nullptr},                 \
        {kTagSamplesPerPixel, kTypeShort, 1, &kThreeSamples},      \
        {kTagXResolution, kTypeRational, 1, &kResolution72},       \
        {kTagYResolution, kTypeRational, 1, &kResolution72},       \
        {kTagResolutionUnit, kTypeShort, 1, &kInches},             \
        {0, 0, 0, nullptr},                                        \
    }
// Rows with a null value (sizes and rows per strip) get entries but no value from setValues;
// writeStrips and writeThumbnail fill them later through setLong.
const TagTemplate kPicture8[] = PICTURE_TEMPLATE(kBits8);
const TagTemplate kPicture16[] = PICTURE_TEMPLATE(kBits16);
#undef PICTURE_TEMPLATE

// setValue reads the entry's full byte size from its argument, so a single LONG is required before
// passing the address of this 4-byte value.
Status setLong(TagDirectory& d, std::uint16_t tag, std::uint32_t value) {
    const DirectoryEntry* e = d.findEntry(tag);
    if (!e) return kStatusTagAbsent;
    if (e->type != kTypeLong) return kStatusBadType;
    if (e->count != 1) return kStatusBadCount;
    return d.setValue(tag, &value);
}

// An existing entry is kept untouched, with its own type and count.
Status addLong(TagDirectory& d, std::uint16_t tag, std::uint32_t count) {
    if (d.findEntry(tag)) return kStatusOk;
    return d.addEntry(tag, kTypeLong, count);
}

}  // namespace

// Gives the rows per strip for about 8 KiB at 3 bytes a pixel, and at least 1. Width 1000 gives a
// 3000-byte row and (3000 + 8191) / 3000 = 3 rows; width 4000 gives 1 row. The 0 check avoids
// dividing by zero.
std::uint32_t TiffOutputFile::stripRowsFor(std::uint32_t width) {
    const std::uint64_t row = 3ull * width;
    return row == 0 ? 1 : static_cast<std::uint32_t>((row + 8191) / row);
}

// The directory set and tiff_ are built over the same stream; Tiff8File and Tiff16File pass
// different Exif pointer tags.
TiffOutputFile::TiffOutputFile(FormatStream* stream, std::uint16_t byteOrder, std::uint16_t exifPointerTag,
                               std::uint16_t bitsPerSample)
    : ExifDirectorySet(stream), byteOrder_(byteOrder), bits_(bitsPerSample), tiff_(stream) {
    setExifPointerTag(exifPointerTag);
}

TiffOutputFile::~TiffOutputFile() { freeTables(); }

void TiffOutputFile::freeTables() {
    std::free(stripOffsets_);
    std::free(stripByteCounts_);
    stripOffsets_ = stripByteCounts_ = nullptr;
}

Status TiffOutputFile::start() {
    if (started_) return kStatusBadState;
    if (!stream_) return kStatusBadArgument;
    // The directories are created over tiff_; if the header then fails they are deleted and
    // started_ stays false, so start may be called again.
    Status s = createDirectories(tiff_);
    if (s != kStatusOk) return s;
    s = tiff_.writeHeader(byteOrder_);
    if (s != kStatusOk) {
        deleteDirectories();
        return s;
    }
    started_ = true;
    return kStatusOk;
}

Status TiffOutputFile::setupStrips(const Rgb48Raster* raster) {
    if (!raster) return kStatusBadArgument;
    if (!started_ || !ifd0_ || !exif_) return kStatusBadState;
    if (raster->width <= 0 || raster->height <= 0) return kStatusBadArgument;
    const std::uint32_t width = static_cast<std::uint32_t>(raster->width);
    const std::uint32_t height = static_cast<std::uint32_t>(raster->height);

    Status s = prepareIfd0();
    if (s != kStatusOk) return s;
    std::uint32_t strips;
    // An existing StripOffsets or StripByteCounts entry fixes the strip count. Otherwise it comes
    // from stripRowsFor: width 1000 (3 rows a strip) and height 10 give (10 + 2) / 3 = 4 strips.
    if (ifd0_->findEntry(kTagStripOffsets)) {
        strips = ifd0_->entryCount(kTagStripOffsets);
    } else if (ifd0_->findEntry(kTagStripByteCounts)) {
        strips = ifd0_->entryCount(kTagStripByteCounts);
    } else {
        const std::uint32_t r = stripRowsFor(width);
        strips = static_cast<std::uint32_t>((std::uint64_t(height) + r - 1) / r);
    }
    // All entries must exist before the write below, because addEntry refuses a placed directory.
    if ((s = addLong(*ifd0_, kTagStripOffsets, strips)) != kStatusOk) return s;
    if ((s = addLong(*ifd0_, kTagStripByteCounts, strips)) != kStatusOk) return s;
    const TagTemplate* picture = bits_ == 16 ? kPicture16 : kPicture8;
    if ((s = ifd0_->addEntries(picture)) != kStatusOk) return s;
    // IFD0 is placed before setValues, so BitsPerSample (3 SHORTs, 6 bytes) and the two RATIONALs
    // go to areas reserved right after it.
    if ((s = ifd0_->write()) != kStatusOk) return s;
    if ((s = ifd0_->setValues(picture)) != kStatusOk) return s;
    // Photometric is stored as RGB again through the row's checks, which return 1205 or 1206 when
    // an existing entry has another type or count.
    if ((s = setTemplateValue(picture, kTagPhotometric, &kRgb, *ifd0_)) != kStatusOk) return s;
    if ((s = finishIfd0(tiff_)) != kStatusOk) return s;
    return writeExif();
}

// Interleaves R, G and B for each pixel. At 16 bits whole samples are written as SHORTs; at 8 bits
// only each sample's low byte is kept.
Status TiffOutputFile::writeStripRows(const Rgb48Raster* raster, std::uint32_t firstRow, std::uint32_t rows) {
    const std::uint32_t width = static_cast<std::uint32_t>(raster->width);
    const std::uint32_t bytesPerPixel = bits_ == 16 ? 6 : 3;
    const std::uint64_t total = std::uint64_t(width) * rows * bytesPerPixel;
    // The buffer holds the whole strip, e.g. 1000 pixels × 3 rows × 6 bytes = 18000 bytes at 16
    // bits.
    std::unique_ptr<std::uint8_t[]> buffer(total <= 0xFFFFFFFFu ? new (std::nothrow) std::uint8_t[std::size_t(total)]
                                                                : nullptr);
    // The strip in one piece; when that buffer cannot be had, row by row.
    const std::uint32_t rowsAtOnce = buffer ? rows : 1;
    if (!buffer) {
        buffer.reset(new (std::nothrow) std::uint8_t[std::size_t(width) * bytesPerPixel]);
        if (!buffer) return kStatusNoMemory;
    }
    // k restarts on each pass, so each write covers only the rows packed in that pass: one row at
    // a time in the fallback case.
    for (std::uint32_t done = 0; done < rows; done += rowsAtOnce) {
        std::uint8_t* bytes = buffer.get();
        std::uint16_t* words = reinterpret_cast<std::uint16_t*>(buffer.get());
        std::uint32_t k = 0;
        for (std::uint32_t y = firstRow + done; y < firstRow + done + rowsAtOnce; ++y) {
            const std::uint16_t* r = raster->rows[0][y];
            const std::uint16_t* g = raster->rows[1][y];
            const std::uint16_t* b = raster->rows[2][y];
            for (std::uint32_t x = 0; x < width; ++x) {
                if (bits_ == 16) {
                    words[k++] = r[x];
                    words[k++] = g[x];
                    words[k++] = b[x];
                } else {
                    bytes[k++] = static_cast<std::uint8_t>(r[x]);
                    bytes[k++] = static_cast<std::uint8_t>(g[x]);
                    bytes[k++] = static_cast<std::uint8_t>(b[x]);
                }
            }
        }
        // k counts samples, which are SHORTs at 16 bits and bytes at 8.
        const Status s = bits_ == 16 ? tiff_.writeShorts(k, words) : tiff_.writeBytes(k, bytes);
        if (s != kStatusOk) return s;
    }
    return kStatusOk;
}

Status TiffOutputFile::writeStrips(const Rgb48Raster* raster) {
    if (!started_ || !ifd0_) return kStatusBadState;
    if (!raster || raster->width <= 0 || raster->height <= 0) return kStatusBadArgument;
    // Strips are appended at the stream's end, each recording where it starts and how many bytes
    // it holds.
    Status s = tiff_.seekEnd();
    if (s != kStatusOk) return s;
    const DirectoryEntry* offsets = ifd0_->findEntry(kTagStripOffsets);
    const DirectoryEntry* counts = ifd0_->findEntry(kTagStripByteCounts);
    if (!offsets || !counts) return kStatusTagAbsent;
    if (offsets->type != kTypeLong || counts->type != kTypeLong) return kStatusBadType;
    if (offsets->count != counts->count || offsets->count == 0) return kStatusBadCount;
    const std::uint32_t strips = offsets->count;
    freeTables();
    stripOffsets_ = static_cast<std::uint32_t*>(std::calloc(strips, 4));
    stripByteCounts_ = static_cast<std::uint32_t*>(std::calloc(strips, 4));
    if (!stripOffsets_ || !stripByteCounts_) {
        freeTables();
        return kStatusNoMemory;
    }
    const std::uint32_t width = static_cast<std::uint32_t>(raster->width);
    const std::uint32_t height = static_cast<std::uint32_t>(raster->height);
    // rowsPerStrip is derived from the strip count rather than from stripRowsFor: height 10 over 4
    // strips gives 3, so the strips hold 3, 3, 3 and 1 rows.
    const std::uint32_t rowsPerStrip = static_cast<std::uint32_t>((std::uint64_t(height) + strips - 1) / strips);
    const std::uint32_t bytesPerPixel = bits_ == 16 ? 6 : 3;
    std::uint32_t row = 0;
    for (std::uint32_t i = 0; i < strips; ++i) {
        // Strips past the image get 0 rows and size 0 but still record the current position;
        // height 2 over 4 strips gives strips of 1, 1, 0 and 0 rows.
        const std::uint32_t rows = row < height ? std::min(rowsPerStrip, height - row) : 0;
        const std::uint64_t bytes = std::uint64_t(width) * rows * bytesPerPixel;
        if (bytes > 0xFFFFFFFFu) return kStatusBadArgument;
        // A place the stream cannot name (past what 32-bit offsets address,
        // or not reported) would become a wrong strip offset: refused.
        if ((stripOffsets_[i] = tiff_.tell()) == FormatStream::kNoPosition) return kStatusNoMemory;
        stripByteCounts_[i] = static_cast<std::uint32_t>(bytes);
        if (rows && (s = writeStripRows(raster, row, rows)) != kStatusOk) return s;
        row += rows;
    }
    stripCount_ = strips;
    rowsPerStrip_ = rowsPerStrip;
    if ((s = setLong(*ifd0_, kTagImageWidth, width)) != kStatusOk) return s;
    if ((s = setLong(*ifd0_, kTagImageLength, height)) != kStatusOk) return s;
    if ((s = setLong(*ifd0_, kTagRowsPerStrip, rowsPerStrip)) != kStatusOk) return s;
    // With more than one strip, the tables go to areas reserved by IFD0's earlier write; with one
    // strip they stay inline in the entries. The final write then puts the inline values into the
    // stream.
    if ((s = ifd0_->setValue(kTagStripOffsets, stripOffsets_)) != kStatusOk) return s;
    if ((s = ifd0_->setValue(kTagStripByteCounts, stripByteCounts_)) != kStatusOk) return s;
    return ifd0_->write();
}

Status TiffOutputFile::writeThumbnail(const RgbRaster* raster, std::uint16_t type) {
    // Only type 1 is accepted, and a null raster counts as success. The raster needs 3 bytes a
    // pixel and its own data block, so a raster laid over 16-bit plane tables is refused.
    if (type != 1) return kStatusBadArgument;
    if (!raster) return kStatusOk;
    if (!started_ || !ifd0_ || !ifd1_) return kStatusBadState;
    if (!raster->data || RgbRaster::pixelBytes(raster->layout) != 3 || raster->width <= 0 || raster->height <= 0)
        return kStatusBadArgument;
    // Each row writes only width × 3 bytes from the start of its row, so padding in an aligned
    // layout stays out of the file: width 5 writes 15 of the 16 bytes in each row.
    const std::uint32_t rowBytes = 3u * static_cast<std::uint32_t>(raster->width);
    const std::uint64_t total = std::uint64_t(rowBytes) * static_cast<std::uint32_t>(raster->height);
    if (total > 0xFFFFFFFFu) return kStatusBadArgument;

    static const TagTemplate exifPointer[] = {{kTagExifIfdPointer, kTypeLong, 1, nullptr}, {0, 0, 0, nullptr}};
    Status s = kStatusOk;
    // Pointer entries go into IFD1 only when the thumbnail's Exif or GPS directory has entries;
    // every entry is added before IFD1's first write.
    if (thumbExif_ && !thumbExif_->isEmpty()) s = ifd1_->addEntries(exifPointer);
    if (s == kStatusOk && thumbGps_ && !thumbGps_->isEmpty()) s = ifd1_->addEntries(gpsPointerTemplate());
    if (s == kStatusOk) s = addLong(*ifd1_, kTagStripOffsets, 1);
    if (s == kStatusOk) s = addLong(*ifd1_, kTagStripByteCounts, 1);
    if (s == kStatusOk) s = ifd1_->addEntries(kPicture8);
    if (s == kStatusOk) s = ifd1_->write();
    if (s == kStatusOk) s = ifd1_->setValues(kPicture8);
    if (s == kStatusOk) s = setTemplateValue(kPicture8, kTagPhotometric, &kRgb, *ifd1_);
    if (s == kStatusOk) s = linkThumbnailExif();
    if (s == kStatusOk) s = linkThumbnailGps();
    if (s == kStatusOk) s = tiff_.seekEnd();
    if (s != kStatusOk) return s;
    // The single strip starts at the stream's end, after IFD1 and its reserved value areas.
    const std::uint32_t offset = tiff_.tell();
    if (offset == FormatStream::kNoPosition) return kStatusNoMemory;
    for (std::int32_t y = 0; y < raster->height && s == kStatusOk; ++y)
        s = tiff_.writeBytes(rowBytes, raster->data + std::size_t(y) * raster->stride);
    if (s == kStatusOk) s = setLong(*ifd1_, kTagImageWidth, static_cast<std::uint32_t>(raster->width));
    if (s == kStatusOk) s = setLong(*ifd1_, kTagImageLength, static_cast<std::uint32_t>(raster->height));
    // RowsPerStrip equals the height, so the whole thumbnail forms one strip.
    if (s == kStatusOk) s = setLong(*ifd1_, kTagRowsPerStrip, static_cast<std::uint32_t>(raster->height));
    if (s == kStatusOk) s = setLong(*ifd1_, kTagStripOffsets, offset);
    if (s == kStatusOk) s = setLong(*ifd1_, kTagStripByteCounts, static_cast<std::uint32_t>(total));
    if (s == kStatusOk) s = ifd1_->write();
    // IFD0's next-directory offset, rewritten in place, links IFD1 as the second image.
    if (s == kStatusOk) s = ifd0_->setNextOffset(ifd1_->position());
    return s;
}

Status TiffOutputFile::end() {
    // The result of rewriteAll is returned only after the directories are deleted and started_
    // cleared, so a failed end still allows start again.
    freeTables();
    Status s = rewriteAll();
    deleteDirectories();
    started_ = false;
    return s;
}

Tiff8File::Tiff8File(FormatStream* stream, std::uint16_t byteOrder)
    : TiffOutputFile(stream, byteOrder, kTagExifIfdPointer, 8) {}

Tiff16File::Tiff16File(FormatStream* stream, std::uint16_t byteOrder)
    : TiffOutputFile(stream, byteOrder, kTagTiff16ExifPointer, 16) {}

}  // namespace rawdev
