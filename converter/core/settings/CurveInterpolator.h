// A curve through control points, as the tone curves use it: points are
// added one at a time and the curve answers its value at any x.  Owned by
// one `ToneCurve` (or a caller that makes one on its own); single-threaded.
#pragma once

#include <memory>

namespace converter {

class CurveInterpolator {
public:
    virtual ~CurveInterpolator() = default;
    // Adds the control point (x, y); a point the curve cannot take (its x is
    // held already) is ignored.
    virtual void addPoint(double x, double y) = 0;
    // The curve's value at x; 0 while the curve has too few points to have one.
    virtual double valueAt(double x) const = 0;
    // Removes every point.
    virtual void clear() = 0;
};

using CurveInterpolatorPtr = std::unique_ptr<CurveInterpolator>;

}  // namespace converter
