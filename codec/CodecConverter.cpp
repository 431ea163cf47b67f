/*
 * Converts YCbCr bands into one region of an RGB raster, continuing each band at the next target
 * row, and also wraps the opposite RGB-to-YCbCr conversion. setTarget fixes the region and clears
 * band state. begin checks a band, positions the luma and chroma row pointers and takes its rows
 * from rowsLeft. convertRepeated or convertInterpolated then walk those rows through the virtual
 * row forms, which PixelConverter sends to its owned up-converter at target row `row`. With
 * co-sited 2 x 2 chroma, a band with an even row count leaves its last row in the carry buffer,
 * which the next band finishes or begin converts with its own chroma.
 */
#include "CodecConverter.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <new>

#include "rawdev/formats/JpegColourConverter.h"

namespace codec {

// --- bands --------------------------------------------------------------------

CodecConverter::~CodecConverter() { std::free(carry); }

CodecStatus CodecConverter::setTarget(RgbRaster* raster, std::int32_t rx, std::int32_t ry, std::int32_t w,
                                      std::int32_t h) {
    // The 64-bit sums keep rx + w from wrapping: rx = 2147483640 with w = 20 would overflow int32
    // and pass the check.
    if (!raster || !raster->data || rx < 0 || ry < 0 || w <= 0 || h <= 0) return kBadArgument;
    if (std::int64_t{rx} + w > raster->width || std::int64_t{ry} + h > raster->height) return kBadArgument;
    target = raster;
    x = rx;
    row = ry;
    width = w;
    rowsLeft = h;
    // A new region forgets any held row without converting it; the carry buffer itself is kept for
    // reuse.
    source = nullptr;
    carryHShift = -1;
    return kOk;
}

CodecStatus CodecConverter::begin(const YccImage* image, std::int32_t bx, std::int32_t by, std::int32_t* rows) {
    if (!target) return kBadState;
    if (!image || !image->hasPlanes() || bx < 0 || by < 0) return kBadArgument;
    const std::int32_t h = image->hFactor, v = image->vFactor;
    if ((h != 1 && h != 2) || (v != 1 && v != 2)) return kUnsupported;
    // Chroma is addressed at bx / h and by / v, so a luma origin off a sample boundary, such as bx
    // = 3 with h = 2, has no matching chroma column.
    if (bx % h != 0 || by % v != 0) return kBadArgument;
    if (std::int64_t{bx} + width > image->width) return kBadArgument;
    // n is 0 when the band starts exactly at the image bottom, and negative only when by lies
    // below it.
    const std::int32_t n = std::min(image->height - by, rowsLeft);
    if (n < 0) return kBadArgument;
    // A held row that this band cannot complete takes its own chroma.
    if (carryHShift >= 0 && (h - 1 != carryHShift || v != 2 || image->siting == YccImage::kCentred)) dropCarry();
    source = image;
    hShift = static_cast<std::int16_t>(h - 1);
    vShift = static_cast<std::int16_t>(v - 1);
    yRow = image->luma + std::size_t(by) * std::size_t(image->width) + std::size_t(bx);
    // Example: by = 16, v = 2, chromaWidth = 40, bx = 8, h = 2 gives 8 * 40 + 4 = 324.
    const std::size_t c = std::size_t(by / v) * std::size_t(image->chromaWidth) + std::size_t(bx / h);
    cbRow = image->cb + c;
    crRow = image->cr + c;
    // Rows count as used here, before any pixel is written.
    rowsLeft -= n;
    if (rows) *rows = n;
    return kOk;
}

CodecStatus CodecConverter::convert(const YccImage* image, std::int32_t bx, std::int32_t by) {
    std::int32_t rows = 0;
    const CodecStatus s = begin(image, bx, by, &rows);
    if (s != kOk) return s;
    if (image->siting == YccImage::kCentred)
        convertRepeated(rows);
    else
        convertInterpolated(rows);
    return kOk;
}

void CodecConverter::finishRows() {}

void CodecConverter::convertRepeated(std::int32_t rows) {
    const std::size_t lw = std::size_t(source->width), cw = std::size_t(source->chromaWidth);
    // Two luma rows share one chroma row; with rows = 5 that is two pairs, then one single row
    // using the chroma row that follows.
    if (vShift) {
        for (; rows >= 2; rows -= 2) {
            hShift ? twoRowsQuarter() : twoRowsHalfHeight();
            yRow += 2 * lw;
            cbRow += cw;
            crRow += cw;
        }
        if (rows == 1) {
            if (hShift) {
                rowHalf();
                finishRows();
            } else {
                rowFull();
            }
            yRow += lw;
        }
        return;
    }
    // Without vertical subsampling each luma row has its own chroma row.
    for (; rows > 0; --rows) {
        hShift ? rowHalf() : rowFull();
        yRow += lw;
        cbRow += cw;
        crRow += cw;
    }
}

void CodecConverter::convertInterpolated(std::int32_t rows) {
    const std::size_t lw = std::size_t(source->width), cw = std::size_t(source->chromaWidth);
    // A row on a chroma row.
    auto onChroma = [&] {
        hShift ? rowInterpH(yRow, cbRow, crRow) : rowPlain(yRow, cbRow, crRow);
        yRow += lw;
    };
    if (!vShift) {
        for (; rows > 0; --rows) {
            onChroma();
            cbRow += cw;
            crRow += cw;
        }
        return;
    }
    // With no rows, a held row stays held for the next band.
    if (rows <= 0) return;
    if (carryHShift >= 0) {
        // The held row lies between its own chroma row and this band's first.
        const std::uint8_t* cb = carry + width;
        const std::uint8_t* cr = cb + chromaWidth(carryHShift + 1);
        // The held row's own chroma is the row above; the current chroma row, read by rowInterpV
        // and rowInterpHV, is the row below.
        hShift ? rowInterpHV(carry, cb, cr) : rowInterpV(carry, cb, cr);
        carryHShift = -1;
    }
    // Example: rows = 5 gives two pairs plus the final on-chroma row; rows = 4 gives one pair, an
    // on-chroma row, and a last row to hold.
    for (std::int32_t pair = 0; pair < (rows - 1) / 2; ++pair) {
        onChroma();
        const std::uint8_t* cbAbove = cbRow;
        const std::uint8_t* crAbove = crRow;
        // The chroma pointers advance before the in-between row, because that row reads the lower
        // chroma through cbRow and crRow.
        cbRow += cw;
        crRow += cw;
        hShift ? rowInterpHV(yRow, cbAbove, crAbove) : rowInterpV(yRow, cbAbove, crAbove);
        yRow += lw;
    }
    onChroma();
    if (rows % 2 == 0) {
        // The odd row below waits for the next band's first chroma row; the
        // region's last row, or one that finds no room, takes its own.
        if (rowsLeft == 0 || !holdRow()) onChroma();
    }
}

bool CodecConverter::holdRow() {
    const std::int32_t cw = chromaWidth(hShift + 1);
    // Example: width 101 with hShift 1 gives cw = 51 and 101 + 102 = 203 bytes.
    const std::int32_t bytes = width + 2 * cw;
    if (!carry || carryBytes < bytes) {
        std::free(carry);
        // carryBytes is cleared before malloc so that a failed allocation leaves a null carry of
        // size 0.
        carryBytes = 0;
        carry = static_cast<std::uint8_t*>(std::malloc(std::size_t(bytes)));
        if (!carry) return false;
        carryBytes = bytes;
    }
    std::memcpy(carry, yRow, std::size_t(width));
    std::memcpy(carry + width, cbRow, std::size_t(cw));
    std::memcpy(carry + width + cw, crRow, std::size_t(cw));
    carryHShift = hShift;
    return true;
}

void CodecConverter::dropCarry() {
    if (carryHShift < 0) return;
    const std::uint8_t* cb = carry + width;
    const std::uint8_t* cr = cb + chromaWidth(carryHShift + 1);
    // Horizontal interpolation applies only when the held row was horizontally subsampled.
    carryHShift ? rowInterpH(carry, cb, cr) : rowPlain(carry, cb, cr);
    carryHShift = -1;
}

// --- pixels -------------------------------------------------------------------

namespace {

// The format layer's up-converter writing one pixel layout.
class LayoutLines : public rawdev::JpegUpsampler {
public:
    LayoutLines(const Rational c[3], std::int32_t bytes, int red, int green, int blue, int zero, bool bottomUp)
        : JpegUpsampler(c, bytes, red, green, blue, zero, bottomUp) {}
};

// Checked before any toFixed16 call.
bool zeroDenominator(const Rational c[3]) { return c[0].denominator == 0 || c[1].denominator == 0 || c[2].denominator == 0; }

}  // namespace

PixelConverter::~PixelConverter() { delete lines_; }

CodecStatus PixelConverter::setTarget(RgbRaster* raster, std::int32_t rx, std::int32_t ry, std::int32_t w,
                                      std::int32_t h) {
    CodecStatus s = CodecConverter::setTarget(raster, rx, ry, w, h);
    // The rows must also hold the region's pixel bytes.
    if (s == kOk) s = lines_->setSource(raster, rx, ry, w, h);
    if (s != kOk) {
        // Clearing target makes begin return kBadState until a setTarget succeeds.
        target = nullptr;
        return s;
    }
    // top_ turns `row` into a region-relative index; end_ stops writes past the region.
    top_ = ry;
    end_ = ry + h;
    return kOk;
}

CodecStatus PixelConverter::begin(const YccImage* image, std::int32_t bx, std::int32_t by, std::int32_t* rows) {
    if (!target) return kBadState;
    if (!image) return kBadArgument;
    if (zeroDenominator(image->coefficients)) return kBadCoefficient;
    // The coefficients are set on the up-converter before the base begin runs, so a band rejected
    // there has already changed them.
    const CodecStatus s = lines_->useCoefficients(image->coefficients);
    if (s != kOk) return s;
    lumaRed = image->coefficients[0].toFixed16();
    lumaGreen = image->coefficients[1].toFixed16();
    lumaBlue = image->coefficients[2].toFixed16();
    return CodecConverter::begin(image, bx, by, rows);
}

void PixelConverter::line(std::int32_t h, const std::uint8_t* luma, const std::uint8_t* cbA, const std::uint8_t* crA,
                          const std::uint8_t* cbB, const std::uint8_t* crB, bool cosited) {
    // Rows past the region's end are skipped without counting `row` up.
    if (!target || row >= end_) return;
    lines_->convertRow(row - top_, h, luma, cbA, crA, cbB, crB, cosited);
    ++row;
}

void PixelConverter::rowFull() { line(0, yRow, cbRow, crRow, cbRow, crRow, false); }

void PixelConverter::rowHalf() { line(1, yRow, cbRow, crRow, cbRow, crRow, false); }

void PixelConverter::twoRowsHalfHeight() {
    line(0, yRow, cbRow, crRow, cbRow, crRow, false);
    // The second luma row lies one image width below and reuses the same chroma row.
    line(0, yRow + source->width, cbRow, crRow, cbRow, crRow, false);
}

void PixelConverter::twoRowsQuarter() {
    line(1, yRow, cbRow, crRow, cbRow, crRow, false);
    line(1, yRow + source->width, cbRow, crRow, cbRow, crRow, false);
}

void PixelConverter::rowPlain(const std::uint8_t* y, const std::uint8_t* cb, const std::uint8_t* cr) {
    line(0, y, cb, cr, cb, cr, true);
}

void PixelConverter::rowInterpH(const std::uint8_t* y, const std::uint8_t* cb, const std::uint8_t* cr) {
    line(1, y, cb, cr, cb, cr, true);
}

void PixelConverter::rowInterpV(const std::uint8_t* y, const std::uint8_t* cbAbove, const std::uint8_t* crAbove) {
    // The B chroma is the current row below.
    line(0, y, cbAbove, crAbove, cbRow, crRow, true);
}

void PixelConverter::rowInterpHV(const std::uint8_t* y, const std::uint8_t* cbAbove, const std::uint8_t* crAbove) {
    line(1, y, cbAbove, crAbove, cbRow, crRow, true);
}

namespace {

template <class C>
CodecConverter* make(const Rational c[3], std::int32_t bytes, int red, int green, int blue, int zero, bool bottomUp) {
    // On success the converter owns lines and deletes it in its destructor; otherwise it is
    // deleted here.
    auto* lines = new (std::nothrow) LayoutLines(c, bytes, red, green, blue, zero, bottomUp);
    if (!lines) return nullptr;
    auto* made = new (std::nothrow) C(lines);
    if (!made) delete lines;
    return made;
}

}  // namespace

// Arguments: 3 bytes per pixel, red, green and blue at byte offsets 0, 1 and 2, no zero byte (-1),
// top row first.
CodecConverter* makeRgbConverter(const Rational c[3]) { return make<RgbConverter>(c, 3, 0, 1, 2, -1, false); }

CodecConverter* makeDibConverter(const Rational c[3]) { return make<DibConverter>(c, 3, 2, 1, 0, -1, true); }

CodecConverter* makeXrgbConverter(const Rational c[3]) { return make<XrgbConverter>(c, 4, 1, 2, 3, 0, false); }

// --- the other direction --------------------------------------------------------

bool downConvertible(const Rational c[3]) {
    if (zeroDenominator(c)) return false;
    const std::int64_t kr = c[0].toFixed16(), kg = c[1].toFixed16(), kb = c[2].toFixed16();
    // In 16.16, 65536 is 1.0, so red and blue must stay below 1 and green must lie in (0, 1].
    return kr < 65536 && kb < 65536 && kg > 0 && kg <= 65536;
}

YccConverter::~YccConverter() { delete lines_; }

CodecStatus YccConverter::setSource(RgbRaster* raster, std::int32_t sx, std::int32_t sy, std::int32_t w,
                                    std::int32_t h) {
    return lines_->setSource(raster, sx, sy, w, h);
}

CodecStatus YccConverter::convert(YccImage* image, std::int32_t ix, std::int32_t iy) {
    // A null image skips the coefficient check and goes straight to run.
    if (image && !downConvertible(image->coefficients)) return kBadCoefficient;
    return lines_->run(image, ix, iy);
}

YccConverter* makeYccConverter(const Rational c[3]) {
    rawdev::JpegColourConverter* lines = rawdev::createRgbDownsampler(c);
    if (!lines) return nullptr;
    auto* made = new (std::nothrow) YccConverter(lines);
    // On failure the down-converter is deleted here; on success YccConverter's destructor deletes
    // it.
    if (!made) delete lines;
    return made;
}

}  // namespace codec
