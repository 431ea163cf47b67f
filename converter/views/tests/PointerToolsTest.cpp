// The preview pane's pointer tools: the tool's cursor and status text, the
// pixel readout (output position under each rotation, the colour from the
// analysis image, the markers, only the newest readout waiting in the main
// loop), the hand drag, and gray-point picks in both development modes.
// Buttons come from a scripted desktop input; the bench's worker never runs,
// so its snapshot is its request, filled here as a development would.
#include <gtest/gtest.h>
#include <windows.h>

#include "Parameter.h"
#include "RgbImage.h"
#include "ScriptedInput.h"
#include "Task.h"
#include "ThreadPreview.h"
#include "ViewsFixture.h"
#include "core/viewapi/PartVexlorWhite.h"
#include "views/PartVexlorHist.h"
#include "views/PartVexlorPreview.h"
#include "views/PartVexlorTone.h"
#include "views/PreviewController.h"
#include "views/ViewVexlorFolder.h"

namespace converter::views::test {
namespace {

// An image whose pixel (x, y) is (x, y, 77).
toolkit::RgbImage* patternImage(int w, int h) {
    toolkit::RgbImage* image = toolkit::InlineRgbImage::create(Point(w, h));
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            std::uint8_t* p = image->row(y) + 3 * x;
            p[0] = static_cast<std::uint8_t>(x), p[1] = static_cast<std::uint8_t>(y), p[2] = 77;
        }
    return image;
}

// Stands in for the white-balance part. Only resetPoint leaves a trace, counting its calls and
// keeping the last apply flag; the pick tests read these after a gray-point pick. The sync and
// redraw overrides do nothing, so model refreshes leave the counts alone.
struct FakeWhite : converter::PartVexlorWhite {
    int resets = 0;
    bool applied = false;
    void syncFromEngine() override {}
    void syncFromSnapshot(DevelopParams*) override {}
    void setActiveAndRedraw(bool, DevelopParams*) override {}
    void resetPoint(bool apply, DevelopParams*) override { ++resets, applied = apply; }
    Point point() const override { return {0, 0}; }
};

// The constructor's order matters. It builds the folder to reach its histogram part, installs the
// scripted desktop and resets the pane's shared state before attaching the pane and tone to their
// canvases. It attaches every view to the model, and only after that takes the worker's request as
// the snapshot that develop() fills.
class PointerTools : public ViewsTest {
public:
    PointerTools() : pane(new PartVexlorPreview) {
        app.registerEntity(settings.get(), Parameter::self);
        folder = framework::Ref<ViewVexlorFolder>(ViewVexlorFolder::create(nullptr, model));
        folder->setBackgroundColour(0x808080);
        folder->build();
        hist = framework::lookupAs<PartVexlorHist>(folder.get(), ViewVexlorFolder::partHist);
        // The five shown values are static storage kept between tests, so each one is set to -1 to
        // mean that no readout has been shown yet.
        for (int i = 0; i < 5; ++i) ViewVexlorFolder::shownValues()[i] = -1;
        desktop = frameworktest::installTestDesktop();
        // The shared pane state is static as well; replacing it drops flags such as
        // pointerOverImage left over from an earlier test.
        PartVexlorPreview::shared() = PartVexlorPreview::Shared();
        pane->setContainer(&place);
        pane->attachController(nullptr);
        tone->setContainer(&tonePlace);
        tone->initialise(nullptr);
        tone->layout(Rect(0, 0, 175, 175), 1);
        tone->setEditable(true, true);
        ModelVexlor::Views views;
        views.previewPart = pane.get();
        views.histogram = hist;
        views.folder = folder.get();
        views.tone = tone.get();
        views.white = &white;
        model->attachViews(views);
        snapshot = worker.readSnapshot();
        // There is a single output size, chosen by index 0, and readout positions are scaled to
        // it: canvas (20, 15) of 80 x 60 gives 20 * 4000 / 80 = 1000 and 15 * 3000 / 60 = 750.
        program.context().optionLists().outputSizes = {{4000, 3000}};
        snapshot->outputSizeIndex = 0;
    }
    ~PointerTools() override {
        // A readout task still waiting in the scheduler is removed before the views are detached,
        // so it does not stay queued after the test.
        if (PixelReadoutTask* t = pane->readoutTask()) framework::Task::Scheduler::current()->remove(t);
        model->detachViews();
        framework::Desktop::install(nullptr);
        app.unregisterEntity(settings.get());
    }

