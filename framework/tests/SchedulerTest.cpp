// The main loop, tasks and progress, on this thread's message queue.
#include <gtest/gtest.h>

#include <windows.h>

#include <functional>
#include <string>
#include <vector>

#include "AllocationCounter.h"
#include "Application.h"
#include "Model.h"
#include "Ref.h"
#include "Task.h"
#include "Watchdog.h"

using namespace framework;
using frameworktest::drainQueue;
using frameworktest::Watchdog;

namespace {

// Collects the codes given to reportError, so the tests can check which failures reached the
// application.
struct ReportingApplication : Application {
    void reportError(int code) override { reported.push_back(code); }
    std::vector<int> reported;
};

// A task whose step runs `body`; done after `steps` steps.
struct ScriptedTask : RefObject, TaskInterface {
    // The default of a million steps means the task never finishes by itself within a test.
    ScriptedTask(std::string name, std::vector<std::string>* journal, int steps = 1000000)
        : name(std::move(name)), journal(journal), stepsLeft(steps) {}
    void* lookup(const Key& key) override {
        // Answers Task::self as its TaskInterface and Task::entity as its Object; any other key
        // gives null.
        if (key == Task::self) return static_cast<TaskInterface*>(this);
        if (key == Task::entity) return static_cast<Object*>(this);
        return nullptr;
    }
    void step() override {
        // The step is logged and counted before body runs, so a step whose body throws still shows
        // in the journal and still uses up one step.
        journal->push_back(name);
        --stepsLeft;
        if (body) body();
    }
    bool isDone() override { return stepsLeft <= 0; }
    std::string name;
    std::vector<std::string>* journal;
    int stepsLeft;
    std::function<void()> body;
};

ULONGLONG threadCpuMilliseconds() {
    FILETIME created, exited, kernel, user;
    GetThreadTimes(GetCurrentThread(), &created, &exited, &kernel, &user);
    // FILETIME counts 100-nanosecond units, so dividing by 10000 gives milliseconds: 25,000,000
    // units is 2500 ms.
    auto ms = [](FILETIME t) { return ((ULONGLONG{t.dwHighDateTime} << 32) | t.dwLowDateTime) / 10000; };
    return ms(kernel) + ms(user);
}

// Leaves the loop idle for 300 ms (the time measured, not a wait for a
// state), then ends it with 6.
DWORD WINAPI postQuitLater(void* thread) {
    Sleep(300);
    // Runs on its own thread and posts WM_QUIT with wParam 6 to the test thread, whose id the
    // pointer gives.
    PostThreadMessageA(*static_cast<DWORD*>(thread), WM_QUIT, 6, 0);
    return 0;
}

class Scheduler : public testing::Test {
protected:
    // The queue is emptied at both ends, so a quit or Esc left over from one test never reaches
    // another.
    void SetUp() override { drainQueue(); }
    void TearDown() override { drainQueue(); }
    ReportingApplication app;
    // Taken when the fixture is built; the last test checks that a failed install leaves this same
    // scheduler current.
    Task::Scheduler* scheduler = Task::Scheduler::current();
};

}  // namespace

TEST_F(Scheduler, WithoutTasksTheLoopBlocks) {
    Watchdog watchdog;
    EXPECT_EQ(scheduler->taskCount(), 0);
    DWORD thread = GetCurrentThreadId();
    HANDLE poster = CreateThread(nullptr, 0, postQuitLater, &thread, 0, nullptr);
    const ULONGLONG before = threadCpuMilliseconds();
    EXPECT_EQ(scheduler->run(), 6);
    // Less than 100 ms of CPU time across the 300 ms wait shows that the loop blocked instead of
    // spinning.
    EXPECT_LT(threadCpuMilliseconds() - before, 100u);
    WaitForSingleObject(poster, INFINITE);
    CloseHandle(poster);
}

