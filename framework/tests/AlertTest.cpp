// Alerts through the message-box seam, one real message box and one real
// alert dialog answered from a helper thread, and the busy cursor.
#include <gtest/gtest.h>
#include <windows.h>

#include <atomic>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "Alert.h"
#include "Cursor.h"
#include "Failure.h"
#include "Ref.h"
#include "ScriptedInput.h"
#include "Watchdog.h"
#include "WinLoader.h"

using namespace framework;

namespace {

// Arguments of the latest call to recordBox, plus how many calls were made since RecordedBoxes
// last reset it.
struct Shown {
    HWND owner = nullptr;
    std::string text;
    std::string title;
    UINT style = 0;
    int calls = 0;
};
// File-level so recordBox, which gets no context, can fill it and the tests can read it back.
Shown shown;
// The button recordBox reports as pressed; tests set it to IDCANCEL, IDABORT or 0 to drive alert's
// cancel path.
int answer = IDOK;

// Stands in for the message box: copies every argument into shown, counts the call and returns the
// scripted answer without showing anything.
int recordBox(HWND owner, const char* text, const char* title, UINT style) {
    shown.owner = owner;
    shown.text = text;
    shown.title = title;
    shown.style = style;
    ++shown.calls;
    return answer;
}

// Routes message boxes to recordBox for one test.
struct RecordedBoxes {
    // Clears the record and the answer first, so each test starts with zero calls and IDOK, then
    // swaps recordBox in and keeps the previous call.
    RecordedBoxes() {
        shown = Shown();
        answer = IDOK;
        previous = setMessageBoxCall(recordBox);
    }
    // Puts the previous call back, so tests without RecordedBoxes reach a real message box.
    ~RecordedBoxes() { setMessageBoxCall(previous); }
    MessageBoxCall previous;
};

// Runs `answer` on a helper thread once the top-level window of this process
// titled `title` exists; gives up with the test's watchdog.
class Answerer {
public:
    // The thread starts in the body, after every member including stop_ and answered_ is
    // initialised, because run reads them at once.
    Answerer(const char* title, std::function<void(HWND)> answer) : title_(title), answer_(std::move(answer)) {
        thread_ = std::thread([this] { run(); });
    }
    // Setting stop_ ends an unanswered poll within one wait; join keeps the thread from outliving
    // the object it points into.
    ~Answerer() {
        stop_ = true;
        thread_.join();
    }
    bool answered() const { return answered_; }

private:
    // The process and visibility checks skip a same-titled window of another process and a dialog
    // not yet shown. Waiting on the current process handle, which stays unsignalled while the
    // process runs, works as a 10 ms sleep.
    void run() {
        while (!stop_) {
            HWND found = FindWindowA(nullptr, title_.c_str());
            DWORD process = 0;
            if (found) GetWindowThreadProcessId(found, &process);
            if (found && process == GetCurrentProcessId() && IsWindowVisible(found)) {
                answer_(found);
                answered_ = true;
                return;
            }
            // Wait for the window to appear (polled; the watchdog bounds the test).
            WaitForSingleObject(GetCurrentProcess(), 10);
        }
    }
    std::string title_;
    std::function<void(HWND)> answer_;
    std::thread thread_;
    std::atomic<bool> stop_{false};
    std::atomic<bool> answered_{false};
};

}  // namespace

