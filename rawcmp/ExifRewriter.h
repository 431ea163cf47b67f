// Rebuilds the Exif APP1 segment of a JPEG into a new memory stream: the
// segments before it are copied, the Exif directories are copied from the
// source through the Exif tag templates, the thumbnail is carried over (or
// dropped when the segment would grow past 65535 bytes), and everything after
// the source's APP1 follows unchanged.
//
// Order of use: begin, entries of the caller (declared in the new
// directories), writeMainDirectories, writeThumbnailDirectory, finish, values
// of the caller, end.
#pragma once

#include <cstdint>

#include "ExifDirectorySet.h"
#include "FormatStream.h"
#include "JpegSegmentReader.h"
#include "OffsetStream.h"
#include "TiffStream.h"

namespace qvrcmp {

using rawdev::Status;

// The seven directories of the new Exif block; the thumbnail's can be dropped.
class NewExifDirectories : public rawdev::ExifDirectorySet {
public:
    using ExifDirectorySet::ExifDirectorySet;
    // Deletes IFD1 with the thumbnail's Exif and GPS directories.
    void dropThumbnail();
};

class ExifRewriter {
public:
    explicit ExifRewriter(rawdev::MemoryStream* output) : out_(output) {}
    ~ExifRewriter() { release(); }
    ExifRewriter(const ExifRewriter&) = delete;
    ExifRewriter& operator=(const ExifRewriter&) = delete;

    // `reader` has parsed `source`.  1001 when a rewrite is under way; 1002
    // when the directories cannot be made.
    Status begin(rawdev::JpegSegmentReader* reader, rawdev::MemoryStream* source);
    Status writeMainDirectories();
    Status writeThumbnailDirectory();
    Status finish();
    // Writes the directories again with their final values.  1001 when not begun.
    Status end();

    NewExifDirectories* directories() const { return dirs_; }
    // Position of the new TIFF header in the output.
    std::uint32_t tiffPosition() const { return tiffPos_; }

private:
    Status closeApp1();
    Status relocateStrips();
    Status copyJpegThumbnail();
    void release();

    rawdev::MemoryStream* out_;
    rawdev::MemoryStream* src_ = nullptr;
    rawdev::JpegSegmentReader* reader_ = nullptr;
    rawdev::OffsetStream* view_ = nullptr;
    rawdev::TiffStream* tiff_ = nullptr;
    NewExifDirectories* dirs_ = nullptr;
    std::uint32_t tiffPos_ = 0;
};

// Copies n bytes from the current position of `from` to the current position
// of `to`, through a buffer of at most 16 KiB.
Status copyStream(rawdev::FormatStream* from, rawdev::FormatStream* to, std::uint32_t n);

}  // namespace qvrcmp
