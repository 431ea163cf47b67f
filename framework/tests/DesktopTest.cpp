// The desktop's window list, closing every window, the desktop application's
// binding and activation, and icon holders.
#include <gtest/gtest.h>
#include <windows.h>

#include <functional>
#include <string>
#include <vector>

#include "AllocationCounter.h"
#include "DesktopApplication.h"
#include "Event.h"
#include "IconHolder.h"
#include "Ref.h"
#include "ScriptedInput.h"
#include "Watchdog.h"
#include "WinLoader.h"
#include "WinMenuBar.h"
#include "Window.h"

using namespace framework;
using frameworktest::installTestDesktop;
using frameworktest::TestDesktop;

namespace {

// Counts the aspects a model sends.
class AspectCounter : public Dependent {
public:
    // Each changed call appends one aspect's text, so the count of entries is the count of
    // notifications.
    void changed(const Key& aspect) override { aspects.push_back(aspect.text()); }
    std::vector<std::string> aspects;
};

// A window that leaves its desktop when it closes, or refuses by throwing 1.
class TestWindow : public Window {
public:
    TestWindow(Desktop* desktop, std::vector<std::string>* log, std::string name)
        : Window(desktop), log_(log), name_(std::move(name)) {}
    // The name is logged first, then the hook runs. A refusing window throws 1 and stays listed,
    // while any other leaves its desktop.
    void close() override {
        log_->push_back(name_);
        if (onClose) onClose();
        if (refuse) throw 1;
        leaveDesktop();
    }
    bool refuse = false;
    std::function<void()> onClose;

private:
    std::vector<std::string>* log_;
    std::string name_;
};

class Activation : public DesktopApplication {
public:
    // update counts calls, while resume and suspend are logged in order.
    void update() override { ++updates; }
    void resume() override { calls.push_back("resume"); }
    void suspend() override { calls.push_back("suspend"); }
    int updates = 0;
    std::vector<std::string> calls;
};

// PM_REMOVE takes the WM_QUIT off this thread's queue. The tests also call this once beforehand to
// drop any stale quit.
bool quitQueued() {
    MSG msg;
    return PeekMessageA(&msg, nullptr, WM_QUIT, WM_QUIT, PM_REMOVE) != 0;
}

// A fresh test desktop for one test.
struct DesktopScope {
    DesktopScope() : desktop(installTestDesktop()) {}
    // Installing null removes the test desktop, so the next test starts without one.
    ~DesktopScope() { Desktop::install(nullptr); }
    TestDesktop* desktop;
};

}  // namespace


TEST(Desktop, WindowListSendsOneAspectPerChange) {
    DesktopScope scope;
    TestDesktop* desktop = scope.desktop;
    std::vector<std::string> log;
    AspectCounter watcher;
    watcher.setModel(desktop);
    Ref<TestWindow> a(new TestWindow(desktop, &log, "a"));
    Ref<TestWindow> stranger(new TestWindow(desktop, &log, "stranger"));
    desktop->addWindow(a.get());
    // Adding the same window twice lists it once. Its count is 2: the Ref and the list.
    desktop->addWindow(a.get());
    EXPECT_EQ(desktop->windowCount(), 1);
    EXPECT_EQ(a->referenceCount(), 2);
    // Removing a window that is not listed sends no aspect, so only the add's aspect has been
    // sent.
    desktop->removeWindow(stranger.get());
    EXPECT_EQ(watcher.aspects.size(), 1u);
    desktop->removeWindow(a.get());
    EXPECT_EQ(desktop->windowCount(), 0);
    EXPECT_EQ(a->referenceCount(), 1);
    ASSERT_EQ(watcher.aspects.size(), 2u);
    EXPECT_EQ(watcher.aspects[1], "Desktop::windowList");
    EXPECT_EQ(desktop->lookup(Desktop::self), desktop);
    EXPECT_EQ(desktop->lookup(DisplaySurface::access), static_cast<DisplaySurface*>(desktop));
    EXPECT_EQ(desktop->lookup(Desktop::activeWindow), nullptr);
    // The watcher is detached before it goes out of scope, while the desktop in scope is still
    // alive.
    watcher.setModel(nullptr);
}

