/*
 * Writes an Exif JPEG through an ExifOutputFile. openFile() makes that file, and setQuality() and
 * setIccProfile() store the scales and the split profile. write() then adds the APP2 chunks, sets
 * the scales, builds IFD0, Exif, Interop, GPS and IFD1 from the source, and writes a thumbnail and
 * the picture. The skipsTag and completeIfd0 overrides split the colour tags between carried
 * source values and this writer's own.
 */
#include "JpegWriter.h"

#include <cstdlib>
#include <cstring>
#include <memory>
#include <new>

#include "ExifImageFile.h"
#include "JpegSegmentReader.h"
#include "RgbRaster.h"

namespace rawdev {

namespace {

// -2 passes through unchanged, as it marks an allocation failure here; every other failure code
// becomes -1.
std::int16_t asBuildFailure(std::int16_t r) { return r == -2 ? r : std::int16_t(-1); }

}  // namespace

JpegWriter::~JpegWriter() {
    delete exif_;
    exif_ = nullptr;
    freeIccChunks();
}

std::int16_t JpegWriter::dropsTag(std::uint16_t tag) const { return tag == kTagInteropIfdPointer ? -1 : 0; }

bool JpegWriter::skipsTag(Directory kind, std::uint16_t tag) const {
    if (ImageWriter::skipsTag(kind, tag)) return true;
    switch (kind) {
    case Directory::Ifd0:
    case Directory::Ifd1:
        // The colour description is this writer's own (completeIfd0).
        if (tag == kTagYCbCrPositioning) return true;
        // For other colour spaces, completeIfd0 writes these three itself. For sRGB output they
        // are neither skipped nor written, so the source's values are carried.
        return !srgbOutput() &&
               (tag == tags::kWhitePoint || tag == tags::kPrimaryChromaticities || tag == kTagYCbCrCoefficients);
    case Directory::Exif:
        // Set by the Exif file from the picture it writes.
        return tag == kTagComponentsConfiguration || tag == kTagPixelXDimension || tag == kTagPixelYDimension;
    default:
        return false;
    }
}

std::int16_t JpegWriter::setQuality(const std::int32_t* entry, std::int32_t index) {
    if (index < 0 || index > 2) return -1;
    // Only the pointer is kept: write() reads entry[0] and entry[1], so the entry must stay valid
    // until then.
    quality_ = entry;
    qualityIndex_ = index;
    return 0;
}

std::int16_t JpegWriter::qualityText(char* buffer) const {
    if (!buffer) return -1;
    const char* text = qualityIndex_ == 0 ? "FINE   " : qualityIndex_ == 1 ? "NORMAL " : "BASIC  ";
    // Each text is seven characters padded with spaces, so the 8 bytes include the terminator;
    // buffer needs at least 8.
    std::memcpy(buffer, text, 8);
    return 0;
}

std::int16_t JpegWriter::setCompressedBits(TagDirectory* directory) {
    // 3.0, 2.6 and 1.6 bits per pixel for FINE, NORMAL and BASIC.
    static const Rational kBits[3] = {{30, 10}, {26, 10}, {16, 10}};
    if (qualityIndex_ < 0 || qualityIndex_ > 2) return -1;
    return setRational(directory, tags::kCompressedBitsPerPixel, 1, &kBits[qualityIndex_]);
}

std::int16_t JpegWriter::setGamma(TagDirectory* directory) {
    // sRGB output gets no gamma tag, and that counts as success.
    if (srgbOutput()) return 0;
    static const Rational kGamma22 = {22, 10};
    return setRational(directory, tags::kGamma, 1, &kGamma22) == 0 ? 0 : -1;
}

std::int16_t JpegWriter::completeIfd0(TagDirectory* directory) {
    if (!directory) return -1;
    // 2 is the co-sited positioning value of the TIFF and Exif standards.
    const std::int16_t r = putShort(*directory, kTagYCbCrPositioning, 2);
    if (srgbOutput()) return r;
    static const Rational kWhite[2] = {{313, 1000}, {329, 1000}};
    static const Rational kPrimaries[6] = {{64, 100}, {33, 100}, {21, 100}, {71, 100}, {15, 100}, {6, 100}};
    static const Rational kCoefficients[3] = {{299, 1000}, {587, 1000}, {114, 1000}};
    if (setRational(directory, tags::kWhitePoint, 2, kWhite) != 0) return -1;
    if (setRational(directory, tags::kPrimaryChromaticities, 6, kPrimaries) != 0) return -1;
    if (setRational(directory, kTagYCbCrCoefficients, 3, kCoefficients) != 0) return -1;
    return 0;
}

std::int16_t JpegWriter::buildInteropIfd(TagDirectory* directory) {
    if (!parser_) return -1;
    const std::int16_t r = carryDirectory(Directory::Interop, parser_->interop(), directory);
    return r == 0 ? 0 : asBuildFailure(r);
}

// ---- ICC chunks -------------------------------------------------------------------

void JpegWriter::freeIccChunks() {
    if (chunks_) {
        // iccSize_ counts the chunks allocated, so a partly built list frees only those; calloc
        // zeroed the rest.
        for (std::uint32_t i = 0; i < iccSize_; ++i) std::free(chunks_[i].bytes);
        std::free(chunks_);
    }
    chunks_ = nullptr;
    iccSize_ = 0;
}

std::int16_t JpegWriter::setIccProfile(const std::uint8_t* profile, std::uint32_t size) {
    freeIccChunks();
    if (!profile || size == 0) return 0;
    // A rounded-up division: 140000 bytes give 2 full chunks and one of 8962, so count is 3.
    const std::uint32_t count = size <= kChunkBytes ? 1 : size / kChunkBytes + (size % kChunkBytes ? 1 : 0);
    // Returns success with no chunks, so the file is written without a profile.
    if (count > kMaxChunks) return 0;  // too large to embed: written without a profile
    chunks_ = static_cast<IccChunk*>(std::calloc(count, sizeof(IccChunk)));
    if (!chunks_) return -2;
    for (std::uint32_t i = 0; i < count; ++i) {
        const std::uint32_t n = i + 1 < count ? kChunkBytes : size - kChunkBytes * (count - 1);
        std::uint8_t* chunk = static_cast<std::uint8_t*>(std::malloc(kChunkHeader + n));
        if (!chunk) {
            iccSize_ = i;
            freeIccChunks();
            return -2;
        }
        // The 12 bytes are the name and its terminating zero, followed by the 1-based chunk number
        // and the chunk count.
        std::memcpy(chunk, "ICC_PROFILE", 12);
        chunk[12] = static_cast<std::uint8_t>(i + 1);
        chunk[13] = static_cast<std::uint8_t>(count);
        std::memcpy(chunk + kChunkHeader, profile + std::size_t(i) * kChunkBytes, n);
        chunks_[i] = {chunk, static_cast<std::uint16_t>(kChunkHeader + n)};
    }
    iccSize_ = count;
    return 0;
}

// ---- the file ---------------------------------------------------------------------

std::int16_t JpegWriter::openFile(const char* path) {
    // A writer holds one file at a time.
    if (output_ || exif_) return -1;
    if (const std::int16_t r = openOutput(path)) return r;
    exif_ = new (std::nothrow) ExifOutputFile(output_);
    if (!exif_) return -2;
    return exif_->begin();
}

std::int16_t JpegWriter::closeFile() {
    if (!output_ || !exif_) return -1;
    return closeOutput(exif_);
}

std::int16_t JpegWriter::prepareMainIfds() {
    if (!exif_) return -1;
    std::int16_t r = buildIfd0(exif_->ifd0());
    if (r != 0) return asBuildFailure(r);
    if (addExifPointer(exif_->ifd0()) != 0) return -1;
    if ((r = buildExifIfd(exif_->exifIfd())) != 0) return asBuildFailure(r);
    if ((r = buildInteropIfd(exif_->interop())) != 0) return r;
    return carryGps(exif_->gps());
}

std::int16_t JpegWriter::prepareThumbnailIfd() {
    if (!parser_ || !exif_) return -1;
    const std::int16_t r = buildIfd1(exif_->ifd1());
    return r == 0 ? 0 : asBuildFailure(r);
}

std::int16_t JpegWriter::write() {
    if ((!image_ && !planes16_) || !exif_ || !quality_) return -1;
    // The JPEG frame header stores width and height in 16 bits.
    if (width_ == 0 || height_ == 0 || width_ > 0xFFFF || height_ > 0xFFFF) return -8;
    RgbRaster raster;
    const Status attached =
        planes16_ ? raster.attachPlanes16(planes16_, static_cast<std::int32_t>(width_), static_cast<std::int32_t>(height_))
                  : raster.attach(const_cast<std::uint8_t*>(static_cast<const std::uint8_t*>(image_)),
                                  static_cast<std::int32_t>(width_), static_cast<std::int32_t>(height_),
                                  RgbRaster::kPacked3);
    if (attached != kStatusOk) return -1;
    // The APP2 chunks are handed to the Exif file before any directory or picture data.
    for (std::uint32_t i = 0; i < iccSize_; ++i)
        if (exif_->addApp2(chunks_[i].bytes, chunks_[i].length) != kStatusOk) return -1;
    Status s = exif_->setScales(quality_[0], quality_[1]);
    if (s != kStatusOk) return s;

    // The main directories come before IFD1, and both come before prepareExif().
    std::int16_t r = prepareMainIfds();
    if (r == 0) r = prepareThumbnailIfd();
    if (r != 0) return r;
    if ((s = exif_->prepareExif()) != kStatusOk) return s;

    // Packed 8-bit RGB for the thumbnail; the unique_ptr frees it on every return below.
    std::unique_ptr<std::uint8_t[]> thumb(new (std::nothrow) std::uint8_t[kThumbnailWidth * kThumbnailHeight * 3]);
    if (!thumb) return -2;
    r = planes16_ ? thumbnailFromPlanes(planes16_, width_, height_, thumb.get(), kThumbnailWidth, kThumbnailHeight, 8)
                  : thumbnailFrom24(static_cast<const std::uint8_t*>(image_), width_, height_, thumb.get(),
                                    kThumbnailWidth, kThumbnailHeight, 0);
    if (r != 0) return r;
    RgbRaster small;
    s = small.attach(thumb.get(), kThumbnailWidth, kThumbnailHeight, RgbRaster::kPacked3);
    if (s == kStatusOk) s = exif_->writeThumbnail(&small, ExifImageFile::kThumbnailJpeg21);
    if (s != kStatusOk) return s;
    return exif_->writePicture(&raster);
}

}  // namespace rawdev
