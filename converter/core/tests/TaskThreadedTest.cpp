// The threaded task: starting with and without a routine, the start
// handshake, stopping a task whose routine has returned or never started,
// and a thread that cannot be made.
#include <gtest/gtest.h>

#include "TaskThreaded.h"
#include "WorkerFixture.h"

namespace workertest {
namespace {

// A task whose routine runs what the test gives it.
class ScriptedTask : public converter::TaskThreaded {
public:
    // Run on the task's thread by the routine set in useBody, and skipped when empty.
    std::function<void(ScriptedTask&)> body;
    // The id of the thread the routine ran on. The routine sets it before running the body.
    DWORD ranOn = 0;

    void useBody() {
        // The routine is a plain lambda with no captures that gets the task back as a
        // TaskThreaded*. The cast works because useBody is only called on a ScriptedTask.
        setRoutine([](converter::TaskThreaded* task) {
            auto* self = static_cast<ScriptedTask*>(task);
            self->ranOn = GetCurrentThreadId();
            if (self->body) self->body(*self);
            return 0;
        });
    }
};

class TaskThreaded : public ::testing::Test {
protected:
    Watchdog watchdog{30};
};

TEST_F(TaskThreaded, WithoutARoutineNothingStarts) {
    ScriptedTask task;
    // Without a routine, startThread returns 0 and makes no thread. Stop then has nothing to close
    // and also returns 0.
    EXPECT_EQ(task.startThread(), 0);
    EXPECT_EQ(task.thread(), nullptr);
    EXPECT_FALSE(task.isRunning());
    EXPECT_EQ(task.stop(), 0) << "stopping a task that never started";
}

TEST_F(TaskThreaded, TheTaskAnswersItsKeys) {
    ScriptedTask task;
    EXPECT_EQ(task.lookup(framework::Task::entity), static_cast<converter::TaskThreaded*>(&task));
    EXPECT_EQ(task.lookup(converter::TaskThreaded::self), static_cast<converter::TaskThreaded*>(&task));
    EXPECT_NE(task.lookup(framework::Task::self), nullptr);
}

TEST_F(TaskThreaded, StartReturnsWhileTheRoutineRunsAndStopClosesAfterItReturned) {
    ScriptedTask task;
    Event finish(true);
    task.body = [&](ScriptedTask&) { finish.wait(); };
    task.useBody();
    EXPECT_NE(task.startThread(), 0);
    ASSERT_NE(task.thread(), nullptr);
    EXPECT_TRUE(task.isRunning()) << "the routine waits, so the thread runs";
    finish.set();
    // The thread handle is signalled once the routine has returned and the thread has ended.
    ASSERT_EQ(WaitForSingleObject(task.thread(), kWaitLimit), WAIT_OBJECT_0);
    EXPECT_FALSE(task.isRunning());
    EXPECT_NE(task.ranOn, GetCurrentThreadId());
    // Stop after the routine has returned still succeeds, and it clears the thread handle.
    EXPECT_NE(task.stop(), 0);
    EXPECT_EQ(task.thread(), nullptr);
}

TEST_F(TaskThreaded, ARoutineThatThrowsEndsItsThreadQuietly) {
    ScriptedTask task;
    task.body = [](ScriptedTask&) { throw 5; };
    task.useBody();
    ASSERT_NE(task.startThread(), 0);
    ASSERT_EQ(WaitForSingleObject(task.thread(), kWaitLimit), WAIT_OBJECT_0);
    DWORD code = 0;
    GetExitCodeThread(task.thread(), &code);
    // A routine that throws ends its thread with exit code 1 instead of the routine's 0.
    EXPECT_EQ(code, 1u);
    task.stop();
}

TEST_F(TaskThreaded, LockAnswersTrueWhileAnotherThreadHoldsIt) {
    ScriptedTask task;
    Event held(true), release(true);
    task.body = [&](ScriptedTask& self) {
        self.lock();
        held.set();
        release.wait();
        self.unlock();
    };
    task.useBody();
    ASSERT_NE(task.startThread(), 0);
    ASSERT_TRUE(held.wait());
    // Locking is expected to answer true while the task's thread holds the lock.
    EXPECT_TRUE(task.lock());
    task.unlock();
    release.set();
    task.stop();
}

TEST_F(TaskThreaded, AThreadThatCannotBeMadeStartsNothingAndDoesNotWait) {
    // The replaced creation call fails with ERROR_NOT_ENOUGH_MEMORY, so startThread must return 0
    // without waiting for a thread that never existed.
    const auto previous = converter::TaskThreaded::setCreateThreadCall([](LPTHREAD_START_ROUTINE, void*, DWORD*) -> HANDLE {
        SetLastError(ERROR_NOT_ENOUGH_MEMORY);
        return nullptr;
    });
    ScriptedTask task;
    task.useBody();
    EXPECT_EQ(task.startThread(), 0);
    EXPECT_EQ(task.thread(), nullptr);
    EXPECT_FALSE(task.isRunning());
    EXPECT_EQ(task.stop(), 0);
    // EXPECT does not end the test early, so the previous creation call is always restored here.
    converter::TaskThreaded::setCreateThreadCall(previous);
}

}  // namespace
}  // namespace workertest
