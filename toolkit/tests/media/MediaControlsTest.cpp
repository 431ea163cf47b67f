// The media controls: the rail's value and pressed flag with the repaints
// they ask for, a thumb dragged through the scripted input of a test desktop,
// the rail and the wrapper drawn on a DIB, the volume slider opened by its
// button, and the medium viewer's window.  The pictures are the generated
// "MEDIACNTL_" bitmaps (media_images.py): rail caps 4 long and 10 thick, a
// middle piece 3 long, thumbs 6 long and 14 thick, buttons 12 x 16.
#include <gtest/gtest.h>
#include <windows.h>

#include <string>
#include <vector>

#include "ButtonWatchdog.h"
#include "DibCanvas.h"
#include "Failure.h"
#include "MediaControlBar.h"
#include "MediaRail.h"
#include "MediumViewer.h"
#include "MediumWrapper.h"
#include "PanelTestSupport.h"
#include "Ref.h"
#include "ScriptedInput.h"
#include "Watchdog.h"
#include "WinGC.h"
#include "WinLoader.h"
#include "WinScreenDesktop.h"
#include "WindowPeer.h"

using namespace toolkit;
using framework::Ref;
using frameworktest::ButtonWatchdog;
using frameworktest::DibCanvas;
using frameworktest::ScriptedInputState;
using toolkittest::Patch;
using toolkittest::Point;
using toolkittest::Rect;
using toolkittest::TestContainer;

namespace {

// Colours of the generated pictures.
constexpr std::uint32_t kStartCap = 0xC80000, kMiddle = 0x00A000, kMiddleEdge = 0x005A00, kEndCap = 0x0000C8,
                        kThumb = 0xF0DC00, kVolumeButton = 0xFF00FF, kPlayButton = 0x00FFFF,
                        kVolumeTop = 0x960000, kVolumeBottom = 0x000096, kVolumeThumb = 0xFFA000;
constexpr std::uint32_t kWhite = 0xFFFFFF;

// A rail of the position pictures (horizontal) or the volume pictures
// (vertical) with `buttons` of the bar's buttons before the track.
Ref<MediaRail> makeRail(bool horizontal, int buttons = 0) {
    Ref<MediaRail> rail(new MediaRail(horizontal ? Point(1, 0) : Point(0, 1)));
    if (horizontal)
        rail->loadImages("RAIL_L", "RAIL", "RAIL_R", "THUMB");
    else
        rail->loadImages("VOLUMERAIL_T", "VOLUMERAIL", "VOLUMERAIL_B", "VOLUMETHUMB");
    const char* names[] = {"BT_VOLUME", "BT_PLAY"};
    for (int i = 0; i < buttons; ++i) rail->loadButton(names[i]);
    return rail;
}

// The window tests' desktop: the screen, current for one test.
struct ScreenDesktop {
    ScreenDesktop() : desktop(framework::WinScreenDesktop::create()) { framework::Desktop::install(desktop); }
    ~ScreenDesktop() {
        framework::Event::Dispatcher::current()->removeHooksOf(desktop);
        framework::Desktop::install(nullptr);
        frameworktest::drainQueue();
    }
    framework::WinScreenDesktop* desktop;
};

}  // namespace

