// The impulse filter: a pixel far enough from the mean of its neighbours
// becomes the median of itself and its four diagonal neighbours.
#include <cstring>
#include <new>
#include <vector>

#include "RowPieces.h"
#include "RowThreads.h"
#include "SharpenRows.h"

namespace rawdev {

using namespace sharpen;

namespace {

// Median of five values (a sorting network's middle output).
inline std::uint16_t median5of(std::uint16_t a, std::uint16_t b, std::uint16_t c, std::uint16_t d, std::uint16_t e) {
    auto sort2 = [](std::uint16_t& x, std::uint16_t& y) {
        const std::uint16_t lo = x < y ? x : y, hi = x < y ? y : x;
        x = lo;
        y = hi;
    };
    sort2(a, b);
    sort2(d, e);
    sort2(a, d);  // a: the smallest of a, b, d, e, out
    sort2(b, e);  // e: the largest of them, out
    sort2(b, c);
    sort2(c, d);
    sort2(b, c);
    return c;
}

}  // namespace

std::uint16_t SharpenStage::median5(std::uint32_t i, std::uint32_t j) const {
    std::uint16_t* const* Y = planes_[0];
    std::uint16_t v[5] = {Y[i][j], Y[i - 1][j - 1], Y[i - 1][j + 1], Y[i + 1][j - 1], Y[i + 1][j + 1]};
    for (int a = 1; a < 5; ++a)
        for (int b = a; b > 0 && v[b - 1] > v[b]; --b) {
            const std::uint16_t t = v[b];
            v[b] = v[b - 1];
            v[b - 1] = t;
        }
    return v[2];
}

Result SharpenStage::removeImpulses() { return filterImpulses(true); }

void SharpenStage::copyLevelToLuma() {
    std::uint16_t* const* from = level_->rowTable();
    std::uint16_t* const* to = planes_[0];
    const std::size_t bytes = std::size_t(width_) * 2;
    parallelRows(0, height_, [&](std::uint32_t i0, std::uint32_t i1) {
        for (std::uint32_t i = i0; i < i1; ++i) std::memcpy(to[i], from[i], bytes);
    });
}

Result SharpenStage::filterImpulses(bool copyLevel) {
    if (!entry_ || !image_ || !planes_ || !planes_[0] || width_ == 0 || height_ == 0) return kFailure;
    const SharpenEntry& e = *entry_;
    if (e.impulseMode > 3) return kBadArgument;
    delete level_;
    level_ = new (std::nothrow) WorkPlane16;
    if (!level_) return kNoMemory;
    Result r = level_->create(width_, height_);
    if (r != kOk) {
        delete level_;
        level_ = nullptr;
        return r;
    }

    std::uint16_t* const* Y = planes_[0];
    std::uint16_t** level = level_->rowTable();
    const std::uint32_t w = width_, h = height_;
    auto copyRows = [&](std::uint16_t* const* from, std::uint16_t* const* to) {
        parallelRows(0, h, [&](std::uint32_t i0, std::uint32_t i1) {
            for (std::uint32_t i = i0; i < i1; ++i) std::memcpy(to[i], from[i], std::size_t(w) * 2);
        });
    };
    if (e.impulseMode == 0) {
        copyRows(Y, level);
        return progressStep();
    }

    // The limit of every deviation 0-65535: I_k for the first k with c < D_(k+1), else I9.
    RowVector<std::uint16_t> limitOf;
    try {
        limitOf.resize(65536);
    } catch (const std::bad_alloc&) {
        return kNoMemory;
    }
    for (std::uint32_t c = 0; c < 65536; ++c) {
        std::uint16_t limit = e.impulseLimit[9];
        for (int k = 0; k < 9; ++k)
            if (c < e.deviation[k]) {
                limit = e.impulseLimit[k];
                break;
            }
        limitOf[c] = limit;
    }
    // The filtered plane's border stays 0: its first and last rows and columns.
    parallelPieces(0, h, 16, [&](std::uint32_t i0, std::uint32_t i1) {
        for (std::uint32_t i = i0; i < i1; ++i) {
            if (i == 0 || i + 1 >= h || w < 3) {
                std::memset(level[i], 0, std::size_t(w) * 2);
                continue;
            }
            level[i][0] = 0;
            level[i][w - 1] = 0;
            const std::uint16_t *up = Y[i - 1], *mid = Y[i], *down = Y[i + 1];
            std::uint16_t* out = level[i];
            std::uint32_t j = impulseLanes(e, up, mid, down, w, out);
            for (; j + 1 < w; ++j) {
                const int around =
                    up[j - 1] + up[j] + up[j + 1] + mid[j - 1] + mid[j + 1] + down[j - 1] + down[j] + down[j + 1];
                const int m = (around + 4) >> 3;
                const int c = mid[j] > m ? mid[j] - m : m - mid[j];
                out[j] =
                    c < limitOf[c] ? median5of(mid[j], up[j - 1], up[j + 1], down[j - 1], down[j + 1]) : mid[j];
            }
        }
    });
    r = progressStep();
    if (r != kOk) return r;

    if (e.impulseMode == 1) {
        // The filtered rows become plane 0; the old rows serve as the level plane.
        std::uint16_t** old = planes_[0];
        planes_[0] = level_->rowTable();
        level_->setRows(old);
    } else if (e.impulseMode == 3 && copyLevel) {
        copyRows(level, planes_[0]);
    }
    return kOk;
}

}  // namespace rawdev
