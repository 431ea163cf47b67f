// The cubic spline through the control points: the points are kept sorted by
// x, and every added point solves the curve's second derivatives again.
// Inside the points the value is the spline's; left of the first point it is
// the first point's y and right of the last the last point's y, so the curve
// is flat beyond its ends.  Single-threaded.
#pragma once

#include <vector>

#include "CurveInterpolator.h"

namespace converter {

class SplineCurve : public CurveInterpolator {
public:
    // An end slope above this makes that end natural (second derivative 0).
    static constexpr double kNaturalEnd = 9.9e29;
    // What the converter passes for both ends: natural ends.
    static constexpr double kNaturalSlope = 2 * kNaturalEnd;

    // The slopes (first derivatives) the curve has at its first and last
    // point, or natural ends for slopes above kNaturalEnd.
    explicit SplineCurve(double startSlope = kNaturalSlope, double endSlope = kNaturalSlope);

    // Ignores a point whose x is held already, so that no interval of the
    // spline is empty.
    void addPoint(double x, double y) override;
    // 0 with fewer than two points.
    double valueAt(double x) const override;
    void clear() override;

private:
    struct Point {
        double x, y;
    };
    void solve();

    std::vector<Point> points_;  // sorted by x, no x twice
    double startSlope_;
    double endSlope_;
    std::vector<double> y2_;  // second derivative at each point
    std::vector<double> u_;   // the solver's work row
    Point first_{};           // the end points of the last solve
    Point last_{};
};

}  // namespace converter
