// The main window: its sizing rules, the system menu with its two commands,
// the About box and the command hook.
#include <gtest/gtest.h>

#include <string>

#include "AboutCommand.h"
#include "DialogDriver.h"
#include "MonitorProfileCommand.h"
#include "ScratchDir.h"
#include "StartUpFixture.h"
#include "UiThreadCalls.h"

namespace startuptest {
namespace {

// The preview pane, keeping the display choice of every update asked for.
class RecordingPane : public workertest::FakePane {
public:
    using FakePane::FakePane;
    void requestUpdate(converter::DevelopParams* snapshot, bool keepRotation) override {
        FakePane::requestUpdate(snapshot, keepRotation);
        managed.push_back(snapshot->displayColourManaged);
    }
    std::vector<int> managed;
};

class MainWindow : public StartUpTest {
public:
    MainWindow() {
        auto* pane = new RecordingPane(log, *worker);
        panes.reset(pane);
        startUp();
        converter::ModelVexlor::Views views;
        views.root = model->rootView();
        views.previewPart = pane;
        model->attachViews(views);
        model->placeMainWindow();
    }
    ~MainWindow() override {
        // The pane goes first: nothing may reach it afterwards.
        worker->stop();
        model->detachViews();
    }
    framework::Point clientSize() const {
        RECT r{};
        GetClientRect(window(), &r);
        return framework::Point(r.right, r.bottom);
    }
    converter::MainWindowVexlor* main() const { return model->mainWindowObject(); }
    std::unique_ptr<RecordingPane> panes;
};

TEST_F(MainWindow, TheContentKeepsItsShapeAndASizeChangeDuringAConversionIsUndone) {
    converter::MainWindowVexlor* main = this->main();
    EXPECT_EQ(clientSize(), framework::Point(904, 679));
    const int resized = log.count("windowResized");

    // The smaller excess (30) is added to both sides.
    main->sized(0, framework::Point(1004, 709));
    EXPECT_EQ(clientSize(), framework::Point(934, 709));
    EXPECT_EQ(log.count("windowResized"), resized + 1);
    RECT frame{};
    GetWindowRect(window(), &frame);
    const framework::Rectangle stored = settings->windowRect;
    EXPECT_EQ(stored.left, frame.left);
    EXPECT_EQ(stored.right, frame.right);
    EXPECT_EQ(stored.bottom, frame.bottom) << "the settings keep where the window is";

    // While a conversion runs, the window goes back to its last size.
    ResetEvent(worker->conversionDoneEvent());
    SetWindowPos(window(), nullptr, 0, 0, 1200, 900, SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
    main->sized(0, clientSize());
    EXPECT_EQ(clientSize(), framework::Point(934, 709));
    // A proposed rectangle keeps the current size at its new place.
    const framework::Rectangle kept =
        main->spareRectangles(framework::Rectangle(100, 50, 1300, 950), framework::Rectangle(0, 0, 942, 742), 0);
    EXPECT_EQ(kept.left, 100);
    EXPECT_EQ(kept.top, 50);
    EXPECT_EQ(kept.width(), 942);
    EXPECT_EQ(kept.height(), 742);
    SetEvent(worker->conversionDoneEvent());
    EXPECT_EQ(main->spareRectangles(framework::Rectangle(100, 50, 1300, 950), framework::Rectangle(0, 0, 942, 742), 0)
                  .width(),
              1200)
        << "otherwise the proposal stands";

    // After a minimise the window has no extent, and the next size change
    // returns it to its last size.
    main->minimized();
    EXPECT_EQ(main->preferredSize(), framework::Point());
    SetWindowPos(window(), nullptr, 0, 0, 1000, 800, SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
    main->sized(0, clientSize());
    EXPECT_EQ(clientSize(), framework::Point(934, 709));
    EXPECT_FALSE(main->stateMark());

    // Never below the preferred extent.
    main->sized(0, framework::Point(500, 400));
    EXPECT_EQ(clientSize(), framework::Point(904, 679));
}

TEST_F(MainWindow, TheSystemMenuHasNoMaximiseAndTheMonitorAndAboutItems) {
    HMENU system = GetSystemMenu(window(), FALSE);
    ASSERT_NE(system, nullptr);
    const int n = GetMenuItemCount(system);
    for (int i = 0; i < n; ++i) EXPECT_NE(GetMenuItemID(system, i), static_cast<UINT>(SC_MAXIMIZE));
    EXPECT_EQ(GetWindowLongPtrA(window(), GWL_STYLE) & WS_MAXIMIZEBOX, 0);
    // The system's seven entries less maximise, then ours: 701 at 7 and 700
    // at 9 (Wine adds its own "About" pair to the system's entries).
    const UINT kAboutWine = 0xF141;
    const int hostExtra = n >= 6 && GetMenuItemID(system, n - 5) == kAboutWine ? 2 : 0;
    EXPECT_EQ(GetMenuItemID(system, 7 + hostExtra), 701u);
    EXPECT_EQ(GetMenuItemID(system, 9 + hostExtra), 700u);
    EXPECT_EQ(n, 10 + hostExtra);
    char text[64] = {};
    GetMenuStringA(system, 9 + hostExtra, text, sizeof text, MF_BYPOSITION);
    EXPECT_STREQ(text, " About DARVENTO EX (&&A)") << "the second item with its blank; the framework's menus show '&' as itself";
    GetMenuStringA(system, 7 + hostExtra, text, sizeof text, MF_BYPOSITION);
    EXPECT_STREQ(text, "Use ICC profile setting of monitor");
}

TEST_F(MainWindow, TheMonitorProfileCommandTwiceRestoresItsState) {
    // A preview first, so that the snapshot holds a display image.
    converter::DevelopParams* first = worker->readSnapshot();
    first->sharpnessIndex = 3;
    ASSERT_TRUE(worker->requestPreview(first));
    ASSERT_EQ(converter::UiThreadCalls::wait(worker->previewDoneEvent(), kWaitLimit), WAIT_OBJECT_0);
    converter::UiThreadCalls::runPending();
    ASSERT_TRUE(worker->readSnapshot()->displayImage);
    binding.setLibraryName("RD0ABCDE.DLL");  // not there: only the name counts
    converter::ParameterEntry* entry = settings->addEntry("RD0ABCDE.DLL");
    entry->enableIcm = 1;
    HMENU system = GetSystemMenu(window(), FALSE);

    const struct {
        int icm;
        UINT tick;
    } after[] = {{0, 0}, {1, MF_CHECKED}};
    for (const auto& a : after) {
        main()->performCommand(701);
        EXPECT_EQ(entry->enableIcm, a.icm);
        EXPECT_EQ(GetMenuState(system, 701, MF_BYCOMMAND) & MF_CHECKED, a.tick);
    }
    EXPECT_EQ(panes->managed, (std::vector<int>{0, 1})) << "a new preview each time, with the display choice";
    binding.clearLibraryName();
}

TEST_F(MainWindow, TheGrayPickerCommandTwiceSwitchesTheToolOnAndOff) {
    model->commandTable()->addControl(149, nullptr, nullptr);  // as the preview view files its button
    main()->performCommand(149);
    EXPECT_EQ(panes->tool(), converter::PartVexlorPreview::kToolGrayPicker);
    main()->performCommand(149);
    EXPECT_EQ(panes->tool(), converter::PartVexlorPreview::kToolNone);
}

// The settings-file dialogs the hook opens, answered as cancelled.
std::vector<bool> g_dialogs;
BOOL cancelDialog(OPENFILENAMEA*, bool save) {
    g_dialogs.push_back(save);
    return FALSE;
}

TEST_F(MainWindow, TheHookHandsTheSettingsCommandsOnAndLeavesOthersToTheTable) {
    for (int id : {1391, 1394, 1395, 1404, 1427, 1462, 1500}) model->commandTable()->addControl(id, nullptr, nullptr);
    g_dialogs.clear();
    const converter::ModelVexlor::FileDialogCall previous = converter::ModelVexlor::setFileDialogCall(cancelDialog);
    for (int id : {1391, 1394, 1395, 1404, 1427, 1462}) main()->performCommand(id);
    converter::ModelVexlor::setFileDialogCall(previous);
    EXPECT_EQ(model->options, (std::vector<int>{1391, 1404, 1427, 1462}));
    EXPECT_EQ(g_dialogs, (std::vector<bool>{false, true})) << "load, then save, each through its dialog";
    model->options.clear();
    main()->performCommand(1500);
    EXPECT_TRUE(model->options.empty());
}

TEST_F(MainWindow, TheAboutBoxShowsTheProgramsVersion) {
    testkit::ScratchDir dir;
    char here[MAX_PATH] = {};
    GetModuleFileNameA(nullptr, here, MAX_PATH);
    std::string sample(here);
    sample = sample.substr(0, sample.rfind('\\') + 1) + "core_version_sample.exe";
    ASSERT_TRUE(CopyFileA(sample.c_str(), dir.file("Vexlor.EXE").c_str(), FALSE)) << sample;
    framework::Ref<framework::Object> about(new converter::AboutCommand(dir.path() + "\\"));
    model->commandTable()->addControl(converter::AboutCommand::kId, about.get(), nullptr);

    std::string shown;
    frameworktest::DialogWatchdog dialogWatchdog(25);
    frameworktest::WhenDialogShown press([&](HWND dialog) {
        char text[64] = {};
        GetDlgItemTextA(dialog, converter::AboutCommand::kVersionControl, text, sizeof text);
        shown = text;
        PostMessageA(dialog, WM_COMMAND, MAKEWPARAM(IDOK, BN_CLICKED), reinterpret_cast<LPARAM>(GetDlgItem(dialog, IDOK)));
    });
    main()->performCommand(700);
    EXPECT_TRUE(press.ran());
    EXPECT_EQ(shown, "1.2.3.4");
}

}  // namespace
}  // namespace startuptest
