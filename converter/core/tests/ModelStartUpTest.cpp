// The model's start-up: a second instance brings the first forward (and
// hands its arguments over), the suite's busy lock and an old Windows refuse
// the start, a normal start builds the hidden main window, the first
// placement, and the closing hook stopping busy workers.
#include <gtest/gtest.h>
#include <windows.h>
#include <commctrl.h>

#include <atomic>
#include <functional>
#include <string>

#include "ScratchDir.h"
#include "StartUpFixture.h"
#include "UiThreadCalls.h"
#include "WinFile.h"
#include "WinStatusBar.h"

namespace startuptest {
namespace {

using ModelStartUp = StartUpTest;

// A top-level framework window standing in for a running instance's main
// window: minimised, carrying the instance property.
struct RunningInstance {
    // Makes a parentless framework window, takes its native handle, marks it with the instance
    // property under the application's instance key, shows it minimised and then creates a named
    // mutex under that same key. A later startUp in the same process meets both as an already
    // running instance.
    explicit RunningInstance(framework::Desktop* desktop) {
        window = framework::ContainerWindow::create(nullptr, desktop);
        handle = framework::lookupAs<framework::WinWindow>(window.get(), framework::WinWindow::access)->handle();
        SetPropA(handle, converter::ApplicationVexlor::instanceKey().c_str(), reinterpret_cast<HANDLE>(1));
        ShowWindow(handle, SW_SHOWMINIMIZED);
        mutex = CreateMutexA(nullptr, FALSE, converter::ApplicationVexlor::instanceKey().c_str());
    }
    // Undoes the constructor: the mutex and the property go first. The window is destroyed only
    // while the handle still names one, so a window already gone is not destroyed twice.
    ~RunningInstance() {
        CloseHandle(mutex);
        RemovePropA(handle, converter::ApplicationVexlor::instanceKey().c_str());
        if (IsWindow(handle)) DestroyWindow(handle);
    }
    framework::Ref<framework::ContainerWindow> window;
    HWND handle = nullptr;
    HANDLE mutex = nullptr;
};

TEST_F(ModelStartUp, ASecondStartWithoutArgumentsBringsTheFirstForwardAndQuits) {
    RunningInstance first(desktop);
    ASSERT_TRUE(IsIconic(first.handle));
    startUp();
    EXPECT_FALSE(IsIconic(first.handle)) << "restored";
    EXPECT_EQ(GetForegroundWindow(), first.handle);
    EXPECT_EQ(model->mainWindowObject(), nullptr) << "no window of its own";
    // The workers are started before the instance check, so they run even though this start gives
    // way.
    EXPECT_TRUE(worker->isRunning(0)) << "the workers were started first";
    EXPECT_TRUE(queueTask->isRunning(0));
    EXPECT_EQ(runLoop(), 0) << "the QuitTask ends the loop";
}

TEST_F(ModelStartUp, ASecondStartWithArgumentsHandsThemToTheFirstAndThrowsOne) {
    // This process published as the running instance, whose frame window
    // receives the hand-over.
    framework::WinLoader::current()->enforceSingleInstance(0, nullptr);
    RunningInstance first(desktop);
    int thrown = 0;
    // A start that hands its arguments on ends by throwing the int 1, which the test catches
    // instead of letting it leave the test.
    try {
        startUp({"C:\\Pictures\\A.QVR"});
    } catch (int code) {
        thrown = code;
    }
    EXPECT_EQ(thrown, 1);
    EXPECT_FALSE(IsIconic(first.handle));
    MSG handed{};
    // PM_REMOVE takes the hand-off message out of the first window's queue. No window procedure
    // sees it, so the test reads it directly.
    ASSERT_TRUE(PeekMessageA(&handed, first.handle, framework::WinLoader::kHandOffMessage,
                             framework::WinLoader::kHandOffMessage, PM_REMOVE));
    EXPECT_EQ(handed.wParam, 2u) << "the program path and the file";
    // The message's lParam carries a handle. With no receiver to take it over, the test closes it
    // here.
    CloseHandle(reinterpret_cast<HANDLE>(handed.lParam));
}

TEST_F(ModelStartUp, TheBusyLockRefusesTheStartAndTheWorkersEndCleanly) {
    // Holding the suite-wide mutex before start-up makes the start refuse with exactly one message
    // box. The handle is kept until the end so that the lock lasts the whole start.
    HANDLE busy = CreateMutexA(nullptr, FALSE, converter::ApplicationVexlor::globalMutexName().c_str());
    startUp();
    ASSERT_EQ(shownBoxes().size(), 1u);
    EXPECT_NE(shownBoxes()[0].find("Not available because a tool"), std::string::npos) << shownBoxes()[0];
    EXPECT_EQ(model->mainWindowObject(), nullptr);
    EXPECT_EQ(runLoop(), 0);

    // Both threads run; destroying the workers (as the static objects are
    // at exit) ends them before their events go.
    HANDLE threads[2] = {};
    // Duplicates asking only SYNCHRONIZE stay waitable after the workers are destroyed and have
    // closed their own thread handles.
    ASSERT_TRUE(DuplicateHandle(GetCurrentProcess(), worker->thread(), GetCurrentProcess(), &threads[0], SYNCHRONIZE,
                                FALSE, 0));
    ASSERT_TRUE(DuplicateHandle(GetCurrentProcess(), queueTask->thread(), GetCurrentProcess(), &threads[1],
                                SYNCHRONIZE, FALSE, 0));
    worker.reset();
    queueTask.reset();
    // A timeout of 0 means both threads must already have ended by the time the resets return. The
    // worker destructors therefore wait for their threads.
    EXPECT_EQ(WaitForMultipleObjects(2, threads, TRUE, 0), WAIT_OBJECT_0) << "both threads have ended";
    for (HANDLE t : threads) CloseHandle(t);
    CloseHandle(busy);
}

TEST_F(ModelStartUp, AWindowsOlderThanFourShowsMessage1001AndThrowsOne) {
    // The replaced version call returns a value the start-up rejects. It then shows one box,
    // throws 1 and builds no window.
    converter::ModelVexlor::setWindowsVersionCall([] { return 0x30A; });
    int thrown = 0;
    try {
        startUp();
    } catch (int code) {
        thrown = code;
    }
    EXPECT_EQ(thrown, 1);
    ASSERT_EQ(shownBoxes().size(), 1u);
    EXPECT_NE(shownBoxes()[0].find("requires Windows 98 or later"), std::string::npos);
    EXPECT_EQ(model->mainWindowObject(), nullptr);
}

TEST_F(ModelStartUp, ANormalStartBuildsTheHiddenWindowAndTheFirstTurnShowsIt) {
    startUp({"C:\\Pictures\\A.QVR"});
    // A single plain file name as the only argument gives a count of 1 rather than counting the
    // program path.
    EXPECT_EQ(argc, 1) << "a plain name makes the count 1: every argument is a document";
    const HWND handle = window();
    ASSERT_NE(handle, nullptr);
    // The window is built hidden; showing it is left to the scheduled first turn below.
    EXPECT_FALSE(IsWindowVisible(handle));
    EXPECT_NE(GetPropA(handle, converter::ApplicationVexlor::instanceKey().c_str()), nullptr);
    EXPECT_EQ(reinterpret_cast<HFONT>(SendMessageA(handle, WM_GETFONT, 0, 0)), model->guiFont());
    EXPECT_NE(model->guiFont(), nullptr);
    EXPECT_EQ(log.count("build"), 1);
    EXPECT_EQ(log.count("updateTitle"), 1);
    EXPECT_NE(model->rootView(), nullptr);
    EXPECT_NE(model->statusBar(), nullptr);
    auto* bar = dynamic_cast<toolkit::WinStatusBar*>(model->statusBar());
    ASSERT_NE(bar, nullptr);
    ASSERT_NE(bar->handle(), nullptr);
    EXPECT_NE(GetWindowLongA(bar->handle(), GWL_STYLE) & SBARS_SIZEGRIP, 0) << "the sizing border's grip";
    EXPECT_EQ(model->mainWindowObject()->menu(), model->commandTable());
    EXPECT_NE(model->commandTable()->find(700), nullptr);
    EXPECT_NE(model->commandTable()->find(701), nullptr);
    EXPECT_EQ(model->progressFormat(), "Converting CCD-RAW files. (%d/%d) (%d%%)");
    EXPECT_EQ(model->totalProgressFormat(), "Total progress : %d%%");
    // The status text is set through a queued user-interface call, so it reads 1347 only after the
    // pending calls run.
    converter::UiThreadCalls::runPending();
    EXPECT_EQ(model->statusText(), 1347);

    // Clearing the shown flag lets the scheduled task do the first showing. One scheduler step
    // runs it and places the window at a 904 by 679 client area.
    converter::ModelVexlor::setWindowShown(false);
    model->scheduleShowWindow();
    framework::Task::Scheduler::current()->step();
    EXPECT_TRUE(IsWindowVisible(handle));
    EXPECT_TRUE(converter::ModelVexlor::windowShown());
    RECT client{};
    GetClientRect(handle, &client);
    EXPECT_EQ(client.right, 904);
    EXPECT_EQ(client.bottom, 679);

    // Closing: the workers stop, the property goes, the root view is told.
    SendMessageA(handle, WM_CLOSE, 0, 0);
    // The WM_CLOSE hook marks the application as exiting, stops both workers, removes the instance
    // property and tells the root view once.
    EXPECT_TRUE(app.isExiting());
    EXPECT_FALSE(worker->isRunning(0));
    EXPECT_FALSE(queueTask->isRunning(0));
    EXPECT_EQ(GetPropA(handle, converter::ApplicationVexlor::instanceKey().c_str()), nullptr);
    EXPECT_EQ(log.count("closing"), 1);
}

TEST_F(ModelStartUp, AStoredRectangleIsUsedOnlyWhenItHoldsTheDefault) {
    using R = framework::Rectangle;
    // The fallback is 912 by 712 at (30, 40). A stored rectangle narrower or lower than that falls
    // back, even by one pixel: 911 wide gives the fallback.
    const R fallback(30, 40, 30 + 912, 40 + 712);
    const struct {
        R stored;
        R expected;
        const char* what;
    } cases[] = {
        {R(), fallback, "empty"},
        {R(100, 100, 100, 900), fallback, "empty in width"},
        {R(10, 10, 10 + 911, 10 + 800), fallback, "narrower"},
        {R(10, 10, 10 + 1000, 10 + 711), fallback, "lower"},
        {R(10, 20, 10 + 912, 20 + 712), R(10, 20, 10 + 912, 20 + 712), "as big"},
        {R(-50, 20, -50 + 1000, 20 + 800), R(0, 0, 1000, 800), "off the left"},
        {R(50, -8, 50 + 1000, -8 + 800), R(0, 0, 1000, 800), "off the top"},
    };
    // A stored rectangle big enough is kept as it is. One that starts off-screen is moved to the
    // origin and keeps its size: (-50, 20) with 1000 by 800 becomes (0, 0, 1000, 800). "Off the
    // top" at (50, -8) also lands at left 0, not 50.
    for (const auto& c : cases) {
        const R placed = converter::ModelVexlor::chooseWindowRect(c.stored, fallback);
        EXPECT_EQ(placed.left, c.expected.left) << c.what;
        EXPECT_EQ(placed.top, c.expected.top) << c.what;
        EXPECT_EQ(placed.right, c.expected.right) << c.what;
        EXPECT_EQ(placed.bottom, c.expected.bottom) << c.what;
    }
}

TEST_F(ModelStartUp, TheFirstTurnKeepsTheWindowHiddenWhileAQueuedFileWaitsForItsCheck) {
    startUp();
    // With no queue worker, no check pass runs, so the queued entry stays in its waiting state for
    // the rest of the test.
    model->setQueueWorker(nullptr);  // no check pass: the entry keeps waiting
    testkit::ScratchDir dir;
    const std::string path = dir.file("A.QVR");
    // Opening with CREATE_ALWAYS and closing at once leaves an empty file on disk for the queue to
    // find.
    CloseHandle(CreateFileA(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr));
    framework::Ref<framework::File> file(framework::WinFile::create(path.c_str()));
    model->queueFile(file.get(), -1);
    ASSERT_EQ(model->entryCount(), 1);
    converter::ModelVexlor::setWindowShown(false);
    model->scheduleShowWindow();
    // While an entry waits, the step leaves the window hidden but still sets the shown mark.
    framework::Task::Scheduler::current()->step();
    EXPECT_FALSE(IsWindowVisible(window())) << "the library's preparation shows it";
    EXPECT_TRUE(converter::ModelVexlor::windowShown()) << "the mark tells the queue worker an entry waits";
}

// A busy development is stopped by the closing hook, which keeps taking the
// messages sent to its thread while it waits: a thread that sends one and
// only then lets the development end does not deadlock it.
TEST_F(ModelStartUp, ClosingWaitsForABusyWorkerWhileSentMessagesGetThrough) {
    startUp();
    // holdNext keeps the next development waiting until release is set. honourInterrupt lets the
    // closing hook's stop take effect once it is released.
    development.holdNext = true;
    development.honourInterrupt = true;
    converter::DevelopParams* snapshot = worker->readSnapshot();
    snapshot->sharpnessIndex = 5;  // something to develop
    ASSERT_TRUE(worker->requestPreview(snapshot));
    // Waiting until the development has started makes the closing hook below meet a busy worker
    // rather than an idle one.
    ASSERT_TRUE(development.started.waitOnUi());
    const HWND handle = window();
    std::atomic<bool> answered{false};
    // SendMessageA blocks until the user-interface thread answers. Only after that does the thread
    // release the development, so the closing hook must answer sent messages while it waits, or
    // both threads wait on each other.
    std::function<void()> sender = [&] {
        SendMessageA(handle, WM_NULL, 0, 0);
        answered = true;
        development.release.set();
    };
    HANDLE thread = workertest::startThread(sender);
    ASSERT_NE(thread, nullptr);
    // The closing hook returns 1 once the worker has stopped. By then the sender's message was
    // answered and the worker no longer runs.
    EXPECT_EQ(model->onMainWindowClosing(), 1);
    EXPECT_TRUE(answered.load());
    EXPECT_FALSE(worker->isRunning(0));
    EXPECT_EQ(WaitForSingleObject(thread, kWaitLimit), WAIT_OBJECT_0);
    CloseHandle(thread);
}

}  // namespace
}  // namespace startuptest
