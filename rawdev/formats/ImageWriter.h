// Base of the output writers (8-bit TIFF, 16-bit TIFF, Exif JPEG).
//
// A writer is filled with the developed image and the facts about it, opens
// the output file, writes it and closes it.  It builds the output's Exif
// directories from the Exif block of the raw file's embedded JPEG: the entries
// of IFD0, IFD1 and the Exif IFD are carried over, those that describe the
// embedded JPEG's own coding are dropped, those that development changes are
// rewritten, and the maker note is rebuilt.  It also makes the 160 x 120
// thumbnail.
//
// Calling order: the setters (source JPEG size and data, width, height, image,
// output information, the writer's own settings, colour space, ICC profile);
// loadSourceJpeg; openFile; write; closeFile; releaseSourceJpeg; delete.
//
// Results are 16-bit: 0 success, -1 failure, -2 no memory, or a status of the
// format layer.  The writer never owns the image, the output descriptor, the
// Exif information, the source JPEG or the profile.
#pragma once

#include <cstdint>

#include "FormatStream.h"
#include "Rational.h"
#include "TagDirectory.h"

namespace rawdev {

class JpegSegmentReader;

// Colour-space codes from the output specification text.
enum ColourSpaceCode : std::int32_t {
    kColourSpaceUnknown = -1,
    kColourSpaceSrgb = 1,     // "sRGB IEC61966-2.1"
    kColourSpaceAdobe = 2,    // "QUORIVAN Adobe RGB (1998)"
    kColourSpacePellora = 3,  // "QUORIVAN Pellora RGB 1.8"
    kColourSpaceSrgbEx = 4,   // "sRGB EX"
};

// The code of an output specification text: the first name of the table the
// text begins with, else -1.
std::int32_t colourSpaceCode(const char* text);

// Byte offsets in the output descriptor that the writers read.
namespace descriptor {
// Behind the output path's native pointer (4 bytes in the 32-bit product).
constexpr std::uint32_t kSoftware = sizeof(void*);  // NUL-terminated, 256 bytes
constexpr std::uint32_t kSoftwareSize = 256;
constexpr std::uint32_t kXDenominator = kSoftware + 256;  // XResolution = word 264 / word 260
constexpr std::uint32_t kXNumerator = kXDenominator + 4;
constexpr std::uint32_t kYDenominator = kXDenominator + 8;  // YResolution = word 272 / word 268
constexpr std::uint32_t kYNumerator = kXDenominator + 12;
static_assert(sizeof(void*) != 4 || kYNumerator == 272, "the product's output descriptor");
}  // namespace descriptor

// Byte offsets in the Exif information block.  Override words are flagged:
// with bit 31 set their low 16 bits are written as the tag's value; with bit
// 31 clear the embedded JPEG's value stays.
namespace exifinfo {
constexpr std::uint32_t kCustomRendered = 0;
constexpr std::uint32_t kWhiteBalance = 4;
constexpr std::uint32_t kGainControl = 8;
constexpr std::uint32_t kContrast = 12;
constexpr std::uint32_t kSaturation = 16;
constexpr std::uint32_t kSharpness = 20;
constexpr std::uint32_t kLightSource = 24;
constexpr std::uint32_t kUniqueId = 28;       // 33 bytes of text
constexpr std::uint32_t kUniqueIdSize = 33;
constexpr std::uint32_t kWriteUniqueId = 61;  // byte: 1 = write the text
constexpr std::uint32_t kMaker1001 = 1024;
constexpr std::uint32_t kMaker1002 = 1028;
constexpr std::uint32_t kMaker1003 = 1032;
constexpr std::uint32_t kMaker1004 = 1036;
constexpr std::uint32_t kMaker1005 = 1040;
constexpr std::uint32_t kMaker1210 = 1044;
constexpr std::uint32_t kMaker1400 = 1052;
constexpr std::uint32_t kBlockSize = 2060;
constexpr std::uint32_t kPresent = 0x80000000u;
}  // namespace exifinfo

namespace tags {
constexpr std::uint16_t kImageWidth = 256;
constexpr std::uint16_t kImageLength = 257;
constexpr std::uint16_t kBitsPerSample = 258;
constexpr std::uint16_t kCompression = 259;
constexpr std::uint16_t kPhotometric = 262;
constexpr std::uint16_t kStripOffsets = 273;
constexpr std::uint16_t kOrientation = 274;
constexpr std::uint16_t kSamplesPerPixel = 277;
constexpr std::uint16_t kRowsPerStrip = 278;
constexpr std::uint16_t kStripByteCounts = 279;
constexpr std::uint16_t kPlanarConfiguration = 284;
constexpr std::uint16_t kSoftware = 305;
constexpr std::uint16_t kDateTime = 306;
constexpr std::uint16_t kWhitePoint = 318;
constexpr std::uint16_t kPrimaryChromaticities = 319;
constexpr std::uint16_t kInterColorProfile = 34675;
constexpr std::uint16_t kCompressedBitsPerPixel = 37122;
constexpr std::uint16_t kLightSource = 37384;
constexpr std::uint16_t kMakerNote = 37500;
constexpr std::uint16_t kCustomRendered = 41985;
constexpr std::uint16_t kWhiteBalance = 41987;
constexpr std::uint16_t kGainControl = 41991;
constexpr std::uint16_t kContrast = 41992;
constexpr std::uint16_t kSaturation = 41993;
constexpr std::uint16_t kSharpness = 41994;
constexpr std::uint16_t kImageUniqueId = 42016;
constexpr std::uint16_t kGamma = 42240;
constexpr std::uint16_t kInteropIndex = 1;
}  // namespace tags

// Where a writer creates its output stream.  Tests replace the factory to make
// writes fail; the default makes a plain FileStream.
using OutputStreamFactory = FileStream* (*)();

class ImageWriter {
public:
    static constexpr std::uint32_t kThumbnailWidth = 160;
    static constexpr std::uint32_t kThumbnailHeight = 120;

