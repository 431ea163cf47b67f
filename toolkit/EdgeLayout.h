// Placement rules for a child inside its composite's rectangle, each a
// framework Layout with values fixed at construction.  An offset v counts
// from the near edge (left or top) when it is zero or positive and from the
// far edge when it is negative; the second offset of EdgeLayout and
// OffsetLayout counts from the near edge only when positive, so that 0 means
// the far edge.  Counted objects; user-interface thread only.
#pragma once

#include "Layout.h"

namespace toolkit {

// A horizontal band across the container, inset by c on the left and right:
// from (a from its edge) + d down to (b from its edge) - d.
class EdgeLayout : public framework::Layout {
public:
    EdgeLayout(int a, int b, int c = 0, int d = 0) : a_(a), b_(b), c_(c), d_(d) {}
    void childRect(framework::Rectangle& out, const framework::Rectangle& container) override;

private:
    int a_, b_, c_, d_;
};

}  // namespace toolkit
