/*
 * Drives one TIFF output through a TiffOutputFile. openFile opens the output, creates an 8-bit or
 * 16-bit file object according to bits_ and starts it. write first checks readiness through the
 * virtual checkReady and wraps the three row tables in a raster. It then fills IFD0, the Exif IFD
 * and GPS, writes the strips, fills IFD1, and reduces the picture to a packed thumbnail. Most
 * failures come back as small negative writer codes, but strip failures pass the TiffOutputFile
 * status on as it is.
 */
#include "TiffWriters.h"

#include <memory>
#include <new>

#include "JpegSegmentReader.h"
#include "Rgb48Raster.h"
#include "RgbRaster.h"
#include "TiffOutputFile.h"

namespace rawdev {

namespace {

// Keeps -2, the code openFile uses when the file object cannot be allocated, and folds every other
// build failure into -1.
std::int16_t asBuildFailure(std::int16_t r) { return r == -2 ? r : std::int16_t(-1); }

}  // namespace

TiffWriter::~TiffWriter() {
    delete file_;
    file_ = nullptr;
}

std::int16_t TiffWriter::openFile(const char* path) {
    // A second open on the same writer is refused while an output or file object exists.
    if (output_ || file_) return -1;
    if (const std::int16_t r = openOutput(path)) return r;
    if (bits_ == 16) file_ = new (std::nothrow) Tiff16File(output_, 0);
    else file_ = new (std::nothrow) Tiff8File(output_, 0);
    if (!file_) return -2;
    // A failed start makes every later step fail.
    file_->start();
    return 0;
}

std::int16_t TiffWriter::closeFile() {
    if (!output_ || !file_) return -1;
    return closeOutput(file_);
}

std::int16_t TiffWriter::prepareMainIfds() {
    if (!file_ || !file_->started()) return -1;
    // IFD0, its Exif pointer and profile, the Exif IFD and GPS are all filled here, before
    // setupStrips writes IFD0 and the Exif IFD.
    std::int16_t r = buildIfd0(file_->ifd0());
    if (r != 0) return asBuildFailure(r);
    if (addExifPointer(file_->ifd0()) != 0) return -1;
    // addProfile's code is passed on unchanged, unlike the build steps.
    if ((r = addProfile(file_->ifd0())) != 0) return r;
    if ((r = buildExifIfd(file_->exifIfd())) != 0) return asBuildFailure(r);
    return carryGps(file_->gps());
}

std::int16_t TiffWriter::prepareThumbnailIfd() {
    if (!parser_ || !file_ || !file_->started()) return -1;
    const std::int16_t r = buildIfd1(file_->ifd1());
    return r == 0 ? 0 : asBuildFailure(r);
}

std::int16_t TiffWriter::checkReady() const { return 0; }

std::int16_t Tiff8Writer::checkReady() const {
    if (!image_ || !file_) return -1;
    // A picture without rows or columns cannot be stored (nor thumbnailed).
    if (width_ == 0 || height_ == 0) return -8;
    return 0;
}

std::int16_t Tiff16Writer::checkReady() const {
    if (!descriptor_ || !width_ || !height_ || !image_) return -8;
    // A profile pointer and size must come together; a pointer with size 0, or a size with no
    // pointer, is refused with -8.
    if ((icc_ == nullptr) != (iccSize_ == 0)) return -8;
    if (!output_ || !file_) return -1;
    return 0;
}

std::int16_t TiffWriter::write() {
    std::int16_t r = checkReady();
    if (r != 0) return r;
    // The raster takes signed 32-bit sizes, so larger values are refused before the casts.
    if (width_ > 0x7FFFFFFF || height_ > 0x7FFFFFFF) return -8;

    std::uint16_t** const* planes = static_cast<std::uint16_t** const*>(image_);
    Rgb48Raster raster;
    if (raster.attach(planes, static_cast<std::int32_t>(width_), static_cast<std::int32_t>(height_), 0) != kStatusOk)
        return -8;
    if ((r = prepareMainIfds()) != 0) return r;
    Status s = file_->setupStrips(&raster);
    if (s == kStatusOk) s = file_->writeStrips(&raster);
    if (s != kStatusOk) return s;
    // IFD1 is filled only after the strips, the order TiffOutputFile expects before
    // writeThumbnail.
    if ((r = prepareThumbnailIfd()) != 0) return r;

    // Three bytes per pixel, packed, matching kPacked3 below.
    std::unique_ptr<std::uint8_t[]> thumb(new (std::nothrow) std::uint8_t[kThumbnailWidth * kThumbnailHeight * 3]);
    if (!thumb) return -2;
    r = thumbnailFromPlanes(planes, width_, height_, thumb.get(), kThumbnailWidth, kThumbnailHeight,
                            bits_ == 16 ? 8 : 0);
    if (r != 0) return r;
    RgbRaster small;
    if (small.attach(thumb.get(), kThumbnailWidth, kThumbnailHeight, RgbRaster::kPacked3) != kStatusOk) return -1;
    return file_->writeThumbnail(&small, 1);
}

// ---- 16-bit --------------------------------------------------------------------------

std::int16_t Tiff16Writer::addExifPointer(TagDirectory* directory) {
    if (!directory) return -1;
    // An existing entry is kept, so calling this twice adds no second pointer.
    if (directory->findEntry(kTagTiff16ExifPointer)) return 0;
    return directory->addEntry(kTagTiff16ExifPointer, kTypeLong, 1) == kStatusOk ? 0 : -1;
}

std::int16_t Tiff16Writer::setResolutionX(const ResolutionWords& r) {
    if (r.denominator == 0) return -8;
    // The denominator comes first in the struct: {2, 145} gives 72.5.
    resolutionX_ = static_cast<float>(r.numerator) / static_cast<float>(r.denominator);
    return 0;
}

std::int16_t Tiff16Writer::setResolutionY(const ResolutionWords& r) {
    if (r.denominator == 0) return -8;
    resolutionY_ = static_cast<float>(r.numerator) / static_cast<float>(r.denominator);
    return 0;
}

std::int16_t Tiff16Writer::addProfile(TagDirectory* ifd0) {
    if (iccSize_ == 0) return 0;
    if (!ifd0 || !icc_) return -1;
    // The profile goes in as an undefined-type entry of iccSize_ bytes, and then its bytes are
    // set.
    if (ifd0->addEntry(tags::kInterColorProfile, kTypeUndefined, iccSize_) != kStatusOk) return -1;
    return ifd0->setValue(tags::kInterColorProfile, icc_) == kStatusOk ? 0 : -1;
}

}  // namespace rawdev
