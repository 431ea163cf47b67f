// Colour conversion between 8-bit RGB rasters and YCbCr images, with chroma
// subsampling (down-converters) and interpolation (the up-converter), for
// centred and co-sited chroma.
//
// A converter serves one picture: setSource once, then run (or bind and the
// row operations) for each strip of the YCbCr side, each strip continuing at
// the next row of the raster's rectangle.  All arithmetic is integer: 16.16
// fixed point for the luma coefficients.
#pragma once

#include <cstdint>

#include "FastDivide.h"
#include "FormatStream.h"
#include "Rational.h"

namespace rawdev {

class RgbRaster;
class YccImage;

class JpegColourConverter {
public:
    virtual ~JpegColourConverter() = default;
    JpegColourConverter(const JpegColourConverter&) = delete;
    JpegColourConverter& operator=(const JpegColourConverter&) = delete;

    // Converts the next rows of the bound strip, centred or co-sited chroma.
    virtual void convertRows(std::int32_t rows);
    virtual void repeatLastLumaRow();
    virtual void convertRowsCosited(std::int32_t rows);
    // Binds a YCbCr image with the rectangle's next rows placed at (x, y) in it.
    virtual Status bind(YccImage* image, std::int32_t x, std::int32_t y, std::int32_t* rowsOut);
    // One row or one pair of rows, for the sampling named (h x v).
    virtual void row1x1() = 0;
    virtual void row2x1() = 0;
    virtual void rows1x2() = 0;
    virtual void rows2x2() = 0;
    // The raster and the rectangle of it to convert.
    virtual Status setSource(RgbRaster* raster, std::int32_t x, std::int32_t y, std::int32_t width,
                             std::int32_t height);
    virtual void cositedRow() = 0;
    virtual void cositedRow2x1() = 0;
    virtual void cositedRows1x2() = 0;
    virtual void cositedRows2x2() = 0;

    // bind, then the conversion for the image's siting.
    Status run(YccImage* image, std::int32_t x, std::int32_t y);
    // Continues at rectangle row `row` (0 to the rectangle's height), as if
    // the rows above it had been converted: strips converted by separate
    // converters, each starting at its own row, come out as from one.
    virtual Status seekRow(std::int32_t row);
    // Fills what the last bind's rows did not cover of the bound image with
    // luma 165 and chroma 128, one chroma value per sampling cell.
    Status padOutside();

    std::int32_t remainingRows() const { return height_; }

protected:
    explicit JpegColourConverter(const Rational coefficients[3]);

    // Luma coefficients in unsigned 16.16 from the rationals; false when they
    // cannot be used (a coefficient above 1, Kr or Kb of 1, Kg of 0).
    bool takeCoefficients(const Rational coefficients[3]);
    // How many bytes a pixel the raster must hold for this converter.
    virtual std::int32_t pixelBytes() const = 0;
    // Whether a raster laid over 16-bit planes (no data block) will do.
    virtual bool readsPlanes16() const { return false; }

    RgbRaster* raster_ = nullptr;
    std::int32_t x_ = 0;
    std::int32_t y_ = 0;        // next rectangle row (counted from the rectangle's top)
    std::int32_t top_ = 0;      // rectangle's top in the raster
    std::int32_t width_ = 0;
    std::int32_t height_ = 0;   // rows not yet converted
    std::int32_t rows_ = 0;     // the rectangle's height
    std::int32_t hShift_ = 0;
    std::int32_t vShift_ = 0;
    YccImage* image_ = nullptr;
    std::uint8_t* luma_ = nullptr;
    std::uint8_t* cb_ = nullptr;
    std::uint8_t* cr_ = nullptr;
    std::uint32_t kr_ = 0, kg_ = 0, kb_ = 0;
    // Divisions by 1 - Kb and 1 - Kr (16.16).
    UnsignedDivider byCb_, byCr_;
    bool coefficientsSet_ = false;

    // What the last bind placed: the image area that conversion covers.
    std::int32_t boundX_ = 0, boundY_ = 0, boundRows_ = 0;
};

// RGB to YCbCr.  Concrete classes differ in the pixel layout they read.
class JpegDownsampler : public JpegColourConverter {
public:
    Status bind(YccImage* image, std::int32_t x, std::int32_t y, std::int32_t* rowsOut) override;
    Status setSource(RgbRaster* raster, std::int32_t x, std::int32_t y, std::int32_t width,
                     std::int32_t height) override;
    void convertRowsCosited(std::int32_t rows) override;
    Status seekRow(std::int32_t row) override;
    void row1x1() override;
    void row2x1() override;
    void rows1x2() override;
    void rows2x2() override;
    void cositedRow() override;
    void cositedRow2x1() override;
    void cositedRows1x2() override;
    void cositedRows2x2() override;

    // Luma and the two chroma contributions of one pixel.
    struct Pixel {
        std::uint8_t y;
        std::int16_t tCb;
        std::int16_t tCr;
    };
    Pixel convertPixel(std::uint32_t r, std::uint32_t g, std::uint32_t b) const;
    // 128 + s / 2^k, nearest with halves to even, clamped to 0-255.
    static std::uint8_t chroma(std::int32_t s, int k);

protected:
    JpegDownsampler(const Rational coefficients[3], std::int32_t bytes, int red, int green, int blue, bool bottomUp);
    std::int32_t pixelBytes() const override { return bytes_; }
    bool readsPlanes16() const override { return true; }

private:
    // First pixel of rectangle row r (counted from the rectangle's top) of an
    // 8-bit raster; convertLine reads a raster over 16-bit planes in place.
    const std::uint8_t* sourceRow(std::int32_t r) const;
    // Converts rectangle row r into luma (and repeats the last luma into the
    // next column when h = 2 and the width is odd); fills t values.
    void convertLine(std::int32_t r, std::uint8_t* luma, std::int16_t* tCb, std::int16_t* tCr);
    // The chroma of the lines above, at and below the current one (the middle
    // and lower ones' luma into the output rows), in scratch rows 0-5.
    struct CositedLines {
        std::int16_t* cb[3];
        std::int16_t* cr[3];
    };
    CositedLines convertCositedLines();
    bool ensureScratch();
    void advanceRows(std::int32_t rows, std::int32_t chromaRows);

