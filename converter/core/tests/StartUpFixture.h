// The bench of the model's start-up and main window: a converter application
// with its settings object, the library binding, both workers (the preview
// development scripted), the screen desktop and a fresh loader of this
// program, a fake root view that records what the model asks of it, message
// boxes recorded instead of shown, and the watchdog.
#pragma once

#include <gtest/gtest.h>
#include <windows.h>

#include <memory>
#include <string>
#include <vector>

#include "Alert.h"
#include "ApplicationVexlor.h"
#include "ContainerWindow.h"
#include "Desktop.h"
#include "Event.h"
#include "FileQueueTask.h"
#include "MainWindowVexlor.h"
#include "ModelVexlor.h"
#include "Parameter.h"
#include "RootViewMaker.h"
#include "Task.h"
#include "ViewVexlorRoot.h"
#include "VisualComponent.h"
#include "WinLoader.h"
#include "WinScreenDesktop.h"
#include "WinWindow.h"
#include "WorkerFixture.h"

namespace startuptest {

using workertest::CallLog;
using workertest::kWaitLimit;

// The root view: a plain component that logs the model's calls.
class FakeRoot : public framework::VisualComponent, public converter::ViewVexlorRoot {
public:
    explicit FakeRoot(CallLog& log) : log_(log) {}
    void build() override { log_.add("build"); }
    void updateTitle() override { log_.add("updateTitle"); }
    void windowResized() override { log_.add("windowResized"); }
    void closing() override { log_.add("closing"); }
    void onDestroy() override { log_.add("onDestroy"); }
    void draw(framework::GC&) override {}
    bool drawBackground(framework::GC&) override { return false; }
    void layout(const framework::Rectangle& rect, int final) override {
        framework::VisualComponent::layout(rect, final);
        laidOut = rect;
    }
    framework::Rectangle laidOut;

private:
    CallLog& log_;
};

// The model with the settings panels' commands recorded.
class RecordingModel : public converter::ModelVexlor {
public:
    void optionCommand(int id) override { options.push_back(id); }
    std::vector<int> options;
};

// Every message box's text, answered with OK.
inline std::vector<std::string>& shownBoxes() {
    static std::vector<std::string> texts;
    return texts;
}
inline int recordBox(HWND, const char* text, const char*, UINT) {
    shownBoxes().push_back(text ? text : "");
    return IDOK;
}

class StartUpTest : public ::testing::Test {
public:
    StartUpTest() {
        new framework::WinLoader(GetModuleHandleA(nullptr));  // a fresh publication each test; the loader holds it
        desktop = framework::WinScreenDesktop::create();
        framework::Desktop::install(desktop);
        converter::UiThreadCalls::install();
        app.registerEntity(settings.get(), converter::Parameter::self);
        model = new RecordingModel;
        app.setModel(model);
        queueTask.reset(new converter::FileQueueTask);
        worker.reset(new converter::ThreadPreview);
        worker->setDevelopment(&development);
        logFor() = &log;
        previousMaker = converter::setRootViewMaker(makeRoot);
        previousBox = framework::setMessageBoxCall(recordBox);
        shownBoxes().clear();
    }
    ~StartUpTest() override {
        if (worker) worker->stop();
        if (queueTask) queueTask->stop();
        app.setModel(nullptr);  // the model goes, and its window with it
        worker.reset();
        queueTask.reset();
        app.unregisterEntity(settings.get());
        converter::setRootViewMaker(previousMaker);
        framework::setMessageBoxCall(previousBox);
        converter::ModelVexlor::setWindowsVersionCall(nullptr);
        logFor() = nullptr;
        framework::Event::Dispatcher::current()->removeHooksOf(desktop);
        framework::Desktop::install(nullptr);
        converter::UiThreadCalls::uninstall();
        MSG msg;
        while (PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE)) {
        }
    }

    // startUp with the program path and `arguments`.
    void startUp(std::vector<std::string> arguments = {}) {
        kept = std::move(arguments);
        kept.insert(kept.begin(), "C:\\Program Files\\Vexlor.exe");
        argumentList.clear();
        for (std::string& a : kept) argumentList.push_back(&a[0]);
        argumentList.push_back(nullptr);
        argc = static_cast<int>(kept.size());
        argv = argumentList.data();
        model->setUp();
        model->startUp(&argc, &argv);
    }

    HWND window() const {
        converter::MainWindowVexlor* w = model->mainWindowObject();
        return w ? w->handle() : nullptr;
    }
    // The main loop, which a QuitTask ends.
    int runLoop() { return framework::Task::Scheduler::current()->run(); }

    static CallLog*& logFor() {
        static CallLog* log = nullptr;
        return log;
    }
    static converter::ViewVexlorRoot* makeRoot(converter::ModelVexlor&) {
        return new FakeRoot(*logFor());
    }

    workertest::Watchdog watchdog{30};
    framework::WinScreenDesktop* desktop = nullptr;
    converter::ApplicationVexlor app;
    framework::Ref<converter::Parameter> settings{new converter::Parameter("Software\\QvrTests\\StartUpUnused\\")};
    converter::RawDevelopContext binding;
    std::unique_ptr<converter::FileQueueTask> queueTask;
    std::unique_ptr<converter::ThreadPreview> worker;
    workertest::FakeDevelopment development;
    CallLog log;
    RecordingModel* model = nullptr;
    converter::RootViewMaker previousMaker = nullptr;
    framework::MessageBoxCall previousBox = nullptr;
    std::vector<std::string> kept;
    std::vector<char*> argumentList;
    int argc = 0;
    char** argv = nullptr;
};

}  // namespace startuptest
