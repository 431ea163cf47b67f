// The native side of every top-level framework window: a WinHwnd bound to a
// window of the class "::Window::" and the WindowPeer of one portable Window.
// It turns the window's messages into the Window's operations, keeps the
// native menu bar, system menu, accelerators, font and icon, updates menu
// items before a menu opens, translates accelerators and Tab, and hands the
// rest to the screen desktop's default processing (messageHook).
//
// Life cycle: made hidden by the screen desktop's createWindow; the Window
// attaches itself at once and holds the only counted reference.  WM_DESTROY
// unbinds the object, drops its menu bar and takes the Window off the
// desktop's list.  When the last reference goes while the native window
// still exists, the object forgets its Window and asks the desktop to
// destroy the window; it is freed once that destruction has unbound it.
// User-interface thread only.
#pragma once

#include <windows.h>

#include "Key.h"
#include "Ref.h"
#include "WinHwnd.h"
#include "WindowPeer.h"

namespace framework {

class WinIcon;
class WinMenu;
class WinMenuBar;
class WinScreenDesktop;
class Window;

class WinWindow : public WinHwnd, public WindowPeer {
public:
    static const Key access;  // "WinWindow::access"
    // The message a later start of the program posts to hand its arguments
    // over (wParam the count, lParam the block's handle).
    static constexpr UINT kHandOffMessage = 1038;

    explicit WinWindow(WinScreenDesktop* desktop);
    ~WinWindow() override;
    void deleteSelf() override;

    // Shows `menuBar` (or none) in the window; the current one changes nothing.
    void setMenuBar(WinMenuBar* menuBar);
    // Wraps the window's system menu into entry 0 of `menuBar`.
    void setSystemMenu(WinMenuBar* menuBar);
    // The accelerator table of the named resource; none when it is missing.
    void setAccelerators(const char* name);
    // Keeps `icon` (counted) and gives its handle to the window (big icon).
    void setIcon(WinIcon* icon);
    // Marks a popup (a caption-less window that serves its owner, as a
    // slider that drops down): bringing it to the front does nothing, so it
    // never takes activation from its owner, and it does not keep the
    // program running once the other windows are gone.
    void markPopup() { popup_ = true; }
    bool isPopup() const { return popup_; }

    // WindowPeer.
    void attachWindow(Window* window) override;
    const char* text() override;
    Rectangle frameRect() override;
    void setText(const char* text) override;
    // Ignored while the window is maximised or minimised.
    void setClientExtent(Point size) override;
    void setFrameRect(const Rectangle& frame, int flags) override;
    void bringToFront() override;
    void show() override;
    void hide() override;
    int isVisible() override;
    int holdsFocus() override;
    void scroll(const Rectangle& area, Point delta) override;
    void validate(const Rectangle* area) override;
    void invalidate(const Rectangle* area) override;
    void update() override;

    // The client area as a surface.
    void origin(Point& result) override;
    void extent(Point& result) override;
    void resolution(Point& result) override;
    GC* graphicsContext() override;

    void handleMessage(MessageFrame& frame) override;
    // Accelerators and Tab, offered by the desktop's input hook.
    int preTranslate(MSG* message) override;

    // access: this frame window; else DisplaySurface::lookup.
    void* lookup(const Key& key) override;

    Window* window() const { return window_; }
    WinScreenDesktop* screen() const { return desktop_; }
    WinMenuBar* menuBar() const { return menuBar_.get(); }
    HFONT font() const { return font_; }
    HACCEL accelerators() const { return accelerators_; }
    WinIcon* icon() const { return icon_.get(); }
    int layoutPending() const { return layoutPending_; }

private:
    void sizeNotification(MessageFrame& frame);
    void restore(MessageFrame& frame);
    void runCommand(int id);
    void chooseCursor(MessageFrame& frame);
    void updateMenus(MessageFrame& frame);
    void realizePalette(MessageFrame& frame);
    void paint(MessageFrame& frame);
    void eraseBackground(MessageFrame& frame);
    void destroyed(MessageFrame& frame);
    void reflect(HWND control, MessageFrame& frame);
    void hook(MessageFrame& frame);
    bool minimisedOrMaximised() const;

    WinScreenDesktop* desktop_;
    HFONT font_ = nullptr;
    unsigned char layoutPending_ = 0;
    Window* window_ = nullptr;
    Ref<WinMenuBar> menuBar_;
    HACCEL accelerators_ = nullptr;
    Ref<WinIcon> icon_;
    bool released_ = false;  // the last reference went while the window existed
    bool popup_ = false;
};

// Sets the items of `popup` before it opens: searched for in `menu` and its
// submenus, each item with a command id enabled by the window's
// canPerformCommand and checked by its Menu::selection.  1 when found.
int updateMenuPopup(WinMenu* menu, HMENU popup, Window* window);

}  // namespace framework