    std::int32_t bytes_;
    int red_, green_, blue_;
    bool bottomUp_;
    bool firstRow_ = true;
    std::uint32_t lastSum_ = 0;   // unrounded luma sum of the last pixel
    // Three rows of t values (row above, the pair) for each chroma plane.
    std::int16_t* scratch_ = nullptr;
    std::int32_t scratchWidth_ = 0;

public:
    ~JpegDownsampler() override;
};

class RgbDownsampler : public JpegDownsampler {
public:
    explicit RgbDownsampler(const Rational c[3]) : JpegDownsampler(c, 3, 0, 1, 2, false) {}
};

class XrgbDownsampler : public JpegDownsampler {
public:
    explicit XrgbDownsampler(const Rational c[3]) : JpegDownsampler(c, 4, 1, 2, 3, false) {}
};

class BgrDownsampler : public JpegDownsampler {
public:
    explicit BgrDownsampler(const Rational c[3]) : JpegDownsampler(c, 3, 2, 1, 0, true) {}
};

// YCbCr to 3-byte R,G,B pixels, top row first.
class JpegUpsampler : public JpegColourConverter {
public:
    explicit JpegUpsampler(const Rational coefficients[3]);
    ~JpegUpsampler() override;
    Status bind(YccImage* image, std::int32_t x, std::int32_t y, std::int32_t* rowsOut) override;
    void convertRows(std::int32_t rows) override;
    void repeatLastLumaRow() override {}
    void convertRowsCosited(std::int32_t rows) override;
    // A row held for the next strip's chroma is dropped.
    Status seekRow(std::int32_t row) override;
    void row1x1() override;
    void row2x1() override;
    void rows1x2() override;
    void rows2x2() override;
    void cositedRow() override;
    void cositedRow2x1() override;
    void cositedRows1x2() override;
    void cositedRows2x2() override;

    // One pixel from luma and chroma bytes, written as R, G, B.
    void convertPixel(std::int32_t y, std::int32_t cb, std::int32_t cr, std::uint8_t* out) const;

    // For converters that run their own row loop over this one's lines.
    // Takes luma coefficients for this direction only: any that leave Kg's
    // 16.16 value above 0 (larger ones are computed in 64 bits); 1004 for a
    // zero denominator or a Kg of 0, the coefficients unchanged then.
    Status useCoefficients(const Rational coefficients[3]);
    // Converts rectangle row r from a luma row and the chroma rows above and
    // below it (the same rows when it sits on a chroma row), with horizontal
    // factor hShift + 1 and co-sited or repeated chroma.
    void convertRow(std::int32_t r, std::int32_t hShift, const std::uint8_t* luma, const std::uint8_t* cbA,
                    const std::uint8_t* crA, const std::uint8_t* cbB, const std::uint8_t* crB, bool cosited);

protected:
    // Pixels of `bytes` bytes with red, green and blue at the offsets given,
    // a zero byte at `zero` (negative: none), rectangle rows bottom-up in the
    // raster when bottomUp is set.
    JpegUpsampler(const Rational coefficients[3], std::int32_t bytes, int red, int green, int blue, int zero,
                  bool bottomUp);
    std::int32_t pixelBytes() const override { return bytes_; }

private:
    std::uint8_t* destRow(std::int32_t r) const;
    void convertPixelWide(std::int32_t y, std::int32_t cb, std::int32_t cr, std::uint8_t* out) const;
    // Converts one rectangle row from a luma row and the chroma rows above
    // and below its position (equal when the row sits on a chroma row).
    void convertLine(std::int32_t r, const std::uint8_t* luma, const std::uint8_t* cbA, const std::uint8_t* crA,
                     const std::uint8_t* cbB, const std::uint8_t* crB, bool cosited);
    void finishSavedRow(const std::uint8_t* cbBelow, const std::uint8_t* crBelow);
    bool saveRow(const std::uint8_t* luma, const std::uint8_t* cbRow, const std::uint8_t* crRow);

    // The last row of a co-sited 2 x 2 strip waits for the next strip's first
    // chroma row: its luma, the chroma row above it and its rectangle row.
    std::uint8_t* saved_ = nullptr;
    std::int32_t savedWidth_ = 0;
    std::int32_t savedChromaWidth_ = 0;
    std::int32_t savedRow_ = -1;
    std::int32_t savedH_ = 0, savedV_ = 0;

    std::int32_t bytes_ = 3;
    int red_ = 0, green_ = 1, blue_ = 2, zero_ = -1;
    bool bottomUp_ = false;
    bool plain_ = true;   // 3-byte R, G, B top-down
    bool wide_ = false;   // a coefficient above 1: 64-bit pixel arithmetic
};

// Factories; null when memory is short.  The caller deletes the converter.
JpegColourConverter* createRgbDownsampler(const Rational coefficients[3]);
JpegColourConverter* createXrgbDownsampler(const Rational coefficients[3]);
JpegColourConverter* createBgrDownsampler(const Rational coefficients[3]);
JpegColourConverter* createUpsampler(const Rational coefficients[3]);

}  // namespace rawdev
