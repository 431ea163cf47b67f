// A layout that places its child at a fixed share of the container: a
// rectangle in thousandths of the container's width and height, so
// (0, 0, 1000, 1000) fills it.  A counted object; user-interface thread only.
#pragma once

#include "Layout.h"

namespace framework {

class ProportionalLayout : public Layout {
public:
    explicit ProportionalLayout(const Rectangle& thousandths) : share_(thousandths) {}

    // (left*W/1000, top*H/1000, right*W/1000, bottom*H/1000), each truncated
    // toward zero, moved by the container's top-left corner.
    void childRect(Rectangle& out, const Rectangle& container) override;

    const Rectangle& share() const { return share_; }

private:
    Rectangle share_;
};

}  // namespace framework
