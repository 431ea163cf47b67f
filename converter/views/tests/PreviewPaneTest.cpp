// The preview pane: the zoom steps, rotation and the centre, the image drawn
// from the worker's result (centred, and from the developed area in partial
// mode under each rotation), the scroll bookkeeping that decides when to ask
// for a new development, and the histogram feed.  The bench's worker never
// runs: its snapshot is its request, which the tests fill as a development
// would.
#include <gtest/gtest.h>
#include <windows.h>

#include "BindingFixture.h"
#include "RgbImage.h"
#include "ViewsFixture.h"
#include "views/PartVexlorHist.h"
#include "views/PartVexlorPreview.h"

namespace converter::views::test {
namespace {

using frameworktest::DibCanvas;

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

class PreviewPane : public ViewsTest {
public:
    PreviewPane() : canvas(100, 60, 0x00FF00), place(Point(100, 60), canvas.dc()), pane(new PartVexlorPreview) {
        PartVexlorPreview::shared() = PartVexlorPreview::Shared();
        hist->setContainer(&histPlace);
        pane->setContainer(&place);
        ModelVexlor::Views views;
        views.previewPart = pane.get();
        views.histogram = hist.get();
        model->attachViews(views);
        snapshot = worker.readSnapshot();
    }
    ~PreviewPane() override { model->detachViews(); }

    // A development's result: the display image, the full size, the zoomed
    // canvas, the mode, the zoom and rotation.
    void develop(toolkit::RgbImage* display, double zoom, int rotation, bool partial, RectI32 canvasSize,
                 RectI32 full = RectI32{0, 0, 4000, 3000}) {
        framework::Ref<framework::Object> held(display);
        snapshot->displayImage = held;
        snapshot->analysisImage = held;
        snapshot->zoom = zoom;
        snapshot->rotation = rotation;
        snapshot->regionPreview = partial ? 1 : 0;
        snapshot->zoomedExtent = canvasSize;
        snapshot->imageRect = full;
        snapshot->paneRect = RectI32{0, 0, 100, 60};
        snapshot->centreX = snapshot->centreY = 0.5f;
        pane->update();
    }
    void draw() {
        canvas.clear(0x00FF00);
        // A paint's context: its clip ends with it.
        FixedFontGC gc(canvas.dc());
        gc.save();
        EXPECT_TRUE(pane->drawBackground(gc));
        pane->draw(gc);
        gc.restore();
    }