    // A development's result.  Whole-image mode by default: an 80 x 50
    // display image centred in the 100 x 60 pane (canvas = pointer - (10, 5)).
    void develop(toolkit::RgbImage* display, double zoom, int rotation, bool partial, RectI32 canvasSize,
                 RectI32 developed, RectI32 full = RectI32{0, 0, 4000, 3000}) {
        // The reference keeps the image alive while the snapshot holds it; display and analysis
        // are the same image, so a readout's colour names the developed pixel.
        framework::Ref<framework::Object> held(display);
        snapshot->displayImage = held;
        snapshot->analysisImage = held;
        snapshot->zoom = zoom;
        snapshot->rotation = rotation;
        // This flag picks the development mode: 1 for a developed area (partial), 0 for the whole
        // image.
        snapshot->regionPreview = partial ? 1 : 0;
        snapshot->zoomedExtent = canvasSize;
        snapshot->previewRect = developed;
        snapshot->imageRect = full;
        snapshot->paneRect = RectI32{0, 0, 100, 60};
        snapshot->centreX = snapshot->centreY = 0.5f;
        // The pane takes the new development from the snapshot here; every readout or pick in a
        // test depends on this call.
        pane->update();
        tone->setEditable(true, true);  // the model's refresh finds no tone controls on
    }
    void developWhole(int rotation = 0) {
        framework::Ref<toolkit::RgbImage> image(patternImage(80, 50));
        develop(image.get(), 0.02, rotation, false, RectI32{0, 0, 80, 60}, RectI32{0, 0, 80, 60});
    }
    // The developed area (900, 700)-(1100, 850) of a 2000 x 1500 canvas at
    // zoom 0.5, the view at (950, 720).
    void developPartial() {
        framework::Ref<toolkit::RgbImage> image(patternImage(200, 150));
        // The region is 200 x 150, the same size as the pattern image, so developed-area
        // coordinates equal pattern colours.
        snapshot->regionRect = RectI32{900, 700, 1100, 850};
        for (int& m : snapshot->visibleMargins) m = 20;
        develop(image.get(), 0.5, 0, true, RectI32{0, 0, 2000, 1500}, RectI32{0, 0, 200, 150});
        ASSERT_EQ(pane->position(), Point(950, 720));
    }
    PreviewController& controller() { return *pane->previewController(); }
    frameworktest::ScriptedInputState& input() { return *desktop->scripted(); }
    // One scheduler step delivers the waiting readout, filling the shown values and moving the
    // histogram and tone markers.
    void runLoop() { framework::Task::Scheduler::current()->step(); }
    bool waiting(PixelReadoutTask* t) { return framework::Task::Scheduler::current()->holds(t); }
    // The shown values are in the order x, y, red, green, blue, as the readout tests expect.
    std::vector<int> shown() { return std::vector<int>(ViewVexlorFolder::shownValues(), ViewVexlorFolder::shownValues() + 5); }

