// The selection list, the text controls and the drawn buttons in a hidden
// frame window: entries without duplicates, selection and its clamping, the
// measured layout, the chosen entry's command, fresh controls' enabled
// state, and the drawn buttons' rows painted into a DIB section from a test
// bitmap with three coloured rows.
#include <string>

#include "Buttons.h"
#include "ControlTestSupport.h"
#include "ControlWrapper.h"
#include "DibCanvas.h"
#include "PseudoButton.h"
#include "SelectionList.h"
#include "StaticText.h"
#include "WinImage.h"

using namespace controlstest;
using toolkit::ControlItem;
using toolkit::EditControl;
using toolkit::PseudoButton;
using toolkit::SelectionList;
using toolkit::StaticText;
using toolkit::ToggleButton;

namespace {

// PseudoButton and ToggleButton draw one 24 x 24 row of this bitmap at a time. The cases below
// give the state each row stands for: state 0 uses the first row, a pressed state the second, and
// any disabled state the third.
constexpr int kRowsBitmap = 501;    // 24 x 72: red, green, blue rows
constexpr int kOnRowsBitmap = 502;  // 24 x 72: yellow, cyan, magenta rows
// Creation from this id returns null, as the last drawn-button test checks.
constexpr int kMissingBitmap = 599;
// These values are compared directly with DibCanvas::pixel, in the same packing in which the tests
// expect white as 0xFFFFFF.
constexpr std::uint32_t kRed = 0xDC2828, kGreen = 0x28A03C, kBlue = 0x2846C8;
constexpr std::uint32_t kYellow = 0xF0C828, kCyan = 0x28C8DC;

// Notes the largest height a window is given (the combo box reports only its closed
// field and keeps the rest for the dropped list).
class SizeWatch {
public:
    // Subclasses the window: our static procedure takes its place, and the old one is kept for
    // forwarding. The single static `current` is how the procedure finds this instance, so only
    // one SizeWatch may be alive at a time.
    explicit SizeWatch(HWND window) : window_(window) {
        current = this;
        previous_ = reinterpret_cast<WNDPROC>(
            SetWindowLongPtrA(window, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(&SizeWatch::procedure)));
    }
    // Puts the previous procedure back, so the window must still exist here. In the test the
    // fixture holds the list for longer than the watch's scope.
    ~SizeWatch() {
        SetWindowLongPtrA(window_, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(previous_));
        current = nullptr;
    }
    // Stays -1 if no sizing reaches the window while the watch is installed.
    int height = -1;

private:
    static LRESULT CALLBACK procedure(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
        if (message == WM_WINDOWPOSCHANGING) {
            const auto* change = reinterpret_cast<const WINDOWPOS*>(lParam);
            // Only moves that change the size count, and only a larger cy replaces the record. So
            // the final value is the largest height ever requested, not the last one.
            if (!(change->flags & SWP_NOSIZE) && change->cy > current->height) current->height = change->cy;
        }
        // Every message, including the one just inspected, goes on to the original procedure, so
        // the control behaves unchanged.
        return CallWindowProcA(current->previous_, window, message, wParam, lParam);
    }
    static SizeWatch* current;
    HWND window_;
    WNDPROC previous_ = nullptr;
};
SizeWatch* SizeWatch::current = nullptr;

struct Controls : ControlFixture {
    SelectionList* list(int id = 402) {
        // Lists made here have no rectangle and take their id from the argument, 402 by default.
        SelectionList* made = hold(SelectionList::create(id, nullptr, frame.get(), nullptr));
        EXPECT_NE(made->handle(), nullptr);
        return made;
    }
    std::string entry(SelectionList* l, int i) {
        // Zero-filled, so a failed CB_GETLBTEXT leaves an empty string rather than garbage.
        char buffer[64] = "";
        SendMessageA(l->handle(), CB_GETLBTEXT, static_cast<WPARAM>(i), reinterpret_cast<LPARAM>(buffer));
        return buffer;
    }
};

}  // namespace

