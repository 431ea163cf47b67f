// Native buttons in a hidden frame window whose menu is a stub handler:
// sizes against the caption measured in the control's own font, enabling with
// dependents, check boxes and radio groups clicked through BM_CLICK, the
// disable lock and the wait cursor.
#include "Buttons.h"
#include "ControlTestSupport.h"
#include "Cursor.h"

#include <cstdint>
#include <vector>

using namespace controlstest;
using toolkit::ControlItem;
using toolkit::PushButton;
using toolkit::RadioButton;
using toolkit::StateButton;

namespace {

// Adds helpers that create each kind of button as a child of the fixture's frame and hand it to
// the fixture's `hold`, which keeps it and places it in the surroundings.
struct Buttons : ControlFixture {
    // Keeps `control`, which must have its window, for the test.
    template <class Control>
    Control* hold(Control* control) {
        // This check is non-fatal, so a control without a window is reported but the test goes on.
        // The base `hold` returns null for a null control.
        EXPECT_TRUE(control && control->handle());
        return ControlFixture::hold(control);
    }
    // Without a rectangle the button is created with a null one and is sized at layout.
    PushButton* push(int id, const Rect* rect = nullptr) { return hold(PushButton::create(id, rect, frame.get(), nullptr)); }
    // Clicked buttons need an area: BM_CLICK presses at their client origin.
    StateButton* box(int id) { return hold(StateButton::create(id, &kArea, frame.get(), nullptr)); }
    RadioButton* radio(int id) { return hold(RadioButton::create(id, &kArea, frame.get(), nullptr)); }
    static constexpr Rect kArea{0, 0, 80, 20};
    // `BM_CLICK` is handled synchronously, so by the time this returns the click has reached the
    // stub handler's `performed`.
    static void click(ControlItem* control) { SendMessageA(control->handle(), BM_CLICK, 0, 0); }
    // Reads the native window's enabled state, which can differ from the control's own
    // `isEnabled()`.
    static bool enabled(ControlItem* control) { return IsWindowEnabled(control->handle()) != 0; }
};

}  // namespace

TEST_F(Buttons, AFreshControlIsDisabledUntilItsFirstEnabling) {
    PushButton* button = push(300);
    EXPECT_FALSE(enabled(button));
    EXPECT_EQ(button->isEnabled(), 0);
    EXPECT_EQ(button->isOpen(), 0);
    // A single enabling call both enables the native window and opens the control.
    button->setEnabled(1, 1);
    EXPECT_TRUE(enabled(button));
    EXPECT_EQ(button->isOpen(), 1);
    EXPECT_NE(button->lookup(PushButton::self), nullptr);
    EXPECT_NE(button->lookup(ControlItem::self), nullptr);
    EXPECT_EQ(button->lookup(StateButton::self), nullptr);
}

// Position is the configured top-left plus the layout origin: (5, 6) + (10, 20) = (15, 26). The
// size is the larger of the configured size and the caption plus a margin of (8, 10). For example,
// an "OK" extent of 15 x 13 would give 23 x 23 in the first case.
TEST_F(Buttons, APushButtonFitsItsCaptionUnlessItsConfiguredSizeIsLarger) {
    framework::WinGC gc(outer.dc, nullptr);
    // Measured with the dialog font that the fixture selects into the surroundings' context.
    const Point text = gc.textExtent("OK", 2);
    ASSERT_GT(text.x, 0);
    struct Case {
        Point configured;
        Point expected;
    } cases[] = {
        {Point(2, 2), Point(text.x + 8, text.y + 10)},
        {Point(text.x + 40, text.y + 30), Point(text.x + 40, text.y + 30)},
    };
    for (const Case& c : cases) {
        const Rect made(5, 6, 5 + c.configured.x, 6 + c.configured.y);
        PushButton* button = push(301, &made);
        button->setText("OK");
        button->layout(Rect(10, 20, 300, 200), 1);
        const Rect placed = button->bounds();
        EXPECT_EQ(Point(placed.left, placed.top), Point(15, 26)) << "the given top-left plus the position";
        EXPECT_EQ(Point(placed.width(), placed.height()), c.expected) << c.configured.x;
    }
}

namespace {

// A context whose clip box is the part of the surroundings being painted.
class ClippedGC : public framework::WinGC {
public:
    // Reports a fixed clip box instead of querying the device context, so the test chooses which
    // part is being painted.
    ClippedGC(HDC dc, const Rect& clip) : WinGC(dc, nullptr), clip_(clip) {}
    Rect clipBounds() override { return clip_; }

private:
    Rect clip_;
};

}  // namespace

