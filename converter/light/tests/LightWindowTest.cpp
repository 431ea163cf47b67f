// The light edition's main window and application object in this process:
// the core's start-up bench with the light edition's record installed (a
// fake root view in place of the light one).
#include <gtest/gtest.h>
#include <windows.h>
#include <commctrl.h>

#include <algorithm>
#include <cstdint>
#include <fstream>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "LightEdition.h"
#include "LightMainWindow.h"
#include "RegistryRoot.h"
#include "ShellTestTree.h"
#include "StartUpFixture.h"
#include "WinFile.h"
#include "WinStatusBar.h"

namespace {

// The light window's fixed client extent; the client size, the frame size and the status bar's
// part ends are all checked against these two values.
constexpr int kWidth = 640;
constexpr int kHeight = 276;

// Reads the file's bytes in binary mode so the comparison sees them unaltered; a file that cannot
// be opened gives an empty string.
std::string readFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

// Installs the light edition's record for the fixture's whole life: a base
// made before the bench and gone after it.
class LightEditionScope {
public:
    // Swaps the light edition's record in and keeps the one it replaced so the destructor can put
    // it back.
    LightEditionScope() : previous_(converter::setEdition(&light::lightEdition())) {}

    ~LightEditionScope() { converter::setEdition(previous_); }

private:
    const converter::EditionRecord* previous_;
};

// LightEditionScope is listed as the first base, so it is constructed before the start-up bench
// and destroyed after it.
class LightWindow : public LightEditionScope, public startuptest::StartUpTest {
public:
    LightWindow() {
        // Points the application's settings at the test registry's program key; the destructor
        // restores the key that was there before.
        previousKey = converter::ApplicationVexlor::setSettingsKey(registry.programKey());
        model = nullptr;  // the application's start makes its own
        // The thread's scheduler outlives the tests: the showing tasks earlier
        // starts left are stepped out now, while there is no model to show.
        framework::Task::Scheduler* scheduler = framework::Task::Scheduler::current();
        // At most eight rounds, stopping early once no task is left, so a task that keeps
        // rescheduling itself cannot hold the constructor forever.
        for (int round = 0; round < 8 && scheduler->taskCount() > 0; ++round) scheduler->step();
    }
    ~LightWindow() override { converter::ApplicationVexlor::setSettingsKey(previousKey); }

    // The application's start without documents: the window is made, its
    // first showing waits for the loop's first turn.
    void start() {
        // The argument vector points into kept's own storage, so kept must stay alive while start
        // runs; the single program path means no documents are opened, and the null entry ends the
        // vector.
        kept = {"C:\\Program Files\\vexlite.exe"};
        argumentList = {&kept[0][0], nullptr};
        try {
            // A failed start throws an int code, which is turned into a test failure instead of
            // escaping the test.
            app.start(1, argumentList.data());
        } catch (int code) {
            FAIL() << "start threw " << code;
        }
        ASSERT_NE(window(), nullptr);
    }
    // The start, and the first showing.
    void startAndShow() {
        // Stops here if start failed, so placeMainWindow is never called without a model.
        ASSERT_NO_FATAL_FAILURE(start());
        // Does the first showing directly instead of stepping the scheduler for the task that
        // start left queued.
        app.model()->placeMainWindow();
    }
    // Null when there is no model or no main window object yet, so tests can assert on it before
    // using the handle.
    HWND window() const {
        converter::ModelVexlor* m = app.model();
        converter::MainWindowVexlor* w = m ? m->mainWindowObject() : nullptr;
        return w ? w->handle() : nullptr;
    }
    framework::Point clientSize() const {
        RECT r{};
        // A client rectangle always starts at 0,0, so its right and bottom are the width and
        // height.
        GetClientRect(window(), &r);
        return framework::Point(r.right, r.bottom);
    }
    // The frame around the light window's client extent.
    framework::Point frameSize() const {
        RECT r{0, 0, kWidth, kHeight};
        // Grows the 640 by 276 client area to the outer size for the window's current style, with
        // no menu bar, so outer rectangles can be compared.
        AdjustWindowRect(&r, static_cast<DWORD>(GetWindowLongPtrA(window(), GWL_STYLE)), FALSE);
        return framework::Point(r.right - r.left, r.bottom - r.top);
    }
    startuptest::FakeRoot* root() const {
        // Null when the root view is not the bench's FakeRoot.
        return dynamic_cast<startuptest::FakeRoot*>(app.model()->rootView());
    }