// The list compares entries case-sensitively: "auto" is added beside "Auto". The same check
// applies to text loaded through the string table, so the id 402 entry adds nothing.
TEST_F(Controls, ASelectionListAddsEachTextOnceCaseSensitively) {
    SelectionList* l = list();
    l->addString("Auto");
    l->addString("Auto");
    EXPECT_EQ(l->count(), 1);
    l->addString("auto");
    l->addStringId(402);  // "Auto" again, through the string table
    EXPECT_EQ(l->count(), 2);
    EXPECT_EQ(entry(l, 0), "Auto");
    EXPECT_EQ(entry(l, 1), "auto");
    // The list answers lookups both for its own class key and for its base ControlItem's key.
    EXPECT_NE(l->lookup(SelectionList::self), nullptr);
    EXPECT_NE(l->lookup(ControlItem::self), nullptr);
    l->clear();
    EXPECT_EQ(l->count(), 0);
    // clear also resets the previous selection to 0.
    EXPECT_EQ(l->previousSelection(), 0);
}

TEST_F(Controls, SelectTakesTheIndexIntoTheEntries) {
    struct Case {
        int entries, index, expected;
    } cases[] = {{3, 5, 2}, {3, -4, 0}, {3, 1, 1}, {0, 5, -1}};
    for (const Case& c : cases) {
        SelectionList* l = list();
        for (int i = 0; i < c.entries; ++i) l->addString(std::to_string(i).c_str());
        l->select(c.index);
        EXPECT_EQ(SendMessageA(l->handle(), CB_GETCURSEL, 0, 0), c.expected) << c.entries << " " << c.index;
        EXPECT_EQ(l->selection(), c.expected);
    }
}

TEST_F(Controls, ASelectionListIsMeasuredAtLeast110PixelsHighAndTheWidthLimitApplies) {
    framework::WinGC gc(outer.dc, nullptr);
    // Every expected width is built from this measurement of the longest entry on the container's
    // DC.
    const int wide = gc.textExtent("A rather longer entry", 0).x;
    struct Case {
        int limit;
        int configured;
        int expectedWidth;
    } cases[] = {
        {0, 0, wide + 24},
        {0, wide + 60, wide + 60},  // a larger configured width wins
        {-8, 0, 300 - 8},           // the cell's width less 8
        {40, 0, 40},                // a positive limit caps it
    };
    for (const Case& c : cases) {
        const Rect made(0, 0, c.configured, 20);
        SelectionList* l = hold(SelectionList::create(403, &made, frame.get(), nullptr));
        l->addString("a");
        l->addString("A rather longer entry");
        l->setWidthLimit(c.limit);
        // Installed after creation and filling, so only the sizing done by layout is recorded.
        SizeWatch sizing(l->handle());
        // The cell is 300 wide and 180 high at (10, 20). The list keeps the cell's top-left corner
        // in every case.
        l->layout(Rect(10, 20, 310, 200), 1);
        const Rect placed = l->bounds();
        EXPECT_EQ(Point(placed.left, placed.top), Point(10, 20)) << c.limit;
        EXPECT_EQ(placed.width(), c.expectedWidth) << c.limit << " " << c.configured;
        EXPECT_EQ(sizing.height, 110) << "the height given to the list, with its dropped part";
    }
}

TEST_F(Controls, ChoosingAnotherEntryPerformsOnceAndKeepsThePreviousOne) {
    SelectionList* l = list(404);
    for (const char* s : {"zero", "one", "two"}) l->addString(s);
    l->select(0);
    // Fresh lists start disabled (see the enabling test below), so the list is enabled before any
    // choice is confirmed.
    l->setEnabled(1, 1);
    struct Case {
        int chosen;
        std::size_t commands;
        int previous;
    } cases[] = {{0, 0, 0}, {2, 1, 0}, {2, 1, 0}, {1, 2, 2}};
    for (const Case& c : cases) {
        // CB_SETCURSEL changes the selection silently; the CBN_SELENDOK notification that follows
        // is what the list reacts to.
        SendMessageA(l->handle(), CB_SETCURSEL, static_cast<WPARAM>(c.chosen), 0);
        notify(l->handle(), CBN_SELENDOK);
        EXPECT_EQ(handler->performed.size(), c.commands) << c.chosen;
        EXPECT_EQ(l->selection(), c.chosen);
        EXPECT_EQ(l->previousSelection(), c.previous) << c.chosen;
    }
    EXPECT_EQ(handler->performed, (std::vector<int>{404, 404}));
}

