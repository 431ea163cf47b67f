// The preview view: the square it keeps, its parts' places (the buttons by
// the system's scroll-bar width), the zoom text, which buttons and scroll
// bars each mask enables, the presses of the push buttons and the hand, the
// markers cleared over the caption, and the root's preview with the settings
// area cut out of its ground and pointer area.  (The commands during a
// conversion: PreviewWorkerTest.cpp.)
// The view is built on the core's model with the fake development library;
// its pixels come from a DIB section, the pointer's button from the test
// desktop's scripted input.
#include <gtest/gtest.h>
#include <windows.h>

#include <functional>
#include <string>
#include <thread>

#include "CommandTable.h"
#include "Failure.h"
#include "MultiLineLabel.h"
#include "PseudoButton.h"
#include "RgbImage.h"
#include "SettingsViewsFixture.h"
#include "ThreadPreview.h"
#include "WinEdgeWidgetWrapper.h"
#include "views/PartVexlorHist.h"
#include "views/PartVexlorPreview.h"
#include "views/PartVexlorTone.h"
#include "views/ViewVexlorPreview.h"
#include "views/ViewVexlorRoot.h"

namespace converter::views::test {
namespace {

constexpr int kSide = 480;

// An image of one colour.
toolkit::RgbImage* plainImage(int w, int h, std::uint8_t value) {
    toolkit::RgbImage* image = toolkit::InlineRgbImage::create(Point(w, h));
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < 3 * w; ++x) image->row(y)[x] = value;
    return image;
}

class PreviewView : public PartsBench {
public:
    PreviewView() : canvas(kSide, kSide, 0x00FF00), measuring(1, 1), place(Point(kSide, kSide), measuring.dc()) {
        PartVexlorPreview::shared() = PartVexlorPreview::Shared();
        built = framework::Ref<ViewVexlorPreview>(ViewVexlorPreview::create(nullptr, model));
        built->setBackgroundColour(kGround);
        built->build();
        built->setContainer(&place);
        ModelVexlor::Views views;
        views.preview = built.get();
        views.previewPart = built->previewPart();
        views.histogram = hist.get();
        model->attachViews(views);
        hist->setContainer(&histPlace);
        snapshot()->paneRect = RectI32{0, 0, 420, 420};
    }
    ~PreviewView() override { model->detachViews(); }

    PartVexlorPreview& pane() { return *built->previewPart(); }
    toolkit::PseudoButton* button(int id) { return built->button(id); }
    bool enabled(int id) { return button(id)->isEnabled() != 0; }
    // The view laid out final at 300 x 500 (a 500 square).
    void layOut(const Rect& r = Rect(0, 0, 300, 500)) { built->layout(r, 1); }
    // Where `c` lies in the view: its bounds moved by its containers' origin.
    static framework::Rectangle placed(framework::VisualComponent* c) {
        const framework::Rectangle r = c->bounds();
        return c->container() ? r.translated(c->container()->origin()) : r;
    }
    std::string zoomText() { return built->zoomLabel()->textLabel().text(); }

