/*
 * Draws a text label whose size follows its text, measured in the container's graphics context.
 * setText and layout both measure through measureInContainer and store the result in bounds_,
 * which draw clips to and bounds answers. preferredSize measures on its own and adds the result to
 * a width seeded with |alignment|.
 */
#include "MultiLineLabel.h"

#include <algorithm>
#include <cstdlib>
#include <new>

#include "Colour.h"
#include "Drawing.h"
#include "Failure.h"
#include "GC.h"
#include "Ref.h"

namespace toolkit {

using framework::Point;
using framework::Rectangle;

// The preferred width starts at |alignment|, so a label with alignment -40 reports 40 plus the
// text width.
MultiLineLabel::MultiLineLabel(int alignment) : alignment_(alignment), preferredWidth_(std::abs(alignment)) {}

MultiLineLabel* MultiLineLabel::create(int stringId, int alignment) {
    framework::Fresh<MultiLineLabel> label(framework::throwIfNull(new (std::nothrow) MultiLineLabel(alignment)));
    label->text_.setStringId(stringId);
    return label.release();
}

bool MultiLineLabel::measureInContainer(Point& size) {
    framework::Container* outer = container();
    framework::GC* context = outer ? outer->graphicsContext() : nullptr;
    // Without a container or a context nothing is measured, and the caller keeps its old bounds.
    if (!context) return false;
    framework::Ref<framework::GC> gc(context);
    size = text_.extent(gc.get());
    // A negative alignment fixes the width at -alignment, whatever the text measures.
    if (alignment_ < 0) size.x = -alignment_;
    return true;
}

void MultiLineLabel::setText(const char* text) {
    if (!text) return;
    text_.setText(text);
    Point size;
    if (!measureInContainer(size)) return;
    const Point corner = bounds_.corner();
    // The top-left stays where it was; each side is limited by the old bounds' corner.
    bounds_ = Rectangle(bounds_.left, bounds_.top, bounds_.left + std::min(size.x, corner.x),
                        bounds_.top + std::min(size.y, corner.y));
    invalidateRect(bounds_);
}

void MultiLineLabel::layout(const Rectangle& rect, int) {
    framework::Container* outer = container();
    Point size;
    if (!text_.empty() && outer && outer->window() && measureInContainer(size)) {
        bounds_ = Rectangle(rect.left, rect.top, rect.left + size.x, rect.top + size.y);
        invalidateRect(bounds_);
        return;
    }
    bounds_ = rect;
    if (alignment_ < 0) bounds_.right = bounds_.left - alignment_;
    invalidateRect(rect);
}

Point MultiLineLabel::preferredSize() {
    framework::Container* outer = container();
    // A height of 0 marks the size as not yet measured.
    if (preferredHeight_ == 0 && outer && outer->window()) {
        if (framework::GC* context = outer->graphicsContext()) {
            framework::Ref<framework::GC> gc(context);
            const Point size = text_.measure(gc.get());
            preferredWidth_ += size.x;
            preferredHeight_ += size.y;
        }
    }
    return Point(preferredWidth_, preferredHeight_);
}

void MultiLineLabel::draw(framework::GC& gc) {
    // The saved state comes back when draw returns, so the clip and colours set here go no
    // further.
    framework::GC::SaveScope saved(gc);
    gc.intersectClip(bounds_);
    // The text was measured in the container's context, at layout.
    framework::selectDefaultGuiFont(gc);
    framework::useWindowColors(gc);
    gc.setBackground(framework::Colour(background_));
    const int textWidth = text_.measure(&gc).x;
    int x = 0;
    if (alignment_ < 0) x = bounds_.width() - textWidth;
    // Centring takes half the free width: bounds 100 wide with text 60 wide starts at x 20.
    if (alignment_ > 0) x = (bounds_.width() - textWidth) >> 1;
    text_.drawLines(gc, bounds_.left + x, bounds_.top, bounds_.right);
}

// Paints nothing; true because draw itself sets the background the text is drawn on.
bool MultiLineLabel::drawBackground(framework::GC&) { return true; }

}  // namespace toolkit