// The chosen entry's command lets go of the list's last reference: the list
// still hands the keyboard focus to its parent, then goes.
TEST_F(Controls, AListWhoseCommandDropsItStillMovesTheFocusToItsParent) {
    // The list is created here rather than with hold, so this Ref holds the reference that
    // onPerform drops inside the command.
    Ref<SelectionList> l(SelectionList::create(409, nullptr, frame.get(), nullptr));
    l->setContainer(&outer);
    for (const char* s : {"zero", "one"}) l->addString(s);
    l->select(0);
    l->setEnabled(1, 1);
    EditControl* elsewhere = hold(EditControl::create(410, ES_LEFT, nullptr, frame.get(), nullptr));
    elsewhere->setEnabled(1, 1);
    // Focus is put on another control first, so that its move to the frame window can be observed.
    SetFocus(elsewhere->handle());
    ASSERT_EQ(GetFocus(), elsewhere->handle());
    // Kept before the notification, because l is null once the command has run.
    const HWND window = l->handle();
    handler->onPerform = [&] { l = nullptr; };
    SendMessageA(window, CB_SETCURSEL, 1, 0);
    notify(window, CBN_SELENDOK);
    // Cleared, because the lambda refers to this test's local Ref.
    handler->onPerform = nullptr;
    EXPECT_EQ(handler->performed, std::vector<int>{409});
    EXPECT_EQ(GetFocus(), frameWindow());
    EXPECT_FALSE(IsWindow(window)) << "gone once the choice was handled";
}

// Selection lists and edit fields start disabled, and their windows with them. Static text starts
// enabled. One setEnabled(1, 1) is enough to enable each window.
TEST_F(Controls, FreshControlsStartAsTheirWindowsAndTheFirstEnablingReachesThem) {
    const Rect area(0, 0, 80, 20);
    struct Case {
        const char* name;
        ControlItem* control;
        int enabled;
    } cases[] = {
        {"selection list", SelectionList::create(405, &area, frame.get(), nullptr), 0},
        {"edit field", EditControl::create(406, ES_LEFT, &area, frame.get(), nullptr), 0},
        {"static text", StaticText::create(401, &area, frame.get(), nullptr), 1},
    };
    for (const Case& c : cases) {
        hold(c.control);
        ASSERT_NE(c.control->handle(), nullptr) << c.name;
        EXPECT_EQ(c.control->isEnabled(), c.enabled) << c.name;
        EXPECT_EQ(IsWindowEnabled(c.control->handle()) != 0, c.enabled != 0) << c.name;
        c.control->setEnabled(1, 1);
        EXPECT_TRUE(IsWindowEnabled(c.control->handle())) << c.name;
    }
}

