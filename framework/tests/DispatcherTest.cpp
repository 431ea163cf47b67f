// Hooks and pumps of the event dispatcher, and busy scopes, with a window of
// this thread that records what reaches it.
#include <gtest/gtest.h>

#include <windows.h>

#include <algorithm>
#include <string>
#include <vector>

#include "AllocationCounter.h"
#include "Application.h"
#include "BusyScope.h"
#include "Event.h"
#include "Ref.h"
#include "Task.h"
#include "Watchdog.h"
#include "WinEvent.h"

using namespace framework;
using frameworktest::drainQueue;
using frameworktest::Watchdog;

namespace {

// Filled by the window procedure, which has nowhere else to put what it sees. SetUp clears it
// after the creation messages are drained.
std::vector<UINT> received;

// Only the five message numbers the tests post or expect are recorded. Messages the system sends
// the window on its own therefore stay out of the comparisons. Every message still goes on to
// DefWindowProcA.
LRESULT CALLBACK recordingProcedure(HWND window, UINT message, WPARAM w, LPARAM l) {
    if (message == WM_KEYDOWN || message == WM_CHAR || message == WM_APP || message == WM_LBUTTONDOWN ||
        message == WM_SYSKEYDOWN)
        received.push_back(message);
    return DefWindowProcA(window, message, w, l);
}

// Takes the messages of one number; records who was asked.
struct TakingHook : RefObject, EventHook {
    TakingHook(const Key& key, UINT takes, std::string name, std::vector<std::string>* asked)
        : key(key), takes(takes), name(std::move(name)), asked(asked) {}
    // Answers only the key the hook was made with. `key` is held by reference, so the key object
    // must outlive the hook.
    void* lookup(const Key& k) override { return k == key ? static_cast<EventHook*>(this) : nullptr; }
    int handle(Object& message) override {
        auto* m = lookupAs<WinEvent::Message>(&message, WinEvent::self);
        asked->push_back(name);
        // The name is logged before the hook decides, so the log shows every hook asked, whether
        // it took the message or not. The result is 1 only for a WinEvent message whose number is
        // `takes`.
        return m && m->msg.message == takes;
    }
    const Key& key;
    UINT takes;
    std::string name;
    std::vector<std::string>* asked;
};

class Dispatcher : public testing::Test {
protected:
    void SetUp() override {
        WNDCLASSA cls{};
        cls.lpfnWndProc = recordingProcedure;
        cls.hInstance = GetModuleHandleA(nullptr);
        cls.lpszClassName = "FrameworkDispatcherTest";
        // The result is ignored: after the first test the class is already registered, and that
        // registration serves.
        RegisterClassA(&cls);
        // The window belongs to this thread, so posted messages reach it through the queue the
        // dispatcher pumps.
        window = CreateWindowA("FrameworkDispatcherTest", "", WS_OVERLAPPEDWINDOW, 0, 0, 100, 100, nullptr, nullptr,
                               cls.hInstance, nullptr);
        ASSERT_NE(window, nullptr);
        // Creation messages are drained first so `received` starts empty in each test.
        drainQueue();
        received.clear();
    }
    void TearDown() override {
        DestroyWindow(window);
        drainQueue();
    }
    void post(UINT message, WPARAM w = 0) { PostMessageA(window, message, w, 0); }

    Application app;
    // Initialised after `app`, in declaration order, so current() is read once the Application
    // exists.
    Event::Dispatcher* dispatcher = Event::Dispatcher::current();
    HWND window = nullptr;
};

}  // namespace

