/*
 * Finds the native windows behind portable components and works on them: popup menus, popup
 * container windows, dialog titles, combo box items and fonts. Every lookup starts from the
 * component's container. nativeWindowOf prefers the component's own control, then a hosting dialog
 * item's control, then the frame window, and most other functions build on it or on frameOf and
 * ownerOf. Missing containers, windows or device contexts make the functions do nothing or answer
 * null or CB_ERR instead of failing.
 */
#include "ComponentWindows.h"

#include <new>

#include "Application.h"
#include "Command.h"
#include "Container.h"
#include "ContainerWindow.h"
#include "Desktop.h"
#include "Drawing.h"
#include "Event.h"
#include "Failure.h"
#include "GC.h"
#include "PopupMenus.h"
#include "Ref.h"
#include "VisualComponent.h"
#include "WinDialogItem.h"
#include "WinMenu.h"
#include "WinScreenDesktop.h"
#include "WinWindow.h"

namespace framework {

namespace {

// The WinWindow behind the container's window, or null when the component, its container or the
// frame is missing.
WinWindow* frameOf(VisualComponent* component) {
    if (!component || !component->container()) return nullptr;
    return lookupAs<WinWindow>(component->container()->window(), WinWindow::access);
}

// The dialog item whose control hosts the component, asked upwards through
// its containers; null outside dialogs.
WinDialogItem* hostItemOf(VisualComponent* component) {
    if (!component || !component->container()) return nullptr;
    return static_cast<WinDialogItem*>(component->container()->lookup(WinDialogItem::access));
}

// The native window that owns what the component opens: the wrapper item
// hosting it in a dialog, else the frame window showing it.
WinHwnd* ownerOf(VisualComponent* component) {
    // A wrapper item found through the containers wins over the frame window, so popups opened
    // inside a dialog are owned by the hosting control.
    if (Container* container = component ? component->container() : nullptr) {
        if (auto* item = static_cast<WinWrapperItem*>(container->lookup(WinWrapperItem::access))) return item;
    }
    return frameOf(component);
}

}  // namespace

Window* windowOf(VisualComponent* component) {
    if (!component || !component->container()) return nullptr;
    return lookupAs<Window>(component->container()->window(), Window::self);
}

HWND nativeWindowOf(VisualComponent* component) {
    // A native control (a combo box, a native wrapper) is its own window.
    if (auto* control = dynamic_cast<WinHwnd*>(component)) {
        // A native control without a handle yet falls through to its host item or frame.
        if (control->handle()) return control->handle();
    }
    if (WinDialogItem* item = hostItemOf(component)) return item->control();
    WinWindow* frame = frameOf(component);
    return frame ? frame->handle() : nullptr;
}

HWND dialogWindowOf(VisualComponent* component) {
    HWND window = nativeWindowOf(component);
    // GA_ROOT climbs the parent chain only, from a control to the dialog or frame that contains
    // it.
    return window ? GetAncestor(window, GA_ROOT) : nullptr;
}

int trackPopupMenu(WinMenu* menu, Event& event, Point at) {
    if (!menu) return 0;
    const Point origin = event.origin();
    // TPM_RETURNCMD makes TrackPopupMenu answer the chosen id, or 0 when dismissed, instead of
    // posting WM_COMMAND; TPM_NONOTIFY keeps menu notifications from the owner.
    const UINT flags = TPM_RETURNCMD | TPM_NONOTIFY | TPM_RIGHTBUTTON;
    // The event's origin is added to `at` to reach the coordinates TrackPopupMenu expects.
    return TrackPopupMenu(menu->handle(), flags, at.x + origin.x, at.y + origin.y, 0, nativeWindowOf(event.component()),
                          nullptr);
}

void showContextMenu(const char* name, Event& event, Point at) {
    try {
        Ref<WinMenu> menu;
        loadMenuInto(menu, name);
        if (!menu) return;
        Window* window = windowOf(event.component());
        MenuSelection* selection = window ? menuSelectionOf(window) : nullptr;
        // Ids of zero or less are skipped. Without a window every item is disabled, and without a
        // selection none is checked.
        for (int position = menu->count() - 1; position >= 0; --position) {
            const int id = menu->commandIdAt(position);
            if (id <= 0) continue;
            menu->setEnabled(window && window->canPerformCommand(id) ? 1 : 0, position);
            menu->setChecked(selection && selection->isSelected(id) ? 1 : 0, position);
        }
        const int chosen = trackPopupMenu(menu.get(), event, at);
        // A command is performed only when one was chosen and the component is shown in a window.
        if (chosen && window) window->performCommand(chosen);
    } catch (int code) {
        // Code 0 (kCleanedUp) is dropped silently; other codes go to the application, when there
        // is one.
        if (code == 0) return;
        if (Application* application = Application::current()) application->reportError(code);
    }
}

ContainerWindow* createPopupWindow(VisualComponent* owner) {
    Desktop* desktop = Desktop::current();
    auto* screen = desktop ? lookupAs<WinScreenDesktop>(desktop, WinScreenDesktop::access) : nullptr;
    if (!screen) fail(kCleanedUp);
    // The frame is held by the Ref so that it is released when the container window cannot be made
    // or attached.
    Ref<WindowPeer> frame;
    try {
        WinWindow* popup = screen->createFrame(WS_CLIPCHILDREN | WS_BORDER | WinScreenDesktop::kNoCaption, ownerOf(owner));
        popup->markPopup();
        frame = Ref<WindowPeer>(popup);
    } catch (...) {
        fail(kCleanedUp);
    }
    auto* window = new (std::nothrow) ContainerWindow(desktop);
    if (!window) fail(kCleanedUp);  // the frame goes with its last reference
    try {
        // Attaching gives the container window its native frame; on failure the window is deleted
        // before the failure is thrown.
        window->setAttachment(frame.get());
    } catch (...) {
        deleteObject(window);
        fail(kCleanedUp);
    }
    return window;
}

void setDialogText(VisualComponent* component, const char* text) {
    if (HWND window = dialogWindowOf(component)) SetWindowTextA(window, text ? text : "");
}

int addComboString(VisualComponent* component, const char* text) {
    HWND window = nativeWindowOf(component);
    if (!window) return CB_ERR;
    return static_cast<int>(SendMessageA(window, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(text ? text : "")));
}

void resetCombo(VisualComponent* component) {
    if (HWND window = nativeWindowOf(component)) SendMessageA(window, CB_RESETCONTENT, 0, 0);
}

namespace {

void selectFontOf(GC& gc, HWND window) {
    HDC dc = deviceContextOf(gc);
    if (!window || !dc) return;
    // WM_GETFONT answers null when the window uses the system font; the context's font then stays
    // as it was.
    auto font = reinterpret_cast<HFONT>(SendMessageA(window, WM_GETFONT, 0, 0));
    if (font) SelectObject(dc, font);
}

}  // namespace

void selectWindowFont(GC& gc, VisualComponent* component) { selectFontOf(gc, nativeWindowOf(component)); }

void selectWindowFont(GC& gc, Object* window) {
    // A component passed as an Object still takes the component route, so native controls and
    // dialog items give their own font.
    if (auto* component = dynamic_cast<VisualComponent*>(window)) {
        selectWindowFont(gc, component);
        return;
    }
    WinWindow* frame = lookupAs<WinWindow>(window, WinWindow::access);
    selectFontOf(gc, frame ? frame->handle() : nullptr);
}

}  // namespace framework