TEST(MediaRail, SetValueClampsAndInvalidatesTheOldAndNewThumb) {
    // Track (0,0)-(100,20): maximum 100 - 6; the thumb 14 thick sits at y 3.
    const struct {
        int v, expected;
        std::vector<Rect> invalidated;
    } cases[] = {
        {40, 40, {Rect(10, 3, 16, 17), Rect(40, 3, 46, 17)}},
        {-5, 0, {Rect(10, 3, 16, 17), Rect(0, 3, 6, 17)}},
        {500, 94, {Rect(10, 3, 16, 17), Rect(94, 3, 100, 17)}},
        {10, 10, {}},
    };
    for (const auto& c : cases) {
        TestContainer outer(Point(100, 20));
        Ref<MediaRail> rail = makeRail(true);
        rail->setContainer(&outer);
        rail->layout(Rect(0, 0, 100, 20), 1);
        ASSERT_EQ(rail->maximum(), 94);
        rail->setValue(10);
        outer.invalidated.clear();
        rail->setValue(c.v);
        EXPECT_EQ(rail->value(), c.expected) << c.v;
        EXPECT_EQ(outer.invalidated, c.invalidated) << c.v;
    }

    // Only bit 0 of the pressed flag counts; a change repaints the thumb.
    TestContainer outer(Point(100, 20));
    Ref<MediaRail> rail = makeRail(true);
    rail->setContainer(&outer);
    rail->layout(Rect(0, 0, 100, 20), 1);
    const struct {
        int flag, pressed, repaints;
    } presses[] = {{2, 0, 0}, {1, 1, 1}, {3, 1, 0}, {0, 0, 1}};
    for (const auto& p : presses) {
        outer.invalidated.clear();
        rail->setPressed(p.flag);
        EXPECT_EQ(rail->pressed(), p.pressed) << p.flag;
        EXPECT_EQ(outer.invalidated, std::vector<Rect>(p.repaints, Rect(0, 3, 6, 17))) << p.flag;
    }

    // A shorter track lowers the maximum and pulls the value back.
    rail->setValue(90);
    rail->layout(Rect(0, 0, 50, 20), 1);
    EXPECT_EQ(rail->maximum(), 44);
    EXPECT_EQ(rail->value(), 44);
}

TEST(MediaRail, ADraggedThumbSetsTheValueAlongTheAxisNeverBelowZero) {
    // The container's origin is (10, 20) on the screen.  The pointer goes to
    // `middle` (screen) and then to `last`; the release comes there.
    const struct {
        const char* name;
        bool horizontal;
        int buttons;
        Rect rect;
        Point press;  // rail coordinates, on the thumb at value 0
        Point middle, last;
        int middleValue, lastValue;
    } cases[] = {
        // The track starts after the 12-pixel button; y moves do not count.
        {"horizontal", true, 1, Rect(0, 0, 112, 20), Point(14, 10), Point(10 + 12 + 50, 20 + 40), Point(0, 25), 50, 0},
        // Only y counts; past the far end the value stops at the maximum.
        {"vertical", false, 0, Rect(0, 0, 20, 100), Point(10, 2), Point(300, 20 + 70), Point(10, 900), 70, 94},
    };
    for (const auto& c : cases) {
        frameworktest::TestDesktop* desktop = frameworktest::installTestDesktop();
        ScriptedInputState& input = *desktop->scripted();
        TestContainer outer(Point(c.rect.right, c.rect.bottom));
        outer.originPoint = Point(10, 20);
        Ref<MediaRail> rail = makeRail(c.horizontal, c.buttons);
        rail->setContainer(&outer);
        rail->layout(c.rect, 1);
        ASSERT_EQ(rail->value(), 0);

        int middleValue = -1, middlePressed = -1;
        input.pointer = c.press + outer.originPoint;
        input.press(VK_LBUTTON);
        input.script = [&](ScriptedInputState& s, int reading) {
            if (reading == 40) {
                middleValue = rail->value();
                middlePressed = rail->pressed();
            }
            if (reading > 10) s.pointer = c.middle;
            if (reading > 40) s.pointer = c.last;
            if (reading > 70) s.releaseKey(VK_LBUTTON);
        };
        {
            ButtonWatchdog watchdog(input);
            rail->controller()->mouseDown(c.press);
        }
        input.script = nullptr;
        EXPECT_EQ(middleValue, c.middleValue) << c.name;
        EXPECT_EQ(middlePressed, 1) << c.name;
        EXPECT_EQ(rail->value(), c.lastValue) << c.name;
        EXPECT_EQ(rail->pressed(), 0) << c.name;

        // A press on the track away from the thumb moves nothing.
        const int before = rail->value();
        input.press(VK_LBUTTON);
        {
            ButtonWatchdog watchdog(input);
            rail->controller()->mouseDown(c.horizontal ? Point(100, 10) : Point(10, 50));
        }
        input.releaseKey(VK_LBUTTON);
        EXPECT_EQ(rail->value(), before) << c.name;
        EXPECT_EQ(rail->pressed(), 0) << c.name;
        framework::Desktop::install(nullptr);
    }
}

