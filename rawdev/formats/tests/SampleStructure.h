// A complete TIFF structure written through the directory set, used by the
// read-back tests and by the check with the TIFF tools: an 8-bit RGB image of
// 4 x 2 pixels in one strip, IFD0, Exif IFD, Interop, GPS and an IFD1 with a
// 2 x 1 uncompressed thumbnail.
#pragma once

#include <cstdint>

#include "ExifDirectorySet.h"

namespace sample {

// The entries of each directory with their values (tables end with count 0).
extern const rawdev::TagTemplate kIfd0[];
extern const rawdev::TagTemplate kExif[];
extern const rawdev::TagTemplate kInterop[];
extern const rawdev::TagTemplate kGps[];
extern const rawdev::TagTemplate kIfd1[];

inline constexpr std::uint32_t kImageBytes = 24;
inline constexpr std::uint32_t kThumbBytes = 6;
extern const unsigned char kImage[kImageBytes];
extern const unsigned char kThumb[kThumbBytes];

struct Options {
    bool gps = true;
    bool interop = true;
    bool thumbnail = true;
};

// Writes the structure at offset 0 of `out` in the given byte order.
rawdev::Status write(rawdev::FormatStream& out, std::uint16_t order, const Options& options = {});

}  // namespace sample
