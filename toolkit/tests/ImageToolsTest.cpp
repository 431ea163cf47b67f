// The image view's tools driven through the scripted input state: clicks and
// drags of the marquee tool (new, moved, resized selections, clicks that
// clear them, presses that do nothing), the coordinates it shows while it
// drags, its cursors, the zoom tools and the hand.
#include <gtest/gtest.h>
#include <windows.h>

#include <string>
#include <vector>

#include "ButtonWatchdog.h"
#include "Cursor.h"
#include "DibCanvas.h"
#include "ImageTools.h"
#include "ImageViewSupport.h"
#include "ScriptedInput.h"

using framework::Controller;
using frameworktest::DibCanvas;
using imagetest::CanvasContainer;
using imagetest::Point;
using imagetest::Rect;
using imagetest::Shown;
using toolkit::ImageView;

namespace {

// Where the view lies on the screen.
constexpr Point kScreen(100, 50);

// Each test gets the test desktop and its scripted input. TearDown clears the script, so a
// callback that captured a finished drag's values does not outlive it.
struct ToolFixture : ::testing::Test {
    void SetUp() override {
        desktop = frameworktest::installTestDesktop();
        input = desktop->scripted();
    }
    void TearDown() override { input->script = nullptr; }

    // Presses at view point `press`, moves the pointer to `to` at once and
    // keeps the button down for a while, then releases it; `tool` gets the
    // press.
    void drag(Controller& tool, Point press, Point to) {
        // Screen position is the view point plus the view's screen position, e.g. a press at (10,
        // 20) puts the pointer at (110, 70).
        input->pointer = kScreen + press;
        // The button is down before mouseDown, so the tool finds it held when it starts tracking.
        input->press(VK_LBUTTON);
        // Called with the count of input readings. From the first reading the pointer is at `to`;
        // after the fortieth the button is released, which ends the tool's tracking loop. `to` is
        // captured by value.
        input->script = [&, to](frameworktest::ScriptedInputState& s, int reading) {
            if (reading > 0) s.pointer = kScreen + to;
            if (reading > 40) s.releaseKey(VK_LBUTTON);
        };
        // The count starts again at 0 for each drag, so the release comes at the same point every
        // time.
        input->readings = 0;
        frameworktest::ButtonWatchdog watchdog(*input);
        // Returns only when the tool's tracking loop has ended.
        tool.mouseDown(press);
        // Released again in case the tool returned before reading 41, so the next drag starts with
        // the button up.
        input->releaseKey(VK_LBUTTON);
        input->script = nullptr;
    }

