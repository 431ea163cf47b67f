// The component that holds other components: every panel and view of a
// window is built on it.  It keeps an ordered list of children, each with the
// layout that places it inside the composite's rectangle; draws them in list
// order (later children on top) and hit-tests them in reverse; passes
// activation, detaching, aspects and commands on to them; and answers key
// lookups by asking each child in turn.
//
// All children share one container, the composite's ChildContainer: it gives
// them the composite's own coordinates, origin and extent, and forwards their
// requests to the composite's container.  So a child keeps the rectangle its
// layout gave it and draws there; the composite itself keeps no rectangle.
//
// A child added while the composite is off screen gets its first `layout`
// when the composite is laid out.  Removing a child leaves the child's
// container pointer as it was.  The composite holds each child and layout
// with a counted reference.  User-interface thread only.
#pragma once

#include "Command.h"
#include "Container.h"
#include "Layout.h"
#include "List.h"
#include "Ref.h"
#include "VisualComponent.h"

namespace framework {

class CompositeComponent : public virtual VisualComponent {
public:
    // One entry of the child list: the child and its layout, both counted.
    class Child : public virtual Object {
    public:
        Child(ComponentInterface* component, Layout* layout) : component_(component), layout_(layout) {}
        ComponentInterface* component() const { return component_.get(); }
        Layout* layout() const { return layout_.get(); }

    private:
        Ref<ComponentInterface> component_;
        Ref<Layout> layout_;
    };

    // The container every child gets; it answers through the composite.
    class ChildContainer : public Container {
    public:
        explicit ChildContainer(CompositeComponent& owner) : owner_(owner) {}
        // The composite's lookupInContainer.
        void* lookup(const Key& key) override;
        // Those of the composite's container: the zero point or null without one.
        Point extent() override;
        Point origin() override;
        Object* window() override;
        GC* graphicsContext() override;
        // The composite's own isOpen.
        int isOpen() override;
        // The composite's scrollRect, validateRect, invalidateRect and flush.
        void scroll(const Rectangle& area, Point delta) override;
        void validate(const Rectangle& area) override;
        int invalidate(const Rectangle& area) override;
        void flush() override;
        // "VisualComponent::waitForActive" goes to the composite's `changed`
        // (and so up to its container); any other aspect to `changed` of every
        // child, first to last, the sender included.
        void passAspect(const Key& aspect) override;

    private:
        CompositeComponent& owner_;
    };

    // The composite's command handler: the first child whose own handler
    // can perform a command performs it.
    class CommandRouter : public CommandHandler {
    public:
        explicit CommandRouter(CompositeComponent& owner) : owner_(owner) {}
        // Nothing happens (0) when no child can perform it.
        int perform(int id, Object* argument) override;
        // 1 when some child's handler can perform it, else 0.
        int canPerform(int id, Object* argument) override;

    private:
        // The handler of the first child that can perform the id, or null.
        CommandHandler* find(int id, Object* argument);
        CompositeComponent& owner_;
    };

    CompositeComponent();
    ~CompositeComponent() override;
    CompositeComponent(const CompositeComponent&) = delete;
    CompositeComponent& operator=(const CompositeComponent&) = delete;

    // A key the children ask of their container: the composite's own
    // container's lookup, null without one.
    virtual void* lookupInContainer(const Key& key);

    // Appends the child, placed by `layout`, and gives it the child container
    // before anything else happens to it.  When the composite is on screen
    // (its container has a window) the child is then laid out, repainted
    // through the child container and activated at once.  Throws kNoMemory for a
    // null component or layout and when the entry cannot be made.
    void addChild(ComponentInterface* component, Layout* layout);
    // addChild with a ProportionalLayout on `thousandths`.
    void addChildAt(ComponentInterface* component, const Rectangle& thousandths);
    // Detaches the first entry holding `component`, drops it and repaints the
    // area it covered; nothing when it is not a child.
    void removeChild(ComponentInterface* component);

    int childCount() const { return children_.count(); }
    ComponentInterface* childAt(int i) const { return children_.at(i)->component(); }
    // The container the children get; a composite that routes their
    // questions and repaints through itself gives its own.
    virtual Container* childContainer() { return &childContainer_; }

    // "Command::handler": the command router; the scroller keys and
    // "VisualComponent::waitingController": null; any other key: the first
    // non-null answer of the children, first to last.
    void* lookup(const Key& key) override;

    // `detach` of every child; answers the number of children.
    int detach() override;
    // Every child whose bounds meet the clip box, inside a save and restore; a
    // child that throws is skipped and the rest are drawn.
    void draw(GC& gc) override;
    // Asks every child whose bounds meet the clip box for its background,
    // first to last, each clipped to its bounds inside a save and restore
    // (a child that throws is
    // skipped); true when some child painted one.  A composite that fills its
    // own background calls this after its fill, so that children with a
    // background of their own (filled wrappers, panels) show it.
    bool drawBackground(GC& gc) override;
    void activate(int state) override;
    // Every child in the rectangle its layout gives for `rect`.
    void layout(const Rectangle& rect, int final) override;
    // 1 when every child may close (asked until the first refuses).
    int canClose() override;
    // Null outside the bounds; else the topmost child that answers, or the
    // composite itself.
    ComponentInterface* hitTest(Point p) override;

private:
    RefArray<Child> children_;
    ChildContainer childContainer_;
    CommandRouter commandRouter_;
};

}  // namespace framework
