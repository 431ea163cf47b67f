// A panel split into n cells along one axis (a row: left to right; a column:
// top to bottom), with n - 1 dividers the user can drag.  Slot 2i is cell i
// (its component and its minimum extent along the axis), slot 2i + 1 the
// divider after it (its position along the axis in the panel's coordinates).
// A positive position is an active divider, a 4-pixel bar: the cell before
// it ends 2 pixels before it and the cell after it starts 2 pixels after.
// Zero or a negative position is inactive (ignored, and kept as it is): the
// views hide a divider by storing -|v| and show it again by storing |v|.
//
// Life cycle: setCellCount first, then setCell and the panel's own addChild,
// then the dividers.  The controller (the divider drag) is made at the first
// layout and lives as long as the panel.  The panel holds its cell components
// and its controller (counted); the cell layouts and the controller point
// back to the panel without a count.  Cell and divider indexes out of range
// change and read nothing.  User-interface thread only.
#pragma once

#include <vector>

#include "Controller.h"
#include "Cursor.h"
#include "GroupPanel.h"
#include "Layout.h"
#include "Ref.h"

namespace toolkit {

class LayoutPanel : public GroupPanel {
public:
    LayoutPanel() = default;

    // 2n - 1 slots (the kept ones keep their components, which stay
    // children), every value 0; horizontal non-zero: a row.  Throws
    // kNoMemory for n below 1 or when memory runs out.
    void setCellCount(int n, int horizontal);
    int cellCount() const { return (static_cast<int>(slots_.size()) + 1) / 2; }
    framework::Point axis() const { return axis_; }

    // Empties cell i, then puts `component` there with its minimum extent
    // and adds it as a child placed by a PanelCellLayout.  Throws kNoMemory
    // for a null component (the cell then stays empty).
    void setCell(int i, framework::ComponentInterface* component, int minimumExtent);
    // Removes cell i's component from the children (repainting its area) and
    // sets the cell's value to 0; an empty cell is left as it is.
    void clearCell(int i);
    framework::ComponentInterface* cellComponent(int i) const;

    // Divider i's stored position; 0 for an index out of range.
    int dividerPosition(int i) const;
    // A positive value is clamped in the current bounds first; a changed
    // value is stored and the panel laid out again in its bounds (final 0).
    void setDividerPosition(int i, int value);
    // Where divider i may go in `rect`: at least minimum extent + 2 past the
    // start of cell i, at most 2 + minimum extent before the end of cell
    // i + 1 (the upper bound wins), never below 3.
    int clampDivider(int i, int value, const framework::Rectangle& rect) const;
    // The axis coordinates where cell i starts and ends in `rect`: 2 past
    // the nearest active divider before it, 2 before the nearest after it,
    // else the edges of `rect`.
    int cellStart(int i, const framework::Rectangle& rect) const;
    int cellEnd(int i, const framework::Rectangle& rect) const;
    // The active divider within 2 pixels before to 2 pixels after (exclusive)
    // the point along the axis, or -1; -1 outside the bounds.
    int dividerAt(framework::Point p);
    // A new LayoutPanelController for this panel with its own event.
    virtual framework::Controller* createController();
    framework::Controller* controller() const { return controller_.get(); }

    // Makes the controller when there is none, clamps the active dividers to
    // `rect` from the last to the first, then lays the children out.
    void layout(const framework::Rectangle& rect, int final) override;
    // "VisualComponent::waitingController": the controller (null before the
    // first layout); other keys as the composite.
    void* lookup(const framework::Key& key) override;

    // The coordinate of a point along the axis.
    int along(framework::Point p) const { return p.x * axis_.x + p.y * axis_.y; }

private:
    struct Slot {
        framework::Ref<framework::ComponentInterface> component;
        int value = 0;
    };
    bool isCell(int i) const { return i >= 0 && 2 * i < static_cast<int>(slots_.size()); }
    bool isDivider(int i) const { return i >= 0 && 2 * i + 1 < static_cast<int>(slots_.size()); }

    framework::Ref<framework::Controller> controller_;
    std::vector<Slot> slots_;
    framework::Point axis_;
};

// The layout of cell i: along the axis from cellStart to cellEnd, across it
// the container's whole extent.
class PanelCellLayout : public framework::Layout {
public:
    PanelCellLayout(LayoutPanel& panel, int index) : panel_(panel), index_(index) {}
    void childRect(framework::Rectangle& out, const framework::Rectangle& container) override;

private:
    LayoutPanel& panel_;
    int index_;
};

// Drags a divider: a press on an active divider follows the pointer with a
// not-xor bar on the screen, clamped as the divider would be, and sets the
// divider where the button is released.  Over a divider the pointer shows
// the divider cursor, when one was set.
class LayoutPanelController : public framework::Controller {
public:
    LayoutPanelController(LayoutPanel& panel, framework::Event* event) : Controller(event), panel_(panel) {}

    void mouseDown(framework::Point p) override;
    void mouseMove(framework::Point p) override;
    // Keeps the cursor shown over dividers (counted).
    void setCursor(framework::Cursor* cursor) override;
    void trackBegin() override;
    void trackMove() override;
    int trackEnd() override;

    // The screen rectangle of the feedback bar at `position`: 4 pixels along
    // the axis and the panel's whole extent across it.
    framework::Rectangle feedbackRect(int position);
    int position() const { return position_; }

private:
    void drawBar(int position);

    LayoutPanel& panel_;
    int dividerIndex_ = 0;
    int position_ = 0;
    int grabOffset_ = 0;
    framework::Ref<framework::Cursor> dividerCursor_;
};

}  // namespace toolkit
