// The queue's test bench: a converter application with a real model, fakes
// of the queue worker and of the views the queue talks to, the user-interface
// call queue on the test's thread, raw files in a scratch folder, message
// boxes recorded instead of shown, and a watchdog.
#pragma once

#include <gtest/gtest.h>
#include <windows.h>

#include <atomic>
#include <mutex>
#include <string>
#include <vector>

#include "Alert.h"
#include "ApplicationVexlor.h"
#include "BindingFixture.h"
#include "ControlItem.h"
#include "FileQueueTask.h"
#include "LibraryCallLock.h"
#include "LockHolds.h"
#include "ModelVexlor.h"
#include "Parameter.h"
#include "PartVexlorFolder.h"
#include "PartVexlorHist.h"
#include "PartVexlorPreview.h"
#include "QueueWorker.h"
#include "ThreadPreview.h"
#include "UiThreadCalls.h"
#include "ViewVexlorFolder.h"
#include "ViewVexlorList.h"
#include "ViewVexlorPreview.h"
#include "VisualComponent.h"
#include "WinFile.h"
#include "WorkerFixture.h"

namespace converter::test {

using workertest::Watchdog;

class FakeQueueWorker : public QueueWorker {
public:
    unsigned flags() override { return flags_.load(); }
    void setFlags(unsigned set, unsigned clear) override { flags_.store((flags_.load() | set) & ~clear); }
    void requestCheck() override { checks.fetch_add(1); }
    HANDLE stopEvent() override { return nullptr; }
    void set(unsigned flags) { flags_.store(flags); }
    std::atomic<int> checks{0};

private:
    std::atomic<unsigned> flags_{0};
};

// What the views were told, in order ("addNewRows", "removeRow 0", ...).
class ViewLog {
public:
    void add(const std::string& call) {
        std::lock_guard<std::mutex> hold(guard_);
        calls_.push_back(call);
    }
    std::vector<std::string> calls() const {
        std::lock_guard<std::mutex> hold(guard_);
        return calls_;
    }
    int count(const std::string& call) const {
        int n = 0;
        for (const std::string& c : calls())
            if (c == call) ++n;
        return n;
    }
    void clear() {
        std::lock_guard<std::mutex> hold(guard_);
        calls_.clear();
    }

private:
    mutable std::mutex guard_;
    std::vector<std::string> calls_;
};

class FakeList : public ViewVexlorList {
public:
    explicit FakeList(ViewLog& log) : log_(log) {}
    void addNewRows() override { log_.add("addNewRows"); }
    void refresh() override { log_.add("refresh"); }
    void removeRow(int row) override { log_.add("removeRow " + std::to_string(row)); }

private:
    ViewLog& log_;
};

class FakeFolderView : public ViewVexlorFolder {
public:
    explicit FakeFolderView(ViewLog& log) : log_(log) {}
    void setFolderText(const char* t) override {
        text = t ? t : "";
        log_.add("setFolderText");
    }
    std::string folderText() override { return text; }
    void showColourSpace(int index) override { log_.add("showColourSpace " + std::to_string(index)); }
    std::string text = "unset";

private:
    ViewLog& log_;
};

class FakeDestination : public PartVexlorFolder {
public:
    std::string text() override { return chosen; }
    std::string chosen;
};

class FakeHistogram : public PartVexlorHist {
public:
    explicit FakeHistogram(ViewLog& log) : log_(log) {}
    void updateScaleRange() override { log_.add("hist.updateScaleRange"); }
    void clear() override { log_.add("hist.clear"); }

private:
    ViewLog& log_;
};

// The preview pane: what the last request asked for.
class FakePreviewPane : public PartVexlorPreview {
public:
    explicit FakePreviewPane(ViewLog& log) : log_(log) {}
    int tool() override { return 0; }
    void setTool(int) override {}
    void requestUpdate(DevelopParams* snapshot, bool keep) override {
        log_.add("requestUpdate");
        clearPreview = snapshot->clearPreview;
        zoom = snapshot->zoom;
        rotation = snapshot->rotation;
        redevelop = snapshot->redevelopPlanes;
        keepRotation = keep;
    }
    void resetForNewFile() override {}
    void resetView() override { log_.add("resetView"); }
    void clearImageFlag() override {}
    bool hasImage() override { return false; }
    void update() override {}
    void setRotation(int) override {}

