/*
 * Makes both wrappers through one helper that keeps the component counted while the new wrapper
 * takes it. It also paints the filled wrapper's ground and lays out both wrappers.
 */
#include "FilledMarginWrapper.h"

#include <new>

#include "Failure.h"
#include "GC.h"

namespace toolkit {

using framework::Point;
using framework::Rectangle;

namespace {

// Gives the made wrapper its component; a failure on the way destroys it.
template <class W>
W* finish(W* made, framework::ComponentInterface* component) {
    // The component stays counted while setComponent runs, so a failure partway cannot drop it.
    framework::Ref<framework::ComponentInterface> held(component);  // counted while this works
    // A failed allocation throws kNoMemory here, before any wrapper exists.
    framework::Fresh<W> wrapper(framework::throwIfNull(made));
    try {
        wrapper->setComponent(component);
    } catch (...) {
        // The half-made wrapper is destroyed first, then the original failure is replaced by
        // kCleanedUp.
        wrapper.reset();
        framework::fail(framework::kCleanedUp);
    }
    held.release();
    return wrapper.release();
}

}  // namespace

FilledMarginWrapper* FilledMarginWrapper::create(framework::ComponentInterface* component, Point margins) {
    if (!component) framework::fail(framework::kNoMemory);
    FilledMarginWrapper* wrapper = finish(new (std::nothrow) FilledMarginWrapper, component);
    // The margins are set only once the component is in place.
    wrapper->setMargin(margins);
    return wrapper;
}

bool FilledMarginWrapper::drawBackground(framework::GC& gc) {
    try {
        gc.setBackground(backgroundColor());
        // A failure in the fill is dropped so that the component still gets its turn.
        gc.eraseRect(gc.clipBounds());
    } catch (...) {
    }
    // Then the component's own background over it: a panel inside shows its
    // colour instead of this grey.
    framework::GC::SaveScope saved(gc);
    // The scope restores the context after the component draws, so its settings do not reach later
    // drawing.
    try {
        part().drawBackground(gc);
    } catch (...) {
    }
    return true;
}

void FilledMarginWrapper::layout(const Rectangle& rect, int final) {
    // The part is not moved here; only the area is repainted.
    if (!final) {
        if (framework::Container* outer = container()) outer->invalidate(rect);
        return;
    }
    MarginWrapper::layout(rect, final);
}

FixedSizeWrapper* FixedSizeWrapper::create(framework::ComponentInterface* component, Point size) {
    if (!component) framework::fail(framework::kNoMemory);
    return finish(new (std::nothrow) FixedSizeWrapper(size), component);
}

void FixedSizeWrapper::layout(const Rectangle& rect, int final) {
    // A size of (100, 0) in a 300 x 50 rectangle gives the component 100 x 50 at the rectangle's
    // top-left.
    const int width = size_.x ? size_.x : rect.width();
    const int height = size_.y ? size_.y : rect.height();
    part().setBounds(Rectangle(rect.left, rect.top, rect.left + width, rect.top + height), final);
}

}  // namespace toolkit
