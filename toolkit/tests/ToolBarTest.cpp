// The tool bar against a stand-in window (commands, selection, errors) and a
// scripted pointer: sizes, button rectangles, states, clicks and the image
// buttons' pictures; the etched bar inside a bar frame.
#include <gtest/gtest.h>

#include <windows.h>

#include <atomic>
#include <set>
#include <string>
#include <vector>

#include "AllocationCounter.h"
#include "Application.h"
#include "Command.h"
#include "CommandWidget.h"
#include "Container.h"
#include "DibCanvas.h"
#include "EtchedToolBar.h"
#include "Failure.h"
#include "Ref.h"
#include "RgbImage.h"
#include "ButtonWatchdog.h"
#include "ScriptedInput.h"
#include "ToolBar.h"
#include "Window.h"
#include "WinGC.h"
#include "Wrapper.h"

using framework::ComponentInterface;
using framework::GC;
using framework::Key;
using framework::Point;
using framework::Ref;
using Rect = framework::Rectangle;
using frameworktest::DibCanvas;
using frameworktest::ButtonWatchdog;
using frameworktest::ScriptedInputState;
using toolkit::EtchedToolBar;
using toolkit::InlineRgbImage;
using toolkit::RgbImage;
using toolkit::ToolBar;
using Button = toolkit::ToolBar::Button;

namespace {

// Set by the fixture's SetUp to the current test's log and cleared in TearDown, so note() from a
// window that outlives a test records nothing.
std::vector<std::string>* eventLog = nullptr;
void note(const std::string& line) {
    if (eventLog) eventLog->push_back(line);
}

// A window that answers commands and selection from sets, and logs.
class StandInWindow : public framework::Window, public framework::MenuSelection {
public:
    // Each window query answers from these sets. A non-zero throwOnPerform is thrown as that int
    // from performCommand, after the perform is logged.
    std::set<int> performable, selected;
    int throwOnPerform = 0;

    // Logging every query lets the click test check the order: the perform first, then one state
    // query per image button.
    int canPerformCommand(int id) override {
        note("can " + std::to_string(id));
        return performable.count(id) ? 1 : 0;
    }
    int performCommand(int id) override {
        note("perform " + std::to_string(id));
        if (throwOnPerform) throw throwOnPerform;
        return 1;
    }
    int isSelected(int id) override { return selected.count(id) ? 1 : 0; }
    int accepts(int) override { return 1; }
    // The result is void*, so the pointer is cast to the MenuSelection base first. Returning
    // `this` unconverted would give the Window part's address to code expecting a MenuSelection.
    void* lookup(const Key& key) override {
        if (key == framework::Menu::selection) return static_cast<framework::MenuSelection*>(this);
        return framework::Window::lookup(key);
    }
};

// The bar's container: at the screen's origin, open, with the stand-in window.
class BarContainer : public framework::Container {
public:
    // Defaults to 200 x 24, the bar size most tests lay out in.
    explicit BarContainer(framework::Object* window, Point size = Point(200, 24)) : window_(window), size_(size) {}
    std::vector<Key> aspects;
    Point extent() override { return size_; }
    Point origin() override { return Point(); }
    framework::Object* window() override { return window_; }
    GC* graphicsContext() override { return nullptr; }
    int isOpen() override { return open; }
    void scroll(const Rect&, Point) override {}
    void validate(const Rect&) override {}
    int invalidate(const Rect&) override { return 1; }
    void flush() override {}
    // Records each aspect passed up, so a test can see what the bar tells its container.
    void passAspect(const Key& aspect) override { aspects.push_back(aspect); }
    // Public so a test can close the container and see buttons report themselves disabled.
    int open = 1;

private:
    framework::Object* window_;
    Point size_;
};

class RecordingApplication : public framework::Application {
public:
    void reportError(int code) override { note("report " + std::to_string(code)); }
};

// An entry that is no button: it hears the command-state aspect.
class Widget : public framework::VisualComponent {
public:
    std::vector<std::string> heard;
    void changed(const Key& aspect) override { heard.push_back(aspect.text()); }
    void draw(GC&) override {}
    bool drawBackground(GC&) override { return false; }
};

// Three pictures stacked: red, green, blue; width x (3 x rowHeight).  The
// right half of each picture is darker, to show which columns are drawn.
RgbImage* pictures(int width, int rowHeight) {
    // Byte 3 * x + y / rowHeight is channel 0, 1 or 2 of pixel x, chosen by the row's band. For
    // example, with rowHeight 4, rows 4 to 7 set channel 1. Columns below width / 2 get 0xFF and
    // the rest 0x80, so an 8-wide picture has full columns 0 to 3 and darker columns 4 to 7.
    RgbImage* image = InlineRgbImage::create(Point(width, 3 * rowHeight));
    for (int y = 0; y < 3 * rowHeight; ++y)
        for (int x = 0; x < width; ++x) {
            const std::uint8_t level = x < width / 2 ? 0xFF : 0x80;
            image->row(y)[3 * x + y / rowHeight] = level;
        }
    return image;
}

struct ToolBarFixture : ::testing::Test {
    // Each test gets the test desktop, its scripted input and a fresh window. The event log points
    // at this fixture's log until TearDown.
    void SetUp() override {
        desktop = frameworktest::installTestDesktop();
        input = desktop->scripted();
        eventLog = &log;
        window = new StandInWindow;
    }
    void TearDown() override {
        eventLog = nullptr;
        // Clears any script lambda, which may capture locals of the finished test.
        input->script = nullptr;
    }
    // A bar in the container with two image buttons (ids 10 and 11, 16 x 16
    // and 24 x 10), a separator between them.
    template <class Bar>
    Bar* fill(Bar* bar) {
        // Gives widths 16, 8 and 24, so the separator is entry 1 and the buttons are entries 0 and
        // 2.
        Ref<RgbImage> a(pictures(16, 16)), b(pictures(24, 10));
        bar->addImageButton(a.get(), 10);
        bar->addSeparator();
        bar->addImageButton(b.get(), 11);
        return bar;
    }
    // Entries are indexed including separators, so i counts every added entry.
    Button* buttonOf(ToolBar& bar, int i) { return framework::lookupAs<Button>(bar.entryAt(i), Button::self); }

