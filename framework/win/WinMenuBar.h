// A window's menu bar: a menu loaded from a menu resource, owned (destroyed
// with the bar), with wrappers of its submenus.
//
// The entry list holds at index 0 the place of the window's system menu (null
// until the frame window fills it), then one entry per submenu of the bar in
// position order; positions without a submenu have no entry, so entry indices
// and menu positions differ.  A counted object, held by the window that shows
// it; user-interface thread only.
#pragma once

#include <windows.h>

#include "Key.h"
#include "List.h"
#include "Object.h"
#include "Ref.h"
#include "WinMenu.h"

namespace framework {

class WinMenuBar : public virtual Object {
public:
    static const Key access;

    // A fresh bar (count 0) of the menu resource `name`, looked up under its
    // mapped name first; a bar without menu or entries when there is none.
    // On failure nothing is left and kCleanedUp is thrown.
    static WinMenuBar* load(const char* name);

    ~WinMenuBar() override;
    void* lookup(const Key& key) override;

    HMENU handle() const { return menu_; }
    RefArray<WinMenu>& entries() { return entries_; }
    // The wrapper of the window's system menu in entry 0.
    void setSystemMenu(WinMenu* menu);

    // The menu resource into a new bar's handle (mapped name, then as given).
    // Null when there is none.
    static HMENU loadMenuResource(const char* name);

private:
    WinMenuBar() = default;
    friend class WinMenu;

    RefArray<WinMenu> entries_;
    HMENU menu_ = nullptr;
};

}  // namespace framework
