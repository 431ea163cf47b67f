/*
 * Runs one tooltip control per top-level window together with a table of texts keyed by tool id.
 * The control holds no text: every tool is registered with LPSTR_TEXTCALLBACKA, and each reflected
 * TTN_NEEDTEXTA is answered through textOf. setTool describes the component with toolInfo, records
 * the text, and then adds, updates or deletes the control's tool; updateTool only moves a
 * rectangle tool. attach creates the control and joins the window's items, and windowOpened and
 * windowClosed push and remove the dispatcher hook through which handle relays mouse messages.
 * hooked_ keeps pushes and removals paired, and pressed_ holds the buttons seen going down.
 */
#include "WinToolTips.h"

#include <cstring>
#include <new>

#include "Container.h"
#include "Failure.h"
#include "Ref.h"
#include "VisualComponent.h"
#include "WinEvent.h"
#include "WinWindow.h"
#include "Window.h"

namespace toolkit {

using framework::ComponentInterface;
using framework::Key;
using framework::Rectangle;

#ifndef _WIN64
// kToolInfoSize cuts TTTOOLINFOA after lpszText; this check pins that size for 32-bit builds.
static_assert(WinToolTips::kToolInfoSize == 40, "the first TOOLINFOA");
#endif

namespace {

constexpr char kEventHook[] = "WinToolTips::eventHook";

// Returns null when the object does not answer WinWindow::access or has no handle yet.
HWND nativeWindowOf(framework::Object* window) {
    auto* frame = framework::lookupAs<framework::WinWindow>(window, framework::WinWindow::access);
    return frame ? frame->handle() : nullptr;
}

}  // namespace

const Key WinToolTips::eventHook(kEventHook);

WinToolTips* WinToolTips::create() { return framework::throwIfNull(new (std::nothrow) WinToolTips); }

WinToolTips::~WinToolTips() {
    // Each entry owns its text copy, so the copies are freed with the table.
    for (int i = 0; i < texts_.count(); ++i) delete[] texts_.at(i).text;
}

void* WinToolTips::lookup(const Key& key) {
    if (key == eventHook) return static_cast<framework::EventHook*>(this);
    if (key == framework::Window::attachment) return static_cast<framework::WindowItem*>(this);
    return ToolTips::lookup(key);
}

// record keeps at most one entry per id, so the direction of the search does not change the
// result.
const char* WinToolTips::textOf(UINT_PTR id) const {
    for (int i = texts_.count() - 1; i >= 0; --i)
        if (texts_.at(i).id == id) return texts_.at(i).text;
    return nullptr;
}

// The copy is made before the table is touched, so a failed allocation throws with the table
// unchanged. A known id with a text replaces the old copy, and a known id with null removes the
// entry. An unknown id with null does nothing, and a failed append frees the copy and rethrows.
void WinToolTips::record(UINT_PTR id, const char* text) {
    int at = texts_.count() - 1;
    while (at >= 0 && texts_.at(at).id != id) --at;
    char* copy = nullptr;
    if (text) {
        const std::size_t length = std::strlen(text);
        copy = new (std::nothrow) char[length + 1];
        if (!copy) framework::fail(framework::kNoMemory);
        std::memcpy(copy, text, length + 1);
    }
    if (at >= 0) {
        delete[] texts_.at(at).text;
        if (copy)
            texts_.at(at).text = copy;
        else
            texts_.removeAt(at);
        return;
    }
    if (!copy) return;
    try {
        texts_.append({id, copy});
    } catch (...) {
        delete[] copy;
        throw;
    }
}

// The tool's owner window is the control's owner. A native control becomes a window tool keyed by
// its handle. Otherwise the component's bounds are moved to the screen by its container's origin,
// then into the owner's client area. For example, bounds (10, 10, 50, 30) in a container at (200,
// 100) with the owner's client area at (205, 80) give (5, 30, 45, 50), with its centre at (25,
// 40).
TTTOOLINFOA WinToolTips::toolInfo(ComponentInterface* component, bool& isWindow) const {
    TTTOOLINFOA info{};
    info.cbSize = kToolInfoSize;
    const HWND owner = GetWindow(WinHwnd::handle(), GW_OWNER);
    info.hwnd = owner;
    isWindow = false;
    if (auto* native = framework::lookupAs<framework::WinHwnd>(component, framework::windowsEntity)) {
        info.uFlags = TTF_IDISHWND;
        info.uId = reinterpret_cast<UINT_PTR>(native->handle());
        isWindow = true;
        return info;
    }
    // The component's bounds on the screen, then in the owner's client area.
    Rectangle r = component->bounds();
    auto* visual = dynamic_cast<framework::VisualComponent*>(component);
    if (framework::Container* outer = visual ? visual->container() : nullptr) r.translateBy(outer->origin());
    POINT corner{0, 0};
    ClientToScreen(owner, &corner);
    RECT rect{r.left - corner.x, r.top - corner.y, r.right - corner.x, r.bottom - corner.y};
    const POINT centre{(rect.left + rect.right) / 2, (rect.top + rect.bottom) / 2};
    const HWND child = ChildWindowFromPoint(owner, centre);
    // ChildWindowFromPoint returns the owner itself when no child lies under the centre. When a
    // child does, the tool is registered on that child with the rectangle mapped into it, matching
    // relayed messages that carry the child's handle.
    if (child && child != owner) {
        info.hwnd = child;
        MapWindowPoints(owner, child, reinterpret_cast<POINT*>(&rect), 2);
    }
    info.uId = reinterpret_cast<UINT_PTR>(component) + 1;
    info.rect = rect;
    return info;
}

void WinToolTips::setTool(const char* text, ComponentInterface* component) {
    if (!WinHwnd::handle() || !component) return;
    bool isWindow = false;
    TTTOOLINFOA info = toolInfo(component, isWindow);
    // The computed rectangle is saved because TTM_GETTOOLINFOA overwrites `found` with the
    // control's stored description.
    const RECT computed = info.rect;
    // The text is recorded before any message, so the control finds it as soon as it asks through
    // TTN_NEEDTEXTA.
    record(info.uId, text);
    TTTOOLINFOA found = info;
    found.lpszText = nullptr;
    // The lookup succeeds when the control already has a tool with this owner and id. A text then
    // renews the callback and, for a rectangle tool, the rectangle; null deletes the tool. Without
    // a tool, only a text adds one, and null does nothing further.
    if (SendMessageA(WinHwnd::handle(), TTM_GETTOOLINFOA, 0, reinterpret_cast<LPARAM>(&found))) {
        if (text) {
            found.lpszText = LPSTR_TEXTCALLBACKA;
            SendMessageA(WinHwnd::handle(), TTM_UPDATETIPTEXTA, 0, reinterpret_cast<LPARAM>(&found));
            if (!isWindow) {
                found.rect = computed;
                SendMessageA(WinHwnd::handle(), TTM_NEWTOOLRECTA, 0, reinterpret_cast<LPARAM>(&found));
            }
        } else {
            SendMessageA(WinHwnd::handle(), TTM_DELTOOLA, 0, reinterpret_cast<LPARAM>(&found));
        }
    } else if (text) {
        info.rect = computed;
        info.lpszText = LPSTR_TEXTCALLBACKA;
        SendMessageA(WinHwnd::handle(), TTM_ADDTOOLA, 0, reinterpret_cast<LPARAM>(&info));
    }
}

// Window tools follow their own window, so only a rectangle tool is given its newly computed
// rectangle.
void WinToolTips::updateTool(ComponentInterface* component) {
    if (!WinHwnd::handle() || !component) return;
    bool isWindow = false;
    TTTOOLINFOA info = toolInfo(component, isWindow);
    if (!isWindow) SendMessageA(WinHwnd::handle(), TTM_NEWTOOLRECTA, 0, reinterpret_cast<LPARAM>(&info));
}

void WinToolTips::attach(framework::Object* window) {
    // There is one control per object, and it is made only when the window has a native handle.
    if (WinHwnd::handle()) return;
    const HWND owner = nativeWindowOf(window);
    if (!owner) return;
    INITCOMMONCONTROLSEX controls{sizeof controls, ICC_BAR_CLASSES};
    InitCommonControlsEx(&controls);
    // TTS_ALWAYSTIP lets tips show whether or not the owner is active; TTS_NOPREFIX keeps
    // ampersands in the texts.
    const HWND tip = CreateWindowExA(0, TOOLTIPS_CLASSA, nullptr, WS_POPUP | TTS_NOPREFIX | TTS_ALWAYSTIP,
                                     CW_USEDEFAULT, CW_USEDEFAULT, CW_USEDEFAULT, CW_USEDEFAULT, owner, nullptr,
                                     GetModuleHandleA(nullptr), nullptr);
    if (!tip) framework::fail(framework::kNoMemory);
    adopt(tip);
    SetWindowPos(tip, nullptr, -1, -1, 1, 1, SWP_NOZORDER | SWP_NOACTIVATE);
    // The control starts active only when the owner is already visible.
    SendMessageA(tip, TTM_ACTIVATE, IsWindowVisible(owner) ? TRUE : FALSE, 0);
    // Only a Window delivers windowOpened and windowClosed; any other object gets a control but no
    // hook.
    if (auto* frame = framework::lookupAs<framework::Window>(window, framework::Window::self)) {
        frame->addItem(this);
        // A window already on the screen will not open again: relay from now.
        if (IsWindowVisible(owner)) pushHook();
    }
}

void WinToolTips::activate(int active) {
    if (WinHwnd::handle()) SendMessageA(WinHwnd::handle(), TTM_ACTIVATE, active ? TRUE : FALSE, 0);
}

// hooked_ makes repeated pushes harmless and pairs each push with exactly one removal.
void WinToolTips::pushHook() {
    if (hooked_) return;
    framework::Event::Dispatcher::current()->pushHook(eventHook, this);
    hooked_ = true;
}

void WinToolTips::removeHook() {
    if (!hooked_) return;
    hooked_ = false;
    framework::Event::Dispatcher::current()->removeHook(eventHook, this);
}

void WinToolTips::windowOpened(framework::Window*) {
    // Without a control there is nothing to relay to, so no hook is pushed.
    if (WinHwnd::handle()) pushHook();
}

void WinToolTips::windowClosed(framework::Window*) {
    // `keep` holds a reference for the rest of the call, so the object outlives removeHook and
    // destroyWindow even if they drop other references to it.
    framework::Ref<WinToolTips> keep(this);
    removeHook();
    destroyWindow();
}

// Only mouse messages from WM_MOUSEMOVE to WM_MBUTTONDBLCLK, sent to the owner or one of its
// descendants, are relayed. The result is always 0, so the message still reaches its window.
int WinToolTips::handle(framework::Object& message) {
    auto* queued = framework::lookupAs<framework::WinEvent::Message>(&message, framework::WinEvent::self);
    const HWND tip = WinHwnd::handle();
    if (!queued || !tip) return 0;
    MSG& msg = queued->msg;
    if (msg.message < WM_MOUSEMOVE || msg.message > WM_MBUTTONDBLCLK) return 0;
    const HWND owner = GetWindow(tip, GW_OWNER);
    if (!owner || (msg.hwnd != owner && !IsChild(owner, msg.hwnd))) return 0;
    switch (msg.message) {
    // The button state is updated before the check below, so a real release seen here is not
    // relayed twice.
    case WM_LBUTTONDOWN: pressed_ |= MK_LBUTTON; break;
    case WM_LBUTTONUP: pressed_ &= ~unsigned(MK_LBUTTON); break;
    case WM_RBUTTONDOWN: pressed_ |= MK_RBUTTON; break;
    case WM_RBUTTONUP: pressed_ &= ~unsigned(MK_RBUTTON); break;
    case WM_MBUTTONDOWN: pressed_ |= MK_MBUTTON; break;
    case WM_MBUTTONUP: pressed_ &= ~unsigned(MK_MBUTTON); break;
    default: break;
    }
    // A button recorded as down but missing from the message's MK flags was released where the
    // hook did not see it. A copy of the current message, turned into that button's up message, is
    // relayed first. For example, after a left press whose release happened elsewhere, the next
    // WM_MOUSEMOVE without MK_LBUTTON relays WM_LBUTTONUP and then the move.
    static const struct {
        unsigned button;
        UINT release;
    } releases[] = {{MK_LBUTTON, WM_LBUTTONUP}, {MK_RBUTTON, WM_RBUTTONUP}, {MK_MBUTTON, WM_MBUTTONUP}};
    for (const auto& r : releases) {
        if (!(pressed_ & r.button) || (msg.wParam & r.button)) continue;
        MSG lost = msg;
        lost.message = r.release;
        SendMessageA(tip, TTM_RELAYEVENT, 0, reinterpret_cast<LPARAM>(&lost));
        pressed_ &= ~r.button;
    }
    SendMessageA(tip, TTM_RELAYEVENT, 0, reinterpret_cast<LPARAM>(&msg));
    return 0;
}

void WinToolTips::handleMessage(framework::MessageFrame& frame) {
    callDefault(frame);
    // After default processing of WM_DESTROY the handle is detached, so handle() is null and
    // attach can make a new control.
    if (frame.message == WM_DESTROY) WinHwnd::attach(nullptr);
}

void WinToolTips::handleReflected(framework::MessageFrame& frame) {
    auto* header = reinterpret_cast<NMHDR*>(frame.lParam);
    // Anything other than a reflected TTN_NEEDTEXTA goes to the base class.
    if (frame.message != WM_NOTIFY || !header || header->code != TTN_NEEDTEXTA) {
        WinHwnd::handleReflected(frame);
        return;
    }
    auto* request = reinterpret_cast<NMTTDISPINFOA*>(frame.lParam);
    // idFrom is the tool id: a control's handle or a component's address + 1. An id with no text
    // gets an empty string.
    const char* text = textOf(request->hdr.idFrom);
    request->lpszText = const_cast<char*>(text ? text : "");
    // A null hinst makes the control read lpszText as a string instead of a resource id.
    request->hinst = nullptr;
    frame.result = 0;
}

}  // namespace toolkit
