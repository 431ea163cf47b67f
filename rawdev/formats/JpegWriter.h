// The JPEG output writer: a baseline Exif JPEG in the qualities FINE, NORMAL
// and BASIC (format codes 2, 3, 4; quality index = code - 2).  The image is an
// interleaved 24-bit buffer (red, green, blue).  The file carries the Exif
// APP1 segment with a JPEG thumbnail, one APP2 segment per ICC chunk, and the
// picture.
#pragma once

#include <cstdint>

#include "ImageWriter.h"

namespace rawdev {

class ExifOutputFile;

class JpegWriter : public ImageWriter {
public:
    // Profile bytes per APP2 chunk: 0xFFFD less the 14 header bytes.
    static constexpr std::uint32_t kChunkBytes = 65519;
    static constexpr std::uint32_t kChunkHeader = 14;
    static constexpr std::uint32_t kMaxChunks = 255;

    struct IccChunk {
        std::uint8_t* bytes;   // header and profile bytes
        std::uint16_t length;  // with the 14 header bytes
    };

    JpegWriter() = default;
    ~JpegWriter() override;

    std::int16_t dropsTag(std::uint16_t tag) const override;
    // Splits the profile into APP2 chunks; a profile that would need more
    // than 255 chunks is left out.
    std::int16_t setIccProfile(const std::uint8_t* profile, std::uint32_t size) override;
    std::int16_t openFile(const char* path) override;
    std::int16_t closeFile() override;
    std::int16_t write() override;
    std::int16_t qualityText(char* buffer) const override;

    // The quality entry: {AC scale, DC scale} in 1/1024; index 0 FINE, 1
    // NORMAL, 2 BASIC.  -1 for another index.
    std::int16_t setQuality(const std::int32_t* entry, std::int32_t index);
    void freeIccChunks();
    // The picture as three 16-bit row tables (R, G, B) whose samples' high
    // bytes are the 8-bit picture, in place of setImage's 24-bit picture:
    // the rows are packed strip by strip as the encoder takes them.
    void setPlanes16(std::uint16_t** const* planes) { planes16_ = planes; }

    std::uint32_t chunkCount() const { return iccSize_; }
    const IccChunk* chunks() const { return chunks_; }
    ExifOutputFile* exifFile() const { return exif_; }

    // The Exif file's Interop directory from the source's: the
    // InteroperabilityIndex names the output's colour space.
    std::int16_t buildInteropIfd(TagDirectory* directory);

protected:
    std::int16_t prepareMainIfds() override;
    std::int16_t prepareThumbnailIfd() override;
    std::int16_t completeIfd0(TagDirectory* directory) override;
    std::int16_t setCompressedBits(TagDirectory* directory) override;
    std::int16_t setGamma(TagDirectory* directory) override;
    bool wantsPlanarConfiguration() const override { return false; }
    bool skipsTag(Directory kind, std::uint16_t tag) const override;

private:
    bool srgbOutput() const { return colourSpace_ == kColourSpaceSrgb || colourSpace_ == kColourSpaceSrgbEx; }

    IccChunk* chunks_ = nullptr;
    const std::int32_t* quality_ = nullptr;
    std::int32_t qualityIndex_ = 0;
    ExifOutputFile* exif_ = nullptr;
    std::uint16_t** const* planes16_ = nullptr;
};

}  // namespace rawdev
