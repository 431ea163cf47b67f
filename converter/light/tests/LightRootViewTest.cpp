// The light converter's main view: the queue and the single button for the
// group's size, the layout requests it takes, its ground, the files dropped
// on it, the button's caption and state, command 1371, and the full
// converter's panels that the light edition never reaches.
#include <gtest/gtest.h>
#include <windows.h>

#include <string>
#include <thread>
#include <vector>

#include "Buttons.h"
#include "DevelopParams.h"
#include "DropTarget.h"
#include "FileQueueTask.h"
#include "OptionControlsFixture.h"
#include "RawDevelopContext.h"
#include "ViewsFixture.h"
#include "core/common/Edition.h"
#include "light/ConvertButton.h"
#include "light/LightEdition.h"
#include "light/LightMainWindow.h"
#include "light/ViewVexlorRoot.h"
#include "views/PartVexlorHeader.h"
#include "views/ViewVexlorList.h"

namespace light::test {
namespace {

using converter::views::test::FrameWindow;
using converter::views::test::ViewsTest;
using frameworktest::DibCanvas;
using framework::Point;
using Rect = framework::Rectangle;
using Names = std::vector<std::string>;

// COLORREF keeps red in its lowest byte; this repacks the button face as 0xRRGGBB, so RGB(240,
// 240, 240) becomes 0xF0F0F0, the form the root's background colour and the canvas pixels are
// compared in.
std::uint32_t buttonFace() {
    const COLORREF c = GetSysColor(COLOR_BTNFACE);
    return (static_cast<std::uint32_t>(GetRValue(c)) << 16) | (GetGValue(c) << 8) | GetBValue(c);
}

std::string windowText(HWND window) {
    // Starting the buffer empty makes a failed GetWindowTextA yield an empty string; longer
    // captions are cut to 127 characters.
    char text[128] = "";
    GetWindowTextA(window, text, sizeof text);
    return text;
}

// The light edition in force, the root made and built in a frame window of
// the test's own (the parent of the list's window and of the button).
class LightRootView : public ViewsTest {
public:
    // previous_ is declared after frame, so the frame window already exists when the edition is
    // switched, and the switch comes before the root is created so that create and build see the
    // light edition.
    LightRootView() : previous_(converter::setEdition(&lightEdition())) {
        root = ViewVexlorRoot::create(frame.window.get(), model);
        root->build();
    }
    ~LightRootView() override {
        // The root is let go before the previous edition is put back.
        root.release();
        converter::setEdition(previous_);
    }
    toolkit::PushButton* button() const { return root->convertButton(); }
    // Files of the scratch folder (made when `exists`) as drop items.
    void items(framework::RefArray<framework::Object>& list, const Names& names, bool exists = true) {
        for (const std::string& name : names) {
            // With `exists` an empty file is written to the scratch folder; without it only the
            // path is formed and no file is made.
            const std::string path = exists ? files.write(name, std::vector<std::uint8_t>()) : files.file(name);
            list.append(framework::Ref<framework::Object>(framework::WinFile::create(path.c_str())));
        }
    }
    void drop(framework::RefArray<framework::Object>& list) {
        framework::DropTarget* handler = rootDropHandler();
        ASSERT_NE(handler, nullptr);
        handler->drop(framework::DropTarget::kCopy, list);
        // Work the drop hands to the user-interface thread runs here, so the queue is complete
        // before the test looks at it.
        converter::UiThreadCalls::runPending();
    }

