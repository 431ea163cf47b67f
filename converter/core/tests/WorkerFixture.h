// The development worker's test bench: a converter application with a model
// whose views and conversion are fakes, a library binding whose preview
// development is scripted, the user-interface call queue on the test's
// thread, and a watchdog that ends a hung test.
#pragma once

#include <gtest/gtest.h>
#include <windows.h>

#include <atomic>
#include <cstdio>
#include <functional>
#include <mutex>
#include <string>
#include <vector>

#include "ApplicationVexlor.h"
#include "FileQueueTask.h"
#include "ModelVexlor.h"
#include "PartVexlorPreview.h"
#include "PartVexlorTemp.h"
#include "PartVexlorWhite.h"
#include "RawDevelopContext.h"
#include "RgbImage.h"
#include "ThreadPreview.h"
#include "UiThreadCalls.h"

namespace workertest {

using converter::DevelopParams;

constexpr DWORD kWaitLimit = 30000;

// Ends the process when a test (or, once kicked, a round of it) has not
// finished within its limit: the worker's own waits have no time limit, so a
// hang would block the run.
class Watchdog {
public:
    explicit Watchdog(DWORD seconds = 30) : milliseconds_(seconds * 1000) {
        done_ = CreateEventA(nullptr, TRUE, FALSE, nullptr);
        kick_ = CreateEventA(nullptr, FALSE, FALSE, nullptr);
        const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
        name_ = info ? std::string(info->test_suite_name()) + "." + info->name() : "a test";
        watcher_ = CreateThread(nullptr, 0, watch, this, 0, nullptr);
    }
    ~Watchdog() {
        SetEvent(done_);
        WaitForSingleObject(watcher_, INFINITE);
        CloseHandle(watcher_);
        CloseHandle(done_);
        CloseHandle(kick_);
    }
    // The limit starts again (a stress test kicks it each round).
    void kick() { SetEvent(kick_); }
    Watchdog(const Watchdog&) = delete;
    Watchdog& operator=(const Watchdog&) = delete;

private:
    static DWORD WINAPI watch(void* self) {
        auto* w = static_cast<Watchdog*>(self);
        const HANDLE events[2] = {w->done_, w->kick_};
        DWORD result;
        while ((result = WaitForMultipleObjects(2, events, FALSE, w->milliseconds_)) == WAIT_OBJECT_0 + 1) {
        }
        if (result == WAIT_TIMEOUT) {
            std::fprintf(stderr, "watchdog: %s hung for %lu ms\n", w->name_.c_str(), w->milliseconds_);
            std::fflush(stderr);
            TerminateProcess(GetCurrentProcess(), 3);
        }
        return 0;
    }
    DWORD milliseconds_;
    std::string name_;
    HANDLE done_ = nullptr;
    HANDLE kick_ = nullptr;
    HANDLE watcher_ = nullptr;
};

// Runs `body` on a new thread; the handle (null when none could be made) is
// the caller's to wait for and close, and `body` must outlive the thread.
inline DWORD WINAPI runFunction(void* body) {
    (*static_cast<std::function<void()>*>(body))();
    return 0;
}
inline HANDLE startThread(std::function<void()>& body, DWORD* id = nullptr) {
    return CreateThread(nullptr, 0, runFunction, &body, 0, id);
}

// A manual-reset or auto-reset event owned by a test.
class Event {
public:
    explicit Event(bool manual = false) : handle_(CreateEventA(nullptr, manual, FALSE, nullptr)) {}
    ~Event() { CloseHandle(handle_); }
    Event(const Event&) = delete;
    Event& operator=(const Event&) = delete;
    HANDLE get() const { return handle_; }
    void set() { SetEvent(handle_); }
    // The user-interface thread's wait (it runs the queued calls meanwhile).
    bool waitOnUi() { return converter::UiThreadCalls::wait(handle_, kWaitLimit) == WAIT_OBJECT_0; }
    bool wait() { return WaitForSingleObject(handle_, kWaitLimit) == WAIT_OBJECT_0; }

private:
    HANDLE handle_;
};

// One call a fake view received, with the thread it ran on.
struct ViewCall {
    std::string name;
    DWORD thread;
};

class CallLog {
public:
    void add(const char* name) {
        std::lock_guard<std::mutex> hold(guard_);
        calls_.push_back({name, GetCurrentThreadId()});
    }
    std::vector<ViewCall> calls() const {
        std::lock_guard<std::mutex> hold(guard_);
        return calls_;
    }
    int count(const std::string& name) const {
        int n = 0;
        for (const ViewCall& call : calls())
            if (call.name == name) ++n;
        return n;
    }

private:
    mutable std::mutex guard_;
    std::vector<ViewCall> calls_;
};

// The first pixel's red byte of an image held by a block, -1 without one.
inline int imageMark(const framework::Ref<framework::Object>& image) {
    auto* rgb = framework::lookupAs<toolkit::RgbImage>(image.get(), toolkit::RgbImage::self);
    return rgb && rgb->raster().width > 0 ? rgb->row(0)[0] : -1;
}

class FakePane : public converter::PartVexlorPreview {
public:
    explicit FakePane(CallLog& log, converter::ThreadPreview& worker) : log_(log), worker_(worker) {}
    int tool() override { return tool_; }
    void setTool(int code) override {
        log_.add("setTool");
        tool_ = code;
    }
    void requestUpdate(DevelopParams*, bool) override { log_.add("requestUpdate"); }
    void resetForNewFile() override { log_.add("resetForNewFile"); }
    void resetView() override { log_.add("resetView"); }
    void clearImageFlag() override {
        log_.add("clearImageFlag");
        hasImage_ = false;
    }
    bool hasImage() override { return hasImage_; }
    // Takes the worker's image under its lock, as the pane does.
    void update() override {
        log_.add("update");
        converter::ThreadPreview::Locked hold(worker_);
        DevelopParams* snapshot = worker_.readSnapshot();
        shownMark_ = snapshot ? imageMark(snapshot->displayImage) : -1;
        hasImage_ = shownMark_ >= 0;
    }
    void setRotation(int) override { log_.add("setRotation"); }
    int shownMark() const { return shownMark_; }

private:
    CallLog& log_;
    converter::ThreadPreview& worker_;
    int tool_ = 0;
    bool hasImage_ = false;
    int shownMark_ = -1;
};

class FakeTemp : public converter::PartVexlorTemp {
public:
    explicit FakeTemp(CallLog& log) : log_(log) {}
    void syncFromEngine() override { log_.add("temp.syncFromEngine"); }
    void syncFromSnapshot(DevelopParams*) override { log_.add("temp.syncFromSnapshot"); }
    void setActive(bool, DevelopParams*) override { log_.add("temp.setActive"); }

private:
    CallLog& log_;
};

class FakeWhite : public converter::PartVexlorWhite {
public:
    explicit FakeWhite(CallLog& log) : log_(log) {}
    void syncFromEngine() override { log_.add("white.syncFromEngine"); }
    void syncFromSnapshot(DevelopParams*) override {}
    void setActiveAndRedraw(bool, DevelopParams*) override {}
    void resetPoint(bool, DevelopParams*) override {}
    Point point() const override { return {x.load(), y.load()}; }
    std::atomic<std::int32_t> x{0}, y{0};

private:
    CallLog& log_;
};

// The binding's preview development, scripted: it answers the queued
// results (0 when none is queued), can hold one development at a gate, and
// honours the interrupt flag after the gate unless told otherwise.  A
// development that succeeds clears the block's stage flags and makes both
// images, 4 x 3 pixels marked with the block's sharpnessIndex.
class FakeDevelopment : public converter::PreviewDevelopment {
public:
    struct Developed {
        int mark;
        std::uint8_t flags[4];
        DWORD thread;
    };

