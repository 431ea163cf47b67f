/*
 * Applies a 3x3 colour matrix, with the white-balance, fine and sensitization gains folded into
 * it, to the mosaic in place. run checks every parameter record, optionally measures a grey
 * reference area to rewrite the white balance, then computeMatrix builds the integer coefficients
 * coef_ and divisor_. Without highlight mode 1 the matrix output is clipped straight into the
 * mosaic; in mode 1 unclipped results go to a 32-bit work plane, per-phase maxima are found and
 * values above a knee are compressed into 16 bits. matrixRows drives both paths over row ranges,
 * taking a 32-bit vector path when the sums fit.
 */
#include "MosaicColourStage.h"

#include <algorithm>
#include <limits>
#include <cstring>
#include <memory>
#include <new>
#include <vector>

#include "FastDivide.h"
#include "RowThreads.h"
#include "Simd16.h"

namespace rawdev {

namespace {

// Row and column indices of coef_.
enum { kRed = 0, kGreen = 1, kBlue = 2 };

// Scale rows by significant bits of the largest gain (14-20): s0, s1, s2, s3.
const std::int64_t kScaleRows[7][4] = {
    {256, 1, 1, 1}, {128, 2, 1, 1}, {64, 2, 1, 2}, {32, 4, 1, 2}, {16, 4, 2, 2}, {8, 4, 2, 4}, {4, 8, 2, 4},
};

// Counts significant bits: 0 gives 0, 65535 gives 16, 300000 gives 19.
int bitLength(std::uint64_t v) {
    int n = 0;
    while (v) {
        ++n;
        v >>= 1;
    }
    return n;
}

// Zero counts as positive, so quantise of 0 gives 0.
std::int64_t signOf(std::int64_t x) { return x < 0 ? -1 : 1; }

// (x + sign(x) s / 2) / s, truncating.
std::int64_t quantise(std::int64_t x, std::int64_t s) { return (x + signOf(x) * (s / 2)) / s; }

// Saturates rather than wraps when a 64-bit result leaves the 32-bit range.
std::int32_t toInt32(std::int64_t v) {
    if (v > std::numeric_limits<std::int32_t>::max()) return std::numeric_limits<std::int32_t>::max();
    if (v < std::numeric_limits<std::int32_t>::min()) return std::numeric_limits<std::int32_t>::min();
    return static_cast<std::int32_t>(v);
}

std::uint16_t clip16(std::int64_t v) { return v >= 65535 ? 65535 : v <= 0 ? 0 : static_cast<std::uint16_t>(v); }

}  // namespace

MosaicColourStage::~MosaicColourStage() { deleteWorkPlane(); }

void MosaicColourStage::deleteWorkPlane() {
    delete work_;
    work_ = nullptr;
}

Result MosaicColourStage::setup(const void* parameters) {
    params_ = static_cast<const MosaicColourParams*>(parameters);
    return params_ ? kOk : kBadArgument;
}

Result MosaicColourStage::run() {
    Result r = acquireInput();
    if (r != kOk) return r;
    const MosaicColourParams* p = params_;
    if (!p || !rows_ || !p->developRecord || !p->reference || !p->whiteBalance || !p->fineGains ||
        !p->sensitization || !p->matrixA || !p->matrixB || !p->highlight || !p->gainOutput)
        return kFailure;
    // The grey measurement rewrites whiteBalance, so it must run before computeMatrix reads it.
    if (p->reference->flag == 1 && (r = measureGrey()) != kOk) return r;
    if ((r = computeMatrix()) != kOk) return r;
    // Mode 1 needs the unclipped values to find the maxima; any other mode clips in one pass.
    if (p->highlight->mode == 1) {
        if ((r = applyMatrix()) != kOk) return r;
        r = compressHighlights();
    } else {
        r = applyMatrixClipped();
    }
    if (r != kOk) return r;
    // The work plane is freed only after success; after a failure it stays until the next
    // applyMatrix or the destructor.
    deleteWorkPlane();
    return kOk;
}

Result MosaicColourStage::measureGrey() {
    const Result in = acquireInput();
    if (in != kOk) return in;
    const MosaicColourParams* p = params_;
    if (!p || !p->reference || !p->developRecord || !p->whiteBalance || !p->matrixA) return kFailure;
    const std::int64_t W = width_, H = height_;
    const std::int64_t a = p->reference->size;
    const std::int64_t cx = p->reference->centreX, cy = p->reference->centreY;
    if (cx == 0 || cy == 0 || !(a < W - 1) || !(a / 2 < H - 1)) return kFailure;

    // An area that starts left of or above the mosaic lies outside it.
    const std::int64_t x0 = std::int64_t(p->developRecord->cropLeft) - a / 2 + cx;
    // Worked example: a = 64, cropTop 100, cy 40 give yy = 108 and y0 = 54, and the area spans a /
    // 2 = 32 rows to min(86, H).
    const std::int64_t yy = std::int64_t(p->developRecord->cropTop) - a / 2 + cy;
    if (x0 < 0 || yy < 0) return kBadArgument;
    const std::int64_t y0 = yy / 2;
    if (x0 > W || y0 > H) return kBadArgument;
    const std::int64_t x1 = std::min(x0 + a, W), y1 = std::min(y0 + a / 2, H);

    const ColourMatrix& A = *p->matrixA;
    const std::int64_t a0 = A.divisor;
    if (a0 == 0) return kBadArgument;
    // A1..A9 = k[0]..k[8], widened so that no sum can overflow.
    std::int64_t k[9];
    for (int i = 0; i < 9; ++i) k[i] = A.coef[i];
    std::uint64_t sum[4] = {0, 0, 0, 0}, count[4] = {0, 0, 0, 0};
    for (std::int64_t y = y0; y < y1; ++y) {
        const std::uint16_t* s = rows_[y];
        for (std::int64_t x = x0; x < x1; ++x) {
            // Position of x within its four-sample group, shifted by two on odd rows: x = 5 on row
            // 1 gives 3; the + 4 keeps a negative remainder in range, so x = 0 on row 1 gives 2.
            const int phase = int(((x - 2 * (y % 2)) % 4 + 4) % 4);
            // Sites whose neighbours would lie outside the row are not measured.
            std::int64_t acc;
            switch (phase) {
            case 0:
                if (x + 2 >= W) continue;
                acc = k[0] * s[x] + k[1] * s[x + 1] + k[2] * s[x + 2];
                break;
            case 1:
                if (x < 1 || x + 1 >= W) continue;
                acc = k[3] * s[x - 1] + k[4] * s[x] + k[5] * s[x + 1];
                break;
            case 2:
                if (x + 2 >= W) continue;
                acc = k[8] * s[x] + k[7] * s[x + 1] + k[6] * s[x + 2];
                break;
            default:
                if (x < 1 || x + 1 >= W) continue;
                acc = k[5] * s[x - 1] + k[4] * s[x] + k[3] * s[x + 1];
                break;
            }
            // Rounded division by the matrix divisor; each result is clipped to 0-65535 before it
            // is summed.
            const std::int64_t v = (acc + a0 / 2) / a0;
            sum[phase] += clip16(v);
            count[phase] += 1;
        }
    }
    std::uint64_t m[4];
    for (int i = 0; i < 4; ++i) {
        // Every phase needs at least one measured site, and a mean of 0 becomes 1 so the divisions
        // below cannot divide by zero.
        if (count[i] == 0) return kFailure;
        m[i] = (sum[i] + count[i] / 2) / count[i];
        if (m[i] == 0) m[i] = 1;
    }
    std::uint16_t* wb = p->whiteBalance;
    // t is the mean of the two green phases times the mean of the green gains wb[2] and wb[4];
    // wb[1] and wb[3] are set so that their phase mean times the gain comes near t. Example: means
    // {1000, 2000, 500, 2000} and green gains 1024 give t = 2048000, wb[1] = 2048, wb[3] = 4096.
    const std::uint64_t t = ((m[1] + m[3] + 1) / 2) * ((std::uint64_t(wb[2]) + wb[4] + 1) / 2);
    // Gains beyond 16 bits are limited to the largest one the record holds.
    wb[1] = static_cast<std::uint16_t>(std::min<std::uint64_t>((t + m[0] / 2) / m[0], 65535));
    wb[3] = static_cast<std::uint16_t>(std::min<std::uint64_t>((t + m[2] / 2) / m[2], 65535));
    if (p->customWhiteBalance)
        for (int i = 0; i < 5; ++i) p->customWhiteBalance[i] = wb[i];
    return kOk;
}

Result MosaicColourStage::computeMatrix() {
    const MosaicColourParams* p = params_;
    if (!p || !p->whiteBalance || !p->fineGains || !p->sensitization || !p->matrixA || !p->matrixB ||
        !p->gainOutput)
        return kFailure;
    const std::uint16_t* W = p->whiteBalance;
    const std::uint16_t* F = p->fineGains;
    const std::uint16_t* T = p->sensitization;
    // F[0] divides every fine gain below.
    if (F[0] == 0) return kBadArgument;

    std::uint64_t g[5];
    g[0] = std::uint64_t(W[0]) * T[0];
    for (int k = 1; k <= 4; ++k) g[k] = ((std::uint64_t(F[k]) * T[1]) / F[0]) * W[k];
    // A scale above 128 is brought to 128 by dividing every gain by q = g[0] >> 7, rounded; g[0] =
    // 1024 gives q = 8.
    if (g[0] > 128) {
        const std::uint64_t q = g[0] >> 7, h = q / 2;
        for (int k = 1; k <= 4; ++k) g[k] = (g[k] + h) / q;
        g[0] = 128;
    }
    // One green gain for both green sites: their rounded mean.
    const std::uint64_t gG = (g[2] + g[4] + 1) / 2;
    // gainOutput is written before the bit-length check, so it holds these gains even when the
    // stage then fails.
    for (int k = 0; k < 5; ++k) p->gainOutput[k] = static_cast<std::uint32_t>(std::min<std::uint64_t>(g[k], 0xFFFFFFFFu));

    // The largest gain picks the scale row; under 14 bits row 0 is used, over 20 bits is refused.
    // A largest gain of 300000 (19 bits) takes row 5: {8, 4, 2, 4}.
    const int n = bitLength(std::max({g[1], gG, g[3]}));
    if (n > 20) return kFailure;
    const std::int64_t* s = kScaleRows[std::max(n, 14) - 14];
    const std::int64_t s0 = s[0], s1 = s[1], s2 = s[2], s3 = s[3];

    const ColourMatrix& A = *p->matrixA;
    const ColourMatrix& B = *p->matrixB;
    // Each factor is divided, rounded, by its scale. A product above s0 is cut to s0, and the
    // quotient r then divides every coefficient as well: d = 1000 with s0 = 256 gives r = 3 and d
    // = 256.
    std::int64_t d = ((A.divisor + s1 / 2) / s1) * ((B.divisor + s2 / 2) / s2) * ((std::int64_t(g[0]) + s3 / 2) / s3);
    std::int64_t r = 1;
    if (d > s0) {
        r = d / s0;
        d = s0;
    }
    divisor_ = d;

    const std::int64_t gain[3] = {(std::int64_t(g[1]) + s3 / 2) / s3, (std::int64_t(gG) + s3 / 2) / s3,
                                  (std::int64_t(g[3]) + s3 / 2) / s3};
    for (int i = 0; i < 3; ++i)
        for (int j = 0; j < 3; ++j) {
            std::int64_t c = 0;
            for (int k = 0; k < 3; ++k) c += quantise(B.coef[3 * i + k], s2) * quantise(A.coef[3 * k + j], s1) * gain[k];
            // Rounded division by r, halves away from zero.
            coef_[i][j] = (c + signOf(c) * (r / 2)) / r;
        }
    return kOk;
}

// The matrix on the group of four samples at x of a mosaic row: red, green,
// blue, green on even rows and blue, green, red, green on odd ones.  I is the
// type of the sums, out the rounded division.
template <class I, class Out>
void matrixGroup(const I (&C)[3][3], Out out, const std::uint16_t* s, bool odd, std::uint32_t x, std::int32_t* v) {
    // Each output reads three samples of the group; the right half reads s[x + 4], so a group
    // needs x + 4 < width.
    if (!odd) {
        v[x] = out(C[kRed][kRed] * s[x] + C[kRed][kGreen] * s[x + 1] + C[kRed][kBlue] * s[x + 2]);
        v[x + 1] = out(C[kGreen][kRed] * s[x] + C[kGreen][kGreen] * s[x + 1] + C[kGreen][kBlue] * s[x + 2]);
        v[x + 2] = out(C[kBlue][kRed] * s[x + 4] + C[kBlue][kGreen] * s[x + 3] + C[kBlue][kBlue] * s[x + 2]);
        v[x + 3] = out(C[kGreen][kRed] * s[x + 4] + C[kGreen][kGreen] * s[x + 3] + C[kGreen][kBlue] * s[x + 2]);
    } else {
        v[x] = out(C[kBlue][kBlue] * s[x] + C[kBlue][kGreen] * s[x + 1] + C[kBlue][kRed] * s[x + 2]);
        v[x + 1] = out(C[kGreen][kBlue] * s[x] + C[kGreen][kGreen] * s[x + 1] + C[kGreen][kRed] * s[x + 2]);
        v[x + 2] = out(C[kRed][kRed] * s[x + 2] + C[kRed][kGreen] * s[x + 3] + C[kRed][kBlue] * s[x + 4]);
        v[x + 3] = out(C[kGreen][kRed] * s[x + 2] + C[kGreen][kGreen] * s[x + 3] + C[kGreen][kBlue] * s[x + 4]);
    }
}

// The whole row from group x on: groups while x + 4 < width, 0 beyond.
template <class I, class Out>
void matrixRow(const I (&C)[3][3], Out out, const std::uint16_t* s, bool odd, std::uint32_t width, std::int32_t* v,
               std::uint32_t x = 0) {
    // Width 10: groups at 0 and 4, then v[8] and v[9] become 0 because the group at 8 would read
    // s[12].
    for (; x + 4 < width; x += 4) matrixGroup(C, out, s, odd, x, v);
    for (; x < width; ++x) v[x] = 0;
}

// The matrix with its sums in 32 bits and coefficients within 16 bits:
// every output takes three of the samples one before to two after it, with
// coefficients that repeat every four samples; eight outputs at a time
// after the first group.
struct NarrowMatrix {
    std::int32_t c[3][3];
    std::int32_t half;
    const UnsignedDivider* byD;
    __m128i weights[2][2];  // [row parity][taps (-1, +2) or (0, +1)]
    __m128i start[2];       // half + 32768 x the lane's coefficients, modulo 2^32

