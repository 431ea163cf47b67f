// The filter sets' rows with 64-bit sums, for the sets whose sums may not fit
// 32 bits.
#include "DemosaicRows.h"

namespace rawdev {
namespace demosaic {

// Two passes of a symmetric 13-tap filter: the vertical one weighs base rows b[0] .. b[12] into T,
// and the horizontal one weighs T into out. The vertical quotient is (d/2 + 2 x sum) / d,
// truncated toward zero. A null b leaves T all zero, so out's inner columns get only (d/2) / d.
void filterRow64(const DemosaicPlan& p, const DemosaicPlan::Filter& f, const std::uint16_t* const* b,
                 std::int64_t* T, std::uint16_t* out) {
    using I = std::int64_t;
    const std::uint32_t w = p.w;
    const I d = f.set->divisor;
    const std::int16_t* k = f.set->coeff;
    const I k0 = k[0], k1 = k[1], k2 = k[2], k3 = k[3], k4 = k[4], k5 = k[5], k6 = k[6];
    if (b) {
        for (std::uint32_t x = 0; x < w; ++x) {
            const I acc = k6 * I(b[6][x]) + k0 * (I(b[0][x]) + b[12][x]) + k1 * (I(b[1][x]) + b[11][x]) +
                          k2 * (I(b[2][x]) + b[10][x]) + k3 * (I(b[3][x]) + b[9][x]) + k4 * (I(b[4][x]) + b[8][x]) +
                          k5 * (I(b[5][x]) + b[7][x]);
            T[x] = static_cast<std::int32_t>(((d >> 1) + 2 * acc) / d);  // kept to 32 bits, as the plane holds it
        }
    } else {
        for (std::uint32_t x = 0; x < w; ++x) T[x] = 0;
    }
    // The horizontal window reaches six columns to each side, so the first six columns get no sum
    // and are set to 0.
    for (std::uint32_t x = 0; x < w && x < 6; ++x) out[x] = 0;
    // Runs over x = 6 .. w-7: for w = 20 that is 6 .. 13, and for w <= 12 it runs not at all.
    for (std::uint32_t x = 6; x + 6 < w; ++x) {
        const I acc = (d >> 1) + k6 * T[x] + k0 * (T[x - 6] + T[x + 6]) + k1 * (T[x - 5] + T[x + 5]) +
                      k2 * (T[x - 4] + T[x + 4]) + k3 * (T[x - 3] + T[x + 3]) + k4 * (T[x - 2] + T[x + 2]) +
                      k5 * (T[x - 1] + T[x + 1]);
        out[x] = static_cast<std::uint16_t>(clipI<I>(acc / d));
    }
    // For w = 20 this zeroes columns 14 .. 19. For w <= 6 it starts at 6 and writes nothing, since
    // the first loop already covered every column.
    for (std::uint32_t x = w > 6 ? w - 6 : 6; x < w; ++x) out[x] = 0;
}

}  // namespace demosaic
}  // namespace rawdev
