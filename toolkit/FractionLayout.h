// A child placed by fractions of its container, computed in 32-bit floats
// with every step stored as a float and truncated toward zero, as the views'
// numbers were made: the near edges take the container's offset (moved by an
// optional margin wrapper's margin), 0.5 more of the fraction when a flag
// asks for it, and twice the inset; the far edges are fractions of the width
// and height alone, less the inset once.  Every edge is at least 0.
// A counted object; user-interface thread only.
#pragma once

#include "Layout.h"
#include "Point.h"

namespace framework {
class MarginWrapper;
}

namespace toolkit {

class FractionLayout : public framework::Layout {
public:
    enum Flags : int {
        kHalfX = 1,  // the near x edge at fx + 0.5
        kHalfY = 2,  // the near y edge at fy + 0.5
    };

    FractionLayout(float fx, float fy, float fw, float fh, framework::MarginWrapper* margin = nullptr, int flags = 0,
                   framework::Point inset = framework::Point::zero)
        : fx_(fx), fy_(fy), fw_(fw), fh_(fh), margin_(margin), flags_(flags), inset_(inset) {}

    void childRect(framework::Rectangle& out, const framework::Rectangle& container) override;

private:
    float fx_, fy_, fw_, fh_;
    framework::MarginWrapper* margin_;
    int flags_;
    framework::Point inset_;
};

}  // namespace toolkit
