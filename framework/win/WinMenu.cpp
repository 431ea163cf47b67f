/*
 * Wraps native menu handles in counted WinMenu objects and performs the framework's item
 * operations on them. Each factory makes a wrapper, then collectSubmenus walks its positions and
 * wraps every native submenu with create, so a tree of plain wrappers hangs off the top one.
 * OwnedWinMenu only adds destroying the handle. loadPopup borrows a WinMenuBar to load a resource,
 * detaches one popup and gives it to an owned wrapper. Ids cross to the system as 16-bit values
 * both ways.
 */
#include "WinMenu.h"

#include <cstdint>
#include <memory>
#include <new>

#include "Failure.h"
#include "WinMenuBar.h"

namespace framework {

namespace {

constexpr char kWinMenuAccess[] = "WinMenu::access";

// A WinMenu that destroys its menu.
class OwnedWinMenu final : public WinMenu {
public:
    explicit OwnedWinMenu(HMENU menu) : WinMenu(menu) {}
    ~OwnedWinMenu() override {
        if (handle()) DestroyMenu(handle());
    }
};

// The text with every single-byte '&' written twice; double-byte characters
// (a lead byte and the non-NUL byte after it) are copied whole, so a trail
// byte equal to '&' stays as it is.  Null when the text has no ampersand.
std::unique_ptr<char[]> doubleAmpersands(const char* text) {
    // The first pass sizes the copy, with a lead byte and its trail adding two to length. For
    // example, "A&B" gives length 3 and one ampersand, so 5 bytes hold "A&&B" and its NUL.
    std::size_t length = 0;
    std::size_t ampersands = 0;
    for (const char* p = text; *p; ++p, ++length) {
        // A lead byte just before the NUL counts as a single byte, so neither pass steps past the
        // terminator.
        if (IsDBCSLeadByte(static_cast<BYTE>(*p)) && p[1]) {
            ++p;
            ++length;
        } else if (*p == '&') {
            ++ampersands;
        }
    }
    if (ampersands == 0) return nullptr;
    std::unique_ptr<char[]> copy(new (std::nothrow) char[length + ampersands + 1]);
    if (!copy) fail(kNoMemory);
    char* out = copy.get();
    for (const char* p = text; *p; ++p) {
        if (IsDBCSLeadByte(static_cast<BYTE>(*p)) && p[1]) {
            *out++ = *p++;
        } else if (*p == '&') {
            *out++ = '&';
        }
        *out++ = *p;
    }
    *out = '\0';
    return copy;
}

// Truncated to 16 bits, so -1 is stored as 0xFFFF, which commandIdAt reads back as -1.
UINT commandItem(int id) { return static_cast<std::uint16_t>(id); }

}  // namespace

const Key WinMenu::access(kWinMenuAccess);

WinMenu::WinMenu(HMENU menu) : menu_(menu) {}

WinMenu::~WinMenu() = default;

void* WinMenu::lookup(const Key& key) {
    if (key == access) return this;
    return Object::lookup(key);
}

WinMenu* WinMenu::create(HMENU menu) {
    Fresh<WinMenu> wrapper;
    try {
        wrapper.reset(throwIfNull(new (std::nothrow) WinMenu(menu)));
        wrapper->collectSubmenus();
    } catch (...) {
        fail(kCleanedUp);  // `wrapper` takes its submenus with it
    }
    return wrapper.release();
}

WinMenu* WinMenu::createOwned(HMENU menu) {
    Fresh<WinMenu> wrapper;
    try {
        wrapper.reset(throwIfNull(new (std::nothrow) OwnedWinMenu(menu)));
        wrapper->collectSubmenus();
    } catch (...) {
        // This applies only when no wrapper was made, because a made wrapper's destructor already
        // destroys the menu.
        if (!wrapper) DestroyMenu(menu);  // a wrapper takes the menu with it
        fail(kCleanedUp);
    }
    return wrapper.release();
}

WinMenu* WinMenu::loadPopup(const char* name, int position) {
    try {
        // The bar's destructor destroys the loaded menu on every way out, including both null
        // returns.
        Fresh<WinMenuBar> loaded(throwIfNull(new (std::nothrow) WinMenuBar));
        loaded->menu_ = WinMenuBar::loadMenuResource(name);
        if (!loaded->menu_) return nullptr;
        HMENU popup = GetSubMenu(loaded->menu_, position);
        if (!popup) return nullptr;
        Fresh<WinMenu> owned(throwIfNull(new (std::nothrow) OwnedWinMenu(popup)));
        // Taken out, the popup survives the loaded menu's destruction.
        RemoveMenu(loaded->menu_, static_cast<UINT>(position), MF_BYPOSITION);
        owned->collectSubmenus();
        return owned.release();
    } catch (...) {
        fail(kCleanedUp);
    }
}

void WinMenu::collectSubmenus() {
    // Clearing first lets a second call rebuild the list rather than add to it.
    submenus_.clear();
    const int n = count();
    for (int position = 0; position < n; ++position) {
        if (HMENU submenu = GetSubMenu(menu_, position)) {
            Submenu entry;
            entry.position = position;
            // These wrappers are plain because the native submenus go with their parent. A throw
            // here reaches the caller's cleanup.
            entry.menu = create(submenu);
            submenus_.append(entry);
        }
    }
}

int WinMenu::count() { return GetMenuItemCount(menu_); }

int WinMenu::commandIdAt(int position) {
    if (position < 0 || position >= count()) return -1;
    // A submenu answers 0xFFFFFFFF, whose low 16 bits read as int16 give -1.
    return static_cast<std::int16_t>(GetMenuItemID(menu_, position));
}

int WinMenu::positionOf(int id) {
    for (int position = count() - 1; position >= 0; --position)
        if (commandIdAt(position) == id) return position;
    return -1;
}

WinMenu* WinMenu::submenuAt(int position) {
    for (int i = submenus_.count() - 1; i >= 0; --i)
        if (submenus_.at(i).position == position) return submenus_.at(i).menu.get();
    return nullptr;
}

int WinMenu::appendItem(const char* text, int id) {
    const std::unique_ptr<char[]> doubled = doubleAmpersands(text);
    return AppendMenuA(menu_, MF_STRING, commandItem(id), doubled ? doubled.get() : text);
}

int WinMenu::appendSeparator() { return AppendMenuA(menu_, MF_SEPARATOR, 0, nullptr); }

int WinMenu::removeCommand(int id) { return RemoveMenu(menu_, commandItem(id), MF_BYCOMMAND); }

int WinMenu::removeAt(int position) { return RemoveMenu(menu_, static_cast<UINT>(position), MF_BYPOSITION); }

// CheckMenuItem answers the previous check state, or -1 when no item is at the position.
int WinMenu::setChecked(int flag, int position) {
    return static_cast<int>(
        CheckMenuItem(menu_, static_cast<UINT>(position), MF_BYPOSITION | (flag ? MF_CHECKED : MF_UNCHECKED)));
}

int WinMenu::setEnabled(int flag, int position) {
    return EnableMenuItem(menu_, static_cast<UINT>(position), MF_BYPOSITION | (flag ? MF_ENABLED : MF_GRAYED));
}

}  // namespace framework
