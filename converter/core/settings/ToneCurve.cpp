#include "ToneCurve.h"

#include <cmath>

#include "NewtonCurve.h"
#include "SplineCurve.h"

namespace converter {

ToneCurve::ToneCurve(const CurveFrame& frame, int interpolation)
    : frame_(frame), interpolator_(makeInterpolator(interpolation)) {}

CurveInterpolatorPtr ToneCurve::makeInterpolator(int interpolation) {
    if (interpolation != kSpline) return std::make_unique<NewtonCurve>();
    return std::make_unique<SplineCurve>(SplineCurve::kNaturalSlope, SplineCurve::kNaturalSlope);
}

void ToneCurve::feed(CurveInterpolator& interpolator, const Point& p) const {
    interpolator.addPoint(p.x - frame_.originX, frame_.originY - p.y);
}

bool ToneCurve::addPoint(std::int32_t x, std::int32_t y) {
    for (int i = 0; i < points_.count(); ++i)
        if (points_.at(i).x == x) return false;
    const Point p{x, y};
    const int index = points_.append(p);
    try {
        feed(*interpolator_, p);
    } catch (...) {
        points_.removeAt(index);  // the list and the interpolator hold the same points
        throw;
    }
    return true;
}

void ToneCurve::clear() {
    points_.clear();
    interpolator_->clear();
}

std::int32_t ToneCurve::valueAt(std::int32_t x) const {
    // The row from the top, truncated towards zero and held inside the frame
    // while still a double: the curve may run far outside it (the Newton
    // polynomial beyond its points), or be no number at all.
    double row = std::trunc(frame_.originY - interpolator_->valueAt(x - frame_.originX));
    if (!(row > 0.0)) row = 0.0;
    const double lowest = static_cast<double>(frame_.height) - 1.0;
    if (row > lowest) row = lowest;
    return static_cast<std::int32_t>(static_cast<double>(frame_.height) - row - 1.0);
}

void ToneCurve::setInterpolation(int interpolation) {
    CurveInterpolatorPtr fresh = makeInterpolator(interpolation);
    for (int i = 0; i < points_.count(); ++i) feed(*fresh, points_.at(i));
    interpolator_ = std::move(fresh);
}

ToneCurve::Point ToneCurve::pointAt(int i) const {
    if (i < 0 || i >= points_.count()) return Point{0, 0};
    return points_.at(i);
}

}  // namespace converter
