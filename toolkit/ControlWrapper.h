// Control items made without a window of their own: they stand for a native
// window that is bound to them later (WinHwnd::attach) and are laid out at
// exactly the rectangle their cell gives them.  `ScrollBar` keeps its flag
// (which axis the caller means); neither reads it.
// User-interface thread only.
#pragma once

#include "ControlItem.h"

namespace toolkit {

class ScrollBar : public ControlItem {
public:
    static const framework::Key self;  // "ScrollBar::self"
    // The new object (enabled, no window), or null when it cannot be
    // allocated; the first argument is not used.
    static ScrollBar* create(int unused, int flag);
    int flag() const { return flag_; }
    void* lookup(const framework::Key& key) override;

private:
    int flag_ = 0;
};

class ControlWrapper : public ControlItem {
public:
    static const framework::Key self;  // "ControlWrapper::self"
    static ControlWrapper* create(int unused, int flag);
    int flag() const { return flag_; }
    void* lookup(const framework::Key& key) override;

private:
    int flag_ = 0;
};

}  // namespace toolkit