    // A development's result of `w` x `h` on a canvas of `canvasW` x
    // `canvasH`: whole-image mode, centred.
    void develop(int w, int h, int canvasW, int canvasH, double zoom) {
        framework::Ref<framework::Object> held(plainImage(w, h, 200));
        snapshot()->displayImage = held;
        snapshot()->analysisImage = held;
        snapshot()->zoom = zoom;
        snapshot()->rotation = 0;
        snapshot()->regionPreview = 0;
        snapshot()->zoomedExtent = RectI32{0, 0, canvasW, canvasH};
        snapshot()->imageRect = RectI32{0, 0, 4000, 3000};
        snapshot()->centreX = snapshot()->centreY = 0.5f;
        pane().update();
    }
    HWND paneWindow() {
        auto* native = dynamic_cast<framework::WinHwnd*>(built->previewWrapper());
        return native ? native->handle() : nullptr;
    }
    // Whether the pane window's bar is usable: the bar and its first arrow
    // (which EnableScrollBar greys) available.
    bool barEnabled(LONG which) {
        SCROLLBARINFO info{};
        info.cbSize = sizeof info;
        if (!GetScrollBarInfo(paneWindow(), which, &info)) return false;
        return ((info.rgstate[0] | info.rgstate[1]) & STATE_SYSTEM_UNAVAILABLE) == 0;
    }
    // A press on `id` at `at` (the button's coordinates), released after the
    // scripted input was read a few times with the pointer at `release`.
    void press(int id, Point at, Point release) {
        toolkit::PseudoButton* b = button(id);
        auto* controller = dynamic_cast<framework::Controller*>(b->controller());
        ASSERT_NE(controller, nullptr);
        const Point origin = b->container()->origin();
        frameworktest::ScriptedInputState& input = *desktop->scripted();
        input.pointer = at + origin;
        input.readings = 0;
        input.script = [release, origin](frameworktest::ScriptedInputState& s, int reading) {
            if (reading == 4) s.pointer = release + origin;
            if (reading >= 6) s.releaseKey(VK_LBUTTON);
        };
        buttonDown(true);
        controller->mouseDown(at);
        input.script = nullptr;
        buttonDown(false);
    }
    Point centreOf(int id) {
        const Rect r = button(id)->bounds();
        return Point((r.left + r.right) / 2, (r.top + r.bottom) / 2);
    }

