#include "PopupMenus.h"

#include "Failure.h"

namespace framework {

WinMenu* createPopupMenu() {
    HMENU menu = CreatePopupMenu();
    if (!menu) fail(kNoMemory);
    try {
        return WinMenu::create(menu);
    } catch (int) {
        DestroyMenu(menu);
        fail(kNoMemory);
    }
}

void loadMenuInto(Ref<WinMenu>& menu, const char* name) { menu = Ref<WinMenu>(WinMenu::loadPopup(name, 0)); }

}  // namespace framework
