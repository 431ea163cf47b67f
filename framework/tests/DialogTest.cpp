// Dialogs from the sample's template of every control kind: modal runs with
// and without a controller, modeless dialogs under the program's own loop,
// scroll codes, and the items made for each control.
#include <gtest/gtest.h>
#include <windows.h>
#include <commctrl.h>

#include <functional>
#include <set>
#include <string>
#include <vector>

#include "Application.h"
#include "ContainerWindow.h"
#include "GC.h"
#include "Desktop.h"
#include "Dialog.h"
#include "DialogDriver.h"
#include "DialogItem.h"
#include "Event.h"
#include "RecordingRoot.h"
#include "Ref.h"
#include "Watchdog.h"
#include "WinDialog.h"
#include "WinDialogItem.h"
#include "WinLoader.h"
#include "WinScreenDesktop.h"
#include "WinWindow.h"

using namespace framework;
using frameworktest::DialogWatchdog;
using frameworktest::RecordingController;
using frameworktest::RecordingRoot;
using frameworktest::WhenDialogShown;

namespace {

// Name of the sample template every test here opens; the tests rely on its controls by id: IDOK
// and IDCANCEL push buttons, 101 check box, 102 radio button, 103 group box, 104 and 105 texts,
// 106 black frame, 107 edit field, 108 combo box, 109 scroll bar, 110 edit field used as a buddy,
// 111 up-down.
constexpr const char* kTemplate = "CONTROLSAMPLE";

// The program's main frame window, shown, on a screen desktop.
struct MainFrame {
    // The up-down class is registered before any dialog exists, because the template holds an
    // up-down (111) and a dialog whose control class is not registered fails to create. The
    // desktop is installed before the container window is created on it.
    MainFrame() : desktop(WinScreenDesktop::create()) {
        INITCOMMONCONTROLSEX controls{sizeof controls, ICC_UPDOWN_CLASS};
        InitCommonControlsEx(&controls);
        new WinLoader(GetModuleHandleA(nullptr));
        Desktop::install(desktop);
        window = ContainerWindow::create(nullptr, desktop);
        // The native handle underneath the container is what the tests check for enabling and
        // ownership; SW_SHOWNA shows it without taking activation.
        handle = lookupAs<WinWindow>(window.get(), WinWindow::access)->handle();
        ShowWindow(handle, SW_SHOWNA);
    }
    // Teardown runs in the reverse order of construction: the native window goes if a test left it
    // alive, then the desktop's hooks and the desktop itself. The queue is drained last, so no
    // message left over for this frame reaches the next test.
    ~MainFrame() {
        if (IsWindow(handle)) DestroyWindow(handle);
        window.release();
        Event::Dispatcher::current()->removeHooksOf(desktop);
        Desktop::install(nullptr);
        frameworktest::drainQueue();
    }
    WinScreenDesktop* desktop;
    Ref<ContainerWindow> window;
    HWND handle = nullptr;
};

// Records each controller callback as a string in `log` and counts ticks. `onOpened` and `onTick`
// let a test act from inside a run, for instance to end it on a chosen tick.
class ScriptedController : public DialogController {
public:
    std::vector<std::string> log;
    int ticks = 0;
    std::function<void(ScriptedController&)> onOpened;
    std::function<void(ScriptedController&)> onTick;

    void opened() override {
        log.push_back("opened");
        if (onOpened) onOpened(*this);
    }
    void closed() override { log.push_back("closed"); }
    void tick() override {
        ++ticks;
        if (onTick) onTick(*this);
    }
    // Every other item is logged and then handed to the default controller, whose answer is
    // returned. That keeps its behaviour, such as a push button ending a modal run.
    int itemNotify(DialogItem* item) override {
        // The fields notify every focus change and edit: not logged.
        if (item->id() == 107 || item->id() == 108) return 0;
        log.push_back("notify " + std::to_string(item->id()));
        return DialogController::itemNotify(item);
    }
    // Valid only while the dialog has a window; tests call it from `opened` and from ticks.
    HWND window() const { return lookupAs<WinDialog>(dialog(), WinDialog::access)->handle(); }
};

// The Windows facet of a dialog, through which tests reach handle(), runState() and
// handleMessage().
WinDialog* winDialog(Dialog* dialog) { return lookupAs<WinDialog>(dialog, WinDialog::access); }

// A modeless dialog of the sample template, with a recording controller.
struct OpenDialog {
    // Members are built in declaration order, not in the order of this list, so `main` exists
    // before the dialog opens. Being destroyed in reverse order, the dialog also goes while the
    // desktop is still installed.
    OpenDialog() : controller(new ScriptedController), dialog(WinDialog::create(kTemplate, controller.get())) {
        dialog->open();
        window = winDialog(dialog.get())->handle();
    }
    HWND control(int id) const { return GetDlgItem(window, id); }
    MainFrame main;
    Ref<ScriptedController> controller;
    Ref<Dialog> dialog;
    HWND window = nullptr;
};

}  // namespace