    framework::Ref<Parameter> settings{new Parameter("Software\\QvrTests\\PointerToolsUnused\\")};
    FrameWindow frame;
    framework::Ref<ViewVexlorFolder> folder;
    PartVexlorHist* hist = nullptr;
    frameworktest::TestDesktop* desktop = nullptr;
    frameworktest::DibCanvas canvas{100, 60};
    ScreenContainer place{Point(100, 60), canvas.dc()};
    frameworktest::DibCanvas toneCanvas{175, 175};
    ScreenContainer tonePlace{Point(175, 175), toneCanvas.dc()};
    framework::Ref<PartVexlorPreview> pane;
    framework::Ref<PartVexlorTone> tone{new PartVexlorTone};
    FakeWhite white;
    DevelopParams* snapshot = nullptr;
};

// Each case gives the tool code, customSettings, grayPointSet, the cursor resource expected (0 for
// none) and the status text expected. The status is set to 4242 first, so an expected 0 shows that
// setTool replaced it. With code 149 and picker on, a set gray point changes the cursor from 172
// to 173.
TEST_F(PointerTools, SetToolChoosesCursorAndStatus) {
    const struct {
        int code;
        bool picker, grayPoint;
        int cursor, status;
    } cases[] = {
        {160, false, false, 171, 0}, {167, true, false, 171, 0},   {149, true, false, 172, 1350},
        {149, true, true, 173, 1350}, {149, false, false, 0, 0},   {0, true, false, 0, 1348},
        {0, false, false, 0, 0},     {158, true, true, 0, 1348},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.code);
        snapshot->customSettings = c.picker ? 1 : 0;
        snapshot->whiteBalanceMode = 3;
        snapshot->grayPointSet = c.grayPoint ? 1 : 0;
        model->setStatusText(4242);
        pane->setTool(c.code);
        // The status text is checked only after the pending UI-thread calls have run.
        UiThreadCalls::runPending();
        EXPECT_EQ(pane->tool(), c.code);
        EXPECT_EQ(model->statusText(), c.status);
        framework::Cursor* cursor = controller().event()->cursor();
        if (!c.cursor) {
            EXPECT_EQ(cursor, nullptr);
            continue;
        }
        ASSERT_NE(cursor, nullptr);
        // With LR_SHARED, loading the same resource again returns the same handle, so comparing
        // handles checks which cursor resource the tool chose.
        EXPECT_EQ(cursor->handle(), LoadImageA(GetModuleHandleA(nullptr), MAKEINTRESOURCEA(c.cursor), IMAGE_CURSOR, 0,
                                               0, LR_DEFAULTSIZE | LR_SHARED));
    }
}

// Rotation 2 mirrors both axes: canvas (20, 15) goes to (4000 - 1000, 3000 - 750) = (3000, 2250).
// Canvas (1, 1) maps to (50, 50) before rotation, which gives (3950, 2950).
TEST_F(PointerTools, TheReadoutGivesOutputPositionsUnderEachRotation) {
    // Output 4000 x 3000, canvas 80 x 60; pointer (30, 20) is canvas (20, 15)
    // and pointer (11, 6) canvas (1, 1).
    const struct {
        int rotation;
        Point pointer, output;
    } cases[] = {
        {0, {30, 20}, {1000, 750}}, {1, {30, 20}, {750, 2000}}, {2, {30, 20}, {3000, 2250}},
        {3, {30, 20}, {3250, 1000}}, {2, {11, 6}, {3950, 2950}}, {1, {11, 6}, {50, 2950}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.rotation);
        developWhole(c.rotation);
        PixelReadoutTask* before = pane->readoutTask();
        pane->trackImagePoint(c.pointer);
        PixelReadoutTask* t = pane->readoutTask();
        // The pointer to the earlier task is compared so that each case checks a fresh readout,
        // not the previous rotation's task.
        ASSERT_NE(t, before);
        ASSERT_NE(t, nullptr);
        EXPECT_EQ(Point(t->x(), t->y()), c.output);
    }
    // Rotation 0: the colour is the analysis image's at the developed point.
    developWhole(0);
    pane->trackImagePoint(Point(30, 20));
    PixelReadoutTask* t = pane->readoutTask();
    // Pattern pixel (20, 15) has the colour (20, 15, 77), so the colour confirms that canvas (20,
    // 15) was read unrotated.
    EXPECT_EQ((std::vector<int>{t->red(), t->green(), t->blue()}), (std::vector<int>{20, 15, 77}));
    runLoop();
    EXPECT_EQ(shown(), (std::vector<int>{1000, 750, 20, 15, 77}));
    // The histogram marker is the luminance scaled onto 161 columns plus one, which skips the
    // frame's left edge; the tone marker scales onto 154 with no offset.
    EXPECT_EQ(hist->marker(), (161 * PartVexlorHist::luminance(20, 15, 77)) / 256 + 1);
    EXPECT_EQ(tone->marker(), (154 * PartVexlorHist::luminance(20, 15, 77)) / 256);
    EXPECT_TRUE(controller().readoutShown());
}

