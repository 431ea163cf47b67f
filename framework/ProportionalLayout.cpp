/*
 * Maps the stored thousandths onto a container: each edge is that share of the container's width
 * or height, moved by its top-left corner.
 */
#include "ProportionalLayout.h"

#include <cstdint>

namespace framework {

namespace {
// Products in 64 bits: a large container times 1000 would overflow 32.
std::int32_t part(std::int32_t thousandths, std::int32_t size) {
    return static_cast<std::int32_t>(static_cast<std::int64_t>(thousandths) * size / 1000);
}
}  // namespace

void ProportionalLayout::childRect(Rectangle& out, const Rectangle& container) {
    const std::int32_t w = container.width();
    const std::int32_t h = container.height();
    // Example: share (250, 0, 750, 1000) in container (100, 50, 900, 450) gives (300, 50, 700,
    // 450), since the width is 800 and the height 400.
    out = Rectangle(container.left + part(share_.left, w), container.top + part(share_.top, h),
                    container.left + part(share_.right, w), container.top + part(share_.bottom, h));
}

}  // namespace framework
