/*
 * Builds and runs a row of command buttons for a window: entries are laid out left to right,
 * centred on a middle line, with null entries as fixed gaps. A Clicks controller receives mouse
 * presses, tracks the pressed button until release, and the bar then performs the button's command
 * on its window. refreshStates recomputes every button's bits from the window's performable
 * commands and menu selection; it runs after each command, on activation and on any aspect change.
 * Tool tips come from the window, or a WinToolTips made for it, on the first layout. The bar
 * answers lookups for itself, its tool tips and its named buttons.
 */
#include "ToolBar.h"

#include <new>

#include "Application.h"
#include "Command.h"
#include "CommandWidget.h"
#include "Controller.h"
#include "EtchedToolBar.h"
#include "Event.h"
#include "Failure.h"
#include "GC.h"
#include "Window.h"
#include "WinToolTips.h"
#include "Wrapper.h"

namespace toolkit {

using framework::ComponentInterface;
using framework::Key;
using framework::Point;
using framework::Rectangle;
using framework::Ref;

namespace {
// Text of the key that identifies a Button in lookups.
constexpr char kButtonSelf[] = "ToolBar::Button::self";
constexpr char kToolTipsSelf[] = "ToolTips::self";
}  // namespace

// The bar shares its key with the bar-frame wrapper, so frames find the bar under it.
const Key& ToolBar::self = framework::ToolBarFrameWrapper::toolBar;

namespace {

// Bar frames put the etched tool bar above their component once the tool bar
// is part of the program.
ComponentInterface* makeEtchedToolBar() { return EtchedToolBar::create(); }
// The maker is registered during static initialisation; the returned previous maker is kept only
// in this variable.
[[maybe_unused]] const framework::ToolBarMaker replacedMaker = framework::setToolBarMaker(makeEtchedToolBar);

// The tool tips a window serves its components with: its own answer, else
// one of its items'.
ToolTips* toolTipsOf(framework::Object* window) {
    // A window's own answer is preferred; otherwise the first of its items that answers is used.
    if (auto* tips = framework::lookupAs<ToolTips>(window, ToolTips::self)) return tips;
    auto* frame = framework::lookupAs<framework::Window>(window, framework::Window::self);
    for (int i = 0; frame && i < frame->itemCount(); ++i)
        if (auto* tips = framework::lookupAs<ToolTips>(frame->itemAt(i), ToolTips::self)) return tips;
    return nullptr;
}

}  // namespace
const Key ToolBar::Button::self(kButtonSelf);
const Key ToolTips::self(kToolTipsSelf);

void* ToolTips::lookup(const Key& key) { return key == self ? this : Object::lookup(key); }

// --- The controller ---------------------------------------------------------

// Presses on the bar's buttons.  The bar holds the controller; the controller
// points back without counting.
class ToolBar::Clicks : public framework::Controller {
public:
    // The event names the bar as its component; forgetBar clears it.
    explicit Clicks(ToolBar* bar) : Controller(new framework::Event(bar)), bar_(bar) {}

    void mouseDown(Point p) override {
        // After forgetBar, presses arriving through a window that still holds the controller do
        // nothing.
        if (bar_) bar_->press(p);
    }
    // The bar is going: a window that still holds the controller reaches
    // nothing through it.
    void forgetBar() {
        bar_ = nullptr;
        if (event()) event()->setComponent(nullptr);
    }

    // Follows the pointer until the button is released: the pressed bit is
    // set while the pointer is over the button.  Answers the last state.
    int follow(Button* button, int state) {
        // While track runs, the trackBegin and trackMove overrides call step, which reads button_
        // and state_. Clearing button_ afterwards makes later calls of step do nothing.
        button_ = button;
        state_ = state;
        track();
        button_ = nullptr;
        return state_;
    }
    void trackBegin() override { step(); }
    void trackMove() override { step(); }

private:
    void step() {
        if (!button_) return;
        const Point at = event()->cursorPosition();
        // Only the pressed bit follows the pointer. Example: selected state 2 gives 3 over the
        // button and 2 off it.
        state_ = (state_ & ~Button::kPressed) | (button_->contains(at) ? Button::kPressed : 0);
        button_->setState(state_);
    }

