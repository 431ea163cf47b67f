// The tool tips of one top-level window on the common control
// "tooltips_class32".  The control is owned by the window's native window and
// shows the texts of this object's table: every tool asks for its text
// (LPSTR_TEXTCALLBACK) and the reflected TTN_NEEDTEXTA is answered from the
// table, so a text may change without telling the control.
//
// Tools: a native control (one that answers windowsEntity) is a window tool
// (TTF_IDISHWND); a drawn component is a rectangle tool whose id is the
// component's address + 1, on the owner or on the child window under the
// rectangle's centre.
//
// The control only sees mouse messages it is relayed: while the window is
// open, an event hook (under "WinToolTips::eventHook") relays every mouse
// message of the owner and its children.  It keeps the buttons it saw go down;
// a button whose release went elsewhere (outside the program) is relayed as
// released before the next message that shows it up.
//
// Life cycle: made empty; `attach` makes the control and joins the window's
// items; the window's opening pushes the hook and its closing removes it and
// destroys the control.  When the control is destroyed the object lets go of
// it.  A counted object; user-interface thread only.
#pragma once

#include <windows.h>

#include <commctrl.h>

#include <cstddef>

#include "Event.h"
#include "Key.h"
#include "List.h"
#include "ToolTips.h"
#include "WinHwnd.h"
#include "WindowPeer.h"

namespace toolkit {

class WinToolTips final : public ToolTips,
                          public framework::WinHwnd,
                          public framework::WindowItem,
                          public framework::EventHook {
public:
    static const framework::Key eventHook;
    // TOOLINFOA as the first common controls knew it: up to lpszText.
    static constexpr UINT kToolInfoSize = offsetof(TTTOOLINFOA, lpszText) + sizeof(LPSTR);

    // A new object without a control (count 0); throws kNoMemory.
    static WinToolTips* create();
    ~WinToolTips() override;

    // ToolTips.  setTool and updateTool do nothing without a control; a text
    // table that cannot grow throws kNoMemory.
    void setTool(const char* text, framework::ComponentInterface* component) override;
    void updateTool(framework::ComponentInterface* component) override;
    // Makes the control, owned by the window's native window, when there is
    // none yet and the window has one; throws kNoMemory when the control
    // cannot be made.
    void attach(framework::Object* window) override;
    void activate(int active) override;

    // WindowItem: the hook comes with the window's opening and goes, with the
    // control, at its closing.
    void windowOpened(framework::Window* window) override;
    void windowClosed(framework::Window* window) override;
    // EventHook: relays mouse messages; never takes one.
    int handle(framework::Object& message) override;
    // WinHwnd: the control's destruction; the reflected TTN_NEEDTEXTA.
    void handleMessage(framework::MessageFrame& frame) override;
    void handleReflected(framework::MessageFrame& frame) override;

    // ToolTips::self, eventHook and Window::attachment.
    void* lookup(const framework::Key& key) override;

    HWND control() const { return WinHwnd::handle(); }
    // The table's text for a tool id, or null.
    const char* textOf(UINT_PTR id) const;
    // The buttons seen down (MK_LBUTTON, MK_RBUTTON, MK_MBUTTON).
    unsigned pressedButtons() const { return pressed_; }

private:
    WinToolTips() = default;

    // The tool description of a component; `isWindow` tells a window tool.
    TTTOOLINFOA toolInfo(framework::ComponentInterface* component, bool& isWindow) const;
    void record(UINT_PTR id, const char* text);
    void pushHook();
    void removeHook();

    struct Entry {
        UINT_PTR id;
        char* text;  // owned
    };
    framework::List<Entry> texts_;
    unsigned pressed_ = 0;
    bool hooked_ = false;
};

}  // namespace toolkit
