// Wrappers: components that hold exactly one other component and add
// something around it — a margin, a border, a titled group frame, bars above
// and below.
//
// A wrapper gives the component it holds a LayoutPart as its container: the
// part's coordinates start at the part's top-left corner, and every request of
// the component is moved into the wrapper's coordinates and passed to the
// wrapper's own container.  Wrappers hold their components (and the parts
// theirs) with counted references; the factories answer a new wrapper with
// count 0.  User-interface thread only.
#pragma once

#include "Colour.h"
#include "ComponentInterface.h"
#include "Container.h"
#include "Key.h"
#include "Ref.h"
#include "TextLabel.h"
#include "VisualComponent.h"

namespace framework {

class MarginWrapper;

class Wrapper : public virtual VisualComponent {
public:
    static const Key access;

    // Detaches and releases the old component, holds the new one; its
    // container is set by the subclasses.
    virtual void setComponent(ComponentInterface* component);
    ComponentInterface* component() const { return component_.get(); }

    void update() override;
    void changed(const Key& aspect) override;
    void draw(GC& gc) override;
    bool drawBackground(GC& gc) override;
    void activate(int state) override;
    void layout(const Rectangle& rect, int final) override;
    int detach() override;
    Point preferredSize() override;
    int canClose() override;
    // Null outside `bounds`; else the component's hit or this wrapper.
    ComponentInterface* hitTest(Point p) override;
    // "Wrapper::access" answers the wrapper, "VisualComponent::waitingController"
    // null, other keys go to the component.
    void* lookup(const Key& key) override;

private:
    Ref<ComponentInterface> component_;
};

// The container a wrapper gives to one component it holds.
class LayoutPart : public Container {
public:
    explicit LayoutPart(MarginWrapper& owner) : owner_(owner) {}

    ComponentInterface* component() const { return component_.get(); }
    const Rectangle& bounds() const { return bounds_; }
    void setComponent(ComponentInterface* component);
    // Stores `rect` (final 0 too) and lays the component out over its size.
    void setBounds(const Rectangle& rect, int final);
    // The component clipped to and moved to the part; a throw is passed on
    // after the context is restored.
    void draw(GC& gc);
    bool drawBackground(GC& gc);
    // The component's hit inside the part, else the owner.
    ComponentInterface* hitTest(Point p);
    Point preferredSize();
    void activate(int state);
    int detach();
    // The component's own (object-base) lookup.
    void* lookupComponent(const Key& key);

    // Container
    void* lookup(const Key& key) override;
    Point extent() override;
    Point origin() override;
    Object* window() override;
    GC* graphicsContext() override;
    int isOpen() override;
    void scroll(const Rectangle& area, Point delta) override;
    void validate(const Rectangle& area) override;
    int invalidate(const Rectangle& area) override;
    void flush() override;
    void passAspect(const Key& aspect) override;

private:
    // `area` moved into the owner's coordinates and cut to the part.
    Rectangle toOwner(const Rectangle& area) const;

    MarginWrapper& owner_;
    Ref<ComponentInterface> component_;
    Rectangle bounds_;
};

class MarginWrapper : public Wrapper {
public:
    MarginWrapper() : part_(*this) {}

    void setComponent(ComponentInterface* component) override;
    // Lookups and aspects of the component go to this wrapper's container.
    virtual void* lookupInContainer(const Key& key);
    virtual void passAspectUp(const Key& aspect);

    // The rectangle inset by the margin goes to the part (final 0 too).
    void layout(const Rectangle& rect, int final) override;
    Rectangle bounds() override;
    // Drops whatever the component's drawing throws.
    void draw(GC& gc) override;
    bool drawBackground(GC& gc) override;
    Point preferredSize() override;
    ComponentInterface* hitTest(Point p) override;

    void setMargin(Point margin) { margin_ = margin; }
    Point margin() const { return margin_; }
    void setBackgroundColor(Colour c) { background_ = c; }
    Colour backgroundColor() const { return background_; }
    LayoutPart& part() { return part_; }

private:
    Point margin_;
    LayoutPart part_;
    Colour background_{0x808080};
};

class BorderWrapper : public MarginWrapper {
public:
    // Every layout, final 0 too, moves the border (repainting the new
    // rectangle when it changed) and lays the component out inset by the
    // insets with the same final flag.
    void layout(const Rectangle& rect, int final) override;
    Rectangle bounds() override;
    void draw(GC& gc) override;
    // The part's, with the insets on each axis that is not 0.
    Point preferredSize() override;
    virtual void drawBorder(GC& gc) = 0;

