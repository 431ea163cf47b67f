/*
 * Points the raster at three caller-owned planes of 16-bit rows without copying them.
 */
#include "Rgb48Raster.h"

namespace rawdev {

void Rgb48Raster::clear() {
    width = height = 0;
    rows[0] = rows[1] = rows[2] = nullptr;
    stride = 0;
    owned = 0;
    layout = 0;
}

Status Rgb48Raster::attach(std::uint16_t** const planes[3], std::int32_t w, std::int32_t h, int flag) {
    // Six bytes per pixel (three 16-bit samples), so the stride must fit 32 bits.
    if (w <= 0 || h <= 0 || std::uint64_t(w) * 6 > 0xFFFFFFFFu) return kStatusBadArgument;
    // Attaching needs a cleared raster; a nonzero flag is refused.
    if (rows[0] || rows[1] || rows[2] || flag != 0) return kStatusBadState;
    if (!planes || !planes[0] || !planes[1] || !planes[2]) return kStatusBadArgument;
    for (int c = 0; c < 3; ++c) rows[c] = planes[c];
    width = w;
    height = h;
    stride = std::uint32_t(w) * 6;
    owned = 0;
    layout = 1;
    return kStatusOk;
}

}  // namespace rawdev