    frameworktest::TestDesktop* desktop = nullptr;
    frameworktest::ScriptedInputState* input = nullptr;
};

using ImageTools = ToolFixture;

// Each case starts with a new view of the picture, minimum and selection, then drags the default
// tool. Right and bottom lie one past the last pixel covered: a press at (10, 20) and release at
// (60, 40) give (10, 20, 61, 41) in either direction. A minimum width of 50 grows the selection
// away from the press side, e.g. 151 to 201 when dragging left from 200. Moves keep the whole
// selection in the image: a shift of -140 stops at -100. Corner drags keep the 200 x 100 shape,
// e.g. the corner at (350, 350) gives a width of 300 and a height of 150.
TEST_F(ImageTools, MarqueeScripts) {
    const struct {
        const char* name;
        Point image;        // picture size (the view is 400 x 300)
        Point minimum;      // the smallest selection
        Rect before;        // the selection before the press
        Point press, to;    // view points
        Rect after;
    } cases[] = {
        {"a new selection", Point(400, 300), Point(1, 1), Rect(), Point(10, 20), Point(60, 40), Rect(10, 20, 61, 41)},
        {"dragged up and left", Point(400, 300), Point(1, 1), Rect(), Point(60, 40), Point(10, 20),
         Rect(10, 20, 61, 41)},
        {"a click on the image clears the selection", Point(400, 300), Point(1, 1), Rect(100, 100, 200, 150),
         Point(10, 20), Point(12, 18), Rect()},
        {"a click inside the marquee clears it too", Point(400, 300), Point(1, 1), Rect(100, 100, 200, 150),
         Point(150, 125), Point(148, 127), Rect()},
        {"right to left, narrower than the minimum", Point(400, 300), Point(50, 1), Rect(), Point(200, 100),
         Point(190, 140), Rect(151, 100, 201, 141)},
        {"left to right, narrower than the minimum", Point(400, 300), Point(50, 1), Rect(), Point(200, 100),
         Point(210, 140), Rect(200, 100, 250, 141)},
        {"the minimum is kept inside the image", Point(400, 300), Point(50, 20), Rect(), Point(395, 295),
         Point(398, 298), Rect(350, 280, 400, 300)},
        {"moved", Point(400, 300), Point(1, 1), Rect(100, 100, 200, 150), Point(150, 125), Point(180, 105),
         Rect(130, 80, 230, 130)},
        {"moved against the left edge", Point(400, 300), Point(1, 1), Rect(100, 100, 200, 150), Point(150, 120),
         Point(10, 125), Rect(0, 105, 100, 155)},
        {"moved against the bottom-right corner", Point(400, 300), Point(1, 1), Rect(100, 100, 200, 150),
         Point(150, 120), Point(399, 299), Rect(300, 250, 400, 300)},
        {"the right edge", Point(400, 300), Point(1, 1), Rect(100, 100, 200, 150), Point(200, 125), Point(260, 10),
         Rect(100, 100, 260, 150)},
        {"the left edge stops at the minimum", Point(400, 300), Point(30, 1), Rect(100, 100, 200, 150),
         Point(100, 125), Point(190, 125), Rect(170, 100, 200, 150)},
        {"the bottom-right corner keeps 2:1", Point(400, 400), Point(1, 1), Rect(50, 50, 250, 150),
         Point(250, 150), Point(350, 350), Rect(50, 50, 350, 200)},
        {"the top-left corner keeps 2:1", Point(400, 400), Point(1, 1), Rect(50, 50, 250, 150), Point(50, 50),
         Point(10, 0), Rect(10, 30, 250, 150)},
        {"a press outside the image does nothing", Point(100, 100), Point(1, 1), Rect(10, 10, 50, 50),
         Point(20, 20), Point(200, 200), Rect(10, 10, 50, 50)},
        {"a minimum larger than the image: nothing", Point(100, 100), Point(160, 120), Rect(10, 10, 50, 50),
         Point(170, 120), Point(200, 200), Rect(10, 10, 50, 50)},
    };
    for (const auto& c : cases) {
        // Each case draws on a new 400 x 300 canvas, so marquee pixels from one case cannot affect
        // the next.
        DibCanvas canvas(400, 300);
        CanvasContainer container(Point(400, 300), canvas.dc(), kScreen);
        Shown shown(container, c.image.x, c.image.y);
        // The minimum is set before the selection, the same order the cases list them in.
        shown.model->clipPart().setMinimumSize(c.minimum);
        shown.model->clipPart().setRect(c.before);
        Controller* marquee = shown.view->controller();
        ASSERT_EQ(marquee, shown.view->tool(ImageView::kMarqueeTool)) << "the default tool";
        drag(*marquee, c.press, c.to);
        EXPECT_EQ(shown.model->clipPart().rect(), c.after) << c.name;
        // The expected marquee is the selection's corners converted to view coordinates; an empty
        // selection means no marquee.
        const Point a = shown.view->toView(c.after.origin()), b = shown.view->toView(c.after.corner());
        EXPECT_EQ(shown.view->marqueeRect(), c.after == Rect() ? Rect() : Rect(a.x, a.y, b.x, b.y))
            << c.name << ": the painted marquee follows the model";
    }
}

// While dragging, the first pane shows "[pointer] (left,top)-(width,height)". The press shows the
// old, empty selection. The last move shows (10,20)-(51,21) for the rectangle (10, 20, 61, 41).
// The subtitle is shown again after release.
TEST_F(ImageTools, DraggingShowsTheCoordinatesThenTheSecondText) {
    DibCanvas canvas(400, 300, 0x808080);
    CanvasContainer container(Point(400, 300), canvas.dc(), kScreen);
    Shown shown(container, 400, 300);
    shown.model->titlePart().setSubtitle("1 of 3");
    // Texts from laying out the view are dropped, so the front is the press.
    container.bar.texts.clear();
    drag(*shown.view->controller(), Point(10, 20), Point(60, 40));
    // At least the press, one move and the subtitle.
    ASSERT_GE(container.bar.texts.size(), 3u);
    EXPECT_EQ(container.bar.texts.front(), "[10,20] (0,0)-(0,0)") << "the press, with the old selection";
    EXPECT_EQ(container.bar.texts[container.bar.texts.size() - 2], "[60,40] (10,20)-(51,21)");
    EXPECT_EQ(container.bar.texts.back(), "1 of 3");
    // The drag drew its marquees in inverting mode and took each away again.
    EXPECT_EQ(canvas.countOther(0, 0, 400, 300, 0x808080), 0);
}

// At zoom index 5, a tracked marquee is inverted once to draw it and inverted again by the same
// call to remove it. An inverted pixel is 0xFFFFFF minus the colour, here 0xBF7F3F. Only frames
// change: pixels inside a handle and inside the selection keep the canvas colour.
TEST_F(ImageTools, TrackedMarqueesInvertAndComeOffAgain) {
    DibCanvas canvas(100, 100, 0x4080C0);
    CanvasContainer container(Point(100, 100), canvas.dc(), kScreen);
    Shown shown(container, 100, 100, 5);
    shown.view->trackMarquee(Rect(5, 5, 30, 20), 1);
    EXPECT_GT(canvas.countOther(0, 0, 100, 100, 0x4080C0), 0);
    EXPECT_EQ(canvas.pixel(6, 6), 0xFFFFFFu - 0x4080C0u) << "the handle's frame inverts";
    EXPECT_EQ(canvas.pixel(8, 8), 0x4080C0u) << "in inverting mode the handles are not filled";
    EXPECT_EQ(canvas.pixel(12, 12), 0x4080C0u);
    // The same rectangle a second time undoes the first drawing exactly.
    shown.view->trackMarquee(Rect(5, 5, 30, 20), 1);
    EXPECT_EQ(canvas.countOther(0, 0, 100, 100, 0x4080C0), 0);
}

// With the selection at (100, 100, 200, 150), each edge and corner has its own cursor, in zones
// reaching a few pixels outside the rectangle, e.g. (205, 125) and (93, 93). The interior and
// points far away give no cursor. The other tools each have one cursor.
TEST_F(ImageTools, TheMarqueeToolsCursorsFollowTheZone) {
    CanvasContainer container(Point(400, 300), nullptr, kScreen);
    Shown shown(container, 400, 300);
    shown.model->clipPart().setRect(Rect(100, 100, 200, 150));
    // With LR_SHARED, loading the same resource again gives the same handle, so cursors can be
    // compared by handle.
    auto resource = [](const char* name) {
        return LoadImageA(GetModuleHandleA(nullptr), name, IMAGE_CURSOR, 0, 0, LR_DEFAULTSIZE | LR_SHARED);
    };
    const struct {
        Point at;
        const char* cursor;  // null: the default
    } cases[] = {
        {Point(100, 125), "MAQ_L2R"},   {Point(205, 125), "MAQ_L2R"},   {Point(150, 94), "MAQ_T2B"},
        {Point(150, 150), "MAQ_T2B"},   {Point(93, 93), "MAQ_TL2BR"},   {Point(200, 150), "MAQ_TL2BR"},
        {Point(200, 100), "MAQ_BL2TR"}, {Point(100, 150), "MAQ_BL2TR"}, {Point(150, 125), nullptr},
        {Point(20, 20), nullptr},
    };
    Controller* marquee = shown.view->controller();
    for (const auto& c : cases) {
        // The cursor is read from the controller's event after each move.
        marquee->mouseMove(c.at);
        framework::Cursor* shownCursor = marquee->event()->cursor();
        if (c.cursor) {
            ASSERT_NE(shownCursor, nullptr) << c.cursor;
            EXPECT_EQ(shownCursor->handle(), resource(c.cursor)) << c.at.x << "," << c.at.y;
        } else {
            EXPECT_EQ(shownCursor, nullptr) << c.at.x << "," << c.at.y;
        }
    }
    const struct {
        int tool;
        const char* cursor;
    } tools[] = {{ImageView::kZoomInTool, "ZOOM_IN"}, {ImageView::kZoomOutTool, "ZOOM_OUT"},
                 {ImageView::kHandTool, "HAND"}};
    for (const auto& t : tools) {
        // Choosing a tool makes it the view's controller; its cursor needs no pointer move.
        shown.view->setTool(t.tool);
        ASSERT_EQ(shown.view->controller(), shown.view->tool(t.tool));
        ASSERT_NE(shown.view->controller()->event()->cursor(), nullptr) << t.cursor;
        EXPECT_EQ(shown.view->controller()->event()->cursor()->handle(), resource(t.cursor));
    }
}

// The zoom-in tool steps from index 4 to 5 and brings the clicked image point to the view's centre
// (50, 40); the zoom-out tool steps back. The hand moves the image with the pointer: from (50, 50)
// to (20, 70) moves the origin by (+30, -20), from (100, 100) to (130, 80). A huge drag stops at
// the range, 400 - 100 and 400 - 80.
TEST_F(ImageTools, ZoomToolsStepAtTheClickAndTheHandDrags) {
    CanvasContainer container(Point(100, 80), nullptr, kScreen);
    Shown shown(container, 400, 400);
    shown.view->setTool(ImageView::kZoomInTool);
    shown.view->controller()->mouseDown(Point(30, 20));
    EXPECT_EQ(shown.view->zoomIndex(), 5);
    EXPECT_EQ(shown.view->toImage(Point(50, 40)), Point(30, 20)) << "the clicked point moved to the centre";
    shown.view->setTool(ImageView::kZoomOutTool);
    shown.view->controller()->mouseDown(Point(50, 40));
    EXPECT_EQ(shown.view->zoomIndex(), 4);

    shown.view->setOriginClamped(Point(100, 100));
    shown.view->setTool(ImageView::kHandTool);
    drag(*shown.view->controller(), Point(50, 50), Point(20, 70));
    EXPECT_EQ(shown.view->origin(), Point(130, 80)) << "the image follows the hand";
    drag(*shown.view->controller(), Point(50, 50), Point(90, 90));
    EXPECT_EQ(shown.view->origin(), Point(90, 40));
    drag(*shown.view->controller(), Point(0, 0), Point(-500, -500));
    EXPECT_EQ(shown.view->origin(), Point(300, 320)) << "held to the range";
}

// A release at x = 130 lies past the view's 100-pixel width while y = 60 is inside, so only the x
// origin grows. The selection's right edge goes beyond the 131 that the pointer alone would give.
TEST_F(ImageTools, DraggingOutOfTheViewScrollsIt) {
    DibCanvas canvas(100, 80);
    CanvasContainer container(Point(100, 80), canvas.dc(), kScreen);
    Shown shown(container, 400, 400);
    drag(*shown.view->controller(), Point(10, 10), Point(130, 60));
    EXPECT_GT(shown.view->origin().x, 0) << "scrolled right while the pointer stayed out";
    EXPECT_EQ(shown.view->origin().y, 0);
    EXPECT_EQ(shown.model->clipPart().rect().left, 10);
    EXPECT_GT(shown.model->clipPart().rect().right, 131) << "the selection grew with the scrolling";
}

}  // namespace
