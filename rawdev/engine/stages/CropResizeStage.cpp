#include "CropResizeStage.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <memory>
#include <new>
#include <vector>

#include "BuildConfig.h"
#include "FastDivide.h"
#include "RecycledRows.h"
#include "RowPieces.h"
#include "RowThreads.h"
#include "Simd16.h"

namespace rawdev {

namespace {

std::uint16_t clip16(std::int64_t v) {
    return static_cast<std::uint16_t>(v <= 0 ? 0 : v >= 65535 ? 65535 : v);
}

// Index of a neighbour, taken from the nearest edge outside the image.
std::uint32_t clampIndex(std::int64_t v, std::uint32_t n) {
    return static_cast<std::uint32_t>(v < 0 ? 0 : v >= n ? n - 1 : v);
}

}  // namespace

Result CropResizeStage::setup(const void* parameters) {
    record_ = static_cast<const DevelopSize*>(parameters);
    return kOk;
}

Result CropResizeStage::run() {
    if (const CropResizeRun buildRun = buildConfig().cropResizeRun) return buildRun(*this);
    if (!record_) return kBadArgument;
    const Result r = crop();
    if (r != kOk) return r;
    if (record_->outputWidth != 0 && record_->outputHeight != 0) return resize();
    return kOk;
}

Result CropResizeStage::crop() {
    if (!record_) return kBadArgument;
    const Result r = acquireInput();
    if (r != kOk) return r;
    switch (record_->cropMode) {
        case 1: return filterCrop();
        case 0: return plainCrop();
        default: return kBadArgument;
    }
}

Result CropResizeStage::cropOnly() {
    if (!record_) return kBadArgument;
    const Result r = acquireInput();
    if (r != kOk) return r;
    keepInput_ = 1;
    return plainCrop();
}

Result CropResizeStage::isReady() const {
    return record_ && image_ && image_->rows() && width_ != 0 && height_ != 0 ? kOk : kFailure;
}

Rgb16* CropResizeStage::makeOutput(std::uint32_t w, std::uint32_t h, Result& code) {
    Rgb16* out = new (std::nothrow) Rgb16;
    if (!out) {
        code = kNoMemory;
        return nullptr;
    }
    code = out->create(w, h, kKindRgb);
    if (code != kOk || !out->rows()) {
        if (code == kOk) code = kFailure;
        delete out;
        return nullptr;
    }
    return out;
}

void CropResizeStage::adopt(Rgb16* output) {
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

// The 5 x 5 filter on the output rows [i0, i1) of one plane: output (i, j)
// is the filtered input at (top + i, left + j), with the edge samples taken
// for neighbours outside the image.  I is the type of the sums: 32 bits when
// |coefficients| x 65535 + D/2 provably fits, and then the columns whose
// neighbours all lie inside the image go eight at a time.
template <class I>
void filterRows(const std::uint16_t* const* in, std::uint16_t* const* dst, const std::int16_t* k, std::uint32_t D,
                const UnsignedDivider& div, std::uint32_t W, std::uint32_t H, std::uint32_t left, std::uint32_t top,
                std::uint32_t w, std::uint32_t i0, std::uint32_t i1, bool lanes) {
    const I k42 = k[0], k44 = k[1], k46 = k[2], k48 = k[3], k50 = k[4], k52 = k[5], k54 = k[6], k56 = k[7], k58 = k[8];
    const I half = static_cast<I>(D >> 1);
    // Columns j with left + j - 2 >= 0 and left + j + 2 < W, eight at a time.
    const std::uint32_t first = left >= 2 ? 0 : 2 - left;
    // The offset samples' constant: 32768 x the weights' sum, modulo 2^32.
    std::uint32_t weightSum = 0;
    static const std::uint32_t kCount[9] = {4, 4, 2, 4, 4, 2, 2, 2, 1};
    for (int n = 0; n < 9; ++n) weightSum += kCount[n] * std::uint32_t(std::int32_t(k[n]));
    const __m128i start = _mm_set1_epi32(static_cast<int>(std::uint32_t(D >> 1) + weightSum * 32768u));
    for (std::uint32_t i = i0; i < i1; ++i) {
        const std::int64_t y = std::int64_t(top) + i;
        const std::uint16_t* r[5];
        for (int dy = -2; dy <= 2; ++dy) r[dy + 2] = in[clampIndex(y + dy, H)];
        std::uint16_t* out = dst[i];
        auto one = [&](std::uint32_t j) {
            const std::int64_t c = std::int64_t(left) + j;
            std::uint32_t x[5];
            for (int dx = -2; dx <= 2; ++dx) x[dx + 2] = clampIndex(c + dx, W);
            auto row = [&](const std::uint16_t* p, I outer, I inner, I centre) {
                return outer * (I(p[x[0]]) + p[x[4]]) + inner * (I(p[x[1]]) + p[x[3]]) + centre * I(p[x[2]]);
            };
            const I a = half + row(r[0], k42, k44, k46) + row(r[4], k42, k44, k46) + row(r[1], k48, k50, k52) +
                        row(r[3], k48, k50, k52) + row(r[2], k54, k56, k58);
            const I q = sizeof(I) == 4 ? I(div.truncated(static_cast<std::int32_t>(a))) : a / I(D);
            out[j] = clip16(q);
        };
        std::uint32_t j = 0;
        for (; j < w && j < first; ++j) one(j);
        if (sizeof(I) == 4 && lanes) {
            for (; j + 8 <= w && std::uint64_t(left) + j + 10 <= W; j += 8) {
                const std::uint32_t c = left + j;
                simd::Sums s = simd::constant(0);
                using simd::load;
                for (int dx = -2; dx <= 2; ++dx) {
                    const int outer = dx == 0 ? k[2] : (dx == 1 || dx == -1) ? k[1] : k[0];
                    const int inner = dx == 0 ? k[5] : (dx == 1 || dx == -1) ? k[4] : k[3];
                    simd::add(s, load(r[0] + c + dx), load(r[4] + c + dx), simd::weights(outer, outer));
                    simd::add(s, load(r[1] + c + dx), load(r[3] + c + dx), simd::weights(inner, inner));
                }
                simd::add(s, load(r[2] + c - 2), load(r[2] + c + 2), simd::weights(k[6], k[6]));
                simd::add(s, load(r[2] + c - 1), load(r[2] + c + 1), simd::weights(k[7], k[7]));
                simd::add(s, load(r[2] + c), _mm_setzero_si128(), simd::weights(k[8], 0));
                simd::store(out + j, simd::clipTo16(div.truncated(_mm_add_epi32(s.lo, start)),
                                                    div.truncated(_mm_add_epi32(s.hi, start))));
            }
        }
        for (; j < w; ++j) one(j);
    }
}

}  // namespace

void CropResizeStage::filterPlane(const std::uint16_t* const* in, std::uint32_t W, std::uint32_t H,
                                  const std::int16_t* k, std::uint32_t D, std::uint32_t left, std::uint32_t top,
                                  std::uint32_t w, std::uint16_t* const* out, std::uint32_t first, std::uint32_t end,
                                  bool lanes) {
    // Each coefficient stands for 4, 2 or 1 neighbours (k42 ... k58).
    static const int kCount[9] = {4, 4, 2, 4, 4, 2, 2, 2, 1};
    std::int64_t S = 0;
    for (int n = 0; n < 9; ++n) S += kCount[n] * std::abs(std::int64_t(k[n]));
    const bool narrow = S * 65535 + (D >> 1) <= 2147483647;
    const UnsignedDivider div(D);
    if (narrow)
        filterRows<std::int32_t>(in, out, k, D, div, W, H, left, top, w, first, end, lanes);
    else
        filterRows<std::int64_t>(in, out, k, D, div, W, H, left, top, w, first, end, lanes);
}

void CropResizeStage::filterWindow(std::uint16_t** const* out, std::uint32_t left, std::uint32_t top,
                                   std::uint32_t w, std::uint32_t first, std::uint32_t end) const {
    for (unsigned pl = 0; pl < 3; ++pl)
        filterPlane(planes_[pl], width_, height_, record_->filter, record_->filterDivisor, left, top, w, out[pl],
                    first, end);
}

Result CropResizeStage::filterToOutput(std::uint32_t left, std::uint32_t top, std::uint32_t w, std::uint32_t h) {
    RecycledRows made(planes_, height_, !keepInput_, w, h);
    // Output row i reads input rows from top + i - 2 (row 0 above the image).
    std::vector<std::uint32_t> unread(h);
    for (std::uint32_t i = 0; i < h; ++i) unread[i] = top + i >= 2 ? top + i - 2 : 0;
    std::uint16_t** out[3] = {made.plane(0), made.plane(1), made.plane(2)};
    const Result r = made.fill(
        unread.data(), [] { return 0; },
        [&](int, std::uint32_t i0, std::uint32_t i1) {
            filterWindow(out, left, top, w, i0, i1);
            return kOk;
        });
    return r == kOk ? adoptMade(made, w, h) : giveUp(r);
}

Result CropResizeStage::giveUp(Result code) {
    dropInput();
    return code;
}

Result CropResizeStage::adoptMade(RecycledRows& made, std::uint32_t w, std::uint32_t h) {
    auto* out = new (std::nothrow) Rgb16;
    if (!out) return giveUp(kNoMemory);
    std::uint16_t*** planes = made.release();
    out->setWidth(w);
    out->setHeight(h);
    out->setRows(planes);
    adopt(out);
    return kOk;
}

// Whole picture.  Output sample (i, j) is the filtered input at (T + i, L + j);
// within two samples of the image's edge the filter takes the edge samples
// for the missing neighbours, so every output sample is written.
Result CropResizeStage::filterCrop() {
    if (isReady() != kOk) return kFailure;
    if (record_->filterDivisor == 0) return kFailure;
    const DevelopSize& s = *record_;
    if (std::uint64_t(s.cropLeft) + s.cropWidth > width_ || std::uint64_t(s.cropTop) + s.cropHeight > height_ ||
        s.cropWidth == 0 || s.cropHeight == 0)
        return kBadArgument;
    return filterToOutput(s.cropLeft, s.cropTop, s.cropWidth, s.cropHeight);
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
    for (std::uint32_t i = 0; i < s.cropHeight; ++i)
        for (unsigned pl = 0; pl < 3; ++pl)
            std::memcpy(out->plane(pl)[i], planes_[pl][s.cropTop + i] + s.cropLeft,
                        static_cast<size_t>(s.cropWidth) * sizeof(std::uint16_t));
    adopt(out);
    return kOk;
}

double CropResizeStage::phase() const {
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

Result CropResizeStage::resampleInto(std::uint32_t OW, std::uint32_t OH, const Tap* rows, double f, double sx) {
    const std::uint32_t H = height_;
    // unread[i]: the lowest input row that output rows i and below read.
    std::vector<std::uint32_t> unread(std::size_t(OH) + 1, H);
    for (std::uint32_t i = OH; i-- > 0;) unread[i] = std::min({unread[i + 1], rows[i].i0, rows[i].i1});
    // Input rows become output rows only when they hold an output row.
    RecycledRows made(planes_, H, !keepInput_ && OW <= width_, OW, OH);
    const Result r = made.plane(0) ? resample(made, OW, OH, rows, unread.data(), f, sx) : Result(kNoMemory);
    if (r != kOk) return giveUp(r);
    return adoptMade(made, OW, OH);
}

Result CropResizeStage::resample(RecycledRows& made, std::uint32_t OW, std::uint32_t OH, const Tap* rows,
                                 const std::uint32_t* unread, double f, double sx) const {
    std::vector<std::uint32_t> c0(OW + 1), c1(OW + 1);
    std::vector<double> fx(OW + 1), rest(OW + 1);  // fx and 1 - fx
    for (std::uint32_t j = 0; j < OW; ++j) {
        const Tap t = tapAt(f + j / sx, width_);
        c0[j] = t.i0;
        c1[j] = t.i1;
        fx[j] = t.frac;
        rest[j] = 1.0 - t.frac;
    }
    // The source columns the taps reach, and the largest weights' sum.
    std::uint32_t last = 0;
    double weights = 0;
    for (std::uint32_t j = 0; j < OW; ++j) {
        last = std::max(last, std::max(c0[j], c1[j]));
        weights = std::max(weights, std::fabs(rest[j]) + std::fabs(fx[j]));
    }
    std::uint16_t** const* planes = planes_;
    // The two source rows mixed once per column: V = gy x row0 + fy x row1,
    // the same products and sums the output samples take.
    auto row = [&] { return std::unique_ptr<double[]>(new (std::nothrow) double[std::size_t(last) + 2]); };
    auto wave = [&](std::unique_ptr<double[]>& V, std::uint32_t i0, std::uint32_t i1) -> Result {
        if (!V) return kNoMemory;
        for (unsigned pl = 0; pl < 3; ++pl) {
            std::uint16_t** P = planes[pl];
            std::uint16_t** dst = made.plane(pl);
            for (std::uint32_t i = i0; i < i1; ++i) {
                const Tap& r = rows[i];
                const double fy = r.frac, gy = 1.0 - fy;
                const std::uint16_t* p0 = P[r.i0];
                const std::uint16_t* p1 = P[r.i1];
                const __m128d vg = _mm_set1_pd(gy), vf = _mm_set1_pd(fy);
                std::uint32_t x = 0;
                for (; x + 2 <= last + 1; x += 2) {
                    const __m128d a = _mm_cvtepi32_pd(_mm_setr_epi32(p0[x], p0[x + 1], 0, 0));
                    const __m128d b = _mm_cvtepi32_pd(_mm_setr_epi32(p1[x], p1[x + 1], 0, 0));
                    _mm_storeu_pd(V.get() + x, _mm_add_pd(_mm_mul_pd(vg, a), _mm_mul_pd(vf, b)));
                }
                for (; x <= last; ++x) V[x] = gy * p0[x] + fy * p1[x];
                std::uint16_t* o = dst[i];
                const double* v = V.get();
                const __m128d halfOne = _mm_set1_pd(0.5);
                auto two = [&](std::uint32_t j) {
                    const __m128d a = _mm_loadh_pd(_mm_load_sd(v + c0[j]), v + c0[j + 1]);
                    const __m128d b = _mm_loadh_pd(_mm_load_sd(v + c1[j]), v + c1[j + 1]);
                    const __m128d sum = _mm_add_pd(_mm_add_pd(_mm_mul_pd(_mm_loadu_pd(&rest[j]), a),
                                                              _mm_mul_pd(_mm_loadu_pd(&fx[j]), b)),
                                                   halfOne);
                    return _mm_cvttpd_epi32(sum);  // truncated as the conversion to an integer does
                };
                // Eight at a time while every value provably fits the 32-bit conversion
                // (positions far outside the image weigh samples beyond it).
                const bool fits = weights * (std::fabs(gy) + std::fabs(fy)) * 65535.0 < 2147483000.0;
                std::uint32_t j = 0;
                for (; fits && j + 8 <= OW; j += 8) {
                    const __m128i lo = _mm_unpacklo_epi64(two(j), two(j + 2));
                    const __m128i hi = _mm_unpacklo_epi64(two(j + 4), two(j + 6));
                    simd::store(o + j, simd::clipTo16(lo, hi));
                }
                for (; j < OW; ++j) {
                    const double value = rest[j] * v[c0[j]] + fx[j] * v[c1[j]] + 0.5;
                    o[j] = clip16(static_cast<std::int64_t>(value));
                }
            }
        }
        return kOk;
    };
    return made.fill(unread, row, wave);
}

Result CropResizeStage::resize() {
    const Result in = acquireInput();
    if (in != kOk) return in;
    if (isReady() != kOk) return kFailure;
    const std::uint32_t OW = record_->outputWidth, OH = record_->outputHeight;
    if (OW == 0 || OH == 0) return kBadArgument;
    const std::uint32_t W = width_, H = height_;
    if (OW == W && OH == H && buildConfig().stages != Release::V40) return kOk;
    if (record_->phaseDenominator == 0) return kFailure;
    std::vector<Tap> rows(OH);
    const double sx = static_cast<double>(OW) / W, sy = static_cast<double>(OH) / H;
    const double f = phase();
    for (std::uint32_t i = 0; i < OH; ++i) rows[i] = tapAt(f + i / sy, H);
    return resampleInto(OW, OH, rows.data(), f, sx);
}

// --- one band ------------------------------------------------------------------

bool BandCropResizeStage::phaseUsable() const {
    return record_->bandRowMode != 1 || record_->phaseDenominator != 0;
}

std::uint32_t BandCropResizeStage::rowsKept() const {
    const DevelopSize& s = *record_;
    if (s.bandRowMode != 1) return s.cropHeight;
    if (verticalScale_ == 0.0 || s.phaseDenominator == 0) return 0;
    const double last = std::trunc(phase() + (static_cast<double>(s.outputHeight) + rowOffset_) / verticalScale_);
    const double rows = last - rowShift_ + 1;
    if (!(rows >= 1.0)) return 0;
    return rows >= 4294967295.0 ? 0xFFFFFFFFu : static_cast<std::uint32_t>(rows);
}

// The rows a band keeps include the row after the last output row's picture
// row, for the interpolation; the last band has no such row when the crop
// reaches the picture's bottom, and keeps the rows there are.
std::uint32_t BandCropResizeStage::rowsAvailable(std::uint32_t kept) const {
    const std::uint64_t end = std::uint64_t(record_->cropTop) + kept;
    return end == std::uint64_t(height_) + 1 ? kept - 1 : kept;
}

// The window's bottom is the band's kept rows; the window is kept two samples
// inside the image and the output is the window's size.
Result BandCropResizeStage::filterCrop() {
    const Result ready = isReady();
    if (ready != kOk) return ready;
    if (record_->filterDivisor == 0 || !phaseUsable()) return kFailure;
    const DevelopSize& s = *record_;
    const std::uint64_t W = width_, H = height_;
    const std::uint64_t L = s.cropLeft, T = s.cropTop;
    const std::uint32_t R = rowsAvailable(rowsKept());
    if (R == 0) return kBadArgument;
    if (L + s.cropWidth > W || T + R > H) return kBadArgument;
    const std::uint64_t x0 = std::max<std::uint64_t>(L, 2), y0 = std::max<std::uint64_t>(T, 2);
    const std::uint64_t x1 = std::min<std::uint64_t>(L + s.cropWidth, W >= 2 ? W - 2 : 0);
    const std::uint64_t y1 = std::min<std::uint64_t>(T + R, H >= 2 ? H - 2 : 0);
    if (x1 <= x0 || y1 <= y0) return kBadArgument;
    return filterToOutput(static_cast<std::uint32_t>(x0), static_cast<std::uint32_t>(y0),
                          static_cast<std::uint32_t>(x1 - x0), static_cast<std::uint32_t>(y1 - y0));
}

Result BandCropResizeStage::plainCrop() {
    const Result ready = isReady();
    if (ready != kOk) return ready;
    if (!phaseUsable()) return kFailure;
    const DevelopSize& s = *record_;
    const std::uint32_t R = rowsAvailable(rowsKept());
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
    if (OW == s.cropWidth && OH == s.cropHeight && buildConfig().stages != Release::V40) return kOk;
    if (s.cropWidth == 0 || s.phaseDenominator == 0) return kFailure;
    const std::uint32_t H = height_;
    const double f = phase();
    std::vector<Tap> rows(OH);
    for (std::uint32_t i = 0; i < OH; ++i) {
        const double Y = f + (static_cast<double>(i) + rowOffset_) / verticalScale_;
        const double whole = std::trunc(Y);
        const double shifted = whole - rowShift_;
        Tap& tap = rows[i];
        if (shifted < 0.0) {
            tap = {0, H > 1 ? 1u : 0u, 0.0};
        } else {
            tap = tapAt(shifted, H);
            // The weight is the position's fraction; at the last row both
            // lines are the same.
            tap.frac = Y - whole;
        }
    }
    return resampleInto(OW, OH, rows.data(), f, static_cast<double>(OW) / s.cropWidth);
}

}  // namespace rawdev
