// Points and rectangles: one table per operation, and the symmetric difference
// checked pixel by pixel over random pairs.
#include <gtest/gtest.h>

#include <memory>
#include <random>
#include <vector>

#include "AllocationCounter.h"
#include "Point.h"
#include "Rectangle.h"
#include "RectangleList.h"

using namespace framework;

namespace {

// Copies the list into a vector, in index order, so one EXPECT_EQ can compare a whole result with
// a table row, order included.
std::vector<Rectangle> entries(const RectangleList& list) {
    std::vector<Rectangle> out;
    for (int i = 0; i < list.count(); ++i) out.push_back(list.at(i));
    return out;
}

}  // namespace

namespace framework {
// Declared in namespace framework so that gtest finds these printers by argument lookup; failures
// then show a rectangle as (left,top,right,bottom) and a point as (x,y).
void PrintTo(const Rectangle& r, std::ostream* os) {
    *os << "(" << r.left << "," << r.top << "," << r.right << "," << r.bottom << ")";
}
void PrintTo(const Point& p, std::ostream* os) { *os << "(" << p.x << "," << p.y << ")"; }
}  // namespace framework

TEST(Geometry, PointOperations) {
    // Division works on each component separately and rounds toward negative or positive infinity,
    // not toward zero. For example, -5/2 = -2.5 floors to -3 and 5/-2 floors to -3, while -5/2
    // ceils to -2 and 5/2 ceils to 3.
    EXPECT_EQ(Point::divFloor({-5, 5}, {2, -2}), Point(-3, -3));
    EXPECT_EQ(Point::divCeil({-5, 5}, {2, 2}), Point(-2, 3));
    // Only x is checked; y always divides 0 by 1. The rows cover all four sign pairs, exact
    // quotients and a zero dividend, e.g. -7/2 = -3.5 gives floor -4 and ceil -3.
    const struct {
        int a, b, floor, ceil;
    } divisions[] = {
        {7, 2, 3, 4}, {-7, 2, -4, -3}, {7, -2, -4, -3}, {-7, -2, 3, 4}, {6, 3, 2, 2}, {-6, 3, -2, -2}, {0, 5, 0, 0},
        {0, -5, 0, 0},
    };
    for (const auto& d : divisions) {
        EXPECT_EQ(Point::divFloor({d.a, 0}, {d.b, 1}).x, d.floor) << d.a << " / " << d.b;
        EXPECT_EQ(Point::divCeil({d.a, 0}, {d.b, 1}).x, d.ceil) << d.a << " / " << d.b;
    }
    EXPECT_EQ(Point(-3, 4).abs(), Point(3, 4));
    EXPECT_EQ(Point::min({1, 9}, {5, 2}), Point(1, 2));
    EXPECT_EQ(Point::max({1, 9}, {5, 2}), Point(5, 9));
    EXPECT_EQ(Point::zero, Point(0, 0));
    // Both builders order the corners. From (10,20) to (0,5) gives (0,5,10,20), and an extent of
    // (-4,3) from (10,20) reaches back to x=6, giving (6,20,10,23).
    EXPECT_EQ(Point(10, 20).rectangleTo({0, 5}), Rectangle(0, 5, 10, 20));
    EXPECT_EQ(Point(10, 20).rectangleWithExtent({-4, 3}), Rectangle(6, 20, 10, 23));
}

TEST(Geometry, RectangleBuildersAndMoves) {
    Rectangle r;
    // set returns the rectangle and orders its corners: (10,0,0,10) comes out as (0,0,10,10).
    // setToPoint makes an empty rectangle at the point.
    EXPECT_EQ(r.set(10, 0, 0, 10), Rectangle(0, 0, 10, 10));
    EXPECT_EQ(r.setToPoint({3, 4}), Rectangle(3, 4, 3, 4));
    EXPECT_EQ(r.clear(), Rectangle());
    r = Rectangle(0, 0, 10, 10);
    // translateBy changes a copy in place and returns it, while translated leaves r as it is; both
    // shift (0,0,10,10) by (2,-3).
    EXPECT_EQ(Rectangle(r).translateBy({2, -3}), Rectangle(2, -3, 12, 7));
    EXPECT_EQ(r.translated({2, -3}), Rectangle(2, -3, 12, 7));
    // moveTo keeps the 4x7 size and puts the top-left corner at the point.
    EXPECT_EQ(Rectangle(1, 2, 5, 9).moveTo({10, 10}), Rectangle(10, 10, 14, 17));
    // An inset of 6 on each side of a 10-wide rectangle makes the edges cross. inset orders the
    // result to (4,4,6,6), while insetBy keeps the crossed (6,6,4,4). The check after it shows
    // that inset left r unchanged.
    EXPECT_EQ(r.inset({6, 6}), Rectangle(4, 4, 6, 6));
    EXPECT_EQ(Rectangle(r).insetBy({6, 6}), Rectangle(6, 6, 4, 4));
    EXPECT_EQ(r.inset({1, 2}), Rectangle(1, 2, 9, 8));
}

