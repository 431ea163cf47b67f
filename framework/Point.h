// A point in window pixels: a position, a size (extent), a delta or an aspect
// ratio.  A plain value.
#pragma once

#include <cstdint>

namespace framework {

struct Rectangle;

struct Point {
    std::int32_t x = 0;
    std::int32_t y = 0;

    constexpr Point() = default;
    constexpr Point(std::int32_t px, std::int32_t py) : x(px), y(py) {}

    static const Point zero;

    // The normalised rectangle between this point and `corner`.
    Rectangle rectangleTo(Point corner) const;
    // The rectangle at this point with the size `extent`.
    Rectangle rectangleWithExtent(Point extent) const;
    Point abs() const;

    static Point min(Point a, Point b);
    static Point max(Point a, Point b);
    // Per axis a / b rounded toward minus infinity.
    static Point divFloor(Point a, Point b);
    // Per axis a / b rounded toward plus infinity.
    static Point divCeil(Point a, Point b);

    friend constexpr Point operator+(Point a, Point b) { return {a.x + b.x, a.y + b.y}; }
    friend constexpr Point operator-(Point a, Point b) { return {a.x - b.x, a.y - b.y}; }
    friend constexpr bool operator==(Point a, Point b) { return a.x == b.x && a.y == b.y; }
    friend constexpr bool operator!=(Point a, Point b) { return !(a == b); }
};

}  // namespace framework