TEST_F(Controls, TextControlsTakeTheirCaptionAndIdAndTheEditBreaksNoWords) {
    StaticText* captioned = hold(StaticText::create(401, nullptr, frame.get(), nullptr));
    // A negative id gives no caption, and the window takes the id's absolute value, 407.
    StaticText* plain = hold(StaticText::create(-407, nullptr, frame.get(), nullptr));
    EXPECT_EQ(text(captioned->handle()), "Caption");
    EXPECT_EQ(text(plain->handle()), "");
    EXPECT_EQ(GetDlgCtrlID(plain->handle()), 407);
    plain->layout(Rect(5, 6, 105, 26), 1);
    EXPECT_EQ(plain->bounds(), Rect(5, 6, 105, 26));

    EditControl* edit = hold(EditControl::create(408, ES_MULTILINE, nullptr, frame.get(), nullptr));
    EXPECT_NE(GetWindowLongA(edit->handle(), GWL_STYLE) & ES_MULTILINE, 0);
    auto breaker = reinterpret_cast<EDITWORDBREAKPROCA>(SendMessageA(edit->handle(), EM_GETWORDBREAKPROC, 0, 0));
    ASSERT_NE(breaker, nullptr);
    char words[] = "two words";
    // At position 3 (the space) of the 9-character text, every word-break code returns 0. For
    // WB_ISDELIMITER that means the space is not a delimiter, so the edit never breaks lines
    // between words.
    for (int code : {WB_LEFT, WB_RIGHT, WB_ISDELIMITER}) EXPECT_EQ(breaker(words, 3, 9, code), 0) << code;
    EXPECT_NE(edit->lookup(EditControl::self), nullptr);
    // An edit control also answers a StaticText lookup.
    EXPECT_NE(edit->lookup(StaticText::self), nullptr);
}

// ScrollBar and ControlWrapper make no window. They start enabled, and layout stores the given
// rectangle exactly.
TEST_F(Controls, WrappersWithoutWindowsTakeTheGivenRectangle) {
    toolkit::ScrollBar* bar = hold(toolkit::ScrollBar::create(0, 1));
    toolkit::ControlWrapper* wrapper = hold(toolkit::ControlWrapper::create(0, 0));
    for (ControlItem* item : {static_cast<ControlItem*>(bar), static_cast<ControlItem*>(wrapper)}) {
        EXPECT_EQ(item->handle(), nullptr);
        EXPECT_EQ(item->isEnabled(), 1);
        item->layout(Rect(3, 4, 53, 24), 1);
        EXPECT_EQ(item->bounds(), Rect(3, 4, 53, 24));
    }
    EXPECT_EQ(bar->flag(), 1);
    // prepareSized records the id and size and returns the frame's window as the parent, yet still
    // creates no window.
    EXPECT_EQ(bar->prepareSized(409, Point(30, 10), frame.get(), nullptr), frameWindow()) << "the would-be parent";
    EXPECT_EQ(bar->handle(), nullptr);
    EXPECT_EQ(bar->size(), Point(30, 10));
    EXPECT_EQ(bar->commandId(), 409);
    EXPECT_NE(bar->lookup(toolkit::ScrollBar::self), nullptr);
    EXPECT_NE(wrapper->lookup(toolkit::ControlWrapper::self), nullptr);
}

TEST_F(Controls, DrawnButtonsPaintTheRowOfTheirState) {
    struct Case {
        const char* name;
        bool toggle;
        int state;
        bool enabled;
        std::uint32_t colour;
    } cases[] = {
        {"normal", false, 0, true, kRed},
        {"pressed", false, 1, true, kGreen},
        {"state 3", false, 3, true, kGreen},
        {"disabled", false, 0, false, kBlue},
        {"pressed but disabled", false, 1, false, kBlue},
        {"toggle off", true, 0, true, kRed},
        {"toggle on", true, 2, true, kYellow},
        {"toggle on and pressed", true, 3, true, kCyan},
    };
    // One on image is loaded once and shared by every toggle made in the loop.
    Ref<framework::Image> on(framework::loadImageResource(MAKEINTRESOURCEA(kOnRowsBitmap)));
    for (const Case& c : cases) {
        PseudoButton* button;
        if (c.toggle) {
            ToggleButton* toggle = hold(ToggleButton::create(kRowsBitmap, nullptr, frame.get(), nullptr));
            toggle->setOnImage(on.get());
            button = toggle;
        } else {
            button = hold(PseudoButton::create(kRowsBitmap, nullptr, frame.get(), nullptr));
        }
        ASSERT_NE(button, nullptr) << c.name;
        EXPECT_EQ(button->isEnabled(), 1) << "drawn buttons start enabled";
        // The cell is 32 x 32 at (8, 8), but a button is one 24 x 24 row. So x and y 8 to 31 are
        // coloured, and 32 and beyond are left white.
        button->layout(Rect(8, 8, 40, 40), 1);
        button->setState(c.state);
        if (!c.enabled) button->setEnabled(0, 1);
        // A fresh canvas for each case keeps earlier drawings from showing through.
        frameworktest::DibCanvas canvas(48, 48);
        framework::WinGC gc(canvas.dc(), nullptr);
        button->draw(gc);
        EXPECT_EQ(canvas.pixel(8, 8), c.colour) << c.name;
        EXPECT_EQ(canvas.pixel(31, 31), c.colour) << c.name;
        EXPECT_EQ(canvas.pixel(32, 20), 0xFFFFFFu) << c.name << ": one row of 24 x 24";
        EXPECT_EQ(canvas.pixel(20, 32), 0xFFFFFFu) << c.name;
        // Disabling ORs 4 into the state: "pressed but disabled" reads back as 1 | 4 = 5.
        EXPECT_EQ(button->getState(), c.state | (c.enabled ? 0 : 4)) << c.name;
    }
}

