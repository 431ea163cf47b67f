// The image view: zoom steps and coordinates, centring and origin limits,
// titles, drawing into a DIB section at 100% and scaled (also in bands made
// small by failing allocations), the marquee's dashes, scrolling by strips and
// the scroll bars' steps.
#include <gtest/gtest.h>
#include <windows.h>

#include <string>

#include "AllocationCounter.h"
#include "ContainerWindow.h"
#include "Desktop.h"
#include "DibCanvas.h"
#include "Event.h"
#include "Failure.h"
#include "ImageViewSupport.h"
#include "PanelTestSupport.h"
#include "RgbResampler.h"
#include "Scroller.h"
#include "Watchdog.h"
#include "WinGC.h"
#include "WinScreenDesktop.h"
#include "WinWindow.h"

using framework::Ref;
using frameworktest::DibCanvas;
using imagetest::CanvasContainer;
using imagetest::Point;
using imagetest::Rect;
using imagetest::Shown;
using toolkit::ImageView;

namespace {

// The extent is the picture times the zoom, rounded up. The range is the extent minus the view,
// and is negative when the picture is smaller; a negative range is centred at half its value, cut
// toward zero. For example, 100 x 50 at 33.3% gives 34 x 17, a range of (-266, -183) and an origin
// of (-133, -91).
TEST(ImageView, ZoomStepsExtentsAndCentring) {
    const struct {
        const char* name;
        Point image;
        Point view;
        int index;
        Point extent;
        Point range;
        Point origin;
    } cases[] = {
        {"100 x 50 at 33.3%", Point(100, 50), Point(300, 200), 1, Point(34, 17), Point(-266, -183), Point(-133, -91)},
        {"101 wide in 300 is centred", Point(101, 40), Point(300, 40), 4, Point(101, 40), Point(-199, 0),
         Point(-99, 0)},
        {"larger than the view starts at the top-left", Point(400, 300), Point(100, 80), 4, Point(400, 300),
         Point(300, 220), Point(0, 0)},
        {"25% rounds the extent up", Point(10, 9), Point(50, 50), 0, Point(3, 3), Point(-47, -47), Point(-23, -23)},
        {"500%", Point(10, 9), Point(50, 50), 8, Point(50, 45), Point(0, -5), Point(0, -2)},
    };
    for (const auto& c : cases) {
        CanvasContainer container(c.view, nullptr);
        Shown shown(container, c.image.x, c.image.y, c.index);
        EXPECT_EQ(shown.view->displayExtent(), c.extent) << c.name;
        EXPECT_EQ(shown.view->preferredSize(), c.extent) << c.name;
        EXPECT_EQ(shown.view->range(), c.range) << c.name;
        EXPECT_EQ(shown.view->origin(), c.origin) << c.name;
        // Whatever is asked, the origin stays inside the limits.
        shown.view->setOriginClamped(Point(-1000, 1000));
        // A positive range clamps x to 0 and y to the range. An axis with no positive range keeps
        // its centred origin whatever is asked.
        EXPECT_EQ(shown.view->origin(), Point(c.range.x > 0 ? 0 : c.origin.x, c.range.y > 0 ? c.range.y : c.origin.y))
            << c.name;
    }
}

// zoomBy stops at steps 0 and 8 rather than wrapping, even for a step of 5; setZoomIndex clamps 12
// to 8 and -3 to 0.
TEST(ImageView, ZoomIndexStaysWithinItsSteps) {
    CanvasContainer container(Point(100, 100), nullptr);
    Shown shown(container, 20, 20);
    const struct {
        int from, step, to;
    } cases[] = {{8, 1, 8}, {0, -1, 0}, {4, 1, 5}, {4, -1, 3}, {7, 5, 8}, {1, -5, 0}};
    for (const auto& c : cases) {
        shown.view->setZoomIndex(c.from);
        shown.view->zoomBy(c.step, Point(50, 50));
        EXPECT_EQ(shown.view->zoomIndex(), c.to) << c.from << " by " << c.step;
    }
    shown.view->setZoomIndex(12);
    EXPECT_EQ(shown.view->zoomIndex(), 8);
    shown.view->setZoomIndex(-3);
    EXPECT_EQ(shown.view->zoomIndex(), 0);
}

// toImage is the origin plus the view point divided by the scale, rounding halves away from zero.
// At index 8 (500%), 3 gives 0.6, which rounds to 1, and 2 gives 0.4, which rounds to 0. toView
// multiplies by the scale only: at index 0 (25%), 2 gives 0.5, which rounds to 1, and -2 rounds to
// -1.
TEST(ImageView, CoordinatesRoundHalvesAwayFromZero) {
    CanvasContainer container(Point(100, 100), nullptr);
    Shown shown(container, 400, 400);
    const struct {
        int index;
        Point origin;
        Point view;
        Point image;  // toImage of view
    } toImageCases[] = {
        {4, Point(0, 0), Point(7, 13), Point(7, 13)},
        {4, Point(5, 9), Point(7, 13), Point(12, 22)},
        {8, Point(0, 0), Point(7, 7), Point(1, 1)},
        {8, Point(0, 0), Point(3, 2), Point(1, 0)},  // 0.6 and 0.4
        {8, Point(0, 0), Point(-3, -2), Point(-1, 0)},
        {1, Point(0, 0), Point(-2, 2), Point(-6, 6)},
    };
    for (const auto& c : toImageCases) {
        shown.view->setZoomIndex(c.index);
        shown.view->setOriginClamped(c.origin);
        // Asserted, so a case whose origin was clamped is not mistaken for a rounding error.
        ASSERT_EQ(shown.view->origin(), c.origin);
        EXPECT_EQ(shown.view->toImage(c.view), c.image) << c.index << ": " << c.view.x << "," << c.view.y;
    }
    const struct {
        int index;
        Point image;
        Point view;  // toView of image
    } toViewCases[] = {
        {4, Point(7, -13), Point(7, -13)}, {8, Point(1, 1), Point(5, 5)},  {0, Point(2, -2), Point(1, -1)},
        {0, Point(9, 1), Point(2, 0)},     {1, Point(-1, 3), Point(0, 1)}, {5, Point(-3, 3), Point(-6, 6)},
    };
    // The origin is set away from 0 to show that toView ignores it.
    shown.view->setOriginClamped(Point(50, 50));
    for (const auto& c : toViewCases) {
        shown.view->setZoomIndex(c.index);
        EXPECT_EQ(shown.view->toView(c.image), c.view) << c.index << ": " << c.image.x << "," << c.image.y
                                                        << " (no origin in content coordinates)";
    }
}

// With the origin at (50, 60), view point (30, 20) is image (80, 80). At index 5, that point lies
// at content (160, 160), so the origin becomes (160, 160) minus half the 100 x 80 view. Zooming
// back two steps at the centre keeps the same image point there.
TEST(ImageView, ZoomingAtAPointBringsThatImagePointToTheCentre) {
    CanvasContainer container(Point(100, 80), nullptr);
    Shown shown(container, 400, 400);
    shown.view->setOriginClamped(Point(50, 60));
    const int scrolls = container.scrolls;
    const Point at(30, 20);
    const Point kept = shown.view->toImage(at);
    ASSERT_EQ(kept, Point(80, 80));
    shown.view->zoomBy(1, at);
    EXPECT_EQ(shown.view->zoomIndex(), 5);
    EXPECT_EQ(shown.view->origin(), Point(160 - 50, 160 - 40));
    EXPECT_EQ(shown.view->toImage(Point(50, 40)), kept);
    shown.view->zoomBy(-2, Point(50, 40));
    EXPECT_EQ(shown.view->toImage(Point(50, 40)), kept);
    EXPECT_EQ(container.scrolls, scrolls) << "zooming repaints the whole view, it moves no pixels";
}

// A real window whose root is the view: its title and its frame.
struct ViewWindow {
    // The screen desktop is installed before the window is made on it. The client extent is set
    // before the model and view are attached.
    ViewWindow() : desktop(framework::WinScreenDesktop::create()) {
        framework::Desktop::install(desktop);
        window = framework::ContainerWindow::create(nullptr, desktop);
        peer = framework::lookupAs<framework::WinWindow>(window.get(), framework::WinWindow::access);
        handle = peer->handle();
        peer->WinHwnd::setClientExtent(Point(300, 200));
        view->setModel(model.get());
        window->setRoot(view.get());
    }
    // Undoes the constructor in reverse, then drains the message queue, so no message for this
    // window reaches a later test.
    ~ViewWindow() {
        view->setModel(nullptr);
        if (IsWindow(handle)) DestroyWindow(handle);
        window.release();
        framework::Event::Dispatcher::current()->removeHooksOf(desktop);
        framework::Desktop::install(nullptr);
        frameworktest::drainQueue();
    }
    // Titles longer than 255 characters come back cut short.
    std::string title() const {
        char text[256] = {};
        GetWindowTextA(handle, text, sizeof text);
        return text;
    }