TEST_F(PointerTools, TheBorderOfASmallImageClearsTheMarkersAndKeepsTheReadout) {
    developWhole();
    controller().mouseMove(Point(30, 20));
    runLoop();
    ASSERT_GE(hist->marker(), 0);
    ASSERT_GE(tone->marker(), 0);
    PixelReadoutTask* shownTask = pane->readoutTask();
    controller().mouseMove(Point(5, 5));  // canvas (-5, 0): the grey border
    EXPECT_FALSE(PartVexlorPreview::shared().pointerOverImage);
    EXPECT_EQ(hist->marker(), -1);
    EXPECT_EQ(tone->marker(), -1);
    EXPECT_FALSE(controller().readoutShown());
    EXPECT_EQ(pane->readoutTask(), shownTask) << "no new readout";
    EXPECT_EQ(shown(), (std::vector<int>{1000, 750, 20, 15, 77}));
}

// The first task is held by a reference, so it can still be checked after newer moves replace it
// in the pane.
TEST_F(PointerTools, FastMovesLeaveOnlyTheNewestReadoutWaiting) {
    developWhole();
    controller().mouseMove(Point(30, 20));
    framework::Ref<PixelReadoutTask> first(pane->readoutTask());
    controller().mouseMove(Point(31, 20));
    controller().mouseMove(Point(32, 20));
    EXPECT_FALSE(waiting(first.get()));
    EXPECT_TRUE(waiting(pane->readoutTask()));
    runLoop();
    EXPECT_FALSE(waiting(pane->readoutTask()));
    // The red value equals the canvas x, so pointer 32 gives 32 - 10 = 22, which shows the last
    // move won.
    EXPECT_EQ(shown()[2], 22) << "the last move's colour";
}

TEST_F(PointerTools, PartialModeReadsTheDevelopedAreaAndTheHandKeepsTheToneMarkerOff) {
    developPartial();
    pane->setTool(PartVexlorPreview::kToolHand);
    // A tone marker is set first, so the -1 at the end shows that the hand tool's readout took the
    // tone marker away.
    tone->showLevelMarker(200, 200, 200);
    // Pointer (10, 20): canvas (960, 740), full image (1920, 1480), which is
    // (960, 740) at zoom 0.5, (60, 40) in the developed area.
    pane->trackImagePoint(Point(10, 20));
    PixelReadoutTask* t = pane->readoutTask();
    ASSERT_NE(t, nullptr);
    EXPECT_EQ((std::vector<int>{t->x(), t->y(), t->red(), t->green(), t->blue()}),
              (std::vector<int>{1920, 1480, 60, 40, 77}));
    runLoop();
    EXPECT_GE(hist->marker(), 0);
    EXPECT_EQ(tone->marker(), -1);
}

// The view origin is (950, 720), so the press at (50, 30) anchors at (1000, 750). Moving the
// pointer 5 left shifts the view 5 right, to 955, and 35 more brings it to 990. No development is
// requested until the first move after the release.
TEST_F(PointerTools, AHandDragDevelopsNothingUntilTheMoveAfterTheRelease) {
    developPartial();
    pane->setTool(PartVexlorPreview::kToolHand);
    const int before = pane->requests();
    // The scripted desktop reports the left button as held; the controller reads the button state
    // from it as well as from the mouseDown call.
    input().press(VK_LBUTTON);
    controller().mouseDown(Point(50, 30));
    EXPECT_EQ(controller().anchor(), Point(1000, 750));
    controller().mouseMove(Point(45, 30));
    EXPECT_EQ(pane->position(), Point(955, 720));
    controller().mouseMove(Point(10, 30));  // 35 further: out of the developed area's margins
    EXPECT_EQ(pane->position(), Point(990, 720));
    EXPECT_EQ(pane->requests(), before);
    input().releaseKey(VK_LBUTTON);
    controller().mouseMove(Point(10, 30));
    EXPECT_EQ(pane->requests(), before + 1);
    EXPECT_FALSE(controller().pressed());
    controller().mouseMove(Point(0, 30));
    EXPECT_EQ(pane->position(), Point(990, 720)) << "no drag without a press";
}

