// The user-interface call queue: calls from other threads run on the
// installing thread in their order, a waiting caller can give up through its
// stop event (but not on a call already running), and without a queue the
// calls run at once.
#include <gtest/gtest.h>

#include <vector>

#include "UiThreadCalls.h"
#include "WorkerFixture.h"

namespace workertest {
namespace {

using converter::UiThreadCalls;

class UiCalls : public ::testing::Test {
protected:
    UiCalls() { UiThreadCalls::install(); }
    ~UiCalls() override { UiThreadCalls::uninstall(); }

    Watchdog watchdog{30};
};

TEST_F(UiCalls, CallsFromAWorkerRunOnTheInstallingThreadInTheirOrder) {
    std::vector<int> order;
    std::vector<DWORD> threads;
    bool ran = false;
    std::function<void()> worker = [&] {
        for (int i = 0; i < 3; ++i)
            UiThreadCalls::post([&, i] {
                order.push_back(i);
                threads.push_back(GetCurrentThreadId());
            });
        ran = UiThreadCalls::call([&] { order.push_back(3); }, nullptr);
    };
    HANDLE thread = startThread(worker);
    ASSERT_EQ(UiThreadCalls::wait(thread, kWaitLimit), WAIT_OBJECT_0);
    CloseHandle(thread);
    EXPECT_TRUE(ran);
    EXPECT_EQ(order, (std::vector<int>{0, 1, 2, 3}));
    for (DWORD id : threads) EXPECT_EQ(id, GetCurrentThreadId());
}

TEST_F(UiCalls, AWaitingCallerGivesUpOnItsStopEventAndTheCallIsDropped) {
    Event stop(true);
    bool ran = true, workRan = false;
    std::function<void()> worker = [&] { ran = UiThreadCalls::call([&] { workRan = true; }, stop.get()); };
    HANDLE thread = startThread(worker);
    // This thread does not run the queue until the caller has given up.
    stop.set();
    ASSERT_EQ(WaitForSingleObject(thread, kWaitLimit), WAIT_OBJECT_0);
    CloseHandle(thread);
    UiThreadCalls::runPending();
    EXPECT_FALSE(ran);
    EXPECT_FALSE(workRan);
}

TEST_F(UiCalls, ACallAlreadyRunningIsWaitedForDespiteTheStop) {
    // The work uses the caller's stack: the caller must not leave before
    // the work ends, even when its stop comes while the work runs.
    Event stop(true), returned(true);
    bool ran = false, sawResult = false;
    std::function<void()> worker = [&] {
        int result = 0;
        ran = UiThreadCalls::call(
            [&] {
                stop.set();
                // A caller that left early would have said so by now.
                EXPECT_EQ(WaitForSingleObject(returned.get(), 300), static_cast<DWORD>(WAIT_TIMEOUT));
                result = 7;
            },
            stop.get());
        sawResult = result == 7;
        returned.set();
    };
    HANDLE thread = startThread(worker);
    ASSERT_EQ(UiThreadCalls::wait(thread, kWaitLimit), WAIT_OBJECT_0);
    CloseHandle(thread);
    EXPECT_TRUE(ran);
    EXPECT_TRUE(sawResult) << "the caller left before the work ended";
}

TEST_F(UiCalls, WithoutAnInstalledQueueCallsRunAtOnce) {
    UiThreadCalls::uninstall();
    DWORD ranOn = 0;
    std::function<void()> worker = [&] { UiThreadCalls::post([&] { ranOn = GetCurrentThreadId(); }); };
    DWORD workerId = 0;
    HANDLE thread = startThread(worker, &workerId);
    ASSERT_EQ(WaitForSingleObject(thread, kWaitLimit), WAIT_OBJECT_0);
    CloseHandle(thread);
    EXPECT_EQ(ranOn, workerId);
}

}  // namespace
}  // namespace workertest