TEST(Geometry, RectangleTests) {
    // contains treats the right and bottom edges as outside, so (10,5) is outside. clampPoint
    // pulls a point to the nearest inside pixel, so (20,-5) becomes (9,0).
    const Rectangle r(0, 0, 10, 10);
    const struct {
        Point p;
        int inside;
        Point clamped;
    } points[] = {
        {{9, 9}, 1, {9, 9}}, {{10, 5}, 0, {9, 5}}, {{0, 0}, 1, {0, 0}}, {{-1, 3}, 0, {0, 3}}, {{20, -5}, 0, {9, 0}},
    };
    for (const auto& c : points) {
        EXPECT_EQ(r.contains(c.p), c.inside) << c.p.x << "," << c.p.y;
        EXPECT_EQ(r.clampPoint(c.p), c.clamped) << c.p.x << "," << c.p.y;
    }
    // Rectangles that only touch, as in the first and last rows, do not intersect and give the
    // all-zero intersection. merge still spans an empty rectangle's corner: (0,0,0,0) merged with
    // (5,5,6,6) gives (0,0,6,6).
    const struct {
        Rectangle a, b;
        int intersects;
        Rectangle intersection, merge;
    } pairs[] = {
        {{0, 0, 10, 10}, {10, 0, 20, 10}, 0, {0, 0, 0, 0}, {0, 0, 20, 10}},
        {{0, 0, 10, 10}, {5, 5, 15, 15}, 1, {5, 5, 10, 10}, {0, 0, 15, 15}},
        {{0, 0, 10, 10}, {2, 3, 4, 5}, 1, {2, 3, 4, 5}, {0, 0, 10, 10}},
        {{0, 0, 0, 0}, {5, 5, 6, 6}, 0, {0, 0, 0, 0}, {0, 0, 6, 6}},
        {{0, 0, 10, 10}, {0, 10, 10, 20}, 0, {0, 0, 0, 0}, {0, 0, 10, 20}},
    };
    for (const auto& c : pairs) {
        // The trace names the pair in every failure of this iteration, since several checks share
        // it.
        SCOPED_TRACE(testing::PrintToString(c.a) + " " + testing::PrintToString(c.b));
        EXPECT_EQ(c.a.intersects(c.b), c.intersects);
        EXPECT_EQ(Rectangle::intersection(c.a, c.b), c.intersection);
        // The in-place intersectWith on a copy must agree with the static intersection.
        EXPECT_EQ(Rectangle(c.a).intersectWith(c.b), c.intersection);
        EXPECT_EQ(Rectangle::merge(c.a, c.b), c.merge);
        // Each row's two rectangles are distinct, so differs is 1 for the pair and 0 for a
        // rectangle against itself.
        EXPECT_EQ(Rectangle::differs(c.a, c.b), 1);
        EXPECT_EQ(Rectangle::differs(c.a, c.a), 0);
    }
}

TEST(Geometry, FitAspectCentresTheLargestFit) {
    const struct {
        Rectangle box;
        Point aspect;
        Rectangle fit;
    } cases[] = {
        {{0, 0, 100, 50}, {1, 1}, {25, 0, 75, 50}},
        {{0, 0, 100, 50}, {4, 3}, {16, 0, 83, 50}},
        {{0, 0, 50, 100}, {1, 1}, {0, 25, 50, 75}},
        {{10, 10, 110, 85}, {4, 3}, {10, 10, 110, 85}},
        {{0, 0, 30, 100}, {3, 2}, {0, 40, 30, 60}},
    };
    // fitAspect returns the largest rectangle of the aspect that fits, centred in the box. For
    // 100x50 at 4:3 it keeps the full height, is 67 wide and starts at 16. A 100x75 box is already
    // 4:3 and stays whole. A 30x100 box at 3:2 gives 30x20 starting 40 down.
    for (const auto& c : cases) EXPECT_EQ(c.box.fitAspect(c.aspect), c.fit) << testing::PrintToString(c.box);
}

