// The interpolating polynomial through the control points in Newton's form:
// each added point adds one divided-difference coefficient, so the points may
// come in any order and earlier coefficients never change.  Beyond the
// outermost points the polynomial goes on (it is not held flat).
// Single-threaded.
#pragma once

#include <vector>

#include "CurveInterpolator.h"

namespace converter {

class NewtonCurve : public CurveInterpolator {
public:
    // Ignores a point whose x is held already: its coefficient would divide
    // by zero.
    void addPoint(double x, double y) override;
    // Sum over i of c[i] times the product over j < i of (x - x[j]); 0 without points.
    double valueAt(double x) const override;
    void clear() override;

private:
    std::vector<double> xs_;            // the points' x, in the order they came
    std::vector<double> coefficients_;  // c[i], one per point
};

}  // namespace converter