    int developPreview(DevelopParams& block) override {
        {
            std::lock_guard<std::mutex> hold(guard_);
            developed_.push_back({block.sharpnessIndex,
                                  {block.redevelopPlanes, block.reapplySettings, block.redevelopBitmaps, block.rebuildImages},
                                  GetCurrentThreadId()});
        }
        if (holdNext.exchange(false)) {
            started.set();
            release.wait();
        }
        if (honourInterrupt.load() && converter::RawDevelopContext::instance()->interrupted()) return -11;
        int result = 0;
        {
            std::lock_guard<std::mutex> hold(guard_);
            if (!results_.empty()) {
                result = results_.front();
                results_.erase(results_.begin());
            }
        }
        if (result != 0) return result;
        block.redevelopPlanes = block.reapplySettings = block.redevelopBitmaps = block.rebuildImages = 0;
        block.analysisImage = makeImage(block.sharpnessIndex);
        block.displayImage = makeImage(block.sharpnessIndex);
        return 0;
    }
    void adoptParameters(DevelopParams& block) override {
        adopted.fetch_add(1);
        block.analysisImage.release();
        block.displayImage.release();
        block.redevelopBitmaps = 1;
    }

    void queueResult(int result) {
        std::lock_guard<std::mutex> hold(guard_);
        results_.push_back(result);
    }
    std::vector<Developed> developed() const {
        std::lock_guard<std::mutex> hold(guard_);
        return developed_;
    }