TEST_F(Controls, ADrawnButtonWithoutRectangleIsOneSquareRowAndMovesOnlyWhenResized) {
    PseudoButton* button = hold(PseudoButton::create(kRowsBitmap, nullptr, frame.get(), nullptr));
    ASSERT_NE(button, nullptr);
    // The size is the bitmap's width by one row: 72 / 3 = 24.
    EXPECT_EQ(button->size(), Point(24, 24));
    EXPECT_EQ(button->bounds(), Rect(0, 0, 24, 24));
    EXPECT_EQ(button->preferredSize(), Point(28, 24));
    // The button keeps its size and takes the cell's top-left corner. A second cell of the same 30
    // x 30 size, elsewhere, leaves it in place; only the 40 x 40 cell moves it.
    button->layout(Rect(10, 10, 40, 40), 1);
    EXPECT_EQ(button->bounds(), Rect(10, 10, 34, 34));
    button->layout(Rect(50, 50, 80, 80), 1);
    EXPECT_EQ(button->bounds(), Rect(10, 10, 34, 34)) << "same size elsewhere";
    button->layout(Rect(50, 50, 90, 90), 1);
    EXPECT_EQ(button->bounds(), Rect(50, 50, 74, 74));
    // contains excludes the right and bottom edges: 73 lies inside, 74 does not.
    EXPECT_TRUE(button->contains(Point(50, 73)));
    EXPECT_FALSE(button->contains(Point(74, 60)));
    EXPECT_NE(button->lookup(PseudoButton::self), nullptr);
    EXPECT_EQ(button->lookup(ToggleButton::self), nullptr);
}

// Without the bitmap, no half-made button is returned; both create calls give null.
TEST_F(Controls, ADrawnButtonWithAMissingBitmapIsNotMade) {
    EXPECT_EQ(PseudoButton::create(kMissingBitmap, nullptr, frame.get(), nullptr), nullptr);
    EXPECT_EQ(ToggleButton::create(kMissingBitmap, nullptr, frame.get(), nullptr), nullptr);
}

TEST_F(Controls, AToolButtonShowsTheBitmapResourceOfItsId) {
    const Rect made(0, 0, 26, 26);
    // Id 503 names both the command and the bitmap resource, which is 20 x 20 inside the 26 x 26
    // button.
    toolkit::ToolButton* button = hold(toolkit::ToolButton::create(503, &made, BS_BITMAP, frame.get(), nullptr));
    ASSERT_NE(button->handle(), nullptr);
    auto shown = reinterpret_cast<HBITMAP>(SendMessageA(button->handle(), BM_GETIMAGE, IMAGE_BITMAP, 0));
    ASSERT_NE(shown, nullptr);
    BITMAP info{};
    ASSERT_NE(GetObjectA(shown, sizeof info, &info), 0);
    EXPECT_EQ(Point(info.bmWidth, info.bmHeight), Point(20, 20));
}
