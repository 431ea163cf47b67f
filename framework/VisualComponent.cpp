/*
 * Implements the default component behaviour by forwarding each request to the container stored by
 * setContainer. Scroll, validate, invalidate and flush go straight to it, bounds are derived from
 * its extent, and focus requests go one step further to the ContainerWindow found by looking up
 * ContainerWindow::self on the container's window. Every method checks the container first, so a
 * component never given one answers 0, null or an empty rectangle.
 */
#include "VisualComponent.h"

#include "ContainerWindow.h"

namespace framework {

namespace {
constexpr char kWaitingController[] = "VisualComponent::waitingController";
constexpr char kHrzScroller[] = "VisualComponent::hrzScroller";
constexpr char kVerScroller[] = "VisualComponent::verScroller";
constexpr char kFlush[] = "VisualComponent::flush";
constexpr char kWaitForActive[] = "VisualComponent::waitForActive";

// The ContainerWindow showing the component through `container`, or null.
ContainerWindow* containerWindowOf(Container* container) {
    // A component not yet placed has no container, so no window is asked.
    if (!container) return nullptr;
    return lookupAs<ContainerWindow>(container->window(), ContainerWindow::self);
}
}  // namespace

const Key VisualComponent::waitingController(kWaitingController);
const Key VisualComponent::hrzScroller(kHrzScroller);
const Key VisualComponent::verScroller(kVerScroller);
const Key VisualComponent::flushAspect(kFlush);
const Key VisualComponent::waitForActive(kWaitForActive);

void VisualComponent::changed(const Key& aspect) {
    if (aspect == flushAspect) {
        flush();
    } else if (aspect == waitForActive) {
        // Only this aspect travels upward; flush is handled here and any other key is dropped.
        if (container_) container_->passAspect(aspect);
    }
}

Rectangle VisualComponent::bounds() {
    if (!container_) return Rectangle();
    const Point extent = container_->extent();
    // Bounds are in the component's own coordinates, so the origin is always (0,0): an extent of
    // (120,40) gives 0,0 to 120,40.
    return Rectangle(0, 0, extent.x, extent.y);
}

void VisualComponent::layout(const Rectangle&, int) {}

int VisualComponent::canClose() { return 1; }

// The point must already be relative to this component: with extent (120,40), (130,5) misses and
// answers null.
ComponentInterface* VisualComponent::hitTest(Point p) { return bounds().contains(p) ? this : nullptr; }

int VisualComponent::isOpen() { return container_ && container_->isOpen() ? 1 : 0; }

void VisualComponent::scrollRect(const Rectangle& area, Point delta) {
    if (container_) container_->scroll(area, delta);
}

void VisualComponent::validateRect(const Rectangle& area) {
    if (container_) container_->validate(area);
}

int VisualComponent::invalidateRect(const Rectangle& area) { return container_ ? container_->invalidate(area) : 0; }

void VisualComponent::flush() {
    if (container_) container_->flush();
}

void VisualComponent::takeFocus() {
    if (ContainerWindow* window = containerWindowOf(container_)) window->setFocus(this);
}

void VisualComponent::moveFocus(int forward) {
    if (ContainerWindow* window = containerWindowOf(container_)) window->focusNext(forward);
}

}  // namespace framework