// The controller ends the run with 42 on its second tick. The test then checks the disabled owner,
// the ownership, the centring, and that nothing of the run is left behind.
TEST(Dialog, ModalRunEndsWithTheCodeItsControllerGivesFromItsSecondTick) {
    MainFrame main;
    Ref<ScriptedController> controller(new ScriptedController);
    framework::Rectangle frame;
    Point screen;
    HWND owner = nullptr;
    std::vector<int> mainEnabled;
    controller->onOpened = [&](ScriptedController& c) {
        frame = c.dialog()->frameRect();
        Desktop::current()->extent(screen);
        owner = GetWindow(c.window(), GW_OWNER);
    };
    controller->onTick = [&](ScriptedController& c) {
        mainEnabled.push_back(IsWindowEnabled(main.handle) ? 1 : 0);
        // Tick 1 records 0, and tick 2 records 0 and ends the run. No third tick may follow, so
        // `ticks` stays 2 and mainEnabled is {0, 0}.
        if (c.ticks == 2) c.dialog()->endModal(42);
    };
    Ref<Dialog> dialog(WinDialog::create(kTemplate, controller.get()));
    // Made right before the run, so that a run which never ends is closed and fails instead of
    // blocking the test.
    DialogWatchdog watchdog;
    EXPECT_EQ(dialog->runModal(main.window.get()), 42);

    EXPECT_EQ(controller->ticks, 2);
    EXPECT_EQ(mainEnabled, (std::vector<int>{0, 0})) << "the main window is disabled during the run";
    EXPECT_TRUE(IsWindowEnabled(main.handle));
    EXPECT_EQ(owner, main.handle);
    // Integer centring: with a desktop 1920 wide and a frame 400 wide, left is (1920 - 400) / 2 =
    // 760.
    EXPECT_EQ(frame.left, (screen.x - frame.width()) / 2) << "centred on the desktop";
    EXPECT_EQ(frame.top, (screen.y - frame.height()) / 2);
    EXPECT_EQ(controller->log, (std::vector<std::string>{"opened", "closed"}));
    // Both the run state and the handle are reset once the modal run returns.
    EXPECT_EQ(winDialog(dialog.get())->runState(), 0);
    EXPECT_EQ(winDialog(dialog.get())->handle(), nullptr);
    EXPECT_EQ(main.desktop->modalLevelCount(), 0);
}

// Each case builds a fresh main frame and dialog. Edit and combo notifications leave the run
// going; only WM_CLOSE (result 0) or a button click (result is its id) ends it.
TEST(Dialog, WithoutControllerAModalRunEndsOnlyOnAClickOrClose) {
    struct Command {
        int id;
        int code;
    };
    struct Case {
        const char* what;
        std::vector<Command> posted;  // WM_COMMAND, in order; none: WM_CLOSE
        int expected;
    };
    const Case cases[] = {
        {"close", {}, 0},
        {"edit and combo notifications, then Cancel",
         {{107, EN_SETFOCUS}, {107, EN_CHANGE}, {108, CBN_SELCHANGE}, {IDCANCEL, BN_CLICKED}},
         IDCANCEL},
        {"a check box", {{101, BN_CLICKED}}, 101},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        MainFrame main;
        Ref<Dialog> dialog(openDialogByName(kTemplate));
        // The messages are posted, not sent, so the modal loop handles them in posting order after
        // the step returns. The Cancel therefore arrives after the notifications it must outlast.
        WhenDialogShown step([&](HWND window) {
            if (c.posted.empty()) PostMessageA(window, WM_CLOSE, 0, 0);
            for (const Command& command : c.posted)
                PostMessageA(window, WM_COMMAND, MAKEWPARAM(command.id, command.code),
                             reinterpret_cast<LPARAM>(GetDlgItem(window, command.id)));
        });
        DialogWatchdog watchdog;
        EXPECT_EQ(dialog->runModal(nullptr), c.expected);
        // Proves the result came from the posted messages, not from the watchdog closing the
        // dialog.
        EXPECT_TRUE(step.ran());
        EXPECT_TRUE(IsWindowEnabled(main.handle));
    }
}