    // Both raised to at least (0, 0).
    void setInsets(Point topLeft, Point bottomRight);
    Point topLeftInset() const { return topLeft_; }
    Point bottomRightInset() const { return bottomRight_; }

protected:
    Rectangle& storedBounds() { return bounds_; }

private:
    Rectangle bounds_;
    Point topLeft_;
    Point bottomRight_;
};

class SunkenBorderWrapper : public BorderWrapper {
public:
    void drawBorder(GC& gc) override;
};

class GreyFrameWrapper : public BorderWrapper {
public:
    static constexpr std::uint32_t kFrameColour = 0xA0A0A0;
    void drawBorder(GC& gc) override;
};

// An etched group frame with a caption in its top edge.
class TitledFrameWrapper : public BorderWrapper {
public:
    // The frame rectangle: what the frame erases and draws.
    Rectangle bounds() override;
    // Every layout, final 0 too: the frame rectangle, the caption measured in
    // the container's context, and the part below the caption.
    void layout(const Rectangle& rect, int final) override;
    void drawBorder(GC& gc) override;

    toolkit::TextLabel& caption() { return caption_; }
    const Rectangle& captionRect() const { return captionRect_; }
    const Rectangle& frameRect() const { return frameRect_; }
    void setDrawFrame(int on) { drawFrame_ = on; }

protected:
    // The two pens of the frame: the light lines and the dark outline.
    void drawFrame(GC& gc, bool light, std::uint32_t lightColour, std::uint32_t darkColour);
    void drawCaption(GC& gc);

private:
    toolkit::TextLabel caption_;
    Rectangle captionRect_;
    Rectangle frameRect_;
    int drawFrame_ = 1;
};

// A filled panel with a two-tone frame and a caption.
class TitledPanelWrapper : public TitledFrameWrapper {
public:
    void drawBorder(GC& gc) override;
};

// A component between a bar above and a bar below, each a layout part of its
// own holding at most one component; the bars' preferred heights are the insets.
class BarFrameWrapper : public BorderWrapper {
public:
    BarFrameWrapper() : top_(*this), bottom_(*this) {}

    // Into the top bar (top non-zero) or the bottom bar; then updateInsets.
    void setBar(ComponentInterface* component, int top);
    // (0, top bar height) and (0, bottom bar height); an empty bar is 0 high.
    void updateInsets();
    LayoutPart& topBar() { return top_; }
    LayoutPart& bottomBar() { return bottom_; }

    // The bars and the component follow every layout, final 0 too.
    void layout(const Rectangle& rect, int final) override;
    void drawBorder(GC& gc) override;
    // The component, then the top bar, then the bottom bar.
    ComponentInterface* hitTest(Point p) override;
    int detach() override;
    void activate(int state) override;
    // The bars' components first, then this wrapper's container.
    void* lookupInContainer(const Key& key) override;

private:
    LayoutPart top_;
    LayoutPart bottom_;
};

// A bar frame whose tool bar is looked up outside first, and whose bars are
// laid out again at once when the tool bar reports a new height.
class ToolBarFrameWrapper : public BarFrameWrapper {
public:
    static const Key toolBar;  // "ToolBar::self"

    void* lookupInContainer(const Key& key) override;
    void passAspectUp(const Key& aspect) override;
};

// Factories: a null component throws kNoMemory before anything is made; a
// later failure destroys what was made and throws kCleanedUp.
MarginWrapper* createMarginWrapper(ComponentInterface* component, int x, int y);
SunkenBorderWrapper* createSunkenBorderWrapper(ComponentInterface* component);
GreyFrameWrapper* createGreyFrameWrapper(ComponentInterface* component);
TitledFrameWrapper* createTitledFrame(ComponentInterface* component, int captionId, int x, int y);
TitledPanelWrapper* createTitledPanel(ComponentInterface* component, int captionId, int x, int y);
// A new tool bar above and a new status bar below, as the flags ask; the
// component may be null.
ToolBarFrameWrapper* createBarFrameWrapper(ComponentInterface* component, int toolBar, int statusBar);

// What makes the tool bar of createBarFrameWrapper: a new component (count 0)
// or a throw.  The toolkit, which lies above the framework, registers its
// etched tool bar here when its tool bar is part of the program; until a
// maker is registered, a frame asked for a tool bar gets none.
using ToolBarMaker = ComponentInterface* (*)();
// Answers the maker it replaces.
ToolBarMaker setToolBarMaker(ToolBarMaker maker);

}  // namespace framework