TEST(MediaRail, DrawsButtonsCapsTiledMiddleAndThumb) {
    // Horizontal, (0,0)-(79,20): buttons at x 0 and 12 (y 2-17), the track
    // from 24 to 79 (y 5-14): start cap 24-27, middle pieces from 28 with a
    // dark last column (30, 33, ...), cut where the end cap starts at 75;
    // the thumb at value 20 covers x 44-49, y 3-16.
    {
        DibCanvas canvas(80, 20);
        TestContainer outer(Point(80, 20));
        Ref<MediaRail> rail = makeRail(true, 2);
        rail->setContainer(&outer);
        rail->layout(Rect(0, 0, 79, 20), 1);
        rail->setValue(20);
        framework::WinGC gc(canvas.dc(), nullptr);
        rail->draw(gc);
        const struct {
            int x, y;
            std::uint32_t colour;
        } pixels[] = {
            {5, 10, kVolumeButton}, {5, 1, kWhite},   {15, 10, kPlayButton}, {25, 10, kStartCap},
            {25, 4, kWhite},        {28, 10, kMiddle}, {30, 10, kMiddleEdge}, {31, 10, kMiddle},
            {72, 10, kMiddleEdge},  {74, 10, kMiddle}, {75, 10, kEndCap},     {78, 14, kEndCap},
            {79, 10, kWhite},       {44, 3, kThumb},   {49, 16, kThumb},      {43, 4, kWhite},
            {50, 10, kMiddle},      {49, 17, kWhite},
        };
        for (const auto& p : pixels)
            EXPECT_EQ(canvas.pixel(p.x, p.y), p.colour) << "horizontal " << p.x << "," << p.y;

        // A pressed thumb has a black outline.
        rail->setPressed(1);
        rail->draw(gc);
        EXPECT_EQ(canvas.pixel(44, 3), 0x000000u);
        EXPECT_EQ(canvas.pixel(49, 16), 0x000000u);
        EXPECT_EQ(canvas.pixel(45, 4), kThumb);
    }
    // Vertical, (0,0)-(20,60): top cap y 0-3, bottom cap y 56-59 (x 5-14),
    // the thumb at value 30 covers x 3-16, y 30-35.
    {
        DibCanvas canvas(20, 60);
        TestContainer outer(Point(20, 60));
        Ref<MediaRail> rail = makeRail(false);
        rail->setContainer(&outer);
        rail->layout(Rect(0, 0, 20, 60), 1);
        rail->setValue(30);
        framework::WinGC gc(canvas.dc(), nullptr);
        rail->draw(gc);
        const struct {
            int x, y;
            std::uint32_t colour;
        } pixels[] = {
            {10, 0, kVolumeTop}, {10, 4, kMiddle},      {10, 6, kMiddleEdge}, {10, 59, kVolumeBottom},
            {4, 10, kWhite},     {3, 30, kVolumeThumb}, {16, 35, kVolumeThumb}, {10, 37, kMiddle},
        };
        for (const auto& p : pixels)
            EXPECT_EQ(canvas.pixel(p.x, p.y), p.colour) << "vertical " << p.x << "," << p.y;
    }
}

