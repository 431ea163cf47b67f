// The input, number and menu widgets in a hidden frame window whose menu is
// a stub handler: keys offered through the event dispatcher's hooks, the
// number field's commits on leaving it and on its arrows, and the menu
// widget's entries and commands.
#include <cstring>
#include <string>

#include "Buttons.h"
#include "ComponentInterface.h"
#include "ControlTestSupport.h"
#include "DigitInputWidget.h"
#include "GroupPanel.h"
#include "InputWidget.h"
#include "MenuWidget.h"
#include "WinInputWidget.h"

#include <commctrl.h>

using namespace controlstest;
using toolkit::DigitInputWidget;
using toolkit::InputWidget;
using toolkit::MenuWidget;
using toolkit::WinDigitInputWidget;
using toolkit::WinInputWidget;
using toolkit::WinMenuWidget;

namespace {

// Notes the aspects it is told.
class Listener : public framework::VisualComponent {
public:
    std::vector<std::string> aspects;
    // Aspects are kept in the order they are told, so front and back give the first and last.
    void changed(const framework::Key& aspect) override { aspects.push_back(aspect.text()); }
    void draw(framework::GC&) override {}
    bool drawBackground(framework::GC&) override { return false; }
};

struct InputWidgets : ControlFixture {
    WinInputWidget* editor(const char* start, int maxLength = 20) {
        // The cast assumes create returns the Windows implementation; every widget made here
        // performs command 70.
        auto* widget = static_cast<WinInputWidget*>(InputWidget::create(0, maxLength, start));
        widget->setCommandId(70);
        hold(widget);
        EXPECT_NE(widget->editWindow(), nullptr);
        return widget;
    }
    WinDigitInputWidget* number(int maximum) {
        auto* widget = static_cast<WinDigitInputWidget*>(DigitInputWidget::create(maximum));
        widget->setCommandId(80);
        hold(widget);
        // A number field needs activate(1) before it is open.
        widget->activate(1);
        EXPECT_EQ(widget->isOpen(), 1);
        EXPECT_NE(widget->editWindow(), nullptr);
        return widget;
    }
    // A key pressed in `window`, through the dispatcher (and its hooks).
    void press(HWND window, WPARAM key) {
        frameworktest::Watchdog watchdog;
        // Posted rather than sent, so the key goes through the dispatcher's pump and hooks instead
        // of straight to the edit's window procedure.
        PostMessageA(window, WM_KEYDOWN, key, 1);
        framework::Event::Dispatcher::current()->pump();
    }
    // The arrows' step notification, as the up-down control sends it.
    LRESULT step(WinDigitInputWidget* widget, int delta) {
        NMUPDOWN change{};
        change.hdr.hwndFrom = widget->arrowsWindow();
        change.hdr.idFrom = static_cast<UINT_PTR>(GetDlgCtrlID(widget->arrowsWindow()));
        change.hdr.code = static_cast<UINT>(UDN_DELTAPOS);
        change.iDelta = delta;
        // Sent to the frame window, since up-down notifications go to the parent. A nonzero result
        // means the control must not apply the step itself.
        return SendMessageA(frameWindow(), WM_NOTIFY, change.hdr.idFrom, reinterpret_cast<LPARAM>(&change));
    }
};

}  // namespace

TEST_F(InputWidgets, EnterAndEscapeFinishTheEditingOnceAndEscapeRestoresTheText) {
    struct Case {
        WPARAM key;
        const char* left;
    } cases[] = {{VK_RETURN, "changed"}, {VK_ESCAPE, "start"}};
    for (const Case& c : cases) {
        handler->performed.clear();
        WinInputWidget* widget = editor("start");
        EXPECT_EQ(text(widget->editWindow()), "start");
        SetWindowTextA(widget->editWindow(), "changed");
        press(widget->editWindow(), c.key);
        EXPECT_EQ(text(widget->editWindow()), c.left) << c.key;
        EXPECT_EQ(handler->performed, std::vector<int>{70}) << c.key;
        press(widget->editWindow(), 'A');
        EXPECT_EQ(handler->performed.size(), 1u) << "other keys pass";
    }
}

TEST_F(InputWidgets, LeavingTheFieldFinishesTheEditing) {
    WinInputWidget* widget = editor("start");
    const HWND edit = widget->editWindow();
    // Built as the edit's EN_KILLFOCUS notification to the widget's frame window, with control id
    // 0. It performs the command once.
    SendMessageA(widget->frameWindow(), WM_COMMAND, MAKEWPARAM(0, EN_KILLFOCUS), reinterpret_cast<LPARAM>(edit));
    EXPECT_EQ(handler->performed, std::vector<int>{70});
    EXPECT_EQ(text(edit), "start");
}

