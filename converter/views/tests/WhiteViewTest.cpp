// The white-balance view: the placement of its controls, the Kelvin figure
// following the slider in whole hundreds, and what its box and mode buttons
// do through the model's handlers (modes, the parts' states, the preview's
// gray-picker tool).
#include <gtest/gtest.h>

#include "Buttons.h"
#include "Medium.h"
#include "SelectionList.h"
#include "SettingsViewsFixture.h"
#include "views/PartVexlorTemp.h"
#include "views/PartVexlorWhite.h"
#include "views/PartVexlorHist.h"
#include "views/PartVexlorPreview.h"
#include "RgbImage.h"
#include "views/ViewVexlorPreview.h"
#include "PseudoButton.h"
#include "views/ViewVexlorWhite.h"

namespace converter::views::test {
namespace {

class WhiteView : public ViewBench<ViewVexlorWhite> {
public:
    ~WhiteView() override {
        model->setMainWindow(nullptr);
        if (mainWindow) DestroyWindow(mainWindow);
    }
    // The settings usable, as the model sees them: a shown main window, a
    // current raw file (queued before a library is open, so that nothing
    // checks it) with a preview, "Custom setting" chosen in the settings
    // view.
    void makeUsable() {
        mainWindow = CreateWindowExA(WS_EX_TOOLWINDOW | WS_EX_NOACTIVATE, "STATIC", "", WS_POPUP, -300, -300, 20, 20,
                                     nullptr, nullptr, GetModuleHandleA(nullptr), nullptr);
        ShowWindow(mainWindow, SW_SHOWNOACTIVATE);
        model->setMainWindow(mainWindow);
        queue("A.QVR");
        ASSERT_NE(model->entryAt(0), nullptr);
        model->entryAt(0)->setState(entry_state::kCurrent);
        customSetting = framework::Ref<toolkit::RadioButton>(toolkit::RadioButton::create(1392, nullptr, nullptr, &parent));
        customSetting->setState(1, 0);
        registerOptionControl(1392, nullptr, customSetting.get());
    }
    // The model finds the view's parts and the bench's pane (or `pane` of
    // the preview view `preview`).
    void attachParts(converter::PartVexlorPreview* pane = nullptr, converter::ViewVexlorPreview* preview = nullptr,
                     converter::PartVexlorHist* histogram = nullptr) {
        ModelVexlor::Views views;
        views.previewPart = pane ? pane : &tools;
        views.preview = preview;
        views.histogram = histogram;
        views.white = built->whitePart();
        views.temperature = built->temperaturePart();
        model->attachViews(views);
        model->setUpOptionDependencies();
    }
    toolkit::StateButton* button(int id) {
        return framework::lookupAs<toolkit::StateButton>(model->findControl(id), toolkit::StateButton::self);
    }
    framework::Rectangle boundsOf(int id) {
        return placed(model->findControl(id));
    }
    // The user's click on a box or a mode button, then the model's command.
    void click(int id, bool on = true) {
        button(id)->setState(on ? 1 : 0, 1);
        model->performOption(id);
    }
    // The slider at table entry `index` of the prepared file.
    void showEntry(std::uint16_t index) {
        current().customSettings = 1;
        current().whiteBalanceMode = 2;
        current().colourTemperatureIndex = index;
        built->temperaturePart()->syncFromEngine(&binding());
    }
    std::string kelvinText() { return textOf(built->temperatureLabel()); }