TEST(Dialog, TheDefaultControllerEndsAModalRunAtAPushButtonOnly) {
    MainFrame main;
    Ref<DialogController> controller(new DialogController);
    Ref<Dialog> dialog(WinDialog::create(kTemplate, controller.get()));
    // Creating the dialog binds the controller to it.
    EXPECT_EQ(controller->dialog(), dialog.get());
    WhenDialogShown step([&](HWND window) {
        // The check box (101) and the edit field (107) are clicked before Cancel. A result of
        // IDCANCEL shows that neither of them ended the run.
        for (int id : {101, 107, IDCANCEL})
            PostMessageA(window, WM_COMMAND, MAKEWPARAM(id, BN_CLICKED), reinterpret_cast<LPARAM>(GetDlgItem(window, id)));
    });
    DialogWatchdog watchdog;
    EXPECT_EQ(dialog->runModal(nullptr), IDCANCEL) << "the check box and the edit field end nothing";
}

// The local application records each reported code. The controller throws on ticks 1 and 2 and
// ends the run with 7 on tick 3, so the run has to survive both throws.
TEST(Dialog, AnIntThrownInsideTheDialogIsReportedAndTheDialogStaysUp) {
    class RecordingApplication : public Application {
    public:
        void reportError(int code) override { errors.push_back(code); }
        std::vector<int> errors;
    } application;
    MainFrame main;
    Ref<ScriptedController> controller(new ScriptedController);
    controller->onTick = [](ScriptedController& c) {
        // -5 is expected in `errors`; the 0 thrown next is not.
        if (c.ticks == 1) throw -5;
        if (c.ticks == 2) throw 0;  // already dealt with: not reported
        c.dialog()->endModal(7);
    };
    Ref<Dialog> dialog(WinDialog::create(kTemplate, controller.get()));
    DialogWatchdog watchdog;
    EXPECT_EQ(dialog->runModal(nullptr), 7);
    EXPECT_EQ(application.errors, std::vector<int>{-5});
}

// A template that does not exist: open() throws an int and removes the hook again; runModal()
// throws as well.
TEST(Dialog, AMissingTemplateThrowsAndLeavesNothingBehind) {
    MainFrame main;
    Event::Dispatcher* dispatcher = Event::Dispatcher::current();
    const int hooksBefore = dispatcher->hookCount();
    Ref<Dialog> dialog(openDialogByName("NOSUCHDIALOG"));
    EXPECT_THROW(dialog->open(), int);
    EXPECT_EQ(dispatcher->hookCount(), hooksBefore) << "the hook is removed again";
    EXPECT_THROW(dialog->runModal(main.window.get()), int);
    EXPECT_EQ(winDialog(dialog.get())->runState(), 1);
    // The owner passed to runModal is enabled again even though the run threw.
    EXPECT_TRUE(IsWindowEnabled(main.handle));
}

TEST(Dialog, SurfaceAndPlacementOfAnOpenDialog) {
    OpenDialog d;
    // The dialog is its own display surface: the lookup returns the dialog object itself.
    EXPECT_EQ(d.dialog->lookup(DisplaySurface::access), static_cast<DisplaySurface*>(d.dialog.get()));
    d.dialog->setClientExtent(Point(300, 200));
    Point size;
    d.dialog->extent(size);
    EXPECT_EQ(size, Point(300, 200));
    const framework::Rectangle frame = d.dialog->frameRect();
    // After moving the frame by (7, 9), origin() must equal the client area's top-left on screen,
    // which ClientToScreen of (0, 0) gives.
    d.dialog->setFrameRect(frame.translated(Point(7, 9)));
    Point origin;
    d.dialog->origin(origin);
    POINT corner{0, 0};
    ClientToScreen(d.window, &corner);
    EXPECT_EQ(origin, Point(corner.x, corner.y));
    EXPECT_EQ(d.dialog->frameRect(), frame.translated(Point(7, 9)));
    Point dpi;
    d.dialog->resolution(dpi);
    EXPECT_GT(dpi.x, 0);
    Ref<GC> gc(d.dialog->graphicsContext());
    EXPECT_TRUE(gc);
    gc.release();

    // The last reference closes the window and takes the hook off.
    Event::Dispatcher* dispatcher = Event::Dispatcher::current();
    // Counted right before the last reference goes, so a drop of exactly one is the dialog's own
    // hook.
    const int hooks = dispatcher->hookCount();
    d.dialog.release();
    EXPECT_FALSE(IsWindow(d.window));
    EXPECT_EQ(dispatcher->hookCount(), hooks - 1);
    EXPECT_EQ(d.controller->log.back(), "closed");
}

