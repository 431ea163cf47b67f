// Native menus from the sample resources, and menus made here.
#include <gtest/gtest.h>

#include <windows.h>

#include <string>

#include "AllocationCounter.h"
#include "Ref.h"
#include "WinLoader.h"
#include "WinMenu.h"
#include "WinMenuBar.h"

using namespace framework;

namespace {

void useModuleLoader() { new WinLoader(GetModuleHandleA(nullptr)); }  // the current loader holds it

std::string itemText(HMENU menu, int position) {
    // The buffer is zeroed, so an item with no text reads as an empty string. At most 63
    // characters fit.
    char text[64] = {};
    // The text comes back as stored, with its ampersands doubled and not turned into mnemonics.
    GetMenuStringA(menu, static_cast<UINT>(position), text, sizeof text, MF_BYPOSITION);
    return text;
}

std::wstring itemTextW(HMENU menu, int position) {
    // Wide text lets the double-byte test compare what Windows decodes rather than raw bytes.
    wchar_t text[64] = {};
    GetMenuStringW(menu, static_cast<UINT>(position), text, 64, MF_BYPOSITION);
    return text;
}

// A plain wrapper of a new popup menu; the caller destroys the menu.
Ref<WinMenu> newPopup() { return Ref<WinMenu>(WinMenu::create(CreatePopupMenu())); }

}  // namespace

// SAMPLEBAR: File (submenu), Help (plain item), View (submenu).
TEST(WinMenu, ABarListsEntryZeroAndOnlyItsSubmenus) {
    useModuleLoader();
    Ref<WinMenuBar> bar(WinMenuBar::load("SAMPLEBAR"));
    ASSERT_TRUE(bar);
    HMENU menu = bar->handle();
    ASSERT_NE(menu, nullptr);
    EXPECT_EQ(lookupAs<WinMenuBar>(bar.get(), WinMenuBar::access), bar.get());
    ASSERT_EQ(bar->entries().count(), 3);
    // Slot 0 is kept empty for a system menu. Slots 1 and 2 follow the bar's submenus, skipping
    // the plain Help item at position 1.
    EXPECT_FALSE(bar->entries().at(0)) << "the system menu's place";
    EXPECT_EQ(bar->entries().at(1)->handle(), GetSubMenu(menu, 0));
    EXPECT_EQ(bar->entries().at(2)->handle(), GetSubMenu(menu, 2));

    Ref<WinMenu> system(WinMenu::create(CreatePopupMenu()));
    // The system menu fills slot 0 but is not owned by the bar. It is released here and destroyed
    // by hand below.
    bar->setSystemMenu(system.get());
    EXPECT_EQ(bar->entries().at(0).get(), system.get());
    HMENU systemMenu = system->handle();
    system.release();

    bar.release();
    EXPECT_FALSE(IsMenu(menu)) << "the bar destroys its menu";
    EXPECT_TRUE(IsMenu(systemMenu)) << "but not the system menu";
    DestroyMenu(systemMenu);
}

TEST(WinMenu, AMissingNameGivesAnEmptyBar) {
    useModuleLoader();
    Ref<WinMenuBar> bar(WinMenuBar::load("MISSING"));
    ASSERT_TRUE(bar);
    // An unknown name still yields a bar, with a null handle and no entries.
    EXPECT_EQ(bar->handle(), nullptr);
    EXPECT_EQ(bar->entries().count(), 0);
}

