/*
 * Corrects the mosaic's shading in place, sample by sample. setup keeps a pointer to the parameter
 * block, not a copy, so the block must outlive run; when a mode is non-zero, setup also turns that
 * mode's exponent words into power-of-two divisors. run multiplies each sample by a colour gain
 * (linear in the distance from a centre, with a coefficient set for each CFA colour) and by a
 * radial factor (a quadratic in the squared distance from the frame centre). The result is rounded
 * only once, by truncating to 16 bits.
 */
#include "ShadingStage.h"

#include <cmath>
#include <cstdlib>

namespace rawdev {

namespace {

double powerOfTwo(int exponent) { return std::ldexp(1.0, exponent); }

// Truncated toward zero, then limited to 0-65535 (NaN gives 0).
std::uint16_t toSample(double v) {
    // Written this way so that negatives, zero and NaN all give 0.
    if (!(v > 0.0)) return 0;
    if (v >= 65535.0) return 65535;
    return static_cast<std::uint16_t>(v);
}

// Colour set words of colour k: row slope, column slope, constant, row
// exponent, column exponent, result exponent.
struct ColourWords {
    int rowCoef, colCoef, constant, rowExp, colExp, resultExp;
};
// Maps colour k to the indices of its six words in the colour array.
constexpr ColourWords kColourWords[3] = {
    {kRowCoef0, kRowCoef0 + 1, kConst0, kRowExp0, kRowExp0 + 1, kResultExp0},
    {kRowCoef0 + 2, kRowCoef0 + 3, kConst1, kRowExp0 + 2, kRowExp0 + 3, kResultExp1},
    {kRowCoef0 + 4, kRowCoef0 + 5, kConst2, kRowExp0 + 4, kRowExp0 + 5, kResultExp2},
};

// Shading colour by CFA position.
constexpr int kColourOfPosition[4] = {0, 1, 2, 1};

}  // namespace

Result ShadingStage::setup(const void* parameters) {
    if (!parameters) return kFailure;
    params_ = static_cast<const ShadingParams*>(parameters);
    // Used by radial mode 1: row distance counts twice, column distance once.
    fixedColFactor_ = 1;
    fixedRowFactor_ = 2;
    if (params_->radialMode != 0) {
        const std::uint16_t* r = params_->radial;
        // The linear and quadratic terms are divided by 2^(exp − e0) and then the whole sum by
        // 2^e0, so each term ends up divided by 2^its own exponent, and the constant by 2^e0.
        const int e0 = r[kResultExp];
        radialScale_ = powerOfTwo(r[kRadiusExp]);
        linearScale_ = powerOfTwo(int(r[kLinearExp]) - e0);
        quadraticScale_ = powerOfTwo(int(r[kQuadraticExp]) - e0);
        resultScale_ = powerOfTwo(e0);
    }
    if (params_->colourMode != 0) {
        const std::uint16_t* g = params_->colour;
        for (int k = 0; k < 3; ++k) {
            const ColourWords& w = kColourWords[k];
            const int q = g[w.resultExp];
            // Same scheme as the radial scales: the column term ends up divided by 2^colExp, the
            // row term by 2^rowExp, and the constant by 2^q.
            colourScale_[k][0] = powerOfTwo(int(g[w.colExp]) - q);
            colourScale_[k][1] = powerOfTwo(int(g[w.rowExp]) - q);
            colourScale_[k][2] = powerOfTwo(q);
        }
    }
    return kOk;
}

double ShadingStage::radialFactor(std::uint32_t c, std::uint32_t r) const {
    const std::uint16_t* w = params_->radial;
    std::uint32_t u, s;
    if (params_->radialMode == 1) {
        u = fixedRowFactor_;
        s = fixedColFactor_;
    } else {
        u = w[kRowFactor];
        s = w[kColFactor];
    }
    // The centre is half the frame, rounded down; distances are taken without going below zero.
    // Example, mode 1, c = cx + 3, r = cy + 2: a = 4, b = 3, n = 25.
    const std::uint32_t cy = height_ / 2, cx = width_ / 2;
    const std::uint32_t dy = r >= cy ? r - cy : cy - r;
    const std::uint32_t dx = c >= cx ? c - cx : cx - c;
    // Unsigned 32-bit, as the coefficient sets are scaled for.
    const std::uint32_t a = u * dy, b = s * dx;
    const std::uint32_t n = a * a + b * b;
    const double p = double(n) * w[kRadiusScale] / radialScale_;
    return (w[kQuadratic] * p * p / quadraticScale_ + w[kLinear] * p / linearScale_ + w[kConstant]) / resultScale_;
}

double ShadingStage::gainAt(std::uint32_t column, std::uint32_t row) const {
    if (!params_) return 1.0;
    const std::int32_t t = params_->patternType;
    // Pattern types outside 0-3 leave the sample unchanged.
    if (t < 0 || t > 3) return 1.0;
    // Example: type 1, column 2, odd row: (2 + 1 + 2) & 3 = 1, which is colour 1.
    const unsigned j = (column + std::uint32_t(t) + 2 * (row & 1)) & 3;
    const int k = kColourOfPosition[j];
    const std::uint16_t* g = params_->colour;
    const ColourWords& w = kColourWords[k];
    // Computed in 64 bits, so an offset larger than the centre word gives a negative centre.
    const std::int64_t centreCol = std::int64_t(g[kCentreCol]) - g[kCentreColOffset];
    const std::int64_t centreRow = std::int64_t(g[kCentreRow]) - g[kCentreRowOffset];
    const std::int64_t ex = std::llabs(std::int64_t(column) - centreCol);
    const std::int64_t ey = std::llabs(std::int64_t(row) - centreRow);
    const std::uint32_t px = std::uint32_t(g[kColScale]) * std::uint32_t(ex);
    const std::uint32_t py = std::uint32_t(g[kRowScale]) * std::uint32_t(ey);
    return (g[w.constant] + g[w.colCoef] * double(px) / colourScale_[k][0] +
            g[w.rowCoef] * double(py) / colourScale_[k][1]) /
           colourScale_[k][2];
}

Result ShadingStage::run() {
    const Result r = acquireInput();
    if (r != kOk) return r;
    if (!params_) return kFailure;
    const std::uint8_t radialMode = params_->radialMode;
    const bool colourOn = params_->colourMode != 0;
    const bool radialOn = radialMode == 1 || radialMode == 2;
    // Radial modes other than 1 and 2 count as off; with both corrections off the image stays
    // untouched.
    if (!radialOn && !colourOn) return kOk;
    for (std::uint32_t y = 0; y < height_; ++y) {
        std::uint16_t* row = rows_[y];
        for (std::uint32_t x = 0; x < width_; ++x) {
            double v = row[x];
            // Both factors multiply the same double before the single truncation in toSample.
            if (colourOn) v *= gainAt(x, y);
            if (radialOn) v *= radialFactor(x, y);
            row[x] = toSample(v);
        }
    }
    return kOk;
}

}  // namespace rawdev