TEST_F(Scheduler, TasksStepWithoutMessagesAndTheFirstQuitCounts) {
    Watchdog watchdog;
    std::vector<std::string> journal;
    Ref<ScriptedTask> task(new ScriptedTask("t", &journal));
    task->body = [&] {
        // The fifth step posts two quits. run returns 3 from the first, so the second is not taken
        // as the loop's result.
        if (journal.size() == 5) {
            PostThreadMessageA(GetCurrentThreadId(), WM_QUIT, 3, 0);
            PostThreadMessageA(GetCurrentThreadId(), WM_QUIT, 7, 0);
        }
    };
    task->start();
    EXPECT_EQ(scheduler->run(), 3);
    EXPECT_EQ(journal.size(), 6u) << "the loop ends after the step that follows the quit";
    scheduler->quit(9);  // not running: nothing
    EXPECT_FALSE(scheduler->running());
    // Cleanup: each step now finds the task done and removes it, so the scheduler is empty for the
    // next test.
    while (scheduler->taskCount() > 0) {
        task->stepsLeft = 0;
        scheduler->step();
    }
}

TEST_F(Scheduler, APassStepsEveryTaskAndReportsFailures) {
    std::vector<std::string> journal;
    Ref<ScriptedTask> once(new ScriptedTask("once", &journal, 1));
    Ref<ScriptedTask> failing(new ScriptedTask("failing", &journal, 2));
    Ref<ScriptedTask> steady(new ScriptedTask("steady", &journal, 2));
    failing->body = [] { throw -6001; };
    scheduler->add(once.get());
    scheduler->add(failing.get());
    scheduler->add(steady.get());
    // A single pass steps all three in order. The failure is reported and does not stop the pass,
    // and once is done after its one step and leaves.
    scheduler->step();
    EXPECT_EQ(journal, (std::vector<std::string>{"once", "failing", "steady"}));
    EXPECT_EQ(app.reported, std::vector<int>{-6001});
    EXPECT_EQ(scheduler->taskCount(), 2) << "the finished task left";
    // Back at count 1, so the scheduler released its reference when the task left.
    EXPECT_EQ(once->referenceCount(), 1);

    failing->body = nullptr;
    journal.clear();
    // failing counted its first step even though it threw, so this second step finishes both
    // remaining tasks.
    scheduler->step();
    EXPECT_EQ(journal, (std::vector<std::string>{"failing", "steady"}));
    EXPECT_EQ(scheduler->taskCount(), 0);
}

TEST_F(Scheduler, ATaskTakenOutIsNotSteppedAndAStepMayTakeOutOthers) {
    std::vector<std::string> journal;
    Ref<ScriptedTask> a(new ScriptedTask("a", &journal));
    Ref<ScriptedTask> b(new ScriptedTask("b", &journal));
    Ref<ScriptedTask> c(new ScriptedTask("c", &journal));
    Ref<ScriptedTask> d(new ScriptedTask("d", &journal, 1));
    for (ScriptedTask* t : {a.get(), b.get(), c.get(), d.get()}) scheduler->add(t);
    // remove returns true only for a task the list holds. c is then added again, which puts it
    // after d.
    EXPECT_TRUE(scheduler->remove(c.get()));
    EXPECT_FALSE(scheduler->remove(c.get())) << "only what the list holds";
    EXPECT_FALSE(scheduler->holds(c.get()));
    EXPECT_EQ(c->referenceCount(), 1) << "the list's count is given back";
    scheduler->add(c.get());
    // b takes out a (before it) and itself: the pass goes on with d and c.
    b->body = [&] {
        scheduler->remove(a.get());
        scheduler->remove(b.get());
    };
    scheduler->step();
    // a was already stepped when b removed it, and b removed itself; the pass goes on with d and
    // then c, without skipping or repeating.
    EXPECT_EQ(journal, (std::vector<std::string>{"a", "b", "d", "c"}));
    EXPECT_FALSE(scheduler->holds(b.get()));
    EXPECT_TRUE(scheduler->holds(c.get()));
    EXPECT_TRUE(scheduler->remove(c.get()));
    EXPECT_EQ(scheduler->taskCount(), 0);
}