TEST_F(PointerTools, WholeImagePicksOutsideAreIgnoredInsideStoredWithOneRequest) {
    developWhole();
    snapshot->customSettings = 1;
    pane->setTool(PartVexlorPreview::kToolGrayPicker);
    const int before = pane->requests();
    input().press(VK_LBUTTON);
    // Pointer (5, 5) is canvas (-5, 0), in the grey border outside the image, so nothing is picked
    // and nothing is requested.
    controller().mouseDown(Point(5, 5));
    EXPECT_EQ(snapshot->pickRequest, 0);
    EXPECT_EQ(pane->requests(), before);
    controller().mouseDown(Point(30, 20));  // developed (20, 15); 60 / (0.02 x 60) full pixels each
    EXPECT_EQ(Point(snapshot->pickX, snapshot->pickY), Point(1000, 750));
    EXPECT_EQ(snapshot->grayPointSet, 1);
    EXPECT_EQ(snapshot->pickRequest, 1);
    EXPECT_EQ(white.resets, 1);
    EXPECT_TRUE(white.applied);
    EXPECT_EQ(pane->requests(), before + 1);
    input().releaseKey(VK_LBUTTON);
}

TEST_F(PointerTools, PartialPicksAreStoredAsComputed) {
    developPartial();
    snapshot->customSettings = 1;
    pane->setTool(PartVexlorPreview::kToolGrayPicker);
    // A partial pick maps through the same steps as the readout: pointer (10, 20) gives full-image
    // (1920, 1480).
    pane->pickGrayPoint(Point(10, 20));
    EXPECT_EQ(Point(snapshot->pickX, snapshot->pickY), Point(1920, 1480));
    EXPECT_EQ(snapshot->pickRequest, 1);
    // Without custom settings nothing is picked.
    snapshot->customSettings = 0;
    // pickX is zeroed first, so the unchanged 0 afterwards shows that no pick was written.
    snapshot->pickX = 0;
    pane->pickGrayPoint(Point(10, 20));
    EXPECT_EQ(snapshot->pickX, 0);
}

// A zero canvas width or a zero developed height each blocks both the readout and the pick, and no
// development is requested.
TEST_F(PointerTools, ZeroSizesGiveNoReadoutAndNoPick) {
    const struct {
        const char* what;
        RectI32 canvas, developed;
    } cases[] = {
        {"canvas", {0, 0, 0, 60}, {0, 0, 80, 60}},
        {"developed size", {0, 0, 80, 60}, {0, 0, 80, 0}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        framework::Ref<toolkit::RgbImage> image(patternImage(80, 50));
        develop(image.get(), 0.02, 0, false, c.canvas, c.developed);
        snapshot->customSettings = 1;
        pane->setTool(PartVexlorPreview::kToolGrayPicker);
        const int before = pane->requests();
        pane->trackImagePoint(Point(30, 20));
        pane->pickGrayPoint(Point(30, 20));
        EXPECT_EQ(pane->readoutTask(), nullptr);
        EXPECT_EQ(pane->requests(), before);
    }
    // Partial mode with no full size.
    framework::Ref<toolkit::RgbImage> image(patternImage(80, 50));
    // In partial mode, an empty full-image rectangle alone is enough to stop the readout.
    develop(image.get(), 0.5, 0, true, RectI32{0, 0, 80, 60}, RectI32{0, 0, 80, 60}, RectI32{0, 0, 0, 0});
    pane->trackImagePoint(Point(30, 20));
    EXPECT_EQ(pane->readoutTask(), nullptr);
}

}  // namespace
}  // namespace converter::views::test