TEST_F(InputWidgets, AListenerIsToldOfTheTextAndTheEndInsteadOfTheCommand) {
    WinInputWidget* widget = editor("start");
    Ref<Listener> listener(new Listener);
    widget->setListener(listener.get());
    SetWindowTextA(widget->editWindow(), "other");
    // With a listener set, Escape sends "InputWidget::text" first and "InputWidget::self" last,
    // and no command is performed.
    press(widget->editWindow(), VK_ESCAPE);
    ASSERT_FALSE(listener->aspects.empty());
    EXPECT_EQ(listener->aspects.back(), "InputWidget::self");
    EXPECT_EQ(listener->aspects.front(), "InputWidget::text");
    EXPECT_TRUE(handler->performed.empty());
    // Detached before the local listener's Ref goes away.
    widget->setListener(nullptr);
}

TEST_F(InputWidgets, GetTextWritesNothingWithoutRoomAndCutsToTheGivenSize) {
    WinInputWidget* widget = editor("start");
    EXPECT_EQ(widget->textLength(), 5);
    char buffer[8] = "xyz";
    // A size of 0 or less writes nothing at all, not even a terminator. A size of 3 holds two
    // characters plus the terminator, giving "st".
    widget->getText(buffer, 0);
    EXPECT_STREQ(buffer, "xyz");
    widget->getText(buffer, -3);
    EXPECT_STREQ(buffer, "xyz");
    widget->getText(buffer, 3);
    EXPECT_STREQ(buffer, "st");
    widget->getText(buffer, sizeof buffer);
    EXPECT_STREQ(buffer, "start");
    // Asking for all keys keeps dialog-style navigation from taking Enter and Escape away from the
    // edit.
    EXPECT_EQ(SendMessageA(widget->editWindow(), WM_GETDLGCODE, 0, 0), DLGC_WANTALLKEYS | DLGC_HASSETSEL);
    widget->layout(Rect(10, 20, 110, 44), 1);
    EXPECT_EQ(widget->bounds(), Rect(10, 20, 110, 44));
    EXPECT_NE(widget->lookup(InputWidget::self), nullptr);
}

TEST_F(InputWidgets, ANumberFieldCommitsWhatIsLeftInIt) {
    struct Case {
        int maximum;
        const char* typed;
        const char* shown;
        std::size_t commands;
    } cases[] = {
        {999, "0", "250", 0},      // 0 takes back the value
        {999, "", "250", 0},       // so does nothing
        {999, "250", "250", 0},    // unchanged
        {999, "42", "42", 1},
        {1200, "1500", "1200", 1},  // above the maximum
    };
    for (const Case& c : cases) {
        handler->performed.clear();
        WinDigitInputWidget* field = number(c.maximum);
        field->setValue(250);
        SetWindowTextA(field->editWindow(), c.typed);
        // Sent straight to the edit window, not through a focus change.
        SendMessageA(field->editWindow(), WM_KILLFOCUS, 0, 0);
        EXPECT_EQ(text(field->editWindow()), c.shown) << c.typed;
        EXPECT_EQ(handler->performed.size(), c.commands) << c.typed;
    }
    // performed is cleared in each case, so this checks only the last case's single command.
    EXPECT_EQ(handler->performed, std::vector<int>{80});
}

TEST_F(InputWidgets, ANumberFieldTakesAsManyDigitsAsItsMaximumAndReadsNoMore) {
    WinDigitInputWidget* field = number(999);
    // A maximum of 999 allows 3 digits.
    EXPECT_EQ(SendMessageA(field->editWindow(), EM_GETLIMITTEXT, 0, 0), 3);
    // A limit of 0 lifts the edit's own limit, so longer text can be set.
    SendMessageA(field->editWindow(), EM_LIMITTEXT, 0, 0);
    SetWindowTextA(field->editWindow(), "99999999999999");  // pasted past the limit
    EXPECT_EQ(field->getValue(), 999);
    field->capValue();
    EXPECT_EQ(text(field->editWindow()), "999");
    SetWindowTextA(field->editWindow(), "12ab");
    // Reading stops at the first non-digit.
    EXPECT_EQ(field->getValue(), 12);
    field->setCapped(5000);
    // setCapped brings 5000 down to the maximum.
    EXPECT_EQ(text(field->editWindow()), "999");
    EXPECT_NE(field->lookup(framework::windowsEntity), nullptr);
}

TEST_F(InputWidgets, TheArrowsCommitTheStepAndOnAnEmptyFieldOne) {
    struct Case {
        const char* typed;
        int delta;
        const char* shown;
    } cases[] = {{"", 1, "1"}, {"", -1, "1"}, {"7", 1, "8"}, {"7", -1, "6"}, {"999", 1, "999"}};
    for (const Case& c : cases) {
        WinDigitInputWidget* field = number(999);
        // Only the "999" case stores the typed value, so committing it again is no change. atoi of
        // "" gives 0.
        field->setValue(999 == std::atoi(c.typed) ? 999 : 0);
        SetWindowTextA(field->editWindow(), c.typed);
        EXPECT_EQ(step(field, c.delta), 1) << "the control changes nothing itself";
        EXPECT_EQ(text(field->editWindow()), c.shown) << c.typed << " " << c.delta;
    }
    EXPECT_EQ(handler->performed.size(), 4u);
}

