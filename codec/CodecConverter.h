// YCbCr images to 8-bit RGB rasters, band by band.
//
// A converter writes a region of one target raster: `setTarget` chooses it,
// then `convert` takes one band (a YccImage) after the other, each continuing
// at the next target row, until the region's rows are used up.  Chroma is
// repeated over the pixels it covers (centred siting, positioning 1) or
// interpolated between neighbours (co-sited, positioning 2).  With co-sited
// 2 x 2 chroma a band's last odd row lies between its last chroma row and the
// next band's first one: it is held (the carry) until the next band begins,
// and converted at once when it is the region's last or no room can be had
// for it.  The pixel arithmetic is the TIFF 6.0 formulas in 16.16 fixed point
// with halves rounded to even, shared with the format layer's up-converter;
// the concrete converters differ only in pixel bytes and row order:
//   RgbConverter   layout 0, R, G, B, top row first;
//   DibConverter   layout 1, B, G, R, target row r at raster row height - 1 - r;
//   XrgbConverter  layout 2, 0, R, G, B, top row first.
// The opposite direction, RGB rows into a YccImage, is YccConverter.
//
// Life cycle: made by its factory (null when memory fails, the caller deletes
// it), setTarget, convert per band.  One target and one thread at a time.
#pragma once

#include <cstdint>
#include <memory>

#include "CodecStatus.h"
#include "Rational.h"
#include "RgbRaster.h"
#include "YccImage.h"

namespace rawdev {
class JpegColourConverter;
class JpegUpsampler;
}  // namespace rawdev

namespace codec {

class CodecConverter {
public:
    CodecConverter(const CodecConverter&) = delete;
    CodecConverter& operator=(const CodecConverter&) = delete;

    // Rows of the current band with repeated chroma.
    virtual void convertRepeated(std::int32_t rows);
    // After an odd last row of a 2 x 2 band; nothing for RGB targets.
    virtual void finishRows();
    // Rows of the current band with interpolated chroma.
    virtual void convertInterpolated(std::int32_t rows);
    // Takes the next band: its coefficients (a zero denominator or a luma
    // green of 0 gives kBadCoefficient), the luma at (x, y) and chroma at
    // (x / hFactor, y / vFactor); x and y multiples of the factors and the
    // image at least x + width wide, else kBadArgument; kBadState without a
    // target.  `rows` gets min(image height - y, rows left).
    virtual CodecStatus begin(const YccImage* image, std::int32_t x, std::int32_t y, std::int32_t* rows);
    // Row forms over the current rows: 1 x 1, 2 x 1, and pairs of rows
    // sharing one chroma row (1 x 2, 2 x 2).
    virtual void rowFull() = 0;
    virtual void rowHalf() = 0;
    virtual void twoRowsHalfHeight() = 0;
    virtual void twoRowsQuarter() = 0;
    virtual ~CodecConverter();
    // The region (x, y, width, height) of the raster to write; kBadArgument
    // when it does not fit the raster or its pixel bytes.
    virtual CodecStatus setTarget(RgbRaster* raster, std::int32_t x, std::int32_t y, std::int32_t width,
                                  std::int32_t height);
    // Row forms over given rows: on a chroma row (1 x 1, 2 x 1 interpolated
    // horizontally), and between the given chroma rows and the current ones
    // (1 x 2, 2 x 2).
    virtual void rowPlain(const std::uint8_t* y, const std::uint8_t* cb, const std::uint8_t* cr) = 0;
    virtual void rowInterpH(const std::uint8_t* y, const std::uint8_t* cb, const std::uint8_t* cr) = 0;
    virtual void rowInterpV(const std::uint8_t* y, const std::uint8_t* cbAbove, const std::uint8_t* crAbove) = 0;
    virtual void rowInterpHV(const std::uint8_t* y, const std::uint8_t* cbAbove, const std::uint8_t* crAbove) = 0;

    // begin, then the conversion for the image's positioning; begin's status.
    CodecStatus convert(const YccImage* image, std::int32_t x, std::int32_t y);

    std::int32_t nextRow() const { return row; }
    std::int32_t rowsNotBegun() const { return rowsLeft; }

protected:
    CodecConverter() = default;