    // Packs two 16-bit coefficients per 32-bit lane for each parity, one vector for the taps -1
    // and +2 and one for 0 and +1, and precomputes each lane's starting sum.
    NarrowMatrix(const std::int64_t (&C)[3][3], std::int64_t h, const UnsignedDivider& by) : half(std::int32_t(h)), byD(&by) {
        for (int i = 0; i < 3; ++i)
            for (int j = 0; j < 3; ++j) c[i][j] = std::int32_t(C[i][j]);
        // Coefficients by sample phase 0-3 for the offsets -1, 0, +1, +2.
        const std::int32_t even[4][4] = {{0, c[kRed][kRed], c[kRed][kGreen], c[kRed][kBlue]},
                                         {c[kGreen][kRed], c[kGreen][kGreen], c[kGreen][kBlue], 0},
                                         {0, c[kBlue][kBlue], c[kBlue][kGreen], c[kBlue][kRed]},
                                         {c[kGreen][kBlue], c[kGreen][kGreen], c[kGreen][kRed], 0}};
        const std::int32_t oddRow[4][4] = {{0, c[kBlue][kBlue], c[kBlue][kGreen], c[kBlue][kRed]},
                                           {c[kGreen][kBlue], c[kGreen][kGreen], c[kGreen][kRed], 0},
                                           {0, c[kRed][kRed], c[kRed][kGreen], c[kRed][kBlue]},
                                           {c[kGreen][kRed], c[kGreen][kGreen], c[kGreen][kBlue], 0}};
        for (int parity = 0; parity < 2; ++parity) {
            const std::int32_t(*k)[4] = parity ? oddRow : even;
            auto pair = [](std::int32_t a, std::int32_t b) {
                return static_cast<int>((std::uint32_t(b) << 16) | (std::uint32_t(a) & 0xFFFF));
            };
            weights[parity][0] = _mm_setr_epi32(pair(k[0][0], k[0][3]), pair(k[1][0], k[1][3]), pair(k[2][0], k[2][3]),
                                                pair(k[3][0], k[3][3]));
            weights[parity][1] = _mm_setr_epi32(pair(k[0][1], k[0][2]), pair(k[1][1], k[1][2]), pair(k[2][1], k[2][2]),
                                                pair(k[3][1], k[3][2]));
            std::uint32_t lane[4];
            for (int q = 0; q < 4; ++q)
                lane[q] = std::uint32_t(half) +
                          32768u * std::uint32_t(k[q][0] + k[q][1] + k[q][2] + k[q][3]);
            start[parity] = _mm_setr_epi32(int(lane[0]), int(lane[1]), int(lane[2]), int(lane[3]));
        }
    }

