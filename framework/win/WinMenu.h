// A native menu (a popup, a submenu or a window's system menu) with wrappers
// for its submenus, and the item operations of the framework.  Positions are
// 0-based.
//
// A plain WinMenu does not own its menu handle: destroying it releases its
// submenu wrappers only.  An owned one (createOwned, loadPopup) destroys the
// menu, and the native submenus with it.  Wrappers are counted objects; user-interface thread
// only.
#pragma once

#include <windows.h>

#include "Array.h"
#include "Key.h"
#include "List.h"
#include "Object.h"
#include "Ref.h"

namespace framework {

class WinMenu : public virtual Object {
public:
    static const Key access;

    // A fresh plain WinMenu (count 0) for `menu`, its submenus wrapped in
    // turn.  On failure nothing is left and kCleanedUp is thrown.
    static WinMenu* create(HMENU menu);
    // A fresh owned WinMenu (count 0) for `menu`, its submenus wrapped: the
    // menu is destroyed with the wrapper.  On failure the menu is destroyed
    // too and kCleanedUp is thrown.
    static WinMenu* createOwned(HMENU menu);
    // The submenu at `position` of the menu resource `name` as a fresh owned
    // WinMenu, taken out of the loaded menu so that it outlives it; null when
    // there is no such menu or no submenu there.  Throws kCleanedUp on failure.
    static WinMenu* loadPopup(const char* name, int position);

    ~WinMenu() override;
    void* lookup(const Key& key) override;

    virtual int count();
    // -1 when the position is out of range; a submenu gives -1, a separator 0.
    virtual int commandIdAt(int position);
    // The highest position of the id, or -1.
    virtual int positionOf(int id);
    // The wrapper of the submenu at the position, or null.
    virtual WinMenu* submenuAt(int position);
    // A text item; every '&' shows as itself (single-byte ones are doubled,
    // double-byte characters are kept whole).  Throws kNoMemory.
    virtual int appendItem(const char* text, int id);
    virtual int appendSeparator();
    virtual int removeCommand(int id);
    virtual int removeAt(int position);
    virtual int setChecked(int flag, int position);
    // Enabled, or greyed when the flag is 0.
    virtual int setEnabled(int flag, int position);

    HMENU handle() const { return menu_; }

protected:
    explicit WinMenu(HMENU menu);

private:
    struct Submenu {
        int position = 0;
        Ref<WinMenu> menu;
    };
    // Wraps every submenu of the menu, in position order.
    void collectSubmenus();

    HMENU menu_;
    List<Submenu> submenus_;
};

}  // namespace framework