// Drawing a native control asks it to repaint the part of the clip box it
// covers, in its own client coordinates.
TEST_F(Buttons, DrawingAControlInvalidatesTheClipBoxWhereItCoversIt) {
    const Rect made(0, 0, 60, 20);
    PushButton* button = push(302, &made);
    button->layout(Rect(50, 40, 300, 200), 1);
    const Rect placed = button->bounds();
    ASSERT_EQ(Point(placed.left, placed.top), Point(50, 40));
    ShowWindow(frameWindow(), SW_SHOWNA);
    // Paints any pending updates first, and `ValidateRect` then empties the button's update
    // region. After that, only the region that `draw` invalidates can remain.
    RedrawWindow(frameWindow(), nullptr, nullptr, RDW_UPDATENOW | RDW_ALLCHILDREN);
    ValidateRect(button->handle(), nullptr);

    ClippedGC gc(outer.dc, Rect(55, 45, 65, 50));
    button->draw(gc);
    RECT update{};
    ASSERT_TRUE(GetUpdateRect(button->handle(), &update, FALSE));
    // The clip (55, 45, 65, 50) minus the button's origin (50, 40) gives (5, 5, 15, 10) in the
    // button's client coordinates.
    EXPECT_EQ(Rect(update.left, update.top, update.right, update.bottom), Rect(5, 5, 15, 10));
    ShowWindow(frameWindow(), SW_HIDE);
}

// The surroundings' context holds a font far narrower than the controls'
// own: each control is still sized to its caption as the control draws it,
// in the font the control answers to WM_GETFONT.
TEST_F(Buttons, EachButtonFitsItsCaptionInItsOwnFont) {
    // A 6-pixel-high, 2-pixel-wide font is selected into the surroundings' context, so sizing by
    // that context would come out visibly too small. It is deselected and deleted at the end.
    HFONT narrow = CreateFontA(-6, 2, 0, 0, FW_NORMAL, 0, 0, 0, ANSI_CHARSET, OUT_DEFAULT_PRECIS, CLIP_DEFAULT_PRECIS,
                               DEFAULT_QUALITY, DEFAULT_PITCH, "");
    ASSERT_NE(narrow, nullptr);
    const HGDIOBJ previous = SelectObject(outer.dc, narrow);
    const Rect tiny(0, 0, 2, 2);
    struct Case {
        const char* name;
        ControlItem* control;
        // A push button adds (8, 10) to its caption; check boxes and radio buttons add (20, 8).
        Point margin;  // beyond the caption's extent
    } cases[] = {
        {"push button", push(330, &tiny), Point(8, 10)},
        {"check box", hold(StateButton::create(331, nullptr, frame.get(), nullptr)), Point(20, 8)},
        {"radio button", hold(RadioButton::create(332, nullptr, frame.get(), nullptr)), Point(20, 8)},
    };
    // A separate memory context measures in each control's own font, leaving the surroundings'
    // context unchanged.
    HDC measuring = CreateCompatibleDC(nullptr);
    for (const Case& c : cases) {
        auto* captioned = dynamic_cast<toolkit::TextControlItem*>(c.control);
        ASSERT_NE(captioned, nullptr) << c.name;
        captioned->setText("Custom setting");
        c.control->layout(Rect(0, 0, 300, 200), 1);
        const auto font = reinterpret_cast<HGDIOBJ>(SendMessageA(c.control->handle(), WM_GETFONT, 0, 0));
        // A null result from `WM_GETFONT` would mean the control draws in the system font, so a
        // font of its own is required.
        ASSERT_NE(font, nullptr) << c.name << ": no font of its own";
        SelectObject(measuring, font);
        SIZE caption{};
        // 14 is the length of "Custom setting".
        ASSERT_TRUE(GetTextExtentPoint32A(measuring, "Custom setting", 14, &caption));
        const Rect placed = c.control->bounds();
        EXPECT_EQ(placed.width(), caption.cx + c.margin.x) << c.name;
        EXPECT_EQ(placed.height(), caption.cy + c.margin.y) << c.name;
    }
    DeleteDC(measuring);
    SelectObject(outer.dc, previous);
    DeleteObject(narrow);
}