    frameworktest::TestDesktop* desktop = nullptr;
    ScriptedInputState* input = nullptr;
    std::vector<std::string> log;
    Ref<StandInWindow> window;
};

}  // namespace

using ToolBars = ToolBarFixture;

// A separator adds 8 in width and nothing in height, and the etched variant adds 12 in width and 8
// in height. An empty etched bar is therefore 12 x 8 and a lone etched separator 20 x 8. Filled,
// the plain bar is 48 x 16 (the tallest button) and the etched one 60 x 24.
TEST_F(ToolBars, PreferredSizesAddTheButtonsTheSeparatorsAndTheVariantsExtra) {
    Ref<ToolBar> lone(ToolBar::create());
    lone->addSeparator();
    EXPECT_EQ(lone->preferredSize(), Point(8, 0));
    Ref<EtchedToolBar> etchedLone(EtchedToolBar::create());
    etchedLone->addSeparator();
    EXPECT_EQ(etchedLone->preferredSize(), Point(20, 8));
    Ref<ToolBar> empty(EtchedToolBar::create());
    EXPECT_EQ(empty->preferredSize(), Point(12, 8));

    Ref<ToolBar> plain(fill(ToolBar::create()));
    EXPECT_EQ(plain->preferredSize(), Point(16 + 8 + 24, 16));
    Ref<ToolBar> etched(fill(EtchedToolBar::create()));
    EXPECT_EQ(etched->preferredSize(), Point(16 + 8 + 24 + 12, 16 + 8));
}

// Plain bars centre on y 12: the 16-high button spans 4 to 20 and the 10-high one 7 to 17, at x 0
// and 16 + 8 = 24. Etched bars start at x 6 and centre on 13, giving 5 to 21 and 8 to 18 at x 6
// and 30.
TEST_F(ToolBars, ButtonsLieAlongTheItemOriginsCentreLine) {
    struct Case {
        bool etched;
        Rect first, second;
    } cases[] = {
        // plain: (0, 24 / 2); etched: (6, (24 - 2) / 2 + 2)
        {false, Rect(0, 4, 16, 20), Rect(24, 7, 48, 17)},
        {true, Rect(6, 5, 22, 21), Rect(30, 8, 54, 18)},
    };
    for (const Case& c : cases) {
        Ref<ToolBar> bar(fill(c.etched ? EtchedToolBar::create() : ToolBar::create()));
        BarContainer outer(window.get());
        bar->setContainer(&outer);
        bar->layout(Rect(0, 0, 200, 24), 1);
        EXPECT_EQ(bar->entryAt(0)->bounds(), c.first) << c.etched;
        EXPECT_EQ(bar->entryAt(2)->bounds(), c.second) << c.etched;
        EXPECT_EQ(bar->buttonAt(Point(c.first.left, c.first.top)), bar->entryAt(0));
        EXPECT_EQ(bar->buttonAt(Point(c.second.right - 1, c.second.bottom - 1)), bar->entryAt(2));
        // (first.right + 2, 12) lies in the separator's gap. A point on a button's bottom edge is
        // outside it, since the bottom is exclusive.
        EXPECT_EQ(bar->buttonAt(Point(c.first.right + 2, 12)), nullptr) << "the separator";
        EXPECT_EQ(bar->buttonAt(Point(c.first.left, c.first.bottom)), nullptr);
    }
}