TEST(Dialog, CommandsAndScrollsWithoutAControlAnswerZeroAndReachNoController) {
    OpenDialog d;
    WinDialog* dialog = winDialog(d.dialog.get());
    // handleMessage is called directly here. A command from id 999 (no such control), a scroll
    // from the dialog's own bar (null lParam) and a scroll from static text 104 all answer 0, and
    // the controller logs nothing after "opened".
    EXPECT_EQ(dialog->handleMessage(WM_COMMAND, MAKEWPARAM(999, 0), 0), 0);
    EXPECT_EQ(dialog->handleMessage(WM_HSCROLL, SB_LINEDOWN, 0), 0) << "the dialog's own bar";
    EXPECT_EQ(dialog->handleMessage(WM_HSCROLL, SB_LINEDOWN, reinterpret_cast<LPARAM>(d.control(104))), 0)
        << "a text is no scroller";
    EXPECT_EQ(d.controller->log, std::vector<std::string>{"opened"});
    EXPECT_EQ(d.dialog->item(999), nullptr);
    DialogItem* first = d.dialog->item(104);
    ASSERT_NE(first, nullptr);
    // item() keeps one object per id, so repeated lookups return the same pointer.
    EXPECT_EQ(d.dialog->item(104), first) << "one object per id";
}

TEST(Dialog, ModelessDialogIsNavigatedThroughTheHookAndEndsOnlyWhenClosed) {
    MainFrame main;
    Event::Dispatcher* dispatcher = Event::Dispatcher::current();
    const int hooksBefore = dispatcher->hookCount();
    Ref<ScriptedController> controller(new ScriptedController);
    Ref<Dialog> dialog(WinDialog::create(kTemplate, controller.get()));
    dialog->open();
    HWND window = winDialog(dialog.get())->handle();
    ASSERT_TRUE(IsWindow(window));
    // A second open keeps the same handle, and the hook count stays one above where it started.
    dialog->open();
    EXPECT_EQ(winDialog(dialog.get())->handle(), window) << "a second open makes no second window";
    EXPECT_EQ(dispatcher->hookCount(), hooksBefore + 1);
    // The modeless dialog is expected to be topmost.
    EXPECT_NE(GetWindowLongA(window, GWL_EXSTYLE) & WS_EX_TOPMOST, 0);

    // Buttons end nothing: the default controller's end of a modeless run
    // leaves the window up.
    SendMessageA(window, WM_COMMAND, MAKEWPARAM(IDOK, BN_CLICKED), reinterpret_cast<LPARAM>(GetDlgItem(window, IDOK)));
    EXPECT_TRUE(IsWindow(window));

    // Tab and the dialog's accelerator, through the program's own loop.
    HWND edit = GetDlgItem(window, 107);
    // The Tab is posted, so it reaches the dialog only through the dispatcher's pump. Focus
    // landing on the next tab item shows that the pump gave the key to the dialog's navigation.
    SetFocus(edit);
    PostMessageA(edit, WM_KEYDOWN, VK_TAB, 1);
    dispatcher->pump();
    HWND next = GetNextDlgTabItem(window, edit, FALSE);
    EXPECT_TRUE(GetFocus() == next || IsChild(next, GetFocus())) << "the combo box or its field";
    // The log traced: "notify 1" is the earlier IDOK click, which left the window up, and "notify
    // 101" is F5, the accelerator, reaching the check box.
    PostMessageA(GetFocus(), WM_KEYDOWN, VK_F5, 1);
    dispatcher->pump();
    EXPECT_EQ(controller->log, (std::vector<std::string>{"opened", "notify 1", "notify 101"}));

    // close() destroys the window, takes the hook off and calls `closed`.
    dialog->close();
    EXPECT_FALSE(IsWindow(window));
    EXPECT_EQ(dispatcher->hookCount(), hooksBefore);
    EXPECT_EQ(controller->log.back(), "closed");

    // WM_CLOSE closes a modeless dialog the same way.
    dialog->open();
    // Reopening after a close creates a new window, so the handle is fetched again.
    window = winDialog(dialog.get())->handle();
    // A WM_CLOSE sent straight to the window clears the handle and the hook just as close() does.
    SendMessageA(window, WM_CLOSE, 0, 0);
    EXPECT_FALSE(IsWindow(window));
    EXPECT_EQ(winDialog(dialog.get())->handle(), nullptr);
    EXPECT_EQ(dispatcher->hookCount(), hooksBefore);
}

