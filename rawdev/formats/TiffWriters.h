// The TIFF output writers: uncompressed RGB with an Exif directory and a
// 160 x 120 thumbnail.  Tiff8Writer (format code 0) stores the low byte of each
// sample (the output driver has already reduced the samples to 8 bits);
// Tiff16Writer (format code 1) stores the 16-bit samples and, when given, the
// ICC profile.  The image is the address of three 16-bit row tables.
#pragma once

#include <cstdint>

#include "ImageWriter.h"

namespace rawdev {

class TiffOutputFile;

class TiffWriter : public ImageWriter {
public:
    ~TiffWriter() override;

    std::int16_t openFile(const char* path) override;
    std::int16_t closeFile() override;
    std::int16_t write() override;

    TiffOutputFile* file() const { return file_; }

protected:
    TiffWriter(int bits) : bits_(bits) {}

    std::int16_t prepareMainIfds() override;
    std::int16_t prepareThumbnailIfd() override;
    std::int16_t completeIfd0(TagDirectory*) override { return 0; }
    // Checks before anything is written.
    virtual std::int16_t checkReady() const;
    // The ICC profile into IFD0 (16-bit files only).
    virtual std::int16_t addProfile(TagDirectory*) { return 0; }

    int bits_;
    TiffOutputFile* file_ = nullptr;
};

class Tiff8Writer : public TiffWriter {
public:
    Tiff8Writer() : TiffWriter(8) {}

protected:
    std::int16_t checkReady() const override;
};

class Tiff16Writer : public TiffWriter {
public:
    // {denominator, numerator}
    struct ResolutionWords {
        std::uint32_t denominator;
        std::uint32_t numerator;
    };

    Tiff16Writer() : TiffWriter(16) {}

    std::int16_t addExifPointer(TagDirectory* directory) override;
    // -8 for a zero denominator; otherwise keeps the quotient.  The file's
    // resolutions are always 72 dots per inch.
    std::int16_t setResolutionX(const ResolutionWords& r);
    std::int16_t setResolutionY(const ResolutionWords& r);
    float resolutionX() const { return resolutionX_; }
    float resolutionY() const { return resolutionY_; }

protected:
    std::int16_t addProfile(TagDirectory* ifd0) override;
    std::int16_t checkReady() const override;

private:
    float resolutionX_ = 72.0f;
    float resolutionY_ = 72.0f;
};

}  // namespace rawdev
