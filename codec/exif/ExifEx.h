// The editable Exif information of one image file: five tag lists filled
// from an ExifJpegFile's directories by a copy preset, queried by tag and
// turned into short display texts.  A plain value object; failures are
// thrown as ints (see ExifTagList.h; maker-note failures are thrown as 0).
#pragma once

#include <cstdint>

#include "ExifTagList.h"
#include "Object.h"
#include "codec/MemoryCodecStream.h"
#include "codec/TiffHeader.h"
#include "codec/TiffIfd.h"
#include "rawdev/formats/ExifDirectorySet.h"

namespace toolkit {
class RgbImage;
}

namespace codec {

class ExifJpegFile;

// The directories of an Exif structure being written (IFD0, Exif,
// interoperability, GPS ...), all on one TIFF header.
using ExifOutputDirectories = rawdev::ExifDirectorySet;

// The rows of the camera's maker-note directory (31 rows and the end row).
extern const TagDef kMakerNoteTags[];

// A maker-note block opened as a little-endian TIFF directory: "QUORIVAN",
// a little-endian u32 offset of the IFD, offsets counted from the block start.
class MakerNoteReader : public framework::Object {
public:
    // A reader for the MakerNote entry (UNDEFINED) of a directory or list, or
    // null (absent, another type, not a block of this kind).  A block whose
    // directory cannot be read throws 0.
    static MakerNoteReader* fromDirectory(const TiffIfd* ifd);
    static MakerNoteReader* fromList(const ExifTagList& list);
    static MakerNoteReader* parse(const std::uint8_t* block, std::uint32_t size);

    TiffIfd* directory() { return &ifd_; }

private:
    MakerNoteReader() : header_(&stream_), ifd_(&header_) {}
    ~MakerNoteReader() override = default;

    MemoryCodecStream stream_;
    TiffHeader header_;
    TiffIfd ifd_;
};

class ExifEx {
public:
    ExifEx() = default;
    virtual ~ExifEx() = default;
    ExifEx(const ExifEx&) = delete;
    ExifEx& operator=(const ExifEx&) = delete;

    // The copy preset.
    virtual void import(ExifJpegFile& file) { importSummary(file); }
    void importSummary(ExifJpegFile& file);
    void importFull(ExifJpegFile& file);
    void importStandard(ExifJpegFile& file);

    // Copies n tags of `list` (one of the five) from the file's matching
    // directory; strict: the first failure is thrown, else ignored.
    void copyTags(ExifTagList& list, const std::uint16_t* tags, int n, ExifJpegFile& file, bool strict);
    // Moves the Exif list's MakerNote into the maker-note list (every row, leniently).
    void importMakerNote();
    void clear();
    void addAll(const ExifEx& other);

    struct Resolution {
        std::uint32_t x, y;
    };
    // Dots per inch from IFD0; not lenient: all three tags needed (-5001).
    Resolution resolution(bool lenient) const;
    void setResolution(std::uint32_t x, std::uint32_t y);

    // Text tags: ImageDescription (first string), Copyright (string n).
    const char* imageDescription() { return ifd0.asciiValue(270, 0); }
    const char* copyright(int n) { return ifd0.asciiValue(33432, n); }
    void setImageDescription(const char* text) { ifd0.setAsciiValue(270, text, 0); }
    void setCopyright(const char* text, int n) { ifd0.setAsciiValue(33432, text, n); }
    // UserComment's text after its 8-byte code into buffer (at most size - 1
    // bytes and a NUL): 0 when absent, -1 when shorter than the code or of a
    // code other than ASCII or undefined (zeros), else 1.
    int userComment(char* buffer, int size) const;
    // Empty text: removes UserComment; else "ASCII" (or 8 zero bytes when a
    // byte is 0x80 or above) followed by the text.
    void setUserComment(const char* text);
    // Stores a non-empty maker-note list, with tag 0 = version (4 bytes), as
    // the Exif MakerNote block that importMakerNote reads.
    void buildMakerNote(const char* version);
    // Maker-note quality text min (i, 3); nothing for i < 0.
    void setQuality(int i);

    // ---- output
    // Makes the lists fit for a file this program writes: drops the tags of
    // the picture's layout and of the links, clears the interoperability
    // list, adds Make, Model, ExifVersion "0220", blank capture dates, GPS
    // version 2.2 (when present), the interoperability index with
    // `withInterop`, the quality of `qualityIndex` (0-2: FINE, NORMAL, BASIC;
    // else "Hi"), the maker note and the date stamp.
    void prepareForOutput(int qualityIndex, bool withInterop);
    // DateTime = the local time (blanks when the clock cannot be read),
    // SubSecTime removed, Software = the program's name when it loads.
    void stampDateTime();
    // declareIn (writeInto) of IFD0, Exif, interoperability and GPS for the
    // file's directories of the same names.
    void declareInto(ExifOutputDirectories& file) const;
    void writeAllInto(ExifOutputDirectories& file) const;
    // Writes the lists into a file's directories that are being built: IFD0
    // and Exif declared, interoperability and GPS linked when not empty (an
    // existing pointer entry is used), the directories laid out, the values
    // and links written, every directory rewritten in place.  The file's own
    // ShutterSpeedValue stays when the Exif list has none.  Codec statuses
    // are thrown through mapStatus; list mismatches as -5001.
    void writeToFile(ExifOutputDirectories& file) const;
    // A codec status as a thrown code: 0 nothing; memory, unsupported,
    // missing Exif and stream failures -1; other codes 1 or below as they
    // are; all others -1.
    static void mapStatus(int status);
    // A new black image (count 0) of the media's thumbnail size, 303 x 202,
    // with `image` fitted into its centre keeping its aspect ratio; `stepped`
    // halves the picture in steps before the last bilinear scaling.
    static toolkit::RgbImage* makeThumbnail(toolkit::RgbImage& image, bool stepped);
    static constexpr int kThumbnailWidth = 303;
    static constexpr int kThumbnailHeight = 202;

    // Display texts, in one static buffer that the next text overwrites.
    const char* exposureText() const;
    const char* apertureText() const;
    const char* focalLengthText() const;
    const char* exposureBiasText() const;
    const char* makerNoteZoomText() const;  // maker-note 0x1011
    const char* digitalZoomText() const;
    const char* gpsVersionText() const;
    // A GPS coordinate tag (three rationals); units[i] follows value i
    // (null: a blank between values).
    const char* gpsCoordinateText(std::uint16_t tag, const char* const* units) const;
    const char* gpsAltitudeText() const;
    // GPSTimeStamp on 1 January 2001, local time; -1 when absent or broken.
    long long gpsTimeStamp() const;
    // -1 to 4: BASIC, NORMAL, FINE, YCbCr, RGB.
    int qualityClass() const;

    ExifTagList ifd0;
    ExifTagList exif;
    ExifTagList interop;
    ExifTagList gps;
    ExifTagList makerNote;
};

}  // namespace codec