// A window that notes its own destruction.
class MortalWindow : public Window {
public:
    MortalWindow(Desktop* desktop, bool* gone) : Window(desktop), gone_(gone) {}
    // gone_ must outlive the window, because the destructor writes through it.
    ~MortalWindow() override { *gone_ = true; }

private:
    bool* gone_;
};

TEST(Desktop, AWindowNobodyHoldsYetIsListedAndKeptByTheList) {
    DesktopScope scope;
    TestDesktop* desktop = scope.desktop;
    bool gone = false;
    auto* fresh = new MortalWindow(desktop, &gone);  // count 0: the list is its first holder
    desktop->addWindow(fresh);
    ASSERT_FALSE(gone);
    ASSERT_EQ(desktop->windowCount(), 1);
    // The list now holds the window's only reference.
    EXPECT_EQ(desktop->windowAt(0), fresh);
    EXPECT_EQ(fresh->referenceCount(), 1);

    bool strangerGone = false;
    auto* stranger = new MortalWindow(desktop, &strangerGone);
    desktop->removeWindow(stranger);  // not listed: left alone, not destroyed
    EXPECT_FALSE(strangerGone);
    EXPECT_EQ(stranger->referenceCount(), 0);
    { Ref<Window> drop(stranger); }
    EXPECT_TRUE(strangerGone);

    desktop->removeWindow(fresh);  // the list held the only reference
    EXPECT_EQ(desktop->windowCount(), 0);
    EXPECT_TRUE(gone);
}

// A window nobody holds yet, added while the list cannot grow: the failure
// is thrown and the window is still its maker's, alive and unlisted.
TEST(Desktop, AWindowAddedWithoutRoomIsLeftToItsMaker) {
    DesktopScope scope;
    TestDesktop* desktop = scope.desktop;
    AspectCounter watcher;
    watcher.setModel(desktop);
    bool gone = false;
    auto* fresh = new MortalWindow(desktop, &gone);
    {
        testkit::InjectedFailure failure(1);  // the empty list's first block
        try {
            desktop->addWindow(fresh);
            ADD_FAILURE() << "a list that cannot grow throws";
        } catch (int code) {
            // A list that cannot grow throws kNoMemory, not the window's own code.
            EXPECT_EQ(code, kNoMemory);
        }
        EXPECT_TRUE(failure.happened());
    }
    EXPECT_FALSE(gone);
    EXPECT_EQ(fresh->referenceCount(), 0);
    EXPECT_EQ(desktop->windowCount(), 0);
    // A failed add sends no windowList aspect.
    EXPECT_TRUE(watcher.aspects.empty());

    // Once the failure is gone, the same window can be added normally.
    desktop->addWindow(fresh);
    EXPECT_EQ(desktop->windowCount(), 1);
    desktop->removeWindow(fresh);
    EXPECT_TRUE(gone) << "the list held its only reference";
    watcher.setModel(nullptr);
}

// A window's own close only hides it (its native window goes later, by the
// user's close); closing every window takes each that agreed off the list.
TEST(Desktop, WindowsThatOnlyHideWhenClosedLeaveTheListSoTheProgramCanQuit) {
    DesktopScope scope;
    TestDesktop* desktop = scope.desktop;
    Activation app;
    Ref<Window> older(new Window(desktop));
    Ref<Window> newer(new Window(desktop));
    older->open(0);
    newer->open(0);
    // Any stale WM_QUIT is drained so that the check after quit() sees only the quit it posts.
    quitQueued();
    // quit() closes every window. When all have left, it records quit code 0 and posts WM_QUIT.
    app.quit();
    EXPECT_EQ(desktop->windowCount(), 0);
    EXPECT_EQ(desktop->quitCode, 0);
    EXPECT_TRUE(quitQueued());
    EXPECT_EQ(older->referenceCount(), 1) << "the list let go of it";
}

