// The vertical twin of EdgeLayout (EdgeLayout.h): a band down the container,
// inset by d at the top and bottom, from (a from its edge) + c across to
// (b from its edge) - c.  A counted object; user-interface thread only.
#pragma once

#include "Layout.h"

namespace toolkit {

class OffsetLayout : public framework::Layout {
public:
    OffsetLayout(int a, int b, int c = 0, int d = 0) : a_(a), b_(b), c_(c), d_(d) {}
    void childRect(framework::Rectangle& out, const framework::Rectangle& container) override;

private:
    int a_, b_, c_, d_;
};

}  // namespace toolkit
