/*
 * Gives a raw file's medium object its operations. Each reading operation first calls
 * checkLibrary, then acts only when openReader has left a parsed Exif JPEG reader. openReader
 * copies the bytes into the object's memory stream and opens the reader over that stream, so the
 * stream must outlive the reader.
 */
#include "QVRFileMedium.h"

#include <algorithm>
#include <new>

#include "ExifEx.h"
#include "Failure.h"
#include "RawFileBinding.h"

namespace toolkit {

namespace {

// A layout-0 raster's rows as an RgbImage; the raster stays the caller's.
// The image owns a copy of the pixels (so the raster can go at once).
RgbImage* imageOf(const codec::RgbRaster& raster) {
    // Only width x 3 bytes of each row are copied, which skips any padding past them in the
    // stride: for width 4 and stride 16, 12 of every 16 bytes are copied.
    framework::Fresh<InlineRgbImage> image(InlineRgbImage::create(framework::Point(raster.width, raster.height)));
    const std::size_t rowBytes = static_cast<std::size_t>(raster.width) * 3;
    for (int y = 0; y < raster.height; ++y)
        std::copy(raster.data + static_cast<std::size_t>(y) * raster.stride,
                  raster.data + static_cast<std::size_t>(y) * raster.stride + rowBytes, image->row(y));
    return image.release();
}

}  // namespace

QVRFileMedium::QVRFileMedium(Medium* owner, int value) : ImageFile(owner, value) {}

QVRFileMedium::~QVRFileMedium() {
    reader_.reset();  // before the stream it reads
    stream_.release();
}

void QVRFileMedium::checkLibrary() {
    RawFileBinding* binding = rawFileBinding();
    // A missing binding and a closed library both throw kNoLibrary.
    if (!binding || !binding->isLibraryOpen()) framework::fail(kNoLibrary);
}

int QVRFileMedium::fillExif(codec::ExifEx& exif) {
    // Because the clear comes first, exif is left empty when the check throws or no reader is
    // open.
    exif.clear();
    checkLibrary();
    if (!reader_) return 0;
    exif.import(*reader_);
    return 1;
}

RawFileBinding* QVRFileMedium::context() { return rawFileBinding(); }

void QVRFileMedium::ninthOperation(int, int) {}

ExifDisplayInfo& QVRFileMedium::fillInfo(ExifDisplayInfo& record) { return record; }

void QVRFileMedium::thumbnail(framework::Ref<RgbImage>& result) {
    checkLibrary();
    if (!reader_) return;
    codec::RgbRasterPtr raster;
    if (reader_->readThumbnail(raster) != codec::kOk || !raster || !raster->data) return;
    framework::Ref<RgbImage> made(imageOf(*raster));  // kNoMemory when it cannot be made; the raster goes with the scope
    made->setResolution(kThumbnailDpi, kThumbnailDpi);
    result.assign(made.get());
}

void QVRFileMedium::readFormat() {
    checkLibrary();
    if (reader_) formatValue_ = 16;
}

codec::CodecStatus QVRFileMedium::openReader(const std::uint8_t* bytes, std::uint32_t size) {
    // The old reader goes before the stream is released, since it reads through stream_.
    reader_.reset();
    stream_.release();
    if (!bytes || size == 0) return codec::kBadArgument;
    codec::CodecStatus status = stream_.reserve(size);
    if (status == codec::kOk) status = stream_.load(size, bytes);
    if (status == codec::kOk) status = stream_.seek(0);
    if (status != codec::kOk) {
        stream_.release();
        return status;
    }
    std::unique_ptr<codec::ExifJpegFile> reader(new (std::nothrow) codec::ExifJpegFile(&stream_));
    if (!reader) return codec::kNoMemory;
    status = reader->parse();
    // On a failed parse the local pointer deletes the reader and reader_ stays null.
    if (status != codec::kOk) return status;
    reader_ = std::move(reader);
    return codec::kOk;
}

}  // namespace toolkit
