#include "ContainerWindow.h"

namespace framework {

namespace {
constexpr char kContainerWindowSelf[] = "ContainerWindow::self";
}

const Key ContainerWindow::self(kContainerWindowSelf);

ContainerWindow::~ContainerWindow() = default;

void* ContainerWindow::lookup(const Key& key) { return key == self ? this : nullptr; }

int ContainerWindow::holdsFocus() { return 0; }

void ContainerWindow::setFocus(ComponentInterface* component) {
    if (component) {
        Ref<ComponentInterface> entry(component);
        if (focusList_.indexOf(entry) == focusList_.count()) focusList_.append(entry);
    }
    if (focus_.get() == component) return;
    Ref<ComponentInterface> old(std::move(focus_));
    const int active = holdsFocus();
    focus_ = component;
    if (active) {
        if (old) old->focus(0);
        if (component) component->focus(1);
    }
}

void ContainerWindow::focusNext(int forward) {
    const int count = focusList_.count();
    if (count == 0) return;
    const int i = focus_ ? focusList_.indexOf(focus_) : count;
    int next;
    if (i == count) {
        next = forward ? 0 : count - 1;
    } else {
        next = ((forward ? i + 1 : i - 1) % count + count) % count;
    }
    // The entry stays counted by the list while it becomes the focus.
    setFocus(focusList_.at(next).get());
}

}  // namespace framework
