// The settings view: its controls and groups at the root's 440 x 563, the
// whole panel disabled until a file is current, the camera or custom
// setting, saving a settings file over an existing one, and the buttons that
// wait for a gray point or for the preview of a change.  The commands run
// through the model's handlers; the file dialog and the message box answer
// through their seams (the bench's watchdog ends a hang).
#include <gtest/gtest.h>

#include <fstream>
#include <functional>
#include <iterator>
#include <string>
#include <vector>

#include "Buttons.h"
#include "ConverterAlerts.h"
#include "Failure.h"
#include "SelectionList.h"
#include "SettingsViewsFixture.h"
#include "Wrapper.h"
#include "views/PartVexlorHist.h"
#include "views/PartVexlorPreview.h"
#include "views/PartVexlorDynamicRange.h"
#include "views/PartVexlorTemp.h"
#include "views/PartVexlorTone.h"
#include "views/PartVexlorWhite.h"
#include "views/ViewVexlorDynamicRange.h"
#include "views/ViewVexlorSetting.h"
#include "views/ViewVexlorTone.h"
#include "views/ViewVexlorWhite.h"

namespace converter::views::test {
namespace {

// The panel, made at once by its create, at the size the root gives it.
class PanelBench : public ViewBench<ViewVexlorSetting, ViewVexlorSetting::kWidth, ViewVexlorSetting::kHeight> {
public:
    PanelBench() : ViewBench(Unmade{}) { lay(ViewVexlorSetting::create(nullptr, model, nullptr, &parent)); }
};

// Every option control of the panel and its groups.
constexpr int kControls[] = {1391, 1392, 1393, 1394, 1395, 1401, 1402, 1403, 1404, 1407, 1421, 1422, 1423,
                             1424, 1425, 1427, 149,  1441, 1443, 1451, 1452, 1454, 1461, 1462};
// The boxes that custom settings enable, and the lists that follow them.
constexpr int kCustomBoxes[] = {1401, 1421, 1441, 1451, 1461, 1454};
constexpr int kBoxLists[][2] = {{1441, 1443}, {1451, 1452}, {1461, 1462}};

class SettingsView : public UsableBench<PanelBench> {
public:
    // The model finds the panel's parts, the preview part (the bench's stand-in
    // pane unless one is given) and a histogram where one is given.
    void attachParts(converter::PartVexlorPreview* previewPart = nullptr, PartVexlorHist* histogram = nullptr) {
        ModelVexlor::Views views;
        views.previewPart = previewPart ? previewPart : &tools;
        views.histogram = histogram;
        views.tone = built->tonePart();
        views.white = built->whitePart();
        views.temperature = built->temperaturePart();
        views.dynamicRange = built->dynamicRangeView();
        views.dynamicRangePart = built->dynamicRangePart();
        model->attachViews(views);
        model->setUpOptionDependencies();
    }
    // A prepared file, the controls enabled, "Custom setting" chosen and the
    // development done (no change pending).
    void makeReady(const std::string& extra = "") {
        ASSERT_NO_FATAL_FAILURE(makeUsable());
        ASSERT_NO_FATAL_FAILURE(prepare(extra));
        attachParts();
        model->updateControls(0);
        click(1392);
        model->updateControls(0);
    }
};

TEST_F(SettingsView, ControlsAndGroupsAt440By563) {
    EXPECT_EQ(built->lookup(ViewVexlorSetting::self), built.get());
    EXPECT_EQ(built->backgroundColour(), frameworktest::systemColour(COLOR_BTNFACE));
    ASSERT_NE(built->toneView(), nullptr);
    ASSERT_NE(built->whiteView(), nullptr);
    ASSERT_NE(built->dynamicRangeView(), nullptr);
    EXPECT_EQ(built->tonePart(), built->toneView()->tonePart());
    EXPECT_EQ(built->whitePart(), built->whiteView()->whitePart());
    EXPECT_EQ(built->temperaturePart(), built->whiteView()->temperaturePart());
    EXPECT_EQ(built->dynamicRangePart(), built->dynamicRangeView()->rangePart());
    for (int id : kControls) EXPECT_NE(model->findControl(id), nullptr) << id;
    // The groups share the panel's colour.
    EXPECT_EQ(built->toneView()->resolvedColour(), built->backgroundColour());
    EXPECT_EQ(built->whiteView()->resolvedColour(), built->backgroundColour());

    // The mode row, the button row and the grid's lower right cell.
    const struct {
        int id;
        Rect expected;  // a height of 0: not compared
    } exact[] = {
        {1391, {4, 1, 0, 0}},       {1392, {4, 19, 0, 0}},
        {1393, {4, 536, 141, 0}},   {1394, {151, 536, 288, 0}},  {1395, {298, 536, 437, 0}},
    };
    for (const auto& e : exact) {
        const framework::Rectangle r = placed(model->findControl(e.id));
        EXPECT_EQ(r.left, e.expected.left) << e.id;
        EXPECT_EQ(r.top, e.expected.top) << e.id;
        if (e.expected.right) {
            EXPECT_EQ(r.right, e.expected.right) << e.id;
        }
    }
    for (int id : {1393, 1394, 1395}) EXPECT_GE(placed(model->findControl(id)).height(), 21) << id;
    EXPECT_EQ(placed(built->dynamicRangeView()), Rect(220, 475, 438, 534));

    // Inside a titled frame (its caption 13 high with the fixed font): 6
    // from the left, 14 from the top, 5 from the right and the bottom.
    auto inside = [](Rect frame) { return Rect(frame.left + 6, frame.top + 14, frame.right - 5, frame.bottom - 5); };
    // The tone and white-balance groups fill their frames, which keep 2
    // pixels above and below.
    EXPECT_EQ(placed(built->toneView()), inside(Rect(2, 39, 438, 229)));
    EXPECT_EQ(placed(built->whiteView()), inside(Rect(2, 233, 438, 412)));

    // The three option cells of the grid at (2, 414), 436 x 120: halves
    // across, 0.49 of the height each, the lower row from 0.51.  The box at
    // (2, 0) of its frame's inside, the list at (22, 20) reaching 4 short of
    // the inside's right edge.
    const struct {
        int box, list;
        Rect cell;
    } cells[] = {{1441, 1443, {2, 414, 220, 472}}, {1451, 1452, {220, 414, 438, 472}}, {1461, 1462, {2, 475, 220, 534}}};
    for (const auto& c : cells) {
        SCOPED_TRACE(c.box);
        const Rect in = inside(c.cell);
        const framework::Rectangle box = placed(model->findControl(c.box));
        const framework::Rectangle list = placed(model->findControl(c.list));
        EXPECT_EQ(box.left, in.left + 2);
        EXPECT_EQ(box.top, in.top);
        EXPECT_EQ(list.left, in.left + 22);
        EXPECT_EQ(list.top, in.top + 20);
        EXPECT_EQ(list.right, in.right - 4);
    }
}

// Notes where the panel's groups are asked to paint their grounds.
class GroundGC : public FixedFontGC {
public:
    explicit GroundGC(HDC dc) : FixedFontGC(dc) {}
    void translate(Point delta) override {
        moves.push_back(delta);
        FixedFontGC::translate(delta);
    }
    std::vector<Point> moves;
};

TEST_F(SettingsView, TheGroupsPaintTheirGroundsInPlaceTheButtonFaceFillsTheRest) {
    canvas.clear(0x00FF00);
    std::vector<Point> moves;
    {
        GroundGC gc(canvas.dc());
        EXPECT_TRUE(built->drawBackground(gc));
        moves = gc.moves;
    }
    const std::vector<Point> expected = {placed(built->toneView()).origin(), placed(built->whiteView()).origin()};
    EXPECT_EQ(moves, expected) << "the tone group, then the white-balance group";
    EXPECT_EQ(canvas.countOther(0, 0, kWidth, kHeight, frameworktest::systemColour(COLOR_BTNFACE)), 0);

    // The content follows on the same context (as a window paints): the
    // groups' rectangles are back in the clip, the curve editor's white
    // area is drawn.
    draw();
    const framework::Rectangle editor = placed(built->tonePart());
    const framework::Rectangle& area = built->tonePart()->curveArea();
    const Rect curve(editor.left + area.left, editor.top + area.top, editor.left + area.right,
                     editor.top + area.bottom);
    EXPECT_LT(canvas.countOther(curve.left, curve.top, curve.right, curve.bottom, 0xFFFFFF),
              curve.width() * curve.height() / 4);
}

// The save stack is one for every context: a ground that cannot be painted
// must not leave a save behind for a later restore to take.
TEST_F(SettingsView, AGroundThatFailsToPaintRestoresWhatItSaved) {
    toolkittest::FailingGC gc(canvas.dc(), toolkittest::FailingGC::kEraseRect);
    EXPECT_THROW(built->drawBackground(gc), int);
    EXPECT_EQ(gc.depth, 0);
}

TEST_F(SettingsView, EveryControlIsDisabledBeforeAFileIsCurrent) {
    model->updateControls(0);
    for (int id : kControls) EXPECT_FALSE(enabled(id)) << id;
    EXPECT_FALSE(built->temperaturePart()->isActive());
    EXPECT_FALSE(built->dynamicRangePart()->isActive());
    EXPECT_FALSE(built->tonePart()->editable());

    // Ready with every custom box on, then the file is no longer current.
    ASSERT_NO_FATAL_FAILURE(makeReady());
    for (int box : kCustomBoxes) click(box);
    model->updateControls(0);
    ASSERT_TRUE(enabled(1393));
    ASSERT_TRUE(enabled(1443));
    model->entryAt(0)->setState(entry_state::kQueued);
    model->updateControls(0);
    for (int id : kControls) EXPECT_FALSE(enabled(id)) << id;
}

TEST_F(SettingsView, TheCameraSettingDisablesTheCustomBoxesAndSetsTheGrayPickerAside) {
    ASSERT_NO_FATAL_FAILURE(makeReady());
    for (const auto& bl : kBoxLists) click(bl[0]);
    click(1421);
    click(1423);
    ASSERT_EQ(snapshot()->whiteBalanceMode, 3);
    model->performOption(149);
    ASSERT_EQ(tools.tool(), 149);

    const struct {
        int radio;
        bool custom;
        int tool;
    } steps[] = {{1391, false, 0}, {1392, true, 149}, {1391, false, 0}};
    for (const auto& s : steps) {
        SCOPED_TRACE(s.radio);
        click(s.radio);
        EXPECT_EQ(snapshot()->customSettings, s.custom ? 1 : 0);
        for (int box : kCustomBoxes) EXPECT_EQ(enabled(box), s.custom) << box;
        for (const auto& bl : kBoxLists) EXPECT_EQ(enabled(bl[1]), s.custom) << bl[1];
        EXPECT_EQ(tools.tool(), s.tool);
        EXPECT_EQ(built->whitePart()->isActive(), s.custom);
    }
}

// The file dialog's answer and the message boxes' answer and texts.
std::string g_savePath;
BOOL answerSave(OPENFILENAMEA* dialog, bool) {
    lstrcpynA(dialog->lpstrFile, g_savePath.c_str(), static_cast<int>(dialog->nMaxFile));
    return TRUE;
}
int g_boxAnswer = IDCANCEL;
std::vector<std::string> g_boxTexts;
int answerBox(HWND, const char* text, const char*, UINT) {
    g_boxTexts.push_back(text ? text : "");
    return g_boxAnswer;
}

TEST_F(SettingsView, SavingOverAFileAsksFirstAndCancelLeavesIt) {
    ASSERT_NO_FATAL_FAILURE(makeReady("settingsfile = 1\n"));
    const std::string before = "an earlier settings file";
    g_savePath = files.write("KEPT.UCP", std::vector<std::uint8_t>(before.begin(), before.end()));
    const ModelVexlor::FileDialogCall previousDialog = ModelVexlor::setFileDialogCall(answerSave);
    const framework::MessageBoxCall previousBox = framework::setMessageBoxCall(answerBox);
    auto contents = [] {
        std::ifstream in(g_savePath, std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    };

    const struct {
        int answer;
        bool kept;
    } answers[] = {{IDCANCEL, true}, {IDOK, false}};
    for (const auto& a : answers) {
        SCOPED_TRACE(a.answer);
        g_boxAnswer = a.answer;
        g_boxTexts.clear();
        ASSERT_TRUE(enabled(1395));
        // The model's command; the code thrown ends it (the window reports
        // Cancel's as nothing).
        int thrown = 0;
        try {
            model->performOption(1395);
        } catch (int code) {
            thrown = code;
        }
        EXPECT_EQ(thrown, a.kept ? framework::kCancelled : 0);
        ASSERT_EQ(g_boxTexts.size(), 1u) << "one question, nothing else";
        EXPECT_NE(g_boxTexts[0].find("already exists"), std::string::npos) << g_boxTexts[0];
        EXPECT_EQ(contents() == before, a.kept);
    }
    framework::setMessageBoxCall(previousBox);
    ModelVexlor::setFileDialogCall(previousDialog);
}

TEST_F(SettingsView, InGrayPickerModeSaveWaitsForAPick) {
    ASSERT_NO_FATAL_FAILURE(makeReady());
    click(1421);
    click(1423);
    model->updateControls(0);  // the preview for the change is done
    EXPECT_TRUE(enabled(1393));
    EXPECT_FALSE(enabled(1395)) << "no gray point yet";
    snapshot()->grayPointSet = 1;  // the pick on the preview
    model->updateControls(0);
    EXPECT_TRUE(enabled(1395));
    click(1422);  // another mode needs no point
    snapshot()->grayPointSet = 0;
    model->updateControls(0);
    EXPECT_TRUE(enabled(1395));
}

// The settings view beside the real preview pane and a running development
// worker whose development the test holds at a gate.
class SettingsViewWithPreview : public SettingsView {
public:
    ~SettingsViewWithPreview() override {
        development.release.set();
        worker.stop();
        model->detachViews();
    }
    // A prepared file shown in the pane with "Custom setting" chosen, the
    // development of that choice ended.
    void makeLive() {
        ASSERT_NO_FATAL_FAILURE(makeUsable());
        ASSERT_NO_FATAL_FAILURE(prepare());
        PartVexlorPreview::shared() = PartVexlorPreview::Shared();
        realPane->setContainer(&panePlace);
        realPane->layout(Rect(0, 0, 100, 60), 0);
        hist->setContainer(&histPlace);
        attachParts(realPane.get(), hist.get());
        worker.setDevelopment(&development);
        worker.startWorker();
        click(1392);
        ASSERT_TRUE(settled());
        ASSERT_TRUE(realPane->hasImage());
    }
    // Waits, running the workers' calls, until Initialize is enabled again:
    // false when the limit passes first.
    bool settled() {
        const DWORD start = GetTickCount();
        while (!enabled(1393)) {
            if (GetTickCount() - start > 10000) {
                return false;
            }
            UiThreadCalls::wait(worker.previewDoneEvent(), 20);
            UiThreadCalls::runPending();
        }
        return true;
    }
    toolkit::SelectionList* list(int id) {
        return framework::lookupAs<toolkit::SelectionList>(model->findControl(id), toolkit::SelectionList::self);
    }

    workertest::FakeDevelopment development;
    frameworktest::DibCanvas paneCanvas{100, 60};
    ScreenContainer panePlace{Point(100, 60), paneCanvas.dc()};
    framework::Ref<PartVexlorPreview> realPane{new PartVexlorPreview};
    frameworktest::DibCanvas histCanvas{170, 60};
    ScreenContainer histPlace{Point(170, 60), histCanvas.dc()};
    framework::Ref<PartVexlorHist> hist{new PartVexlorHist};
};

TEST_F(SettingsViewWithPreview, InitializeLoadAndSaveWaitForThePreviewOfAChange) {
    ASSERT_NO_FATAL_FAILURE(makeLive());
    const struct {
        const char* change;
        std::function<void()> make;
    } changes[] = {
        {"sharpness box", [&] { click(1441); }},
        {"colour box", [&] { click(1451); }},
        {"tone box", [&] { click(1401); }},
        {"manual curve", [&] { click(1403); }},
        {"camera setting", [&] { click(1391); }},
        {"custom setting", [&] { click(1392); }},
        {"Initialize", [&] { model->performOption(1393); }},
    };
    for (const auto& c : changes) {
        SCOPED_TRACE(c.change);
        ASSERT_TRUE(enabled(1393));
        ASSERT_TRUE(enabled(1394));
        development.holdNext = true;
        c.make();
        ASSERT_TRUE(development.started.waitOnUi()) << "the change is developed";
        UiThreadCalls::runPending();
        ASSERT_TRUE(realPane->hasImage()) << "the controls are usable";
        EXPECT_TRUE(enabled(1391));
        EXPECT_FALSE(enabled(1393));
        EXPECT_FALSE(enabled(1394));
        EXPECT_FALSE(enabled(1395));
        // A zoom step asks the worker too, and refreshes the controls.
        realPane->requestZoomUpdate();
        EXPECT_FALSE(enabled(1393));
        development.release.set();
        ASSERT_TRUE(settled()) << "enabled once the preview for it is shown";
        EXPECT_TRUE(enabled(1394));
    }
}

TEST_F(SettingsViewWithPreview, AChangeThatRedevelopsNothingStillEndsItsWait) {
    ASSERT_NO_FATAL_FAILURE(makeLive());
    const int developments = static_cast<int>(development.developed().size());
    // The list's own entry again: the request changes no stage.
    model->performOption(1443);
    EXPECT_TRUE(settled());
    EXPECT_EQ(static_cast<int>(development.developed().size()), developments);
}

}  // namespace
}  // namespace converter::views::test
