// The blend of the two detail planes by chroma strength into the luma base.
#include <algorithm>

#include "DemosaicRows.h"

namespace rawdev {
namespace demosaic {

// The blend of the detail planes by chroma strength into the luma base L,
// and the luma's detail Y' around it.
void blendRow(const DemosaicPlan& p, const std::uint16_t* y, const std::uint16_t* cr, const std::uint16_t* cb,
              const std::uint16_t* a, const std::uint16_t* b, std::uint16_t* l, std::uint16_t* detail) {
    const std::uint32_t k = p.entry->blendLevel;
    // B x s + A x (k - s) + k/2 <= 65535 x k + k/2 < 2^32: unsigned 32 bits.
    std::uint32_t c = laneForms().blendRowLanes(p, y, cr, cb, a, b, l, detail);
    for (; c < p.w; ++c) {
        const std::uint32_t strength =
            std::uint32_t(absI(std::int32_t(cr[c]) - 32768)) + std::uint32_t(absI(std::int32_t(cb[c]) - 32768));
        const std::uint32_t s = std::min(k, std::min(65535u, strength));
        const std::uint32_t base = std::min(65535u, p.byBlend(b[c] * s + (k >> 1) + a[c] * (k - s)));
        l[c] = static_cast<std::uint16_t>(base);
        const std::int32_t Y = y[c], bs = static_cast<std::int32_t>(base);
        const std::int32_t d = bs < Y ? (Y - bs + 1) / 2 : (Y - bs - 1) / 2;
        detail[c] = static_cast<std::uint16_t>(clipI(d + 32768));
    }
}

}  // namespace demosaic
}  // namespace rawdev