// A disabled caption is drawn embossed through a bitmap of the caption's own
// extent, so a last glyph whose ink runs past its advance would lose those
// pixels.  With a trailing blank, which only widens that bitmap, the control
// draws the same pixels.
TEST_F(Buttons, ADisabledCaptionKeepsItsLastGlyph) {
    constexpr int kWidth = 240, kHeight = 40;
    // The control's client area printed onto white, row by row.
    auto print = [](ControlItem* control) {
        BITMAPINFO info{};
        // A negative height makes the DIB top-down, so row y starts at index `y * kWidth`.
        info.bmiHeader = {sizeof(BITMAPINFOHEADER), kWidth, -kHeight, 1, 32, BI_RGB, 0, 0, 0, 0, 0};
        void* bits = nullptr;
        HDC dc = CreateCompatibleDC(nullptr);
        HBITMAP dib = CreateDIBSection(dc, &info, DIB_RGB_COLORS, &bits, nullptr, 0);
        std::vector<std::uint32_t> pixels;
        if (!dc || !dib) return pixels;
        HGDIOBJ previous = SelectObject(dc, dib);
        const RECT all{0, 0, kWidth, kHeight};
        FillRect(dc, &all, static_cast<HBRUSH>(GetStockObject(WHITE_BRUSH)));
        SendMessageA(control->handle(), WM_PRINTCLIENT, reinterpret_cast<WPARAM>(dc), PRF_CLIENT | PRF_ERASEBKGND);
        // Makes sure GDI has finished writing to the DIB before its bits are copied.
        GdiFlush();
        const auto* first = static_cast<const std::uint32_t*>(bits);
        pixels.assign(first, first + kWidth * kHeight);
        SelectObject(dc, previous);
        DeleteObject(dib);
        DeleteDC(dc);
        return pixels;
    };
    struct Case {
        const char* name;
        // Captureless lambdas convert to this plain function pointer.
        ControlItem* (*make)(int id, Object* window);
    } cases[] = {
        {"check box", [](int id, Object* w) -> ControlItem* { return StateButton::create(id, nullptr, w, nullptr); }},
        {"radio button", [](int id, Object* w) -> ControlItem* { return RadioButton::create(id, nullptr, w, nullptr); }},
    };
    for (const Case& c : cases) {
        ControlItem* plain = hold(c.make(340, frame.get()));
        ControlItem* padded = hold(c.make(341, frame.get()));
        dynamic_cast<toolkit::TextControlItem*>(plain)->setText("Custom setting");
        dynamic_cast<toolkit::TextControlItem*>(padded)->setText("Custom setting ");
        plain->layout(Rect(0, 0, kWidth, kHeight), 1);
        padded->layout(Rect(0, 0, kWidth, kHeight), 1);
        // These controls were never enabled, so they are drawn disabled.
        ASSERT_FALSE(enabled(plain)) << c.name;
        const std::vector<std::uint32_t> drawn = print(plain), reference = print(padded);
        ASSERT_EQ(drawn.size(), reference.size()) << c.name;
        ASSERT_FALSE(drawn.empty()) << c.name;
        // Only the plain control's area is compared, so any extra width of the padded one is
        // ignored.
        const int width = plain->bounds().width(), height = plain->bounds().height();
        ASSERT_LE(width, kWidth);
        int differing = 0, inked = 0;
        for (int y = 0; y < height; ++y) {
            for (int x = 0; x < width; ++x) {
                const std::uint32_t p = drawn[static_cast<std::size_t>(y * kWidth + x)];
                if (p != reference[static_cast<std::size_t>(y * kWidth + x)]) ++differing;
                // In a 32-bit `BI_RGB` pixel the low byte is blue. Against the white background,
                // anything below 0xC0 counts as ink.
                if ((p & 0xFF) < 0xC0) ++inked;
            }
        }
        EXPECT_GT(inked, 0) << c.name << ": nothing drawn";
        EXPECT_EQ(differing, 0) << c.name;
    }
}

// Flag 0 ties a dependent to the box's enabled state alone. Flag 1 also requires the box to be
// checked. The cases share state, so "disabled box" keeps the last checked state (1) while both
// dependents become disabled.
TEST_F(Buttons, ACheckBoxLeadsItsDependents) {
    StateButton* lead = box(310);
    PushButton* always = push(311);
    PushButton* whileChecked = push(312);
    lead->addDependent(always, 0);
    lead->addDependent(whileChecked, 1);
    lead->setEnabled(1, 1);
    struct Case {
        const char* name;
        bool clickBox;  // toggles the box
        bool disableBox;
        bool always, whileChecked;
        int state;
    } cases[] = {
        {"checked", true, false, true, true, 1},
        {"unchecked", true, false, true, false, 0},
        {"checked again", true, false, true, true, 1},
        {"disabled box", false, true, false, false, 1},
    };
    // One perform is expected per click.
    std::size_t clicks = 0;
    for (const Case& c : cases) {
        if (c.clickBox) {
            click(lead);
            ++clicks;
        }
        if (c.disableBox) lead->setEnabled(0, 1);
        EXPECT_EQ(lead->getState(), c.state) << c.name;
        EXPECT_EQ(enabled(always), c.always) << c.name;
        EXPECT_EQ(enabled(whileChecked), c.whileChecked) << c.name;
        EXPECT_EQ(handler->performed.size(), clicks) << c.name;
    }
}