TEST(WinMenu, ItemsByPosition) {
    useModuleLoader();
    Ref<WinMenuBar> bar(WinMenuBar::load("SAMPLEBAR"));
    WinMenu* file = bar->entries().at(1).get();
    ASSERT_EQ(file->count(), 4);
    const struct {
        int position;
        int id;
    } ids[] = {{0, 101}, {1, 0}, {2, -1}, {3, 102}, {4, -1}, {-1, -1}, {1000, -1}};
    for (const auto& c : ids) EXPECT_EQ(file->commandIdAt(c.position), c.id) << c.position;
    EXPECT_EQ(file->positionOf(102), 3);
    EXPECT_EQ(file->positionOf(999), -1);
    // View has 201 at positions 0 and 2, and the search answers 2.
    EXPECT_EQ(bar->entries().at(2)->positionOf(201), 2) << "the highest position of the id";

    WinMenu* recent = file->submenuAt(2);
    ASSERT_NE(recent, nullptr);
    EXPECT_EQ(recent->handle(), GetSubMenu(file->handle(), 2));
    EXPECT_EQ(recent->commandIdAt(1), 112);
    // Only popup items get a wrapper; plain items at 0 and 3 give null.
    EXPECT_EQ(file->submenuAt(0), nullptr);
    EXPECT_EQ(file->submenuAt(3), nullptr);
    EXPECT_EQ(lookupAs<WinMenu>(recent, WinMenu::access), recent);
}

TEST(WinMenu, EnablingAndCheckingShowInTheMenuState) {
    Ref<WinMenu> popup = newPopup();
    HMENU menu = popup->handle();
    popup->appendItem("One", 1);
    popup->appendItem("Two", 2);
    // The first argument is the state and the second the position, so this greys position 1.
    // setChecked below takes the same order.
    popup->setEnabled(0, 1);
    EXPECT_TRUE(GetMenuState(menu, 1, MF_BYPOSITION) & MF_GRAYED);
    EXPECT_FALSE(GetMenuState(menu, 0, MF_BYPOSITION) & MF_GRAYED);
    popup->setEnabled(1, 1);
    EXPECT_FALSE(GetMenuState(menu, 1, MF_BYPOSITION) & MF_GRAYED);
    popup->setChecked(1, 0);
    EXPECT_TRUE(GetMenuState(menu, 0, MF_BYPOSITION) & MF_CHECKED);
    popup->setChecked(0, 0);
    EXPECT_FALSE(GetMenuState(menu, 0, MF_BYPOSITION) & MF_CHECKED);
    // A wrapper from create does not destroy its menu, so the test does.
    popup.release();
    DestroyMenu(menu);
}

TEST(WinMenu, AppendedTextsShowTheirAmpersands) {
    Ref<WinMenu> popup = newPopup();
    HMENU menu = popup->handle();
    const struct {
        const char* text;
        const char* stored;
    } texts[] = {{"A & B", "A && B"}, {"Plain", "Plain"}, {"&&", "&&&&"}, {"End&", "End&&"}, {"", ""}};
    for (const auto& t : texts) {
        popup->appendItem(t.text, 300);
        EXPECT_EQ(itemText(menu, popup->count() - 1), t.stored) << t.text;
    }
    popup->appendItem("Wide id", -2);
    // Native ids keep only 16 bits, so -2 is stored as 0xFFFE, and commandIdAt still answers -2.
    EXPECT_EQ(GetMenuItemID(menu, popup->count() - 1), 0xFFFEu) << "ids are 16 bits";
    EXPECT_EQ(popup->commandIdAt(popup->count() - 1), -2);

    popup->appendSeparator();
    // Five texts and the wide id make six items, so the separator sits at position 6 with id 0.
    EXPECT_EQ(popup->commandIdAt(6), 0);
    EXPECT_EQ(popup->count(), 7);
    popup->removeCommand(-2);
    EXPECT_EQ(popup->positionOf(-2), -1);
    // Removing the -2 item and then position 0 (the "A && B" item) leaves 7 - 2 = 5 items, with
    // "Plain" first.
    popup->removeAt(0);
    EXPECT_EQ(itemText(menu, 0), "Plain");
    EXPECT_EQ(popup->count(), 5);
    popup.release();
    DestroyMenu(menu);
}

