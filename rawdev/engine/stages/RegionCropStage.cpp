#include "RegionCropStage.h"

#include <algorithm>
#include <cstring>
#include <new>

namespace rawdev {

RegionCropStage::RegionCropStage() { std::memset(&params_, 0, sizeof params_); }

Result RegionCropStage::setup(const void* parameters) {
    if (parameters) std::memcpy(&params_, parameters, offsetof(RegionParams, cutLeft));
    return kOk;
}

Result RegionCropStage::computeGeometry(RegionParams* block) {
    if (!block || !block->output) return kBadArgument;
    const DevelopSize& size = block->size;
    // Sums are taken in 64 bits so that no check can wrap.
    using u64 = std::uint64_t;
    const u64 W = size.width, H = size.height;
    const u64 cl = size.cropLeft, ct = size.cropTop, cw = size.cropWidth, ch = size.cropHeight;
    const u64 rx = block->regionX, ry = block->regionY;
    const u64 rw = block->regionWidth, rh = block->regionHeight;
    const u64 wantCols = block->marginColumns, wantRows = block->marginRows;

    // Columns: the region's first column aligned down to the pattern.
    const u64 m = (rx + cl) % 4;
    const u64 X = cl + rx - m;
    const u64 L = std::min(wantCols, X);
    // Rows: mosaic rows, aligned down to an even row.
    const u64 Y2 = (ry + ct) / 2;
    const u64 p = Y2 % 2;
    const u64 Ya = Y2 - p;
    const u64 T = std::min(wantRows, Ya);
    const u64 n = (rh + 1) / 2 + p;

    // Right and bottom margins, cut back near the mosaic's end; a difference
    // that would fall below zero counts as zero.
    u64 R = wantCols;
    if (rw + wantCols + rx + cl > W) R = std::max(W > cw + cl ? W - cw - cl : 0, cl);
    u64 B = wantRows;
    if (n + wantRows + Ya > H) {
        B = 2 * H > ch + ct ? (2 * H - ch - ct) / 2 : 0;
        if (2 * B < ct) B = (ct + 1) / 2;
    }

    block->marginColumns = static_cast<std::uint32_t>(L);
    block->marginRows = static_cast<std::uint32_t>(T);

    const u64 w = m + R + L + rw;
    const u64 h = n + B + T;
    const u64 X0 = cl + rx - m - L;
    const u64 Y0 = Ya - T;
    if (rw == 0 || rh == 0 || X0 + w > W || Y0 + h > H || rx + rw > cw || ry + rh > ch) return kRegionMismatch;

    // Every value below fits 32 bits: the checks above bound them by W and H.
    DevelopSize& out = *block->output;
    out.width = static_cast<std::uint32_t>(w);
    out.height = static_cast<std::uint32_t>(h);
    out.cropLeft = static_cast<std::uint32_t>(L + m);
    out.cropTop = static_cast<std::uint32_t>(ry + ct - 2 * Y0);
    out.cropWidth = out.outputWidth = static_cast<std::uint32_t>(rw);
    out.cropHeight = out.outputHeight = static_cast<std::uint32_t>(rh);
    std::memcpy(reinterpret_cast<unsigned char*>(&out) + 32, reinterpret_cast<const unsigned char*>(&size) + 32,
                106 - 32);
    // The region's place in the whole picture moves on from what the output
    // record already holds: its callers start the record from a size record
    // (the full development's, or in the 4.0 builds' region cut the caller's
    // own), so running the geometry twice on one record moves it twice.
    out.regionShiftX = static_cast<std::int32_t>(static_cast<std::uint32_t>(out.regionShiftX) - static_cast<std::uint32_t>(m));
    out.regionShiftY = static_cast<std::int32_t>(static_cast<std::uint32_t>(out.regionShiftY) - static_cast<std::uint32_t>(p));
    out.regionX = static_cast<std::int32_t>(static_cast<std::uint32_t>(out.regionX) + static_cast<std::uint32_t>(rx));
    out.regionY = static_cast<std::int32_t>(static_cast<std::uint32_t>(out.regionY) + static_cast<std::uint32_t>(ry));
    out.regionWidth = static_cast<std::uint32_t>(rw);
    out.regionHeight = static_cast<std::uint32_t>(rh);

    block->cutLeft = static_cast<std::uint32_t>(X0);
    block->cutTop = static_cast<std::uint32_t>(Y0);
    return kOk;
}

Result RegionCropStage::run() {
    if (acquireInput() != kOk || !params_.output || !image_) return kFailure;
    const Result g = computeGeometry(&params_);
    if (g != kOk) return g;
    const DevelopSize& out = *params_.output;
    const std::uint32_t w = out.width, h = out.height;
    const std::uint32_t X0 = params_.cutLeft, Y0 = params_.cutTop;
    // The image may differ from the size record it was described by.
    if (std::uint64_t(X0) + w > width_ || std::uint64_t(Y0) + h > height_) return kRegionMismatch;

    Plane16* cut = new (std::nothrow) Plane16;
    if (!cut) return kNoMemory;
    const Result c = cut->create(w, h);
    if (c != kOk || !cut->rows()) {
        delete cut;
        return c != kOk ? c : Result(kFailure);
    }
    for (std::uint32_t i = 0; i < h; ++i)
        std::memcpy(cut->row(i), rows_[Y0 + i] + X0, static_cast<size_t>(w) * sizeof(std::uint16_t));
    releaseImage();
    setImage(cut);
    return kOk;
}

}  // namespace rawdev
