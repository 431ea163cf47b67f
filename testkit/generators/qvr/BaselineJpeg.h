// A small baseline JPEG encoder and Exif block writer for test files: enough
// to embed a real, decodable Exif JPEG in a synthetic raw file.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace testkit {

// TIFF field types used in Exif directories.
enum ExifType : std::uint16_t {
    kExifByte = 1,
    kExifAscii = 2,
    kExifShort = 3,
    kExifLong = 4,
    kExifRational = 5,
    kExifUndefined = 7,
    kExifSLong = 9,
    kExifSRational = 10,
};

// One directory entry.  Byte/undefined: `values` are the bytes; short/long:
// the numbers; rational: numerator, denominator pairs; ascii: `text` (the
// terminating NUL is added).
struct ExifField {
    std::uint16_t tag = 0;
    std::uint16_t type = kExifShort;
    std::vector<std::uint32_t> values;
    std::string text;
};

// The TIFF structure of an Exif APP1 segment: IFD0 and the Exif IFD, entries
// sorted by tag; IFD0 points at the Exif IFD through tag 0x8769.
std::vector<std::uint8_t> buildExifTiff(std::vector<ExifField> ifd0, std::vector<ExifField> exifIfd,
                                        bool bigEndian);

enum class ExifThumbnail { None, Jpeg, Strips, YccStrips };

// A fuller Exif block: IFD0 (with the Exif pointer, and the GPS pointer when
// GPS has fields), the Exif IFD (with the Interop pointer when Interop has
// fields), the Interop and GPS directories, and IFD1 as IFD0's next directory
// when it has fields or a thumbnail, the thumbnail's bytes last.
struct ExifBlockSpec {
    std::vector<ExifField> ifd0, exifIfd, ifd1, gps, interop;
    bool emptyGps = false;  // a GPS directory without fields, and its pointer
    bool bigEndian = true;
    ExifThumbnail thumbnail = ExifThumbnail::None;  // adds the thumbnail's fields to IFD1
    std::vector<std::uint8_t> jpegThumbnail;        // ExifThumbnail::Jpeg
    unsigned stripWidth = 16;                       // ExifThumbnail::Strips: RGB, 8 bits
    unsigned stripHeight = 12;
    unsigned strips = 2;
    // ExifThumbnail::YccStrips: the same pixels as YCbCr data units of
    // yccH x yccV luma samples, then Cb and Cr (full range, 0.299, 0.587,
    // 0.114); chroma of the unit's first pixel when co-sited (positioning 2),
    // the unit's mean when centred (1).  The size must be a multiple of the unit.
    unsigned yccH = 2;
    unsigned yccV = 1;
    unsigned positioning = 2;
};
std::vector<std::uint8_t> buildExifTiff(const ExifBlockSpec& spec);
// The uncompressed thumbnail's RGB bytes, row after row.
std::vector<std::uint8_t> stripThumbnailPixels(const ExifBlockSpec& spec);
// Those pixels as YCbCr data units, unit rows top to bottom.
std::vector<std::uint8_t> yccThumbnailUnits(const ExifBlockSpec& spec);

// A maker note of this camera maker: the 8-byte signature ("QUORIVAN"), a
// 32-bit little-endian offset of the directory, and a little-endian TIFF
// directory whose value offsets count from the start of the maker note.
std::vector<std::uint8_t> buildMakerNote(std::vector<ExifField> entries, const std::string& signature = "QUORIVAN");

struct JpegImageSpec {
    unsigned width = 64;
    unsigned height = 48;
    unsigned components = 3;     // 1 (grey) or 3 (YCbCr)
    unsigned hSampling = 2;      // luma sampling factors (chroma is 1 x 1)
    unsigned vSampling = 1;
    unsigned quality = 75;       // 1-100, IJG scaling of the standard tables
    bool jfif = false;           // a JFIF APP0 segment before the Exif APP1
    unsigned commentBytes = 0;   // COM segments of this many bytes in all, after the APP segments
};

// A baseline JPEG of a colour gradient: SOI, the JFIF APP0 when asked, the
// given APP1 payload (none when empty; "Exif\0\0" is prepended), COM
// segments when asked, DQT, SOF0, DHT, SOS, the scan, EOI.
std::vector<std::uint8_t> encodeBaselineJpeg(const JpegImageSpec& spec, const std::vector<std::uint8_t>& exifTiff);

// The gradient's RGB value at (x, y): what a decoder should approximately see.
void gradientPixel(const JpegImageSpec& spec, unsigned x, unsigned y, std::uint8_t rgb[3]);

}  // namespace testkit
