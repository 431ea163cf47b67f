// Tone curves on the editor's frame, and the spline and Newton interpolators
// behind them, against values worked out by hand.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <memory>
#include <random>
#include <vector>

#include "NewtonCurve.h"
#include "SplineCurve.h"
#include "ToneCurve.h"

namespace converter {
namespace {

// The editor's area: 155 pixels square, origin at the bottom-left corner.
constexpr CurveFrame kEditor{0.0, 155.0, 155, 155};

struct XY {
    double x, y;
};

std::unique_ptr<CurveInterpolator> make(int kind) {
    if (kind == ToneCurve::kNewton) return std::make_unique<NewtonCurve>();
    return std::make_unique<SplineCurve>();
}

TEST(ToneCurve, EndPointsOfTheAreaGiveTheDiagonal) {
    for (int kind : {ToneCurve::kSpline, ToneCurve::kNewton}) {
        SCOPED_TRACE(kind);
        ToneCurve curve(kEditor, kind);
        EXPECT_TRUE(curve.addPoint(0, 0));
        EXPECT_TRUE(curve.addPoint(154, 154));
        EXPECT_EQ(77, curve.valueAt(77));
        EXPECT_EQ(154, curve.valueAt(0));
        EXPECT_EQ(0, curve.valueAt(154));
    }
}

TEST(ToneCurve, APointAtAnXHeldAlreadyIsIgnored) {
    for (int kind : {ToneCurve::kSpline, ToneCurve::kNewton}) {
        SCOPED_TRACE(kind);
        ToneCurve curve(kEditor, kind);
        ToneCurve reference(kEditor, kind);
        for (ToneCurve* c : {&curve, &reference}) {
            ASSERT_TRUE(c->addPoint(10, 120));
            ASSERT_TRUE(c->addPoint(80, 40));
            ASSERT_TRUE(c->addPoint(140, 90));
        }
        EXPECT_FALSE(curve.addPoint(80, 10));
        ASSERT_EQ(3, curve.pointCount());
        EXPECT_EQ(80, curve.pointAt(1).x);
        EXPECT_EQ(40, curve.pointAt(1).y);
        EXPECT_EQ(0, curve.pointAt(3).x);  // past the points
        for (std::int32_t x = 0; x < 155; x += 7) EXPECT_EQ(reference.valueAt(x), curve.valueAt(x)) << x;

        // The interpolators on their own keep the first point of an x too.
        auto direct = make(kind);
        direct->addPoint(0.0, 0.0);
        direct->addPoint(1.0, 2.0);
        direct->addPoint(3.0, 0.0);
        const double before = direct->valueAt(2.0);
        direct->addPoint(1.0, 50.0);
        EXPECT_EQ(2.0, direct->valueAt(1.0));
        EXPECT_EQ(before, direct->valueAt(2.0));
    }
}

TEST(ToneCurve, BeyondItsEndPointsTheSplineKeepsTheEndValues) {
    ToneCurve curve(kEditor, ToneCurve::kSpline);
    curve.addPoint(60, 40);
    curve.addPoint(20, 100);
    curve.addPoint(120, 90);
    for (std::int32_t x : {-500, 0, 19, 20}) EXPECT_EQ(154 - 100, curve.valueAt(x)) << x;
    for (std::int32_t x : {120, 121, 154, 100000}) EXPECT_EQ(154 - 90, curve.valueAt(x)) << x;

    SplineCurve spline;
    spline.addPoint(5.0, -3.0);
    spline.addPoint(2.0, 7.0);
    spline.addPoint(3.5, 40.0);
    EXPECT_EQ(7.0, spline.valueAt(-1e300));
    EXPECT_EQ(7.0, spline.valueAt(1.999));
    EXPECT_EQ(-3.0, spline.valueAt(5.001));
    EXPECT_EQ(-3.0, spline.valueAt(1e300));
}

TEST(ToneCurve, ResultsStayWithinTheFrame) {
    // A level curve at pixel row y: above the top it answers the top row,
    // below the bottom row the bottom one.
    struct Case {
        std::int32_t y;
        std::int32_t expected;
    };
    const Case cases[] = {{-1000, 154}, {-1, 154}, {0, 154}, {1, 153}, {153, 1}, {154, 0}, {155, 0}, {5000, 0}};
    for (int kind : {ToneCurve::kSpline, ToneCurve::kNewton}) {
        for (const Case& c : cases) {
            ToneCurve curve(kEditor, kind);
            curve.addPoint(0, c.y);
            curve.addPoint(154, c.y);
            EXPECT_EQ(c.expected, curve.valueAt(77)) << "kind " << kind << ", y " << c.y;
        }
    }
    // The Newton polynomial runs far outside the area beyond its points.
    ToneCurve steep(kEditor, ToneCurve::kNewton);
    for (std::int32_t x : {0, 10, 20, 30, 40}) steep.addPoint(x, x % 20 == 0 ? 0 : 154);
    std::int32_t lowest = 154, highest = 0;
    for (std::int32_t x : {INT32_MIN, -100000, -1000, -1, 0, 5, 15, 20, 25, 35, 41, 154, 100000, INT32_MAX}) {
        const std::int32_t v = steep.valueAt(x);
        EXPECT_GE(v, 0) << x;
        EXPECT_LE(v, 154) << x;
        lowest = std::min(lowest, v);
        highest = std::max(highest, v);
    }
    EXPECT_EQ(0, lowest);
    EXPECT_EQ(154, highest);
    // No points: the curve is 0, at the frame's top row from below.
    ToneCurve empty(kEditor, ToneCurve::kSpline);
    EXPECT_EQ(0, empty.valueAt(77));
}

// (0, 0), (1, 2), (3, 0).  The natural spline has second derivative -3 at
// x = 1: 2.5x - 0.5x^3 on [0, 1] and 2(3 - x) - (3 - x)^3 / 4 on [1, 3].
// The Newton polynomial is 3x - x^2.
TEST(ToneCurve, ThreePointsGiveTheTextbookValuesInEveryOrder) {
    std::vector<XY> points{{0.0, 0.0}, {1.0, 2.0}, {3.0, 0.0}};
    const XY spline[] = {{0.25, 0.6171875}, {0.5, 1.1875}, {1.0, 2.0}, {2.0, 1.75}, {2.5, 0.96875}, {3.0, 0.0}};
    const XY newton[] = {{-1.0, -4.0}, {0.5, 1.25}, {1.0, 2.0}, {2.0, 2.0}, {2.5, 1.25}, {4.0, -4.0}};
    std::sort(points.begin(), points.end(), [](const XY& a, const XY& b) { return a.x < b.x; });
    do {
        SCOPED_TRACE(testing::Message() << points[0].x << " " << points[1].x << " " << points[2].x);
        SplineCurve s;
        NewtonCurve n;
        for (const XY& p : points) {
            s.addPoint(p.x, p.y);
            n.addPoint(p.x, p.y);
        }
        for (const XY& e : spline) EXPECT_NEAR(e.y, s.valueAt(e.x), 1e-12) << e.x;
        for (const XY& e : newton) EXPECT_NEAR(e.y, n.valueAt(e.x), 1e-12) << e.x;
    } while (std::next_permutation(points.begin(), points.end(), [](const XY& a, const XY& b) { return a.x < b.x; }));
}

TEST(ToneCurve, GivenEndSlopesMakeTheSplineReproduceACubic) {
    // x^3 through 0, 1, 2, 3 with its own slopes 0 and 27 at the ends.
    SplineCurve s(0.0, 27.0);
    for (double x : {2.0, 0.0, 3.0, 1.0}) s.addPoint(x, x * x * x);
    for (double x : {0.25, 0.5, 1.5, 2.2, 2.75}) EXPECT_NEAR(x * x * x, s.valueAt(x), 1e-12) << x;
}

TEST(ToneCurve, FewPointsAndClearing) {
    SplineCurve s;
    NewtonCurve n;
    EXPECT_EQ(0.0, s.valueAt(1.0));
    EXPECT_EQ(0.0, n.valueAt(1.0));
    s.addPoint(1.0, 5.0);
    n.addPoint(1.0, 5.0);
    EXPECT_EQ(0.0, s.valueAt(1.0));  // a spline needs two points
    EXPECT_EQ(5.0, n.valueAt(-7.0));  // one point: the constant
    s.addPoint(2.0, 6.0);
    s.clear();
    n.clear();
    EXPECT_EQ(0.0, s.valueAt(1.5));
    EXPECT_EQ(0.0, n.valueAt(1.5));

    ToneCurve curve(kEditor, ToneCurve::kSpline);
    curve.addPoint(0, 0);
    curve.addPoint(154, 154);
    curve.clear();
    EXPECT_EQ(0, curve.pointCount());
    EXPECT_EQ(0, curve.valueAt(77));
    EXPECT_TRUE(curve.addPoint(0, 154));  // the x is free again
    EXPECT_TRUE(curve.addPoint(154, 0));
    EXPECT_EQ(77, curve.valueAt(77));
}

TEST(ToneCurve, ChangingTheInterpolationFeedsThePointsAgainInTheirOrder) {
    const ToneCurve::Point points[] = {{77, 30}, {0, 150}, {40, 100}, {40, 5}, {154, 10}, {120, 60}};
    ToneCurve curve(kEditor, ToneCurve::kSpline);
    for (const ToneCurve::Point& p : points) curve.addPoint(p.x, p.y);
    for (int kind : {ToneCurve::kNewton, ToneCurve::kSpline}) {
        SCOPED_TRACE(kind);
        curve.setInterpolation(kind);
        ToneCurve fresh(kEditor, kind);
        for (const ToneCurve::Point& p : points) fresh.addPoint(p.x, p.y);
        ASSERT_EQ(5, curve.pointCount());
        for (int i = 0; i < curve.pointCount(); ++i) {
            EXPECT_EQ(fresh.pointAt(i).x, curve.pointAt(i).x);
            EXPECT_EQ(fresh.pointAt(i).y, curve.pointAt(i).y);
        }
        for (std::int32_t x = -5; x < 160; ++x) EXPECT_EQ(fresh.valueAt(x), curve.valueAt(x)) << x;
    }
    // The two kinds differ here, so the switch did change the curve.
    ToneCurve newton(kEditor, ToneCurve::kNewton);
    for (const ToneCurve::Point& p : points) newton.addPoint(p.x, p.y);
    EXPECT_NE(newton.valueAt(20), curve.valueAt(20));
}

TEST(ToneCurve, FractionalXInAnyOrderGiveTheSortedSpline) {
    // Many points closer than 1 to each other, in a shuffled order, some x
    // offered twice: the spline must equal the one fed in ascending order and
    // pass through every point it kept.
    std::vector<XY> points;
    for (int k = 0; k < 300; ++k) {
        const double x = k * 0.37 + (k % 3) * 0.05;
        points.push_back({x, 100.0 * std::sin(x / 7.0) + (k % 5)});
    }
    SplineCurve ordered;
    for (const XY& p : points) ordered.addPoint(p.x, p.y);

    std::mt19937 random(46);
    for (int round = 0; round < 4; ++round) {
        std::vector<XY> shuffled = points;
        std::shuffle(shuffled.begin(), shuffled.end(), random);
        SplineCurve s;
        for (const XY& p : shuffled) s.addPoint(p.x, p.y);
        for (std::size_t i = 0; i < shuffled.size(); i += 3) s.addPoint(shuffled[i].x, shuffled[i].y + 1000.0);
        for (const XY& p : points) EXPECT_EQ(p.y, s.valueAt(p.x)) << p.x;
        for (double x = -1.0; x < 115.0; x += 0.113) ASSERT_EQ(ordered.valueAt(x), s.valueAt(x)) << x;
    }
}

}  // namespace
}  // namespace converter