// Adding a named button gives the widget the bar's container. It passes ToolBar::self up exactly
// once and makes the key look up the widget.
TEST_F(ToolBars, ButtonsJoinTheBarsContainerAndNamedOnesAnswerTheirKey) {
    Ref<ToolBar> bar(ToolBar::create());
    BarContainer outer(window.get());
    bar->setContainer(&outer);
    static constexpr char kOpenText[] = "Viewer::open";
    static constexpr Key kOpen(kOpenText);
    Ref<Widget> widget(new Widget);
    bar->addNamedButton(widget.get(), kOpen);
    EXPECT_EQ(widget->container(), &outer);
    ASSERT_EQ(outer.aspects.size(), 1u);
    EXPECT_EQ(outer.aspects[0], ToolBar::self) << "the frame lays its bars out again";
    EXPECT_EQ(bar->lookup(kOpen), widget.get());
    EXPECT_EQ(bar->lookup(ToolBar::self), bar.get());
    EXPECT_EQ(bar->lookup(toolkit::ToolTips::self), nullptr) << "no tool tips yet";
    EXPECT_NE(bar->lookup(framework::VisualComponent::waitingController), nullptr);
}

// A button nobody holds yet, added while the bar's lists cannot grow (the
// names' first block, then the entries'): the failure is thrown, the bar
// neither lists nor names it, and it is still its maker's.
TEST_F(ToolBars, AButtonAddedWithoutRoomIsLeftToItsMaker) {
    // Sets the flag on destruction, so the test can see whether the bar or its maker ends the
    // widget.
    struct MortalWidget : Widget {
        explicit MortalWidget(bool* gone) : gone(gone) {}
        ~MortalWidget() override { *gone = true; }
        bool* gone;
    };
    static constexpr char kOpenText[] = "Viewer::open";
    static constexpr Key kOpen(kOpenText);
    for (long n : {1, 2}) {
        SCOPED_TRACE(n);
        Ref<ToolBar> bar(ToolBar::create());
        bool gone = false;
        auto* fresh = new MortalWidget(&gone);
        {
            // The injected failure lasts only for this block, so the retry below runs with
            // allocation working again.
            testkit::InjectedFailure failure(n);
            try {
                bar->addNamedButton(fresh, kOpen);
                ADD_FAILURE() << "a list that cannot grow throws";
            } catch (int code) {
                EXPECT_EQ(code, framework::kNoMemory);
            }
            EXPECT_TRUE(failure.happened());
        }
        ASSERT_FALSE(gone);
        // A count of 0 shows the bar kept no reference after the failure, leaving the widget to
        // whoever created it.
        EXPECT_EQ(fresh->referenceCount(), 0);
        EXPECT_EQ(bar->entryCount(), 0);
        EXPECT_EQ(bar->lookup(kOpen), nullptr);

        bar->addNamedButton(fresh, kOpen);
        EXPECT_EQ(bar->entryAt(0), fresh);
        EXPECT_EQ(bar->lookup(kOpen), fresh);
        // Dropping the test's Ref to the bar must also end the widget, since the retry gave the
        // bar its references.
        bar = nullptr;
        EXPECT_TRUE(gone) << "the bar held its only references";
    }
}

