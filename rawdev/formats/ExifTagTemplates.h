// The Exif tag templates: which tags each directory of an Exif block may
// carry, with their types and counts.  A row of type 0 takes SHORT or LONG; a
// row flagged TagTemplate::kFreeCount takes any count.  No row has a default
// value: the tables say what may be copied, not what must be written.
#pragma once

#include "TagDirectory.h"

namespace rawdev {

extern const TagTemplate kIfd0Template[];           // IFD0 (19 rows)
extern const TagTemplate kStripThumbnailTemplate[]; // IFD1 of an uncompressed (strip) thumbnail (30 rows)
extern const TagTemplate kJpegThumbnailTemplate[];  // IFD1 of a JPEG thumbnail (22 rows)
extern const TagTemplate kExifIfdTemplate[];        // Exif IFD (61 rows)
extern const TagTemplate kGpsIfdTemplate[];         // GPS IFD (31 rows)
extern const TagTemplate kInteropIfdTemplate[];     // Interoperability IFD (5 rows)

}  // namespace rawdev
