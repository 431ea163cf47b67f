// The option controls' bench: the toolkit's native buttons and lists in a
// hidden frame, filed with a real model under their ids and wired by the
// model; a small visible window stands for the main window; fakes of the
// settings panels and the preview pane record what they are told; the fake
// library poses as RD0aded2.DLL; the development worker is never started, so
// the snapshot handlers edit is its request.
#pragma once

#include <gtest/gtest.h>
#include <windows.h>

#include <string>
#include <vector>

#include "Buttons.h"
#include "ControlTestSupport.h"
#include "DevelopParams.h"
#include "Parameter.h"
#include "PartVexlorDynamicRange.h"
#include "PartVexlorTemp.h"
#include "PartVexlorTone.h"
#include "PartVexlorWhite.h"
#include "QueueFixture.h"
#include "SelectionList.h"
#include "ViewVexlorDynamicRange.h"
#include "WinLoader.h"

namespace converter::test {

// Every call the panels and the pane receive, in order ("tone.editable 1 1").
class PanelLog {
public:
    // Calls are appended in arrival order, so tests can check the sequence or sort a copy when the
    // order is not part of the rule.
    void add(const std::string& call) { calls.push_back(call); }
    // Counts only exact matches, so "white.reset" twice gives 2, while "white.active 1" never
    // counts towards "white.active".
    int count(const std::string& call) const {
        int n = 0;
        // The bool comparison adds 0 or 1 for each recorded call.
        for (const std::string& c : calls) n += c == call;
        return n;
    }
    // Public so that tests can copy, sort and filter the whole record themselves.
    std::vector<std::string> calls;
};

// Logs editability and both kinds of sync. normalizeEnginePoints is accepted silently, so it never
// appears in the log.
class LoggingTone : public PartVexlorTone {
public:
    explicit LoggingTone(PanelLog& log) : log_(log) {}
    void setEditable(bool editable, bool shown) override {
        // std::to_string turns each bool into "1" or "0", so setEditable(true, false) records
        // "tone.editable 1 0".
        log_.add("tone.editable " + std::to_string(editable) + " " + std::to_string(shown));
    }
    void syncFromEngine() override { log_.add("tone.engine"); }
    void syncFromSnapshot(DevelopParams*) override { log_.add("tone.snapshot"); }
    void normalizeEnginePoints(RawDevelopContext*) override {}

private:
    // A reference to the bench's log. In OptionBench the log is declared before every panel, so it
    // is built first and destroyed last.
    PanelLog& log_;
};

// Logs syncs, activation and point resets. point() always reports the origin, so no test depends
// on a stored point.
class LoggingWhite : public PartVexlorWhite {
public:
    explicit LoggingWhite(PanelLog& log) : log_(log) {}
    void syncFromEngine() override { log_.add("white.engine"); }
    void syncFromSnapshot(DevelopParams*) override { log_.add("white.snapshot"); }
    void setActiveAndRedraw(bool active, DevelopParams*) override { log_.add("white.active " + std::to_string(active)); }
    // Logs "white.reset" whatever the arguments are; the gray-point test expects exactly one of
    // these.
    void resetPoint(bool, DevelopParams*) override { log_.add("white.reset"); }
    Point point() const override { return {0, 0}; }

private:
    PanelLog& log_;
};

// Logs the temperature panel's syncs and its activation as "temp.active 0" or "temp.active 1".
class LoggingTemp : public PartVexlorTemp {
public:
    explicit LoggingTemp(PanelLog& log) : log_(log) {}
    void syncFromEngine() override { log_.add("temp.engine"); }
    void syncFromSnapshot(DevelopParams*) override { log_.add("temp.snapshot"); }
    void setActive(bool active, DevelopParams*) override { log_.add("temp.active " + std::to_string(active)); }

private:
    PanelLog& log_;
};

// Implements both the dynamic-range part and its view, so the bench attaches this one object under
// both slots of the views. setSupported records the value that a test compares with the binding's
// capability bit.
class LoggingRange : public PartVexlorDynamicRange, public ViewVexlorDynamicRange {
public:
    explicit LoggingRange(PanelLog& log) : log_(log) {}
    void syncFromEngine() override { log_.add("range.engine"); }
    void syncFromSnapshot(DevelopParams*) override { log_.add("range.snapshot"); }
    void setActive(bool active) override { log_.add("range.active " + std::to_string(active)); }
    void setSupported(bool supported) override { log_.add("range.supported " + std::to_string(supported)); }

private:
    PanelLog& log_;
};

// Keeps the tool it is given so that tool() reads it back. It counts update requests and answers
// hasImage from a public flag; the other calls do nothing.
class LoggingPane : public PartVexlorPreview {
public:
    explicit LoggingPane(PanelLog& log) : log_(log) {}
    int tool() override { return tool_; }
    // The code is stored before it is logged, so tool() returns the new value even while the log
    // is being inspected.
    void setTool(int code) override {
        tool_ = code;
        log_.add("pane.tool " + std::to_string(code));
    }
    // Only counted; the camera-settings test expects two requests by the time both switches have
    // been clicked.
    void requestUpdate(DevelopParams*, bool) override { ++requests; }
    void resetForNewFile() override {}
    void resetView() override {}
    void clearImageFlag() override {}
    bool hasImage() override { return image; }
    void update() override {}
    void setRotation(int) override {}