TEST_F(ToolBars, RefreshStatesFollowsTheWindowsCommandsAndSelection) {
    struct Case {
        int id;
        bool performable, selected;
        int state;
    } cases[] = {{20, true, false, 0}, {21, false, false, 4}, {22, true, true, 2}, {23, false, true, 6}};
    Ref<ToolBar> bar(ToolBar::create());
    Ref<RgbImage> image(pictures(4, 4));
    for (const Case& c : cases) {
        bar->addImageButton(image.get(), c.id);
        if (c.performable) window->performable.insert(c.id);
        if (c.selected) window->selected.insert(c.id);
    }
    // Buttons 6000 and 6001 get explicit states below, and refreshing must leave those states as
    // set.
    bar->addImageButton(image.get(), 6000);
    bar->addImageButton(image.get(), 6001);
    Ref<Widget> widget(new Widget);
    // A plain widget has no stored state. Refreshing reaches it as the CommandWidget::state aspect
    // instead.
    bar->addButton(widget.get());

    buttonOf(*bar, 4)->setState(3);
    buttonOf(*bar, 5)->setState(1);
    // The bar has no container yet, so there is no window to ask, and neither the buttons nor the
    // widget are touched.
    bar->refreshStates();
    EXPECT_EQ(buttonOf(*bar, 1)->storedState(), 0) << "no window: nothing changes";
    EXPECT_TRUE(widget->heard.empty());

    BarContainer outer(window.get());
    bar->setContainer(&outer);
    bar->refreshStates();
    for (int i = 0; i < 4; ++i) EXPECT_EQ(buttonOf(*bar, i)->storedState(), cases[i].state) << "id " << cases[i].id;
    EXPECT_EQ(buttonOf(*bar, 4)->storedState(), 3) << "6000 keeps its state";
    EXPECT_EQ(buttonOf(*bar, 5)->storedState(), 1) << "6001 keeps its state";
    EXPECT_EQ(widget->heard, std::vector<std::string>{"CommandWidget::state"});
    EXPECT_EQ(toolkit::CommandWidget::state.text(), std::string("CommandWidget::state"));

    // The same through the model: a changed aspect refreshes.
    window->performable.erase(20);
    // A changed aspect from the model runs the same refresh, so removing 20 from the performable
    // set disables button 0.
    bar->changed(framework::VisualComponent::flushAspect);
    EXPECT_EQ(buttonOf(*bar, 0)->storedState(), 4);
    // A button outside an open container shows disabled.
    outer.open = 0;
    EXPECT_EQ(buttonOf(*bar, 2)->state(), 6);
}

TEST_F(ToolBars, ClicksPerformOnlyWhenReleasedOverAnEnabledButton) {
    RecordingApplication application;
    Ref<ToolBar> bar(fill(ToolBar::create()));
    BarContainer outer(window.get());
    bar->setContainer(&outer);
    bar->layout(Rect(0, 0, 200, 24), 1);  // button 10 at (0, 4, 16, 20)
    window->performable = {10, 11};
    bar->refreshStates();
    Button* button = buttonOf(*bar, 0);
    ASSERT_NE(bar->controller(), nullptr);

    struct Case {
        const char* name;
        Point releaseAt;  // where the pointer is when the button goes up
        int disabledBefore;
        int throws;
        std::vector<std::string> log;
    } cases[] = {
        {"released inside", Point(5, 10), 0, 0, {"perform 10", "can 10", "can 11"}},
        {"released outside", Point(40, 10), 0, 0, {}},
        {"disabled", Point(5, 10), 1, 0, {}},
        {"throwing command", Point(5, 10), 0, -6004, {"perform 10", "can 10", "can 11", "report -6004"}},
    };
    for (const Case& c : cases) {
        log.clear();
        window->throwOnPerform = c.throws;
        if (c.disabledBefore) button->setState(Button::kDisabled);
        input->pointer = Point(3, 8);
        input->press(VK_LBUTTON);
        // The pointer moves to where it is released, then the button goes up.
        input->script = [&](ScriptedInputState& s, int reading) {
            if (reading == 3) s.pointer = c.releaseAt;
            if (reading == 6) s.releaseKey(VK_LBUTTON);
        };
        {
            ButtonWatchdog watchdog(*input);
            bar->controller()->mouseDown(Point(3, 8));
        }
        input->script = nullptr;
        // Ensures the button is up before the next case even when the script never ran, as for the
        // disabled button, which is not tracked.
        input->releaseKey(VK_LBUTTON);
        EXPECT_EQ(log, c.log) << c.name;
        EXPECT_EQ(button->storedState() & Button::kPressed, 0) << c.name;
        if (c.disabledBefore) {
            EXPECT_EQ(input->readings, 0) << "a disabled button is not tracked";
        }
        input->readings = 0;
        // Refreshing restores button 10 to enabled, because 10 is performable, so the disabled
        // state of one case does not carry into the next.
        bar->refreshStates();
    }
    log.clear();
    // (20, 10) lies in the separator's gap between x 16 and 24, so no command is asked about or
    // performed.
    bar->controller()->mouseDown(Point(20, 10));  // the separator
    EXPECT_TRUE(log.empty());
}