TEST_F(Buttons, ARadioGroupKeepsOneCheckedAndPerformsOnce) {
    RadioButton* buttons[] = {radio(320), radio(321), radio(322)};
    PushButton* offOnly = push(323);
    // Each radio button is grouped with the other two, using flag 0.
    for (RadioButton* button : buttons) {
        for (RadioButton* other : buttons)
            if (other != button) button->addGroupMember(other, 0);
        button->setEnabled(1, 1);
    }
    buttons[0]->addGroupMember(offOnly, 1);  // enabled while 320 is unchecked
    offOnly->setEnabled(1, 1);

    click(buttons[0]);
    EXPECT_EQ(handler->performed, std::vector<int>{320});
    EXPECT_FALSE(enabled(offOnly));
    // Clicking the already checked 320 neither performs nor changes anything.
    click(buttons[0]);
    EXPECT_EQ(handler->performed, std::vector<int>{320}) << "a checked button does nothing";

    // Checking 322 performs once, unchecks 320 and 321 (including the native check state), and so
    // enables `offOnly` again.
    click(buttons[2]);
    EXPECT_EQ(handler->performed, (std::vector<int>{320, 322}));
    EXPECT_EQ(buttons[0]->getState(), 0);
    EXPECT_EQ(buttons[1]->getState(), 0);
    EXPECT_EQ(buttons[2]->getState(), 1);
    EXPECT_EQ(SendMessageA(buttons[0]->handle(), BM_GETCHECK, 0, 0), BST_UNCHECKED);
    EXPECT_TRUE(enabled(offOnly)) << "320 is unchecked again";
}

TEST_F(Buttons, TheDisableLockDisablesTheControlAndItsDependents) {
    PushButton* lead = push(330);
    PushButton* dependent = push(331);
    lead->addDependent(dependent, 0);
    lead->setEnabled(1, 1);
    ASSERT_TRUE(enabled(dependent));
    // The lock overrides `setEnabled` until it is cleared. Clearing it brings back the last
    // requested state for the lead and its dependent.
    lead->setDisableLock(1);
    EXPECT_FALSE(enabled(lead));
    EXPECT_FALSE(enabled(dependent));
    lead->setEnabled(1, 1);
    EXPECT_FALSE(enabled(lead)) << "locked";
    lead->setDisableLock(0);
    EXPECT_TRUE(enabled(lead));
    EXPECT_TRUE(enabled(dependent));
}

TEST_F(Buttons, TheWaitCursorShowsOverAControlWhileBusy) {
    PushButton* button = push(340);
    framework::beginBusyCursor();
    const LRESULT busy = SendMessageA(button->handle(), WM_SETCURSOR, reinterpret_cast<WPARAM>(button->handle()),
                                      MAKELPARAM(HTCLIENT, WM_MOUSEMOVE));
    // The cursor is read while the busy state is still on.
    const HCURSOR shown = GetCursor();
    framework::endBusyCursor();
    EXPECT_EQ(busy, 1);
    EXPECT_EQ(shown, LoadCursorA(nullptr, IDC_WAIT));
    // Once busy ends, the same message leaves the arrow cursor showing.
    SendMessageA(button->handle(), WM_SETCURSOR, reinterpret_cast<WPARAM>(button->handle()),
                 MAKELPARAM(HTCLIENT, WM_MOUSEMOVE));
    EXPECT_EQ(GetCursor(), LoadCursorA(nullptr, IDC_ARROW));
}

TEST_F(Buttons, AToolButtonTakesTheGivenRectangleAndAMissingImageThrows) {
    const Rect made(0, 0, 24, 22);
    toolkit::ToolButton* button =
        hold(toolkit::ToolButton::create(0x7F01, &made, BS_BITMAP, frame.get(), nullptr));
    EXPECT_EQ(button->imageStyle(), BS_BITMAP);
    EXPECT_NE(GetWindowLongA(button->handle(), GWL_STYLE) & BS_BITMAP, 0);
    // No bitmap with this id exists, so the button has no image, and `setImage` throws an `int`.
    EXPECT_EQ(SendMessageA(button->handle(), BM_GETIMAGE, IMAGE_BITMAP, 0), 0) << "no such bitmap";
    EXPECT_THROW(button->setImage(0x7F01), int);
    button->layout(Rect(30, 40, 70, 60), 1);
    // The bounds equal the layout rectangle (40 x 20), not the 24 x 22 the button was created
    // with.
    EXPECT_EQ(button->bounds(), Rect(30, 40, 70, 60));
    EXPECT_NE(button->lookup(toolkit::ToolButton::self), nullptr);
    EXPECT_NE(button->lookup(PushButton::self), nullptr);
}
