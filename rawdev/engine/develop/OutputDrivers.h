// What the develop-and-write exports do around the develop run: the Exif
// information block, the free-space test, the sample conversions, the display
// bitmaps and the output drivers that run a writer and delete a partial file.
#pragma once

#include <cstdint>
#include <string>

#include "DevelopRecord.h"
#include "DevelopSize.h"
#include "OutputDescriptor.h"
#include "Result.h"

namespace rawdev {

// ---- free space -------------------------------------------------------------------

// Where the free-space test asks about a drive root: the bytes per sector
// (false when unknown) and the bytes free to the caller (false on failure).
// Tests replace it; the default asks Windows.
struct DiskSpaceProbe {
    bool (*bytesPerSector)(const char* root, std::uint32_t* bytes);
    bool (*freeBytes)(const char* root, std::uint64_t* bytes);
};
void setDiskSpaceProbe(const DiskSpaceProbe* probe);

// The root of the output path's drive: "X:\" for a drive letter,
// "\\server\share\" for a network path, "" (the current drive) otherwise.
std::string outputDriveRoot(const char* path);

// The bytes the output needs: output width x height x 3 + 148,000, or
// + 149,024 with a profile.
std::uint64_t outputBytesNeeded(const DevelopSize& size, std::uint32_t format);

// kDiskFull when the output's drive has less free space than the output needs,
// padded to whole sectors plus one; kFailure when the free space cannot be
// read.
Result checkOutputDiskSpace(const DevelopSize& size, const OutputDescriptor& descriptor);

// ---- the Exif information block ----------------------------------------------------

// Fills the override words of ImageInfo's Exif information block from the
// development settings and the parameter block's maker-note tables.  kFailure
// for a mode outside the listed ones, a missing index pointer or an index not
// below its list's count.
Result fillExifInformation(const void* block, std::uint8_t* imageInfo, const DevelopRecord& record);
// The output bit depth of the stored specification and the plane-set count;
// in the 4.0 builds also the custom rendering (word 0).
void setExifOutputWords(std::uint8_t* imageInfo, const char* outputSpec);

// ---- samples and bitmaps -----------------------------------------------------------

// Three bytes per pixel, the high bytes of planes 0, 1, 2.  kFailure when a
// pointer or a size is 0.
Result packRgb24(std::uint16_t** const* planes, std::uint8_t* buffer, std::uint32_t width, std::uint32_t height);
// Every sample replaced by its high byte.
Result reduceTo8Bit(std::uint16_t** const* planes, std::uint32_t width, std::uint32_t height);
// Bytes of one row of a display bitmap: 3 x width + (width mod 4).
std::uint32_t displayRowBytes(std::uint32_t width);
// A BITMAPINFOHEADER and the pixels bottom-up, blue, green, red = the high
// bytes of planes 2, 1, 0.
Result makeDisplayDib(void* bitmap, std::uint16_t** const* planes, std::uint32_t width, std::uint32_t height);

// ---- output drivers ----------------------------------------------------------------

// Each builds its writer, writes the file and closes it.  A non-zero result
// deletes the file when the driver created it.  Results: 0, codes from
// kRegionMismatch up to kFailure as they come, kDiskFull after a full disk,
// kFailure for anything else.
Result writeTiff8Output(std::uint16_t** const* planes, std::uint32_t width, std::uint32_t height,
                        const OutputDescriptor* descriptor, const std::uint8_t* exifInformation,
                        const std::uint8_t* jpeg, std::uint32_t jpegLength);
Result writeTiff16Output(std::uint16_t** const* planes, std::uint32_t width, std::uint32_t height,
                         const OutputDescriptor* descriptor, const std::uint8_t* exifInformation,
                         const std::uint8_t* jpeg, std::uint32_t jpegLength);
Result writeJpegOutput(const std::uint8_t* rgb, std::uint32_t width, std::uint32_t height,
                       const OutputDescriptor* descriptor, const std::uint8_t* exifInformation,
                       const std::uint8_t* jpeg, std::uint32_t jpegLength, const std::int32_t* quality,
                       std::int32_t qualityIndex);
// The same from the 16-bit planes, whose high bytes are the picture (as
// packRgb24 packs them): the writer packs the rows strip by strip, so no
// 24-bit copy of the picture is made.
Result writeJpegOutput(std::uint16_t** const* planes, std::uint32_t width, std::uint32_t height,
                       const OutputDescriptor* descriptor, const std::uint8_t* exifInformation,
                       const std::uint8_t* jpeg, std::uint32_t jpegLength, const std::int32_t* quality,
                       std::int32_t qualityIndex);

}  // namespace rawdev
