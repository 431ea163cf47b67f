/*
 * Crops an RGB image and can then resize it, driven by a DevelopSize record. run chooses by
 * cropMode between a plain copy of the crop window and a 5 x 5 filtered copy. When both output
 * sizes are non-zero, run then resamples the result bilinearly. Each step builds a new Rgb16 that
 * replaces the stage's image. cropOnly does the plain copy with the input marked as kept.
 * BandCropResizeStage runs the same steps on one band of a picture: its kept rows and its
 * resampled rows follow the picture's vertical scale, row offset, row shift and phase.
 */
#include "CropResizeStage.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <new>
#include <vector>

#include "FastDivide.h"
#include "RowThreads.h"

namespace rawdev {

namespace {

std::uint16_t clip16(std::int64_t v) {
    return static_cast<std::uint16_t>(v <= 0 ? 0 : v >= 65535 ? 65535 : v);
}

// Index of a neighbour, taken from the nearest edge outside the image.
std::uint32_t clampIndex(std::int64_t v, std::uint32_t n) {
    // Clamps to 0..n-1: for n = 10, -2 gives 0 and 11 gives 9. The callers reach this only after
    // isReady has seen non-zero sizes.
    return static_cast<std::uint32_t>(v < 0 ? 0 : v >= n ? n - 1 : v);
}

}  // namespace

Result CropResizeStage::setup(const void* parameters) {
    // Only the pointer is kept, and every later call reads the record through it, so the record
    // must outlive the stage's runs.
    record_ = static_cast<const DevelopSize*>(parameters);
    return kOk;
}

Result CropResizeStage::run() {
    if (!record_) return kBadArgument;
    Result r = acquireInput();
    if (r != kOk) return r;
    // cropMode 1 filters while it crops and 0 only copies. Any other value is refused before an
    // output image is made.
    switch (record_->cropMode) {
        case 1: r = filterCrop(); break;
        case 0: r = plainCrop(); break;
        default: return kBadArgument;
    }
    if (r != kOk) return r;
    // The resize works on the cropped image, whose size is now width_ and height_.
    if (record_->outputWidth != 0 && record_->outputHeight != 0) return resize();
    return kOk;
}

Result CropResizeStage::cropOnly() {
    if (!record_) return kBadArgument;
    const Result r = acquireInput();
    if (r != kOk) return r;
    // Marks the input as kept, so adopt and dropInput call takeImage for it instead of
    // releaseImage.
    keepInput_ = 1;
    return plainCrop();
}

Result CropResizeStage::isReady() const {
    // kOk only with a record and an image that has rows and a non-zero size; the crops check this
    // first.
    return record_ && image_ && image_->rows() && width_ != 0 && height_ != 0 ? kOk : kFailure;
}

Rgb16* CropResizeStage::makeOutput(std::uint32_t w, std::uint32_t h, Result& code) {
    Rgb16* out = new (std::nothrow) Rgb16;
    if (!out) {
        code = kNoMemory;
        return nullptr;
    }
    // A create that reports kOk but leaves no rows is turned into kFailure. The caller therefore
    // gets either an image with rows or a non-kOk code.
    code = out->create(w, h, kKindRgb);
    if (code != kOk || !out->rows()) {
        if (code == kOk) code = kFailure;
        delete out;
        return nullptr;
    }
    return out;
}

void CropResizeStage::adopt(Rgb16* output) {
    // The input leaves the stage before the output takes its place, unless cropOnly marked it as
    // kept.
    if (!keepInput_) releaseImage();
    setImage(output);
}

void CropResizeStage::dropInput() {
    if (keepInput_)
        takeImage();
    else
        releaseImage();
}

namespace {

// The 5 x 5 filter on the output rows [i0, i1) of one plane.  Per column the
// rows are first added in their symmetric pairs, then the columns; integer
// sums, so the order does not change them.  I is the type of the sums: 32
// bits when |coefficients| x 65535 + D/2 provably fits.
template <class I>
void filterRows(const std::uint16_t* const* in, std::uint16_t* const* dst, const std::int16_t* k, std::uint32_t D,
                const UnsignedDivider& div, std::uint32_t W, std::uint32_t H, std::uint32_t left, std::uint32_t top,
                std::uint32_t w, std::uint32_t i0, std::uint32_t i1, I* sums) {
    // sums: three rows of left + w + 4 values (the centre row, the pair one
    // row off, the pair two rows off), indexed from column -2 with the edge
    // repeated.
    const std::size_t stride = std::size_t(left) + w + 4;
    I* V0 = sums;
    I* V1 = sums + stride;
    I* V2 = sums + 2 * stride;
    const I k42 = k[0], k44 = k[1], k46 = k[2], k48 = k[3], k50 = k[4], k52 = k[5], k54 = k[6], k56 = k[7], k58 = k[8];
    // Adding half of D before the truncating division rounds a non-negative sum to the nearest
    // value.
    const I half = static_cast<I>(D >> 1);
    // Only the columns the window reads: left - 2 .. left + w + 1, clamped.
    const std::int64_t c0 = std::int64_t(left) - 2, c1 = std::int64_t(left) + w + 2;
    for (std::uint32_t i = i0; i < i1; ++i) {
        const std::int64_t y = std::int64_t(top) + i;
        const std::uint16_t* r[5];
        // The five source rows, clamped so that rows past either edge repeat the edge row.
        for (int dy = -2; dy <= 2; ++dy) r[dy + 2] = in[clampIndex(y + dy, H)];
        for (std::int64_t c = c0; c < c1; ++c) {
            const std::uint32_t x = clampIndex(c, W);
            V0[c + 2] = r[2][x];
            // Symmetric rows are added before weighting, so each coefficient multiplies a
            // pre-summed value. That saves work and gives the same integer result.
            V1[c + 2] = I(r[1][x]) + r[3][x];
            V2[c + 2] = I(r[0][x]) + r[4][x];
        }
        std::uint16_t* out = dst[i];
        for (std::uint32_t j = 0; j < w; ++j) {
            const std::int64_t c = std::int64_t(left) + j + 2;  // index of the centre in the sums
            // k58 weights the centre, k52 and k46 weight the centre column of the one-off and
            // two-off row pairs, and the other six weight the column pairs one and two off.
            const I a = half + k58 * V0[c] + k56 * (V0[c - 1] + V0[c + 1]) + k54 * (V0[c - 2] + V0[c + 2]) +
                        k52 * V1[c] + k50 * (V1[c - 1] + V1[c + 1]) + k48 * (V1[c - 2] + V1[c + 2]) + k46 * V2[c] +
                        k44 * (V2[c - 1] + V2[c + 1]) + k42 * (V2[c - 2] + V2[c + 2]);
            // With 32-bit sums the precomputed divider replaces the division. 64-bit sums use the
            // plain operator, and both truncate.
            const I q = sizeof(I) == 4 ? I(div.truncated(static_cast<std::int32_t>(a))) : a / I(D);
            out[j] = clip16(q);
        }
    }
}

}  // namespace

void CropResizeStage::filterWindow(Rgb16& out, std::uint32_t left, std::uint32_t top, std::uint32_t w,
                                   std::uint32_t h) const {
    const std::uint32_t D = record_->filterDivisor;
    const std::int16_t* k = record_->filter;
    // Each coefficient stands for 4, 2 or 1 neighbours (k42 ... k58).
    static const int kCount[9] = {4, 4, 2, 4, 4, 2, 2, 2, 1};
    std::int64_t S = 0;
    for (int n = 0; n < 9; ++n) S += kCount[n] * std::abs(std::int64_t(k[n]));
    const bool narrow = S * 65535 + (D >> 1) <= 2147483647;
    const UnsignedDivider div(D);
    const std::uint32_t W = width_, H = height_;
    std::uint16_t** const* planes = planes_;
    // Output rows are shared out among threads. Each range owns its sums buffer, which is sized in
    // 64-bit values so the same storage also serves the 32-bit case.
    parallelRows(0, h, [&](std::uint32_t i0, std::uint32_t i1) -> Result {
        std::vector<std::int64_t> sums;
        try {
            sums.resize(std::size_t(3) * (std::size_t(left) + w + 4));
        } catch (const std::bad_alloc&) {
            return kNoMemory;
        }
        for (unsigned pl = 0; pl < 3; ++pl) {
            if (narrow)
                filterRows<std::int32_t>(planes[pl], out.plane(pl), k, D, div, W, H, left, top, w, i0, i1,
                                         reinterpret_cast<std::int32_t*>(sums.data()));
            else
                filterRows<std::int64_t>(planes[pl], out.plane(pl), k, D, div, W, H, left, top, w, i0, i1, sums.data());
        }
        return kOk;
    });
}

// Whole picture.  Output sample (i, j) is the filtered input at (T + i, L + j);
// within two samples of the image's edge the filter takes the edge samples
// for the missing neighbours, so every output sample is written.
Result CropResizeStage::filterCrop() {
    if (isReady() != kOk) return kFailure;
    // A zero divisor is refused before any output is made.
    if (record_->filterDivisor == 0) return kFailure;
    const DevelopSize& s = *record_;
    // The window must lie inside the image. The sums are taken in 64 bits so that cropLeft +
    // cropWidth cannot wrap past the bound.
    if (std::uint64_t(s.cropLeft) + s.cropWidth > width_ || std::uint64_t(s.cropTop) + s.cropHeight > height_ ||
        s.cropWidth == 0 || s.cropHeight == 0)
        return kBadArgument;
    Result code = kOk;
    Rgb16* out = makeOutput(s.cropWidth, s.cropHeight, code);
    if (!out) {
        // When the output cannot be made, the input is dropped too and the allocation's code is
        // returned.
        dropInput();
        return code;
    }
    filterWindow(*out, s.cropLeft, s.cropTop, s.cropWidth, s.cropHeight);
    adopt(out);
    return kOk;
}

Result CropResizeStage::plainCrop() {
    if (isReady() != kOk) return kFailure;
    const DevelopSize& s = *record_;
    if (s.cropWidth == 0 || s.cropHeight == 0) return kBadArgument;
    if (std::uint64_t(s.cropLeft) + s.cropWidth > width_ || std::uint64_t(s.cropTop) + s.cropHeight > height_)
        return kBadArgument;
    Result code = kOk;
    Rgb16* out = makeOutput(s.cropWidth, s.cropHeight, code);
    if (!out) {
        dropInput();
        return code;
    }
    // A plain crop copies cropWidth samples from each window row of the three planes.
    for (std::uint32_t i = 0; i < s.cropHeight; ++i)
        for (unsigned pl = 0; pl < 3; ++pl)
            std::memcpy(out->plane(pl)[i], planes_[pl][s.cropTop + i] + s.cropLeft,
                        static_cast<size_t>(s.cropWidth) * sizeof(std::uint16_t));
    adopt(out);
    return kOk;
}

double CropResizeStage::phase() const {
    // The starting offset of the resampling grid, in input samples. Every caller checks
    // phaseDenominator first.
    return static_cast<double>(record_->phaseNumerator) / record_->phaseDenominator;
}

CropResizeStage::Tap CropResizeStage::tapAt(double p, std::uint32_t n) {
    const double t = std::trunc(p);
    std::uint32_t i0 = t >= n ? n : static_cast<std::uint32_t>(t);
    std::uint32_t i1 = i0 + 1;
    if (i1 > n - 1) {
        i1 = n - 1;
        if (i0 > n - 1) i0 = n - 1;
    }
    return {i0, i1, p - i0};
}

void CropResizeStage::resample(Rgb16& out, const Tap* rows, double f, double sx) const {
    const std::uint32_t OW = out.width(), OH = out.height();
    // The column taps are the same for every row and plane, so they are computed once, before the
    // threads start.
    std::vector<Tap> cols(OW);
    std::vector<double> rest(OW);  // 1 - fx
    for (std::uint32_t j = 0; j < OW; ++j) {
        cols[j] = tapAt(f + j / sx, width_);
        rest[j] = 1.0 - cols[j].frac;
    }
    std::uint16_t** const* planes = planes_;
    parallelRows(0, OH, [&](std::uint32_t i0, std::uint32_t i1) {
        for (unsigned pl = 0; pl < 3; ++pl) {
            std::uint16_t** P = planes[pl];
            std::uint16_t** dst = out.plane(pl);
            for (std::uint32_t i = i0; i < i1; ++i) {
                const Tap& r = rows[i];
                const double fy = r.frac, gy = 1.0 - fy;
                const std::uint16_t* p0 = P[r.i0];
                const std::uint16_t* p1 = P[r.i1];
                std::uint16_t* o = dst[i];
                for (std::uint32_t j = 0; j < OW; ++j) {
                    const Tap& c = cols[j];
                    const double fx = c.frac;
                    const double v =
                        rest[j] * (gy * p0[c.i0] + fy * p1[c.i0]) + fx * (gy * p0[c.i1] + fy * p1[c.i1]) + 0.5;
                    // v >= 0.5: the conversion truncates as trunc does.
                    o[j] = clip16(static_cast<std::int64_t>(v));
                }
            }
        }
    });
}

Result CropResizeStage::resize() {
    const Result in = acquireInput();
    if (in != kOk) return in;
    if (isReady() != kOk) return kFailure;
    const std::uint32_t OW = record_->outputWidth, OH = record_->outputHeight;
    if (OW == 0 || OH == 0) return kBadArgument;
    const std::uint32_t W = width_, H = height_;
    // When the output has the input's size, the cropped image is kept as it is.
    if (OW == W && OH == H) return kOk;
    if (record_->phaseDenominator == 0) return kFailure;
    Result code = kOk;
    Rgb16* out = makeOutput(OW, OH, code);
    if (!out) {
        dropInput();
        return code;
    }
    std::vector<Tap> rows(OH);
    // Output row i samples input row f + i / sy. With H = 100 and OH = 50, sy = 0.5, so row 3
    // reads around input row f + 6.
    const double sx = static_cast<double>(OW) / W, sy = static_cast<double>(OH) / H;
    const double f = phase();
    for (std::uint32_t i = 0; i < OH; ++i) rows[i] = tapAt(f + i / sy, H);
    resample(*out, rows.data(), f, sx);
    // The cropped image is released and the resized one takes its place.
    releaseImage();
    setImage(out);
    return kOk;
}

// --- one band ------------------------------------------------------------------

bool BandCropResizeStage::phaseUsable() const {
    // Only mode 1 derives its kept rows from the phase, so only that mode needs a non-zero
    // denominator.
    return record_->bandRowMode != 1 || record_->phaseDenominator != 0;
}

std::uint32_t BandCropResizeStage::rowsKept() const {
    const DevelopSize& s = *record_;
    // In mode 1 the band keeps rows up to the last picture row its output reaches. With phase 0,
    // outputHeight 100, rowOffset 0 and scale 0.5, last is 200; with rowShift 150 that gives 51
    // rows.
    if (s.bandRowMode != 1) return s.cropHeight;
    if (verticalScale_ == 0.0 || s.phaseDenominator == 0) return 0;
    const double last = std::trunc(phase() + (static_cast<double>(s.outputHeight) + rowOffset_) / verticalScale_);
    const double rows = last - rowShift_ + 1;
    // A count that is NaN or below one gives 0, which both crops refuse.
    if (!(rows >= 1.0)) return 0;
    // Counts past the 32-bit range saturate.
    return rows >= 4294967295.0 ? 0xFFFFFFFFu : static_cast<std::uint32_t>(rows);
}

// The window's bottom is the band's kept rows; the window is kept two samples
// inside the image and the output is the window's size.
Result BandCropResizeStage::filterCrop() {
    const Result ready = isReady();
    if (ready != kOk) return ready;
    if (record_->filterDivisor == 0 || !phaseUsable()) return kFailure;
    const DevelopSize& s = *record_;
    const std::uint32_t R = rowsKept();
    if (R == 0) return kBadArgument;
    const std::uint64_t W = width_, H = height_;
    const std::uint64_t L = s.cropLeft, T = s.cropTop;
    if (L + s.cropWidth > W || T + R > H) return kBadArgument;
    // The window is narrowed to stay two samples inside every edge, so the filter's edge clamping
    // never triggers. With L = 0 and width 100 on W = 100, the window is columns 2..97, 96 wide.
    const std::uint64_t x0 = std::max<std::uint64_t>(L, 2), y0 = std::max<std::uint64_t>(T, 2);
    const std::uint64_t x1 = std::min<std::uint64_t>(L + s.cropWidth, W >= 2 ? W - 2 : 0);
    const std::uint64_t y1 = std::min<std::uint64_t>(T + R, H >= 2 ? H - 2 : 0);
    // An image four or fewer samples across or down leaves no window at all.
    if (x1 <= x0 || y1 <= y0) return kBadArgument;
    Result code = kOk;
    Rgb16* out = makeOutput(static_cast<std::uint32_t>(x1 - x0), static_cast<std::uint32_t>(y1 - y0), code);
    if (!out) {
        dropInput();
        return code;
    }
    filterWindow(*out, static_cast<std::uint32_t>(x0), static_cast<std::uint32_t>(y0),
                 static_cast<std::uint32_t>(x1 - x0), static_cast<std::uint32_t>(y1 - y0));
    adopt(out);
    return kOk;
}

Result BandCropResizeStage::plainCrop() {
    const Result ready = isReady();
    if (ready != kOk) return ready;
    if (!phaseUsable()) return kFailure;
    const DevelopSize& s = *record_;
    const std::uint32_t R = rowsKept();
    // The plain band crop copies R rows, not cropHeight rows.
    if (s.cropWidth == 0 || R == 0) return kBadArgument;
    if (std::uint64_t(s.cropLeft) + s.cropWidth > width_ || std::uint64_t(s.cropTop) + R > height_)
        return kBadArgument;
    Result code = kOk;
    Rgb16* out = makeOutput(s.cropWidth, R, code);
    if (!out) {
        dropInput();
        return code;
    }
    for (std::uint32_t i = 0; i < R; ++i)
        for (unsigned pl = 0; pl < 3; ++pl)
            std::memcpy(out->plane(pl)[i], planes_[pl][s.cropTop + i] + s.cropLeft,
                        static_cast<size_t>(s.cropWidth) * sizeof(std::uint16_t));
    adopt(out);
    return kOk;
}

// Rows follow the whole picture's vertical scale: output row i of the band is
// picture row f + (i + t) / V, counted in the band from its row shift s.
Result BandCropResizeStage::resize() {
    const Result in = acquireInput();
    if (in != kOk) return in;
    const Result ready = isReady();
    if (ready != kOk) return ready;
    const DevelopSize& s = *record_;
    const std::uint32_t OW = s.outputWidth, OH = s.outputHeight;
    if (OW == 0 || OH == 0 || verticalScale_ == 0.0) return kBadArgument;
    // An output as large as the crop needs no resampling.
    if (OW == s.cropWidth && OH == s.cropHeight) return kOk;
    if (s.cropWidth == 0 || s.phaseDenominator == 0) return kFailure;
    Result code = kOk;
    Rgb16* out = makeOutput(OW, OH, code);
    if (!out) {
        dropInput();
        return code;
    }
    const std::uint32_t H = height_;
    const double f = phase();
    std::vector<Tap> rows(OH);
    for (std::uint32_t i = 0; i < OH; ++i) {
        // The position follows the whole picture's vertical scale. Its whole part, counted from
        // the band's row shift, selects the band's rows.
        const double Y = f + (static_cast<double>(i) + rowOffset_) / verticalScale_;
        const double whole = std::trunc(Y);
        const double shifted = whole - rowShift_;
        Tap& tap = rows[i];
        // Positions before the band's first row read row 0 with weight 0.
        if (shifted < 0.0) {
            tap = {0, H > 1 ? 1u : 0u, 0.0};
        } else {
            tap = tapAt(shifted, H);
            // The weight is the position's fraction; at the last row both
            // lines are the same.
            tap.frac = Y - whole;
        }
    }
    // The horizontal scale is the output width over the crop width.
    resample(*out, rows.data(), f, static_cast<double>(OW) / s.cropWidth);
    // The band image is released and the resampled one takes its place.
    releaseImage();
    setImage(out);
    return kOk;
}

}  // namespace rawdev