    framework::Desktop* desktop;
    Ref<framework::ContainerWindow> window;
    framework::WinWindow* peer = nullptr;
    HWND handle = nullptr;
    Ref<imagetest::TestModel> model{new imagetest::TestModel};
    Ref<imagetest::TestView> view{new imagetest::TestView};
};

// The title is the model's title followed by " - " and the zoom. Thirds show one decimal (33.3%,
// 66.7%); whole percentages show none.
TEST(ImageView, TheWindowTitleCarriesTheZoom) {
    ViewWindow shown;
    shown.model->titlePart().setTitle("A.QVR");
    const struct {
        int index;
        const char* title;
    } cases[] = {{4, "A.QVR - 100%"}, {1, "A.QVR - 33.3%"}, {3, "A.QVR - 66.7%"}, {0, "A.QVR - 25%"},
                 {8, "A.QVR - 500%"}};
    for (const auto& c : cases) {
        shown.view->setZoomIndex(c.index);
        EXPECT_EQ(shown.title(), c.title);
    }
}

// A picture 500 pixels wider than the screen gives a window frame kept 4 pixels inside each screen
// edge, so the frame is exactly the screen width minus 8. fitToScreen then picks a reducing zoom,
// index 3 or less, at which the client area holds the whole displayed width.
TEST(ImageView, AnImageLargerThanTheScreenKeepsTheWindowInsideIt) {
    ViewWindow shown;
    Point screen;
    shown.desktop->extent(screen);
    Ref<toolkit::RgbImage> image(toolkit::InlineRgbImage::create(Point(screen.x + 500, 100)));
    shown.model->imagePart().setImage(image.get());
    RECT frame;
    GetWindowRect(shown.handle, &frame);
    EXPECT_GE(frame.left, 4);
    EXPECT_GE(frame.top, 4);
    EXPECT_LE(frame.right, screen.x - 4);
    EXPECT_EQ(frame.right - frame.left, screen.x - 8) << "as wide as the screen allows";

    shown.view->fitToScreen();
    EXPECT_LE(shown.view->zoomIndex(), 3) << "the largest zoom at which the window fits";
    RECT client;
    GetClientRect(shown.handle, &client);
    EXPECT_EQ(client.right, shown.view->displayExtent().x) << "the window holds the image";
}

// A view of a 40 x 30 picture drawn into a canvas; the context's background
// is the fill outside the image.
constexpr std::uint32_t kFill = 0x123456;

// The fill is set as the context's background before drawing, so pixels outside the image can be
// recognised as kFill.
void drawView(ImageView& view, DibCanvas& canvas) {
    framework::WinGC gc(canvas.dc(), nullptr);
    gc.setBackground(framework::Colour(kFill));
    view.draw(gc);
}

// A 40 x 30 picture in a 100 x 80 view is centred at origin (-30, -25), so picture pixel (x, y)
// lands on canvas pixel (30 + x, 25 + y) unchanged.
TEST(ImageView, AtOneHundredPercentTheImagesOwnPixelsShowCentred) {
    DibCanvas canvas(100, 80, 0xFFFFFF);
    CanvasContainer container(Point(100, 80), canvas.dc());
    Shown shown(container, 40, 30);
    ASSERT_EQ(shown.view->origin(), Point(-30, -25));
    drawView(*shown.view, canvas);
    int wrong = 0;
    for (int y = 0; y < 30; ++y)
        for (int x = 0; x < 40; ++x) wrong += canvas.pixel(30 + x, 25 + y) != imagetest::pictureColour(x, y);
    EXPECT_EQ(wrong, 0);
    EXPECT_EQ(canvas.countOtherOutside(30, 25, 70, 55, kFill), 0) << "the context's fill outside the image";
}

// The resampler's picture of `width` x `height` pixels of picture `image`
// scaled to `scaled`, from (x, y).
std::vector<std::uint32_t> resampled(toolkit::RgbImage& image, Point scaled, int x, int y, int width, int height) {
    // The resampler writes the region starting at (x, y) of the picture scaled to `scaled` into
    // `out`, starting at its (0, 0).
    Ref<toolkit::RgbImage> out(toolkit::InlineRgbImage::create(Point(width, height)));
    toolkit::RgbResampler(scaled, image.size(), image.raster()).resample(x, y, width, height, out->raster(), 0, 0);
    std::vector<std::uint32_t> pixels;
    for (int row = 0; row < height; ++row)
        for (int column = 0; column < width; ++column) {
            const std::uint8_t* p = out->row(row) + 3 * column;
            // The pixels are packed red, green, blue into one value, as pictureColour does.
            pixels.push_back(static_cast<std::uint32_t>(p[0]) << 16 | p[1] << 8 | p[2]);
        }
    return pixels;
}

// At index 5 the 40 x 30 picture shows as 80 x 60. With the origin at (10, 7), the 50 x 40 canvas
// must equal that region of the resampler's output, however many band images were refused before
// the view got one.
TEST(ImageView, ScaledDrawingShowsTheResamplersPixelsAlsoInSmallBands) {
    const struct {
        const char* name;
        int failures;  // band images refused before one is made
    } cases[] = {{"one band", 0}, {"bands of an eighth", 3}, {"bands of one row", 5}};
    for (const auto& c : cases) {
        DibCanvas canvas(50, 40, 0xFFFFFF);
        CanvasContainer container(Point(50, 40), canvas.dc());
        Shown shown(container, 40, 30, 5);
        shown.view->setOriginClamped(Point(10, 7));
        ASSERT_EQ(shown.view->origin(), Point(10, 7));
        {
            // The scope closes before resampled() makes its own image, so the refusals hit only
            // the view's drawing.
            testkit::InjectedFailure refused(1, c.failures);
            drawView(*shown.view, canvas);
            EXPECT_EQ(refused.happened(), c.failures > 0) << c.name;
        }
        auto* image = shown.view->image();
        const std::vector<std::uint32_t> expected = resampled(*image, Point(80, 60), 10, 7, 50, 40);
        int wrong = 0;
        for (int y = 0; y < 40; ++y)
            for (int x = 0; x < 50; ++x) wrong += canvas.pixel(x, y) != expected[y * 50 + x];
        EXPECT_EQ(wrong, 0) << c.name;
    }
}

TEST(ImageView, NoBandAtAllFailsTheDrawing) {
    DibCanvas canvas(50, 40);
    CanvasContainer container(Point(50, 40), canvas.dc());
    Shown shown(container, 40, 30, 5);
    // So many refusals that no band size can be made; the drawing must throw kNoMemory.
    testkit::InjectedFailure refused(1, 1000);
    EXPECT_THROW(
        try { drawView(*shown.view, canvas); } catch (int code) {
            EXPECT_EQ(code, framework::kNoMemory);
            throw;
        },
        int);
}

// At 100% with the origin at 0, the marquee lies on the selection (20, 20, 80, 80). topEdge
// samples image row 20 from x = 28 to 43 at each origin, marking black pixels as '#'. The pattern
// must be the same at every origin, so the dash phase follows image coordinates, not view
// coordinates.
TEST(ImageView, TheMarqueeDashesStayWithTheImageWhileItScrolls) {
    DibCanvas canvas(100, 100);
    CanvasContainer container(Point(100, 100), canvas.dc());
    Shown shown(container, 200, 200);
    shown.model->clipPart().setRect(Rect(20, 20, 80, 80));
    ASSERT_EQ(shown.view->marqueeRect(), Rect(20, 20, 80, 80));
    // The top edge between its handles, in image x from 28 to 44.
    auto topEdge = [&](Point origin) {
        shown.view->setOriginClamped(origin);
        // Cleared to white each time, so black pixels can come only from this drawing.
        canvas.clear(0xFFFFFF);
        drawView(*shown.view, canvas);
        std::string dashes;
        for (int x = 28; x < 44; ++x) dashes += canvas.pixel(x - origin.x, 20 - origin.y) == 0 ? '#' : '.';
        return dashes;
    };
    const std::string first = topEdge(Point(0, 0));
    EXPECT_NE(first.find('#'), std::string::npos);
    EXPECT_NE(first.find('.'), std::string::npos) << "dashed";
    for (Point origin : {Point(1, 0), Point(3, 0), Point(0, 5), Point(7, 2)})
        EXPECT_EQ(topEdge(origin), first) << origin.x << "," << origin.y;
    // The handles: framed and filled with the fill, eight of them.
    topEdge(Point(0, 0));
    // The handle is framed in black and filled with the context's fill.
    EXPECT_EQ(canvas.pixel(16, 16), 0u) << "the top-left handle's frame";
    EXPECT_EQ(canvas.pixel(18, 18), kFill) << "filled inside";
    EXPECT_EQ(canvas.pixel(50, 18), kFill) << "the top handle";
    EXPECT_EQ(canvas.pixel(82, 82), kFill) << "the bottom-right handle";
}

// The save stack is one for every context: a marquee whose drawing fails
// must not leave its save behind for a later restore to take.
TEST(ImageView, AMarqueeThatFailsToDrawRestoresWhatItSaved) {
    DibCanvas canvas(100, 100);
    CanvasContainer container(Point(100, 100), canvas.dc());
    Shown shown(container, 200, 200);
    shown.model->clipPart().setRect(Rect(20, 20, 80, 80));
    // The nth frame-rectangle call fails. After the throw the depth must be back to 0, so every
    // save drawMarquee made before the failure has been restored.
    for (int nth : {1, 9}) {  // a handle's frame, the dashed frame
        SCOPED_TRACE(nth);
        toolkittest::FailingGC gc(canvas.dc(), toolkittest::FailingGC::kFrameRect, nth);
        EXPECT_THROW(shown.view->drawMarquee(Rect(20, 20, 80, 80), 1, gc), int);
        EXPECT_EQ(gc.depth, 0);
    }
}

// Each case moves on from the previous origin. The container's scroll moves the pixels, and the
// view names the uncovered strips in validate calls. From (0, 0) to (5, 0) the right 5 columns are
// uncovered. From (5, 3) to (1, 1) the left 4 columns and top 2 rows are uncovered. A jump of 99
// columns exceeds the 60-pixel width, so no strip is named, though a scroll is still asked for.
TEST(ImageView, ScrollingMovesThePixelsAndRepaintsOnlyTheUncoveredStrips) {
    DibCanvas canvas(60, 50);
    CanvasContainer container(Point(60, 50), canvas.dc());
    Shown shown(container, 200, 150);
    drawView(*shown.view, canvas);
    const struct {
        Point to;
        std::vector<Rect> strips;
    } cases[] = {
        {Point(5, 0), {Rect(55, 0, 60, 50)}},
        {Point(5, 3), {Rect(0, 47, 60, 50)}},
        {Point(1, 1), {Rect(0, 0, 4, 50), Rect(0, 0, 60, 2)}},
        {Point(100, 1), {}},  // a jump wider than the view: the window repaints it all
    };
    for (const auto& c : cases) {
        container.validated.clear();
        const int scrolls = container.scrolls;
        shown.view->setOriginClamped(c.to);
        EXPECT_EQ(container.scrolls, scrolls + 1);
        EXPECT_EQ(container.validated, c.strips) << c.to.x << "," << c.to.y;
        if (!c.strips.empty()) {
            int wrong = 0;
            for (int y = 0; y < 50; ++y)
                for (int x = 0; x < 60; ++x) wrong += canvas.pixel(x, y) != imagetest::pictureColour(x + c.to.x, y + c.to.y);
            EXPECT_EQ(wrong, 0) << "moved pixels and repainted strips make the picture at " << c.to.x << "," << c.to.y;
        } else {
            // The test draws the whole view itself, as the window would on a full repaint.
            drawView(*shown.view, canvas);
        }
    }
}

// A line is 10 pixels and a page is the view's extent. lineBy(2) moves to x = 20, and pageBy(1)
// moves 50 down. pageBy(2) stops at the range, 150 - 50 = 100, and lineBy(-5) stops at 0. A 100 x
// 100 picture in a 300 x 300 view has no horizontal scroller.
TEST(ImageView, ScrollBarsStepByTenPixelsAndByPages) {
    CanvasContainer container(Point(60, 50), nullptr);
    Shown shown(container, 200, 150);
    // lookup answers an untyped pointer, hence the cast to Scroller.
    auto* across = static_cast<framework::Scroller*>(shown.view->lookup(framework::VisualComponent::hrzScroller));
    auto* down = static_cast<framework::Scroller*>(shown.view->lookup(framework::VisualComponent::verScroller));
    ASSERT_NE(across, nullptr);
    ASSERT_NE(down, nullptr);
    across->lineBy(2);
    EXPECT_EQ(shown.view->origin(), Point(20, 0));
    down->pageBy(1);
    EXPECT_EQ(shown.view->origin(), Point(20, 50));
    down->pageBy(2);
    EXPECT_EQ(shown.view->origin(), Point(20, 100)) << "held to the range";
    across->lineBy(-5);
    EXPECT_EQ(shown.view->origin(), Point(0, 100));

    CanvasContainer wide(Point(300, 300), nullptr);
    Shown small(wide, 100, 100);
    EXPECT_EQ(small.view->lookup(framework::VisualComponent::hrzScroller), nullptr) << "nothing to scroll";
}

}  // namespace