    HWND mainWindow = nullptr;
    framework::Ref<toolkit::RadioButton> customSetting;
};

TEST_F(WhiteView, ControlsAtTheWorkedPlacementOf430By170) {
    EXPECT_EQ(built->lookup(ViewVexlorWhite::self), built.get());
    EXPECT_EQ(built->lookup(ViewVexlorWhite::partWhite), built->whitePart());
    EXPECT_EQ(built->lookup(ViewVexlorWhite::partTemp), built->temperaturePart());
    EXPECT_EQ(model->findControl(1426), static_cast<framework::Object*>(built->temperaturePart()));
    EXPECT_NE(button(1422)->getState(), 0) << "the light source is chosen when built";

    const struct {
        int id;
        int left, top;
    } starts[] = {{1421, 4, 0}, {1422, 16, 20}, {1427, 20, 40}, {1423, 16, 64}, {1424, 16, 84}, {1425, 8, 146}};
    for (const auto& s : starts) {
        const framework::Rectangle r = boundsOf(s.id);
        EXPECT_EQ(r.left, s.left) << s.id;
        EXPECT_EQ(r.top, s.top) << s.id;
    }
    EXPECT_EQ(boundsOf(1427).width(), 250 - 20 - 8);
    EXPECT_EQ(boundsOf(149), Rect(224, 64, 244, 84));
    EXPECT_EQ(boundsOf(1426), Rect(16, 104, 248, 128));
    const framework::Rectangle label = placed(built->temperatureLabel());
    EXPECT_EQ(label.left, 202);
    EXPECT_EQ(label.right, 250);
    EXPECT_EQ(label.top, 88) << "4 pixels inside its row";
    EXPECT_EQ(placed(built->whitePart()), Rect(250, 0, 430, 170)) << "190 high cut at the group's edge";
}

TEST_F(WhiteView, TheKelvinFigureShowsWholeHundredsOfTheSlider) {
    draw();
    EXPECT_EQ(kelvinText(), "    3500K  ") << "the slider's value before any file";
    EXPECT_EQ(built->shownKelvin(), 3500);

    ASSERT_NO_FATAL_FAILURE(prepare("temperatures = 2550 256 280 256 230; 5050 256 280 256 230; "
                                    "5099 256 240 256 280; 9850 256 240 256 280\n"));
    const struct {
        std::uint16_t entry;
        const char* text;  // null: the label is not set again
        int shown;
    } steps[] = {{1, "    5000K  ", 5000}, {2, nullptr, 5000}, {3, "    9800K  ", 9800}, {0, "    2500K  ", 2500}};
    for (const auto& step : steps) {
        SCOPED_TRACE(step.entry);
        built->temperatureLabel()->textLabel().setText("untouched");
        showEntry(step.entry);
        draw();
        EXPECT_EQ(kelvinText(), step.text ? step.text : "untouched");
        EXPECT_EQ(built->shownKelvin(), step.shown);
    }
}

TEST_F(WhiteView, TheBoxChoosesTheLightSourceOrTheCameraSetting) {
    ASSERT_NO_FATAL_FAILURE(makeUsable());
    ASSERT_NO_FATAL_FAILURE(prepare());
    attachParts();
    snapshot()->customSettings = 1;
    for (int id : {1422, 1423, 1424}) button(id)->setState(0, 0);

    snapshot()->whiteBalanceMode = 0;
    click(1421);
    EXPECT_EQ(snapshot()->whiteBalanceMode, 1) << "none of the three chosen";
    EXPECT_TRUE(built->whitePart()->isActive());
    EXPECT_FALSE(built->temperaturePart()->isActive());

    binding().setFineTunePoint(kWhiteFullScale / 2, -kWhiteFullScale / 4);
    built->whitePart()->syncFromEngine(&binding());
    ASSERT_NE(built->whitePart()->point().x, 0);
    snapshot()->grayPointSet = 1;
    click(1421, false);
    EXPECT_EQ(snapshot()->whiteBalanceMode, 0);
    EXPECT_FALSE(built->whitePart()->isActive());
    EXPECT_FALSE(built->temperaturePart()->isActive());
    EXPECT_EQ(built->whitePart()->point().x, 0);
    EXPECT_EQ(built->whitePart()->point().y, 0);
    EXPECT_EQ(snapshot()->grayPointSet, 0);
}

TEST_F(WhiteView, TheLightSourceAndTemperatureEndTheGrayPickerTheGrayPickerKeepsIt) {
    ASSERT_NO_FATAL_FAILURE(makeUsable());
    ASSERT_NO_FATAL_FAILURE(prepare());
    // The real preview view and its pane.
    FrameWindow frame;
    framework::Ref<ViewVexlorPreview> preview(ViewVexlorPreview::create(nullptr, model));
    preview->build();
    PartVexlorPreview& pane = *preview->previewPart();
    framework::Ref<PartVexlorHist> histogram(new PartVexlorHist);
    attachParts(&pane, preview.get(), histogram.get());
    // A development handed back: the pane shows an image.
    framework::Ref<framework::Object> image(toolkit::InlineRgbImage::create(Point(8, 8)));
    snapshot()->displayImage = image;
    snapshot()->analysisImage = image;
    snapshot()->zoomedExtent = RectI32{0, 0, 8, 8};
    snapshot()->imageRect = RectI32{0, 0, 8, 8};
    pane.update();
    ASSERT_TRUE(pane.hasImage());
    snapshot()->customSettings = 1;
    click(1421);
    const struct {
        int id;
        int mode;
        int tool;
    } rows[] = {{1422, 1, 0}, {1424, 2, 0}, {1423, 3, 149}};
    for (const auto& row : rows) {
        SCOPED_TRACE(row.id);
        preview->button(ViewVexlorPreview::kHand)->setState(1);  // the hand shown on
        model->performOption(149);  // the picker's image button
        ASSERT_EQ(pane.tool(), 149);
        EXPECT_EQ(preview->button(ViewVexlorPreview::kHand)->pressState(), 0) << "the hand released first";
        click(row.id);
        EXPECT_EQ(snapshot()->whiteBalanceMode, row.mode);
        EXPECT_EQ(pane.tool(), row.tool);
        EXPECT_EQ(built->temperaturePart()->isActive(), row.mode == 2);
        pane.setTool(0);
    }
    model->detachViews();
}

}  // namespace
}  // namespace converter::views::test
