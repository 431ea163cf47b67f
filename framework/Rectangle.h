// A rectangle in window pixels: left, top, right, bottom, right and bottom
// exclusive (it covers left <= x < right, top <= y < bottom).  Origin is
// (left, top), corner (right, bottom).  A plain value.
#pragma once

#include <cstdint>

#include "Point.h"

namespace framework {

class RectangleList;

struct Rectangle {
    std::int32_t left = 0;
    std::int32_t top = 0;
    std::int32_t right = 0;
    std::int32_t bottom = 0;

    constexpr Rectangle() = default;
    constexpr Rectangle(std::int32_t l, std::int32_t t, std::int32_t r, std::int32_t b)
        : left(l), top(t), right(r), bottom(b) {}

    Point origin() const { return {left, top}; }
    Point corner() const { return {right, bottom}; }
    std::int32_t width() const { return right - left; }
    std::int32_t height() const { return bottom - top; }

    // Each axis ordered: left the smaller of x1 and x2, and so on.
    Rectangle& set(std::int32_t x1, std::int32_t y1, std::int32_t x2, std::int32_t y2);
    // Empty at p.
    Rectangle& setToPoint(Point p);
    Rectangle& clear();

    // Whether the two share a pixel (rectangles that only touch do not).
    int intersects(const Rectangle& other) const;
    int contains(Point p) const;
    // The nearest point inside.
    Point clampPoint(Point p) const;
    // The largest rectangle of the proportions aspect.x : aspect.y (both
    // positive) inside this one, centred.
    Rectangle fitAspect(Point aspect) const;

    // In place.
    Rectangle& translateBy(Point delta);
    Rectangle& moveTo(Point newOrigin);
    // Each edge moves inward by p; not normalised afterwards.
    Rectangle& insetBy(Point p);
    Rectangle& intersectWith(const Rectangle& other);

    // Copies.
    Rectangle translated(Point delta) const;
    // Each edge moved inward by p, then normalised.
    Rectangle inset(Point p) const;

    // The overlap, or (0, 0, 0, 0) when there is none.
    static Rectangle intersection(const Rectangle& a, const Rectangle& b);
    // From the smaller origin to the larger corner (empty rectangles count too).
    static Rectangle merge(const Rectangle& a, const Rectangle& b);
    static int differs(const Rectangle& a, const Rectangle& b);
    // Appends to `list` the area covered by exactly one of a and b, as up to
    // four rectangles that do not overlap, and answers the list; with a null
    // list a new one is made, which the caller then owns (delete).  When memory
    // runs out, a list made here is destroyed, a given list keeps what was
    // appended, and kCleanedUp is thrown.
    static RectangleList* difference(const Rectangle& a, const Rectangle& b, RectangleList* list);

    friend bool operator==(const Rectangle& a, const Rectangle& b) { return !differs(a, b); }
    friend bool operator!=(const Rectangle& a, const Rectangle& b) { return differs(a, b) != 0; }
};

}  // namespace framework
