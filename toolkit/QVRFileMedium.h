// The medium object of a raw file (QVRFile::createObject).  Every operation
// that reads the file first asks the development-library binding whether a
// library is open (-5000 when none is).  The object can read the raw file's
// embedded Exif JPEG through a reader over a memory stream; the converter
// never opens one, so there its Exif fill, thumbnail and format reading do
// nothing beyond that check.
//
// Life cycle and threads as MediumObject; the reader and the stream's
// buffer go with the object.
#pragma once

#include <cstdint>
#include <memory>

#include "ImageFile.h"
#include "codec/CodecStatus.h"
#include "codec/ExifJpegFile.h"
#include "codec/MemoryCodecStream.h"

namespace toolkit {

class QVRFileMedium : public ImageFile {
public:
    // Thrown by the reading operations while no development library is open.
    static constexpr int kNoLibrary = -5000;
    // The resolution given to thumbnails, in dots per inch.
    static constexpr int kThumbnailDpi = 72;

    QVRFileMedium(Medium* owner, int value);
    ~QVRFileMedium() override;

    // Clears `exif`, checks the library, then imports the reader's Exif
    // block: 1 with a reader, 0 without one.
    int fillExif(codec::ExifEx& exif) override;
    // The registered binding; null without one.
    RawFileBinding* context() override;
    // Nothing.
    void ninthOperation(int first, int second) override;
    // Leaves `record` as it is.
    ExifDisplayInfo& fillInfo(ExifDisplayInfo& record) override;
    // Checks the library; with a reader, the decoded thumbnail at 72 dpi goes
    // into `result`.  Without a reader, or when nothing decodes, `result`
    // stays as it was.  kNoMemory when the image cannot be made.
    void thumbnail(framework::Ref<RgbImage>& result) override;
    // Checks the library; with a reader, notes that the format was read.
    void readFormat() override;

    // Copies `size` bytes of an Exif JPEG (a raw file's embedded one) into
    // the object's stream and opens a reader over them.  A status other than
    // kOk leaves the object without a reader.
    codec::CodecStatus openReader(const std::uint8_t* bytes, std::uint32_t size);
    codec::ExifJpegFile* reader() const { return reader_.get(); }
    // 16 once the format was read through a reader, else 0.
    int formatValue() const { return formatValue_; }

private:
    // Throws kNoLibrary unless the binding reports an open library.
    static void checkLibrary();

    codec::MemoryCodecStream stream_;
    std::unique_ptr<codec::ExifJpegFile> reader_;
    int formatValue_ = 0;
};

}  // namespace toolkit
