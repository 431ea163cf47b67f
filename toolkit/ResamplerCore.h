// The bilinear scaler behind RgbResampler (3 bytes a pixel) and ByteResampler
// (1 byte a pixel); private to those two.
//
// Destination column x of a picture scaled from sw to dw columns takes its
// value at source position ((2x + 1) sw - dw) / 2dw, pixel centres at whole
// numbers.  In integers: n = 2sw x + sw - dw, left column l = n / 2dw, right
// weight fr = n mod 2dw, left weight fl = 2dw - fr; rows alike with sh, dh,
// the upper row t, lower weight fb and upper weight ft.  Columns left of the
// first source pixel centre (lx of them) copy the first pixel, columns from
// the last centre on copy the last one; rows likewise.  Positions step by
// adding 2sw (2sh) and carrying, so no column costs a division for its place.
//
// Inside the picture four products weigh the corners over 4 dw dh; from
// dw dh = 2^21 on their sum would leave 32-bit signed range, so each row pair
// is first blended across (over dw, truncated) and then down (over 4dh).
// Every pixel of the scaled picture is computed from its own position alone,
// so any rectangle of it comes out as it does inside the whole.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>

namespace toolkit {
namespace resampling {

constexpr std::int64_t kSplitArea = std::int64_t{1} << 21;

inline std::int64_t min64(std::int64_t a, std::int64_t b) { return a < b ? a : b; }

template <int C>  // bytes a pixel
class Core {
public:
    Core(int dw, int dh, int sw, int sh, const std::uint8_t* source, std::ptrdiff_t stride)
        : dw_(dw), dh_(dh), sw_(sw), sh_(sh), source_(source), stride_(stride) {
        sw2_ = 2 * std::int64_t{sw};
        sh2_ = 2 * std::int64_t{sh};
        dw2_ = 2 * std::int64_t{dw};
        dh2_ = 2 * std::int64_t{dh};
        dh4_ = 4 * std::int64_t{dh};
        area_ = std::int64_t{dw} * dh;
        area2_ = 2 * area_;
        area4_ = 4 * area_;
        lx_ = sw > 0 ? static_cast<int>((std::int64_t{dw} + sw - 1) / sw2_) : 0;
        ly_ = sh > 0 ? static_cast<int>((std::int64_t{dh} + sh - 1) / sh2_) : 0;
    }

    int leadingColumns() const { return lx_; }
    int leadingRows() const { return ly_; }

    // Columns x to x + width - 1 and rows y to y + height - 1 of the scaled
    // picture, the first pixel at (dx, dy) of the destination rows.  The part
    // of the request outside the scaled picture is left out.
    void resample(int x, int y, int width, int height, std::uint8_t* destination, std::ptrdiff_t destinationStride,
                  int dx, int dy) const {
        if (dw_ < 1 || dh_ < 1 || sw_ < 1 || sh_ < 1 || !source_ || !destination) return;
        const int x0 = x < 0 ? 0 : x, y0 = y < 0 ? 0 : y;
        const std::int64_t x1 = min64(std::int64_t{x} + width, dw_), y1 = min64(std::int64_t{y} + height, dh_);
        if (x0 >= x1 || y0 >= y1) return;
        const int w = static_cast<int>(x1 - x0);
        auto out = [&](int row) {
            return destination + (std::int64_t{dy} + row - y) * destinationStride + (std::int64_t{dx} + x0 - x) * C;
        };
        const std::uint8_t* lastLead = nullptr;
        const std::uint8_t* lastTrail = nullptr;
        int row = y0;
        for (; row < y1 && row < ly_; ++row) {
            std::uint8_t* o = out(row);
            if (lastLead) std::memcpy(o, lastLead, std::size_t(w) * C);
            else horizontal(source_, x0, w, o);
            lastLead = o;
        }
        if (row >= y1) return;
        const std::int64_t m = std::int64_t{row} * sh2_ + sh_ - dh_;
        std::int64_t t = m / dh2_, fb = m % dh2_;
        for (; row < y1; ++row) {
            std::uint8_t* o = out(row);
            if (t >= sh_ - 1) {
                if (lastTrail) std::memcpy(o, lastTrail, std::size_t(w) * C);
                else horizontal(sourceRow(sh_ - 1), x0, w, o);
                lastTrail = o;
                continue;
            }
            if (fb == 0) horizontal(sourceRow(t), x0, w, o);
            else blend(sourceRow(t), sourceRow(t + 1), dh2_ - fb, fb, x0, w, o);
            fb += sh2_;
            if (fb >= dh2_) {
                t += fb / dh2_;
                fb %= dh2_;
            }
        }
    }

private:
    const std::uint8_t* sourceRow(std::int64_t r) const { return source_ + r * stride_; }