TEST(WinMenu, ALoadedPopupOutlivesItsMenu) {
    useModuleLoader();
    // The View submenu at bar position 2 becomes a standalone popup that owns its menu.
    Ref<WinMenu> view(WinMenu::loadPopup("SAMPLEBAR", 2));
    ASSERT_TRUE(view);
    HMENU menu = view->handle();
    EXPECT_TRUE(IsMenu(menu));
    EXPECT_EQ(view->count(), 3);
    EXPECT_EQ(view->commandIdAt(0), 201);
    EXPECT_EQ(itemText(menu, 1), "&Grid");

    Ref<WinMenu> file(WinMenu::loadPopup("SAMPLEBAR", 0));
    ASSERT_TRUE(file);
    ASSERT_NE(file->submenuAt(2), nullptr) << "its submenus are wrapped";
    EXPECT_EQ(file->submenuAt(2)->commandIdAt(0), 111);

    // Position 1 is a plain item, position 3 is past the end, and the name is unknown; each gives
    // null.
    EXPECT_FALSE(WinMenu::loadPopup("SAMPLEBAR", 1)) << "a plain item";
    EXPECT_FALSE(WinMenu::loadPopup("SAMPLEBAR", 3));
    EXPECT_FALSE(WinMenu::loadPopup("MISSING", 0));

    view.release();
    EXPECT_FALSE(IsMenu(menu)) << "a loaded popup owns its menu";
}

TEST(WinMenu, APlainWrapperLeavesItsMenu) {
    HMENU menu = CreatePopupMenu();
    // The submenu is created here and wrapped only by lookup through submenuAt.
    AppendMenuA(menu, MF_POPUP, reinterpret_cast<UINT_PTR>(CreatePopupMenu()), "Sub");
    Ref<WinMenu> wrapper(WinMenu::create(menu));
    ASSERT_NE(wrapper->submenuAt(0), nullptr);
    wrapper.release();
    EXPECT_TRUE(IsMenu(menu));
    EXPECT_TRUE(IsMenu(GetSubMenu(menu, 0)));
    DestroyMenu(menu);
}

TEST(WinMenu, AllocationFailuresLeaveNothingBehind) {
    useModuleLoader();
    // Kind 0 loads a bar and kind 1 loads a popup; each must complete within 99 allocations.
    for (int kind = 0; kind < 2; ++kind) {
        bool completed = false;
        for (long n = 1; !completed && n < 100; ++n) {
            testkit::AllocationScope scope;
            {
                // The nth allocation fails. A run without a throw must also report that no failure
                // fired, and the loop stops at the first such run.
                testkit::InjectedFailure failure(n);
                try {
                    Ref<Object> made(kind == 0 ? static_cast<Object*>(WinMenuBar::load("SAMPLEBAR"))
                                               : static_cast<Object*>(WinMenu::loadPopup("SAMPLEBAR", 0)));
                    completed = !failure.happened();
                    EXPECT_TRUE(completed) << kind << ": failure " << n << " went unnoticed";
                } catch (int code) {
                    // A failed load must throw code 0.
                    EXPECT_EQ(code, 0) << kind << ": failure " << n;
                }
            }
            // Whether the load threw or completed, every allocation in the scope must have been
            // freed.
            EXPECT_EQ(scope.leaked(), 0) << kind << ": failure " << n;
        }
        EXPECT_TRUE(completed) << kind;
    }
}

// Run with a Japanese locale (framework_tests_dbcs).  0x83 is a lead byte of
// code page 932: the byte after it belongs to the character, even when it is
// the code of '&'.
TEST(WinMenuDoubleByte, ATrailByteIsNotTakenForAnAmpersand) {
    // The double-byte cases mean something only under code page 932.
    if (GetACP() != 932) GTEST_SKIP() << "code page " << GetACP();
    Ref<WinMenu> popup = newPopup();
    HMENU menu = popup->handle();
    const struct {
        const char* text;
        const char* stored;
    } texts[] = {{"\x83\x26", "\x83\x26"}, {"\x83\x41&B", "\x83\x41&&B"}, {"&\x83\x26&", "&&\x83\x26&&"}};
    for (const auto& t : texts) {
        popup->appendItem(t.text, 1);
        // The expected byte form is appended directly, right after appendItem's item.
        AppendMenuA(menu, MF_STRING, 2, t.stored);
        const int n = popup->count();
        // Position n - 2 is appendItem's item and n - 1 the directly appended one; both must
        // decode to the same text.
        EXPECT_EQ(itemTextW(menu, n - 2), itemTextW(menu, n - 1)) << t.stored;
    }
    popup.release();
    DestroyMenu(menu);
}
