/*
 * Writes an Exif JPEG file: SOI, an APP1 block holding a TIFF structure with IFD0, the Exif and
 * GPS directories and an optional IFD1 thumbnail, any APP2 segments, then the picture's tables,
 * frame, scan and EOI. The calls go in order: begin() writes SOI, the APP1 head and the TIFF
 * header and creates the directories; prepareExif() writes IFD0 and the Exif IFD; a thumbnail
 * writer may then append IFD1 and its data; writeRaster() patches the APP1 length and codes the
 * picture in MCU-row strips on row threads; end() writes EOI, calls rewriteAll() and deletes the
 * directories. Thumbnails can be uncompressed RGB, uncompressed YCbCr or JPEG, built from an RGB
 * raster, a YCbCr image or a 24-bit bottom-up bitmap. ExifOutputFile only changes how the
 * picture's quantisation tables are scaled, with separate DC and AC scales.
 */
#include "ExifImageFile.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <new>

#include "JpegColourConverter.h"
#include "JpegEncoder.h"
#include "JpegScanPiece.h"
#include "JpegTables.h"
#include "RgbRaster.h"
#include "RowMemory.h"
#include "RowThreads.h"
#include "YccImage.h"

namespace rawdev {

namespace {

// Bits per sample for the three thumbnail channels, pointed to by the BitsPerSample entries of
// both uncompressed thumbnail templates.
const std::uint16_t kEightBits[3] = {8, 8, 8};
// Compression value 1, shared by both uncompressed thumbnail templates.
const std::uint16_t kUncompressed = 1;
const std::uint16_t kThreeSamples = 3;

// IFD0's chroma positioning entry.
const TagTemplate kPositioningTemplate[] = {
    {kTagYCbCrPositioning, kTypeShort, 1, nullptr},
    {0, 0, 0, nullptr},
};

// Added to the Exif IFD in prepareExif; writeRaster fills both entries with the picture's real
// size, not its MCU-padded size.
const TagTemplate kPixelDimensionsTemplate[] = {
    {kTagPixelXDimension, kTypeLong, 1, nullptr},
    {kTagPixelYDimension, kTypeLong, 1, nullptr},
    {0, 0, 0, nullptr},
};

// IFD1 of a JPEG thumbnail; the values are set once the thumbnail's place is known.
const TagTemplate kJpegThumbnailTemplate[] = {
    {kTagCompression, kTypeShort, 1, nullptr},
    {kTagXResolution, kTypeRational, 1, nullptr},
    {kTagYResolution, kTypeRational, 1, nullptr},
    {kTagResolutionUnit, kTypeShort, 1, nullptr},
    {kTagJpegInterchangeFormat, kTypeLong, 1, nullptr},
    {kTagJpegInterchangeFormatLength, kTypeLong, 1, nullptr},
    {0, 0, 0, nullptr},
};

// IFD1 of an uncompressed 8-bit RGB thumbnail in one strip.
const TagTemplate kRgbThumbnailTemplate[] = {
    {kTagImageWidth, kTypeLong, 1, nullptr},
    {kTagImageLength, kTypeLong, 1, nullptr},
    {kTagBitsPerSample, kTypeShort, 3, kEightBits},
    {kTagCompression, kTypeShort, 1, &kUncompressed},
    {kTagPhotometric, kTypeShort, 1, nullptr},
    {kTagRowsPerStrip, kTypeLong, 1, nullptr},
    {kTagSamplesPerPixel, kTypeShort, 1, &kThreeSamples},
    {kTagXResolution, kTypeRational, 1, &kResolution72},
    {kTagYResolution, kTypeRational, 1, &kResolution72},
    {kTagResolutionUnit, kTypeShort, 1, &kInches},
    {0, 0, 0, nullptr},
};

// The same for an uncompressed YCbCr thumbnail.
const TagTemplate kYccThumbnailTemplate[] = {
    {kTagImageWidth, kTypeLong, 1, nullptr},
    {kTagImageLength, kTypeLong, 1, nullptr},
    {kTagBitsPerSample, kTypeShort, 3, kEightBits},
    {kTagCompression, kTypeShort, 1, &kUncompressed},
    {kTagPhotometric, kTypeShort, 1, nullptr},
    {kTagRowsPerStrip, kTypeLong, 1, nullptr},
    {kTagSamplesPerPixel, kTypeShort, 1, &kThreeSamples},
    {kTagXResolution, kTypeRational, 1, &kResolution72},
    {kTagYResolution, kTypeRational, 1, &kResolution72},
    {kTagResolutionUnit, kTypeShort, 1, &kInches},
    {kTagYCbCrSubSampling, kTypeShort, 2, nullptr},
    {kTagYCbCrPositioning, kTypeShort, 1, nullptr},
    {0, 0, 0, nullptr},
};

// Added to IFD1 before the thumbnail's own template. The offset and byte count are filled only
// after the strip has been appended, because the offset comes from appendZeros.
const TagTemplate kStripTemplate[] = {
    {kTagStripOffsets, kTypeLong, 1, nullptr},
    {kTagStripByteCounts, kTypeLong, 1, nullptr},
    {0, 0, 0, nullptr},
};

// Stores a number into a SHORT or LONG entry of count 1.
Status setNumber(TagDirectory& d, std::uint16_t tag, std::uint32_t value) {
    // The entry must already be in the directory; this never adds one.
    const DirectoryEntry* e = d.findEntry(tag);
    if (!e) return kStatusTagAbsent;
    // Only single values are handled. An entry of count 3, for example, gives kStatusBadCount and
    // leaves the directory unchanged.
    if (e->count != 1) return kStatusBadCount;
    if (e->type == kTypeShort) {
        // A SHORT cannot hold more than 16 bits: 70000 gives kStatusBadArgument, while 65535 is
        // stored.
        if (value > 0xFFFF) return kStatusBadArgument;
        const auto v16 = static_cast<std::uint16_t>(value);
        return d.setValue(tag, &v16);
    }
    // LONG entries take the full 32-bit value as it is.
    if (e->type == kTypeLong) return d.setValue(tag, &value);
    return kStatusBadType;
}

// Stores a value whose entry must have exactly the row's type and count.
Status setChecked(TagDirectory& d, std::uint16_t tag, std::uint16_t type, std::uint32_t count, const void* value) {
    // setIn is handed a one-entry row with this tag, type and count, so any mismatch with the
    // directory's entry fails there instead of writing a value of the wrong size.
    const TagTemplate row = {tag, type, count, nullptr};
    return row.setIn(d, value);
}

// Rounds v up to the next multiple of m; for example roundUp(13, 8) = 16 and roundUp(16, 8) = 16.
// It expects m > 0 and v >= 0, since integer division truncates toward zero.
inline std::int64_t roundUp(std::int64_t v, std::int64_t m) { return (v + m - 1) / m * m; }

// The thumbnail's memory stream: a write past its capacity means the
// thumbnail is too large for the Exif block.
class ThumbnailStream : public MemoryStream {
public:
    // The write's status is passed on unchanged; the flag only records why it failed, so
    // writeJpegThumbnail can report kStatusThumbnailTooLarge instead of an out-of-memory error.
    Status write(std::uint32_t n, const void* buffer) override {
        const Status s = MemoryStream::write(n, buffer);
        if (s == kStatusNoMemory) overflowed = true;
        return s;
    }
    // Stays true once set; each ThumbnailStream is built for a single thumbnail.
    bool overflowed = false;
};

// Chooses the colour converter by source. A bottom-up BGR bitmap always gets the BGR downsampler,
// whatever its layout. Otherwise a raster with 4-byte pixels gets the XRGB one and any other gets
// the RGB one. The caller owns the result and checks it for null.
JpegColourConverter* converterFor(const RgbRaster* raster, const Rational* coefficients, bool bottomUpBgr = false) {
    // The bitmap path ignores raster->layout, so dibRaster's 3-byte aligned layout must match what
    // this converter reads.
    if (bottomUpBgr) return createBgrDownsampler(coefficients);
    return RgbRaster::pixelBytes(raster->layout) == 4 ? createXrgbDownsampler(coefficients)
                                                       : createRgbDownsampler(coefficients);
}

// The fields of a BITMAPINFOHEADER the bitmap ways in read.
struct DibHeader {
    // Header size in bytes; only 40 is accepted.
    std::uint32_t size;
    // Signed as in the bitmap format; a negative height (top-down rows) is rejected below.
    std::int32_t width, height;
    std::uint16_t planes, bitCount;
    // Only 0 (no compression) is accepted.
    std::uint32_t compression;
};

// A bottom-up 24-bit bitmap laid as a raster over its pixel rows (stride a
// multiple of 4 bytes, as the BGR converter reads them); 1000 for any other.
Status dibRaster(const void* dib, RgbRaster& raster) {
    // A null dib is an error here, although writeDibThumbnail treats null as "no thumbnail" before
    // it gets this far.
    if (!dib) return kStatusBadArgument;
    const auto* b = static_cast<const std::uint8_t*>(dib);
    DibHeader d;
    // Fields are copied byte by byte from their fixed offsets, so the header needs no alignment.
    // The values are read in the host's byte order.
    std::memcpy(&d.size, b, 4);
    std::memcpy(&d.width, b + 4, 4);
    std::memcpy(&d.height, b + 8, 4);
    std::memcpy(&d.planes, b + 12, 2);
    std::memcpy(&d.bitCount, b + 14, 2);
    std::memcpy(&d.compression, b + 16, 4);
    // Accepts only a 40-byte header with positive width and height, one plane, 24 bits per pixel
    // and no compression. Any other bitmap gets kStatusBadArgument.
    if (d.size != 40 || d.width < 1 || d.height < 1 || d.planes != 1 || d.bitCount != 24 || d.compression != 0)
        return kStatusBadArgument;
    // The pixel rows start right after the 40-byte header, since a 24-bit bitmap has no palette.
    // The raster points into the caller's memory without copying it, so the bitmap must stay alive
    // while the raster is used.
    return raster.attach(const_cast<std::uint8_t*>(b) + 40, d.width, d.height, RgbRaster::kAligned3);
}

}  // namespace

// --- construction and the file frame --------------------------------------------

ExifImageFile::ExifImageFile(FormatStream* output, std::uint16_t byteOrder, const TagTemplate* resolutionTemplate,
                             const TagTemplate* exifTemplate)
    : ExifDirectorySet(output),
      marker_(output),
      exifView_(output, kExifBase),
      exifTiff_(&exifView_),
      byteOrder_(byteOrder) {
    // The templates are only recorded here; they are used when IFD0 and the Exif IFD are written.
    setResolutionTemplate(resolutionTemplate);
    setExifTemplate(exifTemplate);
    // Sampling and coefficients get their defaults here and again in begin(), so a file can be
    // reused after end().
    for (int i = 0; i < 3; ++i) coefficients_[i] = kDefaultYccCoefficients[i];
    // The scaled quantisation tables start at zero until writeScaledTables fills them.
    std::memset(scaled_, 0, sizeof scaled_);
}

// Writes the APP1 marker, a two-byte length placeholder and the six-byte Exif identifier.
// finishApp1 patches the length at stream offset 4 once the block's size is known.
Status ExifImageFile::writeApp1Header() {
    if (!stream_) return kStatusBadArgument;
    // SOI takes bytes 0 and 1 and the marker bytes 2 and 3, so the zero length bytes land at
    // offsets 4 and 5.
    const std::uint8_t b[10] = {0xFF, 0xE1, 0, 0, 'E', 'x', 'i', 'f', 0, 0};
    return stream_->write(sizeof b, b);
}

Status ExifImageFile::begin() {
    if (!stream_) return kStatusBadArgument;
    // The order matters: the Exif block must follow SOI and the APP1 header directly, and the TIFF
    // header starts the Exif view's data.
    Status s = marker_.writeSOI();
    if (s == kStatusOk) s = writeApp1Header();
    if (s == kStatusOk) s = createDirectories(exifTiff_);
    if (s == kStatusOk) s = exifTiff_.writeHeader(byteOrder_);
    // On failure, end() still runs, so the stream gets its EOI attempt and the directories are
    // deleted; the first error is the one returned.
    if (s != kStatusOk) {
        end();
        return s;
    }
    // The sampling defaults to 2x1 cosited with the default coefficients for each new file,
    // undoing any setSampling from an earlier file.
    lumaH_ = 2;
    lumaV_ = 1;
    positioning_ = YccImage::kCosited;
    for (int i = 0; i < 3; ++i) coefficients_[i] = kDefaultYccCoefficients[i];
    return kStatusOk;
}

Status ExifImageFile::end() {
    // EOI always goes at the current end of the stream, wherever the last write left the position.
    Status s = stream_ ? stream_->seekEnd() : kStatusBadArgument;
    if (s == kStatusOk) s = marker_.writeEOI();
    // The directories are rewritten after EOI, and they are deleted even when a step fails, so
    // begin() must run again before any directory is used.
    if (s == kStatusOk) s = rewriteAll();
    deleteDirectories();
    return s;
}

Status ExifImageFile::addApp2(const std::uint8_t* payload, std::uint32_t length) {
    // Only the pointer is kept, not a copy, so the payload must stay valid until writeRaster has
    // written the segments. Empty payloads, payloads over kMaxApp2Payload and calls beyond
    // kMaxApp2 segments are refused.
    if (!payload || app2Count_ >= kMaxApp2 || length < 1 || length > kMaxApp2Payload) return kStatusBadArgument;
    app2_[app2Count_++] = {payload, length};
    return kStatusOk;
}

Status ExifImageFile::writeApp2Segments() {
    for (std::uint32_t i = 0; i < app2Count_; ++i) {
        // The segment length counts its own two bytes. For example, a 1000-byte payload gives
        // length 1002, written big-endian as 0x03 0xEA after FF E2.
        const std::uint32_t length = app2_[i].length + 2;
        const std::uint8_t head[4] = {0xFF, 0xE2, static_cast<std::uint8_t>(length >> 8),
                                      static_cast<std::uint8_t>(length)};
        Status s = stream_->write(4, head);
        if (s == kStatusOk) s = stream_->write(app2_[i].length, app2_[i].payload);
        if (s != kStatusOk) return s;
    }
    return kStatusOk;
}

Status ExifImageFile::setPictureScale(std::int32_t scale) {
    // A scale of 1024 leaves the standard tables unchanged in scaleTable. A non-positive scale
    // still resets the value to 1024, but reports kStatusBadArgument.
    pictureScale_ = scale > 0 ? scale : 1024;
    return scale > 0 ? kStatusOk : kStatusBadArgument;
}

Status ExifImageFile::setThumbnailScale(std::int32_t scale) {
    thumbnailScale_ = scale > 0 ? scale : 1024;
    return scale > 0 ? kStatusOk : kStatusBadArgument;
}

Status ExifImageFile::setWidthMode(std::uint16_t mode) {
    // Only the two width modes are accepted; any other value leaves widthMode_ unchanged.
    if (mode != kWidthWholeMcus && mode != kWidthMultipleOf64) return kStatusBadArgument;
    widthMode_ = mode;
    return kStatusOk;
}

Status ExifImageFile::setSampling(std::uint16_t h, std::uint16_t v, std::uint16_t positioning,
                                  const Rational* coefficients) {
    // Allows 1x1, 2x1 and 2x2 only; 1x2 fails the h < v check.
    if ((h != 1 && h != 2) || (v != 1 && v != 2) || h < v) return kStatusBadArgument;
    if (positioning != YccImage::kCentred && positioning != YccImage::kCosited) return kStatusBadArgument;
    // A null coefficients pointer means the defaults. All three denominators are checked before
    // any member is changed, so a failed call leaves the old sampling in place.
    const Rational* c = coefficients ? coefficients : kDefaultYccCoefficients;
    for (int i = 0; i < 3; ++i)
        if (c[i].denominator == 0) return kStatusBadArgument;
    lumaH_ = h;
    lumaV_ = v;
    positioning_ = positioning;
    for (int i = 0; i < 3; ++i) coefficients_[i] = c[i];
    return kStatusOk;
}

// --- Exif block -------------------------------------------------------------------

Status ExifImageFile::prepareExif() {
    // Needs the directories that begin() creates; without them it does nothing and returns
    // kStatusBadState.
    if (!ifd0_ || !exif_) return kStatusBadState;
    // The positioning entry is added before IFD0 is written so that it gets room in the directory;
    // its value is set further down.
    Status s = ifd0_->addEntries(kPositioningTemplate);
    if (s == kStatusOk) s = prepareIfd0();
    // IFD0 is written before the Exif IFD, so finishIfd0 can do its part with IFD0 already in
    // place in exifTiff_.
    if (s == kStatusOk) s = ifd0_->write();
    if (s == kStatusOk) s = finishIfd0(exifTiff_);
    if (s == kStatusOk) s = exif_->addEntries(kPixelDimensionsTemplate);
    // positioning_ is one of the two values that setSampling allows, so it fits the SHORT entry.
    if (s == kStatusOk) s = setNumber(*ifd0_, kTagYCbCrPositioning, positioning_);
    // The coefficients are set only when IFD0 already has a YCbCrCoefficients entry of three
    // RATIONALs; otherwise the entry is neither added nor changed.
    if (s == kStatusOk && ifd0_->entryType(kTagYCbCrCoefficients) == kTypeRational &&
        ifd0_->entryCount(kTagYCbCrCoefficients) == 3)
        s = ifd0_->setValue(kTagYCbCrCoefficients, coefficients_);
    // A source Exif IFD may carry ComponentsConfiguration already.
    if (s == kStatusOk && !exif_->findEntry(kTagComponentsConfiguration))
        s = exif_->addEntry(kTagComponentsConfiguration, kTypeUndefined, 4);
    // ComponentsConfiguration gets its value only after writeExif. setChecked fails if an entry
    // carried over from a source has a type or count other than UNDEFINED x 4.
    if (s == kStatusOk) s = writeExif();
    if (s == kStatusOk) {
        // Component order Y, Cb, Cr, followed by an unused zero byte.
        const std::uint8_t ycc[4] = {1, 2, 3, 0};
        s = setChecked(*exif_, kTagComponentsConfiguration, kTypeUndefined, 4, ycc);
    }
    return s;
}

Status ExifImageFile::finishApp1() {
    if (!stream_) return kStatusBadArgument;
    // The stream size counts everything from SOI on, since the APP1 block is the last thing
    // written so far.
    const std::uint32_t n = stream_->size();
    if (ifd1_ && ifd1_->isPlaced()) {
        // The limit is checked only once IFD1 has been placed. Dropping IFD1 and clearing IFD0's
        // next-IFD link removes the thumbnail from the directory chain, but its bytes stay in the
        // stream.
        if (n > kApp1End) {
            // The block would not fit with the thumbnail: give the thumbnail up.
            delete ifd1_;
            ifd1_ = nullptr;
            if (ifd0_) ifd0_->setNextOffset(0);
            return kStatusThumbnailTooLarge;
        }
    } else if (ifd1_) {
        delete ifd1_;
        ifd1_ = nullptr;
    }
    // The Exif block itself does not fit: no length is patched and the picture is not written.
    if (n > kApp1End) return kStatusNoExif;
    // The length counts from the length field to the end of the block, so the four bytes of SOI
    // and the APP1 marker are left out. For example, n = 1000 gives 996, written as 0x03 0xE4.
    const std::uint8_t length[2] = {static_cast<std::uint8_t>((n - 4) >> 8), static_cast<std::uint8_t>(n - 4)};
    Status s = stream_->seek(4);
    if (s == kStatusOk) s = stream_->write(2, length);
    // The position returns to the end so that the next segment follows the Exif block.
    if (s == kStatusOk) s = stream_->seekEnd();
    return s;
}

Status ExifImageFile::appendToExif(const std::uint8_t* data, std::uint32_t n, std::uint32_t* offsetOut) {
    // appendZeros reserves n bytes at the end of the TIFF data and returns their offset. The data
    // is then written over the zeros at that offset.
    Status s = exifTiff_.appendZeros(n, offsetOut);
    if (s == kStatusOk) s = exifTiff_.seek(*offsetOut);
    if (s == kStatusOk) s = exifTiff_.writeBytes(n, data);
    return s;
}

Status ExifImageFile::addThumbnailPointers() {
    // A single-entry template for IFD1's pointer to its own Exif IFD. A static local is used so
    // that it stays alive for addEntries.
    static const TagTemplate exifPointer[] = {{kTagExifIfdPointer, kTypeLong, 1, nullptr}, {0, 0, 0, nullptr}};
    Status s = kStatusOk;
    // Each pointer is added only when its thumbnail directory has entries. Callers have already
    // checked that ifd1_ is not null.
    if (thumbExif_ && !thumbExif_->isEmpty()) s = ifd1_->addEntries(exifPointer);
    if (s == kStatusOk && thumbGps_ && !thumbGps_->isEmpty()) s = ifd1_->addEntries(gpsPointerTemplate());
    return s;
}

// --- thumbnails -----------------------------------------------------------------------

Status ExifImageFile::writeThumbnail(const RgbRaster* raster, std::uint16_t type) {
    // RGB thumbnails keep the raster's pixels as they are. Every other type is converted to YCbCr
    // below, which relies on the YCC and JPEG type codes lying in one range.
    if (type == kThumbnailRgb) return writeRgbThumbnail(raster);
    if (type < kThumbnailYcc21 || type > kThumbnailJpeg22) return kStatusBadArgument;
    // A null raster means no thumbnail and counts as success.
    if (!raster) return kStatusOk;
    if (!raster->data || RgbRaster::pixelBytes(raster->layout) == 0) return kStatusBadArgument;
    // Only the 2x2 types halve the chroma vertically. The horizontal factor is always 2, and 2x2
    // uses centred siting while 2x1 uses cosited.
    const std::uint16_t v = (type == kThumbnailYcc22 || type == kThumbnailJpeg22) ? 2 : 1;
    YccImage image(2, v);
    image.siting = v == 2 ? YccImage::kCentred : YccImage::kCosited;
    Status s = image.setCoefficients(coefficients_);
    // The size is rounded up to whole chroma cells. For example, 159 x 121 for a 2x2 type becomes
    // 160 x 122; 2x1 only rounds the width.
    const std::int64_t w = roundUp(raster->width, 2), h = roundUp(raster->height, v);
    if (s == kStatusOk) s = w > INT32_MAX || h > INT32_MAX ? kStatusBadArgument
                                                          : image.allocate(static_cast<std::int32_t>(w),
                                                                           static_cast<std::int32_t>(h));
    // Four-byte pixels go through the XRGB import; any other non-zero size goes through the RGB
    // import.
    if (s == kStatusOk) s = RgbRaster::pixelBytes(raster->layout) == 4 ? image.importXrgb(raster) : image.importRgb(raster);
    if (s != kStatusOk) return s;
    // Relies on the YCC types coming before the JPEG types in the type codes.
    return type <= kThumbnailYcc22 ? writeYccThumbnail(&image) : writeJpegThumbnail(&image);
}

Status ExifImageFile::writeRgbThumbnail(const RgbRaster* raster) {
    if (!raster) return kStatusOk;
    if (!ifd0_ || !ifd1_) return kStatusBadState;
    const std::int32_t bytes = RgbRaster::pixelBytes(raster->layout);
    // Needs IFD0 and IFD1 from the directory set, plus a raster with data, a known pixel size and
    // positive dimensions.
    if (!raster->data || bytes == 0 || raster->width < 1 || raster->height < 1) return kStatusBadArgument;
    // The strip always holds three bytes per pixel, even for 4-byte sources. For example, 160 x
    // 120 gives 480-byte rows and 57600 bytes in total, which must fit the 32-bit StripByteCounts.
    const std::uint64_t rowBytes = 3ull * static_cast<std::uint32_t>(raster->width);
    const std::uint64_t total = rowBytes * static_cast<std::uint32_t>(raster->height);
    if (total > 0xFFFFFFFFull) return kStatusBadArgument;

    Status s = addThumbnailPointers();
    // Entries must be added before IFD1 is first written so that they get room. Values that do not
    // depend on the strip's place are set just after that write.
    if (s == kStatusOk) s = ifd1_->addEntries(kStripTemplate);
    if (s == kStatusOk) s = ifd1_->addEntries(kRgbThumbnailTemplate);
    if (s == kStatusOk) s = ifd1_->write();
    if (s == kStatusOk) s = ifd1_->setValues(kRgbThumbnailTemplate);
    // Photometric 2 marks the strip as RGB.
    if (s == kStatusOk) s = setNumber(*ifd1_, kTagPhotometric, 2);
    if (s == kStatusOk) s = linkThumbnailExif();
    if (s == kStatusOk) s = linkThumbnailGps();

    std::uint32_t offset = 0;
    // The strip is reserved and written after IFD1, so it follows IFD1 in the Exif block and its
    // offset is known only from here on.
    if (s == kStatusOk) s = exifTiff_.appendZeros(static_cast<std::uint32_t>(total), &offset);
    if (s == kStatusOk) s = exifTiff_.seek(offset);
    if (s != kStatusOk) return s;
    std::unique_ptr<std::uint8_t[]> row(new (std::nothrow) std::uint8_t[rowBytes]);
    if (!row) return kStatusNoMemory;
    for (std::int32_t y = 0; y < raster->height && s == kStatusOk; ++y) {
        const std::uint8_t* p = raster->data + static_cast<size_t>(y) * raster->stride;
        if (bytes == 3) {
            std::memcpy(row.get(), p, rowBytes);
        } else {
            // For 4-byte pixels, the first byte of each pixel is skipped and the next three are
            // copied.
            for (std::int32_t x = 0; x < raster->width; ++x) std::memcpy(row.get() + 3 * x, p + 4 * x + 1, 3);
        }
        s = exifTiff_.writeBytes(static_cast<std::uint32_t>(rowBytes), row.get());
    }
    if (s == kStatusOk) s = setNumber(*ifd1_, kTagImageWidth, static_cast<std::uint32_t>(raster->width));
    if (s == kStatusOk) s = setNumber(*ifd1_, kTagImageLength, static_cast<std::uint32_t>(raster->height));
    // The whole image is one strip, so RowsPerStrip equals the height.
    if (s == kStatusOk) s = setNumber(*ifd1_, kTagRowsPerStrip, static_cast<std::uint32_t>(raster->height));
    if (s == kStatusOk) s = setNumber(*ifd1_, kTagStripOffsets, offset);
    if (s == kStatusOk) s = setNumber(*ifd1_, kTagStripByteCounts, static_cast<std::uint32_t>(total));
    // IFD1 is written a second time to store the values set after its first write. IFD0's next-IFD
    // link then points at it.
    if (s == kStatusOk) s = ifd1_->write();
    if (s == kStatusOk) s = ifd0_->setNextOffset(ifd1_->position());
    return s;
}

Status ExifImageFile::writeYccThumbnail(const YccImage* image) {
    if (!image) return kStatusOk;
    if (!ifd0_ || !ifd1_) return kStatusBadState;
    if (!image->hasPlanes()) return kStatusBadArgument;
    // The image's sampling factors decide the cell shape. A width or height that is not a multiple
    // of h or v loses the leftover columns or rows, because the cell counts are truncated.
    const std::int32_t h = image->hFactor, v = image->vFactor;
    const std::int32_t cellsX = image->width / h, cellsY = image->height / v;
    // One cell is h*v luma bytes plus one Cb and one Cr byte. For 2x1 that is 4 bytes, so 160 x
    // 120 gives 80 x 120 cells and 38400 bytes. For 2x2 it is 6 bytes, giving 80 x 60 cells and
    // 28800 bytes.
    const std::uint32_t unit = static_cast<std::uint32_t>(h * v + 2);
    const std::uint64_t total = std::uint64_t(unit) * static_cast<std::uint32_t>(cellsX) * static_cast<std::uint32_t>(cellsY);
    if (total > 0xFFFFFFFFull) return kStatusBadArgument;

    Status s = addThumbnailPointers();
    if (s == kStatusOk) s = ifd1_->addEntries(kStripTemplate);
    if (s == kStatusOk) s = ifd1_->addEntries(kYccThumbnailTemplate);
    if (s == kStatusOk) s = ifd1_->write();
    if (s == kStatusOk) s = ifd1_->setValues(kYccThumbnailTemplate);
    // Photometric 6 marks the strip as YCbCr; the subsampling and positioning entries describe its
    // layout.
    if (s == kStatusOk) s = setNumber(*ifd1_, kTagPhotometric, 6);
    const std::uint16_t subsampling[2] = {static_cast<std::uint16_t>(h), static_cast<std::uint16_t>(v)};
    if (s == kStatusOk) s = setChecked(*ifd1_, kTagYCbCrSubSampling, kTypeShort, 2, subsampling);
    if (s == kStatusOk) s = setNumber(*ifd1_, kTagYCbCrPositioning, image->siting);
    if (s == kStatusOk) s = linkThumbnailExif();
    if (s == kStatusOk) s = linkThumbnailGps();

    std::uint32_t offset = 0;
    if (s == kStatusOk) s = exifTiff_.appendZeros(static_cast<std::uint32_t>(total), &offset);
    if (s == kStatusOk) s = exifTiff_.seek(offset);
    if (s != kStatusOk) return s;
    // Data units of one cell each: its h x v luma samples, then Cb and Cr.
    std::unique_ptr<std::uint8_t[]> row(new (std::nothrow) std::uint8_t[static_cast<size_t>(unit) * cellsX]);
    // The buffer holds one row of cells at a time and is written once per cell row.
    if (!row) return kStatusNoMemory;
    for (std::int32_t cy = 0; cy < cellsY && s == kStatusOk; ++cy) {
        std::uint8_t* out = row.get();
        for (std::int32_t cx = 0; cx < cellsX; ++cx) {
            // The luma of cell (cx, cy) is read from rows cy*v to cy*v+v-1 and columns cx*h to
            // cx*h+h-1. The chroma planes hold one sample per cell.
            for (std::int32_t i = 0; i < v; ++i)
                for (std::int32_t j = 0; j < h; ++j)
                    *out++ = image->luma[static_cast<size_t>(cy * v + i) * image->width + cx * h + j];
            *out++ = image->cb[static_cast<size_t>(cy) * image->chromaWidth + cx];
            *out++ = image->cr[static_cast<size_t>(cy) * image->chromaWidth + cx];
        }
        s = exifTiff_.writeBytes(unit * static_cast<std::uint32_t>(cellsX), row.get());
    }
    if (s == kStatusOk) s = setNumber(*ifd1_, kTagImageWidth, static_cast<std::uint32_t>(image->width));
    if (s == kStatusOk) s = setNumber(*ifd1_, kTagImageLength, static_cast<std::uint32_t>(image->height));
    if (s == kStatusOk) s = setNumber(*ifd1_, kTagRowsPerStrip, static_cast<std::uint32_t>(image->height));
    if (s == kStatusOk) s = setNumber(*ifd1_, kTagStripOffsets, offset);
    if (s == kStatusOk) s = setNumber(*ifd1_, kTagStripByteCounts, static_cast<std::uint32_t>(total));
    if (s == kStatusOk) s = ifd1_->write();
    // As with the RGB strip, IFD0 is linked to IFD1 only after IFD1 has its final values.
    if (s == kStatusOk) s = ifd0_->setNextOffset(ifd1_->position());
    return s;
}

Status ExifImageFile::writeJpegThumbnail(const YccImage* image) {
    if (!image) return kStatusOk;
    if (!ifd0_ || !ifd1_) return kStatusBadState;
    if (!image->hasPlanes()) return kStatusBadArgument;
    const std::uint16_t h = image->hFactor, v = image->vFactor;

    // Whole MCUs: a padded copy when the image does not fill them, luma 165
    // and chroma 128 outside the picture (the bytes stored thumbnails carry).
    const YccImage* source = image;
    std::unique_ptr<YccImage> padded;
    // Baseline JPEG codes whole MCUs of 8h x 8v pixels. For example, a 2x2 image of 160 x 120 has
    // 16 x 16 MCUs; 120 is not a multiple of 16, so it is padded to 160 x 128.
    if (image->width % (8 * h) != 0 || image->height % (8 * v) != 0) {
        padded.reset(new (std::nothrow) YccImage(h, v));
        if (!padded) return kStatusNoMemory;
        const std::int64_t w = roundUp(image->width, 8 * h), ht = roundUp(image->height, 8 * v);
        if (w > INT32_MAX || ht > INT32_MAX) return kStatusBadArgument;
        Status s = padded->allocate(static_cast<std::int32_t>(w), static_cast<std::int32_t>(ht));
        if (s == kStatusOk) s = padded->copyStrip(image, 0);
        if (s != kStatusOk) return s;
        source = padded.get();
    }

    // The thumbnail's own JPEG stream, with the standard tables scaled.
    ThumbnailStream jpeg;
    // The thumbnail is encoded into 64 KB of memory. A larger result makes a write fail, which the
    // overflow flag turns into kStatusThumbnailTooLarge.
    if (jpeg.allocate(65536) != kStatusOk) return kStatusNoMemory;
    // The frame gets the unpadded size, so readers crop the padding away.
    Status s = encodeStream(source, thumbnailScale_, static_cast<std::uint32_t>(image->width),
                            static_cast<std::uint32_t>(image->height), &jpeg);
    if (s != kStatusOk) return jpeg.overflowed ? kStatusThumbnailTooLarge : s;
    // The padded copy is no longer needed once encoding is done.
    padded.reset();

    // The IFD1 entries are added and placed before the JPEG data is appended, so the data comes
    // after IFD1. The values are filled once the data's offset is known.
    s = ifd1_->addEntries(kJpegThumbnailTemplate);
    if (s == kStatusOk) s = addThumbnailPointers();
    if (s == kStatusOk) s = ifd1_->write();
    if (s == kStatusOk) s = ifd0_->setNextOffset(ifd1_->position());
    if (s != kStatusOk) return s;

    const std::uint32_t length = jpeg.size();
    // Thumbnails of 65535 bytes or less are accepted; anything larger fails before any data is
    // appended.
    if (length > 65535) return kStatusThumbnailTooLarge;
    std::uint32_t offset = 0;
    // Compression 6 is the TIFF value for an old-style JPEG interchange stream, which is located
    // by JpegInterchangeFormat and its length.
    const std::uint16_t compression = 6;
    s = appendToExif(jpeg.data(), length, &offset);
    if (s == kStatusOk) s = setNumber(*ifd1_, kTagCompression, compression);
    if (s == kStatusOk) s = setChecked(*ifd1_, kTagXResolution, kTypeRational, 1, &kResolution72);
    if (s == kStatusOk) s = setChecked(*ifd1_, kTagYResolution, kTypeRational, 1, &kResolution72);
    if (s == kStatusOk) s = setNumber(*ifd1_, kTagResolutionUnit, kInches);
    // The offset comes from appendToExif, so it is relative to the TIFF header like every other
    // Exif offset.
    if (s == kStatusOk) s = setNumber(*ifd1_, kTagJpegInterchangeFormat, offset);
    if (s == kStatusOk) s = setNumber(*ifd1_, kTagJpegInterchangeFormatLength, length);
    if (s == kStatusOk) s = linkThumbnailExif();
    if (s == kStatusOk) s = linkThumbnailGps();
    return s;
}

Status ExifImageFile::encodeStream(const YccImage* image, std::int32_t scale, std::uint32_t width,
                                   std::uint32_t height, FormatStream* out) {
    std::uint16_t luma[64], chroma[64];
    // The same scale goes to DC and AC, so scale 1024 gives the standard tables unchanged.
    scaleTable(kJpegStdLumaQuant, luma, scale, scale);
    scaleTable(kJpegStdChromaQuant, chroma, scale, scale);
    JpegMarkerWriter w(out);
    // Quantisation table 0 serves luma and table 1 serves both chroma components.
    w.setQuantTable(0, luma);
    w.setQuantTable(1, chroma);
    w.setQuantSelectors(0, 1, 1);
    // Huffman ids carry the class in the high nibble (0 for DC, 1 for AC) and the table number in
    // the low nibble. Luma uses DC0/AC0 and chroma uses DC1/AC1 through the selectors below.
    w.setHuffmanSpec(0x00, kJpegStdDcLuma);
    w.setHuffmanSpec(0x10, kJpegStdAcLuma);
    w.setHuffmanSpec(0x01, kJpegStdDcChroma);
    w.setHuffmanSpec(0x11, kJpegStdAcChroma);
    w.setHuffmanSelectors(0, 0x11, 0x11);
    // The markers follow the baseline order: SOI, DQT, DHT, SOF0, SOS, the coded data, then EOI. A
    // failure stops the sequence at that step.
    Status s = w.writeSOI();
    if (s == kStatusOk) s = w.writeDQT();
    if (s == kStatusOk) s = w.writeDHT();
    // width and height may be smaller than the image, which is padded to whole MCUs.
    if (s == kStatusOk) s = w.writeSOF0(width, height, image->hFactor, image->vFactor);
    if (s == kStatusOk) s = w.writeSOS();
    if (s == kStatusOk) s = w.encodeImage(image);
    if (s == kStatusOk) s = w.writeEOI();
    return s;
}

Status ExifImageFile::writeYccThumbnailOf(const YccImage* image, std::uint16_t type) {
    // Unlike writeThumbnail, this checks the whole type range, RGB included, before looking at the
    // image.
    if (type < kThumbnailRgb || type > kThumbnailJpeg22) return kStatusBadArgument;
    if (!image) return kStatusOk;
    if (!image->hasPlanes()) return kStatusBadArgument;
    if (type == kThumbnailRgb) {
        // An RGB thumbnail needs the image converted back to an RGB raster first; the raster is
        // freed on return.
        std::unique_ptr<RgbRaster> rgb(image->toRgbRaster());
        if (!rgb) return kStatusNoMemory;
        return writeRgbThumbnail(rgb.get());
    }
    const std::uint16_t v = (type == kThumbnailYcc22 || type == kThumbnailJpeg22) ? 2 : 1;
    const YccImage* source = image;
    std::unique_ptr<YccImage> resampled;
    // No conversion is needed when the image already has 2 x v sampling.
    if (image->hFactor != 2 || image->vFactor != v) {
        // 2 x 1 and 2 x 2 turn into each other; any other sampling goes
        // through RGB as a raster thumbnail does.
        if (image->hFactor == 2) {
            // Only the vertical chroma factor changes, as both the image and the target have a
            // horizontal factor of 2.
            resampled.reset(image->resampleChroma(2, v));
            if (!resampled) return kStatusNoMemory;
            source = resampled.get();
        } else {
            std::unique_ptr<RgbRaster> rgb(image->toRgbRaster());
            if (!rgb) return kStatusNoMemory;
            // A 1x1 image goes YCbCr to RGB and back, using this file's coefficients and the
            // type's sampling.
            return writeThumbnail(rgb.get(), type);
        }
    }
    return type <= kThumbnailYcc22 ? writeYccThumbnail(source) : writeJpegThumbnail(source);
}

Status ExifImageFile::writeDibThumbnail(const void* dib, std::uint16_t type) {
    // The type is checked before the bitmap, so a bad type is reported even when dib is null.
    if (type < kThumbnailRgb || type > kThumbnailJpeg22) return kStatusBadArgument;
    if (!dib) return kStatusOk;
    RgbRaster bitmap;
    Status s = dibRaster(dib, bitmap);
    if (s != kStatusOk) return s;
    // Top-down R, G, B rows, the kind every thumbnail type takes.
    RgbRaster rgb;
    // The copy is needed because bitmap rows run bottom-up in B, G, R order with padded strides,
    // while writeThumbnail reads a packed top-down raster.
    if ((s = rgb.allocate(bitmap.width, bitmap.height, RgbRaster::kPacked3)) != kStatusOk) return s;
    for (std::int32_t y = 0; y < bitmap.height; ++y) {
        // Output row y comes from stored row height-1-y; for example, with a height of 120, row 0
        // comes from the last stored row, 119.
        const std::uint8_t* from = bitmap.data + std::size_t(bitmap.height - 1 - y) * bitmap.stride;
        std::uint8_t* to = rgb.data + std::size_t(y) * rgb.stride;
        for (std::int32_t x = 0; x < bitmap.width; ++x)
            to[3 * x] = from[3 * x + 2], to[3 * x + 1] = from[3 * x + 1], to[3 * x + 2] = from[3 * x];
    }
    return writeThumbnail(&rgb, type);
}

// --- the picture --------------------------------------------------------------------------

Status ExifImageFile::setJpegParameters(const JpegParameters* parameters) {
    if (!parameters) return kStatusBadArgument;
    // The sampling is checked first, and the Exif directories are written only if it is valid; on
    // failure nothing is written.
    const Status s = setSampling(parameters->h, parameters->v, parameters->positioning, parameters->coefficients);
    return s != kStatusOk ? s : prepareExif();
}

Status ExifImageFile::writePreparedPicture(const RgbRaster* raster) {
    // Writes the Exif directories with the sampling already set, then the picture. Thumbnails
    // cannot be added between the two steps.
    const Status s = prepareExif();
    return s != kStatusOk ? s : writePicture(raster);
}

Status ExifImageFile::writePictureWith(const JpegParameters* parameters, const RgbRaster* raster) {
    // Sets the sampling, writes the Exif directories and writes the picture in one call.
    const Status s = setJpegParameters(parameters);
    return s != kStatusOk ? s : writePicture(raster);
}

// The same as writePreparedPicture, but for a 24-bit bottom-up bitmap.
Status ExifImageFile::writePreparedDibPicture(const void* dib) {
    const Status s = prepareExif();
    return s != kStatusOk ? s : writeDibPicture(dib);
}

// Encodes a stand-alone baseline JPEG into the caller's buffer, without Exif, APP2 or restart
// markers. It uses the current sampling and coefficients and pictureScale_ for both DC and AC.
Status ExifImageFile::encodeToBuffer(const RgbRaster* raster, std::uint8_t* buffer, std::uint32_t room,
                                     std::uint32_t* length) {
    // The length is zeroed first, so it reads 0 after any failure.
    if (length) *length = 0;
    if (!raster || (!raster->data && !raster->planes16) || !buffer || !length) return kStatusBadArgument;
    const std::int32_t width = raster->width, height = raster->height;
    // SOF0 stores the width and height in 16 bits.
    if (width < 1 || height < 1 || width > 0xFFFF || height > 0xFFFF) return kStatusBadArgument;
    YccImage image(lumaH_, lumaV_);
    image.siting = positioning_;
    Status s = image.setCoefficients(coefficients_);
    if (s == kStatusOk)
        s = image.allocate(static_cast<std::int32_t>(roundUp(width, 8 * lumaH_)),
                           static_cast<std::int32_t>(roundUp(height, 8 * lumaV_)));
    if (s != kStatusOk) return s;
    {
        std::unique_ptr<JpegColourConverter> converter(converterFor(raster, coefficients_));
        if (!converter) return kStatusNoMemory;
        // The converter reads the raster; the const_cast only matches setSource's signature.
        s = converter->setSource(const_cast<RgbRaster*>(raster), 0, 0, width, height);
        if (s == kStatusOk) s = converter->run(&image, 0, 0);
        // The padding around the picture is filled before the image is encoded.
        if (s == kStatusOk) s = converter->padOutside();
        if (s != kStatusOk) return s;
    }
    MemoryStream out;
    // The buffer is emptied first. A picture larger than room makes encodeStream fail, and *length
    // stays 0.
    out.attach(buffer, room);
    out.truncate(0);
    s = encodeStream(&image, pictureScale_, static_cast<std::uint32_t>(width), static_cast<std::uint32_t>(height),
                     &out);
    if (s == kStatusOk) *length = out.size();
    // Detached before returning, so out no longer refers to the caller's buffer.
    out.detach();
    return s;
}

Status ExifImageFile::writeIfd0AndGps() {
    if (!ifd0_ || !gps_) return kStatusBadState;
    // The GPS pointer entry is added to IFD0 only when the GPS directory has entries, and the GPS
    // directory is written only in that case.
    const bool withGps = !gps_->isEmpty();
    Status s = kStatusOk;
    if (withGps) s = ifd0_->addEntries(gpsPointerTemplate());
    // Resolution entries are added before IFD0 is written so that they get room. Their values are
    // set right after the write.
    if (s == kStatusOk && resolutionTemplate()) s = ifd0_->addEntries(resolutionTemplate());
    if (s == kStatusOk) s = ifd0_->write();
    if (s == kStatusOk && resolutionTemplate()) s = ifd0_->setValues(resolutionTemplate());
    // The TIFF header's first-IFD offset is pointed at IFD0 once IFD0 has been placed.
    if (s == kStatusOk) s = exifTiff_.setFirstIfdOffset(ifd0_->position());
    if (s == kStatusOk && withGps) s = writeGps();
    return s;
}


// Scales a table by scale/1024 with rounding; entry 0 (DC) uses dcScale and the 63 others use
// acScale.
void ExifImageFile::scaleTable(const std::uint16_t* in, std::uint16_t* out, std::int32_t dcScale, std::int32_t acScale) {
    for (int k = 0; k < 64; ++k) {
        const std::int64_t scale = k == 0 ? dcScale : acScale;
        // 64-bit: a 16-bit table value times a 31-bit scale.
        const std::int64_t q = (static_cast<std::int64_t>(in[k]) * (scale > 0 ? scale : 1024) + 512) >> 10;
        // Each value is kept between 1 and 255, so 8-bit tables can hold it. For example, 99 at
        // scale 4096 gives 396, which becomes 255.
        out[k] = static_cast<std::uint16_t>(std::min<std::int64_t>(255, std::max<std::int64_t>(1, q)));
    }
}

Status ExifImageFile::writeScaledTables(std::int32_t dcScale, std::int32_t acScale) {
    for (int i = 0; i < 3; ++i) {
        // Starts from any table already set on the marker writer; otherwise table 0 gets the
        // standard luma table and tables 1 and 2 the standard chroma table.
        const std::uint16_t* set = marker_.quantTable(static_cast<std::uint32_t>(i));
        std::uint16_t source[64];
        // The table is copied first, so input and output never overlap when the marker's table is
        // scaled_[i] itself.
        std::memcpy(source, set ? set : (i == 0 ? kJpegStdLumaQuant : kJpegStdChromaQuant), sizeof source);
        scaleTable(source, scaled_[i], dcScale, acScale);
        // The scaled tables are kept in the member scaled_, which lives as long as the object, not
        // in a local.
        marker_.setQuantTable(static_cast<std::uint32_t>(i), scaled_[i]);
    }
    // Table 3 is cleared, and each component gets a table of its own: Y uses 0, Cb uses 1 and Cr
    // uses 2.
    marker_.setQuantTable(3, nullptr);
    marker_.setQuantSelectors(0, 1, 2);
    const struct {
        std::uint32_t id;
        const std::uint8_t* spec;
    } standard[] = {{0x00, kJpegStdDcLuma}, {0x10, kJpegStdAcLuma}, {0x01, kJpegStdDcChroma}, {0x11, kJpegStdAcChroma}};
    // Only Huffman tables not already set are given the standard specs; tables already set are
    // kept.
    for (const auto& t : standard)
        if (!marker_.huffmanSpec(t.id)) marker_.setHuffmanSpec(t.id, t.spec);
    marker_.setHuffmanSelectors(0, 0x11, 0x11);
    Status s = marker_.writeDQT();
    if (s == kStatusOk) s = marker_.writeDHT();
    return s;
}

// The base file scales DC and AC by the same picture scale; ExifOutputFile overrides this.
Status ExifImageFile::writeTables() { return writeScaledTables(pictureScale_, pictureScale_); }

Status ExifImageFile::writePicture(const RgbRaster* raster) { return writeRaster(raster, Source::Layout); }

// A bad bitmap header fails here, before writeRaster has written anything.
Status ExifImageFile::writeDibPicture(const void* dib) {
    RgbRaster raster;
    const Status s = dibRaster(dib, raster);
    return s != kStatusOk ? s : writeRaster(&raster, Source::BottomUpBgr);
}

Status ExifImageFile::writeRaster(const RgbRaster* raster, Source source) {
    // The raster must have 8-bit data or 16-bit planes. The Exif IFD must exist, as it receives
    // the pixel dimensions.
    if (!raster || (!raster->data && !raster->planes16)) return kStatusBadArgument;
    const bool bgr = source == Source::BottomUpBgr;
    if (!exif_) return kStatusBadState;
    const std::int32_t width = raster->width, height = raster->height;
    const std::int32_t h = lumaH_, v = lumaV_;
    // The frame header holds 16-bit sizes.
    if (width < 1 || height < 1 || width > 0xFFFF || height > 0xFFFF) return kStatusBadArgument;

    // The height is rounded up to whole MCU rows; for example, 1000 rows at v = 2 gives 16-row
    // MCUs and 1008 rows.
    const std::int32_t encodedHeight = static_cast<std::int32_t>(roundUp(height, 8 * v));
    std::int32_t encodedWidth;
    if (widthMode_ == kWidthMultipleOf64) {
        // A restart interval of 64/(8h) MCUs (4 for h = 2, 8 for h = 1) makes each interval cover
        // 64 pixel columns. The width is padded to 64, so each MCU row holds whole intervals; 1000
        // becomes 1024.
        marker_.setRestartInterval(static_cast<std::uint16_t>(64 / (8 * h)));
        encodedWidth = static_cast<std::int32_t>(roundUp(width, 64));
    } else {
        // The width is rounded to whole MCUs; 1000 at h = 2 gives 1008.
        encodedWidth = static_cast<std::int32_t>(roundUp(width, 8 * h));
    }
    // The Exif pixel dimensions always record the real size, not the padded one.
    Status s = setNumber(*exif_, kTagPixelXDimension, static_cast<std::uint32_t>(width));
    if (s == kStatusOk) s = setNumber(*exif_, kTagPixelYDimension, static_cast<std::uint32_t>(height));
    if (s != kStatusOk) return s;

    // The source, the coefficients and the memory are checked before anything
    // of the picture is written.
    {
        std::unique_ptr<JpegColourConverter> converter(converterFor(raster, coefficients_, bgr));
        if (!converter) return kStatusNoMemory;
        s = converter->setSource(const_cast<RgbRaster*>(raster), 0, 0, width, height);
        if (s != kStatusOk) return s;
        YccImage strip(static_cast<std::uint16_t>(h), static_cast<std::uint16_t>(v));
        if ((s = strip.setCoefficients(coefficients_)) != kStatusOk) return s;
        if ((s = strip.allocate(encodedWidth, 8 * v)) != kStatusOk) return s;
    }
    // The picture goes in strips of one MCU row, in groups.  The strips of a
    // group are converted, transformed, quantised and coded on the row
    // threads, each part with a converter of its own and its bits in a piece
    // of its own, while this thread joins the previous group's pieces into
    // the scan in order.  A scan with restarts codes its strips on this
    // thread instead, beside the next group's transform.
    const std::uint32_t strips = static_cast<std::uint32_t>(encodedHeight / (8 * v));
    // The number of block values one MCU row of the padded width fills, as counted by the encoder.
    const std::size_t perStrip =
        JpegEncoder::stripValues(encodedWidth, static_cast<std::uint16_t>(h), static_cast<std::uint16_t>(v));
    // Groups of about 2 MB of blocks, at least one strip; two group buffers.
    const std::uint32_t group = static_cast<std::uint32_t>(
        std::max<std::size_t>(1, std::min<std::size_t>(strips, (std::size_t(2) << 20) / (2 * perStrip))));
    // Row memory: every picture written takes the same pages again.
    RowBuffer<std::int16_t> blocks(2 * perStrip * group);
    // Fails before any picture byte is written.
    if (!blocks) return kStatusNoMemory;
    // Pieces are used only without restarts; with a restart interval, strips are coded directly in
    // order on this thread.
    const bool inPieces = marker_.restartInterval() == 0;
    // A piece for each strip that can start a part; a part's piece sits at
    // its first strip's place.  The pieces keep their memory from group to
    // group (the parts are the same each time) and free it when this ends.
    std::unique_ptr<JpegScanPiece[]> pieces(inPieces ? new (std::nothrow) JpegScanPiece[2 * group] : nullptr);
    // Memory for the pieces is checked before any marker is written.
    if (inPieces && !pieces) return kStatusNoMemory;
    // Maps strip k into the half of the buffers that its group uses; the halves alternate between
    // groups. With a group of 4, strip 5 goes to slot 5 and strip 9 to slot 1.
    const auto place = [&](std::uint32_t k) -> std::size_t { return (k / group) % 2 * group + k % group; };

    // This order puts the closed APP1 block first, then the APP2 segments, DQT/DHT, DRI, SOF0 and
    // SOS. finishApp1 may drop the thumbnail or refuse the Exif block.
    if ((s = finishApp1()) != kStatusOk) return s;
    if ((s = writeApp2Segments()) != kStatusOk) return s;
    if ((s = writeTables()) != kStatusOk) return s;
    if ((s = marker_.writeDRI()) != kStatusOk) return s;
    const std::int32_t added = encodedWidth - width;
    // In 64-multiple mode the frame width becomes the padded width once the padding reaches a
    // whole MCU column. Otherwise the MCU count from the frame would be short: 1000 at h = 2 gives
    // ceil(1000/16) = 63 MCUs while 64 are coded, so the frame says 1024. For 1010 the count is 64
    // either way, so 1010 stays.
    const std::int32_t frameWidth = (widthMode_ == kWidthMultipleOf64 && added >= 8 * h) ? encodedWidth : width;
    if ((s = marker_.writeSOF0(static_cast<std::uint32_t>(frameWidth), static_cast<std::uint32_t>(height),
                               static_cast<std::uint16_t>(h), static_cast<std::uint16_t>(v))) != kStatusOk)
        return s;
    if ((s = marker_.writeSOS()) != kStatusOk) return s;

    // The encoder writes the scan straight to the output stream, after SOS.
    JpegEncoder encoder(stream_);
    encoder.setRestartInterval(marker_.restartInterval());
    // The encoder gets its Huffman coders from the marker writer, so the scan uses the same tables
    // DHT wrote.
    if ((s = marker_.setupCoders(encoder)) != kStatusOk) return s;
    // The number of MCUs in one MCU row of the padded width.
    const std::uint32_t columns = static_cast<std::uint32_t>(encodedWidth / (8 * h));
    // The strips [k0, k1) of one group, on one thread.
    auto transform = [&](std::uint32_t k0, std::uint32_t k1) -> Status {
        // Each call builds its own converter and strip, so concurrent parts share only the
        // read-only raster and their own slots in blocks and pieces.
        std::unique_ptr<JpegColourConverter> converter(converterFor(raster, coefficients_, bgr));
        if (!converter) return kStatusNoMemory;
        Status t = converter->setSource(const_cast<RgbRaster*>(raster), 0, 0, width, height);
        // The converter starts at the part's first strip, k0 times 8v pixel rows down.
        if (t == kStatusOk) t = converter->seekRow(static_cast<std::int32_t>(k0) * 8 * v);
        YccImage strip(static_cast<std::uint16_t>(h), static_cast<std::uint16_t>(v));
        strip.siting = positioning_;
        if (t == kStatusOk) t = strip.setCoefficients(coefficients_);
        if (t == kStatusOk) t = strip.allocate(encodedWidth, 8 * v);
        for (std::uint32_t k = k0; k < k1 && t == kStatusOk; ++k) {
            if ((t = converter->run(&strip, 0, 0)) != kStatusOk) break;
            // Outside the picture: luma 165 and chroma 128, the values every
            // reader of these files finds in the edge blocks.
            if ((t = converter->padOutside()) != kStatusOk) break;
            // Strip k's blocks go to slot place(k), so the next group can fill the other half
            // while this half is still being coded.
            t = encoder.transformStrip(&strip, blocks.get() + place(k) * perStrip);
        }
        // The strips of a part lie one after another in the group's blocks.
        if (t == kStatusOk && inPieces)
            t = pieces[place(k0)].code(encoder, blocks.get() + place(k0) * perStrip, (k1 - k0) * columns,
                                       static_cast<std::uint16_t>(h * v));
        return t;
    };
    // Puts the strips [k0, k1) of one group into the scan.
    auto code = [&](std::uint32_t k0, std::uint32_t k1) -> Status {
        Status t = kStatusOk;
        for (std::uint32_t k = k0; k < k1 && t == kStatusOk; ++k) {
            if (inPieces) {
                JpegScanPiece& piece = pieces[place(k)];
                // Strips that did not start a part have no bits of their own and are skipped;
                // their MCUs are in the piece at their part's first strip.
                if (piece.mcus() == 0) continue;
                t = encoder.joinPiece(piece);
                // Joined: a piece from an earlier group here is never joined again.
                piece.clear();
            } else {
                // With restarts, each strip is coded here in strip order, so the restart markers
                // stay in sequence.
                t = encoder.codeStrip(blocks.get() + place(k) * perStrip, encodedWidth, static_cast<std::uint16_t>(h),
                                      static_cast<std::uint16_t>(v));
            }
        }
        return t;
    };
    // The first group is only transformed. Each later step transforms group g on the row threads
    // while this thread codes group g-1, and the last group is coded after the loop. For example,
    // with 10 strips in groups of 4: transform 0-4; then transform 4-8 beside coding 0-4; then
    // transform 8-10 beside coding 4-8; then code 8-10.
    s = parallelRows(0, std::min(group, strips), transform);
    for (std::uint32_t first = group; first < strips && s == kStatusOk; first += group)
        s = parallelRowsBeside(
            first, std::min(strips, first + group), [&] { return code(first - group, first); }, transform);
    // (strips - 1) / group * group is the first strip of the last group, 8 in the example above.
    if (s == kStatusOk) s = code((strips - 1) / group * group, strips);
    if (s != kStatusOk) return s;
    // Any bits still held in the encoder are written out after the last strip.
    return encoder.flush();
}

// --- the JPEG output's file ----------------------------------------------------------------

ExifOutputFile::ExifOutputFile(FormatStream* output, std::uint16_t byteOrder)
    : ExifImageFile(output, byteOrder, kResolutionTemplate, kJpegExifTemplate) {}

// The output file's tables use separately set DC and AC scales instead of the picture scale.
Status ExifOutputFile::writeTables() { return writeScaledTables(dcScale_, acScale_); }

Status ExifOutputFile::setScales(std::int32_t acScale, std::int32_t dcScale) {
    // The AC scale is checked first. When it fails, the DC scale is not looked at and keeps its
    // old value, while the AC scale falls back to 1024.
    if (acScale <= 0) {
        acScale_ = 1024;
        return kStatusBadArgument;
    }
    acScale_ = acScale;
    // A bad DC scale still leaves the new AC scale in place; only the DC scale falls back to 1024.
    if (dcScale <= 0) {
        dcScale_ = 1024;
        return kStatusBadArgument;
    }
    dcScale_ = dcScale;
    return kStatusOk;
}

}  // namespace rawdev
