/*
 * Keeps the panel's cells and dividers in one slot vector and turns them into child rectangles.
 * setDividerPosition and layout clamp the active dividers, and cellStart and cellEnd derive each
 * cell's span from the nearest active dividers. Each child's PanelCellLayout asks for that span
 * whenever the group panel places it. The LayoutPanelController is made at the first layout: it
 * finds a divider under a press with dividerAt, follows the drag with not-xor bars clamped by
 * clampDivider, and stores the final position through setDividerPosition.
 */
#include "LayoutPanel.h"

#include <algorithm>
#include <new>

#include "Desktop.h"
#include "Event.h"
#include "Failure.h"
#include "GC.h"
#include "VisualComponent.h"

namespace toolkit {

using framework::Point;
using framework::Rectangle;

// --- LayoutPanel ------------------------------------------------------------

void LayoutPanel::setCellCount(int n, int horizontal) {
    // A count of 0 or below would give fewer than one slot, so it is refused before the vector is
    // touched.
    if (n < 1) framework::fail(framework::kNoMemory);
    // For example n = 3 gives 5 slots: cells in slots 0, 2 and 4, dividers in slots 1 and 3.
    const std::size_t count = static_cast<std::size_t>(n) * 2 - 1;
    if (count != slots_.size()) {
        try {
            // Growing adds empty slots; shrinking drops the trailing slots together with the
            // references they hold.
            slots_.resize(count);
        } catch (const std::bad_alloc&) {
            framework::fail(framework::kNoMemory);
        }
    }
    // Every minimum extent and every divider position is reset, so all dividers start inactive.
    for (Slot& slot : slots_) slot.value = 0;
    axis_ = horizontal ? Point(1, 0) : Point(0, 1);
}

void LayoutPanel::setCell(int i, framework::ComponentInterface* component, int minimumExtent) {
    if (!isCell(i)) return;
    // The cell is emptied first, so a null component or a failed layout allocation below leaves it
    // empty rather than holding the old component.
    clearCell(i);
    if (!component) framework::fail(framework::kNoMemory);
    framework::Ref<framework::Layout> layout(framework::throwIfNull(new (std::nothrow) PanelCellLayout(*this, i)));
    Slot& slot = slots_[static_cast<std::size_t>(2 * i)];
    slot.component = framework::Ref<framework::ComponentInterface>(component);
    slot.value = minimumExtent;
    // The layout keeps only the panel and the index, so it asks for cell i's current span on every
    // layout pass.
    addChild(component, layout.get());
}

void LayoutPanel::clearCell(int i) {
    if (!isCell(i)) return;
    Slot& slot = slots_[static_cast<std::size_t>(2 * i)];
    if (!slot.component) return;
    // The reference is moved out before removeChild, so the slot is already empty while the child
    // is removed, and the component lives until `held` goes out of scope.
    framework::Ref<framework::ComponentInterface> held(std::move(slot.component));
    removeChild(held.get());
    slot.value = 0;
}

framework::ComponentInterface* LayoutPanel::cellComponent(int i) const {
    return isCell(i) ? slots_[static_cast<std::size_t>(2 * i)].component.get() : nullptr;
}

int LayoutPanel::dividerPosition(int i) const { return isDivider(i) ? slots_[static_cast<std::size_t>(2 * i + 1)].value : 0; }

void LayoutPanel::setDividerPosition(int i, int value) {
    if (!isDivider(i)) return;
    const Rectangle area = bounds();
    // Zero and negative values skip the clamp, so a hidden divider keeps its stored value exactly:
    // -120 stays -120 and can be shown again as 120.
    if (value > 0) value = clampDivider(i, value, area);
    int& stored = slots_[static_cast<std::size_t>(2 * i + 1)].value;
    // An unchanged value does not trigger a new layout.
    if (value == stored) return;
    stored = value;
    layout(area, 0);
}

int LayoutPanel::clampDivider(int i, int value, const Rectangle& rect) const {
    if (!isDivider(i)) return value;
    // Example: cell i starts at 0 and has minimum extent 50, so low is 52.
    const int low = cellStart(i, rect) + slots_[static_cast<std::size_t>(2 * i)].value + 2;
    value = std::max(value, low);
    // With cell i + 1 ending at 400 and minimum extent 100, high is 298, so 350 becomes 298; when
    // low exceeds high, the min is applied last and high wins.
    const int high = cellEnd(i + 1, rect) - 2 - slots_[static_cast<std::size_t>(2 * i + 2)].value;
    value = std::min(value, high);
    // A clamped divider stays at 3 or more whatever the bounds, so clamping never turns an active
    // divider inactive.
    return std::max(value, 3);
}

int LayoutPanel::cellStart(int i, const Rectangle& rect) const {
    // Walks back over the divider slots before cell i (2i - 1, 2i - 3, ...) and stops at the first
    // active one: with slot 3 at 200, cell 2 starts at 202, and slot 1 matters only while slot 3
    // is inactive.
    if (isCell(i))
        for (int s = 2 * i - 1; s >= 1; s -= 2)
            if (slots_[static_cast<std::size_t>(s)].value > 0) return slots_[static_cast<std::size_t>(s)].value + 2;
    return along(rect.origin());
}

int LayoutPanel::cellEnd(int i, const Rectangle& rect) const {
    // Walks forward over the divider slots after cell i: with slot 3 at 200, cell 1 ends at 198.
    if (isCell(i))
        for (int s = 2 * i + 1; s < static_cast<int>(slots_.size()); s += 2)
            if (slots_[static_cast<std::size_t>(s)].value > 0) return slots_[static_cast<std::size_t>(s)].value - 2;
    return along(rect.corner());
}

int LayoutPanel::dividerAt(Point p) {
    if (!bounds().contains(p)) return -1;
    const int c = along(p);
    for (int i = 0; isDivider(i); ++i) {
        const int v = slots_[static_cast<std::size_t>(2 * i + 1)].value;
        // For a divider at 100 the hit range is 98 through 101 along the axis, which is the
        // 4-pixel bar.
        if (v > 0 && v - 2 <= c && c < v + 2) return i;
    }
    return -1;
}

framework::Controller* LayoutPanel::createController() {
    // The controller gets an event of its own; the raw controller pointer goes back to the caller,
    // and layout counts it in controller_.
    framework::Ref<framework::Event> event(framework::throwIfNull(new (std::nothrow) framework::Event(this)));
    return framework::throwIfNull(new (std::nothrow) LayoutPanelController(*this, event.get()));
}

void LayoutPanel::layout(const Rectangle& rect, int final) {
    // The controller is made here, so lookup answers null for waitingController until the panel
    // has been laid out once.
    if (!controller_) controller_ = framework::Ref<framework::Controller>(createController());
    // From the last divider down: each clamp sees the dividers after it
    // already in place.
    for (int s = static_cast<int>(slots_.size()) - 2; s >= 1; s -= 2) {
        // s / 2 turns the odd slot back into the divider index: slot 3 is divider 1.
        int& v = slots_[static_cast<std::size_t>(s)].value;
        if (v > 0) v = clampDivider(s / 2, v, rect);
    }
    GroupPanel::layout(rect, final);
}

void* LayoutPanel::lookup(const framework::Key& key) {
    if (key == framework::VisualComponent::waitingController) return controller_.get();
    return GroupPanel::lookup(key);
}

void PanelCellLayout::childRect(Rectangle& out, const Rectangle& container) {
    const Point axis = panel_.axis();
    const int start = panel_.cellStart(index_, container);
    const int end = panel_.cellEnd(index_, container);
    // A row spans start to end in x and the container's full height; a column does the reverse.
    if (axis.x) {
        out.set(start, container.top, end, container.bottom);
    } else {
        out.set(container.left, start, container.right, end);
    }
}

// --- LayoutPanelController --------------------------------------------------

void LayoutPanelController::mouseDown(Point p) {
    const int i = panel_.dividerAt(p);
    // A press away from every active divider starts no drag.
    if (i < 0) return;
    dividerIndex_ = i;
    position_ = panel_.dividerPosition(i);
    // The offset keeps the grab point: a divider at 100 pressed at 101 gives -1, so the bar
    // follows the pointer without jumping to it.
    grabOffset_ = position_ - panel_.along(p);
    // trackMove updates position_ during the drag, so the store after track uses the last clamped
    // position.
    track();
    panel_.setDividerPosition(i, position_);
}

void LayoutPanelController::mouseMove(Point p) {
    // A null cursor is passed away from dividers, and also over one when no divider cursor was
    // set.
    if (framework::Event* e = event()) e->setCursor(panel_.dividerAt(p) >= 0 ? dividerCursor_.get() : nullptr);
}

void LayoutPanelController::setCursor(framework::Cursor* cursor) { dividerCursor_.assign(cursor); }

void LayoutPanelController::trackBegin() { drawBar(position_); }

void LayoutPanelController::trackMove() {
    framework::Event* e = event();
    if (!e) return;
    // The pointer is clamped against the panel's current bounds exactly as setDividerPosition
    // clamps, so the bar never shows a place the divider cannot take.
    const int v = panel_.clampDivider(dividerIndex_, panel_.along(e->cursorPosition()) + grabOffset_, panel_.bounds());
    // An unchanged position causes no redraw, which keeps each erase paired with a draw.
    if (v == position_) return;
    drawBar(position_);
    position_ = v;
    drawBar(v);
}

int LayoutPanelController::trackEnd() {
    // Draws the last bar a second time, which erases it before the divider is stored.
    drawBar(position_);
    return 0;
}

Rectangle LayoutPanelController::feedbackRect(int position) {
    Rectangle r = panel_.bounds();
    // The bounds are shifted by the outer container's origin, so the bar lands on the panel on
    // screen.
    if (framework::Container* outer = panel_.container()) r.translateBy(outer->origin());
    const Point axis = panel_.axis();
    // Horizontal example: with panel left 10 and position 100, the bar runs from x 108 to 112 over
    // the panel's full height; the axis components zero out the other direction.
    const Point corner(r.left + axis.x * (position - 2), r.top + axis.y * (position - 2));
    const Point extent(4 * axis.x + r.width() * axis.y, 4 * axis.y + r.height() * axis.x);
    return Rectangle(corner.x, corner.y, corner.x + extent.x, corner.y + extent.y);
}

void LayoutPanelController::drawBar(int position) {
    framework::Desktop* desktop = framework::Desktop::current();
    framework::GC* context = desktop ? desktop->graphicsContext() : nullptr;
    // Without a desktop or graphics context there is no feedback, but the drag itself still works.
    if (!context) return;
    framework::Ref<framework::GC> gc(context);
    // Drawing the same bar twice gives the screen back.
    gc->setRasterMode(framework::GC::kNotXor);
    gc->setPattern({{0x33, 0x66, 0xCC, 0x99, 0x33, 0x66, 0xCC, 0x99}});
    gc->frameRect(feedbackRect(position));
}

}  // namespace toolkit