    int requests = 0;
    // True by default. A test clears it to stand for a missing preview, which disables saving and
    // converting.
    bool image = true;

private:
    PanelLog& log_;
    int tool_ = 0;
};

// Native controls are made in the fixture's hidden frame and filed with the model under their ids.
// A small popup serves as the main window, and the logging panels and pane are attached as the
// model's views.
class OptionBench : public controlstest::ControlFixture {
public:
    // Each array names the ids created with one control type; check() is used on radio ids too, so
    // radios are reached through the StateButton lookup.
    static constexpr int kChecks[] = {1401, 1421, 1441, 1451, 1454, 1461};
    static constexpr int kRadios[] = {1391, 1392, 1402, 1403, 1422, 1423, 1424};
    static constexpr int kPushes[] = {149, 1370, 1371, 1393, 1394, 1395, 1407, 1425, 1495};
    static constexpr int kLists[] = {1366, 1379, 1404, 1427, 1443, 1452, 1462, 1493};

    // The order matters: the model gets its queue worker and a shown main window before the
    // controls are filed, and setUpOptionDependencies runs last, once every id and view is in
    // place.
    void SetUp() override {
        ControlFixture::SetUp();
        // The captions come from this program's string table.
        if (!framework::WinLoader::current()) new framework::WinLoader(GetModuleHandleA(nullptr));
        UiThreadCalls::install();
        model = new ModelVexlor;
        app.setModel(model);
        app.registerEntity(settings.get(), Parameter::self);
        model->setQueueWorker(&queueWorker);
        // Placed off screen and shown without activation. updateFormatList fills nothing while the
        // main window is hidden, as one test shows.
        mainWindow = CreateWindowExA(WS_EX_TOOLWINDOW | WS_EX_NOACTIVATE, "STATIC", "", WS_POPUP, -300, -300, 20, 20,
                                     nullptr, nullptr, GetModuleHandleA(nullptr), nullptr);
        ShowWindow(mainWindow, SW_SHOWNOACTIVATE);
        model->setMainWindow(mainWindow);

        // file() asserts that each control has a native handle before holding it and registering
        // it under its id.
        for (int id : kChecks) file(id, toolkit::StateButton::create(id, &kArea, frame.get(), nullptr));
        for (int id : kRadios) file(id, toolkit::RadioButton::create(id, &kArea, frame.get(), nullptr));
        for (int id : kPushes) file(id, toolkit::PushButton::create(id, &kArea, frame.get(), nullptr));
        for (int id : kLists) file(id, toolkit::SelectionList::create(id, &kArea, frame.get(), nullptr));
        // The folder list: index 0 keeps the output beside the source, and index 1 enables the Set
        // button 1495.
        list(1493)->addString("Same folder");
        list(1493)->addString("Specified folder");
        // Starting on "Same folder" leaves 1495 disabled until a test selects index 1.
        list(1493)->select(0);

        // Each view slot points at a bench member; the range object fills two slots.
        ModelVexlor::Views views;
        views.previewPart = &pane;
        views.tone = &tone;
        views.white = &white;
        views.temperature = &temperature;
        views.dynamicRangePart = &range;
        views.dynamicRange = &range;
        model->attachViews(views);
        model->setUpOptionDependencies();
    }
    // Reverses SetUp: pending UI-thread calls run while the views, queue worker and main window
    // are still attached, and then each is detached before the window is destroyed.
    void TearDown() override {
        UiThreadCalls::runPending();
        model->detachViews();
        model->setQueueWorker(nullptr);
        model->setMainWindow(nullptr);
        DestroyWindow(mainWindow);
        app.unregisterEntity(settings.get());
        framework::releaseObject(settings.get());  // the registry's reference
        UiThreadCalls::uninstall();
        ControlFixture::TearDown();
    }

