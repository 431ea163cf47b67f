// Popup menus for context menus: an empty one to fill, or the first popup of a
// menu resource.  User-interface thread.
#pragma once

#include "Ref.h"
#include "WinMenu.h"

namespace framework {

// An owned wrapper (count 0) on a new empty popup menu: the menu is destroyed
// with the wrapper's last reference.  Throws kNoMemory, with the native menu
// destroyed, when it cannot be made.
WinMenu* createPopupMenu();
// The popup at position 0 of the menu resource `name` (owned by its wrapper)
// into `menu`; null when there is no such resource.
void loadMenuInto(Ref<WinMenu>& menu, const char* name);

}  // namespace framework
