// A child at a fixed position from a chosen edge (a negative x or y counts
// from the right or bottom), with a fixed width and height (0 reaches the far
// edge, a negative one stops that far short of it), inset by the inset point
// and by the margin of an optional margin wrapper (read on every layout, not
// counted: it outlives the layout).  A counted object; user-interface thread.
#pragma once

#include "Layout.h"
#include "Point.h"

namespace framework {
class MarginWrapper;
}

namespace toolkit {

class AnchoredLayout : public framework::Layout {
public:
    AnchoredLayout(int x, int y, int width, int height, framework::MarginWrapper* margin = nullptr,
                   framework::Point inset = framework::Point::zero)
        : x_(x), y_(y), width_(width), height_(height), margin_(margin), inset_(inset) {}

    // Replaces the position.
    void setPosition(framework::Point p) {
        x_ = p.x;
        y_ = p.y;
    }
    void childRect(framework::Rectangle& out, const framework::Rectangle& container) override;

private:
    int x_, y_, width_, height_;
    framework::MarginWrapper* margin_;
    framework::Point inset_;
};

}  // namespace toolkit
