/*
 * Implements the native wrapper. The wrapper makes its child window from layout or setContainer,
 * lays the held component out over the client area, and turns the window's messages into component
 * calls: WM_SIZE and the size-move pair drive layout, WM_PAINT and WM_ERASEBKGND drive drawing,
 * WM_SETCURSOR and button presses reach controllers, and scroll messages reach the component's
 * scrollers. The nested Part is the component's container and maps its calls onto the window. The
 * controller under the pointer and the resize flag are file-level values shared by every wrapper
 * window.
 */
#include "WinEdgeWidgetWrapper.h"

#include <commctrl.h>

#include <new>

#include "Controller.h"
#include "Cursor.h"
#include "Failure.h"
#include "Ref.h"
#include "Scroller.h"
#include "VisualComponent.h"
#include "WinDialogItem.h"
#include "WinGC.h"
#include "WinLoader.h"
#include "WinScreenDesktop.h"
#include "WinWindow.h"

namespace framework {

namespace {

constexpr char kEdgeWidgetWrapperAccess[] = "EdgeWidgetWrapper::access";

// The controller that last received mouseMove through a native wrapper window.
Ref<Controller> underPointer;
// 1 while a native wrapper window handles WM_SIZE.
int resizing = 0;

// Sets the resize guard for one WM_SIZE, and clears it also when the layout
// throws: a guard left set would stop every wrapper window laying out again.
class ResizeGuard {
public:
    ResizeGuard() { resizing = 1; }
    ~ResizeGuard() { resizing = 0; }
    ResizeGuard(const ResizeGuard&) = delete;
    ResizeGuard& operator=(const ResizeGuard&) = delete;
};

// The module the window class is registered and created under: the loader's instance when a loader
// exists, else the handle of the process's executable.
HINSTANCE programInstance() {
    WinLoader* loader = WinLoader::current();
    return loader ? loader->instance() : GetModuleHandleA(nullptr);
}

// Registers the class at most once per module: a class already known under that instance is left
// as it is. A failed registration is reported as kNoMemory.
void registerWindowClass() {
    WNDCLASSA known{};
    if (GetClassInfoA(programInstance(), WinEdgeWidgetWrapper::kWindowClass, &known)) return;
    WNDCLASSA type{};
    type.style = CS_PARENTDC;
    type.lpfnWndProc = DefWindowProcA;
    type.hInstance = programInstance();
    type.lpszClassName = WinEdgeWidgetWrapper::kWindowClass;
    if (!RegisterClassA(&type)) fail(kNoMemory);
}

// Every field set; the ones not given 0.
SCROLLINFO scrollInfo(UINT mask, int minimum, int maximum, UINT page, int position) {
    SCROLLINFO info{};
    info.cbSize = sizeof info;
    info.fMask = mask;
    info.nMin = minimum;
    info.nMax = maximum;
    info.nPage = page;
    info.nPos = position;
    return info;
}

// Mouse points are made relative to this origin; it is zero when there is no controller or the
// controller has no event.
Point eventOrigin(Controller* controller) {
    Event* event = controller ? controller->event() : nullptr;
    return event ? event->origin() : Point::zero;
}

// A client area of 300 by 200 gives the rectangle (0, 0)-(300, 200).
Rectangle fromOrigin(Point size) { return Rectangle(0, 0, size.x, size.y); }

}  // namespace

const Key EdgeWidgetWrapper::access(kEdgeWidgetWrapperAccess);

void* EdgeWidgetWrapper::lookup(const Key& key) {
    if (key == access) return this;
    return Wrapper::lookup(key);
}

Controller* WinEdgeWidgetWrapper::controllerUnderPointer() { return underPointer.get(); }

int WinEdgeWidgetWrapper::resizeGuard() { return resizing; }

// A null component fails before anything is allocated. A failed allocation and a throwing
// setComponent both become kCleanedUp, and the wrapper stays in Fresh until release hands it to
// the caller.
WinEdgeWidgetWrapper* createNativeWrapper(ComponentInterface* component) {
    if (!component) fail(kNoMemory);
    Fresh<WinEdgeWidgetWrapper> wrapper(new (std::nothrow) WinEdgeWidgetWrapper);
    if (!wrapper) fail(kCleanedUp);
    try {
        wrapper->setComponent(component);
    } catch (...) {
        fail(kCleanedUp);
    }
    return wrapper.release();
}

// The base setComponent, not this class's override, drops the component, so no layout or
// activation runs during destruction; the window goes last.
WinEdgeWidgetWrapper::~WinEdgeWidgetWrapper() {
    Wrapper::setComponent(nullptr);
    destroyWindow();
}

// --- Own operations ---------------------------------------------------------

void WinEdgeWidgetWrapper::setComponent(ComponentInterface* component) {
    // Setting the same component again returns at once, so it is not laid out or activated twice.
    // Without a window, only the container is set.
    if (component == this->component()) return;
    Wrapper::setComponent(component);
    if (!component) return;
    component->setContainer(&part_);
    if (!handle()) return;
    component->layout(fromOrigin(clientExtent()), 1);
    component->activate(isOpen());
}

void WinEdgeWidgetWrapper::setScrollBars(int horizontal, int vertical) {
    horzBar_ = horizontal;
    vertBar_ = vertical;
    updateBars();
}

// Without a window only the flags change, and makeWindow applies them later. A wanted bar first
// gets the range 0 to 1 without a redraw so that it shows, then updateBar fills in its real
// values; an unwanted bar gets the empty range 0 to 0, which hides it.
void WinEdgeWidgetWrapper::updateBars() {
    if (!handle()) return;
    for (bool horizontal : {false, true}) {
        const int bar = horizontal ? SB_HORZ : SB_VERT;
        if (horizontal ? horzBar_ : vertBar_) {
            const SCROLLINFO shown = scrollInfo(SIF_ALL, 0, 1, 0, 0);
            SetScrollInfo(handle(), bar, &shown, FALSE);
            updateBar(horizontal);
        } else {
            const SCROLLINFO hidden = scrollInfo(SIF_ALL, 0, 0, 0, 0);
            SetScrollInfo(handle(), bar, &hidden, TRUE);
        }
    }
}

// With SIF_DISABLENOSCROLL the bar stays visible but disabled when there is no scroller or the
// wrapper is not open. Windows lets the thumb reach nMax - nPage + 1, so the step is added to the
// maximum: minimum 0, maximum 100 and step 10 give nMax 109, page 10 and a last position of 100.
void WinEdgeWidgetWrapper::updateBar(bool horizontal) {
    if (!handle() || !(horizontal ? horzBar_ : vertBar_)) return;
    const Key& key = horizontal ? VisualComponent::hrzScroller : VisualComponent::verScroller;
    auto* scroller = component() ? static_cast<Scroller*>(component()->lookup(key)) : nullptr;
    SCROLLINFO info = scrollInfo(SIF_ALL | SIF_DISABLENOSCROLL, 0, 0, 0, 0);
    if (scroller && isOpen()) {
        const int step = scroller->step();
        info.nMin = scroller->minimum();
        info.nMax = scroller->maximum() + step - 1;
        info.nPage = static_cast<UINT>(step);
        info.nPos = scroller->value();
    }
    SetScrollInfo(handle(), horizontal ? SB_HORZ : SB_VERT, &info, TRUE);
}

// --- The component interface ------------------------------------------------

void WinEdgeWidgetWrapper::draw(GC&) {}

bool WinEdgeWidgetWrapper::drawBackground(GC&) { return false; }

void WinEdgeWidgetWrapper::activate(int state) {
    Wrapper::activate(state);
    updateBar(false);
    updateBar(true);
}

// A container origin of (100, 50) and a parent client area starting at screen point (90, 40) give
// (10, 10), the offset layout adds to reach the parent's client coordinates.
Point WinEdgeWidgetWrapper::toParent() {
    POINT parent{0, 0};
    ClientToScreen(GetParent(handle()), &parent);
    const Point outer = container() ? container()->origin() : Point::zero;
    return outer - Point(parent.x, parent.y);
}

// The frame is moved back from parent coordinates by the same offset that layout adds.
Rectangle WinEdgeWidgetWrapper::bounds() {
    if (!handle()) return VisualComponent::bounds();
    return WinHwnd::frameRect().translated(Point::zero - toParent());
}

// makeWindow comes first, so the first layout with a container creates the window. The window is
// moved only when the rectangle differs. The component is laid out again over the new client area
// when either the client size or the outer size changed, and the Ref holds a reference to the
// component for the length of its layout.
void WinEdgeWidgetWrapper::layout(const Rectangle& rect, int final) {
    makeWindow();
    if (!handle()) return;
    const Rectangle target = rect.translated(toParent());
    const Rectangle current = WinHwnd::frameRect();
    const Point oldSize = clientExtent();
    if (target != current) WinHwnd::setFrameRect(target);
    const Point newSize = clientExtent();
    if (component() && (newSize != oldSize || target.width() != current.width() ||
                        target.height() != current.height())) {
        Ref<ComponentInterface> held(component());
        held->layout(fromOrigin(newSize), final);
    }
}

// Frame minus client is the room borders and bars take: a preferred width of 80, with a frame 120
// wide around a client 100 wide, becomes 100.
Point WinEdgeWidgetWrapper::preferredSize() {
    Point size = Wrapper::preferredSize();
    if (!handle()) return size;
    const Rectangle outer = WinHwnd::frameRect();
    const Point client = clientExtent();
    if (size.x != 0) size.x += outer.width() - client.x;
    if (size.y != 0) size.y += outer.height() - client.y;
    return size;
}

// The parent window comes from the container, so the old window is destroyed before the container
// changes, and a new one is made under the new container's parent.
void WinEdgeWidgetWrapper::setContainer(Container* container) {
    if (container == this->container()) return;
    destroyWindow();
    VisualComponent::setContainer(container);
    makeWindow();
}

// p is in container coordinates. Adding the container's origin and taking off the window's client
// origin turns it into the component's client coordinates. A point inside the window that hits no
// part of the component answers the wrapper itself.
ComponentInterface* WinEdgeWidgetWrapper::hitTest(Point p) {
    if (!handle() || !bounds().contains(p)) return nullptr;
    const Point inside = p + (container() ? container()->origin() : Point::zero) - clientOrigin();
    ComponentInterface* hit = component() ? component()->hitTest(inside) : nullptr;
    return hit ? hit : this;
}

int WinEdgeWidgetWrapper::isOpen() {
    if (!VisualComponent::isOpen()) return 0;
    return !handle() || IsWindowEnabled(handle()) ? 1 : 0;
}

void* WinEdgeWidgetWrapper::lookup(const Key& key) {
    if (key == VisualComponent::hrzScroller || key == VisualComponent::verScroller) return nullptr;
    return EdgeWidgetWrapper::lookup(key);
}

// --- The window -------------------------------------------------------------

HWND WinEdgeWidgetWrapper::parentWindow() {
    // The container is dereferenced without a check, so callers must have one, as makeWindow
    // ensures. The container's frame window is tried first, then a hosting dialog item, then the
    // last frame window.
    Container* outer = container();
    if (auto* frame = lookupAs<WinWindow>(outer->window(), WinWindow::access)) return frame->handle();
    if (auto* item = static_cast<WinWrapperItem*>(outer->lookup(WinWrapperItem::access))) return item->handle();
    WinWindow* last = WinScreenDesktop::lastFrameWindow();
    return last ? last->handle() : nullptr;
}

// The window starts at the default position and size, and layout moves it. The bars are set up
// only after adopt, because updateBars needs the handle.
void WinEdgeWidgetWrapper::makeWindow() {
    if (handle() || !container()) return;
    HWND parent = parentWindow();
    registerWindowClass();
    HWND window = CreateWindowExA(0, kWindowClass, nullptr, kStyle, CW_USEDEFAULT, CW_USEDEFAULT, CW_USEDEFAULT,
                                  CW_USEDEFAULT, parent, nullptr, programInstance(), nullptr);
    if (!window) fail(kNoMemory);
    adopt(window);
    updateBars();
}

void WinEdgeWidgetWrapper::handleMessage(MessageFrame& frame) {
    switch (frame.message) {
    case WM_DESTROY:
        // Default handling runs first, while the handle is still attached.
        callDefault(frame);
        attach(nullptr);
        return;
    case WM_SIZE:
        sized(frame);
        return;
    case WM_ENTERSIZEMOVE:
        // Marks a move or resize in progress, so that WM_EXITSIZEMOVE lays the component out with
        // final set once it ends.
        sizing_ = 1;
        frame.result = 0;
        return;
    case WM_EXITSIZEMOVE:
        frame.result = 0;
        // sizing_ is cleared only when there is a component to lay out.
        if (sizing_ && component()) {
            sizing_ = 0;
            Ref<ComponentInterface> held(component());
            held->layout(fromOrigin(clientExtent()), 1);
        }
        return;
    case WM_PAINT:
        paint(frame);
        return;
    case WM_ERASEBKGND:
        eraseBackground(frame);
        return;
    case WM_SETCURSOR:
        setCursor(frame);
        return;
    case WM_GETFONT:
        // The parent's font is answered for this window, which has none of its own.
        frame.result = SendMessageA(GetParent(handle()), WM_GETFONT, 0, 0);
        return;
    case WM_NOTIFY: {
        const auto* header = reinterpret_cast<const NMHDR*>(frame.lParam);
        // Tooltip text requests go to the parent; other notifications get default handling.
        if (header && header->code == TTN_NEEDTEXTA) {
            frame.result = SendMessageA(GetParent(handle()), WM_NOTIFY, frame.wParam, frame.lParam);
        } else {
            callDefault(frame);
        }
        return;
    }
    case WM_HSCROLL:
    case WM_VSCROLL:
        frame.result = 0;
        scrolled(frame);
        return;
    case WM_LBUTTONDOWN:
    case WM_RBUTTONDOWN:
        frame.result = 0;
        click(frame);
        return;
    default:
        callDefault(frame);
        return;
    }
}

void WinEdgeWidgetWrapper::sized(MessageFrame& frame) {
    frame.result = 0;
    if (resizing) return;  // a nested resize: the outer layout reaches us
    ResizeGuard guard;
    if (!component()) return;
    Ref<ComponentInterface> held(component());
    const Point size(LOWORD(frame.lParam), HIWORD(frame.lParam));
    // A component whose flag is 0 gets a final layout at the origin, and then its flag is set.
    // Later sizes keep the component's origin and lay it out provisionally, leaving sizing_ set
    // for a final pass: origin (5, 5) and a size of 200 by 100 give (5, 5)-(205, 105).
    if (held->flag() == 0) {
        held->layout(fromOrigin(size), 1);
        held->setFlag(1);
        sizing_ = 0;
    } else {
        sizing_ = 1;
        const Point at = held->bounds().origin();
        held->layout(Rectangle(at.x, at.y, at.x + size.x, at.y + size.y), 0);
    }
}

void WinEdgeWidgetWrapper::paint(MessageFrame& frame) {
    // With no component the default procedure handles the paint.
    if (!component()) {
        callDefault(frame);
        return;
    }
    Ref<ComponentInterface> held(component());
    Ref<WinPaintGC> gc(throwIfNull(new (std::nothrow) WinPaintGC(handle())));
    held->draw(*gc);
}

void WinEdgeWidgetWrapper::eraseBackground(MessageFrame& frame) {
    if (component()) {
        Ref<ComponentInterface> held(component());
        // For WM_ERASEBKGND, wParam is the device context to erase.
        Ref<WinGC> gc(throwIfNull(new (std::nothrow) WinGC(reinterpret_cast<HDC>(frame.wParam), nullptr)));
        // The erase context is the one the paint that follows draws with:
        // what the ground leaves in it (clip exclusions, origin, colours)
        // must not reach the component's drawing.
        GC::SaveScope saved(*gc);
        // A result of 1 tells Windows the background is erased; otherwise the default erase runs.
        if (held->drawBackground(*gc)) {
            frame.result = 1;
            return;
        }
    }
    callDefault(frame);
}

void WinEdgeWidgetWrapper::setCursor(MessageFrame& frame) {
    // The answer is 1 whichever branch runs below.
    frame.result = 1;
    POINT at{};
    GetCursorPos(&at);
    const Point screen(at.x, at.y);
    Ref<ComponentInterface> held(component());
    // The component hit-tests in client coordinates, so the client origin is taken off the screen
    // position.
    ComponentInterface* hit = held ? held->hitTest(screen - clientOrigin()) : nullptr;
    Ref<Controller> next(lookupAs<Controller>(hit, VisualComponent::waitingController));
    // The previous controller gets mouseExit when the pointer has moved to another controller or
    // to none; old keeps it referenced through the call.
    if (underPointer && underPointer != next) {
        Ref<Controller> old(underPointer);
        old->mouseExit(screen - eventOrigin(next.get()));
    }
    // mouseMove and the controller's cursor apply only when the message names this window itself.
    // A busy cursor wins over the event's cursor, which wins over the arrow.
    if (next && reinterpret_cast<HWND>(frame.wParam) == handle()) {
        next->mouseMove(screen - eventOrigin(next.get()));
        Event* event = next->event();
        if (isBusyCursor()) {
            setWaitCursor();
        } else if (event && event->cursor()) {
            event->cursor()->show();
        } else {
            setArrowCursor();
        }
    } else {
        restoreCursor();
    }
    // Recorded last, so the next WM_SETCURSOR of any wrapper window compares against it.
    underPointer = next;
}

void WinEdgeWidgetWrapper::scrolled(MessageFrame& frame) {
    const Key& key = frame.message == WM_HSCROLL ? VisualComponent::hrzScroller : VisualComponent::verScroller;
    auto* scroller = component() ? static_cast<Scroller*>(component()->lookup(key)) : nullptr;
    if (!scroller) return;
    // HIWORD carries the thumb position, which only the two thumb codes use.
    const int position = HIWORD(frame.wParam);
    switch (LOWORD(frame.wParam)) {
    case SB_LINEUP: scroller->lineBy(-1); break;
    case SB_LINEDOWN: scroller->lineBy(1); break;
    case SB_PAGEUP: scroller->pageBy(-1); break;
    case SB_PAGEDOWN: scroller->pageBy(1); break;
    case SB_THUMBPOSITION: scroller->thumbPosition(position); break;
    case SB_THUMBTRACK: scroller->thumbTrack(position); break;
    case SB_TOP: scroller->toMinimum(); break;
    case SB_BOTTOM: scroller->toMaximum(); break;
    default: break;
    }
}

void WinEdgeWidgetWrapper::click(MessageFrame& frame) {
    // The container's window is held for the whole click; any exception from the click is
    // swallowed.
    Ref<Object> window(container() ? container()->window() : nullptr);
    try {
        Ref<ComponentInterface> held(component());
        if (!held) return;
        // The short casts keep a negative 16-bit coordinate negative.
        const Point p(static_cast<short>(LOWORD(frame.lParam)), static_cast<short>(HIWORD(frame.lParam)));
        ComponentInterface* hit = held->hitTest(p);
        Ref<Controller> controller(lookupAs<Controller>(hit, VisualComponent::waitingController));
        if (!controller) return;
        // Client point (10, 20), client origin (100, 200) and event origin (50, 50) give (60,
        // 170).
        const Point local = p + clientOrigin() - eventOrigin(controller.get());
        if (frame.message == WM_LBUTTONDOWN) {
            controller->mouseDown(local);
        } else {
            controller->rightMouseDown(local);
        }
    } catch (...) {
        // A click that fails leaves nothing to undo.
    }
}

// --- The window's container -------------------------------------------------

void* WinEdgeWidgetWrapper::Part::lookup(const Key& key) {
    // Key lookups and window() go to the wrapper's own container, so the component sees the same
    // services that the wrapper sees.
    Container* outer = owner_.container();
    return outer ? outer->lookup(key) : nullptr;
}

// Extent and origin are zero while there is no window.
Point WinEdgeWidgetWrapper::Part::extent() { return owner_.handle() ? owner_.clientExtent() : Point::zero; }

Point WinEdgeWidgetWrapper::Part::origin() { return owner_.handle() ? owner_.clientOrigin() : Point::zero; }

Object* WinEdgeWidgetWrapper::Part::window() {
    Container* outer = owner_.container();
    return outer ? outer->window() : nullptr;
}

// Each call makes a new GC on the window.
GC* WinEdgeWidgetWrapper::Part::graphicsContext() {
    return throwIfNull(new (std::nothrow) WinWindowGC(owner_.handle()));
}

int WinEdgeWidgetWrapper::Part::isOpen() { return owner_.isOpen(); }

void WinEdgeWidgetWrapper::Part::scroll(const Rectangle& area, Point delta) {
    if (owner_.handle()) owner_.WinHwnd::scroll(area, delta);
}

void WinEdgeWidgetWrapper::Part::validate(const Rectangle& area) {
    if (owner_.handle()) owner_.WinHwnd::validate(&area);
}

int WinEdgeWidgetWrapper::Part::invalidate(const Rectangle& area) {
    // 0 tells the caller nothing was invalidated, because there is no window.
    if (!owner_.handle()) return 0;
    owner_.WinHwnd::invalidate(&area);
    return 1;
}

void WinEdgeWidgetWrapper::Part::flush() {
    if (owner_.handle()) owner_.WinHwnd::update();
}

void WinEdgeWidgetWrapper::Part::passAspect(const Key& aspect) {
    // The scroller aspects stop here: verScroller updates the vertical bar and hrzScroller the
    // horizontal one. Other aspects go to the wrapper's container and are dropped when there is
    // none.
    if (aspect == VisualComponent::verScroller) {
        owner_.updateBar(false);
    } else if (aspect == VisualComponent::hrzScroller) {
        owner_.updateBar(true);
    } else if (Container* outer = owner_.container()) {
        outer->passAspect(aspect);
    }
}

}  // namespace framework
