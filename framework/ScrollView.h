// The base of every component whose content is larger than its area and is
// shown through a movable origin (the image views, the queue list).  It keeps
// three points per axis pair: the origin (the content position at the view's
// top-left corner), the page step and the range (the largest origin; a
// negative range on an axis lets the origin take any value there).  It hands
// out one scroller per axis under "VisualComponent::hrzScroller" and
// "VisualComponent::verScroller" while that axis has a positive range, and
// passes the same keys as aspects to its container when a scroll state
// changed.  Scroll bars drive the scrollers; subclasses move the pixels in the
// scroll operations they override.
//
// The scrollers are made on the first lookup of their key and live as long as
// the view.  User-interface thread only.
#pragma once

#include <memory>

#include "ComponentDependent.h"
#include "ControllerHolder.h"
#include "Point.h"
#include "Scroller.h"

namespace framework {

class ScrollView : public virtual VisualComponent, public ComponentDependent, public ControllerHolder {
public:
    class AxisScroller;
    class HrzScroller;
    class VerScroller;

    ScrollView();
    ~ScrollView() override;

    // Each axis held to [0, range] (an axis with a negative range takes the
    // coordinate as it is); when it differs from the current origin it is
    // stored and the scroller key of each changed axis goes to the container,
    // x first.  `fromRange` is 1 when setRange calls, 0 from a scroller.
    virtual void setOrigin(Point origin, int fromRange);
    virtual void setStep(Point step);
    // Stores the range and moves the origin so that it keeps its proportion
    // of the range (an axis whose old range was 0 goes to 0); then the key of
    // each axis whose range changed goes to the container.
    virtual void setRange(Point range);
    // Stores whichever of range, step and origin differ (the origin held to
    // the new range); when anything changed, both scroller keys go to the
    // container.
    virtual void setScrollState(Point origin, Point step, Point range);
    // The scroll requests of the scrollers, in view coordinates with the
    // other axis at the current origin.  Defaults: nothing.
    virtual void lineScroll(Point lines);
    virtual void pageScroll(Point target);
    virtual void thumbTrack(Point position);
    virtual void thumbPosition(Point position);
    // Fresh scrollers on this view.  Throw kNoMemory.
    virtual Scroller* createHrzScroller();
    virtual Scroller* createVerScroller();

    // The scroller keys (null while the axis range is 0 or less); any other
    // key as ControllerHolder.
    void* lookup(const Key& key) override;
    void setContainer(Container* container) override { ControllerHolder::attachTo(container); }

    Point origin() const { return origin_; }
    Point step() const { return step_; }
    Point range() const { return range_; }

private:
    void passScrollAspects(bool x, bool y);

    Point origin_;
    Point step_;
    Point range_;
    std::unique_ptr<Scroller> hrzScroller_;
    std::unique_ptr<Scroller> verScroller_;
};

// A scroller on one axis of a view; the view owns it.
class ScrollView::AxisScroller : public Scroller {
public:
    virtual ~AxisScroller() = default;

    int value() override;
    // setOrigin with `value` on this axis, the other axis unchanged, flag 0.
    void setValue(int value) override;
    // The view's range on this axis.
    int maximum() override;
    void thumbTrack(int position) override;
    void thumbPosition(int position) override;
    void lineBy(int count) override;
    // The view's pageScroll to step * count + value, held to [0, maximum].
    void pageBy(int count) override;
    // The view's step on this axis.
    int step() override;

protected:
    AxisScroller(ScrollView& view, bool horizontal) : view_(view), horizontal_(horizontal) {}

private:
    int of(Point p) const { return horizontal_ ? p.x : p.y; }
    // The current origin with `v` on this axis.
    Point with(int v) const;

    ScrollView& view_;
    bool horizontal_;
};

class ScrollView::HrzScroller : public ScrollView::AxisScroller {
public:
    explicit HrzScroller(ScrollView& view) : AxisScroller(view, true) {}
};

class ScrollView::VerScroller : public ScrollView::AxisScroller {
public:
    explicit VerScroller(ScrollView& view) : AxisScroller(view, false) {}
};

}  // namespace framework