    ImageWriter() = default;
    virtual ~ImageWriter();
    ImageWriter(const ImageWriter&) = delete;
    ImageWriter& operator=(const ImageWriter&) = delete;

    // ---- setters
    void setWidth(std::uint32_t width) { width_ = width; }
    void setHeight(std::uint32_t height) { height_ = height; }
    // TIFF writers: the address of three 16-bit row tables (red, green, blue);
    // the JPEG writer: an interleaved 24-bit buffer.
    void setImage(const void* image) { image_ = image; }
    void setSourceJpegSize(std::uint32_t size) { sourceSize_ = size; }
    void setSourceJpegData(const std::uint8_t* data) { sourceData_ = data; }
    // -1 without a descriptor.
    std::int16_t setOutputInfo(const void* outputDescriptor, const void* exifInformation);
    // Keeps the profile (the JPEG writer splits it into chunks).
    virtual std::int16_t setIccProfile(const std::uint8_t* profile, std::uint32_t size);
    // A null text changes nothing.
    void setColourSpace(const char* text);
    // Whether the maker note carries the tags 0x1210 and 0x1400 (both by
    // default).  A tag left out is neither written nor copied from the source.
    void setMakerNoteTags(bool with1210, bool with1400) {
        maker1210_ = with1210;
        maker1400_ = with1400;
    }

    // ---- the source JPEG
    // Copies the embedded JPEG and parses it.  -2 when the copy cannot be
    // made, -1 when the parser cannot be created.  A source without a
    // readable Exif block leaves the parser without directories, and every
    // directory build then fails.
    virtual std::int16_t loadSourceJpeg();
    virtual std::int16_t releaseSourceJpeg();

    // ---- the file
    virtual std::int16_t openFile(const char* path) = 0;
    virtual std::int16_t closeFile() = 0;
    virtual std::int16_t write() = 0;

    // ---- directory builds (public for the tests)
    // -1 for a tag that is not carried over from the source, else 0.
    virtual std::int16_t dropsTag(std::uint16_t tag) const;
    std::int16_t buildIfd0(TagDirectory* directory);
    std::int16_t buildIfd1(TagDirectory* directory);
    std::int16_t buildExifIfd(TagDirectory* directory);
    virtual std::int16_t addExifPointer(TagDirectory* directory);
    std::int16_t rebuildMakerNote(const std::uint8_t* data, std::uint32_t size, TagDirectory* exif);
    // Adds (SHORT, 1) with the word's low 16 bits when bit 31 of the word is
    // set and the tag is missing; otherwise 0.
    std::int16_t addShortIfMissing(TagDirectory* directory, std::uint16_t tag, std::uint32_t word);
    // Adds (RATIONAL, count) when the tag is missing, then sets the values; -1
    // on failure, also for an existing entry of another type or count.
    std::int16_t setRational(TagDirectory* directory, std::uint16_t tag, std::uint32_t count,
                             const Rational* values);
    // "Hi     " (8 bytes with the terminator) for the TIFF writers.
    virtual std::int16_t qualityText(char* buffer) const;
    // Local date and time as "YYYY:MM:DD hh:mm:ss" into 20 bytes.
    static void formatDateTime(char* buffer);
    // 12 bytes per entry plus the value when it takes 5 bytes or more; -1 for
    // a null directory.
    static std::int32_t directorySize(const TagDirectory* directory);

    // ---- thumbnails
    struct Rect {
        std::int32_t x0, y0, x1, y1;
    };
    // Fits sw x sh into tw x th keeping the aspect: the placement and the
    // source pixels per target pixel.
    static void fitRect(std::uint32_t sw, std::uint32_t sh, std::uint32_t tw, std::uint32_t th, Rect* placement,
                        double* scale);
    // Three 16-bit row tables into tw x th x 3 bytes (R, G, B), samples shifted
    // right by `shift`; outside the placement the buffer stays black.
    static std::int16_t thumbnailFromPlanes(std::uint16_t** const* planes, std::uint32_t sw, std::uint32_t sh,
                                            std::uint8_t* buffer, std::uint32_t tw, std::uint32_t th, int shift);
    // The same from an interleaved 24-bit source.
    static std::int16_t thumbnailFrom24(const std::uint8_t* source, std::uint32_t sw, std::uint32_t sh,
                                        std::uint8_t* buffer, std::uint32_t tw, std::uint32_t th, int shift);