TEST_F(Dispatcher, HooksAreAskedNewestFirst) {
    std::vector<std::string> asked;
    Ref<TakingHook> a(new TakingHook(Event::hook, WM_APP, "A", &asked));
    Ref<TakingHook> b(new TakingHook(modalessHook, WM_KEYDOWN, "B", &asked));
    dispatcher->pushHook(Event::hook, a.get());
    dispatcher->pushHook(modalessHook, b.get());
    // The dispatcher holds its own reference to a pushed hook.
    EXPECT_EQ(a->referenceCount(), 2);

    post(WM_KEYDOWN, 'A');
    dispatcher->pump();
    // B was pushed last and is asked first. It takes the key-down, so A is never asked.
    EXPECT_EQ(asked, std::vector<std::string>{"B"});
    EXPECT_TRUE(received.empty()) << "a taken key-down is neither dispatched nor translated into WM_CHAR";

    asked.clear();
    post(WM_APP);
    dispatcher->pump();
    // B declines WM_APP, so A is asked next and takes it; the window sees neither message.
    EXPECT_EQ(asked, (std::vector<std::string>{"B", "A"}));
    EXPECT_TRUE(received.empty());

    // A hook is removed only under the key it was pushed with: the wrong key gives -1, the right
    // one 0.
    EXPECT_EQ(dispatcher->removeHook(Event::hook, b.get()), -1) << "b was pushed under another key";
    EXPECT_EQ(dispatcher->removeHook(modalessHook, b.get()), 0);
    dispatcher->removeHooksOf(a.get());
    EXPECT_EQ(dispatcher->hookCount(), 0);
    // Removing a's entry released the dispatcher's reference, leaving only the test's.
    EXPECT_EQ(a->referenceCount(), 1);

    post(WM_KEYDOWN, 'A');
    dispatcher->pump();
    // With no hooks left, the key-down is dispatched and translated, which adds the WM_CHAR.
    EXPECT_EQ(received, (std::vector<UINT>{WM_KEYDOWN, WM_CHAR}));
}

// A hook nobody holds yet (a fresh screen desktop pushes itself) pushed
// while the stack cannot grow: not pushed, and still alive for its maker.
TEST(DispatcherHooks, AHookNobodyHoldsYetOutlivesAStackThatCannotGrow) {
    struct MortalHook : RefObject, EventHook {
        explicit MortalHook(bool* gone) : gone(gone) {}
        ~MortalHook() override { *gone = true; }
        void* lookup(const Key& key) override { return key == Event::hook ? static_cast<EventHook*>(this) : nullptr; }
        int handle(Object&) override { return 0; }
        bool* gone;
    };
    Ref<Event::Dispatcher> own(WinEvent::createDispatcher());  // an empty stack: the first push needs a block
    bool gone = false;
    auto* hook = new MortalHook(&gone);
    {
        // The first allocation fails; for the empty stack, that is the block the push needs.
        testkit::InjectedFailure failure(1);
        own->pushHook(Event::hook, hook);
        EXPECT_TRUE(failure.happened());
    }
    // The failed push neither threw nor destroyed the hook, even though nothing held a reference
    // to it.
    EXPECT_FALSE(gone);
    EXPECT_EQ(hook->referenceCount(), 0);
    EXPECT_EQ(own->hookCount(), 0);

    // This push succeeds and gives the stack the hook's only reference, so removing the hook below
    // destroys it.
    own->pushHook(Event::hook, hook);
    EXPECT_EQ(own->hookCount(), 1);
    EXPECT_EQ(own->removeHook(Event::hook, hook), 0);
    EXPECT_TRUE(gone) << "the stack held its only reference";
}

TEST_F(Dispatcher, CheckEscapeHoldsBackInputAndTakesEsc) {
    post(WM_APP);
    post(WM_LBUTTONDOWN);
    post(WM_KEYDOWN, VK_ESCAPE);
    post(WM_APP);
    // The first call dispatches the WM_APP ahead of the click, drops the click, takes Esc and
    // stops there, answering 1.
    EXPECT_EQ(dispatcher->checkEscape(), 1);
    EXPECT_EQ(received, std::vector<UINT>{WM_APP}) << "the click is dropped, Esc taken, the rest still queued";
    // With no Esc left, the second call dispatches the remaining WM_APP and answers 0.
    EXPECT_EQ(dispatcher->checkEscape(), 0);
    EXPECT_EQ(received, (std::vector<UINT>{WM_APP, WM_APP}));
}