TEST(Dialog, ScrollBarCodesMoveTheValueInsideItsRange) {
    struct Case {
        int start;
        WORD code;
        short position;
        int expected;
        bool notified;
    };
    const Case cases[] = {
        {-20, SB_LINEUP, 0, -20, true},  // stays at the minimum
        {3, SB_LINEUP, 0, 2, true},
        {3, SB_LINEDOWN, 0, 4, true},
        {20, SB_LINEDOWN, 0, 20, true},
        {3, SB_PAGEDOWN, 0, 20, true},  // no page step: the maximum
        {3, SB_PAGEUP, 0, -20, true},
        {3, SB_TOP, 0, -20, true},
        {3, SB_BOTTOM, 0, 20, true},
        {3, SB_THUMBPOSITION, -5, -5, true},  // the position is signed
        {3, SB_THUMBTRACK, 9, 3, false},
        {3, SB_ENDSCROLL, 0, 3, false},
    };
    OpenDialog d;
    // Item 109 is the scroll bar; the range -20..20 set here holds for every case.
    auto* bar = lookupAs<ScrollerItem>(d.dialog->item(109), DialogItem::scroller);
    ASSERT_NE(bar, nullptr);
    bar->setRange(-20, 20);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.code);
        // Each case resets the value and clears the log, so it sees only its own notification.
        bar->setValue(c.start);
        d.controller->log.clear();
        // The position is cast to WORD to fit the high word: -5 becomes 0xFFFB, and the handler
        // has to read it back as signed to reach -5.
        SendMessageA(d.window, WM_HSCROLL, MAKEWPARAM(c.code, static_cast<WORD>(c.position)),
                     reinterpret_cast<LPARAM>(d.control(109)));
        EXPECT_EQ(bar->value(), c.expected);
        // SB_THUMBTRACK and SB_ENDSCROLL leave the value alone and send no notification.
        EXPECT_EQ(d.controller->log, c.notified ? std::vector<std::string>{"notify 109"} : std::vector<std::string>{});
    }
}

TEST(DialogItem, EachControlGetsTheClassAndKindsOfItsWindowClassAndStyle) {
    // Every item is checked against every kind, so an extra kind fails just as a missing one does.
    const Key* kinds[] = {&DialogItem::pushButton, &DialogItem::stateButton, &DialogItem::text,
                          &DialogItem::editText,   &DialogItem::menu,        &DialogItem::scroller,
                          &DialogItem::wrapper};
    struct Case {
        int id;
        const Key* own;
        std::set<const Key*> kinds;
    };
    const Case cases[] = {
        {IDOK, &WinPushButtonItem::access, {&DialogItem::pushButton}},  // default push button
        {IDCANCEL, &WinPushButtonItem::access, {&DialogItem::pushButton}},
        {101, &WinStateButtonItem::access, {&DialogItem::stateButton}},  // check box
        {102, &WinStateButtonItem::access, {&DialogItem::stateButton}},  // radio button
        {103, &WinDialogItem::access, {}},                               // group box
        {104, &WinTextItem::access, {&DialogItem::text}},
        {105, &WinTextItem::access, {&DialogItem::text}},  // SS_ICON
        {106, &WinWrapperItem::access, {&DialogItem::wrapper}},  // SS_BLACKFRAME
        {107, &WinEditTextItem::access, {&DialogItem::editText, &DialogItem::text}},
        {108, &WinMenuItem::access, {&DialogItem::menu, &DialogItem::editText, &DialogItem::text}},
        {109, &WinScrollerItem::access, {&DialogItem::scroller}},
        {111, &WinScrollerItem::access, {&DialogItem::scroller}},  // up-down
    };
    OpenDialog d;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.id);
        DialogItem* item = d.dialog->item(c.id);
        ASSERT_NE(item, nullptr);
        EXPECT_EQ(item->id(), c.id);
        EXPECT_NE(item->lookup(*c.own), nullptr);
        auto* native = lookupAs<WinDialogItem>(item, WinDialogItem::access);
        ASSERT_NE(native, nullptr);
        EXPECT_EQ(native->control(), d.control(c.id));
        // count() == 1 means the kind is in the case's expected set.
        for (const Key* kind : kinds) EXPECT_EQ(item->lookup(*kind) != nullptr, c.kinds.count(kind) == 1) << kind->text();
    }
    // A null control window makes no item.
    EXPECT_EQ(WinDialog::makeItem(1, nullptr), nullptr);
    // The combo box is also an edit item; its field stays as it is.
    const LONG style = GetWindowLongA(d.control(108), GWL_STYLE);
    // Made numeric through its edit facet, the combo box keeps its window style unchanged.
    lookupAs<EditTextItem>(d.dialog->item(108), DialogItem::editText)->setNumeric();
    EXPECT_EQ(GetWindowLongA(d.control(108), GWL_STYLE), style);
}