// Without room in the application's registry the desktop is kept alive by a
// reference of its own, as it is without an application.
TEST(Desktop, ADesktopTheRegistryHasNoRoomForLivesAllTheSame) {
    Activation app;  // a registry of its own, empty: the first entry needs a block
    bool gone = false;
    struct MortalDesktop : TestDesktop {
        explicit MortalDesktop(bool* gone) : gone_(gone) {}
        ~MortalDesktop() override { *gone_ = true; }
        bool* gone_;
    };
    auto* desktop = new MortalDesktop(&gone);
    {
        testkit::InjectedFailure failure(1);
        Desktop::install(desktop);
        EXPECT_TRUE(failure.happened());
    }
    EXPECT_EQ(Desktop::current(), desktop);
    // The failed registry entry leaves the desktop holding one reference of its own.
    EXPECT_EQ(desktop->referenceCount(), 1);
    { Ref<Desktop> passing(desktop); }  // a holder that comes and goes
    EXPECT_FALSE(gone);
    Desktop::install(nullptr);
    // Uninstalling leaves that reference to the caller, and releasing it destroys the desktop.
    releaseObject(desktop);
    EXPECT_TRUE(gone);
}

TEST(Desktop, AnOlderWindowThatRefusesKeepsTheProgramRunning) {
    DesktopScope scope;
    TestDesktop* desktop = scope.desktop;
    std::vector<std::string> log;
    Activation app;
    frameworktest::Watchdog watchdog;
    Ref<TestWindow> older(new TestWindow(desktop, &log, "older"));
    Ref<TestWindow> newer(new TestWindow(desktop, &log, "newer"));
    desktop->addWindow(older.get());
    desktop->addWindow(newer.get());
    older->refuse = true;
    quitQueued();

    // Windows close newest first. The older one throws, so closeAll answers false and leaves it
    // listed.
    EXPECT_FALSE(desktop->closeAll());
    EXPECT_EQ(log, (std::vector<std::string>{"newer", "older"}));
    ASSERT_EQ(desktop->windowCount(), 1);
    EXPECT_EQ(desktop->windowAt(0), older.get());

    app.quit();
    // While a window still refuses, quit posts no WM_QUIT and the quit code stays -1.
    EXPECT_FALSE(quitQueued());
    EXPECT_EQ(desktop->quitCode, -1);

    older->refuse = false;
    // Once the older window agrees, the same quit empties the list and posts WM_QUIT.
    app.quit();
    EXPECT_EQ(desktop->windowCount(), 0);
    EXPECT_EQ(desktop->quitCode, 0);
    EXPECT_TRUE(quitQueued());
}

TEST(Desktop, ANestedCloseAllAnswersFalseAndDoesNotRecurse) {
    DesktopScope scope;
    TestDesktop* desktop = scope.desktop;
    std::vector<std::string> log;
    Ref<TestWindow> a(new TestWindow(desktop, &log, "a"));
    Ref<TestWindow> b(new TestWindow(desktop, &log, "b"));
    desktop->addWindow(a.get());
    desktop->addWindow(b.get());
    std::vector<bool> nested;
    // The hook runs inside b's close, so the nested closeAll happens during the outer one.
    b->onClose = [&] { nested.push_back(desktop->closeAll()); };
    EXPECT_TRUE(desktop->closeAll());
    // The outer call still closes a afterwards, and the nested one answers false without closing
    // anything itself.
    EXPECT_EQ(nested, std::vector<bool>{false});
    EXPECT_EQ(log, (std::vector<std::string>{"b", "a"}));
}

TEST(Desktop, TheApplicationBindsToTheDesktopOnceAndHearsActivation) {
    DesktopScope scope;
    TestDesktop* desktop = scope.desktop;
    std::vector<std::string> log;
    Activation app;
    EXPECT_EQ(app.lookup(DesktopApplication::access), &app);
    // desktopKey is looked up twice, yet the application binds only once: one dependent and one
    // update.
    EXPECT_EQ(app.lookup(DesktopApplication::desktopKey), desktop);
    EXPECT_EQ(app.lookup(DesktopApplication::desktopKey), desktop);
    EXPECT_EQ(DesktopApplication::desktop(), desktop);
    EXPECT_EQ(desktop->dependentCount(), 1);
    EXPECT_EQ(app.updates, 1);

    desktop->changed(Desktop::suspend);
    // A windowList change reaches the application but causes neither resume nor suspend.
    desktop->changed(Desktop::windowList);
    desktop->changed(Desktop::resume);
    EXPECT_EQ(app.calls, (std::vector<std::string>{"suspend", "resume"}));

    // A window made without a desktop lands on the application's.
    Ref<Window> window(new Window(nullptr));
    EXPECT_EQ(window->desktop(), desktop);
}