    converter::test::RegistryRoot registry;
    frameworktest::Tree tree;
    const char* previousKey = nullptr;
};

TEST_F(LightWindow, TheWindowKeepsOneSizeWithoutSizingBorderOrBoxes) {
    startAndShow();
    const LONG_PTR style = GetWindowLongPtrA(window(), GWL_STYLE);
    EXPECT_EQ(style & (WS_MAXIMIZEBOX | WS_MINIMIZEBOX | WS_THICKFRAME), 0);
    EXPECT_EQ(style & (WS_CAPTION | WS_SYSMENU), WS_CAPTION | WS_SYSMENU);
    EXPECT_EQ(clientSize(), framework::Point(kWidth, kHeight));

    // Any size change goes back to the fixed extent at the same corner, and
    // nothing is kept in the settings.
    converter::Parameter* settings = converter::currentParameter();
    ASSERT_NE(settings, nullptr);
    const framework::Rectangle kept = settings->windowRect;
    RECT before{};
    GetWindowRect(window(), &before);
    // Asks for 800 by 600 at the same position; the window is expected to snap back to the fixed
    // extent.
    SetWindowPos(window(), nullptr, 0, 0, 800, 600, SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
    EXPECT_EQ(clientSize(), framework::Point(kWidth, kHeight));
    RECT after{};
    GetWindowRect(window(), &after);
    EXPECT_EQ(after.left, before.left);
    EXPECT_EQ(after.top, before.top);
    EXPECT_EQ(framework::Point(after.right - after.left, after.bottom - after.top), frameSize());
    // The fake root records the area it was laid out in, which must still be 640 wide.
    EXPECT_EQ(root()->laidOut.right, kWidth) << "the content is laid out in the fixed extent";
    EXPECT_EQ(settings->windowRect, kept);
}

TEST_F(LightWindow, TheSystemMenuOffersMoveCloseAndAboutOnly) {
    startAndShow();
    HMENU system = GetSystemMenu(window(), FALSE);
    ASSERT_NE(system, nullptr);
    std::vector<UINT> ids;
    // Collects the system menu's item ids in menu order, so position and presence can both be
    // checked.
    for (int i = 0; i < GetMenuItemCount(system); ++i) ids.push_back(GetMenuItemID(system, i));
    const auto has = [&ids](UINT id) { return std::find(ids.begin(), ids.end(), id) != ids.end(); };
    EXPECT_TRUE(has(SC_MOVE));
    EXPECT_TRUE(has(SC_CLOSE));
    // SC_RESTORE, SC_SIZE, SC_MINIMIZE, SC_MAXIMIZE and id 701 must all be absent.
    for (UINT gone : {UINT{SC_RESTORE}, UINT{SC_SIZE}, UINT{SC_MINIMIZE}, UINT{SC_MAXIMIZE}, 701u}) EXPECT_FALSE(has(gone)) << gone;
    // The About item comes last, after a separator.
    ASSERT_GE(ids.size(), 2u);
    EXPECT_EQ(ids.back(), 700u);
    // The item before the last is checked for MF_SEPARATOR; the size check above makes index size
    // minus 2 valid.
    EXPECT_EQ(GetMenuState(system, static_cast<UINT>(ids.size() - 2), MF_BYPOSITION) & MF_SEPARATOR,
              static_cast<UINT>(MF_SEPARATOR));
    char text[64] = {};
    GetMenuStringA(system, static_cast<UINT>(ids.size() - 1), text, sizeof text, MF_BYPOSITION);
    EXPECT_STREQ(text, " About DARVENTO LE (&&A)") << "the second item with its blank; '&' shows as itself";
}

TEST_F(LightWindow, TheStatusBarsPartsEnd340And150BeforeTheRightEdgeAndAtItWithoutAGrip) {
    startAndShow();
    auto* bar = dynamic_cast<toolkit::WinStatusBar*>(app.model()->statusBar());
    ASSERT_NE(bar, nullptr);
    ASSERT_NE(bar->handle(), nullptr);
    RECT r{};
    GetClientRect(bar->handle(), &r);
    EXPECT_EQ(r.right, kWidth);
    int ends[3] = {};
    // SB_GETPARTS fills the array with each part's right edge and returns the part count: 640 -
    // 340 = 300, 640 - 150 = 490, and 640.
    ASSERT_EQ(SendMessageA(bar->handle(), SB_GETPARTS, 3, reinterpret_cast<LPARAM>(ends)), 3);
    EXPECT_EQ(std::vector<int>(ends, ends + 3), (std::vector<int>{kWidth - 340, kWidth - 150, kWidth}));
    EXPECT_EQ(GetWindowLongA(bar->handle(), GWL_STYLE) & SBARS_SIZEGRIP, 0) << "no sizing border, no grip";
}

TEST_F(LightWindow, TheWindowOpensAtTheKeptCornerWithItsOwnExtent) {
    startAndShow();
    converter::Parameter* settings = converter::currentParameter();
    ASSERT_NE(settings, nullptr);
    struct Row {
        framework::Rectangle kept;
        bool empty;
    };
    // A rectangle counts as empty when its right equals its left or its bottom equals its top;
    // empty rows keep the window's present corner.
    const Row rows[] = {
        {framework::Rectangle(10, 20, 914, 719), false},  // the full edition's rectangle
        {framework::Rectangle(-40, -30, 100, 100), false},  // partly off the screen: not moved back
        {framework::Rectangle(70, 80, 70, 500), true},      // empty: where the window is
        {framework::Rectangle(30, 40, 30, 40), true},
    };
    for (const Row& row : rows) {
        // The window is hidden first, so the visibility check after placing proves that
        // placeMainWindow shows it.
        ShowWindow(window(), SW_HIDE);
        RECT present{};
        GetWindowRect(window(), &present);
        settings->windowRect = row.kept;
        app.model()->placeMainWindow();
        EXPECT_TRUE(IsWindowVisible(window()));
        RECT placed{};
        GetWindowRect(window(), &placed);
        // Only the corner depends on the row; the outer size must be the frame size in every case.
        const LONG left = row.empty ? present.left : row.kept.left;
        const LONG top = row.empty ? present.top : row.kept.top;
        EXPECT_EQ(placed.left, left) << row.kept.left;
        EXPECT_EQ(placed.top, top) << row.kept.left;
        EXPECT_EQ(framework::Point(placed.right - placed.left, placed.bottom - placed.top), frameSize());
        EXPECT_EQ(clientSize(), framework::Point(kWidth, kHeight));
    }
}

TEST_F(LightWindow, ExitSavesTheKeptRectangleWithoutMovingItOnScreen) {
    startAndShow();
    converter::Parameter* settings = converter::currentParameter();
    ASSERT_NE(settings, nullptr);
    // The left edge is partly off the screen; exit must store the rectangle as given, not pulled
    // back onto the screen.
    settings->windowRect = framework::Rectangle(-8, 20, 652, 330);
    app.exit();
    const auto stored = registry.value("", "WINDOWRECT");
    // The value is four 32-bit integers in the Rectangle constructor's order: left, top, right,
    // bottom.
    ASSERT_EQ(stored.bytes.size(), 16u);
    const auto* rect = reinterpret_cast<const std::int32_t*>(stored.bytes.data());
    EXPECT_EQ(std::vector<std::int32_t>(rect, rect + 4), (std::vector<std::int32_t>{-8, 20, 652, 330}));
}

TEST_F(LightWindow, ASettingsFileDocumentIsNeitherLoadedNorTouched) {
    startAndShow();
    const std::string settingsFile = tree.make("given\\look.ucp", "UCP settings bytes");
    framework::Ref<framework::File> file(framework::WinFile::create(settingsFile.c_str()));
    // openDocument returns 1 for the .ucp file, yet no settings load is requested, no path is kept
    // and the file's bytes stay the same.
    EXPECT_EQ(app.openDocument(file.get()), 1);
    EXPECT_FALSE(app.model()->settingsLoadRequested());
    EXPECT_EQ(app.model()->settingsPath(), "");
    EXPECT_EQ(readFile(settingsFile), "UCP settings bytes");
}

TEST_F(LightWindow, EmptyingTheQueueClearsOnlyTheApplicationsStatus) {
    startAndShow();
    app.setFormatChosen(true);
    app.model()->setSettingsFileLoaded(true);
    // resetPreview must clear the application's format flag but leave the model's settings-file
    // flag set.
    app.model()->resetPreview();
    EXPECT_FALSE(app.formatChosen());
    EXPECT_TRUE(app.model()->settingsFileLoaded());
}

TEST_F(LightWindow, TheFirstTurnShowsTheWindowWhileAQueuedFileWaitsForItsCheck) {
    ASSERT_NO_FATAL_FAILURE(start());
    converter::ModelVexlor* model = app.model();
    model->setQueueWorker(nullptr);  // no check pass: the entry keeps waiting
    const std::string path = tree.make("queued\\A.QVR", "raw bytes");
    framework::Ref<framework::File> file(framework::WinFile::create(path.c_str()));
    model->queueFile(file.get(), -1);
    ASSERT_TRUE(model->anyEntryIn(converter::entry_state::kQueued));
    ASSERT_FALSE(IsWindowVisible(window()));
    // The window stays hidden until this single step runs the showing task that start queued.
    framework::Task::Scheduler::current()->step();  // the start's showing task
    EXPECT_TRUE(IsWindowVisible(window())) << "shown before the library's preparation";
    EXPECT_TRUE(converter::ModelVexlor::windowShown());
    EXPECT_EQ(clientSize(), framework::Point(kWidth, kHeight));
}

// The paint messages a window received, and whether they came while the
// redraw under test was being asked for.
struct PaintRecord {
    HWND window;
    UINT message;
    bool duringCall;
};
// A window procedure cannot carry extra state, so recordPaint shares these globals; inCall marks
// the messages delivered while the resume call is running.
std::vector<PaintRecord> paintRecords;
bool inCall = false;
std::vector<std::pair<HWND, WNDPROC>> previousProcs;

// Records paint-related messages, then forwards every message to the procedure the window had
// before, falling back to DefWindowProcA when the window is not listed.
LRESULT CALLBACK recordPaint(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    if (message == WM_NCPAINT || message == WM_ERASEBKGND || message == WM_PAINT)
        paintRecords.push_back(PaintRecord{window, message, inCall});
    for (const auto& p : previousProcs)
        if (p.first == window) return CallWindowProcA(p.second, window, message, wParam, lParam);
    return DefWindowProcA(window, message, wParam, lParam);
}

TEST_F(LightWindow, ResumingRedrawsTheFrameAndErasesEveryChildAtOnceLeavingThePaintQueued) {
    startAndShow();
    auto* bar = dynamic_cast<toolkit::WinStatusBar*>(app.model()->statusBar());
    ASSERT_NE(bar, nullptr);
    const HWND main = window(), child = bar->handle();
    ASSERT_NE(child, nullptr);
    // Everything painted and valid: whatever follows comes from the resume.
    RedrawWindow(main, nullptr, nullptr, RDW_UPDATENOW | RDW_ALLCHILDREN);
    RedrawWindow(main, nullptr, nullptr, RDW_VALIDATE | RDW_NOFRAME | RDW_NOERASE | RDW_ALLCHILDREN);
    ASSERT_FALSE(GetUpdateRect(main, nullptr, FALSE));
    ASSERT_FALSE(GetUpdateRect(child, nullptr, FALSE));

    paintRecords.clear();
    // SetWindowLongPtrA returns the procedure it replaced, and recordPaint forwards to it.
    for (HWND w : {main, child})
        previousProcs.emplace_back(
            w, reinterpret_cast<WNDPROC>(SetWindowLongPtrA(w, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(recordPaint))));
    inCall = true;
    // Messages sent synchronously during this call are recorded as during the call; a WM_PAINT
    // only arrives when the loop dispatches it.
    app.changed(framework::Desktop::resume);
    inCall = false;
    // The update regions are read before the procedures are restored, while the state left by the
    // resume is untouched.
    const bool mainPending = GetUpdateRect(main, nullptr, FALSE) != 0;
    const bool childPending = GetUpdateRect(child, nullptr, FALSE) != 0;
    // Restores the original procedures and clears the list, so later messages no longer pass
    // through recordPaint.
    for (const auto& p : previousProcs) SetWindowLongPtrA(p.first, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(p.second));
    previousProcs.clear();

    const auto during = [](HWND w, UINT message) {
        return std::any_of(paintRecords.begin(), paintRecords.end(), [&](const PaintRecord& r) {
            return r.window == w && r.message == message && r.duringCall;
        });
    };
    EXPECT_TRUE(during(main, WM_NCPAINT)) << "the frame is redrawn at once";
    EXPECT_TRUE(during(main, WM_ERASEBKGND)) << "the ground is erased at once";
    EXPECT_TRUE(during(child, WM_ERASEBKGND)) << "so is every child's";
    EXPECT_FALSE(during(main, WM_PAINT)) << "the paint itself waits for the loop";
    EXPECT_FALSE(during(child, WM_PAINT));
    EXPECT_TRUE(mainPending) << "the whole window is invalid";
    EXPECT_TRUE(childPending) << "and every child";
}

TEST(LightWindowPlacement, TheKeptCornerWithThePresentExtent) {
    // Present extent is 656 by 314; placeWindow keeps the kept corner with that extent, so (10,20)
    // gives (10,20,666,334) and (-50,-60) gives (-50,-60,606,254).
    const framework::Rectangle present(100, 200, 756, 514);
    const struct {
        framework::Rectangle kept;
        framework::Rectangle placed;
    } rows[] = {
        {framework::Rectangle(10, 20, 914, 719), framework::Rectangle(10, 20, 666, 334)},
        {framework::Rectangle(-50, -60, 0, 0), framework::Rectangle(-50, -60, 606, 254)},
        {framework::Rectangle(5, 6, 5, 600), present},
        {framework::Rectangle(5, 6, 600, 6), present},
        {framework::Rectangle(), present},
    };
    // Rows with zero width, zero height or a default rectangle must give back the present
    // rectangle unchanged.
    for (const auto& row : rows) EXPECT_EQ(light::placeWindow(row.kept, present), row.placed) << row.kept.left;
}

}  // namespace