    DibCanvas canvas;
    ScreenContainer place;
    DibCanvas histCanvas{170, 60};
    ScreenContainer histPlace{Point(170, 60), histCanvas.dc()};
    framework::Ref<PartVexlorHist> hist{new PartVexlorHist};
    framework::Ref<PartVexlorPreview> pane;
    DevelopParams* snapshot = nullptr;
};

TEST_F(PreviewPane, ZoomStepsFollowTheTable) {
    const struct {
        double from, larger, smaller;
    } cases[] = {{8.0, 8.0, 7.0}, {0.2, 0.25, 1.0 / 6}, {0.25, 1.0 / 3, 1.0 / 6}, {1.0 / 20, 1.0 / 16, 0.0},
                 {0.0, 1.0 / 20, 0.0}, {1.0, 2.0, 2.0 / 3}};
    for (const auto& c : cases) {
        EXPECT_DOUBLE_EQ(PartVexlorPreview::nextLargerZoom(c.from), c.larger) << c.from;
        EXPECT_DOUBLE_EQ(PartVexlorPreview::nextSmallerZoom(c.from), c.smaller) << c.from;
    }
}

TEST_F(PreviewPane, ZoomingOutStepsToTheFitAndNeverBelowIt) {
    ASSERT_TRUE(program.placeFake("entries = sRGB EX/0/;\n"));
    RawDevelopContext& binding = program.context();
    ASSERT_EQ(0, binding.setLibraryName(converter::test::kFakeName));
    ASSERT_EQ(0, binding.selectColourSpace(3));
    ASSERT_EQ(0, binding.loadLibraryParameters());
    const double fit = binding.fitScale(100, 60, false);
    ASSERT_GT(fit, 0.0);
    const double above = PartVexlorPreview::nextLargerZoom(fit);
    const double twoAbove = PartVexlorPreview::nextLargerZoom(above);

    develop(nullptr, twoAbove, 0, false, RectI32{0, 0, 0, 0});
    pane->zoomBy(+1);
    EXPECT_DOUBLE_EQ(pane->zoom(), above);
    EXPECT_DOUBLE_EQ(pane->fitZoom(), fit);
    EXPECT_EQ(pane->layoutRect(), Rect(0, 0, 100, 60));
    pane->zoomBy(+1);
    EXPECT_EQ(pane->zoom(), 0.0) << "the fit, not the ratio below it";
    EXPECT_EQ(snapshot->zoom, 0.0) << "asked of the worker";
    EXPECT_EQ(pane->requests(), 2);
    pane->zoomBy(-1);
    EXPECT_DOUBLE_EQ(pane->zoom(), 1.0 / 20);
}

TEST_F(PreviewPane, RotationCodesAndTheCentreAfterATurn) {
    pane->setRotation(5);
    EXPECT_EQ(pane->rotation(), 1);
    EXPECT_EQ(pane->requests(), 0) << "setRotation leaves the request to its caller";
    pane->resetView();
    pane->rotateBy(-1);
    EXPECT_EQ(pane->rotation(), 3);
    EXPECT_EQ(pane->requests(), 1);
    EXPECT_EQ(snapshot->rotation, 3);

    // Zoom 0: the centre goes to the middle.
    PartVexlorPreview::Shared& s = PartVexlorPreview::shared();
    s.centreX = 0.2f, s.centreY = 0.7f;
    pane->rotateBy(1);
    EXPECT_EQ(s.centreX, 0.5f);
    EXPECT_EQ(s.centreY, 0.5f);

    // Partial mode: kept while the image is larger than the page on both
    // axes, the middle on an axis where the page is larger.
    framework::Ref<toolkit::RgbImage> image(patternImage(100, 60));
    develop(image.get(), 0.5, 0, true, RectI32{0, 0, 2000, 1500});
    s.centreX = 0.2f, s.centreY = 0.7f;
    pane->rotateBy(1);
    EXPECT_EQ(s.centreX, 0.2f);
    EXPECT_EQ(s.centreY, 0.7f);
    develop(image.get(), 0.5, 1, true, RectI32{0, 0, 80, 1500});
    s.centreX = 0.2f, s.centreY = 0.7f;
    pane->rotateBy(1);  // to an even code: the page (100 x 60) is wider than the canvas (80)
    EXPECT_EQ(s.centreX, 0.5f);
    EXPECT_EQ(s.centreY, 0.7f);
}

// Whole-image mode, a 2000 x 1500 canvas in the 100 x 60 pane: a final
// scroll puts the centre of the view, in fractions of the unturned image,
// where the turn takes the view's middle (50 + x, 30 + y on the turned
// canvas).
TEST_F(PreviewPane, AFinalScrollTakesTheCentreBackThroughEachRotation) {
    const struct {
        int rotation;
        Point origin;
        float centreX, centreY;
    } cases[] = {
        // Turned a quarter clockwise: the canvas is 1500 wide; its row 930
        // of 2000 is the image's column, its column 450 counts back from
        // the image's bottom.
        {1, Point(400, 900), 930.0f / 2000, 1.0f - 450.0f / 1500},
        {2, Point(400, 900), 1.0f - 450.0f / 2000, 1.0f - 930.0f / 1500},
        {3, Point(400, 900), 1.0f - 930.0f / 2000, 450.0f / 1500},
        // At the far end of the range: the view's middle stays half a view
        // inside the image.
        {1, Point(1400, 1940), 1.0f - 30.0f / 2000, 50.0f / 1500},
        {3, Point(0, 0), 1.0f - 30.0f / 2000, 50.0f / 1500},
    };
    framework::Ref<toolkit::RgbImage> image(patternImage(100, 60));
    for (const auto& c : cases) {
        SCOPED_TRACE(c.rotation);
        develop(image.get(), 0.5, c.rotation, false, RectI32{0, 0, 2000, 1500});
        ASSERT_FALSE(pane->fits());
        pane->scrollTo(Point(c.origin.x + 1, c.origin.y + 1), 0, 0);  // a drag first: the final step differs
        pane->scrollTo(c.origin, 1, 0);
        ASSERT_EQ(pane->position(), c.origin);
        const PartVexlorPreview::Shared& s = PartVexlorPreview::shared();
        EXPECT_NEAR(s.centreX, c.centreX, 1e-6);
        EXPECT_NEAR(s.centreY, c.centreY, 1e-6);
    }
}

// Whole-image mode: a turn takes the centre from the scroll origin and the
// pane's size (the view's middle on the canvas before the turn), each axis
// the middle where the pane is not smaller than the canvas.
TEST_F(PreviewPane, AWholeImageTurnTakesTheCentreFromTheScrollOrigin) {
    framework::Ref<toolkit::RgbImage> image(patternImage(100, 60));
    PartVexlorPreview::Shared& s = PartVexlorPreview::shared();
    develop(image.get(), 0.5, 0, false, RectI32{0, 0, 2000, 1500});
    pane->scrollTo(Point(400, 900), 1, 0);
    ASSERT_EQ(pane->position(), Point(400, 900));
    // To code 1: (30 + 400) of 2000 across, (50 + 900) of 1500 down.
    pane->rotateBy(1);
    EXPECT_NEAR(s.centreX, 430.0f / 2000, 1e-6);
    EXPECT_NEAR(s.centreY, 950.0f / 1500, 1e-6);
    // On to code 2, the origin unchanged until the next development: (50 +
    // 900) across, (30 + 400) down.
    pane->rotateBy(1);
    EXPECT_NEAR(s.centreX, 950.0f / 2000, 1e-6);
    EXPECT_NEAR(s.centreY, 430.0f / 1500, 1e-6);

    // A canvas narrower than the pane (80 x 1500, zoomed in), shown turned
    // to code 1 and scrolled across: back to code 2 the middle across, down
    // the view's middle (30 + 700) of 1500.
    develop(image.get(), 2.0, 1, false, RectI32{0, 0, 80, 1500}, RectI32{0, 0, 40, 750});
    ASSERT_FALSE(pane->fits());
    pane->scrollTo(Point(700, 0), 1, 0);
    ASSERT_EQ(pane->position(), Point(700, 0));
    pane->rotateBy(1);
    EXPECT_EQ(s.centreX, 0.5f);
    EXPECT_NEAR(s.centreY, 730.0f / 1500, 1e-6);
}

TEST_F(PreviewPane, WithoutAnImageGreyAndAnImageSmallerThanThePaneCentredInGrey) {
    draw();
    EXPECT_EQ(canvas.countOther(0, 0, 100, 60, 0x808080), 0);
    EXPECT_FALSE(pane->canZoomIn());
    EXPECT_FALSE(pane->canScroll());

    framework::Ref<toolkit::RgbImage> image(patternImage(20, 10));
    develop(image.get(), 1.0, 0, false, RectI32{0, 0, 20, 10}, RectI32{0, 0, 20, 10});
    EXPECT_TRUE(pane->hasImage());
    EXPECT_TRUE(pane->fits());
    EXPECT_EQ(model->statusText(), 1348);
    draw();
    EXPECT_EQ(canvas.pixel(40, 25), 0x00004Du) << "pixel (0, 0) at (40, 25)";
    EXPECT_EQ(canvas.pixel(59, 34), 0x13094Du) << "pixel (19, 9) at (59, 34)";
    EXPECT_EQ(canvas.countOther(0, 0, 100, 60, 0x808080), 200) << "grey all around";

    pane->clearImageFlag();
    EXPECT_FALSE(pane->hasImage());
}

TEST_F(PreviewPane, PartialModeDrawsFromTheDevelopedAreaUnderEachRotation) {
    // The developed area (900, 700)-(1100, 850) of a 2000 x 1500 canvas; the
    // display image is that area turned; every scroll below shows its
    // pixel (30, 20) at the pane's top-left corner.
    const struct {
        int rotation, ox, oy;
    } cases[] = {{0, 930, 720}, {1, 680, 920}, {2, 930, 670}, {3, 730, 920}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.rotation);
        framework::Ref<toolkit::RgbImage> image(patternImage(200, 150));
        snapshot->regionRect = RectI32{900, 700, 1100, 850};
        develop(image.get(), 0.5, c.rotation, true, RectI32{0, 0, 2000, 1500});
        ASSERT_FALSE(pane->fits());
        pane->scrollTo(Point(c.ox, c.oy), 0, 0);
        ASSERT_EQ(pane->position(), Point(c.ox, c.oy));
        draw();
        EXPECT_EQ(canvas.pixel(0, 0), 0x1E144Du);
        EXPECT_EQ(canvas.pixel(99, 59), 0x814F4Du) << "pixel (129, 79)";
    }
}

TEST_F(PreviewPane, PartialScrollsAskForADevelopmentOnlyWhenTheyLeaveTheDevelopedArea) {
    framework::Ref<toolkit::RgbImage> image(patternImage(200, 150));
    snapshot->regionRect = RectI32{900, 700, 1100, 850};
    for (int& m : snapshot->visibleMargins) m = 20;
    develop(image.get(), 0.5, 0, true, RectI32{0, 0, 2000, 1500});
    const Point start = pane->position();
    ASSERT_EQ(start, Point(950, 720));
    auto* hrz = framework::lookupAs<framework::Scroller>(pane.get(), framework::VisualComponent::hrzScroller);
    ASSERT_NE(hrz, nullptr);
    auto* pane0 = pane.get();
    ASSERT_NE(dynamic_cast<PreviewHrzScroller*>(hrz), nullptr);
    const int before = pane0->requests();

    // Inside: a drag and its release ask for nothing.
    hrz->thumbTrack(start.x + 10);
    hrz->thumbPosition(start.x + 10);
    EXPECT_EQ(pane->requests(), before);
    EXPECT_EQ(pane->position().x, start.x + 10);

    // Leaving: nothing while dragging, one request at the release.
    snapshot->redevelopPlanes = 0;
    hrz->thumbTrack(start.x + 40);
    EXPECT_EQ(pane->requests(), before);
    hrz->thumbPosition(start.x + 40);
    EXPECT_EQ(pane->requests(), before + 1);
    EXPECT_EQ(snapshot->redevelopPlanes, 1);
    EXPECT_EQ(PartVexlorPreview::shared().redevelopState, 2);
    // Released again where the last scroll ended: nothing.
    hrz->thumbPosition(start.x + 40);
    EXPECT_EQ(pane->requests(), before + 1);

    // Line and page steps always develop anew.
    hrz->lineBy(-1);
    EXPECT_EQ(pane->requests(), before + 2);
    EXPECT_EQ(pane->position().x, start.x + 40 - 100);
    hrz->pageBy(1);
    EXPECT_EQ(pane->requests(), before + 3);
    EXPECT_EQ(pane->position().x, start.x + 40);
}

TEST_F(PreviewPane, TheHistogramIsFilledInWholeImageModeAndClearedInPartialMode) {
    framework::Ref<toolkit::RgbImage> image(patternImage(20, 10));
    develop(image.get(), 1.0, 0, false, RectI32{0, 0, 20, 10}, RectI32{0, 0, 20, 10});
    EXPECT_EQ(hist->mode(), PartVexlorHist::kHistogram);
    EXPECT_EQ(hist->counts(3)[77], 200);
    develop(image.get(), 1.0, 0, true, RectI32{0, 0, 20, 10}, RectI32{0, 0, 20, 10});
    EXPECT_EQ(hist->mode(), PartVexlorHist::kScaleText);

    // Without a histogram part the feed fails.
    model->detachViews();
    EXPECT_THROW(pane->updateHistogram(image.get()), int);
}

TEST_F(PreviewPane, AZoomOfZeroFromTheWorkerIsTakenAsFitting) {
    framework::Ref<toolkit::RgbImage> image(patternImage(200, 150));
    develop(image.get(), 0.0, 0, false, RectI32{0, 0, 2000, 1500});
    EXPECT_TRUE(pane->fits());
    EXPECT_EQ(pane->range(), Point(0, 0));
    pane->scrollTo(Point(5, 5), 1, 0);
    EXPECT_EQ(pane->viewOrigin(), Point(0, 0));
}

}  // namespace
}  // namespace converter::views::test
