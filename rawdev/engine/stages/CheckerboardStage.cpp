/*
 * Expands the mosaic into a plane twice as tall, filled over parallel row ranges, then swaps that
 * plane in for the input.
 */
#include "CheckerboardStage.h"

#include <new>

#include "RowThreads.h"

namespace rawdev {

Result CheckerboardStage::run() {
    if (acquireInput() != kOk) return kFailure;
    const std::uint32_t w = width_;
    const std::uint32_t h = height_;
    // Keeps 2 x h within 32 bits.
    if (h > 0x7FFFFFFFu) return kFailure;

    auto* out = new (std::nothrow) Plane16;
    if (!out) return kNoMemory;
    const Result r = out->create(w, 2 * h, kKindMosaic);
    if (r != kOk) {
        delete out;
        return r;
    }
    std::uint16_t* const* rows = rows_;
    parallelRows(0, h, [&](std::uint32_t i0, std::uint32_t i1) {
        for (std::uint32_t i = i0; i < i1; ++i) {
            const std::uint16_t* in = rows[i];
            std::uint16_t* even = out->row(2 * i);
            std::uint16_t* odd = out->row(2 * i + 1);
            for (std::uint32_t j = 0; j < w; j += 2) {
                even[j] = in[j];
                odd[j] = 0;
                // With w = 5, the last pass has j = 4 and no column 5 to copy.
                if (j + 1 < w) {
                    even[j + 1] = 0;
                    odd[j + 1] = in[j + 1];
                }
            }
        }
    });
    // The input is released only after the copy, which reads it through rows_.
    releaseImage();
    setImage(out);
    rows_ = out->rowTable();
    return kOk;
}

}  // namespace rawdev