    int clearPreview = -1, rotation = -1, redevelop = -1;
    double zoom = -1;
    bool keepRotation = false;

private:
    ViewLog& log_;
};

class FakePreviewView : public ViewVexlorPreview {
public:
    explicit FakePreviewView(ViewLog& log) : log_(log) {}
    void updateButtons(int flags) override { log_.add("updateButtons " + std::to_string(flags)); }
    void setZoomText(double) override {}
    framework::VisualComponent* previewWrapper() override { return nullptr; }

private:
    ViewLog& log_;
};

// The destination choice list: a native drop-down list filed under 1493.
class ChoiceList {
public:
    ChoiceList() : control_(new toolkit::ControlItem) {
        HWND list = CreateWindowExA(0, "COMBOBOX", "", WS_POPUP | CBS_DROPDOWNLIST, 0, 0, 100, 100, nullptr, nullptr,
                                    GetModuleHandleA(nullptr), nullptr);
        control_->adopt(list);
        for (const char* entry : {"Same folder", "Specified folder"})
            SendMessageA(list, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(entry));
    }
    void select(int index) { SendMessageA(control_->handle(), CB_SETCURSEL, static_cast<WPARAM>(index), 0); }
    framework::Object* control() const { return control_.get(); }

private:
    framework::Ref<toolkit::ControlItem> control_;
};

// Message boxes, recorded as "<title>|<text>".
// Whether the calling thread could take both the library call lock and the
// development worker's mutex now: no thread holds either, this one included.
inline bool locksFree() {
    if (LockHolds::anyHere() || !LibraryCallLock::tryLock()) return false;
    LibraryCallLock::unlock();
    ThreadPreview* worker = ThreadPreview::instance();
    HANDLE holder = nullptr;
    if (worker && !worker->tryLock(&holder)) return false;
    if (worker) worker->unlock(&holder);
    return true;
}

// Records every message box instead of showing it: its text, the thread it
// was shown on and whether the library call lock and the development
// worker's mutex were free meanwhile.  The
// workers touch no window: a box shown on any thread but the one that made
// the recorder (the test's user-interface thread) fails the test.
class MessageBoxes {
public:
    struct Box {
        std::string text;
        DWORD thread;
        bool lockFree;  // the user-interface thread could have taken both locks
    };

    MessageBoxes() : uiThread_(GetCurrentThreadId()), previous_(framework::setMessageBoxCall(record)) {
        std::lock_guard<std::mutex> hold(guard());
        list().clear();
    }
    ~MessageBoxes() {
        framework::setMessageBoxCall(previous_);
        for (const Box& box : boxes())
            EXPECT_EQ(box.thread, uiThread_) << "a worker thread showed the box \"" << box.text << "\"";
    }
    std::vector<std::string> shown() const {
        std::vector<std::string> texts;
        for (const Box& box : boxes()) texts.push_back(box.text);
        return texts;
    }
    std::vector<Box> boxes() const {
        std::lock_guard<std::mutex> hold(guard());
        return list();
    }
    DWORD uiThread() const { return uiThread_; }

private:
    static int record(HWND, const char* text, const char*, UINT) {
        const bool lockFree = locksFree();
        std::lock_guard<std::mutex> hold(guard());
        list().push_back({text ? text : "", GetCurrentThreadId(), lockFree});
        return IDOK;
    }
    static std::vector<Box>& list() {
        static std::vector<Box> shown;
        return shown;
    }
    static std::mutex& guard() {
        static std::mutex m;
        return m;
    }
    DWORD uiThread_;
    framework::MessageBoxCall previous_;
};

class QueueTest : public ::testing::Test {
public:
    QueueTest() : list(log), folderView(log), histogram(log), pane(log), previewView(log) {
        UiThreadCalls::install();
        model = new ModelVexlor;
        app.setModel(model);
        model->setQueueWorker(&queueWorker);
    }
    ~QueueTest() override {
        UiThreadCalls::runPending();
        model->setQueueWorker(nullptr);
        UiThreadCalls::uninstall();
    }

    // The program's shut-down of a bench that started `task`: every bit
    // cleared, both workers stopped, the model back on the stand-in queue
    // worker.
    void shutDown(FileQueueTask& task) {
        task.setFlags(0, ~0u);
        task.stop();
        worker.stop();
        model->setQueueWorker(&queueWorker);
    }
    // Undoes the application's registration of `settings` and drops the
    // reference the registry held.
    void unregisterSettings(Parameter* settings) {
        app.unregisterEntity(settings);
        framework::releaseObject(settings);
    }