    FrameWindow frame;
    framework::Ref<ViewVexlorRoot> root;

private:
    const converter::EditionRecord* previous_;
};

// Worked numbers for 640 x 256: the queue is inset 8 at the left, top and right and ends 38 above
// the bottom (256 - 38 = 218); the 200 x 20 button ends 20 from the right and 8 from the bottom
// (620 - 200 = 420, 248 - 20 = 228); index 2 gets the whole group.
TEST_F(LightRootView, TheQueueAndTheButtonFollowTheGroupsSize) {
    const struct {
        Rect group;
        int index;
        Rect expected;
    } cases[] = {
        {{0, 0, 640, 256}, 0, {8, 8, 628, 218}},
        {{0, 0, 640, 256}, 1, {420, 228, 620, 248}},
        {{0, 0, 640, 256}, 2, {0, 0, 640, 256}},
        {{0, 0, 800, 600}, 0, {8, 8, 788, 562}},
        {{0, 0, 800, 600}, 1, {580, 572, 780, 592}},
        // A group placed elsewhere moves both.
        {{10, 20, 410, 320}, 0, {18, 28, 398, 282}},
        {{10, 20, 410, 320}, 1, {190, 292, 390, 312}},
    };
    for (const auto& c : cases) {
        // The index chooses the child being placed: 0 the queue, 1 the button, 2 the whole group.
        ViewVexlorRootLayout layout(c.index);
        Rect out;
        layout.childRect(out, c.group);
        EXPECT_EQ(out, c.expected) << c.group.width() << " x " << c.group.height() << " index " << c.index;
    }
}

TEST_F(LightRootView, BuildingGivesTheModelTheQueueAndADisabledButtonOutsideTheCommandTable) {
    EXPECT_EQ(model->rootView(), static_cast<converter::ViewVexlorRoot*>(root.get()));
    EXPECT_EQ(ViewVexlorRoot::of(model), root.get());
    // The ground is the system button face, repacked the same way buttonFace does it.
    EXPECT_EQ(root->backgroundColour(), buttonFace());
    EXPECT_EQ(root->lookup(ViewVexlorRoot::self), static_cast<void*>(root.get()));

    ASSERT_NE(root->header(), nullptr);
    ASSERT_NE(root->listView(), nullptr);
    ASSERT_NE(button(), nullptr);
    EXPECT_EQ(model->listView(), static_cast<converter::ViewVexlorList*>(root->listView()));
    EXPECT_EQ(model->headerPart(), static_cast<converter::PartVexlorHeader*>(root->header()));
    EXPECT_EQ(root->lookup(converter::views::ViewVexlorList::self), static_cast<void*>(root->listView()));

    ASSERT_NE(button()->handle(), nullptr);
    // The button carries kConvertAllCommand as its control id, yet findControl below must not find
    // it.
    EXPECT_EQ(GetDlgCtrlID(button()->handle()), kConvertAllCommand);
    EXPECT_EQ(windowText(button()->handle()), "Convert all");
    EXPECT_FALSE(IsWindowEnabled(button()->handle()));
    EXPECT_EQ(model->findControl(kConvertAllCommand), nullptr) << "the button is filed nowhere";

    // Nothing leads to the full converter's panels.
    EXPECT_EQ(root->folderView(), nullptr);
    EXPECT_EQ(root->destinationFolderPart(), nullptr);
    EXPECT_EQ(root->histogramPart(), nullptr);
    EXPECT_EQ(root->previewView(), nullptr);
    EXPECT_EQ(root->previewPart(), nullptr);
    EXPECT_EQ(root->toneView(), nullptr);
    EXPECT_EQ(root->tonePart(), nullptr);
    EXPECT_EQ(root->temperaturePart(), nullptr);
    EXPECT_EQ(root->whiteView(), nullptr);
    EXPECT_EQ(root->whitePart(), nullptr);
    EXPECT_EQ(model->previewPart(), nullptr);
    EXPECT_EQ(model->folderView(), nullptr);
    EXPECT_EQ(model->dynamicRangeView(), nullptr);
    EXPECT_EQ(model->dynamicRangePart(), nullptr);
}

TEST_F(LightRootView, EveryFinalRequestLaysOutEvenAtTheSameSize) {
    // Only the button's top-left corner counts here; the rectangle rebuilt as 200 x 20 around it
    // is compared with where the layout puts the button.
    auto buttonAt = [&] {
        const Rect b = button()->bounds();
        return Rect(b.left, b.top, b.left + 200, b.top + 20);
    };
    root->setBounds(Rect(0, 0, 640, 256), 1);
    EXPECT_FALSE(root->layoutDeferred());
    // The queue area lies two pixels inside the layout's 8, 8, 628, 218 on every side.
    EXPECT_EQ(root->queueArea(), Rect(10, 10, 626, 216)) << "inside the sunken border";
    EXPECT_EQ(buttonAt(), Rect(420, 228, 620, 248));
    EXPECT_EQ(button()->bounds().width(), 200);

    // Moved away meanwhile: an equal final request puts both back.
    button()->layout(Rect(0, 0, 50, 20), 1);
    root->queueArea();
    ASSERT_NE(buttonAt(), Rect(420, 228, 620, 248));
    root->setBounds(Rect(0, 0, 640, 256), 1);
    EXPECT_EQ(buttonAt(), Rect(420, 228, 620, 248));

    // A request that is not final is only kept; its final one lays out.
    root->setBounds(Rect(0, 0, 400, 300), 0);
    EXPECT_TRUE(root->layoutDeferred());
    EXPECT_EQ(root->lastBounds(), Rect(0, 0, 400, 300));
    EXPECT_EQ(root->queueArea(), Rect(10, 10, 626, 216));
    root->setBounds(Rect(0, 0, 400, 300), 1);
    // Worked for 400 x 300: queue 10, 10, 400 - 14, 300 - 40; button right 400 - 20 = 380, left
    // 180, bottom 300 - 8 = 292, top 272.
    EXPECT_EQ(root->queueArea(), Rect(10, 10, 386, 260));
    EXPECT_EQ(buttonAt(), Rect(180, 272, 380, 292));
}

TEST_F(LightRootView, RowsRemovedAfterALongRunPullTheListBackIntoItsRows) {
    // Without a window the list cannot measure its rows, and rowHeight would not be positive.
    frame.window->setRoot(root.get());  // the list measures its rows in the window
    // 120 pixels high gives a list about three rows tall, so eight rows need scrolling.
    root->setBounds(Rect(0, 0, 640, 120), 1);  // a list about three rows high
    converter::views::ViewVexlorList* list = root->listView();
    for (int i = 0; i < 8; ++i) queue("F" + std::to_string(i) + ".QVR");
    const int row = list->rowHeight();
    ASSERT_GT(row, 0);
    list->scrollTo(Point(0, list->range().y));
    // After scrolling to the end the origin lies more than four rows down, so removing four rows
    // leaves it past the new end unless the list pulls it back.
    ASSERT_GT(list->origin().y, 4 * row);
    for (int i = 0; i < 4; ++i) model->removeEntry(0);
    converter::UiThreadCalls::runPending();
    ASSERT_EQ(list->rowCount(), 4);
    EXPECT_LE(list->origin().y, 4 * row) << "never scrolled past its end";
    for (int i = 0; i < 3; ++i) model->removeEntry(0);
    converter::UiThreadCalls::runPending();
    // With a single row left, everything fits and the origin returns to the top.
    EXPECT_EQ(list->origin().y, 0) << "one row fits the view";
}

// Notes where the ground's children are asked to paint.
class GroundGC : public framework::WinGC {
public:
    explicit GroundGC(HDC dc) : WinGC(dc, nullptr) {}
    void translate(Point delta) override {
        moves.push_back(delta);
        // The offset is recorded and still applied, so painting goes on as it would on a plain
        // context.
        WinGC::translate(delta);
    }
    std::vector<Point> moves;
};

TEST_F(LightRootView, TheGroundIsButtonFaceAndTheHeaderAndListPaintTheirOwnInside) {
    root->setBounds(Rect(0, 0, 640, 256), 1);
    // The canvas starts green, so any pixel the ground leaves unpainted is counted as other than
    // button face.
    DibCanvas canvas(640, 256, 0x00FF00);
    GroundGC gc(canvas.dc());
    EXPECT_TRUE(root->paint(gc));
    EXPECT_EQ(gc.clipBounds(), Rect(0, 0, 640, 256)) << "the content is drawn on the same context";
    EXPECT_EQ(canvas.countOther(0, 0, 640, 256, buttonFace()), 0);
    // The header at the queue's corner, then the list 16 pixels lower.
    EXPECT_EQ(gc.moves, (std::vector<Point>{Point(10, 10), Point(10, 26)}));
}

// The save stack is one for every context: a ground that cannot be painted
// must not leave a save behind for a later restore to take.
TEST_F(LightRootView, AGroundThatFailsToPaintRestoresWhatItSaved) {
    root->setBounds(Rect(0, 0, 640, 256), 1);
    DibCanvas canvas(640, 256, 0x00FF00);
    // The context throws when it is asked to erase a rectangle, which the ground does while
    // painting.
    toolkittest::FailingGC gc(canvas.dc(), toolkittest::FailingGC::kEraseRect);
    EXPECT_THROW(root->paint(gc), int);
    // Depth 0 means every save the ground made was restored before the throw left paint.
    EXPECT_EQ(gc.depth, 0);
}

TEST_F(LightRootView, ASettingsFileIsRequestedAndEndsTheDrop) {
    framework::RefArray<framework::Object> list;
    // The settings file sits between two raw files: only the one before it is queued, and c.QVR is
    // not.
    items(list, {"a.QVR", "b.ucp", "c.QVR"});
    drop(list);
    EXPECT_EQ(queued(), Names({"a.QVR"}));
    EXPECT_TRUE(model->settingsLoadRequested());
    EXPECT_EQ(model->settingsPath(), files.file("b.ucp"));
    EXPECT_EQ(root->listView()->rowCount(), 1);
}

TEST_F(LightRootView, AHostListIsNeverOpenedAsTheList) {
    framework::RefArray<framework::Object> list;
    // The host list file is dropped first; it is neither opened as the list nor deleted, and no
    // message box is shown.
    items(list, {"X.XML", "d.QVR"});
    drop(list);
    EXPECT_EQ(queued(), Names({"d.QVR"})) << "the list is handed to the queue, which takes only raw files";
    EXPECT_FALSE(model->hostListMode());
    EXPECT_NE(GetFileAttributesA(files.file("X.XML").c_str()), INVALID_FILE_ATTRIBUTES) << "still on disk";
    EXPECT_TRUE(boxes.shown().empty());
}

TEST_F(LightRootView, AMissingFileEndsTheDropWithTheFilesBeforeItQueued) {
    framework::RefArray<framework::Object> list;
    items(list, {"first.QVR"});
    framework::RefArray<framework::Object> gone;
    // gone.QVR is only a path, with no file behind it.
    items(gone, {"gone.QVR"}, false);
    framework::RefArray<framework::Object> rest;
    items(rest, {"third.QVR"});
    list.append(gone.at(0));
    list.append(rest.at(0));
    framework::DropTarget* handler = rootDropHandler();
    ASSERT_NE(handler, nullptr);
    int thrown = 0;
    try {
        handler->drop(framework::DropTarget::kCopy, list);
    } catch (int code) {
        thrown = code;
    }
    // Pending user-interface calls run even though the drop threw, so the files queued before the
    // missing one are in the queue.
    converter::UiThreadCalls::runPending();
    // The drop ends by throwing -6001 as an int at the missing file, and the file after it is
    // never queued.
    EXPECT_EQ(thrown, -6001);
    EXPECT_EQ(queued(), Names({"first.QVR"}));
}

// The button for the queue flags, the development worker, the main window
// and the entries' states.
class LightRootViewButton : public LightRootView {
public:
    LightRootViewButton() {
        // A hidden popup stands in as the main window; each case shows or hides it to decide
        // whether the window is visible.
        shown = CreateWindowExA(0, "STATIC", "", WS_POPUP, 0, 0, 10, 10, nullptr, nullptr, nullptr, nullptr);
        model->setMainWindow(shown);
        worker.startWorker();
    }
    ~LightRootViewButton() override {
        // The model lets go of the window before it is destroyed.
        model->setMainWindow(nullptr);
        DestroyWindow(shown);
    }
    void setConverting(bool on) {
        // The conversion counts as running while the worker's done event is reset; setting the
        // event ends it.
        if (on)
            ResetEvent(worker.conversionDoneEvent());
        else
            SetEvent(worker.conversionDoneEvent());
    }
    // The button as a test leaves it before a refresh: a caption no refresh
    // gives, disabled.
    void presetButton() {
        // Caption 1354 reads "Source file name", a caption no refresh gives, so a case expecting
        // it proves the refresh left the button alone.
        button()->setCaption(1354);
        button()->setEnabled(0, 1);
    }
    std::string caption() { return windowText(button()->handle()); }
    bool enabled() { return IsWindowEnabled(button()->handle()) != 0; }
    HWND shown = nullptr;
};

TEST_F(LightRootViewButton, CaptionAndStateFollowTheQueueTheWorkerAndTheWindow) {
    queue("one.QVR");
    queue("two.QVR");
    const std::string unchanged = "Source file name";
    const struct {
        unsigned flags;
        bool converting, visible;
        int states[2];
        std::string caption;
        bool enabled;
    } cases[] = {
        {0, false, true, {4, 2}, "Convert all", true},
        {0, false, false, {4, 2}, "Convert all", false},
        {0, false, true, {1, 4}, "Convert all", false},
        {0x04, false, true, {2, 1}, "Convert all", true},
        {0x40, false, true, {2, 1}, "Cancel", true},
        {0x20, false, true, {4, 2}, "Cancel", true},
        // Busy without a requested conversion: as it was.
        {0x10, false, true, {2, 1}, unchanged, false},
        {0, true, true, {2, 1}, unchanged, false},
        // Busy and not ready.
        {0x40, false, false, {2, 1}, "Convert all", false},
        {0, true, true, {4, 8}, "Convert all", false},
    };
    for (const auto& c : cases) {
        // Worked rows: with no flags and a visible window the button reads "Convert all", enabled
        // for states 4 and 2 but not for 1 and 4; 0x40 or 0x20 give "Cancel"; 0x10 or a running
        // conversion leave the preset caption and keep the button disabled.
        queueWorker.set(c.flags);
        setConverting(c.converting);
        ShowWindow(shown, c.visible ? SW_SHOWNA : SW_HIDE);
        for (int i = 0; i < 2; ++i) model->entryAt(i)->setState(c.states[i]);
        presetButton();
        // The refresh is called directly on this thread, so nothing has to wait for pending calls.
        toggleConvertButton(*model);
        EXPECT_EQ(caption(), c.caption) << std::hex << c.flags << " converting " << c.converting << " visible "
                                        << c.visible << " states " << c.states[0] << c.states[1];
        EXPECT_EQ(enabled(), c.enabled) << std::hex << c.flags << " converting " << c.converting;
    }
    // The done event is left set, so no conversion looks to be running after the test.
    setConverting(false);
}

TEST_F(LightRootViewButton, TheModelsControlRefreshTurnsTheButtonAndAWorkersRequestWaitsForTheUiThread) {
    queue("one.QVR");
    model->entryAt(0)->setState(2);
    ShowWindow(shown, SW_SHOWNA);
    presetButton();
    model->updateControls(0);
    EXPECT_EQ(caption(), "Convert all");
    EXPECT_TRUE(enabled());

    queueWorker.set(0x40);
    // The refresh asked from another thread is only queued; the caption changes once runPending
    // runs it on this thread.
    std::thread asking([this] { toggleConvertButton(*model); });
    asking.join();
    EXPECT_EQ(caption(), "Convert all") << "nothing touched off the user-interface thread";
    converter::UiThreadCalls::runPending();
    EXPECT_EQ(caption(), "Cancel");
    EXPECT_TRUE(enabled());
}

TEST_F(LightRootViewButton, AnEntryMadeCurrentBeforeTheWindowIsShownEnablesTheButtonWhenItIs) {
    queue("one.QVR");
    model->entryAt(0)->setState(2);
    ShowWindow(shown, SW_HIDE);
    presetButton();
    model->updateControls(0);
    // With the window hidden the refresh keeps the button disabled even though the entry's state
    // would enable it.
    EXPECT_FALSE(enabled()) << "no button is ready in a hidden window";
    // The window is shown (the edition's redraw follows its first showing).
    ShowWindow(shown, SW_SHOWNA);
    // Showing the window alone does not turn the button; the redraw that follows does.
    redrawWindow(shown);
    EXPECT_EQ(caption(), "Convert all");
    EXPECT_TRUE(enabled());
}

TEST_F(LightRootViewButton, EveryChangeOfTheQueueWorkersFlagsTurnsTheButton) {
    converter::FileQueueTask task;  // never started: its word alone
    model->setQueueWorker(&task);
    queue("one.QVR");
    model->entryAt(0)->setState(2);
    ShowWindow(shown, SW_SHOWNA);
    presetButton();
    // Each setFlags call on its own turns the button, with no refresh or toggle called in between.
    task.setFlags(converter::queue_flag::kConvertAll, converter::queue_flag::kReady);
    EXPECT_EQ(caption(), "Cancel");
    EXPECT_TRUE(enabled());
    task.setFlags(converter::queue_flag::kReady, converter::queue_flag::kConvertAll);
    EXPECT_EQ(caption(), "Convert all");
    EXPECT_TRUE(enabled());
    // The fixture's worker is put back before the local task goes out of scope.
    model->setQueueWorker(&queueWorker);
}

TEST_F(LightRootView, ConvertAllStartsARunWhenIdleAndOnlyInterruptsWhenBusy) {
    converter::RawDevelopContext& binding = program.context();
    const struct {
        unsigned flags;
        unsigned after;
        bool interrupted;
    } cases[] = {
        {0x04, 0x40, false},
        {0x04 | 0x01, 0x41, false},
        {0x40, 0x40, true},
        {0x20 | 0x04, 0x24, true},
        {0x10, 0x10, true},
    };
    for (const auto& c : cases) {
        queueWorker.set(c.flags);
        // The interrupt is cleared before every case, so each expectation belongs to that case
        // alone.
        binding.setInterrupt(false);
        model->performCommand(nullptr, kConvertAllCommand, nullptr);
        // Worked rows: 0x04 without 0x20 becomes 0x40, keeping other bits (0x05 becomes 0x41)
        // without interrupting; 0x40, 0x24 and 0x10 are left as they were and the run is
        // interrupted.
        EXPECT_EQ(queueWorker.flags(), c.after) << std::hex << c.flags;
        EXPECT_EQ(binding.interrupted(), c.interrupted) << std::hex << c.flags;
    }
    // The interrupt is cleared, so the shared context leaves the test uninterrupted.
    binding.setInterrupt(false);
}

// The settings panels: they log what they are told.
class LightRootViewPanels : public LightRootView {
public:
    // Every panel writes to the same log, so one empty log shows that none of them was reached.
    LightRootViewPanels() : tone(log), white(log), temperature(log), range(log), pane(log) {
        converter::ModelVexlor::Views views;
        views.root = root.get();
        views.list = root->listView();
        views.header = root->header();
        views.tone = &tone;
        views.white = &white;
        views.temperature = &temperature;
        views.dynamicRange = &range;
        views.dynamicRangePart = &range;
        views.previewPart = &pane;
        // The logging panels are attached to the model beside the real root, list and header.
        model->attachViews(views);
        // Every file dialog the model opens is counted and answered FALSE; the previous call is
        // restored by the destructor.
        previousDialog = converter::ModelVexlor::setFileDialogCall(recordDialog);
        // The count is static and lasts across tests, so it is reset for each one.
        dialogs() = 0;
    }
    ~LightRootViewPanels() override { converter::ModelVexlor::setFileDialogCall(previousDialog); }
    static int& dialogs() {
        static int count = 0;
        return count;
    }
    static BOOL recordDialog(OPENFILENAMEA*, bool) {
        ++dialogs();
        return FALSE;
    }

