// Status codes of the format layer.
//
// The format layer never throws: every operation answers one of these 16-bit
// statuses, 0 for success.  A status that comes from an underlying stream is
// passed on unchanged (a file stream may also answer the runtime library's own
// non-zero results).
#pragma once

#include <cstdint>

namespace rawdev {

using Status = std::int16_t;

inline constexpr Status kStatusOk = 0;
inline constexpr Status kStatusBadArgument = 1000;      // invalid argument; read or seek outside the data
inline constexpr Status kStatusBadState = 1001;         // operation not allowed in the object's state
inline constexpr Status kStatusNoMemory = 1002;         // allocation failed; write past a fixed capacity; too many entries
inline constexpr Status kStatusUnsupported = 1003;      // unsupported component count or sampling factors
inline constexpr Status kStatusZeroDenominator = 1004;  // a rational with a zero denominator
inline constexpr Status kStatusThumbnailTooLarge = 1007; // the thumbnail does not fit the Exif block
inline constexpr Status kStatusNoExif = 1100;           // no usable Exif block
inline constexpr Status kStatusNotTiff = 1200;          // not a TIFF structure, or a directory outside the data
inline constexpr Status kStatusTagAbsent = 1203;        // the tag is not in the directory
inline constexpr Status kStatusTagPresent = 1204;       // the tag is already in the directory
inline constexpr Status kStatusBadType = 1205;          // invalid field type, or not the type expected
inline constexpr Status kStatusBadCount = 1206;         // count 0, or not the count expected
inline constexpr Status kStatusNotBaselineJpeg = 1300;  // no SOI, or no baseline frame header before the scan
inline constexpr Status kStatusBadSegment = 1301;       // malformed JPEG marker segment

// A status as the libraries answer their callers: 0 for success, -2 (out of
// memory) for kStatusNoMemory, -1 for any other failure.
inline std::int16_t failureCode(Status s) {
    if (s == kStatusOk) return 0;
    return s == kStatusNoMemory ? std::int16_t(-2) : std::int16_t(-1);
}

}  // namespace rawdev
