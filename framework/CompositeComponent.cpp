/*
 * A panel of child components, each kept in a counted Child entry with the Layout that turns the
 * panel's rectangle into the child's. Children get the panel's ChildContainer, which reads
 * geometry, the window and the graphics context from the panel's own container and sends repaint
 * and scroll requests to the panel itself. Commands reach children through CommandRouter, which
 * picks the first child able to perform them. Other keys go to the children in the order they were
 * added. Drawing goes oldest child first, while hit-testing goes newest first, so the child
 * painted on top is the one hit.
 */
#include "CompositeComponent.h"

#include <new>

#include "Failure.h"
#include "GC.h"
#include "ProportionalLayout.h"

namespace framework {

// --- ChildContainer ---------------------------------------------------------

void* CompositeComponent::ChildContainer::lookup(const Key& key) { return owner_.lookupInContainer(key); }

// A panel not yet placed gives its children the zero point, and null for the window and the
// graphics context.
Point CompositeComponent::ChildContainer::extent() {
    Container* outer = owner_.container();
    return outer ? outer->extent() : Point::zero;
}

Point CompositeComponent::ChildContainer::origin() {
    Container* outer = owner_.container();
    return outer ? outer->origin() : Point::zero;
}

Object* CompositeComponent::ChildContainer::window() {
    Container* outer = owner_.container();
    return outer ? outer->window() : nullptr;
}

GC* CompositeComponent::ChildContainer::graphicsContext() {
    Container* outer = owner_.container();
    return outer ? outer->graphicsContext() : nullptr;
}

int CompositeComponent::ChildContainer::isOpen() { return owner_.isOpen(); }

// Areas pass unchanged: children are laid out inside the panel's own rectangle and share its
// coordinates.
void CompositeComponent::ChildContainer::scroll(const Rectangle& area, Point delta) { owner_.scrollRect(area, delta); }

void CompositeComponent::ChildContainer::validate(const Rectangle& area) { owner_.validateRect(area); }

int CompositeComponent::ChildContainer::invalidate(const Rectangle& area) { return owner_.invalidateRect(area); }

void CompositeComponent::ChildContainer::flush() { owner_.flush(); }

// The wait-for-active aspect goes up to the panel; every other aspect goes down to each child.
void CompositeComponent::ChildContainer::passAspect(const Key& aspect) {
    if (aspect == VisualComponent::waitForActive) {
        owner_.changed(aspect);
        return;
    }
    // The entry is held for the call: a child may remove itself on an aspect.
    for (int i = 0; i < owner_.children_.count(); ++i) {
        Ref<Child> entry = owner_.children_.at(i);
        entry->component()->changed(aspect);
    }
}

// --- CommandRouter ----------------------------------------------------------

CommandHandler* CompositeComponent::CommandRouter::find(int id, Object* argument) {
    // Children are asked in the order they were added; the first whose handler can perform the id
    // is chosen.
    for (int i = 0; i < owner_.children_.count(); ++i) {
        Child* entry = owner_.children_.at(i).get();
        ComponentInterface* component = entry->component();
        if (!component) continue;
        CommandHandler* handler = commandHandlerOf(component);
        if (handler && handler->canPerform(id, argument)) return handler;
    }
    return nullptr;
}

int CompositeComponent::CommandRouter::perform(int id, Object* argument) {
    CommandHandler* handler = find(id, argument);
    return handler ? handler->perform(id, argument) : 0;
}

int CompositeComponent::CommandRouter::canPerform(int id, Object* argument) {
    return find(id, argument) ? 1 : 0;
}

// --- CompositeComponent -----------------------------------------------------

CompositeComponent::CompositeComponent() : childContainer_(*this), commandRouter_(*this) {}

// Destroying the entry list drops the panel's references; the children get no detach here.
CompositeComponent::~CompositeComponent() = default;

// A child's lookup through its container skips the panel and its siblings and goes straight to the
// outer container.
void* CompositeComponent::lookupInContainer(const Key& key) {
    Container* outer = container();
    return outer ? outer->lookup(key) : nullptr;
}

void CompositeComponent::addChild(ComponentInterface* component, Layout* layout) {
    // A null component or layout is reported as kNoMemory, the same failure as an allocation that
    // fails.
    if (!component || !layout) fail(kNoMemory);
    Ref<Child> entry(throwIfNull(new (std::nothrow) Child(component, layout)));
    children_.append(entry);
    Container* inside = childContainer();
    component->setContainer(inside);
    Container* outer = container();
    // Outside a window the child gets only its container; its rectangle comes with the panel's
    // next layout call.
    if (outer && outer->window()) {
        Rectangle rect;
        layout->childRect(rect, bounds());
        component->layout(rect, 1);
        inside->invalidate(component->bounds());
        component->activate(isOpen());
    }
}

void CompositeComponent::addChildAt(ComponentInterface* component, const Rectangle& thousandths) {
    Ref<Layout> layout(throwIfNull(new (std::nothrow) ProportionalLayout(thousandths)));
    addChild(component, layout.get());
}

// Only the first entry for the component is removed. The entry reference keeps the child alive
// through detach, and the bounds are read before detach so the old area is repainted.
void CompositeComponent::removeChild(ComponentInterface* component) {
    for (int i = 0; i < children_.count(); ++i) {
        Ref<Child> entry = children_.at(i);
        if (entry->component() != component) continue;
        const Rectangle area = component->bounds();
        component->detach();
        const int index = children_.indexOf(entry);  // detach may have changed the list
        children_.removeAt(index);
        invalidateRect(area);
        return;
    }
}

void* CompositeComponent::lookup(const Key& key) {
    // Commands are answered by the router; the scroller and waiting-controller keys answer null
    // instead of a child's answer.
    if (key == Command::handler) return static_cast<CommandHandler*>(&commandRouter_);
    if (key == VisualComponent::hrzScroller || key == VisualComponent::verScroller ||
        key == VisualComponent::waitingController)
        return nullptr;
    for (int i = 0; i < children_.count(); ++i) {
        ComponentInterface* component = children_.at(i)->component();
        if (void* answer = component ? component->lookup(key) : nullptr) return answer;
    }
    return nullptr;
}

// The children stay listed; the answer is their count.
int CompositeComponent::detach() {
    for (int i = 0; i < children_.count(); ++i) {
        Ref<Child> entry = children_.at(i);
        entry->component()->detach();
    }
    return children_.count();
}

void CompositeComponent::draw(GC& gc) {
    const Rectangle clip = gc.clipBounds();
    for (int i = 0; i < children_.count(); ++i) {
        Ref<Child> entry = children_.at(i);
        ComponentInterface* child = entry->component();
        if (!child->bounds().intersects(clip)) continue;
        // One child's failure must not leave the rest of the panel blank, nor
        // the shared save stack unbalanced.
        GC::SaveScope saved(gc);
        try {
            child->draw(gc);
        } catch (...) {
        }
    }
}

bool CompositeComponent::drawBackground(GC& gc) {
    const Rectangle clip = gc.clipBounds();
    bool painted = false;
    for (int i = 0; i < children_.count(); ++i) {
        Ref<Child> entry = children_.at(i);
        ComponentInterface* child = entry->component();
        if (!child->bounds().intersects(clip)) continue;
        GC::SaveScope saved(gc);
        try {
            // A child's background stays inside the child.
            gc.intersectClip(child->bounds());
            // The child is called before `||`, so every child paints its background even after an
            // earlier one has.
            painted = child->drawBackground(gc) || painted;
        } catch (...) {
        }
    }
    return painted;
}

void CompositeComponent::activate(int state) {
    for (int i = 0; i < children_.count(); ++i) {
        Ref<Child> entry = children_.at(i);
        entry->component()->activate(state);
    }
}

void CompositeComponent::layout(const Rectangle& rect, int final) {
    for (int i = 0; i < children_.count(); ++i) {
        Ref<Child> entry = children_.at(i);
        Rectangle childRect;
        entry->layout()->childRect(childRect, rect);
        entry->component()->layout(childRect, final);
    }
}

// The first refusal ends the walk; later children are not asked.
int CompositeComponent::canClose() {
    for (int i = 0; i < children_.count(); ++i) {
        Ref<Child> entry = children_.at(i);
        if (!entry->component()->canClose()) return 0;
    }
    return 1;
}

ComponentInterface* CompositeComponent::hitTest(Point p) {
    if (!bounds().contains(p)) return nullptr;
    for (int i = children_.count() - 1; i >= 0; --i) {
        ComponentInterface* child = children_.at(i)->component();
        if (!child->bounds().contains(p)) continue;
        if (ComponentInterface* hit = child->hitTest(p)) return hit;
    }
    // A point inside the panel that no child claims hits the panel itself.
    return this;
}

}  // namespace framework
