/*
 * Keeps a pane's scroll state (position, page size and range) and hands out horizontal and
 * vertical scrollers that read that state and forward moves to scrollTo. Changes reach the
 * container as the hrzScroller and verScroller aspects, so it can ask lookup again. lookup makes
 * each scroller on first request, and only while that axis has a positive range.
 */
#include "ScrollPane.h"

#include <algorithm>
#include <new>

#include "Container.h"

namespace toolkit {

using framework::Point;

namespace {
constexpr char kScrollPaneSelf[] = "ScrollPane::self";

// `v` held in [0, range]; a negative range leaves it alone.
int clampToRange(int v, int range) { return range < 0 ? v : std::max(0, std::min(v, range)); }
}  // namespace

const framework::Key ScrollPane::self(kScrollPaneSelf);

// --- scrollers --------------------------------------------------------------

int ScrollPane::HrzScroller::value() { return pane_.position().x; }
// setValue and thumbTrack pass 0 as scrollTo's second argument, while thumbPosition passes 1; the
// other axis keeps the current position.
void ScrollPane::HrzScroller::setValue(int value) { pane_.scrollTo(Point(value, pane_.position().y), 0, 0); }
int ScrollPane::HrzScroller::maximum() { return pane_.range().x; }
void ScrollPane::HrzScroller::thumbTrack(int position) { setValue(position); }
void ScrollPane::HrzScroller::thumbPosition(int position) { pane_.scrollTo(Point(position, pane_.position().y), 1, 0); }
void ScrollPane::HrzScroller::lineBy(int) {}
int ScrollPane::HrzScroller::step() { return pane_.pageSize().x; }

int ScrollPane::VerScroller::value() { return pane_.position().y; }
void ScrollPane::VerScroller::setValue(int value) { pane_.scrollTo(Point(pane_.position().x, value), 0, 0); }
int ScrollPane::VerScroller::maximum() { return pane_.range().y; }
void ScrollPane::VerScroller::thumbTrack(int position) { setValue(position); }
void ScrollPane::VerScroller::thumbPosition(int position) { pane_.scrollTo(Point(pane_.position().x, position), 1, 0); }
void ScrollPane::VerScroller::lineBy(int) {}
int ScrollPane::VerScroller::step() { return pane_.pageSize().y; }

// --- the pane ---------------------------------------------------------------

ScrollPane::~ScrollPane() = default;

// A failed allocation yields null rather than a throw; lookup then returns null and tries again on
// its next call.
ScrollPane::HrzScroller* ScrollPane::createHrzScroller() { return new (std::nothrow) HrzScroller(*this); }

ScrollPane::VerScroller* ScrollPane::createVerScroller() { return new (std::nothrow) VerScroller(*this); }

// Here a scroll request changes nothing; the position changes only through setScrollState.
void ScrollPane::scrollTo(Point, int, int) {}

void ScrollPane::tell(const framework::Key& aspect) {
    if (framework::Container* outer = container()) outer->passAspect(aspect);
}

void ScrollPane::setRange(Point range) {
    const Point old = range_;
    range_ = range;
    // The range is kept even without a container, and only the axes whose range changed are told.
    if (!container()) return;
    if (range.x != old.x) tell(framework::VisualComponent::hrzScroller);
    if (range.y != old.y) tell(framework::VisualComponent::verScroller);
}

void ScrollPane::setScrollState(Point position, Point pageSize, Point range) {
    bool changed = false;
    // Range and page size are stored before the clamp, so the position is held to the new range.
    // Range (100, 50) with position (120, -5) keeps (100, 0), and a negative range keeps the
    // position as given.
    if (range != range_) {
        range_ = range;
        changed = true;
    }
    if (pageSize != pageSize_) {
        pageSize_ = pageSize;
        changed = true;
    }
    // The position kept is the clamped one, so the scrollers never report a
    // value outside [0, range].
    const Point clamped(clampToRange(position.x, range_.x), clampToRange(position.y, range_.y));
    if (clamped != position_) {
        const Point old = position_;
        position_ = clamped;
        // scrolledBy gets the move from the old kept position to the clamped one.
        scrolledBy(clamped - old);
        changed = true;
    }
    if (!changed) return;
    // Any change tells both axes once, whichever one changed.
    tell(framework::VisualComponent::hrzScroller);
    tell(framework::VisualComponent::verScroller);
}

void ScrollPane::setExtraValues(int a, int b, int c, int d) {
    extra_[0] = a;
    extra_[1] = b;
    extra_[2] = c;
    extra_[3] = d;
}

void ScrollPane::scrolledBy(Point) {}

void ScrollPane::layout(const framework::Rectangle&, int) {}

void* ScrollPane::lookup(const framework::Key& key) {
    if (key == framework::VisualComponent::hrzScroller) {
        // An axis without a positive range gets no scroller, even when one was made earlier.
        if (range_.x <= 0) return nullptr;
        if (!hrzScroller_) hrzScroller_.reset(createHrzScroller());
        return static_cast<framework::Scroller*>(hrzScroller_.get());
    }
    if (key == framework::VisualComponent::verScroller) {
        if (range_.y <= 0) return nullptr;
        if (!verScroller_) verScroller_.reset(createVerScroller());
        return static_cast<framework::Scroller*>(verScroller_.get());
    }
    if (key == self) return this;
    return ControllerHolder::lookup(key);
}

}  // namespace toolkit
