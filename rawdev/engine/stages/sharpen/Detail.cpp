// The detail: the weighted Laplacians of the level plane.
#include <cstring>
#include <new>

#include "RowThreads.h"
#include "SharpenRows.h"

namespace rawdev {

using namespace sharpen;

// Each row is zeroed first, so border rows, border columns and planes too small for the operators
// stay 0; b is 1 only when both modes sample at distance 1, else 2.
void SharpenStage::DetailRows::row(std::uint32_t i, std::int32_t* out) const {
    std::memset(out, 0, std::size_t(w) * 4);
    if (h <= 2 * b || w <= 2 * b || i < b || i + b >= h) return;
    const std::uint16_t* c = L[i];
    const std::uint16_t* a[4];
    const std::uint16_t* bb[4];
    for (int n = 0; n < 4; ++n) {
        a[n] = L[i + A.rows[n]] + A.cols[n];
        bb[n] = L[i + B.rows[n]] + B.cols[n];
    }
    // narrowLanes covers columns from b eight at a time and returns where the scalar loop resumes;
    // e.g. w = 21, b = 2: lanes 2..17, scalar column 18.
    std::uint32_t j = narrow ? narrowLanes(c, a, bb, out) : b;
    for (; j + b < w; ++j) {
        const std::int32_t lapA =
            quarterRounded(c[j], std::int32_t(a[0][j]) + a[1][j] + a[2][j] + a[3][j]);
        const std::int32_t lapB =
            quarterRounded(c[j], std::int32_t(bb[0][j]) + bb[1][j] + bb[2][j] + bb[3][j]);
        if (narrow) {
            const std::int32_t num = static_cast<std::int32_t>(tB) * lapB + static_cast<std::int32_t>(tA) * lapA;
            // Halves round away from zero by dividing the magnitude plus half; narrow keeps that
            // magnitude within 32 bits.
            out[j] = num < 0 ? -std::int32_t(div(static_cast<std::uint32_t>(-num) + half))
                             : std::int32_t(div(static_cast<std::uint32_t>(num) + half));
        } else {
            const i64 num = tB * lapB + tA * lapA;
            // E.g. tA = 1, tB = 2, lapA = 3, lapB = -5: num = -7, (-7 - 1) / 3 = -2.
            out[j] = static_cast<std::int32_t>((num + (num < 0 ? -i64(half) : i64(half))) / divisor);
        }
    }
}

Result SharpenStage::measureDetail() {
    if (!entry_ || !level_ || !level_->rows()) return kFailure;
    const SharpenEntry& e = *entry_;
    // A zero weight sum would be the divisor of every detail value.
    if (i64(e.weightA) + e.weightB == 0) return kFailure;
    delete detail_;
    detail_ = new (std::nothrow) Plane32;
    if (!detail_) return kNoMemory;
    const Result r = detail_->create(width_, height_);
    if (r != kOk) {
        delete detail_;
        // Reset so later steps, which test detail_, find no plane rather than one without rows.
        detail_ = nullptr;
        return r;
    }
    const DetailRows rows(e, level_->rowTable(), width_, height_);
    std::uint32_t** detail = detail_->rowTable();
    // Rows are independent and DetailRows only reads, so each thread writes just its own rows.
    parallelRows(0, height_, [&](std::uint32_t i0, std::uint32_t i1) {
        for (std::uint32_t i = i0; i < i1; ++i) rows.row(i, reinterpret_cast<std::int32_t*>(detail[i]));
    });
    return kOk;
}

}  // namespace rawdev