    std::int32_t colourSpace() const { return colourSpace_; }
    std::uint32_t width() const { return width_; }
    std::uint32_t height() const { return height_; }
    JpegSegmentReader* sourceParser() const { return parser_; }
    // True from a successful open of the output file until it is closed.
    bool hasOutput() const { return output_ != nullptr; }

    static void setStreamFactory(OutputStreamFactory factory);

protected:
    // The directory a build works on, for the per-tag rules.
    enum class Directory { Ifd0, Ifd1, Exif, Interop };

    virtual std::int16_t prepareMainIfds() = 0;
    virtual std::int16_t prepareThumbnailIfd() = 0;
    // Extra entries of IFD0 and IFD1 (the JPEG writer's colour description);
    // the TIFF writers answer 0.
    virtual std::int16_t completeIfd0(TagDirectory* directory) = 0;
    virtual std::int16_t setCompressedBits(TagDirectory* directory) { return 0; }
    virtual std::int16_t setGamma(TagDirectory* directory) { return 0; }
    // Whether IFD0 receives PlanarConfiguration 1 (the TIFF writers).
    virtual bool wantsPlanarConfiguration() const { return true; }
    // Source entries that a build leaves out: the tags of dropsTag, pointers
    // and picture-structure tags of IFD0 and IFD1, and the tags that the
    // writer or the output file sets with their own type and count.
    virtual bool skipsTag(Directory kind, std::uint16_t tag) const;

    // Carries the source directory's entries into `destination` with the rules
    // of `kind`.  -1 for a missing or empty source.
    std::int16_t carryDirectory(Directory kind, const TagDirectory* source, TagDirectory* destination);
    std::int16_t carryEntry(Directory kind, const TagDirectory& source, const DirectoryEntry& entry,
                            TagDirectory& destination);
    std::int16_t copyValue(const TagDirectory& source, const DirectoryEntry& entry, TagDirectory& destination);
    std::int16_t overrideOrCopy(const TagDirectory& source, const DirectoryEntry& entry, TagDirectory& destination,
                                std::uint32_t word);
    std::int16_t completeExifIfd(TagDirectory* directory);
    std::int16_t completeMakerNote(TagDirectory* directory);
    // The source's GPS directory, when it has entries, into `gps`.
    std::int16_t carryGps(TagDirectory* gps);

    // Adds (SHORT, 1) when missing and sets the value.
    static std::int16_t putShort(TagDirectory& directory, std::uint16_t tag, std::uint16_t value);
    // Adds (ASCII, count) when missing and sets the text, cut or padded with
    // zeros to the entry's count.
    static std::int16_t putText(TagDirectory& directory, std::uint16_t tag, const char* text, std::uint32_t count);

    std::uint32_t exifWord(std::uint32_t offset) const;
    std::uint8_t exifByte(std::uint32_t offset) const;
    FileStream* createStream() const;
    // Makes output_ and opens it for writing at `path`: 0, -2 when no stream
    // can be made, -1 when the file cannot be opened (output_ stays null).
    std::int16_t openOutput(const char* path);
    // Ends the output file object `file` and closes output_, freeing both: 0,
    // the end's failure, or -1 when the final flush fails (a full disk; the
    // file is then incomplete).
    template <class File>
    std::int16_t closeOutput(File*& file) {
        const Status ended = file->end();
        delete file;
        file = nullptr;
        const Status closed = output_->close();
        delete output_;
        output_ = nullptr;
        if (ended != kStatusOk) return ended;
        return closed == kStatusOk ? 0 : -1;
    }

    // Whether the maker note may hold `tag`.
    bool makerNoteHolds(std::uint16_t tag) const {
        return (tag != 0x1210 || maker1210_) && (tag != 0x1400 || maker1400_);
    }

    bool maker1210_ = true;
    bool maker1400_ = true;
    std::uint32_t sourceSize_ = 0;
    MemoryStream sourceCopy_;
    std::uint32_t width_ = 0;
    std::uint32_t height_ = 0;
    JpegSegmentReader* parser_ = nullptr;
    FileStream* output_ = nullptr;
    std::uint32_t iccSize_ = 0;
    std::int32_t colourSpace_ = kColourSpaceUnknown;
    const std::uint8_t* sourceData_ = nullptr;
    const std::uint8_t* descriptor_ = nullptr;
    const std::uint8_t* exifInfo_ = nullptr;
    const void* image_ = nullptr;
    const std::uint8_t* icc_ = nullptr;
};

}  // namespace rawdev