TEST(DialogItem, TextsCopyIntoExactAndShortBuffersAndNothingForSizeZero) {
    OpenDialog d;
    auto* label = lookupAs<TextItem>(d.dialog->item(104), DialogItem::text);
    auto* button = lookupAs<PushButtonItem>(d.dialog->item(IDCANCEL), DialogItem::pushButton);
    ASSERT_TRUE(label && button);
    // "Label text" is 10 characters long.
    EXPECT_EQ(label->textLength(), 10);
    struct Case {
        int size;
        int copied;
        const char* text;
    };
    // Size 11 copies all 10 characters plus a terminator; size 6 copies 5 ("Label") plus a
    // terminator. Sizes 0 and -1 copy nothing and leave the buffer as it was.
    const Case cases[] = {{11, 10, "Label text"}, {6, 5, "Label"}, {0, 0, "untouched"}, {-1, 0, "untouched"}};
    for (const Case& c : cases) {
        char buffer[16] = "untouched";
        EXPECT_EQ(label->getText(buffer, c.size), c.copied);
        EXPECT_STREQ(buffer, c.text);
    }
    char buffer[8] = "x";
    // Room for 4 holds 3 characters and the terminator: "Can".
    EXPECT_EQ(button->getText(buffer, 4), 3);
    EXPECT_STREQ(buffer, "Can");
    EXPECT_EQ(button->getText(buffer, 0), 0);
    button->setText("Stop");
    EXPECT_EQ(button->getText(buffer, sizeof buffer), 4);
    EXPECT_STREQ(buffer, "Stop");
    // A null text leaves the label empty.
    label->setText(nullptr);
    EXPECT_EQ(label->textLength(), 0);
}

TEST(DialogItem, UpDownRangeIsPackedLowerHighAndItsValueIsSigned) {
    OpenDialog d;
    auto* upDown = lookupAs<ScrollerItem>(d.dialog->item(111), DialogItem::scroller);
    ASSERT_NE(upDown, nullptr);
    upDown->setRange(0, 100);
    // UDM_GETRANGE packs the maximum in the low word and the minimum in the high word, so the
    // range 0..100 reads back as 100.
    EXPECT_EQ(SendMessageA(d.control(111), UDM_GETRANGE, 0, 0), 100) << "lower 0 in the high word";
    upDown->setRange(-5, 5);
    upDown->setValue(-1);
    // -1 is stored as 0xFFFF in the low word; value() reads it back signed as -1.
    EXPECT_EQ(LOWORD(SendMessageA(d.control(111), UDM_GETPOS, 0, 0)), 0xFFFF);
    EXPECT_EQ(upDown->value(), -1);

    // A buddy edit field turns numeric, also when it was the buddy already.
    HWND edit = d.control(110);
    upDown->setBuddy(d.dialog->item(110));
    EXPECT_EQ(reinterpret_cast<HWND>(SendMessageA(d.control(111), UDM_GETBUDDY, 0, 0)), edit);
    EXPECT_NE(GetWindowLongA(edit, GWL_STYLE) & ES_NUMBER, 0);
    // ES_NUMBER is cleared by hand so the second setBuddy has to set it again on a control that is
    // already the buddy.
    SetWindowLongA(edit, GWL_STYLE, GetWindowLongA(edit, GWL_STYLE) & ~ES_NUMBER);
    upDown->setBuddy(d.dialog->item(110));
    EXPECT_NE(GetWindowLongA(edit, GWL_STYLE) & ES_NUMBER, 0);
    // A null buddy leaves the previous buddy attached.
    upDown->setBuddy(nullptr);
    EXPECT_EQ(reinterpret_cast<HWND>(SendMessageA(d.control(111), UDM_GETBUDDY, 0, 0)), edit);
}

