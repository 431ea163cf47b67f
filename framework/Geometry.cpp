// Point and Rectangle operations.
#include <cstdint>
#include <memory>
#include <new>

#include "Failure.h"
#include "Point.h"
#include "Rectangle.h"
#include "RectangleList.h"

namespace framework {

namespace {

// Floor of a/b, worked in 64 bits so the adjustment cannot overflow. C++ division truncates toward
// zero, so when the signs differ a is first pushed |b|-1 further from zero: -7/2 becomes -8/2 =
// -4, and 7/-2 becomes 8/-2 = -4.
std::int32_t floorDiv(std::int64_t a, std::int64_t b) {
    if (a < 0 && b >= 0)
        a = a - b + 1;
    else if (a >= 0 && b < 0)
        a = a - b - 1;
    return static_cast<std::int32_t>(a / b);
}

// When the signs differ the quotient is negative and truncation already rounds up (-7/2 = -3).
// Otherwise ceil(a/b) = -floor(a/-b), so 7/2 gives 4.
std::int32_t ceilDiv(std::int64_t a, std::int64_t b) {
    if ((a < 0) != (b < 0)) return static_cast<std::int32_t>(a / b);
    return -floorDiv(a, -b);
}

}  // namespace

const Point Point::zero(0, 0);

Rectangle Point::rectangleTo(Point c) const { return Rectangle().set(x, y, c.x, c.y); }

Rectangle Point::rectangleWithExtent(Point e) const { return Rectangle().set(x, y, x + e.x, y + e.y); }

Point Point::abs() const { return {x < 0 ? -x : x, y < 0 ? -y : y}; }

Point Point::min(Point a, Point b) { return {a.x < b.x ? a.x : b.x, a.y < b.y ? a.y : b.y}; }

Point Point::max(Point a, Point b) { return {a.x > b.x ? a.x : b.x, a.y > b.y ? a.y : b.y}; }

Point Point::divFloor(Point a, Point b) { return {floorDiv(a.x, b.x), floorDiv(a.y, b.y)}; }

Point Point::divCeil(Point a, Point b) { return {ceilDiv(a.x, b.x), ceilDiv(a.y, b.y)}; }

// Normalises any two opposite corners: set(5,1,2,4) gives left 2, top 1, right 5, bottom 4.
// rectangleTo, rectangleWithExtent and inset all go through it.
Rectangle& Rectangle::set(std::int32_t x1, std::int32_t y1, std::int32_t x2, std::int32_t y2) {
    left = x1 < x2 ? x1 : x2;
    right = x1 < x2 ? x2 : x1;
    top = y1 < y2 ? y1 : y2;
    bottom = y1 < y2 ? y2 : y1;
    return *this;
}

Rectangle& Rectangle::setToPoint(Point p) {
    left = right = p.x;
    top = bottom = p.y;
    return *this;
}

Rectangle& Rectangle::clear() {
    left = top = right = bottom = 0;
    return *this;
}

// The comparisons are strict, so rectangles that only share an edge, or that have zero width or
// height, never intersect.
int Rectangle::intersects(const Rectangle& o) const {
    return left < o.right && o.left < right && top < o.bottom && o.top < bottom;
}

// Right and bottom are excluded: (0,0,10,10) contains (9,9) but not (10,0), and a setToPoint
// rectangle contains nothing.
int Rectangle::contains(Point p) const { return left <= p.x && p.x < right && top <= p.y && p.y < bottom; }

// Clamps to the last pixel inside: (0,0,10,10) turns (12,-3) into (9,0).
Point Rectangle::clampPoint(Point p) const { return Point::min(Point::max(p, origin()), corner() - Point(1, 1)); }

// Answers the largest rectangle of proportions aspect.x : aspect.y inside this one, centred, with
// its computed side rounded up. When ax*h < ay*w the height is kept, otherwise the width. For
// (0,0,200,100) and (4,3): 400 < 600, so the width is ceil(400/3) = 134 and left = 33, giving
// (33,0,167,100).
Rectangle Rectangle::fitAspect(Point aspect) const {
    const std::int64_t w = width(), h = height(), ax = aspect.x, ay = aspect.y;
    std::int64_t newWidth, newHeight;
    if (ax * h < ay * w) {
        newHeight = h;
        newWidth = (ay + ax * h - 1) / ay;
    } else {
        newWidth = w;
        newHeight = (ax + ay * w - 1) / ax;
    }
    const Point at(static_cast<std::int32_t>(left + (w - newWidth) / 2),
                   static_cast<std::int32_t>(top + (h - newHeight) / 2));
    return at.rectangleWithExtent({static_cast<std::int32_t>(newWidth), static_cast<std::int32_t>(newHeight)});
}

Rectangle& Rectangle::translateBy(Point d) {
    left += d.x;
    right += d.x;
    top += d.y;
    bottom += d.y;
    return *this;
}

Rectangle& Rectangle::moveTo(Point p) { return translateBy(p - origin()); }

// The edges are not normalised: a negative inset grows the rectangle, and one past half the size
// leaves left > right. inset() goes through set instead.
Rectangle& Rectangle::insetBy(Point p) {
    left += p.x;
    top += p.y;
    right -= p.x;
    bottom -= p.y;
    return *this;
}

Rectangle& Rectangle::intersectWith(const Rectangle& other) { return *this = intersection(*this, other); }

Rectangle Rectangle::translated(Point d) const { return Rectangle(*this).translateBy(d); }

Rectangle Rectangle::inset(Point p) const { return Rectangle().set(left + p.x, top + p.y, right - p.x, bottom - p.y); }

Rectangle Rectangle::intersection(const Rectangle& a, const Rectangle& b) {
    if (!a.intersects(b)) return Rectangle();
    const Point o = Point::max(a.origin(), b.origin()), c = Point::min(a.corner(), b.corner());
    return Rectangle(o.x, o.y, c.x, c.y);
}

Rectangle Rectangle::merge(const Rectangle& a, const Rectangle& b) {
    const Point o = Point::min(a.origin(), b.origin()), c = Point::max(a.corner(), b.corner());
    return Rectangle(o.x, o.y, c.x, c.y);
}

int Rectangle::differs(const Rectangle& a, const Rectangle& b) {
    return a.left != b.left || a.top != b.top || a.right != b.right || a.bottom != b.bottom;
}

// Appends to `list`, or to a list made here when `list` is null, the bands of a and b that lie
// outside their intersection. Each side's band is taken from a when a reaches past that side,
// otherwise from b. For a = (0,0,10,10) and b = (5,5,15,15) the bands are (0,0,10,5), (0,5,5,10),
// (10,5,15,10) and (5,10,15,15).
RectangleList* Rectangle::difference(const Rectangle& a, const Rectangle& b, RectangleList* list) {
    std::unique_ptr<RectangleList> made;
    if (!list) {
        made.reset(new (std::nothrow) RectangleList);
        if (!made) fail(kCleanedUp);
        list = made.get();
    }
    try {
        if (differs(a, b)) {
            const Rectangle i = intersection(a, b);
            // When the intersection has no area, both rectangles are appended whole.
            if (i.width() == 0 || i.height() == 0) {
                list->append(a);
                list->append(b);
            } else {
                if (a.top < i.top)
                    list->append({a.left, a.top, a.right, i.top});
                else if (b.top < i.top)
                    list->append({b.left, b.top, b.right, i.top});
                if (a.left < i.left)
                    list->append({a.left, i.top, i.left, i.bottom});
                else if (b.left < i.left)
                    list->append({b.left, i.top, i.left, i.bottom});
                if (a.right > i.right)
                    list->append({i.right, i.top, a.right, i.bottom});
                else if (b.right > i.right)
                    list->append({i.right, i.top, b.right, i.bottom});
                if (a.bottom > i.bottom)
                    list->append({a.left, i.bottom, a.right, a.bottom});
                else if (b.bottom > i.bottom)
                    list->append({b.left, i.bottom, b.right, b.bottom});
            }
        }
    } catch (int) {
        fail(kCleanedUp);  // `made` destroys a list made here
    }
    // Hands a list made here over to the caller; when the caller supplied the list, `made` is
    // empty.
    made.release();
    return list;
}

}  // namespace framework
