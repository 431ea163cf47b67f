// The native windows behind components: context menus shown over a
// component, popup windows owned by a component's window, the title of a
// component's dialog, the items of its combo box and its window's font.
// User-interface thread.
#pragma once

#include <windows.h>

#include "Point.h"

namespace framework {

class ContainerWindow;
class Event;
class GC;
class Object;
class VisualComponent;
class WinMenu;
class Window;

// The portable window that shows `component`, found through its container;
// null when it is not shown in one.
Window* windowOf(VisualComponent* component);
// The component's native window: its own when it is a native control (a
// WinHwnd with a window), else the control of the dialog's wrapper item that
// hosts it, else the frame window that shows it; null when there is none.
HWND nativeWindowOf(VisualComponent* component);
// The top-level window around the component's native window: its dialog or
// its frame window; null when there is none.
HWND dialogWindowOf(VisualComponent* component);

// Shows `menu` at `at`, relative to the event's component, owned by that
// component's native window; answers the chosen command id, or 0.
int trackPopupMenu(WinMenu* menu, Event& event, Point at);
// The first popup of the menu resource `name` shown at `at` (relative to the
// event's component): each item with a positive id is enabled when the
// component's window can perform it and checked when the window's menu
// selection reports it; the chosen command is performed through the window.
// A failure thrown on the way goes to the application's reportError.
void showContextMenu(const char* name, Event& event, Point at);
// A hidden container window (count 0) on the current desktop whose native
// window has neither caption nor border and is owned by `owner`'s window:
// its dialog (through the wrapper item hosting it) or its frame window.  Throws 0 (kCleanedUp), everything made released, on failure.
ContainerWindow* createPopupWindow(VisualComponent* owner);

// The title text of the component's dialog (or frame) window.
void setDialogText(VisualComponent* component, const char* text);
// CB_ADDSTRING and CB_RESETCONTENT on the component's native combo box; the
// combo box's answer (CB_ERR without a window).
int addComboString(VisualComponent* component, const char* text);
void resetCombo(VisualComponent* component);

// Selects the font of the component's native window into the context's
// device context; nothing without either.
void selectWindowFont(GC& gc, VisualComponent* component);
// The same for a window object (its frame window's font); a component given
// as an object is taken as above.
void selectWindowFont(GC& gc, Object* window);

}  // namespace framework
