// Reads uncompressed 8-bit YCbCr image data (PhotometricInterpretation 6) in
// strips of chunky data units into YCbCr images: one unit covers hFactor x
// vFactor pixels, its luma samples in row order, then Cb, then Cr.
//
// Life cycle as StripReader.h says.  The whole image or bands of rows (a
// multiple of vFactor) become new images with the IFD's sampling, chroma
// siting and luma coefficients; `readToRaster` converts the whole image to RGB.
#pragma once

#include "RgbRaster.h"
#include "StripReader.h"
#include "YccImage.h"

namespace codec {

// YCbCrCoefficients (default 299/1000, 587/1000, 114/1000), YCbCrSubSampling
// (default 2, 2), YCbCrPositioning (default 1) and ReferenceBlackWhite (no
// default): the YCbCr tags `openDefault` reads.
extern const TagDef kStripYccTags[];

class YccStripReader : public StripReader {
public:
    explicit YccStripReader(TiffIfd* ifd) : StripReader(ifd) {}

    // Checks the IFD with the required tags (ended by 0) and the table that
    // gives the YCbCr tags, and prepares reading.  Codes as RgbStripReader::open;
    // also kBadTagValue for a zero denominator, sampling factors other than
    // 1, 2 or 4 or a vertical one above the horizontal, a size that is not a
    // multiple of its factor, a siting other than 1 or 2, strips that do not
    // match the rows or split a row of units; kUnsupported for factor 4 and
    // planar data.  On failure nothing is open.
    CodecStatus open(const std::uint16_t* required, const TagDef* yccTable);
    // open with kStripRequiredTags and kStripYccTags.
    CodecStatus openDefault() { return open(kStripRequiredTags, kStripYccTags); }
    // A new image of the whole picture, read from the first row.  kBadState
    // when nothing is open; kBadTagValue for a strip whose byte count does not
    // fit its rows' units.  On failure `out` is null.
    CodecStatus readAll(YccImagePtr& out);
    // A new image of the next n rows, n rounded down to a multiple of vFactor
    // and cut to the rows left.  kBadArgument for n below vFactor; kBadState
    // when nothing is open or no row is left.
    CodecStatus readRows(YccImagePtr& out, std::int32_t n);
    // A new layout-0 raster of the whole picture, read in bands of 16 rows
    // and converted to R, G, B.  kBadCoefficient for coefficients that cannot
    // convert.
    CodecStatus readToRaster(RgbRasterPtr& out);

    Rational coefficients[3] = {};
    std::uint16_t positioning = 0;
    std::uint16_t hFactor = 0;
    std::uint16_t vFactor = 0;

private:
    CodecStatus readInto(YccImage& image, std::int32_t rows);
    YccImagePtr newImage(std::int32_t rows, CodecStatus& s) const;
};

}  // namespace codec
