#include "NewtonCurve.h"

namespace converter {

void NewtonCurve::addPoint(double x, double y) {
    // The new coefficient makes the polynomial pass through (x, y) without
    // moving it at the points it holds: their product term is 0 there.
    double product = 1.0;
    for (double held : xs_) product *= x - held;
    if (product == 0.0) return;
    const double coefficient = (y - valueAt(x)) / product;
    xs_.reserve(xs_.size() + 1);
    coefficients_.reserve(coefficients_.size() + 1);
    xs_.push_back(x);
    coefficients_.push_back(coefficient);
}

double NewtonCurve::valueAt(double x) const {
    double sum = 0.0;
    double product = 1.0;
    for (std::size_t i = 0; i < coefficients_.size(); ++i) {
        sum += coefficients_[i] * product;
        product *= x - xs_[i];
    }
    return sum;
}

void NewtonCurve::clear() {
    xs_.clear();
    coefficients_.clear();
}

}  // namespace converter