    FrameWindow frame;  // the parent of the pane's native window
    frameworktest::DibCanvas canvas;
    frameworktest::DibCanvas measuring;  // layouts measure here: measuring leaves clips behind
    ScreenContainer place;
    frameworktest::DibCanvas histCanvas{170, 60};
    ScreenContainer histPlace{Point(170, 60), histCanvas.dc()};
    framework::Ref<PartVexlorHist> hist{new PartVexlorHist};
    framework::Ref<ViewVexlorPreview> built;
};

TEST_F(PreviewView, FinalLayoutsMakeASquareOfAtLeast420) {
    EXPECT_EQ(built->framedRect(), Rect(0, 0, 0, 0));
    const struct {
        Rect request;
        Rect square;
    } cases[] = {
        {Rect(0, 0, 300, 500), Rect(0, 0, 500, 500)},
        {Rect(0, 0, 300, 300), Rect(0, 0, 420, 420)},
        {Rect(10, 20, 610, 520), Rect(10, 20, 610, 620)},
    };
    for (const auto& c : cases) {
        built->layout(c.request, 1);
        EXPECT_EQ(built->framedRect(), c.square) << c.request.width() << " x " << c.request.height();
    }
    const Rect pane = built->previewPart()->bounds();
    built->layout(Rect(0, 0, 900, 900), 0);
    EXPECT_EQ(built->framedRect(), Rect(10, 20, 610, 620)) << "not final: nothing";
    EXPECT_EQ(built->previewPart()->bounds(), pane);
}

TEST_F(PreviewView, TheButtonsAndThePaneLieBySystemMetrics) {
    layOut(Rect(0, 0, 468, 468));
    const int v = GetSystemMetrics(SM_CXVSCROLL), h = GetSystemMetrics(SM_CYHSCROLL);
    const struct {
        int id, fromRight;
    } rows[] = {{169, 142}, {168, 118}, {166, 88}, {170, 64}, {167, 40}};
    for (const auto& row : rows) {
        SCOPED_TRACE(row.id);
        ASSERT_NE(button(row.id), nullptr);
        EXPECT_EQ(button(row.id)->commandId(), row.id);
        EXPECT_EQ(placed(button(row.id)), Rect(468 - v - row.fromRight, 0, 468 - v - row.fromRight + 23, 23));
        EXPECT_FALSE(enabled(row.id)) << "disabled once built";
    }
    // The frame at (2, 29): the pane inside its one-pixel border and the bars.
    auto* wrapper = dynamic_cast<framework::WinEdgeWidgetWrapper*>(built->previewWrapper());
    ASSERT_NE(wrapper, nullptr);
    EXPECT_TRUE(wrapper->hasHorzBar());
    EXPECT_TRUE(wrapper->hasVertBar());
    EXPECT_EQ(placed(wrapper), Rect(3, 30, 3 + 420 + v, 30 + 420 + h));
    EXPECT_EQ(built->previewPart()->bounds().width(), 420);
    EXPECT_EQ(built->previewPart()->bounds().height(), 420);
    EXPECT_EQ(built->lookup(ViewVexlorPreview::self), static_cast<void*>(built.get()));
    EXPECT_EQ(built->lookup(ViewVexlorPreview::partPreview), static_cast<void*>(built->previewPart()));
    EXPECT_EQ(built->lookup(ViewVexlorPreview::handButton), static_cast<void*>(button(167)));
    EXPECT_EQ(built->previewPart()->owner(), static_cast<framework::Object*>(built.get()));
}

TEST_F(PreviewView, DrawnTheCaptionTheButtonsTheGroundAndTheFrame) {
    layOut(Rect(0, 0, 468, 468));
    canvas.clear(0x00FF00);
    FixedFontGC gc(canvas.dc());
    EXPECT_TRUE(built->drawBackground(gc));
    built->draw(gc);
    EXPECT_EQ(canvas.pixel(2, 29), 0xA0A0A0u) << "the frame's corner";
    EXPECT_EQ(canvas.pixel(1, 40), kGround);
    EXPECT_EQ(canvas.pixel(467, 467), kGround) << "the ground to the square's corner";
    EXPECT_GT(canvas.countOther(4, 4, 4 + 13 * 7, 4 + 13, kGround), 0) << "the caption";
    const Rect hand = placed(button(167));
    EXPECT_GT(canvas.countOther(hand.left, hand.top, hand.right, hand.bottom, kGround), 0) << "the hand's picture";
}

TEST_F(PreviewView, TheZoomTextIsAPercentInParenthesesPaddedTo15) {
    EXPECT_EQ(zoomText(), std::string(16, ' ')) << "blank once built";
    const struct {
        double zoom;
        const char* text;
    } cases[] = {{8.0, "( 800% )       "}, {2.0 / 3.0, "( 66.7% )      "}, {1.0 / 12, "( 8.33% )      "},
                 {0.0, "                "}};
    for (const auto& c : cases) {
        built->setZoomText(c.zoom);
        EXPECT_EQ(zoomText(), c.text) << c.zoom;
    }
}

TEST_F(PreviewView, EachMaskEnablesTheButtonsAndBarsThePaneAllows) {
    layOut(Rect(0, 0, 468, 468));
    ASSERT_NE(paneWindow(), nullptr);
    // 540 x 300 at 1/2 in a 420 square: scrolls by 120 across, not down.
    develop(540, 300, 540, 300, 0.5);
    ASSERT_FALSE(pane().fits());
    ASSERT_EQ(pane().range(), Point(120, 0));
    EXPECT_EQ(zoomText(), "( 50% )        ") << "the development's zoom";

    const struct {
        int mask;
        bool rotate, zoom, hand, horizontal;
    } cases[] = {
        {7, true, true, true, true},
        {3, true, true, false, false},
        {0, false, false, false, false},
        {4, false, false, true, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.mask);
        built->updateButtons(c.mask);
        EXPECT_EQ(enabled(169), c.rotate);
        EXPECT_EQ(enabled(168), c.rotate);
        EXPECT_EQ(enabled(166), c.zoom);
        EXPECT_EQ(enabled(170), c.zoom);
        EXPECT_EQ(enabled(167), c.hand);
        EXPECT_EQ(barEnabled(OBJID_HSCROLL), c.horizontal);
        EXPECT_FALSE(barEnabled(OBJID_VSCROLL)) << "no range down";
    }

    // Without an image only nothing is allowed.
    pane().clearImageFlag();
    built->updateButtons(7);
    for (int id : {166, 167, 168, 169, 170}) EXPECT_FALSE(enabled(id)) << id;
    EXPECT_FALSE(barEnabled(OBJID_HSCROLL));
}

// A pane that loses its picture takes the picture's zoom text and histogram
// with it: through a development that leaves none, and through the buttons'
// refresh at the end of a conversion, which took the picture away before.
TEST_F(PreviewView, APaneWithoutAPictureShowsNoZoomAndNoHistogram) {
    layOut(Rect(0, 0, 468, 468));
    const struct {
        const char* how;
        std::function<void(PreviewView&)> drop;
    } ways[] = {
        {"an update without a picture",
         [](PreviewView& t) {
             t.snapshot()->displayImage.release();
             t.snapshot()->analysisImage.release();
             t.pane().update();
         }},
        {"the end of a run",
         [](PreviewView& t) {
             t.pane().clearImageFlag();
             t.built->updateButtons(7);
         }},
    };
    for (const auto& w : ways) {
        SCOPED_TRACE(w.how);
        develop(540, 300, 540, 300, 0.5);
        ASSERT_EQ(zoomText(), "( 50% )        ");
        ASSERT_EQ(hist->mode(), PartVexlorHist::kHistogram);
        w.drop(*this);
        EXPECT_FALSE(pane().hasImage());
        EXPECT_EQ(zoomText(), std::string(16, ' '));
        EXPECT_EQ(hist->mode(), PartVexlorHist::kScaleText);
        for (int id : {166, 167, 168, 169, 170}) EXPECT_FALSE(enabled(id)) << id;
    }
}

TEST_F(PreviewView, AWorkersZoomTextAndButtonsWaitForTheUserInterfaceThread) {
    layOut(Rect(0, 0, 468, 468));
    develop(540, 300, 540, 300, 0.5);
    ASSERT_TRUE(enabled(169));
    std::thread worker([this] {
        built->setZoomText(8.0);
        built->updateButtons(0);
    });
    worker.join();
    EXPECT_EQ(zoomText(), "( 50% )        ") << "nothing changed on the worker's thread";
    EXPECT_TRUE(enabled(169));
    UiThreadCalls::runPending();
    EXPECT_EQ(zoomText(), "( 800% )       ");
    EXPECT_FALSE(enabled(169));
}

TEST_F(PreviewView, PressesOfThePushButtons) {
    layOut(Rect(0, 0, 468, 468));
    develop(540, 300, 540, 300, 0.5);
    built->updateButtons(7);
    const Point away(-200, 300);

    // Disabled: no pressed look, no command.
    button(166)->setEnabled(0, 1);
    const int requests = pane().requests();
    ASSERT_NO_FATAL_FAILURE(press(166, centreOf(166), centreOf(166)));
    EXPECT_EQ(button(166)->pressState(), 0);
    EXPECT_EQ(pane().requests(), requests);
    EXPECT_DOUBLE_EQ(pane().zoom(), 0.5);

    // Released far off the button: the command runs all the same.
    ASSERT_NO_FATAL_FAILURE(press(169, centreOf(169), away));
    EXPECT_EQ(pane().rotation(), 1) << "a quarter turn clockwise";
    EXPECT_EQ(button(169)->pressState(), 0) << "shown released";
    ASSERT_NO_FATAL_FAILURE(press(168, centreOf(168), centreOf(168)));
    EXPECT_EQ(pane().rotation(), 0);
    EXPECT_FALSE(enabled(167)) << "a rotation waits for its development";

    develop(540, 300, 540, 300, 0.5);
    ASSERT_NO_FATAL_FAILURE(press(170, centreOf(170), centreOf(170)));
    EXPECT_DOUBLE_EQ(pane().zoom(), 1.0 / 3);
}

TEST_F(PreviewView, TheHandTogglesItsToolAndAnotherButtonReleasesIt) {
    layOut(Rect(0, 0, 468, 468));
    develop(540, 300, 540, 300, 0.5);
    ASSERT_TRUE(enabled(167));
    auto cursorShown = [this]() -> HANDLE {
        framework::Cursor* cursor = pane().previewController()->event()->cursor();
        return cursor ? cursor->handle() : nullptr;
    };
    const HANDLE hand = LoadImageA(GetModuleHandleA(nullptr), MAKEINTRESOURCEA(171), IMAGE_CURSOR, 0, 0,
                                   LR_DEFAULTSIZE | LR_SHARED);

    ASSERT_NO_FATAL_FAILURE(press(167, centreOf(167), Point(-50, -50)));
    EXPECT_EQ(pane().tool(), 160);
    EXPECT_EQ(cursorShown(), hand);
    EXPECT_EQ(button(167)->pressState(), 1) << "pressed while the hand is on";
    ASSERT_NO_FATAL_FAILURE(press(167, centreOf(167), centreOf(167)));
    EXPECT_EQ(pane().tool(), 0);
    EXPECT_EQ(cursorShown(), nullptr);
    EXPECT_EQ(button(167)->pressState(), 0);

    ASSERT_NO_FATAL_FAILURE(press(167, centreOf(167), centreOf(167)));
    ASSERT_EQ(pane().tool(), 160);
    ASSERT_NO_FATAL_FAILURE(press(166, centreOf(166), centreOf(166)));
    EXPECT_EQ(pane().tool(), 0);
    EXPECT_EQ(button(167)->pressState(), 0) << "the hand shown released";
    EXPECT_DOUBLE_EQ(pane().zoom(), 2.0 / 3);
}

TEST_F(PreviewView, ACommandThatFailsIsReportedAndTheButtonsAreReleased) {
    layOut(Rect(0, 0, 468, 468));
    develop(540, 300, 540, 300, 0.5);
    button(167)->setState(1);
    struct Failing : framework::SimpleCommand {
        int action(framework::Object*) override { throw static_cast<int>(framework::kDiskFull); }
    };
    framework::Ref<Failing> failing(new Failing);
    model->commandTable()->add(169, failing.get());
    ASSERT_NO_FATAL_FAILURE(press(169, centreOf(169), centreOf(169)));
    EXPECT_EQ(button(169)->pressState(), 0);
    EXPECT_EQ(button(167)->pressState(), 0);
    EXPECT_EQ(boxes.shown().size(), 1u) << "the code reported";
}

TEST_F(PreviewView, CommandsFindThePaneThroughTheSendersView) {
    EXPECT_EQ(ViewVexlorPreview::previewPartFor(button(166)), built->previewPart());
    EXPECT_EQ(ViewVexlorPreview::previewPartFor(nullptr), nullptr);
    framework::Ref<toolkit::PseudoButton> loose(toolkit::PseudoButton::create(166, nullptr, nullptr, nullptr));
    EXPECT_EQ(ViewVexlorPreview::previewPartFor(loose.get()), nullptr) << "outside any view";
    // The five in the model's table, in their order: the newest is 167.
    framework::CommandTable* table = model->commandTable();
    for (int id : {166, 167, 168, 169, 170})
        EXPECT_NE(dynamic_cast<PreviewCommand*>(table->find(id)), nullptr) << id;
}

TEST_F(PreviewView, AMoveOverTheCaptionClearsBothMarkers) {
    framework::Ref<PartVexlorTone> tone(new PartVexlorTone);
    frameworktest::DibCanvas toneCanvas(175, 175);
    ScreenContainer tonePlace(Point(175, 175), toneCanvas.dc());
    tone->setContainer(&tonePlace);
    tone->initialise(nullptr);
    tone->layout(Rect(0, 0, 175, 175), 1);
    tone->setEditable(true, true);
    ModelVexlor::Views views;
    views.preview = built.get();
    views.previewPart = built->previewPart();
    views.histogram = hist.get();
    views.tone = tone.get();
    model->attachViews(views);

    for (PartVexlorCheckPreviewArea* area : {built->captionGroup(), built->mainGroup()}) {
        tone->showLevelMarker(200, 200, 200);
        hist->showLevelMarker(200, 200, 200);
        ASSERT_GE(tone->marker(), 0);
        ASSERT_GE(hist->marker(), 0);
        auto* controller = framework::lookupAs<framework::Controller>(area, framework::VisualComponent::waitingController);
        ASSERT_EQ(controller, static_cast<framework::Controller*>(area->controller()));
        EXPECT_EQ(area->lookup(PartVexlorCheckPreviewArea::self), static_cast<void*>(area));
        controller->mouseMove(Point(10, 10));
        EXPECT_EQ(tone->marker(), -1);
        EXPECT_EQ(hist->marker(), -1);
    }
    model->detachViews();
}

// The root with its preview, drawn at a main group of 904 x 659.
class RootPreview : public ViewsTest {
public:
    RootPreview() : measuring(1, 1), place(Point(904, 659), measuring.dc()) {
        model->setWindow(frame.window.get());  // the settings panel's controls' window
        root = framework::Ref<ViewVexlorRoot>(ViewVexlorRoot::create(nullptr, model));
        root->setContainer(&place);
        root->build();
        root->setBounds(Rect(0, 0, 904, 659), 1);
    }
    ~RootPreview() override { root->closeViews(); }
    FrameWindow frame;
    frameworktest::DibCanvas measuring;
    ScreenContainer place;
    framework::Ref<ViewVexlorRoot> root;
};

TEST_F(RootPreview, ThePreviewsSquareLeavesTheSettingsPanelItsGroundAndItsPointer) {
    ASSERT_NE(root->preview(), nullptr);
    ASSERT_NE(root->settingView(), nullptr);
    EXPECT_EQ(root->preview()->framedRect(), Rect(0, 0, 468, 468)) << "20 pixels past the panel's edge";
    EXPECT_EQ(root->settingArea(), Rect(456, 37, 896, 600));
    // The preview in a colour of its own shows where it paints its ground.
    root->preview()->setBackgroundColour(0x0000FF);
    frameworktest::DibCanvas canvas(904, 659, 0x00FF00);
    FixedFontGC gc(canvas.dc());
    EXPECT_TRUE(root->paint(gc));
    const std::uint32_t face = frameworktest::systemColour(COLOR_BTNFACE);
    EXPECT_EQ(canvas.pixel(300, 20), 0x0000FFu) << "the preview's own ground";
    EXPECT_EQ(canvas.pixel(470, 20), 0x0000FFu) << "its square above the panel";
    EXPECT_EQ(canvas.pixel(457, 300), face) << "the panel's ground where the square reaches into it";
    EXPECT_EQ(canvas.pixel(475, 475), face);
    // The clip is the paint's again: the children draw after the ground.
    root->draw(gc);
    EXPECT_EQ(canvas.pixel(10, 37), 0xA0A0A0u) << "the pane's frame";

    // The pointer there is the panel's (the preview's wrapper ends at its
    // area, 8 pixels before the panel); over the caption bar the preview's.
    auto inPreview = [](framework::ComponentInterface* hit) {
        auto* c = dynamic_cast<framework::VisualComponent*>(hit);
        return c && c->container() && c->container()->lookup(ViewVexlorPreview::self) != nullptr;
    };
    EXPECT_FALSE(inPreview(root->hitTest(Point(457, 300))));
    EXPECT_FALSE(inPreview(root->hitTest(Point(470, 300))));
    EXPECT_TRUE(inPreview(root->hitTest(Point(200, 15))));
}

}  // namespace
}  // namespace converter::views::test