TEST_F(ToolBars, ImageButtonsDrawTheRowOfTheirStateFromTheirOffset) {
    DibCanvas canvas(40, 20, 0xFFFFFF);
    framework::WinGC gc(canvas.dc(), nullptr);
    Ref<RgbImage> image(pictures(8, 4));
    Ref<ToolBar::ImageButton> button(ToolBar::ImageButton::create(image.get(), 7));
    EXPECT_EQ(button->preferredSize(), Point(8, 4));
    BarContainer outer(window.get());
    button->setContainer(&outer);
    button->layout(Rect(10, 5, 18, 9), 1);
    struct Case {
        int state;
        std::uint32_t colour;
    } cases[] = {{0, 0xFF0000}, {1, 0x00FF00}, {2, 0x00FF00}, {3, 0x00FF00}, {4, 0x0000FF}, {6, 0x0000FF}};
    for (const Case& c : cases) {
        canvas.clear(0xFFFFFF);
        button->setState(c.state);
        button->draw(gc);
        EXPECT_EQ(canvas.countOther(10, 5, 14, 9, c.colour), 0) << "state " << c.state;
        // The right half is the darker copy: masking with 0x808080 turns 0xFF0000 into 0x800000.
        EXPECT_EQ(canvas.countOther(14, 5, 18, 9, c.colour & 0x808080), 0) << "state " << c.state;
        EXPECT_EQ(canvas.countOtherOutside(10, 5, 18, 9, 0xFFFFFF), 0) << "state " << c.state;
    }

    // From column 4 on: the darker half, at the button's left, 4 columns wide.
    button->setState(0);
    // From column 4 the picture has 8 - 4 = 4 columns left. They are drawn at the button's left
    // edge, x 10 to 13, in the darker red.
    button->setOffset(4);
    canvas.clear(0xFFFFFF);
    button->draw(gc);
    EXPECT_EQ(canvas.countOther(10, 5, 14, 9, 0x800000), 0);
    EXPECT_EQ(canvas.countOtherOutside(10, 5, 14, 9, 0xFFFFFF), 0);
    // The offset is clamped to 0 through the image width, 8.
    button->setOffset(99);
    EXPECT_EQ(button->offset(), 8) << "clamped to the image's width";
    button->setOffset(-3);
    EXPECT_EQ(button->offset(), 0);
}

TEST_F(ToolBars, BarFramesGetTheEtchedBarAboveTheirComponent) {
    // The odd background colour shows any pixel the frame leaves unpainted.
    DibCanvas canvas(100, 60, 0x123456);
    Ref<framework::ToolBarFrameWrapper> frame(framework::createBarFrameWrapper(nullptr, 1, 0));
    auto* bar = framework::lookupAs<ToolBar>(frame->topBar().component(), ToolBar::self);
    ASSERT_NE(bar, nullptr);
    EXPECT_NE(dynamic_cast<EtchedToolBar*>(bar), nullptr);
    fill(bar);
    frame->updateInsets();
    // This matches the filled etched bar's 60 x 24 from the size test.
    EXPECT_EQ(frame->topBar().preferredSize(), Point(60, 24));

    BarContainer outer(window.get(), Point(100, 60));
    frame->setContainer(&outer);
    frame->layout(Rect(0, 0, 100, 60), 1);
    EXPECT_EQ(frame->topBar().bounds(), Rect(0, 0, 100, 24));
    framework::WinGC gc(canvas.dc(), nullptr);
    frame->draw(gc);
    // Rows 0 and 1 are the etched line (shadow, then highlight), and the bar's face starts at row
    // 2.
    EXPECT_EQ(canvas.pixel(90, 0), frameworktest::systemColour(COLOR_BTNSHADOW)) << "the etched line";
    EXPECT_EQ(canvas.pixel(90, 1), frameworktest::systemColour(COLOR_BTNHIGHLIGHT));
    EXPECT_EQ(canvas.pixel(90, 2), frameworktest::systemColour(COLOR_BTNFACE)) << "the bar's face";
    // (6, 5) is the top-left of the first button, using the same etched placement as in the layout
    // test; column 5 is still the face.
    EXPECT_EQ(canvas.pixel(6, 5), 0xFF0000u) << "the first button, normal";
    EXPECT_EQ(canvas.pixel(5, 5), frameworktest::systemColour(COLOR_BTNFACE));
}
