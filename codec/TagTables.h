// The codec's tag-definition tables: which tags each kind of IFD carries,
// with type, count and the value assumed when a tag is absent.  Each table
// ends with a row of count 0.
#pragma once

#include <cstdint>

#include "TagDef.h"

namespace codec {

extern const TagDef kIfd0Tags[];         // IFD0 of an Exif JPEG file (19 rows)
extern const TagDef kYccTiffTags[];      // an uncompressed YCbCr TIFF image, IFD0's rows and its own (30 rows)
extern const TagDef kExifTags[];         // the Exif IFD (60 rows)
extern const TagDef kGpsTags[];          // the GPS IFD (31 rows)
extern const TagDef kInteropTags[];      // the Interoperability IFD (5 rows)

// TransferFunction's default: entry i is 65535 x (i / 255)^2.2, rounded.
extern const std::uint16_t kTransferTable[256];

}  // namespace codec
