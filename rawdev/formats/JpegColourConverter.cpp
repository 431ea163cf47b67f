/*
 * Converts between RGB rasters (8-bit pixels or 16-bit planes) and subsampled 8-bit YCbCr planes,
 * in both directions. setSource fixes a window of the raster; each bind (or run, which binds and
 * then converts) attaches one strip of a YccImage, after which the window's rows are walked in
 * order: y_ counts rows done, height_ counts rows not yet bound, and luma_, cb_ and cr_ move
 * through the image's planes. JpegDownsampler turns each RGB line into luma bytes and signed
 * chroma contributions in scratch rows, then averages them into centred or co-sited chroma cells.
 * JpegUpsampler replicates or interpolates chroma back to each pixel, and it holds one row across
 * a strip boundary when that row's lower chroma row lies in the next strip. YccImage's import and
 * toRgbRaster run one converter over a whole picture.
 */
#include "JpegColourConverter.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <new>

#include <emmintrin.h>

#include "RgbRaster.h"
#include "RowMemory.h"
#include "YccImage.h"

namespace rawdev {

namespace {

constexpr std::uint32_t kOne = 65536;            // 1.0 in 16.16
// A luma sum at or above this rounds to 256, so convertPixel clips it to 255 instead.
constexpr std::uint32_t kLumaClip = 16744448;    // 255.5 in 16.16

// s / 2^k to the nearest integer, halves to the even neighbour.
inline std::int32_t roundShift(std::int32_t s, int k) {
    // Adding 2^(k-1) - 1 plus the parity of the truncated quotient makes an exact half go up only
    // when the quotient is odd. For k = 2, s = 6 (1.5) gives (6 + 1 + 1) >> 2 = 2 and s = 10 (2.5)
    // gives (10 + 1 + 0) >> 2 = 2. The arithmetic shift floors, so s = -2 (-0.5) gives 0.
    return (s + (1 << (k - 1)) - 1 + ((s >> k) & 1)) >> k;
}

inline std::uint8_t clampByte(std::int32_t v) {
    return static_cast<std::uint8_t>(v < 0 ? 0 : v > 255 ? 255 : v);
}

// Saturates to the int16 range as _mm_packs_epi32 does in the vector path of convertLine, so
// scalar and vector pixels give the same contributions.
inline std::int16_t clampShort(std::int32_t v) {
    return static_cast<std::int16_t>(v < -32768 ? -32768 : v > 32767 ? 32767 : v);
}

// JpegDownsampler::chroma(s, k) of eight sums in 32-bit lanes (four in lo,
// four in hi), into the low eight bytes: the rounding in 32-bit lanes, the
// clamping as saturating packs (a value beyond 16 bits stays beyond the
// byte range, so the byte is the same).
template <int k>
inline __m128i chromaLanes(__m128i lo, __m128i hi) {
    // The bias folds the chroma offset (128 << k) into the rounding term of roundShift. It does
    // not change the parity of v >> k, because 128 << k shifts back to an even number.
    const __m128i bias = _mm_set1_epi32((128 << k) + (1 << (k - 1)) - 1), one = _mm_set1_epi32(1);
    auto round = [&](__m128i v) {
        return _mm_srai_epi32(_mm_add_epi32(_mm_add_epi32(v, bias), _mm_and_si128(_mm_srai_epi32(v, k), one)), k);
    };
    // Signed saturation to 16 bits, then unsigned saturation to bytes: negative results become 0
    // and anything above 255 becomes 255, the same as clampByte.
    const __m128i w = _mm_packs_epi32(round(lo), round(hi));
    return _mm_packus_epi16(w, w);
}

// Weights of a pair of 16-bit values for pmaddwd: first times a, second times b.
inline __m128i pairWeights(int a, int b) {
    // Example: with pairWeights(1, 2), pmaddwd turns the pair (t[i - 1], t[i]) into t[i - 1] + 2
    // t[i] in one 32-bit lane.
    return _mm_set1_epi32(static_cast<int>(static_cast<std::uint32_t>(b) << 16 | static_cast<std::uint32_t>(a)));
}

}  // namespace

// --- base ---------------------------------------------------------------------

JpegColourConverter::JpegColourConverter(const Rational coefficients[3]) {
    // A null array, or coefficients that takeCoefficients refuses, leaves the converter on the
    // defaults.
    if (!coefficients || !takeCoefficients(coefficients)) takeCoefficients(kDefaultYccCoefficients);
}

// Refuses the whole set and changes no stored value when any coefficient is unusable; only a
// complete valid set is taken.
bool JpegColourConverter::takeCoefficients(const Rational c[3]) {
    std::uint32_t k[3];
    for (int i = 0; i < 3; ++i) {
        if (c[i].denominator == 0) return false;
        // A negative fixed-point value wraps to a large unsigned number here and then fails the
        // range check below.
        k[i] = static_cast<std::uint32_t>(c[i].toFixed16());
        // Above 1.0 the 16.16 sums leave their range; Kr or Kb of 1 would
        // divide by zero, and so would a Kg of 0 when converting back.
        if (k[i] > kOne) return false;
    }
    if (k[0] >= kOne || k[2] >= kOne || k[1] == 0) return false;
    // The dividers for 1 - Kr and 1 - Kb are rebuilt only on first use or when Kr or Kb changes,
    // because every bind of a strip calls this again.
    if (k[0] != kr_ || k[2] != kb_ || !coefficientsSet_) {
        byCr_ = UnsignedDivider(kOne - k[0]);
        byCb_ = UnsignedDivider(kOne - k[2]);
        coefficientsSet_ = true;
    }
    kr_ = k[0];
    kg_ = k[1];
    kb_ = k[2];
    return true;
}

Status JpegColourConverter::setSource(RgbRaster* raster, std::int32_t x, std::int32_t y, std::int32_t width,
                                      std::int32_t height) {
    // The raster needs 8-bit data, or 16-bit planes when this converter reads them; the window
    // must be non-empty and must start inside the raster.
    if (!raster || !(raster->data || (raster->planes16 && readsPlanes16())) || x < 0 || y < 0 || width <= 0 ||
        height <= 0)
        return kStatusBadArgument;
    // The 64-bit sums keep x + width from overflowing before the comparison.
    if (std::int64_t{x} + width > raster->width || std::int64_t{y} + height > raster->height) return kStatusBadArgument;
    // The rows must hold the pixels this converter reads or writes.
    if ((std::int64_t{x} + width) * pixelBytes() > raster->stride) return kStatusBadArgument;
    raster_ = raster;
    x_ = x;
    top_ = y;
    // y_ counts the window rows already converted, height_ the rows not yet given to a bind, and
    // rows_ keeps the window's full height for seekRow.
    y_ = 0;
    width_ = width;
    height_ = height;
    rows_ = height;
    return kStatusOk;
}

Status JpegColourConverter::seekRow(std::int32_t row) {
    if (!raster_) return kStatusBadState;
    // row may equal rows_, which leaves nothing to convert; height_ becomes the number of rows
    // from row to the end of the window.
    if (row < 0 || row > rows_) return kStatusBadArgument;
    y_ = row;
    height_ = rows_ - row;
    return kStatusOk;
}

Status JpegColourConverter::bind(YccImage* image, std::int32_t x, std::int32_t y, std::int32_t* rowsOut) {
    if (!raster_) return kStatusBadState;
    if (!image || !image->hasPlanes() || x < 0 || y < 0) return kStatusBadArgument;
    // Strips start on whole chroma cells, so the chroma pointers set below address the cell that
    // holds (x, y).
    if (x % image->hFactor != 0 || y % image->vFactor != 0) return kStatusBadArgument;
    if (std::int64_t{x} + width_ > image->width) return kStatusBadArgument;
    // A strip takes the image rows from y down, but no more than the window still has. Zero rows
    // is accepted and converts nothing.
    std::int32_t rows = std::min(image->height - y, height_);
    if (rows < 0) return kStatusBadArgument;
    image_ = image;
    // The factor minus one, used as a shift: 0 for factor 1, 1 for factor 2.
    hShift_ = image->hFactor - 1;
    vShift_ = image->vFactor - 1;
    luma_ = image->luma + static_cast<size_t>(y) * image->width + x;
    // Example: y = 16 and x = 32 with 2 x 2 sampling put the chroma pointers at chroma row 8,
    // column 16.
    const size_t chromaOffset = static_cast<size_t>(y >> vShift_) * image->chromaWidth + (x >> hShift_);
    cb_ = image->cb + chromaOffset;
    cr_ = image->cr + chromaOffset;
    // Taking the bound rows off height_ lets the next bind continue with the following rows, and
    // tells JpegUpsampler whether more rows are still to come.
    height_ -= rows;
    boundX_ = x;
    boundY_ = y;
    boundRows_ = rows;
    if (rowsOut) *rowsOut = rows;
    return kStatusOk;
}

Status JpegColourConverter::run(YccImage* image, std::int32_t x, std::int32_t y) {
    std::int32_t rows = 0;
    Status s = bind(image, x, y, &rows);
    if (s != kStatusOk) return s;
    // The image's siting selects the chroma placement: centred between pixels, or co-sited with
    // the even columns and rows.
    if (image->siting == YccImage::kCentred)
        convertRows(rows);
    else
        convertRowsCosited(rows);
    return kStatusOk;
}

void JpegColourConverter::convertRows(std::int32_t rows) {
    if (vShift_) {
        // Vertical subsampling converts the rows in pairs, with one chroma row for each pair.
        for (; rows >= 2; rows -= 2) hShift_ ? rows2x2() : rows1x2();
        if (rows == 1) {
            // A last single row: its own chroma row, its luma repeated below.
            hShift_ ? row2x1() : row1x1();
            repeatLastLumaRow();
        }
    } else {
        for (; rows > 0; --rows) hShift_ ? row2x1() : row1x1();
    }
}

void JpegColourConverter::convertRowsCosited(std::int32_t rows) {
    // The base has no vertical state of its own: co-sited rows go one by one.
    for (; rows > 0; --rows) hShift_ ? cositedRow2x1() : row1x1();
}

void JpegColourConverter::repeatLastLumaRow() {
    // Copies the row just above luma_, which is the last row converted, into the row at luma_.
    // When there is no row above, nothing is copied.
    if (!image_ || luma_ < image_->luma + image_->width) return;
    // The width is rounded up to whole chroma cells, so an odd width's padding column is copied
    // too, but never past the image's right edge. Example: width 5 with h = 2 copies 6 bytes.
    const std::int32_t n = std::min<std::int32_t>(((width_ + hShift_) >> hShift_) << hShift_, image_->width - boundX_);
    std::memcpy(luma_, luma_ - image_->width, static_cast<size_t>(n));
}

// Fills every luma and chroma sample outside the area written by the last bind with kPadLuma or
// kPadChroma. It reads width_ and the last bind's position and row count, so it is meant to follow
// run.
Status JpegColourConverter::padOutside() {
    if (!image_ || !image_->hasPlanes()) return kStatusBadState;
    YccImage& im = *image_;
    const std::int32_t h = im.hFactor, v = im.vFactor;
    // Luma columns and rows the conversion wrote (the last column and row
    // repeated up to whole cells), and the chroma cells it wrote.
    const std::int32_t coveredCols = boundRows_ > 0 ? ((width_ + h - 1) / h) * h : 0;
    // Example: width 5 and 3 bound rows with 2 x 2 sampling give 6 covered columns and 4 covered
    // rows. The extra column comes from convertLine and the extra row from repeatLastLumaRow.
    const std::int32_t coveredRows = boundRows_ > 0 ? ((boundRows_ + v - 1) / v) * v : 0;
    for (std::int32_t r = 0; r < im.height; ++r) {
        std::uint8_t* row = im.luma + static_cast<size_t>(r) * im.width;
        if (r >= boundY_ && r < boundY_ + coveredRows) {
            std::memset(row, YccImage::kPadLuma, static_cast<size_t>(boundX_));
            const std::int32_t end = std::min(im.width, boundX_ + coveredCols);
            std::memset(row + end, YccImage::kPadLuma, static_cast<size_t>(im.width - end));
        } else {
            std::memset(row, YccImage::kPadLuma, static_cast<size_t>(im.width));
        }
    }
    // The chroma cells of the covered band. Example: 6 covered columns from x = 4 give c0 = 2 and
    // c1 = 5, which are cells 2 to 4.
    const std::int32_t c0 = boundX_ / h, c1 = std::min(im.chromaWidth, c0 + coveredCols / h);
    const std::int32_t r0 = boundY_ / v, r1 = r0 + coveredRows / v;
    for (std::uint8_t* plane : {im.cb, im.cr}) {
        for (std::int32_t r = 0; r < im.chromaHeight(); ++r) {
            std::uint8_t* row = plane + static_cast<size_t>(r) * im.chromaWidth;
            if (r >= r0 && r < r1) {
                std::memset(row, YccImage::kPadChroma, static_cast<size_t>(c0));
                std::memset(row + c1, YccImage::kPadChroma, static_cast<size_t>(im.chromaWidth - c1));
            } else {
                std::memset(row, YccImage::kPadChroma, static_cast<size_t>(im.chromaWidth));
            }
        }
    }
    return kStatusOk;
}

// --- RGB to YCbCr -------------------------------------------------------------

JpegDownsampler::JpegDownsampler(const Rational c[3], std::int32_t bytes, int red, int green, int blue, bool bottomUp)
    : JpegColourConverter(c), bytes_(bytes), red_(red), green_(green), blue_(blue), bottomUp_(bottomUp) {}

// The scratch rows come from allocateRow, so they go back through freeRow.
JpegDownsampler::~JpegDownsampler() {
    freeRow(scratch_);
}

// Luma is the 16.16 weighted sum rounded to a byte. Each chroma contribution is (B - Y) / (1 - Kb)
// or (R - Y) / (1 - Kr), with the quotient truncated; this is twice the final Cb or Cr distance
// from 128. chroma() later halves it and adds 128.
JpegDownsampler::Pixel JpegDownsampler::convertPixel(std::uint32_t r, std::uint32_t g, std::uint32_t b) const {
    const std::uint32_t l = kr_ * r + kg_ * g + kb_ * b;
    Pixel p;
    p.y = l >= kLumaClip ? 255 : static_cast<std::uint8_t>((l + 32768) >> 16);
    const std::int32_t sl = static_cast<std::int32_t>(l);
    // Shifting the sample left by 16 puts it on the same 16.16 scale as l before the difference is
    // divided.
    p.tCb = clampShort(byCb_.truncated(static_cast<std::int32_t>(b << 16) - sl));
    p.tCr = clampShort(byCr_.truncated(static_cast<std::int32_t>(r << 16) - sl));
    return p;
}

// Returns 128 plus s / 2^k, rounded with halves to even and clamped to a byte. k is the log2 of
// the total sample weight, plus one for the halving: one sample k = 1, a pair k = 2, four samples
// or a 1-2-1 line k = 3, a 1-2-1 by 1-2-1 cell k = 5. Example: s = 255, k = 1 is 127.5, which
// rounds to 128, giving 256 and then 255.
std::uint8_t JpegDownsampler::chroma(std::int32_t s, int k) {
    return clampByte((s + (128 << k) + (1 << (k - 1)) - 1 + ((s >> k) & 1)) >> k);
}

Status JpegDownsampler::setSource(RgbRaster* raster, std::int32_t x, std::int32_t y, std::int32_t width,
                                  std::int32_t height) {
    Status s = JpegColourConverter::setSource(raster, x, y, width, height);
    if (s != kStatusOk) return s;
    // The next conversion starts at the top of the picture, where co-sited chroma has no row
    // above.
    firstRow_ = true;
    // When the scratch rows cannot be had, the source is forgotten, so later binds answer
    // kStatusBadState.
    if (!ensureScratch()) {
        raster_ = nullptr;
        return kStatusNoMemory;
    }
    return kStatusOk;
}

Status JpegDownsampler::seekRow(std::int32_t row) {
    const Status s = JpegColourConverter::seekRow(row);
    if (s == kStatusOk) firstRow_ = row == 0;
    return s;
}

bool JpegDownsampler::ensureScratch() {
    // A scratch buffer at least as wide as the window is kept across setSource calls.
    if (scratch_ && scratchWidth_ >= width_) return true;
    // Row memory: the converters of every strip take the same pages again.
    freeRow(scratch_);
    scratchWidth_ = 0;
    // Three rows (above, upper, lower) of Cb and Cr contributions.
    scratch_ = static_cast<std::int16_t*>(allocateRow(static_cast<size_t>(width_) * 6 * sizeof(std::int16_t)));
    if (!scratch_) return false;
    scratchWidth_ = width_;
    return true;
}

Status JpegDownsampler::bind(YccImage* image, std::int32_t x, std::int32_t y, std::int32_t* rowsOut) {
    // Each strip's image brings its own coefficients. Invalid ones are refused and leave the
    // previous ones in place.
    if (raster_ && image && !takeCoefficients(image->coefficients)) return kStatusBadArgument;
    return JpegColourConverter::bind(image, x, y, rowsOut);
}

const std::uint8_t* JpegDownsampler::sourceRow(std::int32_t r) const {
    std::int32_t row = top_ + r;
    // A bottom-up raster stores the window's first row last. Example: raster height 100, top_ 10
    // and r = 0 read stored row 89.
    if (bottomUp_) row = raster_->height - 1 - row;
    return raster_->data + static_cast<size_t>(row) * raster_->stride + static_cast<size_t>(x_) * bytes_;
}

// Converts window row r into luma bytes (only when luma is not null) and into the chroma
// contributions of convertPixel in tCb and tCr, for all width_ pixels.
void JpegDownsampler::convertLine(std::int32_t r, std::uint8_t* luma, std::int16_t* tCb, std::int16_t* tCr) {
    // A raster over 16-bit planes is read in place: a pixel's bytes are the
    // samples' high bytes, red, green and blue from planes 0, 1 and 2.
    const std::uint16_t* planeRow[3] = {nullptr, nullptr, nullptr};
    const std::uint8_t* source = nullptr;  // an 8-bit raster's row
    if (std::uint16_t** const* planes = raster_->planes16) {
        std::int32_t row = top_ + r;
        if (bottomUp_) row = raster_->height - 1 - row;
        for (int c = 0; c < 3; ++c) planeRow[c] = planes[c][row] + x_;
    } else {
        source = sourceRow(r);
    }
    std::int32_t i = 0;
    // Eight pixels at a time while the coefficients fit 16 bits: the sums of
    // convertPixel in 32-bit lanes, its divisions as exact multiplications,
    // its limits as saturating packs.
    if (kr_ < kOne && kg_ < kOne && kb_ < kOne) {
        // _mm_mulhi_epu16 treats the coefficients as unsigned, so any value below 65536 works.
        const __m128i kr = _mm_set1_epi16(static_cast<short>(kr_)), kg = _mm_set1_epi16(static_cast<short>(kg_)),
                      kb = _mm_set1_epi16(static_cast<short>(kb_));
        const __m128i half = _mm_set1_epi32(32768);
        // The 32-bit products of 16-bit samples and coefficients, low and high four.
        auto product = [](__m128i v, __m128i k, __m128i& low, __m128i& high) {
            // mullo and mulhi give the low and high halves of each 16 x 16 product; interleaving
            // them rebuilds the 32-bit products in pixel order.
            const __m128i lo = _mm_mullo_epi16(v, k), hi = _mm_mulhi_epu16(v, k);
            low = _mm_unpacklo_epi16(lo, hi);
            high = _mm_unpackhi_epi16(lo, hi);
        };
        // Pixels of three or four bytes are read as 32-bit words, one per
        // pixel, while the word of the eighth stays within the row.
        const bool words = (bytes_ == 3 || bytes_ == 4) && red_ >= 0 && red_ < bytes_ && green_ >= 0 &&
                           green_ < bytes_ && blue_ >= 0 && blue_ < bytes_;
        // A 3-byte pixel's 4-byte read takes one byte of the next pixel, so the last pixel of the
        // row must not be read as a word. With 4-byte pixels every pixel may be.
        const std::int32_t wordEnd = bytes_ == 4 ? width_ : width_ - 1;
        const __m128i byteMask = _mm_set1_epi32(0xFF);
        const __m128i shiftR = _mm_cvtsi32_si128(8 * red_), shiftG = _mm_cvtsi32_si128(8 * green_),
                      shiftB = _mm_cvtsi32_si128(8 * blue_);
        auto word = [&](int j) {
            std::uint32_t v;
            std::memcpy(&v, source + static_cast<std::ptrdiff_t>(i + j) * bytes_, 4);
            return static_cast<int>(v);
        };
        for (; i + 8 <= width_; i += 8) {
            __m128i vr, vg, vb;
            if (planeRow[0]) {
                auto high = [&](int c) {
                    return _mm_srli_epi16(_mm_loadu_si128(reinterpret_cast<const __m128i*>(planeRow[c] + i)), 8);
                };
                vr = high(0);
                vg = high(1);
                vb = high(2);
            } else if (words && i + 8 <= wordEnd) {
                // These are the words of pixels i to i + 7; _mm_set_epi32 takes its arguments from
                // the highest lane down.
                const __m128i lo = _mm_set_epi32(word(3), word(2), word(1), word(0));
                const __m128i hi = _mm_set_epi32(word(7), word(6), word(5), word(4));
                auto channel = [&](__m128i shift) {
                    // Shifting by 8 times the channel's byte offset and masking isolates that byte
                    // of the little-endian word. The values are at most 255, so the pack never
                    // saturates.
                    return _mm_packs_epi32(_mm_and_si128(_mm_srl_epi32(lo, shift), byteMask),
                                           _mm_and_si128(_mm_srl_epi32(hi, shift), byteMask));
                };
                vr = channel(shiftR);
                vg = channel(shiftG);
                vb = channel(shiftB);
            } else {
                // Any other layout gathers the eight pixels' bytes one at a time.
                alignas(16) std::uint16_t R[8], G[8], B[8];
                const std::uint8_t* q = source + static_cast<std::ptrdiff_t>(i) * bytes_;
                for (int j = 0; j < 8; ++j) {
                    R[j] = q[j * bytes_ + red_];
                    G[j] = q[j * bytes_ + green_];
                    B[j] = q[j * bytes_ + blue_];
                }
                vr = _mm_load_si128(reinterpret_cast<const __m128i*>(R));
                vg = _mm_load_si128(reinterpret_cast<const __m128i*>(G));
                vb = _mm_load_si128(reinterpret_cast<const __m128i*>(B));
            }
            __m128i rl, rh, gl, gh, bl, bh;
            product(vr, kr, rl, rh);
            product(vg, kg, gl, gh);
            product(vb, kb, bl, bh);
            const __m128i ll = _mm_add_epi32(_mm_add_epi32(rl, gl), bl);
            const __m128i lh = _mm_add_epi32(_mm_add_epi32(rh, gh), bh);
            if (luma) {
                // Adding 32768 and shifting right by 16 rounds the same way as convertPixel. The
                // unsigned pack then turns 256 or more into 255, which matches the kLumaClip test.
                const __m128i y = _mm_packs_epi32(_mm_srli_epi32(_mm_add_epi32(ll, half), 16),
                                                  _mm_srli_epi32(_mm_add_epi32(lh, half), 16));
                _mm_storel_epi64(reinterpret_cast<__m128i*>(luma + i), _mm_packus_epi16(y, y));
            }
            const __m128i zero = _mm_setzero_si128();
            auto shifted = [&](__m128i v, bool high) {
                return _mm_slli_epi32(high ? _mm_unpackhi_epi16(v, zero) : _mm_unpacklo_epi16(v, zero), 16);
            };
            // The same contributions as convertPixel: the sample shifted left by 16, minus the
            // luma sum, divided by 1 - Kb or 1 - Kr, then saturated to int16.
            const __m128i cb = _mm_packs_epi32(byCb_.truncated(_mm_sub_epi32(shifted(vb, false), ll)),
                                               byCb_.truncated(_mm_sub_epi32(shifted(vb, true), lh)));
            const __m128i cr = _mm_packs_epi32(byCr_.truncated(_mm_sub_epi32(shifted(vr, false), ll)),
                                               byCr_.truncated(_mm_sub_epi32(shifted(vr, true), lh)));
            _mm_storeu_si128(reinterpret_cast<__m128i*>(tCb + i), cb);
            _mm_storeu_si128(reinterpret_cast<__m128i*>(tCr + i), cr);
        }
    }
    // Channel c (0 red, 1 green, 2 blue) of pixel k.
    auto sample = [&](std::int32_t k, int c) -> std::uint32_t {
        if (planeRow[0]) return planeRow[c][k] >> 8;
        return source[static_cast<std::ptrdiff_t>(k) * bytes_ + (c == 0 ? red_ : c == 1 ? green_ : blue_)];
    };
    // The pixels left after the last group of eight go through convertPixel, and so does every
    // pixel when a coefficient reaches 1.0.
    for (; i < width_; ++i) {
        Pixel px = convertPixel(sample(i, 0), sample(i, 1), sample(i, 2));
        if (luma) luma[i] = px.y;
        tCb[i] = px.tCb;
        tCr[i] = px.tCr;
    }
    lastSum_ = kr_ * sample(width_ - 1, 0) + kg_ * sample(width_ - 1, 1) + kb_ * sample(width_ - 1, 2);
    // With horizontal subsampling and an odd width, the last pixel is repeated into column width_,
    // which completes the last two-pixel cell of the luma row.
    if (luma && hShift_ && (width_ & 1)) luma[width_] = luma[width_ - 1];
}

// Moves the row counter and luma_ down by rows image rows, and both chroma pointers down by
// chromaRows chroma rows.
void JpegDownsampler::advanceRows(std::int32_t rows, std::int32_t chromaRows) {
    y_ += rows;
    luma_ += static_cast<size_t>(rows) * image_->width;
    cb_ += static_cast<size_t>(chromaRows) * image_->chromaWidth;
    cr_ += static_cast<size_t>(chromaRows) * image_->chromaWidth;
}

// One image row makes one chroma row, with no vertical averaging.
void JpegDownsampler::row1x1() {
    std::int16_t* tCb = scratch_;
    std::int16_t* tCr = scratch_ + scratchWidth_;
    convertLine(y_, luma_, tCb, tCr);
    const std::int32_t n = (width_ + hShift_) >> hShift_;
    // One pixel a cell (h = 1); with h = 2 (an odd last row) one per pixel pair.
    if (!hShift_) {
        for (std::int32_t i = 0; i < n; ++i) {
            cb_[i] = chroma(tCb[i], 1);
            cr_[i] = chroma(tCr[i], 1);
        }
    } else {
        // The even pixel of each pair stands for its cell on its own, without averaging.
        for (std::int32_t j = 0; j < n; ++j) {
            cb_[j] = chroma(tCb[2 * j], 1);
            cr_[j] = chroma(tCr[2 * j], 1);
        }
    }
    advanceRows(1, 1);
}

// Centred 2 x 1 sampling: each chroma cell is the mean of two horizontal neighbours.
void JpegDownsampler::row2x1() {
    std::int16_t* tCb = scratch_;
    std::int16_t* tCr = scratch_ + scratchWidth_;
    convertLine(y_, luma_, tCb, tCr);
    const std::int32_t pairs = width_ / 2;
    std::int32_t j = 0;
    // Eight cells at a time: the pair sums in 32-bit lanes.
    const __m128i ones = pairWeights(1, 1);
    // The sixteen contributions from t + 2j form eight pairs; pmaddwd with weights 1, 1 sums each
    // pair into one 32-bit lane.
    auto cells = [&](const std::int16_t* t) {
        const __m128i* p = reinterpret_cast<const __m128i*>(t + 2 * j);
        return chromaLanes<2>(_mm_madd_epi16(_mm_loadu_si128(p), ones), _mm_madd_epi16(_mm_loadu_si128(p + 1), ones));
    };
    // The 16 values read from 2j stay inside width_, because j + 8 never exceeds width_ / 2.
    for (; j + 8 <= pairs; j += 8) {
        _mm_storel_epi64(reinterpret_cast<__m128i*>(cb_ + j), cells(tCb));
        _mm_storel_epi64(reinterpret_cast<__m128i*>(cr_ + j), cells(tCr));
    }
    for (; j < pairs; ++j) {
        cb_[j] = chroma(tCb[2 * j] + tCb[2 * j + 1], 2);
        cr_[j] = chroma(tCr[2 * j] + tCr[2 * j + 1], 2);
    }
    // An odd width leaves a last pixel with no partner; its cell takes it alone, with k = 1
    // instead of 2.
    if (width_ & 1) {
        cb_[pairs] = chroma(tCb[width_ - 1], 1);
        cr_[pairs] = chroma(tCr[width_ - 1], 1);
    }
    advanceRows(1, 1);
}

// Centred 1 x 2 sampling: two rows per call, and each chroma cell is the mean of a pixel and the
// pixel below it.
void JpegDownsampler::rows1x2() {
    std::int16_t* aCb = scratch_;
    std::int16_t* aCr = scratch_ + scratchWidth_;
    std::int16_t* bCb = scratch_ + 2 * scratchWidth_;
    std::int16_t* bCr = scratch_ + 3 * scratchWidth_;
    convertLine(y_, luma_, aCb, aCr);
    convertLine(y_ + 1, luma_ + image_->width, bCb, bCr);
    for (std::int32_t i = 0; i < width_; ++i) {
        cb_[i] = chroma(aCb[i] + bCb[i], 2);
        cr_[i] = chroma(aCr[i] + bCr[i], 2);
    }
    advanceRows(2, 1);
}

// Centred 2 x 2 sampling: each chroma cell averages four pixels, and each call converts two rows
// into one chroma row.
void JpegDownsampler::rows2x2() {
    std::int16_t* aCb = scratch_;
    std::int16_t* aCr = scratch_ + scratchWidth_;
    std::int16_t* bCb = scratch_ + 2 * scratchWidth_;
    std::int16_t* bCr = scratch_ + 3 * scratchWidth_;
    std::uint8_t* lower = luma_ + image_->width;
    convertLine(y_, luma_, aCb, aCr);
    convertLine(y_ + 1, lower, bCb, bCr);
    const std::int32_t pairs = width_ / 2;
    for (std::int32_t j = 0; j < pairs; ++j) {
        const std::int32_t i = 2 * j;
        cb_[j] = chroma(aCb[i] + aCb[i + 1] + bCb[i] + bCb[i + 1], 3);
        cr_[j] = chroma(aCr[i] + aCr[i + 1] + bCr[i] + bCr[i + 1], 3);
    }
    // With an odd width the last column has only its two vertical values, hence k = 2.
    if (width_ & 1) {
        const std::int32_t i = width_ - 1;
        cb_[pairs] = chroma(aCb[i] + bCb[i], 2);
        cr_[pairs] = chroma(aCr[i] + bCr[i], 2);
        lower[width_] = luma_[width_];   // the upper row's value into both rows
    }
    advanceRows(2, 1);
}

// A co-sited row with no chroma row of its own. Its chroma contributions go to scratch and are
// dropped, and only luma advances.
void JpegDownsampler::cositedRow() {
    convertLine(y_, luma_, scratch_, scratch_ + scratchWidth_);
    advanceRows(1, 0);
}

// Horizontal co-siting: cell j sits on pixel 2j and filters pixels 2j - 1, 2j and 2j + 1 with
// weights 1, 2 and 1 (k = 3).
void JpegDownsampler::cositedRow2x1() {
    std::int16_t* tCb = scratch_;
    std::int16_t* tCr = scratch_ + scratchWidth_;
    convertLine(y_, luma_, tCb, tCr);
    const std::int32_t n = (width_ + 1) / 2;
    std::int32_t j = 0;
    // Cell 0 has no left neighbour, so it takes pixel 0 alone.
    if (n > 0) {
        cb_[0] = chroma(tCb[0], 1);
        cr_[0] = chroma(tCr[0], 1);
        j = 1;
    }
    // Eight cells at a time while all eight have both neighbours, t[i - 1]
    // + 2 t[i] and t[i + 1] each as a pair product in 32-bit lanes.
    const __m128i leftAndCentre = pairWeights(1, 2), right = pairWeights(0, 1);
    // Lane m of the result is c[2m - 1] + 2 c[2m] + c[2m + 1]. The first product gives the left
    // and centre terms; the second, with weights 0 and 1, gives the right term. The loads reach
    // c[15], which is t[2j + 15].
    auto cells = [&](const std::int16_t* t) {
        const std::int16_t* c = t + 2 * j;
        auto at = [](const std::int16_t* q) { return _mm_loadu_si128(reinterpret_cast<const __m128i*>(q)); };
        return chromaLanes<3>(
            _mm_add_epi32(_mm_madd_epi16(at(c - 1), leftAndCentre), _mm_madd_epi16(at(c), right)),
            _mm_add_epi32(_mm_madd_epi16(at(c + 7), leftAndCentre), _mm_madd_epi16(at(c + 8), right)));
    };
    // The condition keeps t[2j + 15] inside the row, so the last cell of each group of eight still
    // has its right neighbour.
    for (; j + 8 <= n && 2 * j + 16 <= width_; j += 8) {
        _mm_storel_epi64(reinterpret_cast<__m128i*>(cb_ + j), cells(tCb));
        _mm_storel_epi64(reinterpret_cast<__m128i*>(cr_ + j), cells(tCr));
    }
    for (; j < n; ++j) {
        const std::int32_t i = 2 * j;
        // A cell without both neighbours takes its own pixel alone. That is the first cell, or the
        // last cell of an odd width.
        if (j == 0 || i + 1 >= width_) {
            cb_[j] = chroma(tCb[i], 1);
            cr_[j] = chroma(tCr[i], 1);
        } else {
            cb_[j] = chroma(tCb[i - 1] + 2 * tCb[i] + tCb[i + 1], 3);
            cr_[j] = chroma(tCr[i - 1] + 2 * tCr[i] + tCr[i + 1], 3);
        }
    }
    advanceRows(1, 1);
}

// Converts the row above y_, row y_ and row y_ + 1 into the three scratch pairs. The row above is
// read again from the raster for its chroma only, so y_ must be at least 1. Because it is reread,
// a strip can start on a row pair without state kept from the previous strip.
JpegDownsampler::CositedLines JpegDownsampler::convertCositedLines() {
    CositedLines t;
    for (int k = 0; k < 3; ++k) {
        t.cb[k] = scratch_ + 2 * k * scratchWidth_;
        t.cr[k] = scratch_ + (2 * k + 1) * scratchWidth_;
    }
    convertLine(y_ - 1, nullptr, t.cb[0], t.cr[0]);
    convertLine(y_, luma_, t.cb[1], t.cr[1]);
    convertLine(y_ + 1, luma_ + image_->width, t.cb[2], t.cr[2]);
    return t;
}

// Vertical co-siting: the chroma row sits on the even row y_ and is filtered 1-2-1 over the rows
// above, at and below it (k = 3).
void JpegDownsampler::cositedRows1x2() {
    const CositedLines t = convertCositedLines();
    const std::int16_t *uCb = t.cb[0], *aCb = t.cb[1], *bCb = t.cb[2];
    const std::int16_t *uCr = t.cr[0], *aCr = t.cr[1], *bCr = t.cr[2];
    for (std::int32_t i = 0; i < width_; ++i) {
        cb_[i] = chroma(uCb[i] + 2 * aCb[i] + bCb[i], 3);
        cr_[i] = chroma(uCr[i] + 2 * aCr[i] + bCr[i], 3);
    }
    advanceRows(2, 1);
}

void JpegDownsampler::cositedRows2x2() {
    const CositedLines t = convertCositedLines();
    const std::int16_t *uCb = t.cb[0], *aCb = t.cb[1], *bCb = t.cb[2];
    const std::int16_t *uCr = t.cr[0], *aCr = t.cr[1], *bCr = t.cr[2];
    // Vertical 1-2-1 column sums, then 1-2-1 across the columns.
    auto col = [](const std::int16_t* u, const std::int16_t* a, const std::int16_t* b, std::int32_t i) {
        return std::int32_t{u[i]} + 2 * std::int32_t{a[i]} + std::int32_t{b[i]};
    };
    // Column sums are filtered 1-2-1 across, for a total weight of 16 and k = 5. Edge cells use
    // their own column sum alone, weight 4 and k = 3.
    const std::int32_t n = (width_ + 1) / 2;
    for (std::int32_t j = 0; j < n; ++j) {
        const std::int32_t i = 2 * j;
        if (j == 0 || i + 1 >= width_) {
            cb_[j] = chroma(col(uCb, aCb, bCb, i), 3);
            cr_[j] = chroma(col(uCr, aCr, bCr, i), 3);
        } else {
            cb_[j] = chroma(col(uCb, aCb, bCb, i - 1) + 2 * col(uCb, aCb, bCb, i) + col(uCb, aCb, bCb, i + 1), 5);
            cr_[j] = chroma(col(uCr, aCr, bCr, i - 1) + 2 * col(uCr, aCr, bCr, i) + col(uCr, aCr, bCr, i + 1), 5);
        }
    }
    advanceRows(2, 1);
}

// Co-sited chroma sits on the even rows. Row 0 takes a chroma row from itself alone and row 1 gets
// luma only; after that, each pair (2n, 2n + 1) filters rows 2n - 1 to 2n + 1.
void JpegDownsampler::convertRowsCosited(std::int32_t rows) {
    if (rows <= 0) return;
    if (!vShift_) {
        for (; rows > 0; --rows) hShift_ ? cositedRow2x1() : row1x1();
        firstRow_ = false;
        return;
    }
    // firstRow_ stays true until a run has converted rows, so this start happens once per window,
    // and again after seekRow(0).
    if (firstRow_ || y_ == 0) {
        // The picture's first row carries the first chroma row alone; the
        // second row has luma only.
        hShift_ ? cositedRow2x1() : row1x1();
        --rows;
        if (rows > 0) {
            cositedRow();
            --rows;
        } else {
            repeatLastLumaRow();
        }
    }
    // The pairs continue across strips, because bind makes every strip start on a multiple of the
    // vertical factor.
    for (; rows >= 2; rows -= 2) hShift_ ? cositedRows2x2() : cositedRows1x2();
    // A row left without a partner takes a chroma row from itself through the centred row
    // routines, and its luma is repeated below it to fill the cell.
    if (rows == 1) {
        hShift_ ? row2x1() : row1x1();
        repeatLastLumaRow();
    }
    // Later strips of the window go straight to the pairs.
    firstRow_ = false;
}

// --- YCbCr to RGB -------------------------------------------------------------

JpegUpsampler::JpegUpsampler(const Rational c[3]) : JpegColourConverter(c) {}

JpegUpsampler::JpegUpsampler(const Rational c[3], std::int32_t bytes, int red, int green, int blue, int zero,
                             bool bottomUp)
    : JpegColourConverter(c), bytes_(bytes), red_(red), green_(green), blue_(blue), zero_(zero),
      bottomUp_(bottomUp) {
    // The plain layout lets convertLine write each pixel straight into the row; any other layout
    // goes through a temporary and the channel offsets.
    plain_ = bytes == 3 && red == 0 && green == 1 && blue == 2 && zero < 0 && !bottomUp;
}

// Unlike takeCoefficients, values above 1.0 are accepted, and they switch the pixel conversion to
// 64-bit arithmetic. A zero denominator, or a Kg of 0 or less, fails with kStatusZeroDenominator
// and leaves the stored values unchanged.
Status JpegUpsampler::useCoefficients(const Rational c[3]) {
    std::int64_t k[3];
    for (int i = 0; i < 3; ++i) {
        if (c[i].denominator == 0) return kStatusZeroDenominator;
        k[i] = c[i].toFixed16();
    }
    if (k[1] <= 0) return kStatusZeroDenominator;
    kr_ = static_cast<std::uint32_t>(k[0]);
    kg_ = static_cast<std::uint32_t>(k[1]);
    kb_ = static_cast<std::uint32_t>(k[2]);
    wide_ = k[0] > kOne || k[1] > kOne || k[2] > kOne;
    return kStatusOk;
}

// The 64-bit form of convertPixel, for coefficients above 1.0, where 1 - k is negative and the
// products can leave the 32-bit range.
void JpegUpsampler::convertPixelWide(std::int32_t y, std::int32_t cb, std::int32_t cr, std::uint8_t* out) const {
    auto channel = [y](std::int32_t c, std::uint32_t k) -> std::int64_t {
        // x is Y + 2 (1 - k)(c - 128) in 16.16: R from Cr with Kr, and B from Cb with Kb.
        const std::int64_t x = 2 * ((c - 128) * (std::int64_t{kOne} - k) + std::int64_t{y} * 32768);
        if (x < 0) return 0;
        // The value is clipped to 0 and 255 before rounding; between those limits, halves round to
        // even.
        if (x >= 16711680) return 255;
        return (x + 32767 + ((x >> 16) & 1)) >> 16;
    };
    const std::int64_t r = channel(cr, kr_);
    const std::int64_t b = channel(cb, kb_);
    const std::int64_t kg = kg_;
    // Green solves Y = Kr R + Kg G + Kb B using the rounded R and B, and kg / 2 rounds the
    // quotient. Example with Y = 128, Cb = Cr = 128 and Kr + Kg + Kb = 1.0: R = B = 128, and G =
    // (128 Kg + Kg / 2) / Kg = 128.
    const std::int64_t g = ((std::int64_t{y} << 16) + kg / 2 - std::int64_t{kr_} * r - std::int64_t{kb_} * b) / kg;
    out[0] = static_cast<std::uint8_t>(r);
    out[1] = static_cast<std::uint8_t>(g < 0 ? 0 : g > 255 ? 255 : g);
    out[2] = static_cast<std::uint8_t>(b);
}

// Converts one line with the given horizontal shift in place of the bound one, then restores
// hShift_.
void JpegUpsampler::convertRow(std::int32_t r, std::int32_t hShift, const std::uint8_t* luma, const std::uint8_t* cbA,
                               const std::uint8_t* crA, const std::uint8_t* cbB, const std::uint8_t* crB,
                               bool cosited) {
    const std::int32_t h = hShift_;
    hShift_ = hShift;
    convertLine(r, luma, cbA, crA, cbB, crB, cosited);
    hShift_ = h;
}

// The held-row buffer comes from malloc in saveRow.
JpegUpsampler::~JpegUpsampler() { std::free(saved_); }

// The 32-bit form, used unless a coefficient exceeds 1.0. Here (c - 128)(1 - k) stays within 128 x
// 65536, so x fits in 32 bits.
void JpegUpsampler::convertPixel(std::int32_t y, std::int32_t cb, std::int32_t cr, std::uint8_t* out) const {
    auto channel = [y](std::int32_t c, std::uint32_t k) -> std::int32_t {
        const std::int32_t x = 2 * ((c - 128) * static_cast<std::int32_t>(kOne - k) + y * 32768);
        if (x < 0) return 0;
        if (x >= 16711680) return 255;
        return (x + 32767 + ((x >> 16) & 1)) >> 16;
    };
    const std::int32_t r = channel(cr, kr_);
    const std::int32_t b = channel(cb, kb_);
    const std::int32_t kg = static_cast<std::int32_t>(kg_);
    const std::int32_t g = ((y << 16) + kg / 2 - static_cast<std::int32_t>(kr_) * r - static_cast<std::int32_t>(kb_) * b) / kg;
    out[0] = static_cast<std::uint8_t>(r);
    out[1] = clampByte(g);
    out[2] = static_cast<std::uint8_t>(b);
}

// Besides taking the strip's coefficients, finishes any row held back by the previous strip,
// before this strip's own rows are converted.
Status JpegUpsampler::bind(YccImage* image, std::int32_t x, std::int32_t y, std::int32_t* rowsOut) {
    if (raster_ && image && !takeCoefficients(image->coefficients)) return kStatusBadArgument;
    const Status s = JpegColourConverter::bind(image, x, y, rowsOut);
    if (s != kStatusOk) return s;
    // A held row gets this strip's first chroma row as its lower neighbour; when the sampling
    // changed or the strip is empty, it uses its saved chroma for both rows.
    if (savedRow_ >= 0) {
        // The held row sits between the last strip's chroma row and this
        // strip's first one, unless the sampling changed.
        if (image->hFactor == savedH_ && image->vFactor == savedV_ && boundRows_ > 0)
            finishSavedRow(cb_, cr_);
        else
            finishSavedRow(nullptr, nullptr);
    }
    return kStatusOk;
}

// A held row is dropped without being written, because conversion restarts at another row.
Status JpegUpsampler::seekRow(std::int32_t row) {
    savedRow_ = -1;
    return JpegColourConverter::seekRow(row);
}

std::uint8_t* JpegUpsampler::destRow(std::int32_t r) const {
    std::int32_t row = top_ + r;
    if (bottomUp_) row = raster_->height - 1 - row;
    return raster_->data + static_cast<size_t>(row) * raster_->stride + static_cast<size_t>(x_) * bytes_;
}

// Writes destination row r from a luma row and two chroma rows, A above and B below. Equal
// pointers mean no vertical interpolation.
void JpegUpsampler::convertLine(std::int32_t r, const std::uint8_t* luma, const std::uint8_t* cbA,
                                const std::uint8_t* crA, const std::uint8_t* cbB, const std::uint8_t* crB,
                                bool cosited) {
    std::uint8_t* out = destRow(r);
    // The index of the last chroma column. An odd pixel at that column has no sample to its right
    // and keeps its left one.
    const std::int32_t lastSample = (width_ - 1) >> hShift_;
    const bool between = cbA != cbB;
    for (std::int32_t i = 0; i < width_; ++i, out += bytes_) {
        std::int32_t j = i >> hShift_;
        std::int32_t cb, cr;
        // Co-sited with horizontal subsampling, an odd pixel lies between chroma samples j and j +
        // 1 and takes their mean, over both rows when interpolating vertically. Example: i = 3
        // gives j = 1 and cb = (cbA[1] + cbA[2]) / 2, rounded to even.
        if (cosited && hShift_ && (i & 1) && j < lastSample) {
            if (between) {
                cb = roundShift(cbA[j] + cbA[j + 1] + cbB[j] + cbB[j + 1], 2);
                cr = roundShift(crA[j] + crA[j + 1] + crB[j] + crB[j + 1], 2);
            } else {
                cb = roundShift(cbA[j] + cbA[j + 1], 1);
                cr = roundShift(crA[j] + crA[j + 1], 1);
            }
        } else if (between) {
            cb = roundShift(cbA[j] + cbB[j], 1);
            cr = roundShift(crA[j] + crB[j], 1);
        } else {
            cb = cbA[j];
            cr = crA[j];
        }
        // A plain layout writes into the row directly. Other layouts scatter through the channel
        // offsets and clear a fourth byte at zero_.
        if (plain_ && !wide_) {
            convertPixel(luma[i], cb, cr, out);
        } else {
            std::uint8_t rgb[3];
            wide_ ? convertPixelWide(luma[i], cb, cr, rgb) : convertPixel(luma[i], cb, cr, rgb);
            out[red_] = rgb[0];
            out[green_] = rgb[1];
            out[blue_] = rgb[2];
            if (zero_ >= 0) out[zero_] = 0;
        }
    }
}

// Copies a luma row and its chroma rows into one buffer laid out as luma, then Cb at savedWidth_,
// then Cr savedChromaWidth_ bytes later. The buffer grows only when a wider row comes. Returns
// false when it cannot be allocated.
bool JpegUpsampler::saveRow(const std::uint8_t* luma, const std::uint8_t* cbRow, const std::uint8_t* crRow) {
    const std::int32_t cw = (width_ + hShift_) >> hShift_;
    if (!saved_ || savedWidth_ < width_ || savedChromaWidth_ < cw) {
        std::free(saved_);
        saved_ = static_cast<std::uint8_t*>(std::malloc(static_cast<size_t>(width_) + 2 * static_cast<size_t>(cw)));
        if (!saved_) {
            // On failure both sizes drop to 0, so the next call allocates again.
            savedWidth_ = savedChromaWidth_ = 0;
            return false;
        }
        savedWidth_ = width_;
        savedChromaWidth_ = cw;
    }
    std::memcpy(saved_, luma, static_cast<size_t>(width_));
    std::memcpy(saved_ + savedWidth_, cbRow, static_cast<size_t>(cw));
    std::memcpy(saved_ + savedWidth_ + savedChromaWidth_, crRow, static_cast<size_t>(cw));
    // The sampling is kept so that bind can tell whether the next strip's chroma still lines up.
    savedH_ = image_->hFactor;
    savedV_ = image_->vFactor;
    return true;
}

// Converts the held row as a co-sited line between its saved chroma and the given row below, or
// with its saved chroma alone when no row is given, then clears the hold.
void JpegUpsampler::finishSavedRow(const std::uint8_t* cbBelow, const std::uint8_t* crBelow) {
    const std::uint8_t* cbA = saved_ + savedWidth_;
    const std::uint8_t* crA = cbA + savedChromaWidth_;
    // Interpolation runs on the held row's own sampling.
    const std::int32_t h = hShift_;
    hShift_ = savedH_ - 1;
    convertLine(savedRow_, saved_, cbA, crA, cbBelow ? cbBelow : cbA, crBelow ? crBelow : crA, true);
    hShift_ = h;
    savedRow_ = -1;
}

// Centred chroma: each row takes its chroma row by nearest replication, with no interpolation.
// Example: vShift_ 1, boundY_ 4 and k = 3 are image row 7, chroma row 3, which is the second row
// from cb_.
void JpegUpsampler::convertRows(std::int32_t rows) {
    for (std::int32_t k = 0; k < rows; ++k) {
        const std::int32_t imageRow = boundY_ + k;
        const std::uint8_t* luma = luma_ + static_cast<size_t>(k) * image_->width;
        const size_t c = static_cast<size_t>((imageRow >> vShift_) - (boundY_ >> vShift_)) * image_->chromaWidth;
        convertLine(y_ + k, luma, cb_ + c, cr_ + c, cb_ + c, cr_ + c, false);
    }
    y_ += rows;
}

// Co-sited chroma: even rows, and every row without vertical subsampling, use their own chroma
// row; an odd row averages the chroma rows above and below it.
void JpegUpsampler::convertRowsCosited(std::int32_t rows) {
    const std::int32_t firstChroma = boundY_ >> vShift_;
    for (std::int32_t k = 0; k < rows; ++k) {
        const std::int32_t imageRow = boundY_ + k;
        const std::uint8_t* luma = luma_ + static_cast<size_t>(k) * image_->width;
        const std::int32_t above = imageRow >> vShift_;
        const std::uint8_t* cbA = cb_ + static_cast<size_t>(above - firstChroma) * image_->chromaWidth;
        const std::uint8_t* crA = cr_ + static_cast<size_t>(above - firstChroma) * image_->chromaWidth;
        const std::uint8_t* cbB = cbA;
        const std::uint8_t* crB = crA;
        if (vShift_ && (imageRow & 1)) {
            // The lower chroma row lies in this strip. Otherwise, when the window has rows left,
            // the row is held until the next bind supplies that chroma row.
            if (k + 1 < rows) {
                cbB = cbA + image_->chromaWidth;
                crB = crA + image_->chromaWidth;
            } else if (height_ > 0 && saveRow(luma, cbA, crA)) {
                // The chroma row below arrives with the next strip.
                savedRow_ = y_ + k;
                continue;
            }
        }
        // Also reached for the window's last odd row and when saveRow fails; the chroma row above
        // then stands alone.
        convertLine(y_ + k, luma, cbA, crA, cbB, crB, true);
    }
    y_ += rows;
}

// The base's per-row entry points all map onto the two row loops, which handle any number of rows.
void JpegUpsampler::row1x1() { convertRows(1); }
void JpegUpsampler::row2x1() { convertRows(1); }
void JpegUpsampler::rows1x2() { convertRows(2); }
void JpegUpsampler::rows2x2() { convertRows(2); }
void JpegUpsampler::cositedRow() { convertRowsCosited(1); }
void JpegUpsampler::cositedRow2x1() { convertRowsCosited(1); }
void JpegUpsampler::cositedRows1x2() { convertRowsCosited(2); }
void JpegUpsampler::cositedRows2x2() { convertRowsCosited(2); }

// --- factories and image operations --------------------------------------------

JpegColourConverter* createRgbDownsampler(const Rational c[3]) { return new (std::nothrow) RgbDownsampler(c); }
JpegColourConverter* createXrgbDownsampler(const Rational c[3]) { return new (std::nothrow) XrgbDownsampler(c); }
JpegColourConverter* createBgrDownsampler(const Rational c[3]) { return new (std::nothrow) BgrDownsampler(c); }
// Each factory returns null when allocation fails; the caller owns the converter and deletes it.
JpegColourConverter* createUpsampler(const Rational c[3]) { return new (std::nothrow) JpegUpsampler(c); }

Status YccImage::importRgb(const RgbRaster* raster) { return import(raster, 0); }
Status YccImage::importXrgb(const RgbRaster* raster) { return import(raster, 1); }
Status YccImage::importBgr(const RgbRaster* raster) { return import(raster, 2); }

// Centres the raster on the image: a larger raster is cut to its middle, and a smaller one is
// placed in the middle with its offset rounded down to whole chroma cells.
Status YccImage::import(const RgbRaster* raster, int kind) {
    if (!hasPlanes() || !raster) return kStatusBadArgument;
    const std::int32_t w = std::min(raster->width, width);
    const std::int32_t h = std::min(raster->height, height);
    const std::int32_t sx = (raster->width - w) / 2;
    const std::int32_t sy = (raster->height - h) / 2;
    // Example: image width 100, raster width 95 and h = 2 give (5 + 1) / 2 = 3, then / 2 = 1, then
    // x 2 = 2, so a centring offset of 2.5 becomes 2.
    const std::int32_t px = (width - w + hFactor - 1) / 2 / hFactor * hFactor;
    const std::int32_t py = (height - h + vFactor - 1) / 2 / vFactor * vFactor;
    // kind 0, 1 and 2 choose the converter, as importRgb, importXrgb and importBgr pass them.
    JpegColourConverter* c = kind == 0 ? createRgbDownsampler(coefficients)
                             : kind == 1 ? createXrgbDownsampler(coefficients)
                                         : createBgrDownsampler(coefficients);
    if (!c) return kStatusNoMemory;
    Status s = c->setSource(const_cast<RgbRaster*>(raster), sx, sy, w, h);
    // Only the centred area is converted; samples outside it keep whatever the planes already
    // held.
    if (s == kStatusOk) s = c->run(this, px, py);
    delete c;
    return s;
}

// Converts the whole image into a new packed 3-byte raster that the caller owns. Any failure frees
// the raster and returns null.
RgbRaster* YccImage::toRgbRaster() const {
    if (!hasPlanes()) return nullptr;
    auto* raster = new (std::nothrow) RgbRaster;
    if (!raster) return nullptr;
    Status s = raster->allocate(width, height, RgbRaster::kPacked3);
    JpegColourConverter* c = nullptr;
    if (s == kStatusOk) {
        c = createUpsampler(coefficients);
        if (!c) s = kStatusNoMemory;
    }
    if (s == kStatusOk) s = c->setSource(raster, 0, 0, width, height);
    if (s == kStatusOk) s = c->run(const_cast<YccImage*>(this), 0, 0);
    delete c;
    if (s != kStatusOk) {
        delete raster;
        return nullptr;
    }
    return raster;
}

}  // namespace rawdev
