/*
 * Builds decorated components around one inner component. A Wrapper forwards each request to the
 * component it holds. A MarginWrapper adds a LayoutPart, a container that places the component in
 * a sub-rectangle of the wrapper and translates drawing, hit tests and invalidations between the
 * two coordinate systems. BorderWrapper and its subclasses draw in the space the insets leave
 * around the part; titled frames measure a caption, and bar frames put a tool bar and a status bar
 * in two more parts above and below. Factory functions build each wrapper through `make` and turn
 * any set-up failure into kCleanedUp.
 */
#include "Wrapper.h"

#include <algorithm>
#include <new>

#include "Drawing.h"
#include "Failure.h"
#include "GC.h"
#include "WinStatusBar.h"

namespace framework {

namespace {

constexpr char kWrapperAccess[] = "Wrapper::access";
constexpr char kToolBarSelf[] = "ToolBar::self";

// Swaps reversed edges so a rectangle smaller than its insets does not come out inverted:
// ordered(10,0,4,8) gives 4,0 to 10,8.
Rectangle ordered(int l, int t, int r, int b) { return Rectangle(std::min(l, r), std::min(t, b), std::max(l, r), std::max(t, b)); }

}  // namespace

const Key Wrapper::access(kWrapperAccess);

// --- Wrapper ----------------------------------------------------------------

void Wrapper::setComponent(ComponentInterface* component) {
    // Setting the same component again must not detach it.
    if (component == component_.get()) return;
    // The old component is detached before its reference is replaced.
    if (component_) component_->detach();
    component_ = Ref<ComponentInterface>(component);
}

void Wrapper::update() {
    if (component_) component_->update();
}

void Wrapper::changed(const Key& aspect) {
    if (component_) component_->changed(aspect);
}

void Wrapper::draw(GC& gc) {
    if (component_) component_->draw(gc);
}

bool Wrapper::drawBackground(GC& gc) { return component_ ? component_->drawBackground(gc) : false; }

void Wrapper::activate(int state) {
    if (component_) component_->activate(state);
}

void Wrapper::layout(const Rectangle& rect, int final) {
    if (component_) component_->layout(rect, final);
}

int Wrapper::detach() { return component_ ? component_->detach() : 0; }

Point Wrapper::preferredSize() { return component_ ? component_->preferredSize() : Point::zero; }

int Wrapper::canClose() { return component_ ? component_->canClose() : 1; }

ComponentInterface* Wrapper::hitTest(Point p) {
    if (!bounds().contains(p)) return nullptr;
    ComponentInterface* hit = component_ ? component_->hitTest(p) : nullptr;
    // A point inside the wrapper that the component misses still hits the wrapper itself.
    return hit ? hit : this;
}

void* Wrapper::lookup(const Key& key) {
    // waitingController stops here, so a wrapper never hands out its component's controller.
    if (key == VisualComponent::waitingController) return nullptr;
    if (key == access) return this;
    return component_ ? component_->lookup(key) : nullptr;
}

// --- LayoutPart -------------------------------------------------------------

void LayoutPart::setComponent(ComponentInterface* component) {
    if (component == component_.get()) return;
    component_ = Ref<ComponentInterface>(component);
    if (!component) return;
    // The part becomes the component's container, so the component's scroll, invalidate and lookup
    // calls come back through this part.
    component->setContainer(this);
    Container* outer = owner_.container();
    // Only when the owner is already shown in a window is the component laid out and activated at
    // once; otherwise it waits for setBounds.
    if (outer && outer->window()) {
        setBounds(bounds_, 1);
        component->activate(isOpen());
    }
}

void LayoutPart::setBounds(const Rectangle& rect, int final) {
    bounds_ = rect;
    // The component is laid out in its own coordinates: bounds 10,20 to 110,70 give it 0,0 to
    // 100,50.
    if (component_) component_->layout(Rectangle(0, 0, rect.width(), rect.height()), final);
}

void LayoutPart::draw(GC& gc) {
    if (!component_) return;
    // The save scope restores clip and translation after the component draws, so the owner's later
    // drawing is unaffected.
    GC::SaveScope saved(gc);
    gc.intersectClip(bounds_);
    gc.translate(Point(bounds_.left, bounds_.top));
    component_->draw(gc);
}

bool LayoutPart::drawBackground(GC& gc) {
    if (!component_) return false;
    gc.intersectClip(bounds_);
    gc.translate(Point(bounds_.left, bounds_.top));
    return component_->drawBackground(gc);
}

ComponentInterface* LayoutPart::hitTest(Point p) {
    // The point is moved into the component's coordinates; a miss, or no component, answers the
    // owner.
    if (component_ && bounds_.contains(p)) return component_->hitTest(Point(p.x - bounds_.left, p.y - bounds_.top));
    return &owner_;
}

Point LayoutPart::preferredSize() { return component_ ? component_->preferredSize() : Point::zero; }

void LayoutPart::activate(int state) {
    if (component_) component_->activate(state);
}

int LayoutPart::detach() { return component_ ? component_->detach() : 0; }

void* LayoutPart::lookupComponent(const Key& key) { return component_ ? component_->lookup(key) : nullptr; }

// Lookups from the component go to the owner, which may answer from its bars before asking its own
// container.
void* LayoutPart::lookup(const Key& key) { return owner_.lookupInContainer(key); }

Point LayoutPart::extent() { return Point(bounds_.width(), bounds_.height()); }

Point LayoutPart::origin() {
    Container* outer = owner_.container();
    if (!outer) return Point::zero;
    const Point o = outer->origin();
    // The outer origin (5,5) with bounds starting at (10,20) gives (15,25).
    return Point(o.x + bounds_.left, o.y + bounds_.top);
}

Object* LayoutPart::window() {
    Container* outer = owner_.container();
    return outer ? outer->window() : nullptr;
}

GC* LayoutPart::graphicsContext() {
    Container* outer = owner_.container();
    GC* gc = outer ? outer->graphicsContext() : nullptr;
    if (!gc) return nullptr;
    gc->intersectClip(bounds_);
    gc->translate(Point(bounds_.left, bounds_.top));
    return gc;
}

int LayoutPart::isOpen() { return owner_.isOpen(); }

Rectangle LayoutPart::toOwner(const Rectangle& area) const {
    // Maps a component rectangle into owner coordinates and clips it to the part, so the component
    // cannot reach its neighbours: 0,0 to 500,500 in a part at 10,20 to 110,70 becomes 10,20 to
    // 110,70.
    Rectangle moved = area.translated(Point(bounds_.left, bounds_.top));
    return Rectangle::intersection(moved, bounds_);
}

void LayoutPart::scroll(const Rectangle& area, Point delta) {
    const Rectangle r = toOwner(area);
    Container* outer = owner_.container();
    // An area the clipping emptied (zero width or height) is not passed on.
    if (outer && r.left != r.right && r.top != r.bottom) outer->scroll(r, delta);
}

void LayoutPart::validate(const Rectangle& area) {
    const Rectangle r = toOwner(area);
    // Goes through the owner's validateRect, which checks for its own container.
    if (r.left != r.right && r.top != r.bottom) owner_.validateRect(r);
}

int LayoutPart::invalidate(const Rectangle& area) {
    const Rectangle r = toOwner(area);
    return r.left != r.right && r.top != r.bottom ? owner_.invalidateRect(r) : 0;
}

void LayoutPart::flush() {
    if (Container* outer = owner_.container()) outer->flush();
}

void LayoutPart::passAspect(const Key& aspect) { owner_.passAspectUp(aspect); }

// --- MarginWrapper ----------------------------------------------------------

void MarginWrapper::setComponent(ComponentInterface* component) {
    // Wrapper::setComponent keeps the reference used for forwarding, and the part becomes the
    // component's container; both must hold the same component.
    if (component == this->component()) return;
    Wrapper::setComponent(component);
    part_.setComponent(component);
}

void* MarginWrapper::lookupInContainer(const Key& key) {
    Container* outer = container();
    return outer ? outer->lookup(key) : nullptr;
}

void MarginWrapper::passAspectUp(const Key& aspect) {
    if (Container* outer = container()) outer->passAspect(aspect);
}

void MarginWrapper::layout(const Rectangle& rect, int final) {
    Rectangle inner = rect;
    // Each side shrinks by the margin: 0,0 to 100,60 with margin (4,2) gives 4,2 to 96,58.
    inner.left += margin_.x;
    inner.top += margin_.y;
    inner.right -= margin_.x;
    inner.bottom -= margin_.y;
    part_.setBounds(inner, final);
}

// Bounds are the part's rectangle, so points in the margin miss.
Rectangle MarginWrapper::bounds() { return part_.bounds(); }

void MarginWrapper::draw(GC& gc) {
    // An exception from the component's draw does not leave this method.
    try {
        part_.draw(gc);
    } catch (...) {
        // A component that cannot draw leaves its area as it is.
    }
}

bool MarginWrapper::drawBackground(GC& gc) { return part_.drawBackground(gc); }

Point MarginWrapper::preferredSize() { return part_.preferredSize(); }

// Only points inside the part reach it, and the part then answers with the component's hit.
ComponentInterface* MarginWrapper::hitTest(Point p) { return bounds().contains(p) ? part_.hitTest(p) : nullptr; }

// --- BorderWrapper ----------------------------------------------------------

void BorderWrapper::layout(const Rectangle& rect, int final) {
    // Intermediate layouts are followed too: a window that is resized by the
    // program, or gets its menu bar, tells only those, and a border that
    // waited for a settled one would stay where the old size put it.
    if (Rectangle::differs(rect, bounds_)) {
        // The whole new rectangle is repainted so the border is drawn again at its new place.
        bounds_ = rect;
        invalidateRect(rect);
    }
    // The part gets the rectangle less the insets: 0,0 to 100,50 with insets (2,2) and (2,2) gives
    // 2,2 to 98,48.
    part().setBounds(ordered(rect.left + topLeft_.x, rect.top + topLeft_.y, rect.right - bottomRight_.x,
                             rect.bottom - bottomRight_.y),
                     final);
}

Rectangle BorderWrapper::bounds() { return bounds_; }

void BorderWrapper::draw(GC& gc) {
    drawBorder(gc);
    MarginWrapper::draw(gc);
}

Point BorderWrapper::preferredSize() {
    Point size = part().preferredSize();
    // A zero dimension states no preference, so no insets are added there: (0,30) with insets of 2
    // becomes (0,34).
    if (size.x != 0) size.x += topLeft_.x + bottomRight_.x;
    if (size.y != 0) size.y += topLeft_.y + bottomRight_.y;
    return size;
}

void BorderWrapper::setInsets(Point topLeft, Point bottomRight) {
    // Negative insets are raised to 0.
    topLeft_ = Point(std::max(0, topLeft.x), std::max(0, topLeft.y));
    bottomRight_ = Point(std::max(0, bottomRight.x), std::max(0, bottomRight.y));
}

// The sunken border is drawn around the part's rectangle, in the inset space.
void SunkenBorderWrapper::drawBorder(GC& gc) { drawSunkenBorder(gc, part().bounds()); }

void GreyFrameWrapper::drawBorder(GC& gc) {
    gc.setForeground(Colour(kFrameColour));
    gc.frameRect(bounds());
}

// --- Titled frames ----------------------------------------------------------

Rectangle TitledFrameWrapper::bounds() { return frameRect_; }

void TitledFrameWrapper::layout(const Rectangle& rect, int final) {
    if (Rectangle::differs(rect, frameRect_)) {
        // The caption and the lines lie outside the part: repaint the old
        // place and the new one.
        invalidateRect(frameRect_);
        invalidateRect(rect);
    }
    frameRect_ = rect;
    int h = 0;
    try {
        Container* outer = container();
        GC* context = outer ? outer->graphicsContext() : nullptr;
        if (!context) fail(kCleanedUp);
        Ref<GC> gc(context);
        Point size = caption_.empty() ? Point::zero : caption_.extent(gc.get());
        // The caption size is capped by the rectangle's right and bottom coordinates.
        size.x = std::min(size.x, rect.right);
        size.y = std::min(size.y, rect.bottom);
        // The caption starts 8 pixels in and is 4 wider than the text: a 50x13 caption with
        // rect.left 0 gives 8 to 62 across and 13 down.
        captionRect_ = Rectangle(rect.left + 8, rect.top, rect.left + 8 + size.x + 4, rect.top + size.y);
        // A 13-pixel caption gives h 12, the drop of the border area below the frame's top.
        h = size.y - 1;
    } catch (int) {
        // When measuring fails, the border area starts at the frame's top.
        h = 0;
    }
    // The border area is inset 4 at the left, 3 at the right and bottom, and h at the top: 0,0 to
    // 200,100 with h 12 gives 4,12 to 197,97.
    BorderWrapper::layout(Rectangle(rect.left + 4, rect.top + h, rect.right - 3, rect.bottom - 3), final);
}

void TitledFrameWrapper::drawFrame(GC& gc, bool stockWhite, std::uint32_t light, std::uint32_t dark) {
    // The group frame's lines start 2 in from the left and 4 down from the top of frameRect_.
    drawGroupFrame(gc, frameRect_.left + 2, frameRect_.top + 4, frameRect_.right, frameRect_.bottom, stockWhite,
                   Colour(light), Colour(dark));
}

void TitledFrameWrapper::drawCaption(GC& gc) {
    // The caption was measured in the container's context.
    selectDefaultGuiFont(gc);
    useWindowColors(gc);
    gc.setBackground(backgroundColor());
    const Point measured = caption_.measure(&gc);
    // Wider text than measured at layout widens the caption (up to the
    // frame's right line) instead of starting left of it.
    Rectangle area = captionRect_;
    // With captionRect_ 8 to 62 (width 54) and 60 measured, 63 > 54, so right becomes max(62,
    // min(71, frameRect_.right - 3)).
    if (measured.x + 3 > area.width())
        area.right = std::max(area.right, std::min(area.left + measured.x + 3, frameRect_.right - 3));
    gc.intersectClip(area);
    gc.eraseRect(gc.clipBounds());
    // The indent is at most 3, and 0 when the text fills the area.
    const int indent = std::max(0, std::min(3, area.width() - measured.x));
    caption_.drawLines(gc, area.left + indent, area.top, area.right);
}

void TitledFrameWrapper::drawBorder(GC& gc) {
    // With drawFrame_ off, neither lines nor caption are drawn; the part still is.
    if (!drawFrame_) return;
    const Rectangle& b = storedBounds();
    GC::SaveScope saved(gc);
    // Excluding everything deeper than 2 pixels inside the stored bounds keeps the erase and the
    // frame from painting over the part.
    gc.excludeClip(Rectangle(b.left + 2, b.top + 2, b.right - 2, b.bottom - 2));
    gc.setBackground(backgroundColor());
    gc.eraseRect(frameRect_);
    drawFrame(gc, true, 0xFFFFFF, 0x808080);
    drawCaption(gc);
}

void TitledPanelWrapper::drawBorder(GC& gc) {
    const Rectangle& f = frameRect();
    GC::SaveScope saved(gc);
    gc.setBackground(backgroundColor());
    gc.eraseRect(f);
    // The panel erases its frame rectangle without excluding the part, then draws the frame in its
    // own pair of colours.
    drawFrame(gc, false, 0xB4B4B4, 0x646464);
    drawCaption(gc);
}

// --- Bar frames -------------------------------------------------------------

const Key ToolBarFrameWrapper::toolBar(kToolBarSelf);

void BarFrameWrapper::setBar(ComponentInterface* component, int top) {
    (top ? top_ : bottom_).setComponent(component);
    // The insets follow the bars' preferred heights, so the main part sits between them.
    updateInsets();
}

// A bar with no component prefers the zero point, so its inset is 0.
void BarFrameWrapper::updateInsets() { setInsets(Point(0, top_.preferredSize().y), Point(0, bottom_.preferredSize().y)); }

void BarFrameWrapper::layout(const Rectangle& rect, int final) {
    // The insets are read again before each layout, so a bar whose preferred height changed gets
    // its new space.
    updateInsets();
    // The top bar spans the full width: 0,0 to 300,200 with a 24-high tool bar gives 0,0 to
    // 300,24.
    top_.setBounds(Rectangle(rect.left, rect.top, rect.right, rect.top + topLeftInset().y), final);
    bottom_.setBounds(Rectangle(rect.left, rect.bottom - bottomRightInset().y, rect.right, rect.bottom), final);
    BorderWrapper::layout(rect, final);
}

void BarFrameWrapper::drawBorder(GC& gc) {
    top_.draw(gc);
    bottom_.draw(gc);
}

ComponentInterface* BarFrameWrapper::hitTest(Point p) {
    ComponentInterface* hit = MarginWrapper::hitTest(p);
    // The bars are asked only when the main part answers this wrapper.
    if (hit == this) hit = top_.hitTest(p);
    if (hit == this) hit = bottom_.hitTest(p);
    return hit;
}

int BarFrameWrapper::detach() {
    // The main component is detached first and only its answer is returned.
    const int answer = MarginWrapper::detach();
    top_.detach();
    bottom_.detach();
    return answer;
}

void BarFrameWrapper::activate(int state) {
    MarginWrapper::activate(state);
    top_.activate(state);
    bottom_.activate(state);
}

void* BarFrameWrapper::lookupInContainer(const Key& key) {
    // Keys from inside are answered by the top bar, then the bottom bar, then the outer container.
    if (void* found = top_.lookupComponent(key)) return found;
    if (void* found = bottom_.lookupComponent(key)) return found;
    return MarginWrapper::lookupInContainer(key);
}

void* ToolBarFrameWrapper::lookupInContainer(const Key& key) {
    if (key == toolBar)
        if (void* outside = MarginWrapper::lookupInContainer(key)) return outside;
    return BarFrameWrapper::lookupInContainer(key);
}

void ToolBarFrameWrapper::passAspectUp(const Key& aspect) {
    if (aspect == toolBar) {
        // A tool-bar aspect stops here: the wrapper lays itself out again with its current bounds,
        // not final, so the insets follow the bar's new height.
        layout(bounds(), 0);
        return;
    }
    MarginWrapper::passAspectUp(aspect);
}

// --- Factories --------------------------------------------------------------

namespace {

ToolBarMaker toolBarMaker = nullptr;

// Makes a wrapper, lets `setUp` fill it, and hands it over with count 0.
template <class W, class SetUp>
W* make(ComponentInterface* component, SetUp setUp, bool nullAllowed = false) {
    // Null is rejected unless nullAllowed; the bar frame allows an empty one.
    if (!component && !nullAllowed) fail(kNoMemory);
    // The factory's own hold keeps the component alive while the wrapper is set up and, on
    // failure, while it is reset.
    Ref<ComponentInterface> held(component);  // counted while the factory works
    Fresh<W> wrapper(new (std::nothrow) W);
    if (!wrapper) fail(kCleanedUp);
    try {
        setUp(*wrapper);
    } catch (...) {
        // The wrapper lets go of the component on its way out.
        wrapper.reset();
        // Any set-up failure becomes kCleanedUp.
        fail(kCleanedUp);
    }
    held.release();
    return wrapper.release();
}

}  // namespace

MarginWrapper* createMarginWrapper(ComponentInterface* component, int x, int y) {
    return make<MarginWrapper>(component, [&](MarginWrapper& w) {
        w.setComponent(component);
        w.setMargin(Point(x, y));
    });
}

SunkenBorderWrapper* createSunkenBorderWrapper(ComponentInterface* component) {
    return make<SunkenBorderWrapper>(component, [&](SunkenBorderWrapper& w) {
        w.setInsets(Point(2, 2), Point(2, 2));
        w.setComponent(component);
    });
}

GreyFrameWrapper* createGreyFrameWrapper(ComponentInterface* component) {
    return make<GreyFrameWrapper>(component, [&](GreyFrameWrapper& w) {
        // The insets are 1 pixel on each side, and the grey frame line is drawn around the bounds.
        w.setInsets(Point(1, 1), Point(1, 1));
        w.setComponent(component);
    });
}

TitledFrameWrapper* createTitledFrame(ComponentInterface* component, int captionId, int x, int y) {
    return make<TitledFrameWrapper>(component, [&](TitledFrameWrapper& w) {
        w.setInsets(Point(2, 2), Point(2, 2));
        w.setComponent(component);
        w.setMargin(Point(x, y));
        w.caption().setStringId(captionId);
    });
}

TitledPanelWrapper* createTitledPanel(ComponentInterface* component, int captionId, int x, int y) {
    return make<TitledPanelWrapper>(component, [&](TitledPanelWrapper& w) {
        w.setInsets(Point(2, 2), Point(2, 2));
        w.setComponent(component);
        w.setMargin(Point(x, y));
        w.caption().setStringId(captionId);
    });
}

ToolBarMaker setToolBarMaker(ToolBarMaker maker) {
    const ToolBarMaker previous = toolBarMaker;
    // The previous maker is returned, so a caller can restore it.
    toolBarMaker = maker;
    return previous;
}

ToolBarFrameWrapper* createBarFrameWrapper(ComponentInterface* component, int toolBar, int statusBar) {
    return make<ToolBarFrameWrapper>(component, [&](ToolBarFrameWrapper& w) {
        // Without a maker no tool bar is made, even when one is asked for.
        if (toolBar && toolBarMaker) w.setBar(toolBarMaker(), 1);
        // The bars are set before the component, so the insets already hold their heights.
        if (statusBar) w.setBar(toolkit::WinStatusBar::create(), 0);
        w.setComponent(component);
    }, true);
}

}  // namespace framework
