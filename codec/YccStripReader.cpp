/*
 * Reads an uncompressed YCbCr strip image into codec YccImage bands. open checks the YCbCr tags,
 * the subsampling and the strip layout, then sizes one strip buffer. readRows allocates a band and
 * readInto fills it one unit row at a time, loading a strip when its first row comes up and
 * advancing rowsDone. readAll and readToRaster reset rowsDone to start again at the top, and
 * readToRaster converts 16-row bands into one packed RGB raster.
 */
#include "YccStripReader.h"

#include <cstring>
#include <new>

#include "CodecConverter.h"

namespace codec {

namespace {

const Rational kLumaCoefficients[] = {{299, 1000}, {587, 1000}, {114, 1000}};
const std::uint16_t kTwoByTwo[] = {2, 2};
const std::uint16_t kCentred[] = {1};

}  // namespace

// Defaults for the YCbCr tags: coefficients 299/1000, 587/1000 and 114/1000, 2 x 2 sampling and
// centred siting; ReferenceBlackWhite has no default.
const TagDef kStripYccTags[] = {
    {529, kRational, 3, kLumaCoefficients},  // YCbCrCoefficients
    {530, kShort, 2, kTwoByTwo},             // YCbCrSubSampling
    {531, kShort, 1, kCentred},              // YCbCrPositioning
    {532, kRational, 6, nullptr},            // ReferenceBlackWhite
    {0, 0, 0, nullptr},
};

CodecStatus YccStripReader::open(const std::uint16_t* required, const TagDef* yccTable) {
    CodecStatus s = openImage(6, required, false);
    if (s != kOk) {
        close();
        return s;
    }
    Rational c[3], blackWhite[6];
    std::uint16_t sampling[2] = {}, siting = 0;
    // The four reads stop at the first failure, and s keeps its status.
    if ((s = TagDef::getFrom(yccTable, 529, c, *ifd_)) == kOk &&
        (s = TagDef::getFrom(yccTable, 530, sampling, *ifd_)) == kOk &&
        (s = TagDef::getFrom(yccTable, 531, &siting, *ifd_)) == kOk)
        s = TagDef::getFrom(yccTable, 532, blackWhite, *ifd_);
    const std::uint16_t h = sampling[0], v = sampling[1];
    auto factor = [](std::uint16_t f) { return f == 1 || f == 2 || f == 4; };
    if (s == kOk) {
        // Each factor must be 1, 2 or 4, h at least v, and each must divide its side; siting must
        // be 1 or 2 and every denominator nonzero. For example, h 2 with v 1 passes on a 640 x 481
        // image, while h 1 with v 2 fails.
        bool good = c[0].denominator && c[1].denominator && c[2].denominator && factor(h) && factor(v) && h >= v &&
                    width % h == 0 && height % v == 0 && (siting == 1 || siting == 2);
        for (const Rational& r : blackWhite) good = good && r.denominator != 0;
        if (!good) s = kBadTagValue;
        // The images hold factors 1 and 2 only.
        else if (h == 4 || v == 4) s = kUnsupported;
    }
    if (s == kOk) s = openStrips();
    if (s == kOk) {
        // Whole rows of units in every strip but the last, and one strip per
        // rowsPerStrip rows.
        if (rowsPerStrip % v != 0 && rowsPerStrip < std::uint32_t(height)) s = kBadTagValue;
        else if ((std::uint64_t(height) + rowsPerStrip - 1) / rowsPerStrip != stripCount) s = kBadTagValue;
    }
    // Each data unit carries h x v luma samples, a Cb and a Cr.
    if (s == kOk) s = checkStripsFit(std::uint64_t(height / v) * std::uint64_t(width / h) * (h * v + 2u));
    if (s == kOk) {
        // At width 640, rowsPerStrip 16 and h = v = 2, this gives 640 x (16 + 8) = 15360 bytes,
        // which is 8 unit rows of 320 units x 6 bytes.
        const std::uint64_t bytes =
            std::uint64_t(width) * (rowsPerStrip + std::uint64_t(rowsPerStrip / v) * (2 / h));
        stripBuffer_.reset(bytes <= 0x7FFFFFFFu ? new (std::nothrow) std::uint8_t[std::size_t(bytes)] : nullptr);
        if (stripBuffer_) stripBufferSize_ = bytes;
        else s = kNoMemory;
    }
    if (s != kOk) {
        close();
        return s;
    }
    // The reader's coefficients, siting and factors are set only once every check has passed.
    for (int i = 0; i < 3; ++i) coefficients[i] = c[i];
    positioning = siting;
    hFactor = h;
    vFactor = v;
    return kOk;
}

YccImagePtr YccStripReader::newImage(std::int32_t rows, CodecStatus& s) const {
    YccImagePtr image(new (std::nothrow) YccImage(hFactor, vFactor));
    if (!image) {
        s = kNoMemory;
        return nullptr;
    }
    image->siting = positioning;
    if ((s = image->setCoefficients(coefficients)) == kOk) s = image->allocate(width, rows);
    if (s != kOk) image.reset();
    return image;
}

CodecStatus YccStripReader::readInto(YccImage& image, std::int32_t rows) {
    const std::uint32_t h = hFactor, v = vFactor;
    const std::uint32_t unitBytes = h * v + 2;
    const std::uint32_t units = std::uint32_t(width) / h;
    const std::uint64_t unitRowBytes = std::uint64_t(units) * unitBytes;
    for (std::int32_t r = 0; r < rows; r += std::int32_t(v)) {
        const std::uint32_t strip = rowsDone / rowsPerStrip;
        const std::uint32_t inStrip = rowsDone % rowsPerStrip;
        if (inStrip == 0) {
            const std::uint32_t first = strip * rowsPerStrip;
            // The last strip may be short: height 100 with rowsPerStrip 16 leaves 4 rows for strip
            // 6.
            const std::uint32_t stripRows =
                std::uint32_t(height) - first < rowsPerStrip ? std::uint32_t(height) - first : rowsPerStrip;
            // A strip holds its rows' units: more would not fit the buffer,
            // fewer would leave rows unread.
            const std::uint64_t needed = std::uint64_t(stripRows / v) * unitRowBytes;
            const std::uint32_t count = stripByteCounts_[strip];
            if (count > stripBufferSize_ || count < needed) return kBadTagValue;
            const CodecStatus s = readAt(stripOffsets_[strip], count, stripBuffer_.get());
            if (s != kOk) return s;
        }
        // Unit row inStrip / v of the strip. With 1920-byte unit rows, rowsPerStrip 16 and v = 2,
        // rowsDone 18 starts at byte 1920.
        const std::uint8_t* unit = stripBuffer_.get() + std::size_t(inStrip / v) * std::size_t(unitRowBytes);
        std::uint8_t* luma = image.luma + std::size_t(r) * std::size_t(width);
        std::uint8_t* cb = image.cb + std::size_t(r / std::int32_t(v)) * std::size_t(image.chromaWidth);
        std::uint8_t* cr = image.cr + std::size_t(r / std::int32_t(v)) * std::size_t(image.chromaWidth);
        for (std::uint32_t u = 0; u < units; ++u, unit += unitBytes) {
            // Each unit holds its luma block row by row, then Cb, then Cr; with h = v = 2 that is
            // Y00 Y01 Y10 Y11 Cb Cr.
            for (std::uint32_t dy = 0; dy < v; ++dy)
                std::memcpy(luma + std::size_t(dy) * std::size_t(width) + u * h, unit + dy * h, h);
            cb[u] = unit[h * v];
            cr[u] = unit[h * v + 1];
        }
        rowsDone += v;
    }
    return kOk;
}

CodecStatus YccStripReader::readAll(YccImagePtr& out) {
    out.reset();
    if (width == 0) return kBadState;
    rowsDone = 0;
    return readRows(out, height);
}

CodecStatus YccStripReader::readRows(YccImagePtr& out, std::int32_t n) {
    out.reset();
    if (width == 0) return kBadState;
    if (n < std::int32_t(vFactor)) return kBadArgument;
    // n is cut to whole unit rows: 17 with v = 2 becomes 16.
    n -= n % std::int32_t(vFactor);
    const std::uint32_t left = std::uint32_t(height) - rowsDone;
    if (left == 0) return kBadState;
    // open made height a multiple of v, so the rows left are whole unit rows.
    if (std::uint32_t(n) > left) n = std::int32_t(left);
    CodecStatus s;
    YccImagePtr image = newImage(n, s);
    if (s == kOk) s = readInto(*image, n);
    // On failure out stays null, but rowsDone may already have moved past the strips that were
    // read.
    if (s == kOk) out = std::move(image);
    return s;
}

CodecStatus YccStripReader::readToRaster(RgbRasterPtr& out) {
    out.reset();
    if (width == 0) return kBadState;
    RgbRasterPtr raster(new (std::nothrow) RgbRaster);
    if (!raster) return kNoMemory;
    CodecStatus s = raster->allocate(width, height, RgbRaster::kPacked3);
    if (s != kOk) return s;
    std::unique_ptr<CodecConverter> converter(makeRgbConverter(coefficients));
    if (!converter) return kNoMemory;
    if ((s = converter->setTarget(raster.get(), 0, 0, width, height)) != kOk) return s;
    rowsDone = 0;
    // The loop starts again at the top and converts 16-row bands until finished(); the first
    // failure drops the raster.
    while (s == kOk && !finished()) {
        YccImagePtr band;
        if ((s = readRows(band, 16)) == kOk) s = converter->convert(band.get(), 0, 0);
    }
    if (s == kOk) out = std::move(raster);
    return s;
}

}  // namespace codec