TEST_F(InputWidgets, ANumberFieldThatCannotPerformCommitsNothing) {
    // No command id is set and the field is not activated, so commit returns 0 and leaves the
    // shown value alone.
    auto* field = static_cast<WinDigitInputWidget*>(DigitInputWidget::create(99));
    hold(field);
    field->setValue(5);
    EXPECT_EQ(field->commit(7), 0);
    EXPECT_EQ(text(field->editWindow()), "5");
    EXPECT_TRUE(handler->performed.empty());
}

TEST_F(InputWidgets, AMenuWidgetListsTheItemsAndSendsTheChosenOnesCommand) {
    auto* menu = static_cast<WinMenuWidget*>(MenuWidget::create(410));  // "first;second;"
    menu->setCommandId(90);
    hold(menu);
    ASSERT_NE(menu->listWindow(), nullptr);
    // The list stays disabled until activate.
    EXPECT_FALSE(IsWindowEnabled(menu->listWindow())) << "until its command can be performed";
    menu->activate(1);
    EXPECT_EQ(menu->count(), 2);
    char item[32] = "";
    SendMessageA(menu->listWindow(), CB_GETLBTEXT, 1, reinterpret_cast<LPARAM>(item));
    EXPECT_STREQ(item, "second");
    EXPECT_TRUE(IsWindowEnabled(menu->listWindow()));

    SendMessageA(menu->listWindow(), CB_SETCURSEL, 1, 0);
    notify(menu->listWindow(), CBN_SELCHANGE);
    // The command performed is the widget's id plus the chosen index: 90 + 1.
    EXPECT_EQ(handler->performed, std::vector<int>{91});
    EXPECT_EQ(menu->current(), 1);

    handler->selected = {90};
    // updateState selects the entry whose command the handler reports as selected: 90, index 0.
    menu->updateState();
    EXPECT_EQ(menu->current(), 0);
    EXPECT_EQ(SendMessageA(menu->listWindow(), CB_GETCURSEL, 0, 0), 0);
    EXPECT_NE(menu->lookup(framework::windowsEntity), nullptr);
}

TEST_F(InputWidgets, AMenuWidgetWithoutItemsIsDisabled) {
    auto* menu = static_cast<WinMenuWidget*>(MenuWidget::create(499));
    hold(menu);
    ASSERT_NE(menu->listWindow(), nullptr);
    // A resource without items gives 0 entries and a list that stays disabled.
    EXPECT_EQ(menu->count(), 0);
    EXPECT_FALSE(IsWindowEnabled(menu->listWindow()));
}

TEST_F(InputWidgets, WidgetsArePlacedInTheClientCoordinatesOfTheirNativeParent) {
    POINT client{0, 0};
    ClientToScreen(frameWindow(), &client);
    const Rect made(0, 0, 60, 20);
    toolkit::PushButton* button = hold(toolkit::PushButton::create(95, &made, frame.get(), nullptr));
    WinInputWidget* input = editor("text");
    WinDigitInputWidget* field = number(99);
    auto* menu = static_cast<WinMenuWidget*>(hold(MenuWidget::create(410)));
    toolkit::GroupPanel* panel = hold(new toolkit::GroupPanel);
    panel->createFrame(frame.get());
    // outer.at is in screen coordinates, 30 right of and 40 below the frame's client origin.
    outer.at = Point(client.x + 30, client.y + 40);
    struct Case {
        const char* name;
        framework::VisualComponent* widget;
        HWND window;
    } cases[] = {
        {"push button", button, button->handle()},
        {"input widget", input, input->frameWindow()},
        {"number field", field, field->editWindow()},
        {"menu widget", menu, menu->listWindow()},
    };
    for (const Case& c : cases) {
        ASSERT_NE(c.window, nullptr) << c.name;
        c.widget->layout(Rect(10, 20, 110, 44), 1);
        const Rect placed = framework::windowFrameRect(c.window);
        // Each native window lands at the container's (30, 40) plus the widget's (10, 20) in its
        // parent's client coordinates. bounds stays in container coordinates.
        EXPECT_EQ(Point(placed.left, placed.top), Point(40, 60)) << c.name;
        const Rect seen = c.widget->bounds();
        EXPECT_EQ(Point(seen.left, seen.top), Point(10, 20)) << c.name;
    }
    // A panel's frame window goes the same way.
    ASSERT_NE(panel->frame().handle(), nullptr);
    panel->layout(Rect(10, 20, 110, 44), 1);
    const Rect framed = framework::windowFrameRect(panel->frame().handle());
    EXPECT_EQ(Point(framed.left, framed.top), Point(40, 60));
}
