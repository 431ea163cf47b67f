// The seven tag directories of one Exif or TIFF structure (IFD0, IFD1, Exif
// IFD, GPS, the thumbnail's Exif IFD and GPS, Interop) with the templates that
// link them.  Reading fills them from a TIFF structure; the writing operations
// lay out a structure in the place-then-fill order of TagDirectory.
#pragma once

#include <cstdint>

#include "FormatStream.h"
#include "TagDirectory.h"
#include "TiffStream.h"

namespace rawdev {

inline constexpr std::uint16_t kTagImageWidth = 256;
inline constexpr std::uint16_t kTagImageLength = 257;
inline constexpr std::uint16_t kTagBitsPerSample = 258;
inline constexpr std::uint16_t kTagCompression = 259;
inline constexpr std::uint16_t kTagPhotometric = 262;
inline constexpr std::uint16_t kTagStripOffsets = 273;
inline constexpr std::uint16_t kTagSamplesPerPixel = 277;
inline constexpr std::uint16_t kTagRowsPerStrip = 278;
inline constexpr std::uint16_t kTagStripByteCounts = 279;
inline constexpr std::uint16_t kTagXResolution = 282;
inline constexpr std::uint16_t kTagYResolution = 283;
inline constexpr std::uint16_t kTagResolutionUnit = 296;
inline constexpr std::uint16_t kTagExifIfdPointer = 34665;
inline constexpr std::uint16_t kTagGpsIfdPointer = 34853;
inline constexpr std::uint16_t kTagInteropIfdPointer = 40965;
inline constexpr std::uint16_t kTagExifVersion = 36864;
inline constexpr std::uint16_t kTagFlashpixVersion = 40960;
inline constexpr std::uint16_t kTagColorSpace = 40961;
inline constexpr std::uint16_t kTagTiff16ExifPointer = 50425;  // the Exif pointer of 16-bit TIFF files

// The resolution every written file declares: 72 per inch.
extern const Rational kResolution72;
extern const std::uint16_t kInches;

// XResolution and YResolution 720000/10000, ResolutionUnit 2.
extern const TagTemplate kResolutionTemplate[];
// ExifVersion (no value), FlashpixVersion "0100", ColorSpace 1.
extern const TagTemplate kExifTemplate[];
// ExifVersion (no value) and FlashpixVersion "0100": the JPEG output's.
extern const TagTemplate kJpegExifTemplate[];

class ExifDirectorySet {
public:
    explicit ExifDirectorySet(FormatStream* stream);
    virtual ~ExifDirectorySet();
    ExifDirectorySet(const ExifDirectorySet&) = delete;
    ExifDirectorySet& operator=(const ExifDirectorySet&) = delete;

    // Reads the directories of a structure whose header lies at offset 0 of
    // the TiffStream's stream.  1100 when IFD0 has no usable Exif pointer (a
    // LONG of count 1) or a sub-directory cannot be read; the header's and
    // IFD0's statuses are passed on.  A failure leaves no directories.
    Status read(TiffStream& tiff);
    // Deletes every directory.
    void release();

    // ---- writing (see the order in which the TIFF and Exif JPEG files call them)
    // Creates all seven directories on `tiff`; 1002 (and none) when one fails.
    Status createDirectories(TiffStream& tiff);
    void deleteDirectories() { release(); }
    // IFD0 receives the missing entries of the Exif pointer, of the GPS
    // pointer when GPS has entries, and of the resolution template.
    Status prepareIfd0();
    // IFD0 takes the resolution and pointer templates' values; its position
    // becomes the header's first IFD offset.
    Status finishIfd0(TiffStream& tiff);
    // Completes and writes the Exif IFD (and Interop and GPS when they have
    // entries) and links them.
    Status writeExif();
    // Writes GPS when it has entries and stores its position in IFD0.
    Status writeGps();
    // Write the thumbnail's Exif IFD (GPS) when it has entries and store its
    // position in IFD1.
    Status linkThumbnailExif();
    Status linkThumbnailGps();
    // Writes again every directory that has been placed and holds entries, in
    // the order IFD0, Exif IFD, IFD1, GPS, thumbnail Exif, thumbnail GPS, Interop.
    Status rewriteAll();

    FormatStream* stream() const { return stream_; }
    TagDirectory* ifd0() const { return ifd0_; }
    TagDirectory* ifd1() const { return ifd1_; }
    TagDirectory* exifIfd() const { return exif_; }
    TagDirectory* gps() const { return gps_; }
    TagDirectory* thumbnailExif() const { return thumbExif_; }
    TagDirectory* thumbnailGps() const { return thumbGps_; }
    TagDirectory* interop() const { return interop_; }

    const TagTemplate* resolutionTemplate() const { return resolutionTemplate_; }
    void setResolutionTemplate(const TagTemplate* table) { resolutionTemplate_ = table; }
    const TagTemplate* exifTemplate() const { return exifTemplate_; }
    void setExifTemplate(const TagTemplate* table) { exifTemplate_ = table; }
    const TagTemplate* gpsTemplate() const { return gpsTemplate_; }
    void setGpsTemplate(const TagTemplate* table) { gpsTemplate_ = table; }
    std::uint16_t exifPointerTag() const { return exifPointerTag_; }
    void setExifPointerTag(std::uint16_t tag);
    // One-row tables of the three pointers (LONG, 1, value 0).
    const TagTemplate* exifPointerTemplate() const { return exifPointerTemplate_; }
    static const TagTemplate* gpsPointerTemplate();
    static const TagTemplate* interopPointerTemplate();

protected:
    // Every directory the set holds is made and freed here, so that a layer
    // above can keep directories of its own class derived from TagDirectory.
    // A class that overrides them calls release() in its own destructor.
    virtual TagDirectory* newDirectory(TiffStream* tiff);
    virtual void deleteDirectory(TagDirectory* directory);

    FormatStream* stream_;
    TagDirectory* ifd0_ = nullptr;
    TagDirectory* ifd1_ = nullptr;
    TagDirectory* exif_ = nullptr;
    TagDirectory* gps_ = nullptr;
    TagDirectory* thumbExif_ = nullptr;
    TagDirectory* thumbGps_ = nullptr;
    TagDirectory* interop_ = nullptr;
    const TagTemplate* resolutionTemplate_;
    const TagTemplate* exifTemplate_;
    const TagTemplate* gpsTemplate_ = nullptr;
    std::uint16_t exifPointerTag_ = kTagExifIfdPointer;
    TagTemplate exifPointerTemplate_[2];

private:
    Status readLinked(TiffStream& tiff, const TagDirectory* parent, std::uint16_t tag, TagDirectory** out);
};

}  // namespace rawdev