TEST(MediumWrapper, CreatePutsTheControlBarBelowTheView) {
    EXPECT_THROW(
        {
            try {
                MediumWrapper::create(nullptr);
            } catch (int code) {
                EXPECT_EQ(code, framework::kNoMemory);
                throw;
            }
        },
        int);

    Ref<Patch> view(new Patch(0x00FF00));
    // From a module without the control pictures: nothing is made and the
    // view stays the caller's alone.
    new framework::WinLoader(GetModuleHandleA("kernel32.dll"));
    int code = -12345;
    try {
        MediumWrapper::create(view.get());
    } catch (int thrown) {
        code = thrown;
    }
    new framework::WinLoader(GetModuleHandleA(nullptr));
    EXPECT_EQ(code, framework::kCleanedUp);
    EXPECT_EQ(view->referenceCount(), 1);

    Ref<MediumWrapper> wrapper(MediumWrapper::create(view.get()));
    EXPECT_EQ(framework::lookupAs<MediumWrapper>(wrapper.get(), MediumWrapper::self), wrapper.get());
    MediaControlBar* bar = wrapper->controlBar();
    ASSERT_NE(bar, nullptr);
    EXPECT_EQ(bar->mode(), 2);
    EXPECT_EQ(bar->position(), -1);
    EXPECT_EQ(bar->rail()->axis(), Point(1, 0));
    EXPECT_EQ(bar->rail()->buttonCount(), 5);
    // The bar is as high as its tallest picture (the buttons, 16).
    EXPECT_EQ(wrapper->bottomRightInset(), Point(0, 16));
    EXPECT_EQ(wrapper->topLeftInset(), Point(0, 0));

    DibCanvas canvas(200, 120);
    TestContainer outer(Point(200, 120));
    wrapper->setContainer(&outer);
    wrapper->layout(Rect(0, 0, 200, 120), 1);
    EXPECT_EQ(view->laidOut, Rect(0, 0, 200, 104));
    EXPECT_EQ(wrapper->bottomBar().bounds(), Rect(0, 104, 200, 120));
    // The thumb's track ends at the bar's right edge: 5 buttons of 12 before it.
    EXPECT_EQ(bar->rail()->maximum(), 200 - 60 - 6);

    framework::WinGC gc(canvas.dc(), nullptr);
    wrapper->draw(gc);
    EXPECT_EQ(canvas.pixel(100, 50), 0x00FF00u) << "the view";
    EXPECT_EQ(canvas.pixel(5, 112), kVolumeButton) << "the first button, in the bottom bar";
    EXPECT_EQ(canvas.pixel(62, 112), kThumb) << "the thumb at the track's start";
    EXPECT_EQ(canvas.pixel(198, 112), kEndCap) << "the end cap at the right edge";
}

TEST(MediaControlBar, TheVolumeButtonOpensTheSliderAboveIt) {
    ScreenDesktop screen;
    const int windowsBefore = screen.desktop->windowCount();
    TestContainer outer(Point(300, 16));
    outer.originPoint = Point(200, 400);
    Ref<MediaControlBar> bar(MediaControlBar::create());
    bar->setContainer(&outer);
    bar->layout(Rect(0, 0, 300, 16), 1);
    MediaRail* rail = bar->rail();
    ASSERT_NE(rail->controller(), nullptr);
    EXPECT_EQ(bar->volumeWindow(), nullptr);

    // Play does nothing yet; volume opens the slider.
    rail->controller()->mouseDown(rail->buttonRect(MediaControlBar::kPlay).origin() + Point(2, 2));
    EXPECT_EQ(bar->volumeWindow(), nullptr);
    rail->controller()->mouseDown(Point(6, 8));
    framework::ContainerWindow* window = bar->volumeWindow();
    ASSERT_NE(window, nullptr);
    ASSERT_NE(window->peer(), nullptr);
    EXPECT_TRUE(window->peer()->isVisible());
    EXPECT_EQ(screen.desktop->windowCount(), windowsBefore + 1);
    const Rect frame = window->peer()->frameRect();
    EXPECT_EQ(frame.left, 200) << "at the button's left edge";
    EXPECT_EQ(frame.bottom, 400) << "standing on the button's top edge";
    MediaRail* slider = bar->volumeSlider();
    ASSERT_NE(slider, nullptr);
    EXPECT_EQ(slider->axis(), Point(0, 1));
    Point client;
    window->extent(client);
    EXPECT_EQ(client, Point(14, MediaControlBar::kVolumeLength));
    EXPECT_EQ(slider->maximum(), MediaControlBar::kVolumeLength - 6);

    // Pressed again: the slider closes; the next press shows the same one.
    rail->controller()->mouseDown(Point(6, 8));
    EXPECT_FALSE(window->peer()->isVisible());
    rail->controller()->mouseDown(Point(6, 8));
    EXPECT_EQ(bar->volumeWindow(), window);
    EXPECT_TRUE(window->peer()->isVisible());

    // Taking the bar away closes the slider.
    bar->detach();
    EXPECT_EQ(bar->volumeWindow(), nullptr);
    EXPECT_EQ(screen.desktop->windowCount(), windowsBefore);
}