    // Walks destination columns from `x`: the source column and the weights.
    struct Columns {
        const Core& c;
        std::int64_t x;
        std::int64_t l = 0, fr = 0;
        bool inside = false;  // past the leading columns
        Columns(const Core& core, int first) : c(core), x(first) { place(); }
        void place() {
            if (x < c.lx_) return;
            const std::int64_t n = x * c.sw2_ + c.sw_ - c.dw_;
            l = n / c.dw2_;
            fr = n % c.dw2_;
            inside = true;
        }
        // 0 leading, 1 trailing, 2 between two source columns
        int kind() const { return !inside ? 0 : l >= c.sw_ - 1 ? 1 : 2; }
        void next() {
            ++x;
            if (!inside) {
                place();
                return;
            }
            fr += c.sw2_;
            if (fr >= c.dw2_) {
                l += fr / c.dw2_;
                fr %= c.dw2_;
            }
        }
    };

    const std::uint8_t* edgePixel(const std::uint8_t* row, int kind) const {
        return kind == 0 ? row : row + std::ptrdiff_t(sw_ - 1) * C;
    }

    void horizontal(const std::uint8_t* row, int x, int width, std::uint8_t* o) const {
        for (Columns col(*this, x); col.x < std::int64_t{x} + width; col.next(), o += C) {
            const int kind = col.kind();
            if (kind != 2) {
                std::memcpy(o, edgePixel(row, kind), C);
                continue;
            }
            const std::uint8_t* left = row + col.l * C;
            if (col.fr == 0) {
                std::memcpy(o, left, C);
                continue;
            }
            const std::int64_t fl = dw2_ - col.fr;
            for (int k = 0; k < C; ++k)
                o[k] = static_cast<std::uint8_t>((left[k] * fl + left[C + k] * col.fr + dw_) / dw2_);
        }
    }

    void blend(const std::uint8_t* upper, const std::uint8_t* lower, std::int64_t ft, std::int64_t fb, int x, int width,
               std::uint8_t* o) const {
        const bool split = area_ >= kSplitArea;
        for (Columns col(*this, x); col.x < std::int64_t{x} + width; col.next(), o += C) {
            const int kind = col.kind();
            if (kind != 2 || col.fr == 0) {
                const std::uint8_t* u = kind == 2 ? upper + col.l * C : edgePixel(upper, kind);
                const std::uint8_t* d = kind == 2 ? lower + col.l * C : edgePixel(lower, kind);
                for (int k = 0; k < C; ++k) o[k] = static_cast<std::uint8_t>((u[k] * ft + d[k] * fb + dh_) / dh2_);
                continue;
            }
            const std::uint8_t* tl = upper + col.l * C;
            const std::uint8_t* bl = lower + col.l * C;
            const std::int64_t fr = col.fr, fl = dw2_ - fr;
            if (!split) {
                // Within 32-bit signed range: 255 x 4 dw dh + 2 dw dh < 2^31.
                const std::int32_t wtl = std::int32_t(fl * ft), wtr = std::int32_t(fr * ft);
                const std::int32_t wbl = std::int32_t(fl * fb), wbr = std::int32_t(fr * fb);
                const std::int32_t half = std::int32_t(area2_), whole = std::int32_t(area4_);
                for (int k = 0; k < C; ++k)
                    o[k] = static_cast<std::uint8_t>(
                        (tl[k] * wtl + tl[C + k] * wtr + bl[k] * wbl + bl[C + k] * wbr + half) / whole);
            } else {
                for (int k = 0; k < C; ++k) {
                    const std::int64_t top = (tl[k] * fl + tl[C + k] * fr) / dw_;
                    const std::int64_t bottom = (bl[k] * fl + bl[C + k] * fr) / dw_;
                    o[k] = static_cast<std::uint8_t>((top * ft + bottom * fb + dh2_) / dh4_);
                }
            }
        }
    }

    int dw_, dh_, sw_, sh_;
    const std::uint8_t* source_;
    std::ptrdiff_t stride_;
    std::int64_t sw2_, sh2_, dw2_, dh2_, dh4_, area_, area2_, area4_;
    int lx_, ly_;
};

}  // namespace resampling
}  // namespace toolkit