// Each case is number%title%text: 1 and 2 pick the asterisk and exclamation icons, 12 and 3 give
// no icon, and 0, a missing number or a non-digit first byte give the hand icon. With no percent
// sign, title and text are both empty.
TEST(Alert, MessagesAsATable) {
    RecordedBoxes boxes;
    const std::string longTitle(200, 'T');
    struct Case {
        std::string message;
        UINT style;
        const char* title;
        const char* text;
    } cases[] = {
        {"1%Info%Done", MB_OK | MB_ICONASTERISK, "Info", "Done"},
        {"2%Warning%Delete file?", MB_OK | MB_ICONEXCLAMATION, "Warning", "Delete file?"},
        {"12%Plain%No icon", MB_OK, "Plain", "No icon"},
        {"3%Plain%", MB_OK, "Plain", ""},
        {"no percent sign", MB_OK | MB_ICONHAND, "", ""},
        {"0 no percent sign", MB_OK | MB_ICONHAND, "", ""},
        {"0%Error%", MB_OK | MB_ICONHAND, "Error", ""},
        {"0%Error", MB_OK | MB_ICONHAND, "Error", ""},
        {"\xA0%High%byte", MB_OK | MB_ICONHAND, "High", "byte"},
        {"%Bare%title", MB_OK | MB_ICONHAND, "Bare", "title"},
        {"0%" + longTitle + "%after", MB_OK | MB_ICONHAND, nullptr, "after"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(alert(c.message.c_str(), 0), 0) << c.message;
        EXPECT_EQ(shown.style, c.style) << c.message;
        // A null title marks the long case, whose 200-character title is expected cut to its first
        // 126 characters.
        EXPECT_EQ(shown.title, c.title ? std::string(c.title) : longTitle.substr(0, 126)) << c.message;
        EXPECT_EQ(shown.text, c.text) << c.message;
    }

    // Arguments after the flag are formatted into the text printf-style: %d takes 12 and %s takes
    // the path.
    alert("1%Copy%Copied %d files to %s", 0, 12, "D:\\DCIM");
    EXPECT_EQ(shown.text, "Copied 12 files to D:\\DCIM");
}

// With flag 1 the box gets OK and Cancel and alert returns 1 on IDOK; any other answer, even 0,
// throws the int kCancelled.
TEST(Alert, CancelThrowsOneAndOkAnswersTheFlag) {
    RecordedBoxes boxes;
    answer = IDOK;
    EXPECT_EQ(alert("2%Ask%Go on?", 1), 1);
    EXPECT_EQ(shown.style, static_cast<UINT>(MB_OKCANCEL | MB_ICONEXCLAMATION));
    for (int refused : {IDCANCEL, IDABORT, 0}) {
        answer = refused;
        try {
            alert("2%Ask%Go on?", 1);
            ADD_FAILURE() << "no throw for answer " << refused;
        } catch (int code) {
            EXPECT_EQ(code, kCancelled);
        }
    }
    // Without the cancel flag the answer does not matter.
    answer = IDCANCEL;
    EXPECT_EQ(alert("1%Info%Done", 0), 0);
}

// With no windows the owner is null; of a hidden and a visible popup only the visible one is used.
// Both are destroyed before the queue is drained, so later tests again find no process window.
TEST(Alert, OwnerIsTheVisibleWindowOfTheProcess) {
    RecordedBoxes boxes;
    alert("1%Info%Done", 0);
    EXPECT_EQ(shown.owner, nullptr);
    EXPECT_EQ(findProcessWindow(), nullptr);

    HWND hidden = CreateWindowExA(0, "STATIC", "hidden", WS_POPUP, 0, 0, 10, 10, nullptr, nullptr, nullptr, nullptr);
    HWND visible = CreateWindowExA(0, "STATIC", "visible", WS_POPUP | WS_VISIBLE, 0, 0, 10, 10, nullptr, nullptr,
                                   nullptr, nullptr);
    alert("1%Info%Done", 0);
    EXPECT_EQ(shown.owner, visible);
    DestroyWindow(visible);
    DestroyWindow(hidden);
    frameworktest::drainQueue();
}

TEST(Alert, ByIdLoadsTheStringAndAMissingOneShowsAnEmptyErrorBox) {
    new WinLoader(GetModuleHandleA(nullptr));  // the current loader holds it
    RecordedBoxes boxes;
    alertById(3, 0, 4, "E:\\");
    EXPECT_EQ(shown.style, static_cast<UINT>(MB_OK | MB_ICONEXCLAMATION));
    EXPECT_EQ(shown.title, "Copy");
    EXPECT_EQ(shown.text, "Copied 4 files to E:\\");
    alertById(7777, 0);
    EXPECT_EQ(shown.calls, 2);
    EXPECT_EQ(shown.style, static_cast<UINT>(MB_OK | MB_ICONHAND));
    EXPECT_EQ(shown.title, "");
    EXPECT_EQ(shown.text, "");
}

// Without RecordedBoxes, alert shows a real box; the helper posts IDCANCEL to it. thrown starts at
// 0 so a missing throw fails the check.
TEST(Alert, ARealMessageBoxCancelledThrowsOne) {
    frameworktest::Watchdog watchdog;
    Answerer cancel("Real box", [](HWND box) { PostMessageA(box, WM_COMMAND, IDCANCEL, 0); });
    int thrown = 0;
    try {
        alert("2%Real box%Cancel me", 1);
    } catch (int code) {
        thrown = code;
    }
    EXPECT_EQ(thrown, kCancelled);
    EXPECT_TRUE(cancel.answered());
}

// The helper reads controls 102 and 103, then clicks button 200 with a WM_COMMAND carrying
// BN_CLICKED and the control's handle, and alertDialog returns that button's id. Only the first
// control's text gets the arguments formatted in; the second keeps its %d.
TEST(Alert, ARealAlertDialogShowsItsFormattedTextAndAnswersTheButton) {
    new WinLoader(GetModuleHandleA(nullptr));
    frameworktest::Watchdog watchdog;
    std::string first, second;
    Answerer press("Alert sample", [&](HWND dialog) {
        char text[256] = {};
        GetDlgItemTextA(dialog, 102, text, sizeof text);
        first = text;
        GetDlgItemTextA(dialog, 103, text, sizeof text);
        second = text;
        PostMessageA(dialog, WM_COMMAND, MAKEWPARAM(200, BN_CLICKED),
                     reinterpret_cast<LPARAM>(GetDlgItem(dialog, 200)));
    });
    // Static so the captureless hook lambdas can reach it; cleared because the static outlives one
    // run.
    static std::vector<std::string> modal;
    modal.clear();
    AlertModalHooks hooks;
    hooks.begin = [](HWND) { modal.push_back("begin"); };
    hooks.end = [](HWND) { modal.push_back("end"); };
    const AlertModalHooks previous = setAlertModalHooks(hooks);
    EXPECT_EQ(alertDialog("ALERTSAMPLE", 3, "F:\\Pictures"), 200);
    setAlertModalHooks(previous);
    EXPECT_EQ(modal, (std::vector<std::string>{"begin", "end"}));
    EXPECT_EQ(first, "Copied 3 files to F:\\Pictures");
    EXPECT_EQ(second, "Left as it is %d");
}

// Closing the dialog instead of pressing a button makes alertDialog return 0; a template name the
// module lacks throws an int.
TEST(Alert, AlertDialogClosedAnswersZeroAndAMissingTemplateThrows) {
    new WinLoader(GetModuleHandleA(nullptr));
    frameworktest::Watchdog watchdog;
    Answerer close("Alert sample", [](HWND dialog) { PostMessageA(dialog, WM_CLOSE, 0, 0); });
    EXPECT_EQ(alertDialog("ALERTSAMPLE", 1, "x"), 0);
    EXPECT_THROW(alertDialog("NOSUCHDIALOG"), int);
}

namespace {
// A busy test: a desktop whose input state counts flushes, and the arrow shown.
struct BusyScopeFixture {
    // Installs the scripted test desktop, ends any busy level an earlier test left, and shows the
    // arrow so every test starts from the same cursor.
    BusyScopeFixture() : desktop(frameworktest::installTestDesktop()) {
        desktop->inputState();  // made here, not by the first worker that ends a period
        while (isBusyCursor()) endBusyCursor();
        setArrowCursor();
    }
    // Ends leftover levels before uninstalling the desktop, since ending the last level flushes
    // the desktop's scripted input.
    ~BusyScopeFixture() {
        while (isBusyCursor()) endBusyCursor();
        Desktop::install(nullptr);
    }
    frameworktest::TestDesktop* desktop;
};
}  // namespace

// Only the outermost begin and end change the cursor: the inner pair leaves the wait cursor and no
// flush, the last end shows the arrow and flushes once, and an extra end keeps the level at 0.
TEST(BusyCursor, NestedPeriodsKeepTheHourglassUntilTheLastEnd) {
    BusyScopeFixture scope;
    HCURSOR arrow = LoadCursorA(nullptr, MAKEINTRESOURCEA(32512));
    HCURSOR wait = LoadCursorA(nullptr, MAKEINTRESOURCEA(32514));
    EXPECT_EQ(GetCursor(), arrow);
    beginBusyCursor();
    EXPECT_EQ(GetCursor(), wait);
    beginBusyCursor();
    endBusyCursor();
    EXPECT_TRUE(isBusyCursor());
    EXPECT_EQ(GetCursor(), wait);
    EXPECT_EQ(scope.desktop->scripted()->flushes, 0);
    endBusyCursor();
    EXPECT_FALSE(isBusyCursor());
    EXPECT_EQ(GetCursor(), arrow);
    EXPECT_EQ(scope.desktop->scripted()->flushes, 1);
    // An unbalanced end leaves the counter at 0 and the arrow shown.
    endBusyCursor();
    EXPECT_FALSE(isBusyCursor());
    EXPECT_EQ(GetCursor(), arrow);
    beginBusyCursor();
    EXPECT_TRUE(isBusyCursor());
    endBusyCursor();
    EXPECT_FALSE(isBusyCursor());
}

// The set calls and a Cursor's show return 1 only when the shown cursor changed. restoreCursor
// follows the busy state, bringing back the wait cursor during a period even after setArrowCursor.
// loadCursor returns null for a name the module lacks.
TEST(BusyCursor, RestoreAndSystemCursorsAnswerWhetherTheyChangedAnything) {
    BusyScopeFixture scope;
    EXPECT_EQ(setArrowCursor(), 0);
    EXPECT_EQ(setWaitCursor(), 1);
    EXPECT_EQ(setWaitCursor(), 0);
    restoreCursor();
    EXPECT_EQ(GetCursor(), LoadCursorA(nullptr, MAKEINTRESOURCEA(32512)));
    Ref<Cursor> wait(waitCursor());
    ASSERT_TRUE(wait);
    EXPECT_EQ(wait->show(), 1);
    EXPECT_EQ(wait->show(), 0);
    beginBusyCursor();
    setArrowCursor();
    restoreCursor();
    EXPECT_EQ(GetCursor(), LoadCursorA(nullptr, MAKEINTRESOURCEA(32514)));
    endBusyCursor();

    new WinLoader(GetModuleHandleA(nullptr));
    Ref<Cursor> own(loadCursor("SAMPLECURSOR"));
    ASSERT_TRUE(own);
    EXPECT_NE(own->handle(), nullptr);
    EXPECT_EQ(loadCursor("NOSUCHCURSOR"), nullptr);
}

// Two threads run 10000 pairs each while the test holds one level, so the level must end at
// exactly 1 and one more end clears it. The second phase starts at 0, so each pair changes the
// cursor.
TEST(BusyCursor, TwoThreadsLoseNoCounts) {
    BusyScopeFixture scope;
    frameworktest::Watchdog watchdog;
    auto work = [](int pairs) {
        for (int i = 0; i < pairs; ++i) {
            beginBusyCursor();
            endBusyCursor();
        }
    };
    // Held across both threads, so no lost count can go unseen as a level
    // that reaches 0 early: only the test's own end brings the counter back.
    beginBusyCursor();
    std::thread a(work, 10000), b(work, 10000);
    a.join();
    b.join();
    EXPECT_TRUE(isBusyCursor());
    endBusyCursor();
    EXPECT_FALSE(isBusyCursor());

    // Unheld, every period changes the cursor (slow under the test platform,
    // hence fewer pairs): ends racing down to 0 never leave a level behind.
    std::thread c(work, 200), d(work, 200);
    c.join();
    d.join();
    EXPECT_FALSE(isBusyCursor());
}

// Runs under a double-byte code page (framework_tests_dbcs).
TEST(AlertDoubleByte, ATitleCutKeepsADoubleByteCharacterWhole) {
    // Skips unless the ANSI code page is 932. Titles are cut at 126 bytes without splitting kana:
    // after 125 bytes it starts at byte 126 and is kept whole, giving 127 bytes; after 126 bytes
    // it would start at byte 127 and is dropped.
    if (GetACP() != 932) GTEST_SKIP() << "code page " << GetACP();
    RecordedBoxes boxes;
    const std::string kana = "\x82\xa0";
    alert(("1%" + std::string(125, 'T') + kana + "TT%text").c_str(), 0);
    EXPECT_EQ(shown.title, std::string(125, 'T') + kana);
    EXPECT_EQ(shown.text, "text");
    alert(("1%" + std::string(126, 'T') + kana + "%text").c_str(), 0);
    EXPECT_EQ(shown.title, std::string(126, 'T'));
    EXPECT_EQ(shown.text, "text");
}
