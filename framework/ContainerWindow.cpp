/*
 * Shows one root component in a native window and routes the window's events into it. The root's
 * container, rootContainer_, answers its questions about size, origin, repaints, scrolling,
 * lookups and aspects through the window and its peer. Paint, background, sizing and activation go
 * down to the root. Mouse input goes to the waiting controller of the component that the root's
 * hitTest finds, and keys go to the focus component's controller. Commands are offered to the
 * menu's handler before the root's, and without a root the tree-bound calls do nothing or answer
 * defaults.
 */
#include "ContainerWindow.h"

#include <new>

#include "Command.h"
#include "Cursor.h"
#include "Desktop.h"
#include "Failure.h"
#include "VisualComponent.h"

namespace framework {

namespace {
constexpr char kContainerWindowSelf[] = "ContainerWindow::self";

// The controller a component offers for input, found by the waitingController key; null when the
// component answers none.
Controller* waitingControllerOf(Object* component) {
    return lookupAs<Controller>(component, VisualComponent::waitingController);
}
}  // namespace

const Key ContainerWindow::self(kContainerWindowSelf);

ContainerWindow::ContainerWindow(Desktop* desktop) : Window(desktop) {}

ContainerWindow::~ContainerWindow() = default;

// Only allocation failure is handled here; every failure after that is handled inside
// attachToModel.
ContainerWindow* ContainerWindow::create(Model* model, Desktop* desktop) {
    auto* window = new (std::nothrow) ContainerWindow(desktop);
    if (!window) fail(kCleanedUp);
    attachToModel(window, model);
    return window;
}

void ContainerWindow::attachToModel(ContainerWindow* window, Model* model) {
    if (!window) fail(kNoMemory);
    // Any throw inside this block, including the null-desktop failure, is caught below, so the
    // window is deleted and the caller only ever sees kCleanedUp.
    try {
        Desktop* desktop = window->desktop();
        if (!desktop) fail(kNoMemory);
        window->setAttachment(desktop->createWindow(0));
        window->setModel(model);
    } catch (...) {
        deleteObject(window);
        fail(kCleanedUp);
    }
}

void ContainerWindow::setRoot(ComponentInterface* component) {
    if (!component) fail(kNoMemory);
    // Returning early keeps the focus and focus list of an unchanged root intact.
    if (component == root_.get()) return;
    // Focus entries belong to the old tree, so they are dropped before the new root takes over.
    focus_.release();
    focusList_.clear();
    root_.assign(component);
    // The local reference keeps the component alive even if setContainer, layout or activate
    // replaces root_.
    Ref<ComponentInterface> root(root_);
    root->setContainer(&rootContainer_);
    Point size;
    extent(size);
    root->layout(Rectangle(0, 0, size.x, size.y), 1);
    root->activate(peer() ? peer()->isVisible() : 0);
}

int ContainerWindow::holdsFocus() { return peer() ? peer()->holdsFocus() : 0; }

void ContainerWindow::setFocus(ComponentInterface* component) {
    if (component) {
        bool listed = false;
        for (int i = 0; i < focusList_.count() && !listed; ++i) listed = focusList_.at(i).get() == component;
        if (!listed) focusList_.append(Ref<ComponentInterface>(component));
    }
    // The component is listed first, so setting the current focus again still records it in the
    // focus list.
    if (focus_.get() == component) return;
    // Moving out of focus_ keeps the old focus counted until it has been told focus(0).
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
    // Equal to count means the focus is not in the list; the loop below leaves the last matching
    // index.
    int i = count;
    for (int k = 0; k < count; ++k)
        if (focusList_.at(k).get() == focus_.get() && focus_) i = k;
    int next;
    if (i == count) {
        next = forward ? 0 : count - 1;
    } else {
        // Adding count undoes C++'s negative remainder: with count 3, backward from i 0 gives (-1
        // % 3 + 3) % 3 = 2, and forward from i 2 gives 0.
        next = ((forward ? i + 1 : i - 1) % count + count) % count;
    }
    // The entry stays counted by the list while it becomes the focus.
    setFocus(focusList_.at(next).get());
}

void ContainerWindow::setMenu(Object* menu) { menu_.assign(menu); }

int ContainerWindow::canClose() { return root_ ? root_->canClose() : 1; }

void ContainerWindow::close() {
    // When the root refuses, nothing is detached and the native window stays open.
    if (canClose() == 0) fail(kCancelled);
    if (root_) {
        Ref<ComponentInterface> root(root_);
        root->detach();
    }
    Window::close();
}

void ContainerWindow::passAspect(const Key& key) {
    if (key == VisualComponent::waitForActive && peer()) peer()->bringToFront();
}

void ContainerWindow::modelGone() {
    // Unlike close, canClose is never asked, so the root cannot refuse.
    update();
    hideAndTellItems();
}

void ContainerWindow::passStateToRoot(int state) {
    if (root_) root_->activate(state);
}

void ContainerWindow::paint(GC& gc) {
    if (root_) root_->draw(gc);
}

bool ContainerWindow::eraseBackground(GC& gc) { return root_ ? root_->drawBackground(gc) : false; }

// Sizing lays the root out with final 0 while the size is still changing; sized repeats the layout
// with 1 once it is settled.
void ContainerWindow::sizing(int, Point size) {
    if (root_) root_->layout(Rectangle(0, 0, size.x, size.y), 0);
}

void ContainerWindow::sized(int, Point size) {
    if (root_) root_->layout(Rectangle(0, 0, size.x, size.y), 1);
}

void ContainerWindow::focusChanged(int gained) {
    if (focus_) focus_->focus(gained);
}

Point ContainerWindow::preferredSize() { return root_ ? root_->preferredSize() : Point(); }

// The window itself is passed as the command argument; a handler that refuses is treated like no
// handler.
CommandHandler* ContainerWindow::handlerTaking(Object* source, int id) {
    CommandHandler* handler = commandHandlerOf(source);
    return handler && handler->canPerform(id, static_cast<Window*>(this)) ? handler : nullptr;
}

int ContainerWindow::performCommand(int id) {
    // The menu stays counted while its handler performs, even if the command replaces it.
    Ref<Object> menu(menu_);
    if (CommandHandler* handler = handlerTaking(menu.get(), id)) return handler->perform(id, static_cast<Window*>(this));
    if (root_ && commandHandlerOf(root_.get())) {
        Ref<ComponentInterface> root(root_);
        CommandHandler* handler = handlerTaking(root.get(), id);
        return handler ? handler->perform(id, static_cast<Window*>(this)) : 0;
    }
    return 0;
}

int ContainerWindow::canPerformCommand(int id) {
    if (handlerTaking(menu_.get(), id)) return 1;
    return handlerTaking(root_.get(), id) ? 1 : 0;
}

void ContainerWindow::pressAt(Point p, bool right) {
    if (!root_) return;
    ComponentInterface* hit = root_->hitTest(p);
    if (!hit) return;
    Ref<Controller> controller(waitingControllerOf(hit));
    if (!controller || !controller->event()) return;
    Point windowOrigin;
    origin(windowOrigin);
    // Converts the client point to the controller's event coordinates: p (10,20), window origin
    // (100,200) and event origin (105,210) give (5,10).
    const Point local = p + windowOrigin - controller->event()->origin();
    if (right) {
        controller->rightMouseDown(local);
    } else {
        controller->mouseDown(local);
    }
}

void ContainerWindow::mouseDown(Point p) { pressAt(p, false); }

void ContainerWindow::rightMouseDown(Point p) { pressAt(p, true); }

Controller* ContainerWindow::mouseMove(Point p) {
    if (!root_) return nullptr;
    ComponentInterface* hit = root_->hitTest(p);
    Ref<Controller> controller(hit ? waitingControllerOf(hit) : nullptr);
    // The previous controller hears mouseExit only when the pointer has moved to a different
    // controller or to none.
    if (controller != pointerController_ && pointerController_ && pointerController_->event()) {
        Ref<Controller> previous(pointerController_);
        previous->mouseExit(Point::zero);
    }
    // lastMouse_ changes only when a move is reported, so a repeated position is reported only
    // once.
    if (controller && controller->event() && p != lastMouse_) {
        lastMouse_ = p;
        Point windowOrigin;
        origin(windowOrigin);
        controller->mouseMove(p + windowOrigin - controller->event()->origin());
    }
    // This is replaced even by null, so a later updateCursor falls back to the arrow.
    pointerController_ = controller;
    return pointerController_.get();
}

bool ContainerWindow::updateCursor() {
    Event* event = pointerController_ ? pointerController_->event() : nullptr;
    if (event && event->cursor()) return event->cursor()->show() != 0;
    return setArrowCursor() != 0;
}

void ContainerWindow::keyDown(int virtualKey) {
    if (!focus_) return;
    // The local reference keeps the controller alive while it handles the key.
    Ref<Controller> controller(waitingControllerOf(focus_.get()));
    if (controller) controller->keyDown(virtualKey);
}

void* ContainerWindow::lookup(const Key& key) {
    if (key == self) return this;
    if (key == Menu::selection) return menu_ ? menu_->lookup(key) : nullptr;
    return Window::lookup(key);
}

// The root container: the window's client area.

Point ContainerWindow::RootContainer::extent() {
    Point size;
    owner_->extent(size);
    return size;
}

Point ContainerWindow::RootContainer::origin() {
    Point at;
    owner_->origin(at);
    return at;
}

// The cast is needed because the window reaches Object through Window; that object answers self
// through the lookup below.
Object* ContainerWindow::RootContainer::window() { return static_cast<Window*>(owner_); }

GC* ContainerWindow::RootContainer::graphicsContext() { return owner_->graphicsContext(); }

int ContainerWindow::RootContainer::isOpen() { return owner_->peer() ? owner_->peer()->isVisible() : 0; }

void ContainerWindow::RootContainer::scroll(const Rectangle& area, Point delta) {
    if (owner_->peer()) owner_->peer()->scroll(area, delta);
}

void ContainerWindow::RootContainer::validate(const Rectangle& area) {
    if (owner_->peer()) owner_->peer()->validate(&area);
}

// 1 only when a peer took the area; without one nothing is marked and 0 is returned.
int ContainerWindow::RootContainer::invalidate(const Rectangle& area) {
    if (!owner_->peer()) return 0;
    owner_->peer()->invalidate(&area);
    return 1;
}

void ContainerWindow::RootContainer::flush() {
    if (owner_->peer()) owner_->peer()->update();
}

void ContainerWindow::RootContainer::passAspect(const Key& aspect) { owner_->passAspect(aspect); }

// Lookups from the tree end at the window's lookup, so components can find it by self.
void* ContainerWindow::RootContainer::lookup(const Key& key) { return owner_->lookup(key); }

}  // namespace framework
