// A view of another codec stream from a base offset on: the TIFF structure
// inside an Exif segment is read and written with offsets counted from its own
// header.  The view does not own the inner stream, which must outlive it.
//
// tell and size count from the base and never wrap below it (0 while the
// inner stream stands before the base); a seek whose inner position would
// pass 4 GB, or that lies past the view's end, is refused with kBadArgument.
#pragma once

#include "CodecStream.h"
#include "rawdev/formats/OffsetStream.h"

namespace codec {

using OffsetCodecStream = rawdev::OffsetStream;

}  // namespace codec
