// The status bar below a bar frame (key "StatusBar::self").  Its native
// "msctls_statusbar32" control belongs to the status bar's own work; until it
// is there, the bar paints its face in the button-face colour.
// User-interface thread.
#pragma once

#include <windows.h>

#include <new>

#include "Failure.h"
#include "GC.h"
#include "Key.h"
#include "VisualComponent.h"

namespace toolkit {

class WinStatusBar : public framework::VisualComponent {
public:
    static constexpr char kSelfText[] = "StatusBar::self";
    static constexpr framework::Key self{kSelfText};
    static constexpr int kHeight = 20;

    // A new status bar (count 0); throws kNoMemory.
    static WinStatusBar* create() { return framework::throwIfNull(new (std::nothrow) WinStatusBar); }

    void* lookup(const framework::Key& key) override {
        return key == self ? this : framework::VisualComponent::lookup(key);
    }
    void draw(framework::GC& gc) override {
        const COLORREF face = GetSysColor(COLOR_BTNFACE);
        gc.setBackground(framework::Colour(static_cast<std::uint32_t>(GetRValue(face)) << 16 |
                                           static_cast<std::uint32_t>(GetGValue(face)) << 8 | GetBValue(face)));
        gc.eraseRect(bounds_);
    }
    bool drawBackground(framework::GC&) override { return false; }
    void layout(const framework::Rectangle& rect, int) override { bounds_ = rect; }
    framework::Rectangle bounds() override { return bounds_; }
    framework::Point preferredSize() override { return framework::Point(0, kHeight); }

private:
    WinStatusBar() = default;
    framework::Rectangle bounds_;
};

}  // namespace toolkit
