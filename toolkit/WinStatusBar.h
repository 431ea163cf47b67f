// The status bar on Windows: a "msctls_statusbar32" child control of the
// container's window with three owner-drawn parts, ending at the bar's width
// minus 486, 296 and 16 (the last 16 pixels hold the size grip) unless the
// owner sets other ends.  Parts 0 and
// 1 show the texts, part 2 the gauge.
//
// Life cycle: `create` makes the object with empty texts and progress 0; its
// window is made when the bar gets its container or its first layout, inside
// a container window.  Values set before the window exists are drawn at its
// first paint.  WM_DESTROY forgets the window; destroying the bar destroys it.
//
// Threads: the setters run on any thread.  They change the stored value under
// the bar's lock and post (never send) SB_SETTEXTA with SBT_OWNERDRAW to the
// window, whose handle they read under the same lock; the control then asks
// its parent to draw the part, the parent hands WM_DRAWITEM back to the bar
// (reflected), and the bar draws the part on the user-interface thread while
// it holds the lock.  Everything else runs on the user-interface thread.
#pragma once

#include <windows.h>

#include "StatusBar.h"
#include "StringBuffer.h"
#include "VisualComponent.h"
#include "WinHwnd.h"

namespace toolkit {

class WinStatusBar : public framework::VisualComponent, public StatusBar, public framework::WinHwnd {
public:
    // Right edges of the parts: the bar's width minus these.
    static constexpr int kPartEnds[3] = {486, 296, 16};
    // Other right edges (the bar's width minus `ends`), used from the next
    // layout on.  User-interface thread.
    void setPartEnds(const int (&ends)[3]);
    // Whether the bar draws a size grip in its right corner (it does unless
    // told otherwise: a window without a sizing border wants none).  Takes
    // effect on the window at once when it exists.  User-interface thread.
    void setSizeGrip(bool grip);
    // The item value posted with every SB_SETTEXTA.
    static constexpr LPARAM kItemValue = 0;

    // A new status bar (count 0); throws kNoMemory.
    static WinStatusBar* create();
    ~WinStatusBar() override;

    // StatusBar.
    void setText(const char* text) override;
    void setSubText(const char* text) override;
    void setProgress(int permille) override;
    int progress() const;

    // Makes the window once, when the container shows a window; nothing
    // otherwise.  Throws kNoMemory when the window cannot be made.
    void createWindow();
    // Without a window: makes it, nothing more.  Otherwise, with the low byte
    // of `flag` clear, moves the bar to the container's origin with an empty
    // size; with it set, moves it to `rect` (container coordinates) and sets
    // the three parts.
    void layoutStatusBar(const framework::Rectangle& rect, int flag);

    // Component: the control paints itself.
    void* lookup(const framework::Key& key) override;
    void draw(framework::GC& gc) override;
    bool drawBackground(framework::GC& gc) override;
    void layout(const framework::Rectangle& rect, int final) override;
    // The window's rectangle in the container's coordinates; empty without window.
    framework::Rectangle bounds() override;
    // (0, the window's height); the zero point without window.
    framework::Point preferredSize() override;
    void setContainer(framework::Container* container) override;

    // Window: WM_DESTROY forgets the window; WM_DRAWITEM, reflected by the
    // parent, draws a part.
    void handleMessage(framework::MessageFrame& frame) override;
    void handleReflected(framework::MessageFrame& frame) override;

private:
    WinStatusBar() = default;
    // Replaces pane `part`'s text and posts its redraw.
    void setPaneText(int part, const char* text);
    // Posts the redraw of `part`; the caller holds the lock.
    void postRedraw(int part);
    void drawPart(const DRAWITEMSTRUCT& item);

    // Guards the texts, the progress and `window_` against the setters of
    // other threads: held while a setter changes them and while a part is
    // drawn.
    class Lock {
    public:
        Lock() { InitializeCriticalSection(&section_); }
        ~Lock() { DeleteCriticalSection(&section_); }
        Lock(const Lock&) = delete;
        Lock& operator=(const Lock&) = delete;
        void lock() { EnterCriticalSection(&section_); }
        void unlock() { LeaveCriticalSection(&section_); }

    private:
        CRITICAL_SECTION section_;
    };
    mutable Lock lock_;
    StringBuffer texts_[2];
    int progress_ = 0;
    int partEnds_[3] = {kPartEnds[0], kPartEnds[1], kPartEnds[2]};
    bool sizeGrip_ = true;
    HWND window_ = nullptr;  // the window the setters post to; null once it is gone
};

}  // namespace toolkit
