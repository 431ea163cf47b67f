// The 4.0.0.46 builds' raw-file readers, which the engine reaches through the
// build record (BuildConfig's `planeSetReader` and `jpegBlockReader`).  They
// work on the raw file they are handed, on the thread that uses it, and keep
// no state between calls.
#pragma once

#include "Result.h"

namespace rawdev {

class RawFile;

// Loads plane set 1 or 2 with the builds' own reader of the CFA data section,
// over byte-count stream results: plain rows, rows running on from block to
// block, or a compressed section read block by block.  0, kFailure (read,
// seek, format or argument failure) or kNoMemory.  Every way out leaves the
// stream at 0; a failed load leaves the set without a plane.
Result loadPlaneSet40(RawFile& file, int planeSet);

// Copies the embedded JPEG (the header's offset and length) into `buffer`:
// kFailure for a missing stream, a failed seek, a short read or a failed
// rewind.
Result readJpegBlock40(RawFile& file, void* buffer);

}  // namespace rawdev