    std::atomic<bool> holdNext{false};
    std::atomic<bool> honourInterrupt{true};
    std::atomic<int> adopted{0};
    Event started, release;

private:
    static toolkit::RgbImage* makeImage(int mark) {
        toolkit::InlineRgbImage* image = toolkit::InlineRgbImage::create(framework::Point(4, 3));
        for (int y = 0; y < 3; ++y)
            for (int x = 0; x < 12; ++x) image->row(y)[x] = static_cast<std::uint8_t>(mark);
        return image;
    }

    mutable std::mutex guard_;
    std::vector<Developed> developed_;
    std::vector<int> results_;
};

// The model with a queue of named entries and a conversion the test scripts.
class FakeModel : public converter::ModelVexlor {
public:
    struct Entry {
        std::string name;
        int state;
    };
    std::vector<Entry> entries;
    unsigned flags = 0;
    std::function<std::int16_t(framework::Object*)> conversion;

    int entryCount() const override { return static_cast<int>(entries.size()); }
    int entryState(int i) const override { return entries[i].state; }
    std::string entryFileName(int i) const override { return entries[i].name; }
    unsigned queueFlags() const override { return flags; }
    std::int16_t convertQueuedFile(framework::Object* entry) override {
        return conversion ? conversion(entry) : 0;
    }
};

class WorkerTest : public ::testing::Test {
public:
    WorkerTest() : pane(log, worker), temp(log), white(log) {
        converter::UiThreadCalls::install();
        model = new FakeModel;
        app.setModel(model);
        converter::ModelVexlor::Views views;
        views.previewPart = &pane;
        views.temperature = &temp;
        views.white = &white;
        model->attachViews(views);
        worker.setDevelopment(&development);
    }
    ~WorkerTest() override {
        worker.stop();
        converter::UiThreadCalls::uninstall();
    }

    // Hands the calling thread's snapshot in, changed by `edit`.
    bool request(const std::function<void(DevelopParams&)>& edit) {
        DevelopParams* snapshot = worker.readSnapshot();
        if (!snapshot) return false;
        edit(*snapshot);
        return worker.requestPreview(snapshot);
    }
    bool requestMark(int mark) {
        return request([mark](DevelopParams& s) { s.sharpnessIndex = static_cast<std::uint16_t>(mark); });
    }
    // The user-interface thread's wait for the preview.
    bool previewDone() {
        return converter::UiThreadCalls::wait(worker.previewDoneEvent(), kWaitLimit) == WAIT_OBJECT_0;
    }

    // The members, which the tables of cases change too.

    Watchdog watchdog{30};
    converter::ApplicationVexlor app;
    converter::RawDevelopContext binding;
    FakeDevelopment development;
    CallLog log;
    converter::ThreadPreview worker;
    FakePane pane;
    FakeTemp temp;
    FakeWhite white;
    FakeModel* model = nullptr;
};

// Runs the workers' user-interface calls until the queue worker rests between
// passes with exactly `flags`, then the calls it posted before it came to
// rest (the status line of a finished run is posted just before its flag is
// raised): false when it ends or the limit passes first.
inline bool waitForFlags(converter::FileQueueTask& task, unsigned flags) {
    const DWORD start = GetTickCount();
    const HANDLE events[2] = {task.idleEvent(), task.exitedEvent()};
    while (GetTickCount() - start < kWaitLimit) {
        const DWORD woke = converter::UiThreadCalls::wait(2, events, 100);
        if (woke == WAIT_OBJECT_0 + 1) return false;
        if (woke == WAIT_OBJECT_0 && task.flags() == flags) {
            converter::UiThreadCalls::runPending();
            return true;
        }
        converter::UiThreadCalls::wait(task.exitedEvent(), 10);  // the pass that follows a flag change
    }
    ADD_FAILURE() << "flags " << std::hex << task.flags() << " waiting for " << flags;
    return false;
}

}  // namespace workertest