    // Queues one raw file and makes it the current entry (before a library
    // is open, so that nothing checks it).
    void makeCurrentEntry() {
        // An empty file is enough here, because no library is open yet to read it.
        const std::string path = files.write("A.QVR", std::vector<std::uint8_t>());
        framework::Ref<framework::File> f(framework::WinFile::create(path.c_str()));
        // The entry only appears after the UI-thread call that queueing posts has run, so
        // runPending comes before entryAt(0) is read.
        model->queueFile(f.get(), -1);
        UiThreadCalls::runPending();
        ASSERT_NE(model->entryAt(0), nullptr);
        // Marking it current is what lets updateControls treat the bench as having a file, for
        // example enabling the two settings switches.
        model->entryAt(0)->setState(entry_state::kCurrent);
    }
    // The fake library as RD0aded2.DLL, open for sRGB with its lists, and
    // the settings entry of that library with output choice `mode`.
    ParameterEntry* openEightBitLibrary(int mode, int savedMode) {
        // EXPECT rather than ASSERT, because an ASSERT cannot return from a function that returns
        // a pointer.
        EXPECT_TRUE(program.place("standins\\FakeDevLibrary.DLL", "RD0ADED2.DLL"));
        RawDevelopContext& c = program.context();
        EXPECT_EQ(0, c.setLibraryName("RD0aded2.DLL"));
        EXPECT_EQ(0, c.selectColourSpace(3));
        EXPECT_EQ(0, c.loadLibraryParameters());
        // The entry is keyed by the library name. updateFormatList compares mode with savedMode to
        // detect a changed output choice, so tests set both fields explicitly.
        ParameterEntry* entry = settings->addEntry("RD0aded2.DLL");
        entry->mode = mode;
        entry->savedMode = savedMode;
        return entry;
    }

    // Each lookup finds the id through the model, then checks the object's type with lookupAs
    // before returning it.
    toolkit::ControlItem* control(int id) {
        return framework::lookupAs<toolkit::ControlItem>(model->findControl(id), toolkit::ControlItem::self);
    }
    toolkit::StateButton* button(int id) {
        return framework::lookupAs<toolkit::StateButton>(model->findControl(id), toolkit::StateButton::self);
    }
    toolkit::SelectionList* list(int id) {
        return framework::lookupAs<toolkit::SelectionList>(model->findControl(id), toolkit::SelectionList::self);
    }
    // Reads the native window state, which is what the model's enabling changes.
    bool enabled(int id) { return IsWindowEnabled(control(id)->handle()) != 0; }
    bool isChecked(int id) { return button(id)->getState() != 0; }
    // The user's click: the state changes and the dependents follow.
    void check(int id, bool on = true) { button(id)->setState(on ? 1 : 0, 1); }
    std::string caption(int id) { return text(control(id)->handle()); }
    // Reads the combo box items one by one into a 256-byte buffer. A list with no items yields an
    // empty vector, which the hidden-window test relies on.
    std::vector<std::string> entries(int id) {
        std::vector<std::string> out;
        const HWND h = control(id)->handle();
        const int n = static_cast<int>(SendMessageA(h, CB_GETCOUNT, 0, 0));
        for (int i = 0; i < n; ++i) {
            char buffer[256] = "";
            SendMessageA(h, CB_GETLBTEXT, static_cast<WPARAM>(i), reinterpret_cast<LPARAM>(buffer));
            out.emplace_back(buffer);
        }
        return out;
    }

    // Every control shares this rectangle; they overlap inside the frame, which is never shown.
    static constexpr framework::Rectangle kArea{0, 0, 80, 20};

    Watchdog watchdog{30};
    MessageBoxes boxes;
    ApplicationVexlor app;
    framework::Ref<Parameter> settings{new Parameter("Software\\QvrTests\\OptionControls\\")};
    ProgramFolder program;  // the binding, with no library until a test opens one
    ThreadPreview worker;   // never started: its snapshot is its request
    FakeQueueWorker queueWorker;
    // Declared before the panels that keep a reference to it.
    PanelLog log;
    LoggingPane pane{log};
    LoggingTone tone{log};
    LoggingWhite white{log};
    LoggingTemp temperature{log};
    LoggingRange range{log};
    testkit::ScratchDir files;
    HWND mainWindow = nullptr;
    ModelVexlor* model = nullptr;

private:
    // Asserts a native handle, keeps the control alive through hold(), then files it under `id`
    // with no handler.
    template <class Control>
    void file(int id, Control* made) {
        ASSERT_TRUE(made && made->handle()) << id;
        hold(made);
        registerOptionControl(id, nullptr, made);
    }
};

}  // namespace converter::test
