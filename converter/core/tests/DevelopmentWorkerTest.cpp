// The development worker: which stages a request marks, how requests that
// overlap a development are merged, the hand-back to the preview pane on the
// user-interface thread, conversions beside previews, and the ways it ends.
#include <gtest/gtest.h>

#include <mutex>

#include "Alert.h"
#include "ConverterAlerts.h"
#include "LibraryCallLock.h"
#include "LockHolds.h"
#include "WorkerFixture.h"

namespace workertest {
namespace {

using converter::ThreadPreview;
using converter::UiThreadCalls;

using DevelopmentWorker = WorkerTest;

// The first stage a development was asked to redo (1-4), 0 for none.
int firstStage(const FakeDevelopment::Developed& d) {
    // Scans the four stage flags in order and returns the 1-based position of the first one set,
    // so flags {0, 1, 1, 0} give 2: only the earliest redone stage counts.
    for (int i = 0; i < 4; ++i)
        if (d.flags[i]) return i + 1;
    // A development with no flag set gives 0, a value no case in the table below expects.
    return 0;
}

// Before startWorker the snapshot is the request itself and keeps its address, and the worker
// refuses requests and reports itself idle; only after the start does a thread get its own copy.
TEST_F(DevelopmentWorker, BeforeItStartsSnapshotsAreTheRequestAndRequestsAreRefused) {
    DevelopParams* request = worker.readSnapshot();
    ASSERT_NE(request, nullptr);
    EXPECT_EQ(worker.readSnapshot(), request);
    EXPECT_FALSE(worker.requestPreview(request));
    EXPECT_FALSE(worker.isBusy(0));

    worker.startWorker();
    DevelopParams* snapshot = worker.readSnapshot();
    EXPECT_NE(snapshot, request);
    EXPECT_EQ(worker.readSnapshot(), snapshot) << "one thread keeps its slot";
}

// A change function that edits nothing still completes the preview, but the fake records no
// development and the pane gets no "update" call.
TEST_F(DevelopmentWorker, AnUnchangedRequestFinishesWithoutDeveloping) {
    worker.startWorker();
    ASSERT_TRUE(request([](DevelopParams&) {}));
    ASSERT_TRUE(previewDone());
    EXPECT_TRUE(development.developed().empty());
    EXPECT_EQ(log.count("update"), 0);
}

// Each case must add exactly one development whose earliest marked stage is the given one:
// rotation marks stage 4, zoom stage 1, and both the fine-tune point and sharpness stage 2.
TEST_F(DevelopmentWorker, AChangeMarksTheStagesItAffects) {
    struct Case {
        const char* name;
        std::function<void(WorkerTest&, DevelopParams&)> change;
        int firstStage;
    };
    // Rotation wraps through & 3, so 3 becomes 0 and is still a changed value. The fine-tune point
    // case moves the fixture's white point rather than a field of the request.
    const Case cases[] = {
        {"rotation", [](WorkerTest&, DevelopParams& s) { s.rotation = (s.rotation + 1) & 3; }, 4},
        {"zoom", [](WorkerTest&, DevelopParams& s) { s.zoom += 0.25; }, 1},
        {"fine-tune point", [](WorkerTest& t, DevelopParams&) { t.white.x += 7; }, 2},
        {"sharpness", [](WorkerTest&, DevelopParams& s) { ++s.sharpnessIndex; }, 2},
    };
    // The cases share one started worker and run in table order, so each change builds on what the
    // previous case left; counting before each case keeps the checks per case.
    worker.startWorker();
    for (const Case& c : cases) {
        const std::size_t before = development.developed().size();
        ASSERT_TRUE(request([&](DevelopParams& s) { c.change(*this, s); })) << c.name;
        ASSERT_TRUE(previewDone()) << c.name;
        const auto developed = development.developed();
        ASSERT_EQ(developed.size(), before + 1) << c.name;
        EXPECT_EQ(firstStage(developed.back()), c.firstStage) << c.name;
    }
}

// The first development is held inside while the second request arrives; both are developed, in
// order, but only the second result reaches the pane.
TEST_F(DevelopmentWorker, OfTwoQuickRequestsOnlyTheSecondIsShown) {
    worker.startWorker();
    // The next development signals started and then waits for release, which gives a window in
    // which to overlap it.
    development.holdNext = true;
    ASSERT_TRUE(requestMark(1));
    ASSERT_TRUE(development.started.wait());
    ASSERT_TRUE(requestMark(2));
    development.release.set();
    ASSERT_TRUE(previewDone());

    const auto developed = development.developed();
    ASSERT_EQ(developed.size(), 2u);
    EXPECT_EQ(developed[0].mark, 1);
    EXPECT_EQ(developed[1].mark, 2);
    // A single "update" shows that the held first result was never handed to the pane.
    EXPECT_EQ(log.count("update"), 1);
    EXPECT_EQ(pane.shownMark(), 2);
    // The snapshot keeps the second request's sharpness index, which equals its mark here.
    EXPECT_EQ(worker.readSnapshot()->sharpnessIndex, 2);
}

TEST_F(DevelopmentWorker, ARequestDuringAFinishingDevelopmentIsDevelopedNext) {
    // The development does not notice the newer request and finishes; the
    // hand-back must keep the newer request instead of overwriting it.
    worker.startWorker();
    // With the interrupt ignored, the held development for mark 1 runs to its end even though a
    // newer request came in.
    development.honourInterrupt = false;
    development.holdNext = true;
    ASSERT_TRUE(requestMark(1));
    ASSERT_TRUE(development.started.wait());
    // Two fields change so that the snapshot checks below show that the whole newer request
    // survived the hand-back, not just one value of it.
    ASSERT_TRUE(request([](DevelopParams& s) {
        s.sharpnessIndex = 2;
        s.rotation = 3;
    }));
    development.release.set();
    ASSERT_TRUE(previewDone());

    const auto developed = development.developed();
    ASSERT_EQ(developed.size(), 2u);
    EXPECT_EQ(developed.back().mark, 2);
    DevelopParams* snapshot = worker.readSnapshot();
    EXPECT_EQ(snapshot->sharpnessIndex, 2);
    EXPECT_EQ(snapshot->rotation, 3);
    EXPECT_EQ(pane.shownMark(), 2);
}

// A request that clears the preview, answered by a result with nothing to develop, leaves the pane
// without an image and adds no "update".
TEST_F(DevelopmentWorker, ASnapshotThatClearsThePreviewDropsIt) {
    worker.startWorker();
    ASSERT_TRUE(requestMark(5));
    ASSERT_TRUE(previewDone());
    ASSERT_EQ(pane.shownMark(), 5);
    // Counted after the first preview, so only calls made by the clearing request are compared
    // below.
    const int updates = log.count("update");

    development.queueResult(-1);  // no file prepared: nothing to develop
    ASSERT_TRUE(request([](DevelopParams& s) { s.clearPreview = 1; }));
    ASSERT_TRUE(previewDone());

    // Exactly one result was adopted by the fake across these two requests.
    EXPECT_EQ(development.adopted.load(), 1);
    EXPECT_FALSE(pane.hasImage());
    EXPECT_EQ(log.count("update"), updates) << "nothing new is shown";
    DevelopParams* snapshot = worker.readSnapshot();
    // A mark of -1 means the snapshot's display image carries no developed image.
    EXPECT_EQ(imageMark(snapshot->displayImage), -1);
    EXPECT_EQ(snapshot->clearPreview, 0) << "snapshots come without the mark";
}

TEST_F(DevelopmentWorker, TheViewsAreCalledOnTheUserInterfaceThread) {
    worker.startWorker();
    // Marking a new file makes the hand-back include the reset for a new file; the mark is cleared
    // again once handled, as checked below.
    model->markNewFile();
    ASSERT_TRUE(requestMark(3));
    ASSERT_TRUE(previewDone());

    const auto calls = log.calls();
    std::vector<std::string> names;
    for (const ViewCall& call : calls) {
        names.push_back(call.name);
        // Each recorded view call must carry this test thread's id, the thread the hand-back runs
        // on.
        EXPECT_EQ(call.thread, GetCurrentThreadId()) << call.name;
    }
    // (The panels follow the binding only in a model with all of them.)
    const std::vector<std::string> expected = {"clearImageFlag", "setTool", "resetForNewFile", "update"};
    // The vector comparison checks the order of the calls as well as their names.
    EXPECT_EQ(names, expected);
    EXPECT_FALSE(model->newFileMarked());
    EXPECT_EQ(model->statusText(), converter::kStatusReady);
    // The development itself ran on the worker's thread, not on this one.
    EXPECT_NE(development.developed().back().thread, GetCurrentThreadId());
}

// Both results count as fatal: each ends the worker, posts WM_CLOSE to the main window and leaves
// the preview-done event signalled, so no waiter hangs.
TEST_F(DevelopmentWorker, AFatalDevelopmentClosesTheMainWindowAndEndsTheWorker) {
    for (int result : {converter::kMsgInsufficientMemory, converter::kMsgProcessAborted}) {
        // A message-only window is never shown but can still receive the posted WM_CLOSE.
        HWND window = CreateWindowExA(0, "STATIC", "", 0, 0, 0, 0, 0, HWND_MESSAGE, nullptr, nullptr, nullptr);
        ASSERT_NE(window, nullptr);
        model->setMainWindow(window);
        worker.startWorker();
        development.queueResult(result);
        // The low byte of the code serves only as a distinct mark for the request.
        ASSERT_TRUE(requestMark(result & 0xFF));
        ASSERT_EQ(UiThreadCalls::wait(worker.exitedEvent(), kWaitLimit), WAIT_OBJECT_0) << result;

        MSG msg;
        // The filter takes only WM_CLOSE for this window and removes it, so it is not delivered
        // later.
        EXPECT_TRUE(PeekMessageA(&msg, window, WM_CLOSE, WM_CLOSE, PM_REMOVE)) << result;
        EXPECT_EQ(worker.command(), ThreadPreview::kEnded);
        EXPECT_FALSE(worker.isBusy(0)) << "an ended worker is not busy";
        // A zero timeout asserts that the event is already signalled, not that it comes later.
        EXPECT_EQ(WaitForSingleObject(worker.previewDoneEvent(), 0), WAIT_OBJECT_0);
        // Stopping here lets the next iteration start a fresh worker with a new window.
        worker.stop();
        DestroyWindow(window);
    }
}

// Message boxes with the thread they came up on and whether that thread
// could have taken both the library call lock and the worker's mutex then.
struct LockedBox {
    DWORD thread;
    // Set by recordLockState only when both locks could be taken at that moment.
    bool locksFree;
};
// Guards g_lockedBoxes, which the box replacement fills on whatever thread shows a box while the
// test reads it.
std::mutex g_lockedBoxGuard;
std::vector<LockedBox> g_lockedBoxes;
// Must be set before any box can come up, because recordLockState dereferences it unchecked.
ThreadPreview* g_boxWorker = nullptr;

// Stands in for the message box: it records the calling thread and whether both locks were free,
// then answers IDOK as if the user confirmed.
int recordLockState(HWND, const char*, const char*, UINT) {
    // The library call lock is tried only when no holds are recorded on this thread, and it is
    // released at once because only its availability is recorded.
    bool free = !converter::LockHolds::anyHere() && converter::LibraryCallLock::tryLock();
    if (free) converter::LibraryCallLock::unlock();
    HANDLE holder = nullptr;
    if (free) {
        // The worker's mutex is tried only when the library lock was free; the same handle goes to
        // both calls.
        free = g_boxWorker->tryLock(&holder);
        g_boxWorker->unlock(&holder);
    }
    std::lock_guard<std::mutex> hold(g_lockedBoxGuard);
    g_lockedBoxes.push_back({GetCurrentThreadId(), free});
    return IDOK;
}

TEST_F(DevelopmentWorker, ABoxRaisedUnderTheWorkersLocksComesUpOnceTheThreadHoldsNeither) {
    // The user-interface thread takes the worker's mutex without running the
    // workers' calls: a box that came up while its thread still held the
    // mutex would wait for a thread that waits for it.
    worker.startWorker();
    g_boxWorker = &worker;
    // Restores the previous message-box call when the test ends, including when an assertion
    // returns early.
    struct Recording {
        framework::MessageBoxCall previous = framework::setMessageBoxCall(recordLockState);
        ~Recording() { framework::setMessageBoxCall(previous); }
    } recording;
    // Every case holds the mutex around the box.
    const struct {
        const char* what;
        bool library, libraryInside;
    } cases[] = {
        {"the library's call inside the mutex", true, true},
        {"the mutex inside the library's call", true, false},
        {"the mutex alone", false, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        {
            std::lock_guard<std::mutex> hold(g_lockedBoxGuard);
            // Cleared per case so that the size check counts only this case's box.
            g_lockedBoxes.clear();
        }
        // The holds are scope objects, so the declaration order in each branch sets the nesting,
        // and they release in reverse order; the alert is raised with the mutex held in every
        // branch.
        std::function<void()> body = [&] {
            auto raise = [] { framework::alert("0%Error%Met inside a library call.", 0); };
            if (c.libraryInside) {
                converter::WorkerHold hold(&worker);
                converter::LibraryCallLock::Held calls;
                raise();
            } else if (c.library) {
                converter::LibraryCallLock::Held calls;
                converter::WorkerHold hold(&worker);
                raise();
            } else {
                converter::WorkerHold hold(&worker);
                raise();
            }
        };
        // The body runs on a separate thread, so the box it raises has to come up on this thread
        // instead.
        HANDLE thread = startThread(body);
        ASSERT_NE(thread, nullptr);
        ASSERT_EQ(UiThreadCalls::wait(thread, kWaitLimit), WAIT_OBJECT_0);
        CloseHandle(thread);
        std::lock_guard<std::mutex> hold(g_lockedBoxGuard);
        // Each case must give exactly one box, shown on this thread at a moment when it could take
        // both locks.
        ASSERT_EQ(g_lockedBoxes.size(), 1u);
        EXPECT_EQ(g_lockedBoxes[0].thread, GetCurrentThreadId());
        EXPECT_TRUE(g_lockedBoxes[0].locksFree);
    }
}

// The conversion callback records where it ran and what it received; its code ends up in
// lastConversionResult while the worker returns to idle.
TEST_F(DevelopmentWorker, AConversionRunsOnTheWorkerAndReportsItsResult) {
    framework::RefObject entry;
    DWORD ranOn = 0;
    framework::Object* converted = nullptr;
    model->conversion = [&](framework::Object* e) -> std::int16_t {
        ranOn = GetCurrentThreadId();
        converted = e;
        return converter::kMsgNoOutputName;
    };
    worker.startWorker();
    ASSERT_TRUE(worker.requestConversion(&entry));
    // The wait answers 0 even though the conversion returned a nonzero code; that code is read
    // separately.
    ASSERT_EQ(worker.waitConvertDone(), 0);
    EXPECT_EQ(converted, &entry);
    EXPECT_EQ(ranOn, worker.threadId());
    EXPECT_EQ(worker.lastConversionResult(), converter::kMsgNoOutputName);
    EXPECT_FALSE(worker.isConverting());
    EXPECT_EQ(worker.command(), ThreadPreview::kIdle);
}

// A thrown 16-bit code becomes the result, and the fatal memory code also ends the worker. Any
// other exception gives kMsgProcessAborted, ends the worker and shows one box.
TEST_F(DevelopmentWorker, AFailingConversionGivesItsCodeOrTheAbortMessage) {
    struct Case {
        const char* name;
        std::function<std::int16_t()> body;
        std::int16_t result;
        bool workerEnds;
    };
    const Case cases[] = {
        {"16-bit code", []() -> std::int16_t { throw static_cast<std::int16_t>(converter::kMsgNoOutputName); },
         converter::kMsgNoOutputName, false},
        {"16-bit fatal code", []() -> std::int16_t { throw static_cast<std::int16_t>(converter::kMsgInsufficientMemory); },
         converter::kMsgInsufficientMemory, true},
        {"other exception", []() -> std::int16_t { throw 7; }, converter::kMsgProcessAborted, true},
    };
    // The thread each box was shown on.
    std::vector<DWORD> shown;
    // The box replacement is a captureless lambda, so it reaches the per-test vector through this
    // static pointer.
    static std::vector<DWORD>* boxes;
    boxes = &shown;
    const auto previous = framework::setMessageBoxCall([](HWND, const char*, const char*, UINT) {
        boxes->push_back(GetCurrentThreadId());
        return IDOK;
    });
    framework::RefObject entry;
    for (const Case& c : cases) {
        shown.clear();
        // Captures the case by reference, which holds because the worker is stopped before the
        // next iteration.
        model->conversion = [&](framework::Object*) { return c.body(); };
        // Each case restarts the worker, since two of them end it.
        worker.startWorker();
        ASSERT_TRUE(worker.requestConversion(&entry)) << c.name;
        worker.waitConvertDone();
        if (c.workerEnds) {
            ASSERT_EQ(UiThreadCalls::wait(worker.exitedEvent(), kWaitLimit), WAIT_OBJECT_0) << c.name;
        }
        EXPECT_EQ(worker.lastConversionResult(), c.result) << c.name;
        EXPECT_EQ(worker.command() == ThreadPreview::kEnded, c.workerEnds) << c.name;
        // Only the abort message shows a box; the fatal memory code ends the worker without one.
        EXPECT_EQ(shown.size(), c.result == converter::kMsgProcessAborted ? 1u : 0u) << c.name;
        for (DWORD thread : shown) EXPECT_EQ(thread, GetCurrentThreadId()) << c.name << ": on the user-interface thread";
        worker.stop();
        binding.setInterrupt(false);  // stop leaves the binding aborted
    }
    framework::setMessageBoxCall(previous);
}

TEST_F(DevelopmentWorker, APreviewRequestedDuringAConversionRunsAfterIt) {
    framework::RefObject entry;
    Event converting, goOn;
    // Starts true, so a conversion that never reads the interrupt fails the check.
    bool interruptedWhileConverting = true;
    model->conversion = [&](framework::Object*) -> std::int16_t {
        converting.set();
        goOn.wait();
        interruptedWhileConverting = binding.interrupted();
        return 0;
    };
    worker.startWorker();
    ASSERT_TRUE(worker.requestConversion(&entry));
    ASSERT_TRUE(converting.waitOnUi());
    ASSERT_TRUE(requestMark(9));
    // Both states hold at once: the preview waits behind the running conversion instead of
    // interrupting it.
    EXPECT_TRUE(worker.isConverting());
    EXPECT_TRUE(worker.isPreviewing());
    goOn.set();
    ASSERT_EQ(worker.waitConvertDone(), 0);
    ASSERT_TRUE(previewDone());

    EXPECT_FALSE(interruptedWhileConverting) << "the conversion is not stopped by the preview";
    // The preview is developed once, after the conversion returned.
    ASSERT_EQ(development.developed().size(), 1u);
    EXPECT_EQ(development.developed()[0].mark, 9);
    EXPECT_EQ(pane.shownMark(), 9);
}

TEST_F(DevelopmentWorker, AConversionThatStopsItsOwnPreviewEnds) {
    framework::RefObject entry;
    // Starts at -2, which differs from the 1 expected below and from the -1 an ended worker's wait
    // gives, so an unset value shows.
    int waited = -2;
    model->conversion = [&](framework::Object*) -> std::int16_t {
        // Running on the worker's thread, this reads that thread's own snapshot slot.
        DevelopParams* snapshot = worker.readSnapshot();
        snapshot->sharpnessIndex = 4;
        worker.requestPreview(snapshot);
        // Aborting the binding tells the just-requested preview to stop before the wait.
        binding.setAbort(true);
        waited = worker.waitPreviewDone();
        // Clears the interrupt that the abort left set before the conversion returns.
        binding.setInterrupt(false);
        return 0;
    };
    worker.startWorker();
    ASSERT_TRUE(worker.requestConversion(&entry));
    ASSERT_EQ(worker.waitConvertDone(), 0);
    EXPECT_EQ(waited, 1) << "the worker's own wait answers at once: the preview was told to stop";
    // The preview requested inside the conversion still completes afterwards.
    ASSERT_TRUE(previewDone());
}

TEST_F(DevelopmentWorker, StopEndsTheWorkerWithItsEventsSignalled) {
    worker.startWorker();
    ASSERT_TRUE(worker.isRunning());
    worker.stop();
    EXPECT_FALSE(worker.isRunning());
    EXPECT_EQ(WaitForSingleObject(worker.exitedEvent(), 0), WAIT_OBJECT_0);
    EXPECT_EQ(worker.command(), ThreadPreview::kEnded);
    EXPECT_FALSE(worker.isBusy(0));
    // An ended worker's preview wait answers -1, unlike the 1 seen when a conversion waits on its
    // own worker.
    EXPECT_EQ(worker.waitPreviewDone(), -1);
    EXPECT_FALSE(worker.requestConversion(nullptr));
}

TEST_F(DevelopmentWorker, TheExitFlagEndsTheWorker) {
    worker.startWorker();
    // Setting the exit flag alone makes shouldStop true, and ModelVexlor::current() then returns
    // nullptr.
    app.setExiting();
    EXPECT_TRUE(worker.shouldStop());
    EXPECT_EQ(converter::ModelVexlor::current(), nullptr);
    // Wakes the worker unless it has seen the flag and ended already.
    worker.requestPreview(worker.readSnapshot());
    ASSERT_EQ(UiThreadCalls::wait(worker.exitedEvent(), kWaitLimit), WAIT_OBJECT_0);
    EXPECT_FALSE(worker.requestPreview(worker.readSnapshot())) << "an ended worker takes no request";
    EXPECT_EQ(worker.command(), ThreadPreview::kEnded);
}

TEST_F(DevelopmentWorker, ThePickRequestReachesTheRequestAndTheBindingsBlock) {
    worker.startWorker();
    // The pick request is copied at once into this thread's snapshot and into the binding's
    // current block, and clearing it clears the block too.
    worker.setPickRequest(true);
    EXPECT_EQ(worker.readSnapshot()->pickRequest, 1);
    EXPECT_EQ(binding.currentParams().pickRequest, 1);
    worker.setPickRequest(false);
    EXPECT_EQ(binding.currentParams().pickRequest, 0);

    EXPECT_FALSE(worker.isGrayPickerActive());
    // With these three settings together, the worker reports an active gray picker with a gray
    // point set; this is checked before the preview completes.
    ASSERT_TRUE(request([](DevelopParams& s) {
        s.customSettings = 1;
        s.whiteBalanceMode = 3;
        s.grayPointSet = 1;
    }));
    EXPECT_TRUE(worker.isGrayPickerActive());
    EXPECT_TRUE(worker.hasGrayPoint());
    ASSERT_TRUE(previewDone());
}

}  // namespace
}  // namespace workertest