    void row(const std::uint16_t* s, bool odd, std::uint32_t width, std::int32_t* v) const {
        const UnsignedDivider& by = *byD;
        auto out = [&](std::int32_t sum) { return by.truncated(sum + half); };
        std::uint32_t x = 0;
        // The first group is done in scalar code because the vector loop reads s[x - 1].
        if (x + 4 < width) {
            matrixGroup(c, out, s, odd, 0, v);  // the first group reads no sample before it
            x = 4;
            const __m128i wA = weights[odd][0], wB = weights[odd][1], s0 = start[odd];
            // Eight outputs read up to s[x + 9], hence x + 10 <= width. Width 20: the vector loop
            // covers 4-11, matrixRow covers 12-15 and zeroes 16-19.
            for (; x + 10 <= width; x += 8) {
                simd::Sums t = {s0, s0};
                simd::add(t, simd::load(s + x - 1), simd::load(s + x + 2), wA);
                simd::add(t, simd::load(s + x), simd::load(s + x + 1), wB);
                _mm_storeu_si128(reinterpret_cast<__m128i*>(v + x), by.truncated(t.lo));
                _mm_storeu_si128(reinterpret_cast<__m128i*>(v + x + 4), by.truncated(t.hi));
            }
        }
        matrixRow(c, out, s, odd, width, v, x);
    }
};

template <class Sink>
Result MosaicColourStage::matrixRows(Sink sink) {
    // A zero divisor is refused before any row is touched.
    if (divisor_ == 0) return kBadArgument;
    const std::int64_t D = divisor_, half = D / 2;
    const auto& C = coef_;
    // Each sum has three terms of a coefficient times a 16-bit sample: 32-bit
    // sums and an exact multiplication for the division when they fit.
    std::int64_t largest = 0;
    for (const auto& row : C)
        for (std::int64_t c : row) largest = std::max(largest, c < 0 ? -c : c);
    // Narrow only when three coefficient-times-sample terms plus half fit a signed 32-bit sum and
    // D fits the 32-bit divider: a largest coefficient of 10000 gives about 1.97e9, which fits.
    const bool narrow =
        D > 0 && D <= 0xFFFFFFFFLL && largest <= 0x7FFFFFFF / 65535 && 3 * largest * 65535 + half <= 0x7FFFFFFF;
    // Without the narrow path the divider is built with 1 and never used.
    const UnsignedDivider byD(narrow ? static_cast<std::uint32_t>(D) : 1u);
    std::uint16_t* const* rows = rows_;
    const std::uint32_t width = width_, height = height_;
    return parallelRows(0, height, [&](std::uint32_t y0, std::uint32_t y1) {
        // Each worker owns its value buffer and NarrowMatrix, so threads share only read-only
        // data.
        std::vector<std::int32_t> values(width);
        std::int32_t* v = values.data();
        std::unique_ptr<NarrowMatrix> m(narrow ? new NarrowMatrix(C, half, byD) : nullptr);
        for (std::uint32_t y = y0; y < y1; ++y) {
            // The last row of an odd height, such as row 4 of 5, has no partner row and yields
            // zeros, which the sink still receives.
            if (y + 1 >= height && y % 2 == 0)
                std::fill(values.begin(), values.end(), 0);  // an odd last row
            else if (narrow)
                m->row(rows[y], y % 2 == 1, width, v);
            else
                matrixRow(C, [&](std::int64_t sum) { return toInt32((sum + half) / D); }, rows[y], y % 2 == 1, width, v);
            sink(y, v);
        }
    });
}

Result MosaicColourStage::applyMatrix() {
    if (divisor_ == 0) return kBadArgument;
    const Result in = acquireInput();
    if (in != kOk) return in;
    deleteWorkPlane();
    // Each call builds a fresh work plane; the previous one is freed just above.
    work_ = new (std::nothrow) Plane32;
    if (!work_) return kNoMemory;
    // Any create failure, a zero size included, is reported as kNoMemory.
    if (work_->create(width_, height_) != kOk) {
        deleteWorkPlane();
        return kNoMemory;
    }
    std::uint32_t* const* work = work_->rowTable();
    // The signed results are copied into the unsigned rows bit for bit; writeBack and findMaxima
    // read them back as signed.
    const std::size_t bytes = std::size_t(width_) * 4;
    return matrixRows([&](std::uint32_t y, const std::int32_t* v) { std::memcpy(work[y], v, bytes); });
}

// applyMatrix and clipToMosaic in one pass, each row through a row of its own.
Result MosaicColourStage::applyMatrixClipped() {
    if (divisor_ == 0) return kBadArgument;
    const Result in = acquireInput();
    if (in != kOk) return in;
    std::uint16_t* const* rows = rows_;
    const std::uint32_t width = width_;
    return matrixRows([&](std::uint32_t y, const std::int32_t* v) {
        std::uint16_t* s = rows[y];
        std::uint32_t x = 0;
        // Eight values at a time are clipped to 16 bits, then the tail is clipped one sample at a
        // time.
        for (; x + 8 <= width; x += 8)
            simd::store(s + x, simd::clipTo16(_mm_loadu_si128(reinterpret_cast<const __m128i*>(v + x)),
                                              _mm_loadu_si128(reinterpret_cast<const __m128i*>(v + x + 4))));
        for (; x < width; ++x) s[x] = clip16(v[x]);
    });
}

template <class Map>
Result MosaicColourStage::writeBack(Map map) {
    if (!work_ || !work_->rows() || !rows_) return kFailure;
    // Only the area both buffers cover is written.
    const std::uint32_t w = std::min(width_, work_->width()), h = std::min(height_, work_->height());
    std::uint32_t* const* work = work_->rowTable();
    std::uint16_t* const* rows = rows_;
    parallelRows(0, h, [&](std::uint32_t y0, std::uint32_t y1) {
        for (std::uint32_t y = y0; y < y1; ++y) {
            const std::uint32_t* v = work[y];
            std::uint16_t* s = rows[y];
            for (std::uint32_t x = 0; x < w; ++x) s[x] = map(static_cast<std::int32_t>(v[x]));
        }
    });
    return kOk;
}

Result MosaicColourStage::clipToMosaic() {
    return writeBack([](std::int64_t v) { return clip16(v); });
}

Result MosaicColourStage::findMaxima() {
    if (!work_ || !work_->rows() || width_ == 0 || height_ == 0) return kFailure;
    std::int32_t m[4] = {0, 0, 0, 0};
    auto take = [&](int i, std::uint32_t v) { m[i] = std::max(m[i], static_cast<std::int32_t>(v)); };
    // Row pairs only, and groups while x + 4 < width as in matrixRow, so zeroed tails and an odd
    // last row are not scanned; maxima start at 0, so negative values never count.
    for (std::uint32_t y = 0; y + 1 < height_; y += 2) {
        const std::uint32_t* o = work_->row(y);
        const std::uint32_t* u = work_->row(y + 1);
        for (std::uint32_t x = 0; x + 4 < width_; x += 4) {
            take(0, o[x]), take(0, u[x + 2]);
            take(1, o[x + 1]), take(1, u[x + 3]);
            take(2, o[x + 2]), take(2, u[x]);
            take(3, o[x + 3]), take(3, u[x + 1]);
        }
    }
    for (int i = 0; i < 4; ++i) maxima_[i] = m[i];
    return kOk;
}

Result MosaicColourStage::compressHighlights() {
    if (!params_ || !params_->highlight) return kFailure;
    const Result r = findMaxima();
    if (r != kOk) return r;
    const std::int64_t a = *std::max_element(maxima_, maxima_ + 4);
    const std::int64_t k = params_->highlight->knee, c = params_->highlight->slopeBase,
                       f = params_->highlight->slopeLimit;
    if (c == 0 || a == k) return kBadArgument;
    // When no value exceeds 65535, plain clipping suffices.
    if (a <= 65535) return clipToMosaic();
    // All in 64 bits: the work plane holds values up to 2^31.
    std::int64_t s = ((65535 - k) * c) / (a - k);
    s = std::min(s, f);
    if (s > c) return kBadArgument;
    const std::int64_t b = ((c - s) * k + c / 2) / c;
    if (b < 0) return kBadArgument;
    return writeBack([&](std::int64_t v) -> std::uint16_t {
        // Values at or below the knee pass unchanged and negative ones become 0.
        if (v > k) return clip16(b + v * s / c);
        return v < 0 ? 0 : static_cast<std::uint16_t>(v);
    });
}

}  // namespace rawdev
