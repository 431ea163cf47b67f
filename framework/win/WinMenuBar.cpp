/*
 * Loads a menu resource through the current WinLoader into a WinMenuBar that destroys the menu
 * with itself. Slot 0 of entries_ is kept for the system menu, and a plain wrapper follows for
 * each top-level submenu in position order.
 */
#include "WinMenuBar.h"

#include <new>

#include "Failure.h"
#include "WinLoader.h"

namespace framework {

namespace {
constexpr char kWinMenuBarAccess[] = "WinMenuBar::access";
}  // namespace

const Key WinMenuBar::access(kWinMenuBarAccess);

WinMenuBar::~WinMenuBar() {
    if (menu_) DestroyMenu(menu_);
}

void* WinMenuBar::lookup(const Key& key) {
    if (key == access) return this;
    return Object::lookup(key);
}

HMENU WinMenuBar::loadMenuResource(const char* name) {
    WinLoader* loader = WinLoader::current();
    if (!loader) return nullptr;
    // The mapped name is tried first and the raw name second. Null comes back when neither loads
    // or there is no loader.
    if (HMENU menu = loader->loadMenu(loader->mapResourceName(name))) return menu;
    return loader->loadMenu(name);
}

WinMenuBar* WinMenuBar::load(const char* name) {
    Fresh<WinMenuBar> bar;
    try {
        bar.reset(throwIfNull(new (std::nothrow) WinMenuBar));
        bar->menu_ = loadMenuResource(name);
        if (bar->menu_) {
            bar->entries_.append(Ref<WinMenu>());
            const int n = GetMenuItemCount(bar->menu_);
            for (int position = 0; position < n; ++position) {
                if (HMENU submenu = GetSubMenu(bar->menu_, position))
                    bar->entries_.append(Ref<WinMenu>(WinMenu::create(submenu)));
            }
        }
    } catch (...) {
        fail(kCleanedUp);  // `bar` destroys the menu and the wrappers made so far
    }
    return bar.release();
}

void WinMenuBar::setSystemMenu(WinMenu* menu) {
    // A bar whose resource failed to load has no entries, so this does nothing.
    if (entries_.count() > 0) entries_.at(0) = menu;
}

}  // namespace framework
