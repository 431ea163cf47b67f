/*
 * Keeps a view's origin, step and range, and clamps or rescales the origin when they change. It
 * passes the scroller keys of the changed axes to the container as aspects. The axis scrollers are
 * made in lookup and hold only a reference to the view. Each reads the view's points on its axis
 * and sends line, page and thumb requests to the view's virtual scroll operations.
 */
#include "ScrollView.h"

#include <algorithm>
#include <new>

#include "Failure.h"

namespace framework {

namespace {

// The smaller of the coordinate and the range, then the larger of that and 0.
int clampToRange(int v, int range) { return std::max(std::min(v, range), 0); }

// The origin on an axis whose range goes from `from` to `to`, keeping its
// proportion of the range (single precision, truncated toward zero).
int rescale(int origin, int from, int to) {
    // An old range of 0 has no proportion to keep, and dividing by it would fail. Example: origin
    // 50 with the range going from 100 to 300 gives 150.
    if (from == 0) return 0;
    const float ratio = static_cast<float>(origin) / static_cast<float>(from);
    return static_cast<int>(static_cast<float>(to) * ratio);
}

}  // namespace

ScrollView::ScrollView() = default;

ScrollView::~ScrollView() = default;

void ScrollView::passScrollAspects(bool x, bool y) {
    Container* outer = container();
    if (!outer) return;
    if (x) outer->passAspect(VisualComponent::hrzScroller);
    if (y) outer->passAspect(VisualComponent::verScroller);
}

void ScrollView::setOrigin(Point origin, int) {
    const Point next(range_.x >= 0 ? clampToRange(origin.x, range_.x) : origin.x,
                     range_.y >= 0 ? clampToRange(origin.y, range_.y) : origin.y);
    if (next == origin_) return;
    // Which axes changed is taken before origin_ is overwritten.
    const bool x = next.x != origin_.x;
    const bool y = next.y != origin_.y;
    origin_ = next;
    passScrollAspects(x, y);
}

void ScrollView::setStep(Point step) { step_ = step; }

void ScrollView::setRange(Point range) {
    const Point old = range_;
    const Point moved(rescale(origin_.x, old.x, range.x), rescale(origin_.y, old.y, range.y));
    // The new range is stored first so that setOrigin clamps the rescaled origin to it. For
    // example, origin 80 with the range going from 100 to 40 goes to 32. An axis can have its key
    // passed twice this way, once for the origin and once for the range.
    range_ = range;
    setOrigin(moved, 1);
    passScrollAspects(range.x != old.x, range.y != old.y);
}

void ScrollView::setScrollState(Point origin, Point step, Point range) {
    bool changed = false;
    if (range != range_) {
        // The range is stored before the origin so that the origin below is clamped to the new
        // range.
        range_ = range;
        changed = true;
    }
    if (step != step_) {
        step_ = step;
        changed = true;
    }
    if (origin != origin_) {
        origin_ = Point(clampToRange(origin.x, range_.x), clampToRange(origin.y, range_.y));
        changed = true;
    }
    if (changed) passScrollAspects(true, true);
}

void ScrollView::lineScroll(Point) {}
void ScrollView::pageScroll(Point) {}
void ScrollView::thumbTrack(Point) {}
void ScrollView::thumbPosition(Point) {}

Scroller* ScrollView::createHrzScroller() { return throwIfNull(new (std::nothrow) HrzScroller(*this)); }

Scroller* ScrollView::createVerScroller() { return throwIfNull(new (std::nothrow) VerScroller(*this)); }

void* ScrollView::lookup(const Key& key) {
    if (key == VisualComponent::hrzScroller) {
        // Once made, a scroller is kept when the range later drops to 0; lookup only stops handing
        // it out.
        if (range_.x <= 0) return nullptr;
        if (!hrzScroller_) hrzScroller_.reset(createHrzScroller());
        return hrzScroller_.get();
    }
    if (key == VisualComponent::verScroller) {
        if (range_.y <= 0) return nullptr;
        if (!verScroller_) verScroller_.reset(createVerScroller());
        return verScroller_.get();
    }
    return ControllerHolder::lookup(key);
}

// --- the axis scrollers -------------------------------------------------------

Point ScrollView::AxisScroller::with(int v) const {
    const Point o = view_.origin();
    return horizontal_ ? Point(v, o.y) : Point(o.x, v);
}

int ScrollView::AxisScroller::value() { return of(view_.origin()); }

void ScrollView::AxisScroller::setValue(int value) { view_.setOrigin(with(value), 0); }

int ScrollView::AxisScroller::maximum() { return of(view_.range()); }

void ScrollView::AxisScroller::thumbTrack(int position) { view_.thumbTrack(with(position)); }

void ScrollView::AxisScroller::thumbPosition(int position) { view_.thumbPosition(with(position)); }

void ScrollView::AxisScroller::lineBy(int count) { view_.lineScroll(with(count)); }

void ScrollView::AxisScroller::pageBy(int count) {
    // Unlike Scroller::pageBy, this does not set the value itself: it hands the held target to
    // pageScroll. Example: step 100, count 2, value 350 and maximum 500 give 550, which is held to
    // 500.
    int v = step() * count + value();
    if (v >= maximum()) v = maximum();
    if (v < 0) v = 0;
    view_.pageScroll(with(v));
}

int ScrollView::AxisScroller::step() { return of(view_.step()); }

}  // namespace framework
