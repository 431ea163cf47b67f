/*
 * Bitmap buttons without their own window. makeButton is the shared factory path: allocate, load
 * the bitmap and prepare through make, and answer null on any failure. getState's word picks a row
 * of the three-row bitmap through kRowOfState, and bounds, preferredSize and drawRow all take a
 * row to be a third of the bitmap's height. ToggleButton draws its on image instead while bit 1 is
 * set.
 */
#include "PseudoButton.h"

#include <algorithm>
#include <memory>
#include <new>

#include "GC.h"
#include "WinImage.h"

namespace toolkit {

namespace {
constexpr char kPseudoButtonSelf[] = "PseudoButton::self";
constexpr char kToggleButtonSelf[] = "ToggleButton::self";

// The row of each state: normal, pressed (bits 0 and 1), disabled (4 and up).
constexpr int kRowOfState[] = {0, 1, 1, 1, 2};

template <class Button>
Button* makeButton(Button* button, int id, const framework::Rectangle* rect, framework::Object* window,
                   framework::WinHwnd* parent) {
    framework::Fresh<Button> held(button);
    // A failed nothrow allocation arrives here as null.
    if (!held) return nullptr;
    try {
        button->make(id, rect, window, parent);
    } catch (...) {
        // A button without its bitmap can be neither measured nor drawn.
        return nullptr;
    }
    return held.release();
}
}  // namespace

const framework::Key PseudoButton::self(kPseudoButtonSelf);
const framework::Key ToggleButton::self(kToggleButtonSelf);

PseudoButton* PseudoButton::create(int id, const framework::Rectangle* rect, framework::Object* window,
                                   framework::WinHwnd* parent) {
    return makeButton(new (std::nothrow) PseudoButton, id, rect, window, parent);
}

void PseudoButton::make(int id, const framework::Rectangle* rect, framework::Object* window,
                        framework::WinHwnd* parent) {
    // Only the id's low 16 bits name the resource; prepare gets the whole id.
    image_ = framework::loadImageResource(MAKEINTRESOURCEA(static_cast<WORD>(id & 0xFFFF)));
    const int side = image_->extent().x;
    // The default cell is a square as wide as the bitmap, e.g. 24 by 24 for a bitmap of 24 by 72.
    const framework::Rectangle square(0, 0, side, side);
    prepare(id, rect ? rect : &square, window, parent, nullptr, 0);
}

int PseudoButton::getState() { return pressState_ | (isEnabled() ? 0 : 4); }

void PseudoButton::setState(int value) {
    if (value == pressState_) return;
    pressState_ = value;
    invalidateBounds();
}

bool PseudoButton::contains(framework::Point p) {
    const framework::Rectangle r = bounds();
    // Half-open: the right and bottom edges lie outside.
    return p.x >= r.left && p.x < r.right && p.y >= r.top && p.y < r.bottom;
}

void* PseudoButton::lookup(const framework::Key& key) {
    if (key == self) return this;
    if (key == framework::VisualComponent::waitingController)
        return static_cast<framework::Controller*>(controller_.get());
    return ControlItem::lookup(key);
}

framework::Rectangle PseudoButton::bounds() {
    const framework::Point extent = image_ ? image_->extent() : framework::Point();
    // One row tall: a 24 by 72 bitmap at origin (10, 5) gives (10, 5, 34, 29).
    return framework::Rectangle(origin_.x, origin_.y, origin_.x + extent.x, origin_.y + extent.y / 3);
}

framework::Point PseudoButton::preferredSize() {
    const framework::Point extent = image_ ? image_->extent() : framework::Point();
    // The 4 extra pixels widen only the asked-for cell; bounds keeps the bitmap's width.
    return framework::Point(extent.x + 4, extent.y / 3);
}

void PseudoButton::layout(const framework::Rectangle& rect, int final) {
    // Only a final layout, one with a nonzero low byte, is acted on.
    if (!(final & 0xFF)) return;
    const framework::Point size(rect.width(), rect.height());
    if (size == layoutSize_) return;
    layoutSize_ = size;
    origin_ = framework::Point(rect.left, rect.top);
    place(rect, final);
}

void PseudoButton::activate(int state) {
    ControlItem::activate(state);
    invalidateBounds();
}

void PseudoButton::invalidateBounds() {
    // Without a container there is nothing to invalidate.
    if (container()) invalidateRect(bounds());
}

void PseudoButton::drawRow(framework::GC& gc, framework::Image* image, int row) {
    if (!image) return;
    const framework::Point extent = image->extent();
    const int height = extent.y / 3;
    // Copies source rows row * height up to (row + 1) * height; with a height of 24, row 2 is y 48
    // to 72.
    gc.drawImagePart(image, framework::Rectangle(0, row * height, extent.x, (row + 1) * height), origin_);
}

void PseudoButton::draw(framework::GC& gc) {
    drawRow(gc, image_.get(), kRowOfState[std::min(std::max(getState(), 0), 4)]);
}

ToggleButton* ToggleButton::create(int id, const framework::Rectangle* rect, framework::Object* window,
                                   framework::WinHwnd* parent) {
    return makeButton(new (std::nothrow) ToggleButton, id, rect, window, parent);
}

void* ToggleButton::lookup(const framework::Key& key) {
    if (key == self) return this;
    return PseudoButton::lookup(key);
}

void ToggleButton::draw(framework::GC& gc) {
    const int state = getState();
    // Falls back to the plain image when the button is off or has no on image.
    if (!(state & 2) || !onImage_) {
        PseudoButton::draw(gc);
        return;
    }
    // Drops bit 1 and clamps to 0..2: state 3 draws row 1 (pressed), and a disabled state such as
    // 6 becomes 4, which clamps to row 2.
    drawRow(gc, onImage_.get(), std::min(std::max(state & ~2, 0), 2));
}

}  // namespace toolkit
