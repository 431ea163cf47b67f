// The Windows screen as the program's desktop: the owner of the program's
// top-level frame windows (class "::Window::"), their default message
// processing, the modal levels that disable the program's other windows
// while a modal window runs, and the input hook that offers queued keys to
// the active frame window.
//
// Life cycle: made once, on the first `Desktop::current` (the program entry
// installs `make` as the desktop maker), pushed on the event dispatcher's
// hook stack under "Event::hook", and kept until the process ends.
//
// Modal levels: `beginModal` (anchor) disables every other visible top-level
// window of the process and remembers its enabled state; `endModal` (anchor)
// of the top level restores them.  Levels nest strictly; a window of a
// level that goes away early is forgotten.  User-interface thread only.
#pragma once

#include <windows.h>

#include "Desktop.h"
#include "Event.h"
#include "Key.h"
#include "List.h"
#include "WinHwnd.h"

namespace framework {

class WinWindow;

// The window procedure of the class "::Window::": a window created with the
// style bit 0 loses its caption and border; everything goes on to
// DefWindowProcA.
LRESULT CALLBACK frameWindowClassProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam);

class WinScreenDesktop : public Desktop {
public:
    static const Key access;        // "WinScreenDesktop::access"
    static constexpr const char* kWindowClass = "::Window::";
    // The style bit that takes caption and border off a "::Window::" window.
    static constexpr DWORD kNoCaption = 0x00000001;

    // A fresh screen desktop (count 0) pushed on the dispatcher's hook stack;
    // kNoMemory when memory runs out.
    static WinScreenDesktop* create();
    // The desktop maker of framework programs: `create`, with the alert
    // dialogs' modal mode wired to beginModal and endModal.
    static Desktop* make();
    // The most recently created frame window (not counted), or null.
    static WinWindow* lastFrameWindow();
    // Forgets `frame` when it is the last frame window (it is going away).
    static void forgetFrameWindow(WinWindow* frame);

    // The zero point; the screen size; the screen's dots per inch; a context
    // on the screen's device context, drawing over every window (released
    // with the context).
    void origin(Point& result) override;
    void extent(Point& result) override;
    void resolution(Point& result) override;
    GC* graphicsContext() override;

    // Puts the window's menu bar into its frame window (system menu first).
    void windowChanged(Window* window) override;
    // A hidden frame window: kind 1 has a caption and system menu and cannot
    // be resized; any other kind is a resizable overlapped window.  Throws
    // -1 when the class cannot be registered, 0 when the window cannot be made.
    WindowPeer* createWindow(int kind) override;
    // A hidden "::Window::" frame window (count 0) with `style`, owned by
    // `owner` when there is one.  Throws as createWindow.
    WinWindow* createFrame(DWORD style, WinHwnd* owner);
    // closeAll, then the quit message when no window is left.
    void quit(int code) override;

    // Restores a minimised visible window and activates it.
    virtual void activateWindow(HWND window);
    virtual void destroyNative(HWND window);
    // The default processing of every frame window: activation bookkeeping,
    // program activation, and keeping disabled windows behind the program's
    // modal windows; ends in the frame's own default processing.
    virtual void messageHook(WinWindow* frame, MessageFrame& message);
    // The object of the active window, or of the first window below it in
    // z-order without WS_POPUP; null when the walk meets a window without an
    // object.
    virtual WinHwnd* activeNative();

    // Starts a modal level anchored on `anchor`: every other visible
    // top-level window of the process is disabled (the anchor of the level
    // below too).  `anchorState` is what the anchor is set to when a level
    // above it ends: 1 for framework dialogs, 0 for owners of system-run
    // dialogs.  Throws -1 (nothing changed) when the windows cannot be listed.
    void beginModal(HWND anchor, int anchorState = 1);
    // Ends the level anchored on `window` (restoring what it disabled when it
    // is the top one), or forgets a window that a level only disabled.
    void endModal(HWND window);
    // Brings the process's visible enabled windows above `stop` to the
    // front, keeping their order; answers the lowest of them, or null.
    HWND raiseEnabledWindows(HWND stop);

    // access: this desktop; Event::hook and inactiveHook: the input hook;
    // Desktop::activeWindow: the Window of activeNative; else Desktop::lookup.
    void* lookup(const Key& key) override;

    int modalLevelCount() const { return levels_.count(); }
    int disabledCount() const { return disabled_.count(); }

protected:
    WinScreenDesktop();
    InputState* makeInputState() override;
    // Destroys the native window of a window that agreed to close, as the
    // user's close does; its destruction takes the window off the list.
    void finishClose(Window* window) override;

private:
    struct Disabled {
        HWND window = nullptr;
        short saved = 0;  // given to EnableWindow when the entry is restored
        bool operator==(const Disabled& other) const { return window == other.window; }
    };

    // Offers queued keyboard messages to the active frame window.
    class InputHook : public EventHook {
    public:
        explicit InputHook(WinScreenDesktop* desktop) : desktop_(desktop) {}
        int handle(Object& message) override;

    private:
        WinScreenDesktop* desktop_;
    };

    static BOOL CALLBACK collectWindow(HWND window, LPARAM self);
    int indexOf(HWND window) const;
    void bringToTop(HWND window);

    List<Disabled> disabled_;
    List<int> levels_;  // entry i: the index of level i's anchor in disabled_
    InputHook hook_{this};
    bool listFailed_ = false;
};

// Around a modal window that the system runs for an owner (a common dialog):
// the owner becomes the anchor of a modal level with anchor state 0.
class ModalScope {
public:
    // The owner is the active frame window unless one was given already;
    // nothing happens without one.  Answers the owner.
    HWND begin();
    // Ends the owner's level; swallows every failure (clean-up paths).
    void end();
    HWND owner() const { return owner_; }
    void setOwner(HWND owner) { owner_ = owner; }

private:
    HWND owner_ = nullptr;
};

}  // namespace framework