    ToolBar* bar_;
    Button* button_ = nullptr;
    int state_ = 0;
};

// --- The bar ----------------------------------------------------------------

ToolBar::~ToolBar() {
    // The controller can outlive the bar, so it is cut off from it here.
    if (auto* clicks = dynamic_cast<Clicks*>(controller())) clicks->forgetBar();
}

ToolBar* ToolBar::create() { return framework::throwIfNull(new (std::nothrow) ToolBar); }

// nothrow new gives null when allocation fails.
framework::Controller* ToolBar::createController() { return new (std::nothrow) Clicks(this); }

void ToolBar::addButton(ComponentInterface* button) {
    // Room first: a button nobody holds yet would die with the list's
    // reference if the append failed.
    entries_.makeRoom();
    entries_.append(Ref<ComponentInterface>(button));
    framework::Container* outer = container();
    // Without a container the button is only listed; setContainer hands the container to it later.
    if (!outer || !button) return;
    button->setContainer(outer);
    outer->passAspect(self);
}

void ToolBar::addNamedButton(ComponentInterface* button, const Key& key) {
    named_.makeRoom();  // so the button is either listed and named, or neither
    addButton(button);
    named_.append({key.text(), Ref<ComponentInterface>(button)});
}

// A null entry is a separator: layout and preferredSize add kSeparatorWidth for it.
void ToolBar::addSeparator() { entries_.append(Ref<ComponentInterface>()); }

void ToolBar::addImageButton(RgbImage* image, int id) {
    // The local Ref holds the new button while addButton takes its own reference.
    Ref<ImageButton> button(ImageButton::create(image, id));
    addButton(button.get());
}

void ToolBar::setToolTip(int id, const char* text) {
    for (int i = 0; i < entries_.count(); ++i) {
        auto* button = framework::lookupAs<Button>(entries_.at(i).get(), Button::self);
        if (!button || button->commandId() != id) continue;
        // The search stops at the first button with the id, even when there are no tool tips to
        // set.
        if (toolTips_) toolTips_->setTool(text, button);
        return;
    }
}

ComponentInterface* ToolBar::buttonAt(Point p) {
    for (int i = 0; i < entries_.count(); ++i) {
        ComponentInterface* entry = entries_.at(i).get();
        // Separators have no bounds; when bounds overlap, the earlier entry wins.
        if (entry && entry->bounds().contains(p)) return entry;
    }
    return nullptr;
}

framework::Object* ToolBar::window() {
    framework::Container* outer = container();
    return outer ? outer->window() : nullptr;
}

void ToolBar::refreshStates() {
    framework::Object* w = window();
    auto* frame = framework::lookupAs<framework::Window>(w, framework::Window::self);
    if (!frame) return;
    framework::MenuSelection* selection = framework::menuSelectionOf(w);
    for (int i = 0; i < entries_.count(); ++i) {
        // The Ref copy keeps the entry alive while changed and setState call out.
        Ref<ComponentInterface> entry = entries_.at(i);
        if (!entry) continue;
        auto* button = framework::lookupAs<Button>(entry.get(), Button::self);
        if (!button) {
            entry->changed(CommandWidget::state);
            continue;
        }
        const int id = button->commandId();
        if (id == kKeptStateIds[0] || id == kKeptStateIds[1]) continue;
        const int performable = frame->canPerformCommand(id);
        int state = performable ? 0 : Button::kDisabled;
        // Example: performable and selected gives 2, selected but not performable gives 6, neither
        // gives 4.
        if (selection && selection->isSelected(id)) state = performable ? Button::kSelected : Button::kSelected | Button::kDisabled;
        button->setState(state);
    }
}

void ToolBar::press(Point p) {
    auto* button = framework::lookupAs<Button>(buttonAt(p), Button::self);
    // buttonAt finds only entry bounds; the Button's own contains decides.
    if (!button || !button->contains(p)) return;
    const int state = button->state();
    if (state & Button::kDisabled) return;
    auto* clicks = dynamic_cast<Clicks*>(controller());
    if (!clicks) return;
    // The command may drop the bar or the button from their owners; these references keep both
    // alive until press returns.
    Ref<ToolBar> keepBar(this);
    Ref<ComponentInterface> keepButton(button);
    const int released = clicks->follow(button, state);
    // Released off the button: no command, and step has already stored the unpressed state.
    if (!(released & Button::kPressed)) return;
    button->setState(released & ~Button::kPressed);
    int code = 0;
    if (auto* frame = framework::lookupAs<framework::Window>(window(), framework::Window::self)) {
        try {
            frame->performCommand(button->commandId());
        } catch (int thrown) {
            code = thrown;
        }
    }
    // States are refreshed before the error report, so they reflect what the command changed.
    refreshStates();
    if (code)
        if (framework::Application* application = framework::Application::current()) application->reportError(code);
}

ToolTips* ToolBar::fetchToolTips() {
    // Only the first successful fetch is cached; after a failure the next layout tries again.
    if (toolTips_) return toolTips_.get();
    framework::Object* w = window();
    if (!w) return nullptr;
    try {
        ToolTips* found = toolTipsOf(w);
        if (found) {
            toolTips_.assign(found);
        } else {
            Ref<WinToolTips> made(WinToolTips::create());
            // When attach throws, toolTips_ stays empty, and the new tips go with `made`.
            made->attach(w);
            toolTips_.assign(made.get());
        }
    } catch (...) {
        // The bar goes on without tool tips.
    }
    return toolTips_.get();
}

void ToolBar::drawFrame(framework::GC&) {}

// Buttons are centred on half the bar's height, from x 0 of the container.
Point ToolBar::itemOrigin() { return Point(0, bounds().height() / 2); }

Point ToolBar::extraSize() { return Point(); }

void ToolBar::update() { framework::ComponentDependent::update(); }

// Every aspect refreshes all button states.
void ToolBar::changed(const Key&) { refreshStates(); }

void ToolBar::draw(framework::GC& gc) {
    // The scope keeps drawFrame's and the entries' changes to the context from reaching the
    // caller.
    framework::GC::SaveScope saved(gc);
    drawFrame(gc);
    for (int i = 0; i < entries_.count(); ++i)
        if (ComponentInterface* entry = entries_.at(i).get()) entry->draw(gc);
}

bool ToolBar::drawBackground(framework::GC&) { return false; }

// Tool tips follow first, then the whole bar is invalidated and each entry hears the state.
// Becoming active (non-zero) refreshes button states before the flush.
void ToolBar::activate(int state) {
    if (toolTips_) toolTips_->activate(state);
    invalidateRect(bounds());
    for (int i = 0; i < entries_.count(); ++i)
        if (ComponentInterface* entry = entries_.at(i).get()) entry->activate(state);
    if (state) refreshStates();
    flush();
}

// The given rectangle is ignored; positions come from itemOrigin. Example: a bar 24 high and a
// button 16 high give top 4 and bottom 20.
void ToolBar::layout(const Rectangle&, int final) {
    ToolTips* tips = fetchToolTips();
    const Point origin = itemOrigin();
    int x = origin.x;
    for (int i = 0; i < entries_.count(); ++i) {
        ComponentInterface* entry = entries_.at(i).get();
        if (!entry) {
            x += kSeparatorWidth;
            continue;
        }
        const Point size = entry->preferredSize();
        const int top = origin.y - size.y / 2;
        entry->layout(Rectangle(x, top, x + size.x, top + size.y), final);
        x += size.x;
        // Each tip follows its entry's new bounds just after that entry is laid out.
        if (tips) tips->updateTool(entry);
    }
}

// Widths add up and the height is the tallest entry. Example: two 16x16 buttons with a separator
// between give (40, 16) plus extraSize.
Point ToolBar::preferredSize() {
    Point size;
    for (int i = 0; i < entries_.count(); ++i) {
        ComponentInterface* entry = entries_.at(i).get();
        if (!entry) {
            size.x += kSeparatorWidth;
            continue;
        }
        const Point own = entry->preferredSize();
        size.x += own.x;
        if (own.y > size.y) size.y = own.y;
    }
    return size + extraSize();
}

void ToolBar::setContainer(framework::Container* outer) {
    // Buttons added before the bar had a container receive it here.
    ControllerHolder::attachTo(outer);
    for (int i = 0; i < entries_.count(); ++i)
        if (ComponentInterface* entry = entries_.at(i).get()) entry->setContainer(outer);
}

void* ToolBar::lookup(const Key& key) {
    if (key == self) return this;
    // Answers null until fetchToolTips has found or made tips.
    if (key == ToolTips::self) return toolTips_.get();
    // Searched from the end, so the last button named with a key answers it.
    for (int i = named_.count() - 1; i >= 0; --i)
        if (named_.at(i).key == key.text()) return named_.at(i).button.get();
    return ControllerHolder::lookup(key);
}

// --- Buttons ----------------------------------------------------------------

int ToolBar::Button::state() { return isOpen() ? state_ : state_ | kDisabled; }

// An unchanged state causes no repaint.
void ToolBar::Button::setState(int state) {
    if (state == state_) return;
    state_ = state;
    invalidateRect(bounds_);
}

int ToolBar::Button::contains(Point p) { return bounds_.contains(p); }

void ToolBar::Button::setOffset(int offset) { offset_ = offset; }

void* ToolBar::Button::lookup(const Key& key) { return key == self ? this : VisualComponent::lookup(key); }

ToolBar::ImageButton* ToolBar::ImageButton::create(RgbImage* image, int id) {
    // A null image fails with the memory code before any button exists.
    if (!image) framework::fail(framework::kNoMemory);
    return framework::throwIfNull(new (std::nothrow) ImageButton(image, id));
}

void ToolBar::ImageButton::setOffset(int offset) {
    const int width = image_->size().x;
    // Example: with an image 48 wide, 60 becomes 48 and -3 becomes 0.
    offset_ = offset < 0 ? 0 : offset > width ? width : offset;
}

Point ToolBar::ImageButton::preferredSize() { return Point(image_->size().x, image_->size().y / 3); }

void ToolBar::ImageButton::draw(framework::GC& gc) {
    const Rectangle at = bounds();
    const int h = image_->size().y / 3;
    // state() adds kDisabled while the button is not open, so a closed button draws row 2.
    // Example: a 16x48 image in state 5 draws from y 32 to 48.
    const int top = rowFor(state()) * h;
    // The source runs from offset_ to the bounds' width, drawn at the bounds' origin.
    image_->drawRect(Rectangle(offset_, top, offset_ + (at.width() - offset_), top + h), gc, at.origin());
}

}  // namespace toolkit