    converter::test::PanelLog log;
    converter::test::LoggingTone tone;
    converter::test::LoggingWhite white;
    converter::test::LoggingTemp temperature;
    converter::test::LoggingRange range;
    converter::test::LoggingPane pane;
    converter::ModelVexlor::FileDialogCall previousDialog;
};

TEST_F(LightRootViewPanels, NoCommandOrRefreshOfTheLightEditionReachesASettingsPanel) {
    converter::DevelopParams* snapshot = worker.readSnapshot();
    ASSERT_NE(snapshot, nullptr);
    model->updateFormatList(0, snapshot, false);
    model->syncPanelsFromSnapshot(snapshot);
    model->updateToneUndo(snapshot);
    model->updateWhiteUndo(snapshot);
    model->updateControls(0);
    // The settings commands, the full converter's other commands and the
    // settings-file dialogs.
    for (int id : {149, 1370, 1391, 1392, 1393, 1394, 1395, 1401, 1402, 1403, 1404, 1407, 1421, 1422, 1423, 1424,
                   1425, 1427, 1441, 1443, 1451, 1452, 1461, 1462})
        model->performCommand(nullptr, id, nullptr);
    for (int id : {1391, 1401, 1421, 1441})
        model->optionCommand(id);
    model->finishRun();
    // User-interface calls queued by the commands and refreshes above run too, so whatever they
    // would do is logged before the checks.
    converter::UiThreadCalls::runPending();
    EXPECT_EQ(log.calls, std::vector<std::string>());
    EXPECT_EQ(pane.requests, 0);
    EXPECT_EQ(dialogs(), 0);
    // The queue worker's flags stay 0 after every command, including 1370.
    EXPECT_EQ(queueWorker.flags(), 0u) << "1370 converts nothing";
}

}  // namespace
}  // namespace light::test