TEST(DialogItem, SelectionsStatesAndPlacement) {
    OpenDialog d;
    auto* edit = lookupAs<EditTextItem>(d.dialog->item(107), DialogItem::editText);
    edit->setText("hello world");
    // Besides the selection, the field is expected to end up holding the focus.
    edit->setSelection(Point(2, 5));
    EXPECT_EQ(edit->selection(), Point(2, 5));
    EXPECT_EQ(GetFocus(), d.control(107));

    DialogItem* comboItem = d.dialog->item(108);
    auto* list = lookupAs<MenuItem>(comboItem, DialogItem::menu);
    auto* field = lookupAs<EditTextItem>(comboItem, DialogItem::editText);
    ASSERT_TRUE(list && field);
    // Entries are added straight to the control, so count() and selection() read its real state: 3
    // entries and no selection (-1).
    for (const char* entry : {"alpha", "beta", "gamma"})
        SendMessageA(d.control(108), CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(entry));
    EXPECT_EQ(list->count(), 3);
    EXPECT_EQ(list->selection(), -1);
    list->setSelection(1);
    EXPECT_EQ(list->selection(), 1);
    field->setText("abcdef");
    field->setSelection(Point(1, 4));
    EXPECT_EQ(field->selection(), Point(1, 4));

    for (int id : {101, 102}) {
        auto* button = lookupAs<StateButtonItem>(d.dialog->item(id), DialogItem::stateButton);
        // Both the check box and the radio button take BST_CHECKED and BST_UNCHECKED, and the
        // native button agrees.
        button->setState(BST_CHECKED);
        EXPECT_EQ(button->state(), BST_CHECKED);
        EXPECT_EQ(IsDlgButtonChecked(d.window, id), UINT(BST_CHECKED));
        button->setState(BST_UNCHECKED);
        EXPECT_EQ(button->state(), BST_UNCHECKED);
    }

    DialogItem* label = d.dialog->item(104);
    // The frame round-trips unchanged through setFrameRect and frameRect.
    label->setFrameRect(framework::Rectangle(10, 12, 70, 30));
    EXPECT_EQ(label->frameRect(), framework::Rectangle(10, 12, 70, 30));
    label->hide();
    EXPECT_FALSE(IsWindowVisible(d.control(104)));
    label->show();
    EXPECT_TRUE(IsWindowVisible(d.control(104)));
    // enable(0) disables the item, and isEnabled answers 0.
    label->enable(0);
    EXPECT_EQ(label->isEnabled(), 0);
}

// --- Wrapper items ----------------------------------------------------------

namespace {

// A root that answers hit tests with itself, and its controller when it has one.
Ref<RecordingRoot> hostedRoot(bool withController) {
    // With `hit` set to the root itself, every hit test lands on the root. Given a controller, the
    // controller writes into the root's own log, so one log shows the whole order of calls.
    Ref<RecordingRoot> root(new RecordingRoot);
    root->hit = root.get();
    if (withController) {
        Ref<Event> event(new Event(root.get()));
        root->controller = Ref<Controller>(new RecordingController(&root->log, event.get()));
    }
    return root;
}

}  // namespace

