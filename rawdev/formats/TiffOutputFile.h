// The TIFF structure of an output file: an uncompressed RGB picture in strips,
// its Exif directory and a 160 x 120 RGB thumbnail in IFD1.
//
// Life of one file: construct on the output stream -> start -> the writer
// fills IFD0, the Exif IFD, GPS -> setupStrips -> writeStrips -> the writer
// fills IFD1 -> writeThumbnail -> end.
//
// Tiff8File stores 8-bit samples (the low byte of each 16-bit sample) and
// points at its Exif IFD with ExifIFDPointer (34665); Tiff16File stores 16-bit
// samples and points at it with tag 50425.
#pragma once

#include <cstdint>

#include "ExifDirectorySet.h"
#include "FormatStream.h"
#include "TiffStream.h"

namespace rawdev {

struct Rgb48Raster;
class RgbRaster;

class TiffOutputFile : public ExifDirectorySet {
public:
    ~TiffOutputFile() override;

    // Creates the seven directories, writes the header and makes the strip
    // table.  1001 when already started; 1002 when something cannot be made
    // (nothing stays then).
    Status start();
    // Adds the picture's entries to IFD0, writes it, then the Exif IFD with
    // its Interop and GPS directories.  1000 for a null raster, 1001 before
    // the start.
    Status setupStrips(const Rgb48Raster* raster);
    // Writes the strips at the end of the stream and IFD0 again with their
    // places.  1001 before the start; 1203, 1205, 1206 for inconsistent strip
    // entries; 1002 when the tables cannot be made or the stream cannot name
    // a strip's place (kNoPosition).
    Status writeStrips(const Rgb48Raster* raster);
    // The thumbnail as one strip of IFD1 (type 1 only, else 1000); a null
    // raster answers 0; 1001 before the start or without IFD1.
    Status writeThumbnail(const RgbRaster* raster, std::uint16_t type);
    // Writes every directory again, deletes them and the strip table.
    Status end();

    std::uint32_t stripCount() const { return stripCount_; }
    std::uint32_t rowsPerStrip() const { return rowsPerStrip_; }
    bool started() const { return started_; }
    TiffStream& tiff() { return tiff_; }

    // Rows per strip for a picture of this width: strips of about 8 KB.
    static std::uint32_t stripRowsFor(std::uint32_t width);

protected:
    TiffOutputFile(FormatStream* stream, std::uint16_t byteOrder, std::uint16_t exifPointerTag,
                   std::uint16_t bitsPerSample);

private:
    Status writeStripRows(const Rgb48Raster* raster, std::uint32_t firstRow, std::uint32_t rows);
    void freeTables();

    std::uint16_t byteOrder_;
    std::uint16_t bits_;
    TiffStream tiff_;
    bool started_ = false;
    std::uint32_t stripCount_ = 0;
    std::uint32_t rowsPerStrip_ = 0;
    std::uint32_t* stripOffsets_ = nullptr;
    std::uint32_t* stripByteCounts_ = nullptr;
};

class Tiff8File : public TiffOutputFile {
public:
    explicit Tiff8File(FormatStream* stream, std::uint16_t byteOrder = 0);
};

class Tiff16File : public TiffOutputFile {
public:
    explicit Tiff16File(FormatStream* stream, std::uint16_t byteOrder = 0);
};

}  // namespace rawdev