// Pieces come in a fixed order that the table checks. When b overlaps a's corner: a's strip above
// b, a's part left of b, b's part right of a, then b's strip below a. A contained rectangle leaves
// a frame of top, left, right and bottom. Equal rectangles give no pieces, and disjoint or
// touching ones give both unchanged.
TEST(Geometry, DifferenceTable) {
    const struct {
        Rectangle a, b;
        std::vector<Rectangle> pieces;
    } cases[] = {
        {{0, 0, 10, 10}, {5, 5, 15, 15}, {{0, 0, 10, 5}, {0, 5, 5, 10}, {10, 5, 15, 10}, {5, 10, 15, 15}}},
        {{0, 0, 10, 10}, {0, 0, 10, 10}, {}},
        {{0, 0, 10, 10}, {20, 0, 30, 10}, {{0, 0, 10, 10}, {20, 0, 30, 10}}},
        {{0, 0, 10, 10}, {10, 0, 20, 10}, {{0, 0, 10, 10}, {10, 0, 20, 10}}},
        {{0, 0, 10, 10}, {2, 2, 8, 8}, {{0, 0, 10, 2}, {0, 2, 2, 8}, {8, 2, 10, 8}, {0, 8, 10, 10}}},
    };
    for (const auto& c : cases) {
        // With nullptr, difference allocates a new list that the caller owns; the unique_ptr
        // deletes it.
        std::unique_ptr<RectangleList> list(Rectangle::difference(c.a, c.b, nullptr));
        EXPECT_EQ(entries(*list), c.pieces) << testing::PrintToString(c.a) << " " << testing::PrintToString(c.b);
    }
    RectangleList given;
    given.append({1, 1, 2, 2});
    // With a list passed in, the pieces are appended after the existing entry and the same pointer
    // comes back: 1 + 2 disjoint pieces = 3.
    EXPECT_EQ(Rectangle::difference({0, 0, 1, 1}, {5, 5, 6, 6}, &given), &given);
    EXPECT_EQ(given.count(), 3);
}

TEST(Geometry, DifferencePiecesCoverExactlyOneOfTheTwo) {
    // The fixed seed makes any failing pair repeat on every run.
    std::mt19937 random(21);
    std::uniform_int_distribution<int> coordinate(0, 12);
    auto randomRectangle = [&] {
        // set orders the corners, so the random values always form a valid rectangle, sometimes an
        // empty one. Coordinates up to 12 mean every pixel a rectangle can contain lies in the
        // 12x12 grid scanned below.
        return Rectangle().set(coordinate(random), coordinate(random), coordinate(random), coordinate(random));
    };
    for (int round = 0; round < 2000; ++round) {
        const Rectangle a = randomRectangle(), b = randomRectangle();
        RectangleList list;
        Rectangle::difference(a, b, &list);
        // A symmetric difference never needs more than four pieces.
        ASSERT_LE(list.count(), 4);
        for (int y = 0; y < 12; ++y) {
            for (int x = 0; x < 12; ++x) {
                int covering = 0;
                for (int i = 0; i < list.count(); ++i) covering += list.at(i).contains({x, y});
                // A pixel in exactly one of a and b must be covered by exactly one piece, and any
                // other pixel by none. This checks coverage and also that pieces never overlap.
                const int expected = a.contains({x, y}) != b.contains({x, y}) ? 1 : 0;
                ASSERT_EQ(covering, expected) << testing::PrintToString(a) << " " << testing::PrintToString(b)
                                              << " at " << x << "," << y;
            }
        }
    }
}

TEST(Geometry, DifferenceFailureCleansUpAndThrowsZero) {
    // The scope counts allocations made while it lives, so leaked() can show whether the failed
    // call freed the list it made.
    testkit::AllocationScope scope;
    {
        // A list made by the call: its growth fails, the list goes, 0 is thrown.
        testkit::InjectedFailure failure(2);
        try {
            Rectangle::difference({0, 0, 10, 10}, {5, 5, 15, 15}, nullptr);
            FAIL() << "no failure";
        } catch (int code) {
            // The failure surfaces as an int exception with the value 0.
            EXPECT_EQ(code, 0);
        }
    }
    EXPECT_EQ(scope.leaked(), 0);

    RectangleList given;
    // Three entries leave one free slot in a capacity of 4, as the comment below states.
    for (int i = 0; i < 3; ++i) given.append({i, i, i + 1, i + 1});
    {
        // Capacity 4: the first piece fits, the second needs a new block.
        testkit::InjectedFailure failure(1);
        EXPECT_THROW(Rectangle::difference({0, 0, 10, 10}, {5, 5, 15, 15}, &given), int);
    }
    // The piece appended before the failure stays in the caller's list; nothing is rolled back.
    ASSERT_EQ(given.count(), 4);
    EXPECT_EQ(given.at(3), Rectangle(0, 0, 10, 5));
}
