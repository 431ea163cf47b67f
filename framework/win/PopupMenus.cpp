#include "PopupMenus.h"

#include "Failure.h"

namespace framework {

WinMenu* createPopupMenu() {
    HMENU menu = CreatePopupMenu();
    if (!menu) fail(kNoMemory);
    try {
        // Owned: nobody else keeps the handle, so the menu goes with its wrapper.
        return WinMenu::createOwned(menu);
    } catch (int) {
        fail(kNoMemory);  // the menu went with the failure
    }
}

void loadMenuInto(Ref<WinMenu>& menu, const char* name) { menu = Ref<WinMenu>(WinMenu::loadPopup(name, 0)); }

}  // namespace framework
