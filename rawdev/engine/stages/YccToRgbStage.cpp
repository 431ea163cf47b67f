/*
 * Converts the Y, Cr and Cb planes of a luma/chroma image to R, G and B in place with the JFIF
 * full-range coefficients, with Cr and Cb centred on 32768, working through rows in pieces from
 * parallelPieces.
 */
#include "YccToRgbStage.h"

#include "RowPieces.h"
#include "RowThreads.h"

namespace rawdev {

namespace {

// Clamps before rounding half up, so the cast never sees an out-of-range value: 70000 gives 65535,
// -3 gives 0 and 1.5 gives 2.
std::uint16_t toSample(double v) {
    if (v > 65535.0) return 65535;
    if (v < 0.0) return 0;
    return static_cast<std::uint16_t>(v + 0.5);
}

}  // namespace

Result YccToRgbStage::run() {
    const Result r = acquireInput();
    if (r != kOk) return r;
    if (image_->kind() != kKindYcc) return kFailure;
    std::uint16_t** const py = planes_[0];
    std::uint16_t** const pcr = planes_[1];
    std::uint16_t** const pcb = planes_[2];
    const std::uint32_t width = width_;
    parallelPieces(0, height_, 16, [&](std::uint32_t y0, std::uint32_t y1) {
        for (std::uint32_t y = y0; y < y1; ++y) {
            std::uint16_t* ry = py[y];
            std::uint16_t* rcr = pcr[y];
            std::uint16_t* rcb = pcb[y];
            for (std::uint32_t x = 0; x < width; ++x) {
                const double lum = ry[x];
                const double cr = static_cast<double>(rcr[x]) - 32768.0;
                const double cb = static_cast<double>(rcb[x]) - 32768.0;
                // Y, Cr and Cb are already held in locals, so writing R over Y leaves the G and B
                // sums unchanged. For example, Y 30000 with Cr 33768 gives R 31402.
                ry[x] = toSample(lum + 1.402 * cr);
                rcr[x] = toSample(lum - 0.71414 * cr - 0.34414 * cb);
                rcb[x] = toSample(lum + 1.772 * cb);
            }
        }
    });
    return kOk;
}

}  // namespace rawdev