// A step that takes tasks out and then fails: the pass goes on from where
// the list now is, also when the step emptied it.
TEST_F(Scheduler, AStepThatTakesOutTasksAndThenThrowsLeavesThePassWhole) {
    std::vector<std::string> journal;
    Ref<ScriptedTask> a(new ScriptedTask("a", &journal));
    Ref<ScriptedTask> b(new ScriptedTask("b", &journal));
    Ref<ScriptedTask> c(new ScriptedTask("c", &journal));
    Ref<ScriptedTask> d(new ScriptedTask("d", &journal));
    for (ScriptedTask* t : {a.get(), b.get(), c.get(), d.get()}) scheduler->add(t);
    b->body = [&] {
        scheduler->remove(a.get());
        throw -6001;
    };
    scheduler->step();
    // Removing a, which comes before b, shifts the list, yet the pass still steps c and d exactly
    // once after b fails.
    EXPECT_EQ(journal, (std::vector<std::string>{"a", "b", "c", "d"}));
    EXPECT_EQ(app.reported, std::vector<int>{-6001});
    EXPECT_EQ(scheduler->taskCount(), 3) << "the failed task stays";

    // b now empties the list, itself included, before failing.
    journal.clear();
    b->body = [&] {
        for (ScriptedTask* t : {b.get(), c.get(), d.get()}) scheduler->remove(t);
        throw -6002;
    };
    scheduler->step();
    // b emptied the list before it threw, so the pass ends there without touching the removed c
    // and d.
    EXPECT_EQ(journal, std::vector<std::string>{"b"});
    EXPECT_EQ(app.reported, (std::vector<int>{-6001, -6002}));
    EXPECT_EQ(scheduler->taskCount(), 0);
    EXPECT_EQ(b->referenceCount(), 1) << "the list's count is given back";
}

TEST_F(Scheduler, ProgressKeepsItsValuesInRange) {
    Ref<Progress> progress(new Progress);
    const struct {
        int value, total, position, totalAfter;
    } cases[] = {{150, 100, 100, 100}, {-5, 0, 0, 100}, {40, 0, 40, 100}, {3, 5, 3, 5}};
    for (const auto& c : cases) {
        progress->setValues(c.value, c.total);
        EXPECT_EQ(progress->position(), c.position) << c.value << "/" << c.total;
        EXPECT_EQ(progress->total(), c.totalAfter) << c.value << "/" << c.total;
    }
    // After reset the position is 0 and the total is 1.
    progress->reset();
    EXPECT_EQ(progress->position(), 0);
    EXPECT_EQ(progress->total(), 1);
}

TEST_F(Scheduler, EscCancelsAnUnwatchedProgress) {
    struct CancellableTask : Task {
        CancellableTask() : Task(1) {}
        void step() override {}
    };
    Ref<Task> task(new CancellableTask);
    // With nothing queued the first setValues returns 0. With Esc queued, the next one throws 1
    // and sets the cancel state to -1.
    EXPECT_EQ(task->setValues(1, 10), 0);
    PostThreadMessageA(GetCurrentThreadId(), WM_KEYDOWN, VK_ESCAPE, 0);
    try {
        task->setValues(2, 10);
        FAIL() << "no failure";
    } catch (int code) {
        EXPECT_EQ(code, 1);
    }
    EXPECT_EQ(task->cancelState(), -1);
    task->cancel(-5);
    EXPECT_EQ(task->cancelState(), -1) << "the first code stays";
    // A task answers Progress::values with itself seen as a Progress.
    EXPECT_EQ(lookupAs<Progress>(task.get(), Progress::values), static_cast<Progress*>(task.get()));

    struct Watcher : Dependent {};
    Ref<Progress> watched(new Progress);
    Watcher watcher;
    // While a Dependent watches it, a progress does not cancel on Esc; the test expects the cancel
    // state to be -1 once that watcher is removed.
    watcher.setModel(watched.get());
    PostThreadMessageA(GetCurrentThreadId(), WM_KEYDOWN, VK_ESCAPE, 0);
    EXPECT_EQ(watched->setValues(1, 2), 0) << "a watched progress leaves Esc to its watcher";
    watcher.setModel(nullptr);
    EXPECT_EQ(watched->cancelState(), -1) << "the last watcher left";
}

TEST_F(Scheduler, AnInstallThatCannotRegisterLeavesNoScheduler) {
    // Created but not yet installed. Installing it has to register it, and the test expects the
    // failed first allocation to make install throw -1 without replacing the current scheduler or
    // leaving an entity behind.
    Task::Scheduler* made = Task::Scheduler::create();
    {
        testkit::InjectedFailure failure(1);  // the registry's first block
        try {
            Task::Scheduler::install(made);
            FAIL() << "no failure";
        } catch (int code) {
            EXPECT_EQ(code, -1);
        }
    }
    EXPECT_EQ(Task::Scheduler::current(), scheduler) << "the scheduler in use stays";
    EXPECT_EQ(app.findEntity(Task::Scheduler::entity), nullptr);
}
