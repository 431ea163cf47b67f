// Popup menus for context menus: an empty one, and the first popup of a
// menu resource.
#include <gtest/gtest.h>
#include <windows.h>

#include "AllocationCounter.h"
#include "PopupMenus.h"
#include "WinLoader.h"

using namespace framework;

TEST(ShellUtilities, PopupMenusEmptyOrFromAResource) {
    // GetModuleHandleA(nullptr) is the executable's own module; SAMPLEBAR is loaded from there
    // below.
    new WinLoader(GetModuleHandleA(nullptr));  // the current loader holds it
    {
        Ref<WinMenu> empty(createPopupMenu());
        HMENU handle = empty->handle();
        ASSERT_TRUE(IsMenu(handle));
        EXPECT_EQ(empty->count(), 0);
        empty->appendItem("Copy", 7);
        EXPECT_EQ(empty->commandIdAt(0), 7);
        // Releasing the only Ref destroys the wrapper, and the test expects the HMENU to be
        // destroyed with it.
        empty.release();
        EXPECT_FALSE(IsMenu(handle)) << "the menu goes with its wrapper";
    }
    // Fails the n-th allocation for n = 1, 2, and so on. Each failing try must throw kNoMemory and
    // leak nothing. The loop ends at the first n where creating the menu needs no failed
    // allocation; 20 bounds the search.
    for (long n = 1;; ++n) {
        testkit::AllocationScope scope;
        {
            testkit::InjectedFailure failure(n);
            try {
                Ref<WinMenu> menu(createPopupMenu());
                EXPECT_FALSE(failure.happened()) << "failure " << n << " went unnoticed";
                break;
            } catch (int code) {
                EXPECT_EQ(code, kNoMemory) << n;
            }
        }
        EXPECT_EQ(scope.leaked(), 0) << n;
        ASSERT_LT(n, 20);
    }

    Ref<WinMenu> menu;
    loadMenuInto(menu, "SAMPLEBAR");
    ASSERT_TRUE(menu);
    EXPECT_EQ(menu->count(), 4) << "Open, a separator, Recent and Exit";
    EXPECT_EQ(menu->commandIdAt(0), 101);
    EXPECT_NE(menu->submenuAt(2), nullptr);
    // For a resource that does not exist, loadMenuInto leaves the Ref null, so the earlier menu no
    // longer sits in it.
    loadMenuInto(menu, "NOSUCHMENU");
    EXPECT_FALSE(menu);
}
