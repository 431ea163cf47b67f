// A tone curve as the tone editor draws and samples it: control points in the
// editor's pixel coordinates (y growing downwards) on a frame, and the curve
// through them from an interpolator (the cubic spline, or the Newton
// polynomial).
//
// Life cycle: made on a frame that its owner keeps alive and unchanged for the
// curve's life (the editor makes a new curve when its area changes size);
// points are added, cleared and read at will.  Single-threaded: the curve
// belongs to the editor's thread, or to the code that made it for one job.
#pragma once

#include <cstdint>

#include "CurveInterpolator.h"
#include "List.h"

namespace converter {

// Where the curve lies: a pixel point (x, y) is the curve point
// (x - originX, originY - y).  The editor puts the origin at its bottom-left
// corner, (0, height), so that curve values grow upwards.
struct CurveFrame {
    double originX;
    double originY;
    std::int32_t width;
    std::int32_t height;
};

class ToneCurve {
public:
    // The interpolation flag: 0 the cubic spline with natural ends, any other
    // value the Newton polynomial.
    enum : int { kSpline = 0, kNewton = 1 };

    struct Point {
        std::int32_t x, y;
    };

    ToneCurve(const CurveFrame& frame, int interpolation);
    ToneCurve(CurveFrame&&, int) = delete;  // the curve keeps a reference to its frame
    ToneCurve(const ToneCurve&) = delete;
    ToneCurve& operator=(const ToneCurve&) = delete;

    // Adds the pixel point (x, y) and answers true, or answers false and
    // changes nothing when a point with this x is held already.
    bool addPoint(std::int32_t x, std::int32_t y);
    void clear();
    // The curve's row at pixel column x, counted from the bottom: height - 1
    // where the curve reaches the frame's top (originY) or beyond, 0 where it
    // reaches the bottom row (originY - (height - 1)) or below; always within
    // 0 .. height - 1.
    std::int32_t valueAt(std::int32_t x) const;
    // Changes the interpolation (the flag as the constructor's) and gives the
    // new interpolator every point again, in the order they were added.
    void setInterpolation(int interpolation);

    int pointCount() const { return points_.count(); }
    // The i-th accepted point, in the order they were added; (0, 0) outside
    // 0 .. pointCount() - 1.
    Point pointAt(int i) const;

private:
    static CurveInterpolatorPtr makeInterpolator(int interpolation);
    void feed(CurveInterpolator& interpolator, const Point& p) const;

    const CurveFrame& frame_;
    framework::List<Point> points_;
    CurveInterpolatorPtr interpolator_;
};

}  // namespace converter
