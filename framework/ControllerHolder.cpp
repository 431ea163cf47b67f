/*
 * Keeps a component's controller: attachTo stores the container and fills an empty slot with
 * createController's answer, setController swaps controllers and refreshes the cursor when the
 * live pointer is over the component, and lookup hands the controller out under one key.
 */
#include "ControllerHolder.h"

#include "Cursor.h"
#include "Event.h"

namespace framework {

ControllerHolder::~ControllerHolder() = default;

int ControllerHolder::containsPointer() {
    Container* outer = container();
    if (!outer) return 0;
    InputState* input = Event::desktopInput();
    if (!input) return 0;
    // The input position plus its origin gives a screen point; minus the container's origin, it
    // lands where the bounds are measured.
    const Point screen = input->cursorPosition() + input->origin();
    return bounds().contains(screen - outer->origin()) ? 1 : 0;
}

Controller* ControllerHolder::createController() { return nullptr; }

void ControllerHolder::setController(Controller* controller) {
    controller_.assign(controller);
    if (!controller_ || !containsPointer()) return;
    Event* event = controller_->event();
    if (Cursor* cursor = event ? event->cursor() : nullptr)
        cursor->show();
    else
        setArrowCursor();
}

void ControllerHolder::attachTo(Container* container) {
    VisualComponent::setContainer(container);
    if (!controller_) controller_.assign(createController());
}

void* ControllerHolder::lookup(const Key& key) {
    return key == VisualComponent::waitingController ? static_cast<Controller*>(controller_.get()) : nullptr;
}

}  // namespace framework
