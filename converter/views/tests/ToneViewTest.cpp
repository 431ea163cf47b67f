// The tone view: the placement of its controls and of the curve editor, the
// level read-outs following the pointer over the curve area, and what its
// box, mode buttons and Undo do through the model's handlers (tone modes,
// Undo one level deep, the curve list's enabling).
#include <gtest/gtest.h>

#include "Buttons.h"
#include "SelectionList.h"
#include "SettingsViewsFixture.h"
#include "views/PartVexlorTone.h"
#include "views/ViewVexlorTone.h"

namespace converter::views::test {
namespace {

class ToneView : public UsableBench<ViewBench<ViewVexlorTone>> {
public:
    ToneView() {
        // The levels last shown are shared: every test starts from none.
        ViewVexlorTone::shownLevels()[0] = ViewVexlorTone::shownLevels()[1] = -1;
    }
    // The model finds the editor and the bench's pane.
    void attachParts() {
        ModelVexlor::Views views;
        views.previewPart = &tools;
        views.tone = built->tonePart();
        model->attachViews(views);
        model->setUpOptionDependencies();
    }
    // The settings usable with a prepared file, "Custom setting" chosen in
    // the settings view and its controls enabled.
    void makeReady() {
        ASSERT_NO_FATAL_FAILURE(makeUsable());
        ASSERT_NO_FATAL_FAILURE(prepare());
        customSetting = framework::Ref<toolkit::RadioButton>(toolkit::RadioButton::create(1392, nullptr, nullptr, &parent));
        registerOptionControl(1392, nullptr, customSetting.get());
        attachParts();
        model->updateControls(0);
        customSetting->setState(1, 1);
        snapshot()->customSettings = 1;
    }
    // The pointer at (x, y) of the curve area.
    void pointAt(int x, int y) {
        const framework::Rectangle& area = built->tonePart()->curveArea();
        built->tonePart()->toneController()->mouseMove(Point(area.left + x, area.top + y));
    }
    bool radioOn(int id) { return button(id)->getState() != 0; }