TEST(MediumViewer, PlacementCentresTheFrameInsideTheArea) {
    const struct {
        Point size;
        Rect area, expected;
    } cases[] = {
        {Point(200, 100), Rect(0, 0, 1000, 700), Rect(400, 300, 600, 400)},
        {Point(200, 100), Rect(-100, 50, 300, 450), Rect(0, 200, 200, 300)},
        {Point(1200, 300), Rect(0, 0, 1000, 700), Rect(0, 200, 1000, 500)},
        {Point(500, 900), Rect(20, 10, 1020, 710), Rect(270, 10, 770, 710)},
    };
    for (const auto& c : cases)
        EXPECT_EQ(MediumViewer::placement(c.size, c.area), c.expected) << c.size.x << "x" << c.size.y;
}

namespace {
class PatchSource : public MediumViewSource {
public:
    class SizedPatch : public Patch {
    public:
        Point preferredSize() override { return Point(300, 200); }
    };
    framework::ComponentInterface* createMediumView() override {
        if (fail) framework::fail(framework::kNoMemory);
        view = new SizedPatch;
        return view;
    }
    const char* mediumTitle() override { return "SAMPLE.QVR"; }
    Patch* view = nullptr;
    bool fail = false;
};
}  // namespace

TEST(MediumViewer, OpensTheViewAboveTheControlsCentredOnTheDesktop) {
    ScreenDesktop screen;
    const int windowsBefore = screen.desktop->windowCount();
    PatchSource source;
    Ref<MediumViewer> viewer(MediumViewer::open(source));
    EXPECT_EQ(framework::lookupAs<MediumViewer>(viewer.get(), MediumViewer::self), viewer.get());
    framework::ContainerWindow* window = viewer->window();
    ASSERT_NE(window, nullptr);
    framework::WindowPeer* peer = window->peer();
    ASSERT_NE(peer, nullptr);
    EXPECT_TRUE(peer->isVisible());
    EXPECT_EQ(std::string(peer->text()), "SAMPLE.QVR");
    ASSERT_NE(viewer->wrapper(), nullptr);
    EXPECT_EQ(viewer->wrapper()->component(), source.view);

    // The view's own size above the 16-pixel bar.
    Point client;
    window->extent(client);
    EXPECT_EQ(client, Point(300, 216));
    EXPECT_EQ(source.view->laidOut, Rect(0, 0, 300, 200));

    Point origin, extent;
    screen.desktop->origin(origin);
    screen.desktop->extent(extent);
    const Rect frame = peer->frameRect();
    EXPECT_EQ(frame, MediumViewer::placement(Point(frame.width(), frame.height()), origin.rectangleWithExtent(extent)));

    viewer->close();
    EXPECT_EQ(viewer->window(), nullptr);
    EXPECT_EQ(screen.desktop->windowCount(), windowsBefore);

    // A source without a view opens nothing.
    source.fail = true;
    EXPECT_THROW(MediumViewer::open(source), int);
    EXPECT_EQ(screen.desktop->windowCount(), windowsBefore);
}
