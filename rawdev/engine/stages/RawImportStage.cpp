/*
 * Turns the driver's raw rows into the development mosaic, tracking the colour phase in
 * params_.patternType through every step. run needs setup first, which copies the parameter block
 * and derives the frame size from the size record. Each step reads the pattern type the previous
 * one left. The sequence is: unpack (or readRotated on rotated-readout builds), an optional
 * vertical flip, black subtraction and optional shading through borrowed sub-stages, then
 * placement in the frame and alignment to type 0. Steps that replace the image free the old one
 * with releaseImage, install a new plane with setImage and call acquireInput again to refresh
 * rows_, width_ and height_.
 */
#include "RawImportStage.h"

#include <cstring>
#include <new>
#include <utility>

#include "BlackLevelStage.h"
#include "BuildConfig.h"

namespace rawdev {

namespace {

// Non-negative remainder.
std::int64_t modulo(std::int64_t a, std::int64_t m) {
    // C++ % truncates toward zero, so a negative a gives a negative remainder; for example
    // modulo(-3, 4) is -3 + 4 = 1.
    const std::int64_t r = a % m;
    return r < 0 ? r + m : r;
}

// Moves an index that should lie in [lo, hi) into it, by steps of two so that
// the colour phase's parity survives where it can; the nearest edge otherwise.
// Only degenerate (very small) copied areas need it.
std::int64_t foldInto(std::int64_t i, std::int64_t lo, std::int64_t hi) {
    while (i >= hi) i -= 2;
    while (i < lo) i += 2;
    // If hi - lo is 1, stepping by two cannot land inside, so the edge is used: with i 1, lo 0 and
    // hi 1, i goes to -1, then back to 1, and the answer is 0.
    return i >= hi ? hi - 1 : i;
}

// Shifts a row left by one sample; its last sample takes sample w - 5.
void shiftLeft(std::uint16_t* row, std::uint32_t w) {
    // The ranges overlap, so memmove is needed. Callers must ensure w >= 5. After the move, row[w
    // - 5] holds old sample w - 4, one period of four before the missing old sample w.
    std::memmove(row, row + 1, (static_cast<std::size_t>(w) - 1) * sizeof(std::uint16_t));
    row[w - 1] = row[w - 5];
}

// Moves every row pointer up by one; the old first row becomes the last.
void rotateRowsUp(std::uint16_t** rows, std::uint32_t h) {
    // Only pointers move, no samples. The wrapped row is stale, and callers overwrite it with row
    // h - 3.
    std::uint16_t* first = rows[0];
    std::memmove(rows, rows + 1, (static_cast<std::size_t>(h) - 1) * sizeof(std::uint16_t*));
    rows[h - 1] = first;
}

}  // namespace

RawImportStage::RawImportStage() : params_{} { reset(); }

void RawImportStage::reset() {
    // 255 is no phase, so alignPattern's default case rejects it until a step sets a real type.
    params_.patternType = 255;
    params_.size = nullptr;
    params_.bits = 0;
    params_.flipMode = 0;
    params_.width = params_.height = 0;
    params_.areaWidth = params_.areaHeight = params_.areaLeft = params_.areaTop = 0;
    params_.dataWidth = params_.dataHeight = params_.dataLeft = params_.dataTop = 0;
    frameWidth_ = frameHeight_ = 0;
}

Result RawImportStage::setup(const void* parameters) {
    if (!parameters) return kFailure;
    // The block is copied by value, but its pointers, such as size, still refer to the caller's
    // records.
    std::memcpy(&params_, parameters, sizeof params_);
    if (!params_.size) return kFailure;
    const std::uint64_t step = params_.size->reduceStep;
    const std::uint64_t w = params_.size->width, h = params_.size->height;
    // The products are taken in 64 bits so that an overflow is caught; for example, reduceStep 2
    // with width 3000 gives a frame width of 6000.
    if (step * w > 0xFFFFFFFFull || step * h > 0xFFFFFFFFull) return kFailure;
    frameWidth_ = static_cast<std::uint32_t>(step * w);
    frameHeight_ = static_cast<std::uint32_t>(step * h);
    return kOk;
}

Result RawImportStage::run() {
    if (!params_.size) return kFailure;
    if (buildConfig().rotatedReadout) {
        // The set-up pattern code is already the pattern type.
        params_.patternType = params_.patternCode;
        if (readRotated() != kOk) return kFailure;
    } else if (unpack() != kOk) {
        return kFailure;
    }
    if (flipVertical() != kOk) return kFailure;
    if (subtractBlack() != kOk) return kFailure;
    // The order matters because each step reads the pattern type as the previous step left it.
    if (!params_.skipShading && correctShading() != kOk) return kFailure;
    if (placeInFrame() != kOk) return kFailure;
    if (alignPattern() != kOk) return kFailure;
    return kOk;
}

Result RawImportStage::unpack() {
    if (acquireInput() != kOk || !params_.size) return kFailure;
    const std::uint32_t w = params_.width, h = params_.height;
    // Codes 133 to 136 read source row 3 for k 0, so at least four source rows are needed.
    if (height_ != h || width_ != w || params_.bits > 16 || h / 2 < 2) return kFailure;
    if (w > 0x7FFFFFFFu) return kFailure;

    // Source rows (first, second) of mosaic row k.
    const std::uint32_t code = params_.patternCode;
    if (code < 129 || code > 136) return kFailure;
    // Moves samples to the top of 16 bits: with 12 bits the shift is 4, so 0x0FFF becomes 0xFFF0.
    const std::uint32_t shift = 16u - params_.bits;
    const std::uint32_t outHeight = h / 2;
    // The output has half the rows and twice the width. Each output row interleaves two source
    // rows, the first at even columns and the second at odd columns.
    std::uint16_t** out = allocateRowTable<std::uint16_t>(2 * w, outHeight);
    if (!out) return kNoMemory;

    const bool bigEndian = static_cast<Plane16*>(image_)->isBigEndian() != 0;
    for (std::uint32_t k = 0; k < outHeight; ++k) {
        std::uint32_t first, second;
        switch (code) {
        case 129:
        case 131:
            first = 2 * k, second = 2 * k + 1;
            break;
        case 130:
        case 132:
            first = 2 * k + 1, second = 2 * k;
            break;
        case 133:
        case 135:
            // For k 0 there is no row 2k - 1, so odd row 3 takes its place.
            first = k == 0 ? 3 : 2 * k - 1, second = 2 * k;
            break;
        default:  // 134, 136
            first = 2 * k, second = k == 0 ? 3 : 2 * k - 1;
            break;
        }
        const std::uint16_t* a = rows_[first];
        const std::uint16_t* b = rows_[second];
        std::uint16_t* o = out[k];
        // Big-endian data is assembled high byte first from the raw bytes, whatever the host
        // order.
        if (bigEndian) {
            const auto* ab = reinterpret_cast<const unsigned char*>(a);
            const auto* bb = reinterpret_cast<const unsigned char*>(b);
            for (std::uint32_t x = 0; x < w; ++x) {
                o[2 * x] = static_cast<std::uint16_t>(((ab[2 * x] << 8) | ab[2 * x + 1]) << shift);
                o[2 * x + 1] = static_cast<std::uint16_t>(((bb[2 * x] << 8) | bb[2 * x + 1]) << shift);
            }
        } else {
            for (std::uint32_t x = 0; x < w; ++x) {
                o[2 * x] = static_cast<std::uint16_t>(std::uint32_t(a[x]) << shift);
                o[2 * x + 1] = static_cast<std::uint16_t>(std::uint32_t(b[x]) << shift);
            }
        }
    }

    // Frees the source image; out is freed here only when the new plane cannot be allocated.
    releaseImage();
    auto* mosaic = new (std::nothrow) Plane16;
    if (!mosaic) {
        freeRowTable(out, outHeight);
        return kNoMemory;
    }
    // The new rows are handed over by pointer.
    mosaic->setWidth(2 * w);
    mosaic->setHeight(outHeight);
    mosaic->setRows(out);
    setImage(mosaic);
    if (acquireInput() != kOk) return kFailure;
    // Maps the eight codes onto four types; for example, 134 gives 5 % 4 = 1.
    params_.patternType = (code - 129) % 4;
    return kOk;
}

Result RawImportStage::readRotated() {
    if (acquireInput() != kOk || !params_.size) return kFailure;
    const std::uint32_t w = params_.width, h = params_.height;
    if (width_ != w || height_ != h || params_.bits > 16) return kFailure;
    const std::uint32_t p = params_.patternType;
    const bool odd = p % 2 == 1;
    // Transposes the readout. Raw column k becomes output row k / 2 (or (k + 1) / 2 for odd
    // types), and raw row j becomes the two positions counted from the end. The table has one
    // extra row so that odd types can be shifted down one row and then copied from row i + 1.
    const std::uint64_t pairs = (std::uint64_t(w) + 1) / 2;  // rows of the new image
    const std::uint64_t length = 2 * std::uint64_t(h);       // samples of each row
    // Sizes no plane can have are a shortage of memory, as for any plane.
    if (length > 0xFFFFFFFFu || pairs + 1 > 0xFFFFFFFFu) return kNoMemory;
    const std::uint32_t rowCount = static_cast<std::uint32_t>(pairs) + 1;
    const std::uint32_t rowLength = static_cast<std::uint32_t>(length);

    // The destructor frees the temporary table on every return path after this point.
    struct Rows {
        std::uint16_t** table;
        std::uint32_t count;
        ~Rows() {
            if (table) freeRowTable(table, count);
        }
    } temp{allocateRowTable<std::uint16_t>(rowLength, rowCount), rowCount};
    if (!temp.table) return kNoMemory;
    // Positions no raw column reaches read as 0.
    for (std::uint32_t i = 0; i < rowCount; ++i)
        std::memset(temp.table[i], 0, static_cast<std::size_t>(rowLength) * sizeof(std::uint16_t));

    const unsigned shift = 16u - params_.bits;
    const bool bigEndian = static_cast<Plane16*>(image_)->isBigEndian() != 0;
    for (std::uint32_t j = 0; j < h; ++j) {
        const std::uint16_t* source = rows_[j];
        const auto* bytes = reinterpret_cast<const unsigned char*>(source);
        // Raw row j lands at positions 2h - 2j - 1 and 2h - 2j - 2.
        const std::uint32_t back = rowLength - 2 * j;
        for (std::uint32_t k = 0; k < w; ++k) {
            const std::uint32_t raw = bigEndian ? (std::uint32_t(bytes[2 * k]) << 8) | bytes[2 * k + 1] : source[k];
            const auto v = static_cast<std::uint16_t>(raw << shift);
            if (odd)
                temp.table[(k + 1) / 2][back - 2 + k % 2] = v;
            else
                temp.table[k / 2][back - 1 - k % 2] = v;
        }
    }

    releaseImage();
    auto* turned = new (std::nothrow) Plane16;
    if (!turned) return kNoMemory;
    Result r = turned->create(rowLength, static_cast<std::uint32_t>(pairs), kKindMosaic);
    if (r != kOk) {
        delete turned;
        return r;
    }
    setImage(turned);
    if (acquireInput() != kOk) return kFailure;
    for (std::uint32_t i = 0; i < pairs; ++i)
        std::memcpy(rows_[i], temp.table[odd ? i + 1 : i], static_cast<std::size_t>(rowLength) * sizeof(std::uint16_t));

    // The phase the new row count leaves: an even count moves the pattern by
    // a quarter period (types 0 and 3 one way, 1 and 2 the other), an odd one
    // keeps it.
    const std::uint32_t c = static_cast<std::uint32_t>(pairs % 4);
    if (p > 3) {
        params_.patternType = 0;
        return kFailure;
    }
    if (c == 0 || c == 2) {
        const bool forward = p == 0 || p == 3;
        params_.patternType = (c == 0) == forward ? 1 : 3;
    }
    // For odd types, the even columns of the last row are taken from the row two above, which has
    // the same row parity.
    if (odd && pairs >= 3) {
        std::uint16_t* last = rows_[pairs - 1];
        const std::uint16_t* above = rows_[pairs - 3];
        for (std::uint32_t x = 0; x < rowLength; x += 2) last[x] = above[x];
    }
    return kOk;
}

Result RawImportStage::flipVertical() {
    if (params_.flipMode == 0) return kOk;
    if (params_.flipMode != 1) return kFailure;
    if (acquireInput() != kOk) return kFailure;
    // Only types 1 and 3 are accepted before the flip.
    if (params_.patternType != 1 && params_.patternType != 3) return kFailure;
    const std::uint32_t h = height_, w = width_;
    // The last row is rebuilt from row h - 3.
    if (h < 3) return kFailure;

    // Odd columns: a plain mirror (row r takes row h - 1 - r).
    for (std::uint32_t i = 0; i < h / 2; ++i) {
        std::uint16_t* a = rows_[i];
        std::uint16_t* b = rows_[h - 1 - i];
        for (std::uint32_t x = 1; x < w; x += 2) std::swap(a[x], b[x]);
    }
    // Even columns: a mirror with a one-row offset (row r takes row h - 2 - r),
    // which pairs the sensor rows again after the flip.
    for (std::uint32_t i = 0; i < (h - 1) / 2; ++i) {
        std::uint16_t* a = rows_[i];
        std::uint16_t* b = rows_[h - 2 - i];
        for (std::uint32_t x = 0; x < w; x += 2) std::swap(a[x], b[x]);
    }
    // The last row has no partner for its even columns: it repeats row h - 3,
    // the nearest row of the same phase.
    std::memcpy(rows_[h - 1], rows_[h - 3], static_cast<std::size_t>(w) * sizeof(std::uint16_t));

    const std::uint32_t key = params_.phaseKey;
    // Keys 0 to 3 choose the new type from the key and the row parity; for example, key 0 with an
    // even h gives type 2. A key above 3 leaves the type unchanged.
    if (key <= 3) {
        const bool outer = key == 0 || key == 3;
        if (h % 2 == 0)
            params_.patternType = outer ? 2 : 0;
        else
            params_.patternType = outer ? 0 : 2;
    }
    return kOk;
}

Result RawImportStage::subtractBlack() {
    // The sub-stage only borrows image_ and is detached afterwards, so the image stays with this
    // node alone.
    BlackLevelStage stage;
    stage.setImage(image_);
    Result r = stage.set(params_.blackLevels, params_.patternType);
    if (r == kOk) r = stage.run();
    stage.setImage(nullptr);
    return r;
}

Result RawImportStage::correctShading() {
    auto* stage = new (std::nothrow) ShadingStage;
    if (!stage) return kNoMemory;
    stage->setImage(image_);
    // The shading stage takes the current phase as a signed value.
    params_.shading.patternType = static_cast<std::int32_t>(params_.patternType);
    Result r = stage->setup(&params_.shading);
    if (r == kOk) r = stage->run();
    stage->setImage(nullptr);
    delete stage;
    return r;
}

Result RawImportStage::placeInFrame() {
    const RawImportParams& p = params_;
    if (!p.size || !image_) return kFailure;
    const std::int64_t iw = image_->width(), ih = image_->height();
    // The area's origin must not precede the data origin and its size must not exceed the data
    // size. The data area must fit inside the image.
    if (p.areaLeft < p.dataLeft || p.areaTop < p.dataTop || p.areaWidth > p.dataWidth ||
        p.areaHeight > p.dataHeight || std::int64_t(p.dataLeft) + p.dataWidth > iw ||
        std::int64_t(p.dataTop) + p.dataHeight > ih)
        return kFailure;
    const Result r = acquireInput();
    if (r != kOk) return r;

    const std::int64_t fw = frameWidth_, fh = frameHeight_;
    // Offsets that centre the area in the frame: with frame width 6000 and an area 4000 wide at
    // left 100, dx is 3000 - 2100 = 900, so column 100 lands at 1000.
    const std::int64_t dx = fw / 2 - (std::int64_t(p.areaWidth / 2) + p.areaLeft);
    const std::int64_t dy = fh / 2 - (std::int64_t(p.areaHeight / 2) + p.areaTop);

    std::int64_t x0 = p.dataLeft, y0 = p.dataTop;
    std::int64_t x1 = std::int64_t(p.dataLeft) + p.dataWidth, y1 = std::int64_t(p.dataTop) + p.dataHeight;
    // Clips the data range in source coordinates so that it lands inside the frame.
    if (x0 + dx < 0) x0 = -dx;
    if (y0 + dy < 0) y0 = -dy;
    if (x1 + dx > fw) x1 = fw - dx;
    if (y1 + dy > fh) y1 = fh - dy;
    // Nothing of the data area lands in the frame: there is nothing to place.
    if (x1 <= x0 || y1 <= y0) return kFailure;

    auto* frame = new (std::nothrow) Plane16;
    if (!frame) return kNoMemory;
    const Result c = frame->create(frameWidth_, frameHeight_, kKindMosaic);
    if (c != kOk) {
        delete frame;
        return c;
    }
    std::uint16_t** f = frame->rowTable();
    for (std::int64_t y = y0; y < y1; ++y)
        std::memcpy(f[y + dy] + (x0 + dx), rows_[y] + x0, static_cast<std::size_t>(x1 - x0) * sizeof(std::uint16_t));

    const std::int64_t X0 = x0 + dx, X1 = x1 + dx, Y0 = y0 + dy, Y1 = y1 + dy;
    for (std::int64_t y = Y0; y < Y1; ++y) {
        std::uint16_t* row = f[y];
        // Left padding repeats the first four placed columns with the same phase: with X0 6,
        // column 5 takes column 9. Right padding takes columns X1 - 4 down to X1 - 7 in turn.
        // foldInto only acts when the placed width is under four.
        for (std::int64_t x = 0; x < X0; ++x) row[x] = row[foldInto(X0 + modulo(x - X0, 4), X0, X1)];
        for (std::int64_t x = X1; x < fw; ++x) row[x] = row[foldInto(X1 - 4 - modulo(x - X1, 4), X0, X1)];
    }
    const std::size_t rowBytes = static_cast<std::size_t>(fw) * sizeof(std::uint16_t);
    // Rows are copied after the columns are padded, so they carry the padding. Each missing row
    // takes a placed row two away: Y0 - 1 takes Y0 + 1, and Y1 takes Y1 - 2.
    for (std::int64_t y = 0; y < Y0; ++y) std::memcpy(f[y], f[foldInto(Y0 + modulo(Y0 - y, 2), Y0, Y1)], rowBytes);
    for (std::int64_t y = Y1; y < fh; ++y)
        std::memcpy(f[y], f[foldInto(Y1 - 1 - modulo(y - Y1 + 1, 2), Y0, Y1)], rowBytes);

    releaseImage();
    setImage(frame);
    acquireInput();
    // Shifts the phase by dx columns and by two for an odd dy, matching (x - 2(y mod 2)) mod 4;
    // for example, type 0 with dx 900 and dy 3 gives (-902) mod 4 = 2.
    params_.patternType = static_cast<std::uint32_t>(modulo(std::int64_t(p.patternType) - dx - 2 * modulo(dy, 2), 4));
    return kOk;
}

Result RawImportStage::alignPattern() {
    if (acquireInput() != kOk) return kFailure;
    const std::uint32_t w = width_, h = height_;
    const std::size_t rowBytes = static_cast<std::size_t>(w) * sizeof(std::uint16_t);
    // Reaches type 0 by dropping the first row (type 2), the first column (type 3) or both (type
    // 1). The size is kept by repeating row h - 3 at the bottom and, through shiftLeft, column w -
    // 5 at the right.
    switch (params_.patternType) {
    case 0:
        return kOk;
    case 1:
        if (h < 3 || w < 5) return kFailure;
        rotateRowsUp(rows_, h);
        // The last row is skipped because the copy that follows overwrites it.
        for (std::uint32_t i = 0; i + 1 < h; ++i) shiftLeft(rows_[i], w);
        std::memcpy(rows_[h - 1], rows_[h - 3], rowBytes);
        return kOk;
    case 2:
        if (h < 3) return kFailure;
        rotateRowsUp(rows_, h);
        std::memcpy(rows_[h - 1], rows_[h - 3], rowBytes);
        return kOk;
    case 3:
        if (w < 5) return kFailure;
        for (std::uint32_t i = 0; i + 1 < h; ++i) shiftLeft(rows_[i], w);
        return kOk;
    default:
        return kFailure;
    }
}

}  // namespace rawdev
