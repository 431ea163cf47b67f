// The development worker under load, 1,000 rounds each: previews and
// conversions from several threads at once, requests that overlap
// developments, threads taking slots together, the user-interface thread
// taking the lock while previews are handed back, and stops in the middle of
// a conversion.  Every wait is for an event; nothing sleeps.  The watchdog
// is kicked each round: a round that hangs fails after its limit, however
// long a loaded machine takes for all of them.
#include <gtest/gtest.h>

#include <memory>
#include <unordered_map>

#include "ConverterAlerts.h"
#include "WorkerFixture.h"

namespace workertest {
namespace {

using converter::ThreadPreview;
using converter::UiThreadCalls;

constexpr int kRounds = 1000;

// A thread running `body` (made and joined by the test).
class TestThread {
public:
    explicit TestThread(std::function<void()> body) : body_(std::move(body)) {
        handle_ = CreateThread(nullptr, 0, run, this, 0, nullptr);
    }
    ~TestThread() {
        join();
        CloseHandle(handle_);
    }
    TestThread(const TestThread&) = delete;
    TestThread& operator=(const TestThread&) = delete;
    HANDLE handle() const { return handle_; }
    // The user-interface thread's join: the worker's calls run meanwhile.
    bool join() { return UiThreadCalls::wait(handle_, kWaitLimit) == WAIT_OBJECT_0; }

private:
    static DWORD WINAPI run(void* self) {
        static_cast<TestThread*>(self)->body_();
        return 0;
    }
    std::function<void()> body_;
    HANDLE handle_;
};

using WorkerStress = WorkerTest;

TEST_F(WorkerStress, PreviewsBesideConversionsLeaveEveryConversionRunOnce) {
    std::vector<framework::RefObject> entries(kRounds);
    std::vector<std::atomic<int>> runs(kRounds);
    std::unordered_map<framework::Object*, int> index;
    for (int i = 0; i < kRounds; ++i) index[&entries[i]] = i;
    model->conversion = [&](framework::Object* entry) -> std::int16_t {
        runs[index.at(entry)].fetch_add(1);
        return 0;
    };
    worker.startWorker();
    std::atomic<int> previewsRefused{0}, conversionsRefused{0};
    TestThread editor([&] {
        for (int i = 0; i < kRounds; ++i)
            if (!requestMark(i & 0xFF)) previewsRefused.fetch_add(1);
    });
    TestThread queue([&] {
        for (int i = 0; i < kRounds; ++i) {
            watchdog.kick();
            while (!worker.requestConversion(&entries[i])) conversionsRefused.fetch_add(1);
            worker.waitConvertDone();
        }
    });
    ASSERT_TRUE(editor.join());
    ASSERT_TRUE(queue.join());
    ASSERT_TRUE(previewDone());
    EXPECT_EQ(previewsRefused.load(), 0);
    for (int i = 0; i < kRounds; ++i) ASSERT_EQ(runs[i].load(), 1) << "entry " << i;
    EXPECT_EQ(worker.command(), ThreadPreview::kIdle);
}

TEST_F(WorkerStress, ConversionsThatStopTheirOwnPreviewEnd) {
    framework::RefObject entry;
    std::atomic<int> runs{0};
    model->conversion = [&](framework::Object*) -> std::int16_t {
        DevelopParams* snapshot = worker.readSnapshot();
        snapshot->sharpnessIndex = static_cast<std::uint16_t>(runs.fetch_add(1) + 1);
        worker.requestPreview(snapshot);
        binding.setAbort(true);
        worker.waitPreviewDone();
        binding.setInterrupt(false);
        return 0;
    };
    worker.startWorker();
    for (int i = 0; i < kRounds; ++i) {
        watchdog.kick();
        while (!worker.requestConversion(&entry)) {
        }
        ASSERT_EQ(worker.waitConvertDone(), 0) << "round " << i;
    }
    ASSERT_TRUE(previewDone());
    EXPECT_EQ(runs.load(), kRounds);
    EXPECT_EQ(worker.readSnapshot()->sharpnessIndex, kRounds);
}

TEST_F(WorkerStress, ARequestMadeDuringADevelopmentIsDevelopedLast) {
    worker.startWorker();
    for (int i = 0; i < kRounds; ++i) {
        watchdog.kick();
        // Odd rounds the development notices the newer request, even rounds
        // it finishes and the hand-back must keep the newer request.
        development.honourInterrupt = (i & 1) != 0;
        development.holdNext = true;
        const int first = (2 * i + 1) & 0xFF, second = (2 * i + 2) & 0xFF;
        ASSERT_TRUE(requestMark(first));
        ASSERT_TRUE(development.started.waitOnUi()) << "round " << i;
        ASSERT_TRUE(requestMark(second));
        development.release.set();
        ASSERT_TRUE(previewDone()) << "round " << i;
        ASSERT_EQ(development.developed().back().mark, second) << "round " << i;
        ASSERT_EQ(binding.currentParams().sharpnessIndex, second) << "round " << i;
        ASSERT_EQ(pane.shownMark(), second) << "round " << i;
    }
}

TEST_F(WorkerStress, EightThreadsTakeTheFourSlotsOnce) {
    // Eight threads meet a fresh worker each round and ask for a slot at once.
    constexpr int kThreads = 8;
    std::unique_ptr<ThreadPreview> slots;
    Event go[2] = {Event(true), Event(true)};
    Event done;
    std::atomic<int> remaining{0};
    int first[kThreads], second[kThreads];
    std::vector<std::unique_ptr<TestThread>> threads;
    for (int t = 0; t < kThreads; ++t) {
        threads.push_back(std::make_unique<TestThread>([&, t] {
            for (int round = 0; round < kRounds; ++round) {
                go[round & 1].wait();
                first[t] = slots->threadSlot();
                second[t] = slots->threadSlot();
                if (remaining.fetch_sub(1) == 1) done.set();
            }
        }));
    }
    for (int round = 0; round < kRounds; ++round) {
        watchdog.kick();
        slots = std::make_unique<ThreadPreview>();
        remaining = kThreads;
        go[round & 1].set();
        ASSERT_TRUE(done.wait()) << "round " << round;
        // Every thread now waits for the other event: this one can be reset.
        ResetEvent(go[round & 1].get());
        int taken[ThreadPreview::kSnapshotSlots] = {}, refused = 0;
        for (int t = 0; t < kThreads; ++t) {
            ASSERT_EQ(second[t], first[t]) << "round " << round;
            ASSERT_GE(first[t], -1);
            ASSERT_LT(first[t], ThreadPreview::kSnapshotSlots);
            if (first[t] < 0) {
                ++refused;
            } else {
                ++taken[first[t]];
            }
        }
        ASSERT_EQ(refused, kThreads - ThreadPreview::kSnapshotSlots) << "round " << round;
        for (int slot = 0; slot < ThreadPreview::kSnapshotSlots; ++slot) ASSERT_EQ(taken[slot], 1) << "round " << round;
    }
    for (auto& thread : threads) ASSERT_TRUE(thread->join());
}

TEST_F(WorkerStress, TheUserInterfaceTakesTheLockWhilePreviewsAreHandedBack) {
    worker.startWorker();
    TestThread editor([&] {
        for (int i = 1; i <= kRounds; ++i) {
            watchdog.kick();
            requestMark(i & 0xFF);
            if (i % 50 == 0) worker.waitPreviewDone();
        }
    });
    int looks = 0;
    while (WaitForSingleObject(editor.handle(), 0) == WAIT_TIMEOUT) {
        {
            ThreadPreview::Locked hold(worker);
            DevelopParams* snapshot = worker.readSnapshot();
            auto* image = framework::lookupAs<toolkit::RgbImage>(snapshot->displayImage.get(), toolkit::RgbImage::self);
            if (image) {
                // A handed-back image is whole: every byte carries its mark.
                const std::uint8_t mark = image->row(0)[0];
                for (int y = 0; y < image->raster().height; ++y)
                    for (int x = 0; x < image->raster().width * 3; ++x) ASSERT_EQ(image->row(y)[x], mark);
            }
        }
        UiThreadCalls::runPending();
        ++looks;
    }
    ASSERT_TRUE(previewDone());
    EXPECT_GT(looks, 0);
    EXPECT_EQ(pane.shownMark(), kRounds & 0xFF);
    EXPECT_EQ(worker.readSnapshot()->sharpnessIndex, kRounds & 0xFF);
}

TEST_F(WorkerStress, StopDuringALongConversionReturnsWithinTwoSeconds) {
    framework::RefObject entry;
    Event converting;
    // A long conversion that honours the stop: it ends when the worker is told to.
    model->conversion = [&](framework::Object*) -> std::int16_t {
        converting.set();
        WaitForSingleObject(worker.quitEvent(), kWaitLimit);
        return binding.aborted() ? 0 : converter::kMsgProcessAborted;
    };
    for (int i = 0; i < kRounds; ++i) {
        watchdog.kick();
        worker.startWorker();
        ASSERT_TRUE(worker.requestConversion(&entry)) << "round " << i;
        ASSERT_TRUE(converting.waitOnUi()) << "round " << i;
        const DWORD start = GetTickCount();
        worker.stop();
        ASSERT_LT(GetTickCount() - start, 2000u) << "round " << i;
        ASSERT_EQ(WaitForSingleObject(worker.exitedEvent(), 0), WAIT_OBJECT_0) << "round " << i;
        ASSERT_EQ(worker.lastConversionResult(), 0) << "round " << i;
        binding.setInterrupt(false);
    }
}

}  // namespace
}  // namespace workertest