    framework::Ref<toolkit::RadioButton> customSetting;
};

TEST_F(ToneView, ControlsAndTheEditorInTheirPlaces) {
    EXPECT_EQ(built->lookup(ViewVexlorTone::self), built.get());
    EXPECT_EQ(built->lookup(ViewVexlorTone::partTone), built->tonePart());
    EXPECT_EQ(built->tonePart()->owner(), static_cast<framework::Object*>(built.get()));
    EXPECT_NE(button(1402)->getState(), 0) << "the standard curve is chosen when built";
    EXPECT_EQ(button(1403)->getState(), 0);
    EXPECT_FALSE(built->tonePart()->editable());

    // The options block at the top of the 250-wide column, the bottom strip
    // in its last 26 pixels.
    const struct {
        int id;
        int left, top;
    } starts[] = {{1401, 4, 0}, {1402, 16, 20}, {1404, 20, 40}, {1403, 16, 64}, {1407, 8, kHeight - 26}};
    for (const auto& s : starts) {
        const framework::Rectangle r = placed(model->findControl(s.id));
        EXPECT_EQ(r.left, s.left) << s.id;
        EXPECT_EQ(r.top, s.top) << s.id;
    }
    EXPECT_EQ(placed(model->findControl(1404)).width(), 250 - 20 - 8);
    EXPECT_EQ(placed(model->findControl(1407)).width(), 84);

    // The two read-outs: values 30 wide from x 46 of the block at 150, one
    // row under the other.
    const framework::Rectangle input = placed(built->inputReadout());
    const framework::Rectangle output = placed(built->outputReadout());
    EXPECT_EQ(input.left, 150 + 46);
    EXPECT_EQ(input.top, kHeight - 26);
    EXPECT_EQ(input.width(), 30);
    EXPECT_EQ(output.left, 150 + 46);
    EXPECT_EQ(output.top, kHeight - 13);
    EXPECT_EQ(textOf(built->inputReadout()), "       ");
    EXPECT_EQ(textOf(built->outputReadout()), "       ");

    // The editor 175 pixels from the right edge, at the top.
    const framework::Rectangle editor = placed(built->tonePart());
    EXPECT_EQ(editor.left, kWidth - 175);
    EXPECT_EQ(editor.top, 0);
}

TEST_F(ToneView, TheReadOutsShowTheLevelsUnderThePointerWhileEditable) {
    built->tonePart()->setEditable(true, true);
    const struct {
        int x, y;
        const char* input;   // null: the label is not set again
        const char* output;
    } steps[] = {
        {155, 0, " 255", " 255"},           // the area's top-right corner
        {155, 0, nullptr, nullptr},         // unchanged levels leave the labels alone
        {0, 155, "   0", "   0"},           // bottom-left
        {77, 100, " 126", "  90"},          // 255 * 77 / 155, 255 * 55 / 155, cut
        {77, 40, nullptr, " 189"},          // only the output changes
        {-5, 10, "       ", "       "},     // outside the area
        {160, 200, nullptr, nullptr},       // outside again
    };
    for (const auto& step : steps) {
        SCOPED_TRACE(testing::Message() << step.x << ", " << step.y);
        built->inputReadout()->textLabel().setText("untouched");
        built->outputReadout()->textLabel().setText("untouched");
        pointAt(step.x, step.y);
        draw();
        EXPECT_EQ(textOf(built->inputReadout()), step.input ? step.input : "untouched");
        EXPECT_EQ(textOf(built->outputReadout()), step.output ? step.output : "untouched");
    }

    // While the editor is not editable the read-outs keep their text.
    pointAt(155, 0);
    built->tonePart()->setEditable(false, true);
    built->inputReadout()->textLabel().setText("kept");
    draw();
    EXPECT_EQ(textOf(built->inputReadout()), "kept");
}

TEST_F(ToneView, TheBoxGivesTheStandardCurveAfterInitializeElseTheChosenMode) {
    const struct {
        bool initialise;
        int chosen;
        int mode;
    } cases[] = {{false, 1402, 1}, {false, 1403, 2}, {true, 1403, 1}};
    ASSERT_NO_FATAL_FAILURE(makeReady());
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << "initialise " << c.initialise << ", chosen " << c.chosen);
        click(1401, false);
        ASSERT_EQ(snapshot()->toneMode, 0);
        if (c.initialise) {
            model->performOption(1393);
            EXPECT_TRUE(radioOn(1402)) << "Initialize chooses the standard curve";
        }
        // The user's choice, made while the box is off.
        button(c.chosen)->setState(1, 1);
        click(1401);
        EXPECT_EQ(snapshot()->toneMode, c.mode);
        EXPECT_EQ(built->tonePart()->editable(), c.mode == 2);
    }
}

TEST_F(ToneView, UndoSwapsBackTheLastModeSwitchAndASecondUndoReappliesIt) {
    ASSERT_NO_FATAL_FAILURE(makeReady());
    click(1401);
    ASSERT_EQ(snapshot()->toneMode, 1);
    click(1403);
    ASSERT_EQ(snapshot()->toneMode, 2);
    click(1402);
    ASSERT_EQ(snapshot()->toneMode, 1);
    EXPECT_TRUE(enabled(1407)) << "a tone state is kept";

    const struct {
        int mode;
        int chosen;
    } undos[] = {{2, 1403}, {1, 1402}, {2, 1403}};
    for (const auto& u : undos) {
        SCOPED_TRACE(u.mode);
        model->performOption(1407);
        EXPECT_EQ(snapshot()->toneMode, u.mode);
        EXPECT_TRUE(radioOn(u.chosen));
        EXPECT_EQ(built->tonePart()->shown(), u.mode == 2);
    }
}

TEST_F(ToneView, TheCurveListIsEnabledOnlyWithTheStandardCurve) {
    ASSERT_NO_FATAL_FAILURE(makeReady());
    EXPECT_TRUE(enabled(1401));
    EXPECT_FALSE(enabled(1402)) << "the box is off";
    EXPECT_FALSE(enabled(1404));
    click(1401);
    const struct {
        int chosen;
        bool list;
    } steps[] = {{1402, true}, {1403, false}, {1402, true}};
    for (const auto& s : steps) {
        SCOPED_TRACE(s.chosen);
        click(s.chosen);
        EXPECT_TRUE(enabled(1402));
        EXPECT_TRUE(enabled(1403));
        EXPECT_EQ(enabled(1404), s.list);
    }
    click(1401, false);
    for (int id : {1402, 1403, 1404}) EXPECT_FALSE(enabled(id)) << id;
}

}  // namespace
}  // namespace converter::views::test
