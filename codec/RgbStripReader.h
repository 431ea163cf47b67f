// Reads uncompressed 8-bit RGB image data (PhotometricInterpretation 2) in
// strips, chunky (R, G, B a pixel) or planar (all strips of R, then G, then
// B), into layout-0 rasters: the whole image or bands of rows.
//
// Life cycle as StripReader.h says.  With its strip buffer (a strip's rows)
// the reader reads each strip once; when that buffer cannot be had it reads
// row by row straight from the stream.
#pragma once

#include "RgbRaster.h"
#include "StripReader.h"

namespace codec {

class RgbStripReader : public StripReader {
public:
    explicit RgbStripReader(TiffIfd* ifd) : StripReader(ifd) {}

    // Checks the IFD and prepares reading.  kWrongPhotometric for another
    // photometric interpretation; kTagMissing for an absent required tag;
    // kBadTagValue for values that contradict each other (a size of 0, a
    // strip count that does not match the rows, a size whose samples the
    // stream cannot hold); kBadArgument for a strip outside the stream;
    // kUnsupported for compressed, not 8-bit or not 3-sample data; kNoMemory.
    // On failure nothing is open.
    CodecStatus open();
    // A new raster of the whole image, read from the first row.  kBadState
    // when nothing is open; kBadTagValue for a strip whose byte count is not
    // its rows' bytes.  On failure `out` is null.
    CodecStatus readAll(RgbRasterPtr& out);
    // A new raster of the next n rows (n cut to the rows left).  kBadArgument
    // for n = 0; kBadState when nothing is open or no row is left.
    CodecStatus readRows(RgbRasterPtr& out, std::int32_t n);

    // Reads without the strip buffer, row by row (as when it cannot be had).
    void dropStripBuffer() { stripBuffer_.reset(); }

private:
    CodecStatus readInto(RgbRaster& raster, std::int32_t rows);
    CodecStatus checkStrip(std::uint32_t strip, std::uint32_t rows);

    std::uint32_t stripsPerPlane_ = 0;
};

}  // namespace codec
