// The toolkit's placement rules (EdgeLayout.h, OffsetLayout.h,
// AnchoredLayout.h, FractionLayout.h).
#include <algorithm>

#include "AnchoredLayout.h"
#include "EdgeLayout.h"
#include "FractionLayout.h"
#include "OffsetLayout.h"
#include "Wrapper.h"

namespace toolkit {

using framework::Point;
using framework::Rectangle;

namespace {

// The margin the layout takes into account; zero without a wrapper.
Point marginOf(framework::MarginWrapper* wrapper) { return wrapper ? wrapper->margin() : Point::zero; }

}  // namespace

// The x edges are inset by c_ on both sides. y1 is measured from the top for a_ >= 0 and from the
// bottom otherwise, and y2 from the top only for b_ > 0, so b_ = 0 means the bottom edge. Example:
// a_ = 0, b_ = 0 and d_ = 5 give top + 5 to bottom - 5.
void EdgeLayout::childRect(Rectangle& out, const Rectangle& r) {
    const int x1 = r.left + c_;
    const int x2 = r.right - c_;
    const int y1 = (a_ >= 0 ? r.top : r.bottom) + a_ + d_;
    const int y2 = (b_ > 0 ? r.top : r.bottom) + b_ - d_;
    out.set(x1, y1, x2, y2);
}

// These are the same rules turned on their side: a_ and b_ pick the left or right edge, c_ insets
// x and d_ insets y.
void OffsetLayout::childRect(Rectangle& out, const Rectangle& r) {
    const int x1 = (a_ >= 0 ? r.left : r.right) + a_ + c_;
    const int x2 = (b_ > 0 ? r.left : r.right) + b_ - c_;
    const int y1 = r.top + d_;
    const int y2 = r.bottom - d_;
    out.set(x1, y1, x2, y2);
}

void AnchoredLayout::childRect(Rectangle& out, const Rectangle& r) {
    const Point m = marginOf(margin_);
    const int x1 = (x_ >= 0 ? r.left : r.right) + x_ + inset_.x + m.x;
    const int y1 = (y_ >= 0 ? r.top : r.bottom) + y_ + inset_.y + m.y;
    const int limitX = r.right - inset_.x - m.x;
    const int limitY = r.bottom - inset_.y - m.y;
    // width_ > 0 is a fixed width capped at the inset limit, 0 stretches to the limit, and a
    // negative value ends that far left of the right edge. Example: right 300, x1 10 and width_
    // 400 give 300.
    int x2 = width_ > 0 ? std::min(x1 + width_, limitX) : width_ == 0 ? limitX : r.right + width_;
    int y2 = height_ > 0 ? std::min(y1 + height_, limitY) : height_ == 0 ? limitY : r.bottom + height_;
    // An empty or inverted span falls back to the rectangle's own edge.
    if (x2 <= x1) x2 = r.right;
    if (y2 <= y1) y2 = r.bottom;
    out.set(x1, y1, x2, y2);
}

void FractionLayout::childRect(Rectangle& out, const Rectangle& r) {
    const Point m = marginOf(margin_);
    int w = r.right - r.left;
    int h = r.bottom - r.top;
    int x0 = r.left;
    int y0 = r.top;
    if (margin_) {
        x0 += m.x;
        y0 += m.y;
        w = std::max(w - m.x, 0);
        h = std::max(h - m.y, 0);
    }
    // Every product and sum is kept as a 32-bit float before it is used.
    const float fw = static_cast<float>(w);
    const float fh = static_cast<float>(h);
    const volatile float nearX = (flags_ & kHalfX) ? fx_ + 0.5f : fx_;
    const volatile float nearY = (flags_ & kHalfY) ? fy_ + 0.5f : fy_;
    const volatile float px = fw * nearX;
    const volatile float sx = static_cast<float>(x0) + px;
    const volatile float py = fh * nearY;
    const volatile float sy = static_cast<float>(y0) + py;
    const volatile float spanX = fx_ + fw_;
    const volatile float spanY = fy_ + fh_;
    const volatile float farX = fw * spanX;
    const volatile float farY = fh * spanY;
    // The casts truncate toward zero. Example: width 200 at origin 0, fx_ 0.25 and fw_ 0.5 with no
    // inset give x1 50 and x2 150; every edge is kept at 0 or above.
    const int x1 = std::max(static_cast<int>(sx) + 2 * inset_.x, 0);
    const int y1 = std::max(static_cast<int>(sy) + 2 * inset_.y, 0);
    const int x2 = std::max(static_cast<int>(farX) - inset_.x, 0);
    const int y2 = std::max(static_cast<int>(farY) - inset_.y, 0);
    out.set(x1, y1, x2, y2);
}

}  // namespace toolkit