    void attachViews(bool withPane = true) {
        ModelVexlor::Views views;
        views.list = &list;
        views.folder = &folderView;
        views.destinationFolder = &destination;
        views.histogram = &histogram;
        views.preview = &previewView;
        if (withPane) views.previewPart = &pane;
        model->attachViews(views);
    }
    // An empty file of the scratch folder as a file object.
    framework::Ref<framework::File> file(const std::string& name) {
        const std::string path = files.write(name, std::vector<std::uint8_t>());
        return framework::Ref<framework::File>(framework::WinFile::create(path.c_str()));
    }
    void queue(const std::string& name, int rotation = -1) {
        framework::Ref<framework::File> f = file(name);
        model->queueFile(f.get(), rotation);
        UiThreadCalls::runPending();
    }
    std::vector<std::string> queued() const {
        std::vector<std::string> names;
        for (int i = 0; i < model->entryCount(); ++i) names.push_back(model->entryFileName(i));
        return names;
    }

    Watchdog watchdog{30};
    MessageBoxes boxes;
    ApplicationVexlor app;
    ProgramFolder program;  // the binding, with no library until a test places one
    ThreadPreview worker;   // never started: its snapshot is its request
    FakeQueueWorker queueWorker;
    ViewLog log;
    FakeList list;
    FakeFolderView folderView;
    FakeDestination destination;
    FakeHistogram histogram;
    FakePreviewPane pane;
    FakePreviewView previewView;
    testkit::ScratchDir files;
    ModelVexlor* model = nullptr;
};

// The conversion's output-name search held at its first look until the test
// releases it, so the test can act while a conversion is under way but has
// not reached the library.  Other looks go to the search in place before.
class HeldSearch {
public:
    HeldSearch() {
        state().reached = &reached_;
        state().go = &go_;
        state().armed.store(true);
        state().previous = ModelVexlor::setFileMatchCall(search);
    }
    ~HeldSearch() {
        go_.set();
        ModelVexlor::setFileMatchCall(state().previous);
        state().armed.store(false);
    }
    HeldSearch(const HeldSearch&) = delete;
    HeldSearch& operator=(const HeldSearch&) = delete;
    // The user-interface thread's wait for the held look.
    bool waitReached() { return reached_.waitOnUi(); }
    void release() { go_.set(); }

private:
    struct State {
        std::atomic<bool> armed{false};
        workertest::Event* reached = nullptr;
        workertest::Event* go = nullptr;
        ModelVexlor::FileMatchCall previous = nullptr;
    };
    static State& state() {
        static State s;
        return s;
    }
    static bool search(const char* pattern) {
        if (state().armed.exchange(false)) {
            state().reached->set();
            state().go->wait();
        }
        return state().previous(pattern);
    }
    workertest::Event reached_{true}, go_{true};
};

// The main window's stand-in in the worker tests: a hidden popup counting
// the WM_CLOSE it is sent, the way fatal results end the program.
inline std::atomic<int>& closesSent() {
    static std::atomic<int> count{0};
    return count;
}
inline LRESULT CALLBACK countCloses(HWND window, UINT message, WPARAM w, LPARAM l) {
    if (message != WM_CLOSE) return DefWindowProcA(window, message, w, l);
    closesSent().fetch_add(1);
    return 0;
}
// A new stand-in; the count starts again from 0.
inline HWND createCloseCountingWindow() {
    static const ATOM registered = [] {
        WNDCLASSA windowClass{};
        windowClass.lpfnWndProc = countCloses;
        windowClass.hInstance = GetModuleHandleA(nullptr);
        windowClass.lpszClassName = "QvrCloseCountingMain";
        return RegisterClassA(&windowClass);
    }();
    (void)registered;
    closesSent().store(0);
    return CreateWindowExA(0, "QvrCloseCountingMain", "", WS_POPUP, 0, 0, 10, 10, nullptr, nullptr,
                           GetModuleHandleA(nullptr), nullptr);
}
// The closes counted once what `window` was posted is dispatched.
inline int closesAfterDispatch(HWND window) {
    MSG message;
    while (PeekMessageA(&message, window, 0, 0, PM_REMOVE)) DispatchMessageA(&message);
    return closesSent().load();
}

}  // namespace converter::test