TEST(Desktop, WithoutAMakerThereIsNoDesktopAndEventsReadNothing) {
    Desktop::install(nullptr);
    EXPECT_EQ(Desktop::current(), nullptr);
    EXPECT_EQ(DesktopApplication::desktop(), nullptr);
    // With no desktop installed, an event reads no button as pressed and the position as (0,0).
    Event event(nullptr);
    EXPECT_EQ(event.leftButton(), 0);
    EXPECT_EQ(event.cursorPosition(), Point(0, 0));
}

TEST(Desktop, TheMakerRunsOnceOnFirstUseAndAFailureLeavesNoDesktop) {
    // made is static so the lambda, which captures nothing, can still count its calls.
    static int made = 0;
    Desktop::install(nullptr);
    Desktop::Maker previous = Desktop::setMaker([]() -> Desktop* {
        ++made;
        return new TestDesktop;
    });
    // The first current() runs the maker. The second reuses its desktop, so made stays 1.
    Desktop* first = Desktop::current();
    EXPECT_NE(first, nullptr);
    EXPECT_EQ(Desktop::current(), first);
    EXPECT_EQ(made, 1);

    Desktop::install(nullptr);
    // A maker that throws leaves no desktop, and current() answers null instead of passing the
    // throw on.
    Desktop::setMaker([]() -> Desktop* { throw -1; });
    EXPECT_EQ(Desktop::current(), nullptr);
    // The earlier maker is put back so later tests make desktops as before.
    Desktop::setMaker(previous);
}

namespace {
// Maps one icon name onto a resource that does not exist.
class MappingLoader : public WinLoader {
public:
    MappingLoader() : WinLoader(GetModuleHandleA(nullptr)) {}
    const char* mapResourceName(const char* name) override {
        // Only "SAMPLEICON" is redirected to a resource that does not exist. Every other name
        // passes through unchanged.
        return lstrcmpA(name, "SAMPLEICON") == 0 ? "NOSUCHICON" : name;
    }
};
}  // namespace

TEST(Desktop, MenuFromAResourceReplacesTheDesktopMenu) {
    DesktopScope scope;
    // As in the icon test below, a new loader becomes the current one and is held by it.
    new WinLoader(GetModuleHandleA(nullptr));
    Ref<Object> first(new Window(scope.desktop));
    scope.desktop->setMenu(first.get());
    // The desktop holds the menu it is given, so the count rises from 1 to 2.
    EXPECT_EQ(first->referenceCount(), 2);
    scope.desktop->setMenuFromResource("SAMPLEBAR");
    // The resource menu replaces the old one, and the desktop lets go of it.
    EXPECT_EQ(first->referenceCount(), 1);
    auto* bar = lookupAs<WinMenuBar>(scope.desktop->menu(), WinMenuBar::access);
    ASSERT_NE(bar, nullptr);
    EXPECT_NE(bar->handle(), nullptr);
}

TEST(Desktop, IconHolderFallsBackToThePlainName) {
    new MappingLoader;  // the current loader holds it
    // The mapped name finds nothing, so the holder falls back to "SAMPLEICON" itself and still
    // gets an icon.
    Ref<Object> holder(createIconHolder("SAMPLEICON"));
    ASSERT_TRUE(holder);
    EXPECT_EQ(holder->referenceCount(), 1);
    auto* icon = lookupAs<WinIcon>(holder.get(), WinIcon::access);
    ASSERT_NE(icon, nullptr);
    EXPECT_NE(icon->icon(), nullptr);
    // Here the name maps to itself, so there is nothing to fall back to and no holder is made.
    EXPECT_EQ(createIconHolder("NOSUCHICON"), nullptr);
    // A plain loader becomes current again, so later tests see no mapping.
    new WinLoader(GetModuleHandleA(nullptr));
}
