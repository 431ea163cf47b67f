// A component whose content is larger than what it shows: it keeps a scroll
// position, the page size (what is visible) and the range (the largest
// position per axis), and hands scroll bars one scroller per axis whose range
// is positive.  Subclasses draw the content and decide what scrolling means
// (scrollTo, scrolledBy); the preview pane is one.
//
// The pane owns its two scrollers (made on first request, deleted with it);
// they point back to it without a count.  The container hears
// "VisualComponent::hrzScroller" / "VisualComponent::verScroller" through
// passAspect when an axis changes.  User-interface thread only.
#pragma once

#include <memory>

#include "ControllerHolder.h"
#include "Key.h"
#include "Point.h"
#include "Scroller.h"

namespace toolkit {

class ScrollPane : public framework::ControllerHolder {
public:
    static const framework::Key self;  // "ScrollPane::self"

    // The scrollers of the two axes, driving the pane's scrollTo.
    class HrzScroller : public framework::Scroller {
    public:
        explicit HrzScroller(ScrollPane& pane) : pane_(pane) {}
        int value() override;
        // scrollTo the value on this axis, not final.
        void setValue(int value) override;
        int maximum() override;
        void thumbTrack(int position) override;
        // scrollTo the position on this axis, final.
        void thumbPosition(int position) override;
        // Nothing.
        void lineBy(int count) override;
        // The page size on this axis.
        int step() override;

    protected:
        ScrollPane& pane_;
    };
    class VerScroller : public framework::Scroller {
    public:
        explicit VerScroller(ScrollPane& pane) : pane_(pane) {}
        int value() override;
        void setValue(int value) override;
        int maximum() override;
        void thumbTrack(int position) override;
        void thumbPosition(int position) override;
        void lineBy(int count) override;
        int step() override;

    protected:
        ScrollPane& pane_;
    };

    ScrollPane() = default;
    ~ScrollPane() override;

    // New scrollers for this pane; null when memory runs out.
    virtual HrzScroller* createHrzScroller();
    virtual VerScroller* createVerScroller();
    // Scrolls the content; nothing here.
    virtual void scrollTo(framework::Point position, int final, int flag);
    // Stored without a notification.
    virtual void setPageSize(framework::Point size) { pageSize_ = size; }
    virtual void setAuxiliaryPoint(framework::Point p) { auxiliary_ = p; }
    // Stored; the container hears of each axis whose value changed.
    virtual void setRange(framework::Point range);
    // Range and page stored; the position clamped to [0, range] per axis (an
    // axis of negative range keeps it) and stored, scrolledBy told the move;
    // then, when anything changed, the container hears of both axes.
    virtual void setScrollState(framework::Point position, framework::Point pageSize, framework::Point range);
    virtual void setExtraValues(int a, int b, int c, int d);
    // Told by setScrollState how far the position moved; nothing here.
    virtual void scrolledBy(framework::Point delta);

    framework::Point position() const { return position_; }
    framework::Point pageSize() const { return pageSize_; }
    framework::Point range() const { return range_; }
    framework::Point auxiliaryPoint() const { return auxiliary_; }

    // Nothing.
    void layout(const framework::Rectangle& rect, int final) override;
    // The scroller keys: the axis's scroller (made once) while its range is
    // positive, else null; "ScrollPane::self": the pane; other keys as the
    // controller holder.
    void* lookup(const framework::Key& key) override;

protected:
    void setPosition(framework::Point p) { position_ = p; }

private:
    void tell(const framework::Key& aspect);

    framework::Point position_;
    framework::Point auxiliary_;
    framework::Point pageSize_;
    framework::Point range_;
    int extra_[4] = {};
    std::unique_ptr<HrzScroller> hrzScroller_;
    std::unique_ptr<VerScroller> verScroller_;
};

}  // namespace toolkit