TEST(WrapperItem, HostsAComponentLaidOutOverTheControl) {
    OpenDialog d;
    DialogItem* item = d.dialog->item(106);
    auto* wrapper = lookupAs<WrapperItem>(item, DialogItem::wrapper);
    auto* native = lookupAs<WinWrapperItem>(item, WinWrapperItem::access);
    ASSERT_TRUE(wrapper && native);
    EXPECT_EQ(native->handle(), d.control(106)) << "the control is bound";
    // The wrapper answers with the dialog's font.
    EXPECT_EQ(native->font(), reinterpret_cast<HFONT>(SendMessageA(d.window, WM_GETFONT, 0, 0)));

    Ref<RecordingRoot> root = hostedRoot(false);
    // Hosting the component lays it out at the control's client size and activates it. With an
    // 80x40 client area the log is "layout 80x40 1", then "activate 1".
    wrapper->setComponent(root.get());
    RECT client{};
    GetClientRect(d.control(106), &client);
    const std::string size = std::to_string(client.right) + "x" + std::to_string(client.bottom);
    EXPECT_EQ(root->log, (std::vector<std::string>{"layout " + size + " 1", "activate 1"}));
    Container* container = root->container();
    ASSERT_NE(container, nullptr);
    EXPECT_EQ(container->extent(), Point(client.right, client.bottom));
    // The container has no window of its own, and looking it up as the native wrapper gives back
    // the item.
    EXPECT_EQ(container->window(), nullptr);
    EXPECT_EQ(container->lookup(WinWrapperItem::access), native);

    root->log.clear();
    // Only the two entries from enable(0) are expected, and they carry the client size after the
    // resize, with 0 as the flag.
    SetWindowPos(d.control(106), nullptr, 0, 0, 50, 30, SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
    GetClientRect(d.control(106), &client);
    item->enable(0);
    EXPECT_EQ(root->log, (std::vector<std::string>{"layout " + std::to_string(client.right) + "x" +
                                                       std::to_string(client.bottom) + " 0",
                                                   "activate 0"}));
    EXPECT_EQ(container->isOpen(), 0);
    // The control answers HTCLIENT to hit tests, so mouse messages reach it as client clicks.
    EXPECT_EQ(SendMessageA(d.control(106), WM_NCHITTEST, 0, 0), HTCLIENT);
    HFONT font = static_cast<HFONT>(GetStockObject(ANSI_FIXED_FONT));
    // A font set on the control is the one it answers with afterwards.
    SendMessageA(d.control(106), WM_SETFONT, reinterpret_cast<WPARAM>(font), 0);
    EXPECT_EQ(reinterpret_cast<HFONT>(SendMessageA(d.control(106), WM_GETFONT, 0, 0)), font);

    // The dialog's window goes: the control is let go of, the item lives on.
    d.dialog->close();
    // Closing the dialog clears the native handle, while the item stays usable.
    EXPECT_EQ(native->handle(), nullptr);
}

TEST(WrapperItem, ClicksReachTheControllerInComponentCoordinates) {
    OpenDialog d;
    auto* wrapper = lookupAs<WrapperItem>(d.dialog->item(106), DialogItem::wrapper);
    Ref<RecordingRoot> root = hostedRoot(true);
    wrapper->setComponent(root.get());
    root->log.clear();
    SendMessageA(d.control(106), WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(7, 9));
    // -2 & 0xFFFF packs x = -2 as 0xFFFE in the low word. The log's "-2,4" shows it is read back
    // as signed.
    SendMessageA(d.control(106), WM_RBUTTONDOWN, MK_RBUTTON, MAKELPARAM(-2 & 0xFFFF, 4));
    EXPECT_EQ(root->log, (std::vector<std::string>{"hitTest 7,9", "mouseDown 7,9", "hitTest -2,4",
                                                   "rightMouseDown -2,4"}));
    // The clicks go to the component's controller only; the dialog's controller gets no
    // notification.
    EXPECT_EQ(d.controller->log, std::vector<std::string>{"opened"}) << "no command for the dialog";
}

TEST(WrapperItem, AClickWithoutControllerEndsAModalDialogWithTheItemsId) {
    MainFrame main;
    Ref<Dialog> dialog(openDialogByName(kTemplate));
    Ref<RecordingRoot> root = hostedRoot(false);
    WhenDialogShown step([&](HWND window) {
        // Done inside the step, once the modal run has created the dialog's window and the control
        // exists.
        lookupAs<WrapperItem>(dialog->item(106), DialogItem::wrapper)->setComponent(root.get());
        // Posted, so the modal loop handles the click after the step returns. With no controller
        // on the root, the click ends the run with the item's id, 106.
        PostMessageA(GetDlgItem(window, 106), WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(3, 3));
    });
    DialogWatchdog watchdog;
    EXPECT_EQ(dialog->runModal(main.window.get()), 106);
    EXPECT_TRUE(step.ran());
}

namespace {

// Answers WM_CTLCOLORSTATIC with 0, so a child asking this parent for a static brush gets none.
LRESULT CALLBACK noStaticBrush(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    if (message == WM_CTLCOLORSTATIC) return 0;
    return DefWindowProcA(window, message, wParam, lParam);
}

}  // namespace

TEST(WrapperItem, ErasesWithTheDialogsStaticBrushOnly) {
    OpenDialog d;
    // The result is not kept; the call only asks the dialog for item 106 before the control is
    // sent its erase message.
    lookupAs<WrapperItem>(d.dialog->item(106), DialogItem::wrapper);
    HDC dc = CreateCompatibleDC(nullptr);
    // With the dialog's static brush available, the erase is done and answers 1.
    EXPECT_EQ(SendMessageA(d.control(106), WM_ERASEBKGND, reinterpret_cast<WPARAM>(dc), 0), 1);

    // A parent that answers no static brush: nothing is erased.
    WNDCLASSA type{};
    type.lpfnWndProc = noStaticBrush;
    type.hInstance = GetModuleHandleA(nullptr);
    type.lpszClassName = "NoBrushParent";
    RegisterClassA(&type);
    HWND parent = CreateWindowExA(0, "NoBrushParent", "", WS_POPUP, 0, 0, 100, 100, nullptr, nullptr,
                                  GetModuleHandleA(nullptr), nullptr);
    HWND frame = CreateWindowExA(0, "STATIC", "", WS_CHILD | WS_VISIBLE | SS_BLACKFRAME, 0, 0, 40, 40, parent,
                                 reinterpret_cast<HMENU>(7), GetModuleHandleA(nullptr), nullptr);
    // An item made straight from a black frame inside a plain window, outside any framework
    // dialog.
    Ref<DialogItem> item(WinDialog::makeItem(7, frame));
    // Without a brush from the parent nothing is erased, and the answer is 0.
    EXPECT_EQ(SendMessageA(frame, WM_ERASEBKGND, reinterpret_cast<WPARAM>(dc), 0), 0);
    // Destroying the parent destroys the frame too, and the item lets go of its handle.
    DestroyWindow(parent);
    EXPECT_EQ(lookupAs<WinWrapperItem>(item.get(), WinWrapperItem::access)->handle(), nullptr);
    DeleteDC(dc);
}
