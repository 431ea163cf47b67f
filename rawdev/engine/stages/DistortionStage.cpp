#include "DistortionStage.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <new>
#include <vector>

#include <emmintrin.h>

#include "ImageBuffer.h"
#include "RecycledRows.h"
#include "RowPieces.h"
#include "RowThreads.h"

namespace rawdev {

namespace {

// 16.16 value of a source position, rounded, limited to 32 bits.
std::int32_t toFixed(double v) {
    const double f = std::trunc(v * 65536.0 + 0.5);
    if (!(f > -2147483648.0)) return INT32_MIN;
    if (f > 2147483647.0) return INT32_MAX;
    return static_cast<std::int32_t>(f);
}

// 2^(a - b), the exponent taken as a 16-bit unsigned difference.
double powerOfTwo(std::uint16_t a, std::uint16_t b) {
    return std::ldexp(1.0, static_cast<std::uint16_t>(a - b));
}

}  // namespace

Result DistortionStage::setup(const void* parameters) {
    if (!parameters) return kFailure;
    params_ = static_cast<DistortionParams*>(const_cast<void*>(parameters));
    if (params_->step == 0) params_->step = 1;
    return kOk;
}

LensTerms DistortionStage::lensTerms() const {
    const DistortionParams& p = *params_;
    const std::uint16_t* L = p.lens;
    const std::uint32_t fW = p.fullSize.width, fH = p.fullSize.height;
    const std::uint32_t fcw = p.fullSize.cropWidth, fch = p.fullSize.cropHeight;
    LensTerms t;
    t.cx = (fW - fcw) / 2 + fW / 2;
    t.cy = fH + (2 * fH - fch) / 2;
    t.sX = static_cast<double>(fW) / p.width;
    t.sY = static_cast<double>(fH) / p.height;
    int k1 = 0, k2 = 0;
    switch (L[9]) {
        case 0: k1 = 1; k2 = 1; break;
        case 1: k1 = 1; k2 = -1; break;
        case 2: k1 = -1; k2 = 1; break;
        default: break;
    }
    const int A = L[8] == 1 ? -1 : 1;
    t.sigma1 = A * k1;
    t.sigma2 = A * k2;
    t.P0 = std::ldexp(1.0, L[17]);
    t.Px1 = powerOfTwo(L[12], L[16]);
    t.Py1 = powerOfTwo(L[11], L[15]);
    t.Px2 = powerOfTwo(L[14], L[16]);
    t.Py2 = powerOfTwo(L[13], L[15]);
    t.Px = std::ldexp(1.0, L[16]);
    t.Py = std::ldexp(1.0, L[15]);
    return t;
}

Result DistortionStage::computeMap() {
    if (!params_) return kBadArgument;
    if (params_->enabled == 0) return kOk;
    if (!params_->maps) return kFailure;
    if (!image_) {
        // Nothing to size the maps by: they stay unwritten, which is a failure.
        params_ = nullptr;
        return kFailure;
    }
    if (params_->width == 0 || params_->height == 0) return kFailure;
    const std::uint32_t w = image_->width(), h = image_->height();
    const LensTerms t = lensTerms();
    const std::uint16_t* L = params_->lens;
    const std::int64_t cx = t.cx, cy = t.cy;
    std::int32_t* const xmap = params_->maps;
    std::int32_t* const ymap = params_->maps + static_cast<size_t>(2) * h * w;
    parallelPieces(0, 2 * h, 16, [&](std::uint32_t i0, std::uint32_t i1) {
        for (std::uint32_t i = i0; i < i1; ++i) {
            const std::int64_t Y = static_cast<std::int64_t>(i * t.sY);
            const std::int64_t dy = std::llabs(Y - cy);
            for (std::uint32_t j = 0; j < w; ++j) {
                const std::int64_t X = static_cast<std::int64_t>(j * t.sX);
                const std::int64_t dx = std::llabs(X - cx);
                const std::uint32_t r2 = static_cast<std::uint32_t>(dx * dx + dy * dy);
                const double R = static_cast<double>(r2) * L[10] / t.P0;
                const double DX = dx * (t.sigma2 * L[5] * R * R / t.Px2 + t.sigma1 * L[3] * R / t.Px1 + L[7]) / t.Px;
                const double DY = dy * (t.sigma2 * L[4] * R * R / t.Py2 + t.sigma1 * L[2] * R / t.Py1 + L[6]) / t.Py;
                const double xs = X >= cx ? cx + DX : cx - DX;
                const double ys = Y >= cy ? cy + DY : cy - DY;
                const size_t at = static_cast<size_t>(i) * w + j;
                xmap[at] = toFixed(xs / t.sX);
                ymap[at] = toFixed(ys / t.sY);
            }
        }
    });
    return kOk;
}

Result DistortionStage::run() {
    if (!params_) return kBadArgument;
    if (params_->enabled == 0) return kOk;
    if (!params_->maps) return kFailure;
    const Result in = acquireInput();
    if (in != kOk) {
        params_ = nullptr;
        return in;
    }
    const std::uint32_t w = width_, h = height_;
    const std::uint32_t o = params_->bandRowOffset;
    const std::uint64_t mapRows = std::uint64_t(2) * params_->height;
    // The maps hold 2H rows of W values; never read past them.
    if (w > params_->width || std::uint64_t(o) + h > mapRows) return kFailure;

    const std::int32_t* const xmap = params_->maps;
    const std::int32_t* const ymap = params_->maps + static_cast<size_t>(mapRows) * w;
    const std::uint64_t bandShift = std::uint64_t(o) << 16;
    const std::int32_t lastX = static_cast<std::int32_t>(w - 1), lastY = static_cast<std::int32_t>(h - 1);
    // Where a pixel reads: its four source sites and the fractions of its
    // position (16.16), as the map gives them.
    struct Tap {
        std::int32_t x0, x1, y0, y1, fx, fy;
    };
    auto rowValue = [&](std::size_t at) {
        const std::uint32_t graw = static_cast<std::uint32_t>(ymap[at]);
        return static_cast<std::int32_t>(graw > bandShift ? graw - bandShift : 0);
    };
    auto tapOf = [&](std::size_t at) {
        const std::int32_t f = xmap[at];
        const std::int32_t g = rowValue(at);
        const std::int32_t fi = f >> 16, gi = g >> 16;
        Tap t;
        t.x0 = f < 0 ? 0 : std::min(fi, lastX);
        t.x1 = f < -65536 ? 0 : std::min(fi + 1, lastX);
        t.y0 = g < 0 ? 0 : std::min(gi, lastY);
        t.y1 = g < -65536 ? 0 : std::min(gi + 1, lastY);
        t.fx = f & 0xFFFF;
        t.fy = g & 0xFFFF;
        return t;
    };
    // The remap reads the planes as they are and writes new ones, which then
    // take the old ones' place: the same as remapping in place from a copy.
    // The new rows are made a piece at a time from the old rows no later
    // output row reads: unread[c] is the lowest source row that output rows
    // c and below read (a tap's y1 is never above its y0).
    std::vector<std::uint32_t> unread(h + 1, h);
    parallelPieces(0, h, 64, [&](std::uint32_t c0, std::uint32_t c1) {
        for (std::uint32_t c = c0; c < c1; ++c) {
            const std::size_t row = static_cast<std::size_t>(o + c) * w;
            std::int32_t least = lastY;
            for (std::uint32_t j = 0; j < w; ++j) {
                const std::int32_t g = rowValue(row + j);
                least = std::min(least, g < 0 ? 0 : g >> 16);  // the tap's y0
            }
            unread[c] = static_cast<std::uint32_t>(least);
        }
    });
    for (std::uint32_t c = h; c-- > 0;) unread[c] = std::min(unread[c], unread[c + 1]);
    RecycledRows made(planes_, h, true, w, h);
    std::uint16_t** out[3] = {made.plane(0), made.plane(1), made.plane(2)};
    const std::uint16_t* const* const* planes = planes_;
    auto remap = [&](std::uint32_t c0, std::uint32_t c1) {
        // Two pixels at a time in the two lanes of double vectors: the same
        // operations in the same order as the single pixel below.
        const __m128d scale = _mm_set1_pd(65536.0), one = _mm_set1_pd(1.0), half = _mm_set1_pd(0.5);
        for (std::uint32_t c = c0; c < c1; ++c) {
            const std::size_t row = static_cast<std::size_t>(o + c) * w;
            std::uint32_t j = 0;
            for (; j + 2 <= w; j += 2) {
                const Tap a = tapOf(row + j), b = tapOf(row + j + 1);
                const __m128d fx = _mm_div_pd(_mm_cvtepi32_pd(_mm_set_epi32(0, 0, b.fx, a.fx)), scale);
                const __m128d fy = _mm_div_pd(_mm_cvtepi32_pd(_mm_set_epi32(0, 0, b.fy, a.fy)), scale);
                const __m128d gx = _mm_sub_pd(one, fx), gy = _mm_sub_pd(one, fy);
                for (unsigned pl = 0; pl < 3; ++pl) {
                    const std::uint16_t* const* S = planes[pl];
                    auto pair = [&](std::int32_t ya, std::int32_t xa, std::int32_t yb, std::int32_t xb) {
                        return _mm_cvtepi32_pd(_mm_set_epi32(0, 0, S[yb][xb], S[ya][xa]));
                    };
                    const __m128d s01 = pair(a.y0, a.x1, b.y0, b.x1), s00 = pair(a.y0, a.x0, b.y0, b.x0);
                    const __m128d s11 = pair(a.y1, a.x1, b.y1, b.x1), s10 = pair(a.y1, a.x0, b.y1, b.x0);
                    const __m128d v =
                        _mm_add_pd(_mm_mul_pd(gy, _mm_add_pd(_mm_mul_pd(fx, s01), _mm_mul_pd(gx, s00))),
                                   _mm_mul_pd(fy, _mm_add_pd(_mm_mul_pd(fx, s11), _mm_mul_pd(gx, s10))));
                    const __m128i q = _mm_cvttpd_epi32(_mm_add_pd(v, half));
                    out[pl][c][j] = static_cast<std::uint16_t>(_mm_cvtsi128_si32(q));
                    out[pl][c][j + 1] = static_cast<std::uint16_t>(_mm_cvtsi128_si32(_mm_srli_si128(q, 4)));
                }
            }
            for (; j < w; ++j) {
                const Tap t = tapOf(row + j);
                const double fx = t.fx / 65536.0;
                const double fy = t.fy / 65536.0;
                // fx and fy lie in 0 .. 1: v + 0.5 in 0.5 .. 65535.5, whose
                // truncation is its conversion to an integer.
                for (unsigned pl = 0; pl < 3; ++pl) {
                    const std::uint16_t* const* S = planes[pl];
                    const double v = (1.0 - fy) * (fx * S[t.y0][t.x1] + (1.0 - fx) * S[t.y0][t.x0]) +
                                     fy * (fx * S[t.y1][t.x1] + (1.0 - fx) * S[t.y1][t.x0]);
                    out[pl][c][j] = static_cast<std::uint16_t>(static_cast<std::int32_t>(v + 0.5));
                }
            }
        }
    };
    const Result r = made.fill(
        unread.data(), [] { return 0; },
        [&](int, std::uint32_t c0, std::uint32_t c1) {
            remap(c0, c1);
            return kOk;
        });
    if (r != kOk) {
        // Rows of the planes are gone into the new ones: the image goes too.
        releaseImage();
        params_ = nullptr;
        return r;
    }
    std::uint16_t*** done = made.release();
    for (unsigned pl = 0; pl < 3; ++pl) {
        freeRowTable(planes_[pl], h);  // the rows not taken
        planes_[pl] = done[pl];
    }
    std::free(done);
    return kOk;
}

}  // namespace rawdev