    RgbRaster* target = nullptr;
    std::int32_t x = 0;
    std::int32_t row = 0;
    std::int32_t width = 0;
    std::int32_t rowsLeft = 0;
    std::int16_t hShift = 0;
    std::int16_t vShift = 0;
    const YccImage* source = nullptr;
    const std::uint8_t* yRow = nullptr;
    const std::uint8_t* cbRow = nullptr;
    const std::uint8_t* crRow = nullptr;
    // The held row: luma (width bytes), then its Cb and Cr rows.
    std::uint8_t* carry = nullptr;
    std::int32_t lumaRed = 0, lumaGreen = 0, lumaBlue = 0;

private:
    // Copies the current luma and chroma rows into the carry; false when no
    // room can be had for it.
    bool holdRow();
    // Converts the held row with its own chroma and drops it.
    void dropCarry();
    std::int32_t chromaWidth(std::int32_t h) const { return (width + h - 1) / h; }

    std::int32_t carryBytes = 0;
    std::int16_t carryHShift = -1;   // -1: nothing held
};

// The converters for each target layout, over the format layer's line code.
class PixelConverter : public CodecConverter {
public:
    ~PixelConverter() override;
    CodecStatus begin(const YccImage* image, std::int32_t x, std::int32_t y, std::int32_t* rows) override;
    CodecStatus setTarget(RgbRaster* raster, std::int32_t x, std::int32_t y, std::int32_t width,
                          std::int32_t height) override;
    void rowFull() override;
    void rowHalf() override;
    void twoRowsHalfHeight() override;
    void twoRowsQuarter() override;
    void rowPlain(const std::uint8_t* y, const std::uint8_t* cb, const std::uint8_t* cr) override;
    void rowInterpH(const std::uint8_t* y, const std::uint8_t* cb, const std::uint8_t* cr) override;
    void rowInterpV(const std::uint8_t* y, const std::uint8_t* cbAbove, const std::uint8_t* crAbove) override;
    void rowInterpHV(const std::uint8_t* y, const std::uint8_t* cbAbove, const std::uint8_t* crAbove) override;

protected:
    explicit PixelConverter(rawdev::JpegUpsampler* lines) : lines_(lines) {}
    // A row at the target's next row; each counts `row` up.
    void line(std::int32_t h, const std::uint8_t* luma, const std::uint8_t* cbA, const std::uint8_t* crA,
              const std::uint8_t* cbB, const std::uint8_t* crB, bool cosited);

private:
    rawdev::JpegUpsampler* lines_;   // owned
    std::int32_t top_ = 0;
    std::int32_t end_ = 0;   // the region's bottom (exclusive)
};

class RgbConverter : public PixelConverter {
public:
    explicit RgbConverter(rawdev::JpegUpsampler* lines) : PixelConverter(lines) {}
};

class DibConverter : public PixelConverter {
public:
    explicit DibConverter(rawdev::JpegUpsampler* lines) : PixelConverter(lines) {}
};

class XrgbConverter : public PixelConverter {
public:
    explicit XrgbConverter(rawdev::JpegUpsampler* lines) : PixelConverter(lines) {}
};

// New converters, null when memory fails; the caller deletes them.  The
// coefficients each band uses are the band's own (taken by begin).
CodecConverter* makeRgbConverter(const Rational coefficients[3]);
CodecConverter* makeDibConverter(const Rational coefficients[3]);
CodecConverter* makeXrgbConverter(const Rational coefficients[3]);

// RGB rows of a layout-0 raster region into YccImage bands: luma from the
// three coefficients, Cb and Cr as scaled colour differences around 128, one
// chroma sample per sampling cell (the format layer's down-converter).
class YccConverter {
public:
    ~YccConverter();
    YccConverter(const YccConverter&) = delete;
    YccConverter& operator=(const YccConverter&) = delete;
    // The source region; kBadArgument when it does not fit the raster.
    CodecStatus setSource(RgbRaster* raster, std::int32_t x, std::int32_t y, std::int32_t width,
                          std::int32_t height);
    // Fills the image from (x, y) with the region's next rows, with the
    // image's coefficients: kBadCoefficient for a zero denominator, a luma
    // red or blue of 1 or more, a luma green of 0 or one above 1.
    CodecStatus convert(YccImage* image, std::int32_t x, std::int32_t y);

private:
    explicit YccConverter(rawdev::JpegColourConverter* lines) : lines_(lines) {}
    rawdev::JpegColourConverter* lines_;
    friend YccConverter* makeYccConverter(const Rational coefficients[3]);
};

// Null when memory fails; the caller deletes it.
YccConverter* makeYccConverter(const Rational coefficients[3]);

// Coefficients a YccConverter can use (see YccConverter::convert).
bool downConvertible(const Rational coefficients[3]);

}  // namespace codec