TEST_F(Dispatcher, CheckEscapeHandsAQuitToTheScheduler) {
    // Guards the run below, which returns only once the quit is seen.
    Watchdog watchdog;
    struct Quitter : RefObject, TaskInterface {
        void* lookup(const Key& key) override {
            if (key == Task::self) return static_cast<TaskInterface*>(this);
            return key == Task::entity ? static_cast<Object*>(this) : nullptr;
        }
        void step() override {
            PostQuitMessage(5);
            // checkEscape meets the WM_QUIT posted just before it. It answers 0 and leaves the
            // quit for the scheduler, whose run returns the quit's code of 5.
            answer = Event::Dispatcher::current()->checkEscape();
        }
        int answer = -1;
    };
    Ref<Quitter> quitter(new Quitter);
    quitter->start();
    EXPECT_EQ(Task::Scheduler::current()->run(), 5);
    EXPECT_EQ(quitter->answer, 0);
}

TEST_F(Dispatcher, BusyScopePumps) {
    Ref<BusyScope> scope(BusyScope::createNormal());
    post(WM_KEYDOWN, VK_ESCAPE);
    post(WM_SYSKEYDOWN, 'F');
    post(WM_APP);
    // Answers 1 for the Esc it saw, while still dispatching it.
    EXPECT_EQ(scope->pumpWatchingEscape(), 1);
    // Translation may add a WM_CHAR for the dispatched key-down; removing any keeps the comparison
    // independent of that.
    received.erase(std::remove(received.begin(), received.end(), static_cast<UINT>(WM_CHAR)), received.end());
    EXPECT_EQ(received, (std::vector<UINT>{WM_KEYDOWN, WM_APP})) << "Esc still dispatched, Alt keys dropped";

    received.clear();
    post(WM_KEYDOWN, 'A');
    post(WM_LBUTTONDOWN);
    post(WM_APP);
    // The key-down and the click are dropped, while other messages are still dispatched.
    EXPECT_EQ(scope->pumpWithoutInput(), 0);
    EXPECT_EQ(received, std::vector<UINT>{WM_APP});
}

TEST(BusyScope, HighScopeRaisesThePriorityAndDiscardsTypedKeys) {
    // Drained first so messages left by earlier tests do not show up in `left`.
    drainQueue();
    const DWORD before = GetPriorityClass(GetCurrentProcess());
    {
        Ref<BusyScope> scope(BusyScope::createHigh());
        EXPECT_EQ(GetPriorityClass(GetCurrentProcess()), static_cast<DWORD>(HIGH_PRIORITY_CLASS));
        scope->raisePriority();
        EXPECT_EQ(GetPriorityClass(GetCurrentProcess()), static_cast<DWORD>(HIGH_PRIORITY_CLASS))
            << "never raised beyond high";
        scope->lowerPriority();
        EXPECT_EQ(GetPriorityClass(GetCurrentProcess()), static_cast<DWORD>(NORMAL_PRIORITY_CLASS));
        scope->raisePriority();
        // Posted to the thread with no window, so they wait in the queue until the scope ends.
        PostThreadMessageA(GetCurrentThreadId(), WM_KEYDOWN, 'A', 0);
        PostThreadMessageA(GetCurrentThreadId(), WM_LBUTTONDOWN, 0, 0);
        PostThreadMessageA(GetCurrentThreadId(), WM_APP, 0, 0);
    }
    // Leaving the scope restores the priority class that held before it. It also discards the keys
    // and clicks posted meanwhile, so only WM_APP remains.
    EXPECT_EQ(GetPriorityClass(GetCurrentProcess()), before);
    MSG msg;
    std::vector<UINT> left;
    while (PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE)) left.push_back(msg.message);
    EXPECT_EQ(left, std::vector<UINT>{WM_APP}) << "keys and clicks typed meanwhile are gone";
}
