/*
 * A cubic spline through points kept sorted by x. Each addPoint that leaves two or more points
 * solves every second derivative again into y2_, using u_ as the forward-elimination row, so
 * valueAt only has to locate an interval and evaluate it. first_ and last_ are refreshed by each
 * solve and give the flat values outside the points.
 */
#include "SplineCurve.h"

#include <algorithm>

namespace converter {

SplineCurve::SplineCurve(double startSlope, double endSlope) : startSlope_(startSlope), endSlope_(endSlope) {}

void SplineCurve::addPoint(double x, double y) {
    // Finds the first point whose x is not below the new x; an equal x there means the point is
    // already held and is ignored.
    const auto at = std::lower_bound(points_.begin(), points_.end(), x,
                                     [](const Point& p, double value) { return p.x < value; });
    if (at != points_.end() && at->x == x) return;
    // Everything that can fail to allocate comes first: the curve stays as it
    // was when it does.
    const std::size_t n = points_.size() + 1;
    const std::size_t index = static_cast<std::size_t>(at - points_.begin());
    points_.reserve(n);
    y2_.resize(n);
    u_.resize(n);
    points_.insert(points_.begin() + static_cast<std::ptrdiff_t>(index), Point{x, y});
    // A single point is never solved; valueAt answers 0 until there are two.
    if (n >= 2) {
        solve();
        first_ = points_.front();
        last_ = points_.back();
    }
}

// The second derivatives from the tridiagonal system of the cubic spline,
// eliminated forwards into u_ and substituted back into y2_.
void SplineCurve::solve() {
    const std::size_t n = points_.size();
    const Point* p = points_.data();
    // Slopes above kNaturalEnd, such as the default 2 * kNaturalEnd, make a natural start: a
    // second derivative of 0 there.
    if (startSlope_ > kNaturalEnd) {
        y2_[0] = 0.0;
        u_[0] = 0.0;
    } else {
        const double h = p[1].x - p[0].x;
        y2_[0] = -0.5;
        u_[0] = 3.0 / h * ((p[1].y - p[0].y) / h - startSlope_);
    }
    for (std::size_t i = 1; i + 1 < n; ++i) {
        // The share of the interval i-1 to i+1 that lies left of point i: for x = 0, 1, 3 it is
        // 1/3.
        const double sigma = (p[i].x - p[i - 1].x) / (p[i + 1].x - p[i - 1].x);
        const double pivot = sigma * y2_[i - 1] + 2.0;
        y2_[i] = (sigma - 1.0) / pivot;
        const double slopeChange =
            (p[i + 1].y - p[i].y) / (p[i + 1].x - p[i].x) - (p[i].y - p[i - 1].y) / (p[i].x - p[i - 1].x);
        u_[i] = (6.0 * slopeChange / (p[i + 1].x - p[i - 1].x) - sigma * u_[i - 1]) / pivot;
    }
    double qn = 0.0;
    double un = 0.0;
    if (endSlope_ <= kNaturalEnd) {
        const double h = p[n - 1].x - p[n - 2].x;
        qn = 0.5;
        un = 3.0 / h * (endSlope_ - (p[n - 1].y - p[n - 2].y) / h);
    }
    // For a natural end qn and un are 0, so the last second derivative comes out 0.
    y2_[n - 1] = (un - qn * u_[n - 2]) / (qn * y2_[n - 2] + 1.0);
    // Back substitution from n-2 down to 0; k-- > 0 stops without the unsigned index wrapping
    // below zero.
    for (std::size_t k = n - 1; k-- > 0;) y2_[k] = y2_[k] * y2_[k + 1] + u_[k];
}

double SplineCurve::valueAt(double x) const {
    const std::size_t n = points_.size();
    if (n < 2) return 0.0;
    if (x < first_.x) return first_.y;
    if (x > last_.x) return last_.y;
    std::size_t lo = 0;
    std::size_t hi = n - 1;
    // Bisection that ends with points_[lo].x <= x <= points_[hi].x and hi = lo + 1.
    while (hi - lo > 1) {
        const std::size_t mid = (lo + hi) / 2;
        if (points_[mid].x > x)
            hi = mid;
        else
            lo = mid;
    }
    const double h = points_[hi].x - points_[lo].x;
    if (h == 0.0) return 0.0;
    const double a = (points_[hi].x - x) / h;
    const double b = (x - points_[lo].x) / h;
    return a * points_[lo].y + b * points_[hi].y +
           ((a * a * a - a) * y2_[lo] + (b * b * b - b) * y2_[hi]) * h * h / 6.0;
}

// first_ and last_ keep their old values, but valueAt answers 0 before reading them while fewer
// than two points remain.
void SplineCurve::clear() {
    points_.clear();
    y2_.clear();
    u_.clear();
}

}  // namespace converter
