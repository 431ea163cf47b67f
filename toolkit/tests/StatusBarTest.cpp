// The status bar on its native control in a real window: its parts, the
// redraws its setters post (counted in the queue before anything is
// dispatched), the parts drawn through the parent's reflected WM_DRAWITEM
// into a DIB section, and setters on two threads while the window draws.
#include <gtest/gtest.h>
#include <windows.h>
#include <commctrl.h>

#include <atomic>
#include <string>

#include "ContainerWindow.h"
#include "Desktop.h"
#include "DibCanvas.h"
#include "Event.h"
#include "Ref.h"
#include "Watchdog.h"
#include "WinScreenDesktop.h"
#include "WinStatusBar.h"
#include "WinWindow.h"
#include "Wrapper.h"

using frameworktest::DibCanvas;
using frameworktest::systemColour;
using toolkit::WinStatusBar;

namespace {

// The part ends checked below are measured at this client width.
constexpr int kClientWidth = 600;
constexpr int kClientHeight = 300;

// The component above the bar.
class Blank : public framework::VisualComponent {
public:
    void draw(framework::GC&) override {}
    bool drawBackground(framework::GC&) override { return false; }
};

// A container window of 600 x 300 client pixels whose root is a bar frame
// with a status bar; laid out twice (the first layout makes the control).
struct BarWindow {
    // The desktop is installed before the window is made. The client size is set before any
    // layout, and a text set before the first layout checks that the bar keeps text before its
    // control exists.
    explicit BarWindow(const char* textBefore = nullptr) : desktop(framework::WinScreenDesktop::create()) {
        framework::Desktop::install(desktop);
        window = framework::ContainerWindow::create(nullptr, desktop);
        peer = framework::lookupAs<framework::WinWindow>(window.get(), framework::WinWindow::access);
        handle = peer->handle();
        // The call names WinHwnd's version of setClientExtent explicitly.
        peer->WinHwnd::setClientExtent(framework::Point(kClientWidth, kClientHeight));
        frame = framework::createBarFrameWrapper(new Blank, 0, 1);
        // The result is null if the bottom bar is not a WinStatusBar; the tests assert on it.
        bar = dynamic_cast<WinStatusBar*>(frame->bottomBar().component());
        if (textBefore) bar->setText(textBefore);
        window->setRoot(frame.get());
        layout();
        layout();
    }
    ~BarWindow() {
        // A test may already have destroyed the window, so it is destroyed only if it still
        // exists.
        if (IsWindow(handle)) DestroyWindow(handle);
        frame.release();
        window.release();
        // The desktop's hooks are removed and the queue is drained, so nothing from this window
        // reaches the next test.
        framework::Event::Dispatcher::current()->removeHooksOf(desktop);
        framework::Desktop::install(nullptr);
        frameworktest::drainQueue();
    }
    void layout() { frame->layout(framework::Rectangle(0, 0, kClientWidth, kClientHeight), 1); }

    // The SB_SETTEXTA messages waiting for the bar, taken from the queue.
    std::string takePosts() {
        std::string posts;
        MSG msg;
        // Only SB_SETTEXTA messages are taken from the queue. Each must target the bar and carry
        // kItemValue, and wParam minus SBT_OWNERDRAW is the part index, so two redraws of part 0
        // read "0;0;".
        while (PeekMessageA(&msg, nullptr, SB_SETTEXTA, SB_SETTEXTA, PM_REMOVE | PM_NOYIELD)) {
            EXPECT_EQ(msg.hwnd, bar->handle());
            EXPECT_EQ(msg.lParam, WinStatusBar::kItemValue);
            posts += std::to_string(msg.wParam - SBT_OWNERDRAW) + ";";
        }
        return posts;
    }

    // Part `part` drawn through the parent window's reflected WM_DRAWITEM
    // into `canvas`, in (0, 0) to its size.
    void drawPart(DibCanvas& canvas, int part) {
        // The struct is zeroed so that only the fields set here reach the handler. It is sent to
        // the parent, which must return TRUE after passing it on to the bar.
        DRAWITEMSTRUCT item{};
        item.CtlType = 0;
        item.itemID = static_cast<UINT>(part);
        item.hwndItem = bar->handle();
        item.hDC = canvas.dc();
        item.rcItem = RECT{0, 0, canvas.width(), canvas.height()};
        EXPECT_EQ(SendMessageA(handle, WM_DRAWITEM, 0, reinterpret_cast<LPARAM>(&item)), TRUE);
    }

    framework::WinScreenDesktop* desktop;
    framework::Ref<framework::ContainerWindow> window;
    framework::WinWindow* peer = nullptr;
    HWND handle = nullptr;
    framework::Ref<framework::ToolBarFrameWrapper> frame;
    WinStatusBar* bar = nullptr;
};

}  // namespace

TEST(StatusBar, TheControlSitsBelowTheComponentWithThreeParts) {
    frameworktest::Watchdog watchdog;
    BarWindow w;
    ASSERT_NE(w.bar, nullptr);
    ASSERT_NE(w.bar->handle(), nullptr);
    char className[64] = {};
    GetClassNameA(w.bar->handle(), className, sizeof className);
    EXPECT_STREQ(className, "msctls_statusbar32");
    EXPECT_EQ(GetParent(w.bar->handle()), w.handle);
    const LONG style = GetWindowLongA(w.bar->handle(), GWL_STYLE);
    // The mask checks only these bits, so other style bits may be set.
    EXPECT_EQ(style & (WS_CHILD | WS_VISIBLE | WS_GROUP | SBARS_SIZEGRIP),
              WS_CHILD | WS_VISIBLE | WS_GROUP | SBARS_SIZEGRIP);

    const int height = w.bar->preferredSize().y;
    ASSERT_GT(height, 0);
    // The bar asks only for a height; its width comes from the layout.
    EXPECT_EQ(w.bar->preferredSize().x, 0);
    EXPECT_EQ(w.bar->bounds(), framework::Rectangle(0, 0, kClientWidth, height)) << "in its bar's coordinates";
    RECT onParent{};
    GetWindowRect(w.bar->handle(), &onParent);
    // A null source maps from screen coordinates into the parent's client area.
    MapWindowPoints(nullptr, w.handle, reinterpret_cast<POINT*>(&onParent), 2);
    EXPECT_EQ(onParent.bottom, kClientHeight);
    EXPECT_EQ(onParent.top, kClientHeight - height);

    int ends[3] = {};
    // SB_GETPARTS returns the number of parts, and each end is a right edge in client pixels.
    ASSERT_EQ(SendMessageA(w.bar->handle(), SB_GETPARTS, 3, reinterpret_cast<LPARAM>(ends)), 3);
    EXPECT_EQ(ends[0], 114);
    EXPECT_EQ(ends[1], 304);
    EXPECT_EQ(ends[2], 584);
    for (int part = 0; part < 3; ++part)
        EXPECT_NE(HIWORD(SendMessageA(w.bar->handle(), SB_GETTEXTLENGTHA, part, 0)) & SBT_OWNERDRAW, 0) << part;
}

TEST(StatusBar, TheSizeGripFollowsTheOwnersChoiceOnTheMadeWindow) {
    frameworktest::Watchdog watchdog;
    BarWindow w;
    ASSERT_NE(w.bar->handle(), nullptr);
    const LONG others = GetWindowLongA(w.bar->handle(), GWL_STYLE) & ~SBARS_SIZEGRIP;
    // Repeated values check that setting the current choice again changes nothing.
    for (bool grip : {false, false, true, false, true}) {
        w.bar->setSizeGrip(grip);
        const LONG style = GetWindowLongA(w.bar->handle(), GWL_STYLE);
        EXPECT_EQ(style & SBARS_SIZEGRIP, grip ? SBARS_SIZEGRIP : 0) << grip;
        EXPECT_EQ(style & ~SBARS_SIZEGRIP, others) << "nothing else changes";
    }
}

TEST(StatusBar, SettersPostOneRedrawPerChange) {
    frameworktest::Watchdog watchdog;
    BarWindow w;
    // Redraws posted by the layouts are drained first, so each step sees only its own posts.
    frameworktest::drainQueue();
    struct Step {
        const char* what;
        void (*set)(WinStatusBar&);
        const char* posts;
    };
    // Texts are compared by content, not by pointer. Clearing an already empty pane posts nothing,
    // but an empty string on a cleared pane does post, so null and "" are stored differently. Each
    // changed progress value posts once.
    const Step steps[] = {
        {"a text", [](WinStatusBar& b) { b.setText("file.QVR"); }, "0;"},
        {"the same text", [](WinStatusBar& b) { b.setText("file.QVR"); }, ""},
        {"an equal text in another buffer", [](WinStatusBar& b) { b.setText(std::string("file.QVR").c_str()); }, ""},
        {"another text", [](WinStatusBar& b) { b.setText("other.QVR"); }, "0;"},
        {"clearing an empty pane 1", [](WinStatusBar& b) { b.setSubText(nullptr); }, ""},
        {"a sub text", [](WinStatusBar& b) { b.setSubText("Queued"); }, "1;"},
        {"clearing pane 0", [](WinStatusBar& b) { b.setText(nullptr); }, "0;"},
        {"clearing it again", [](WinStatusBar& b) { b.setText(nullptr); }, ""},
        {"clearing pane 1 while pane 0 is empty", [](WinStatusBar& b) { b.setSubText(nullptr); }, "1;"},
        {"the empty text on a cleared pane", [](WinStatusBar& b) { b.setText(""); }, "0;"},
        {"progress", [](WinStatusBar& b) { b.setProgress(500); }, "2;"},
        {"progress twice", [](WinStatusBar& b) { b.setProgress(10), b.setProgress(20); }, "2;2;"},
    };
    for (const Step& s : steps) {
        s.set(*w.bar);
        EXPECT_EQ(w.takePosts(), s.posts) << s.what;
    }
    // Progress is held between 0 and 1000.
    const int cuts[][2] = {{1500, 1000}, {-5, 0}, {1000, 1000}, {0, 0}, {999, 999}};
    for (const auto& c : cuts) {
        w.bar->setProgress(c[0]);
        EXPECT_EQ(w.bar->progress(), c[1]) << c[0];
    }

    // Once the window is gone the setters still store, but post nothing.
    DestroyWindow(w.handle);
    // Destroying the parent also destroys the control, and the bar then reports no handle.
    EXPECT_EQ(w.bar->handle(), nullptr);
    frameworktest::drainQueue();
    w.bar->setText("late");
    w.bar->setProgress(3);
    MSG msg;
    EXPECT_FALSE(PeekMessageA(&msg, nullptr, SB_SETTEXTA, SB_SETTEXTA, PM_NOREMOVE)) << "nothing posted after WM_DESTROY";
    // The value is still stored even though nothing was posted.
    EXPECT_EQ(w.bar->progress(), 3);
}

TEST(StatusBar, PartsAreDrawnThroughTheReflectedDrawItem) {
    frameworktest::Watchdog watchdog;
    BarWindow w("set before the window");
    const std::uint32_t face = systemColour(COLOR_BTNFACE);
    const std::uint32_t caption = systemColour(COLOR_ACTIVECAPTION);
    // The two colours must differ, or the filled and empty parts of the gauge could not be told
    // apart.
    ASSERT_NE(face, caption);

    struct Gauge {
        int permille;
        int filled;  // of 200 pixels
    };
    // The filled width is permille * 200 / 1000, rounded down: 995 gives 199.0 and 1 gives 0.2,
    // which becomes 0. Values past the ends are held at 0 and 1000 first.
    const Gauge gauges[] = {{500, 100}, {1500, 200}, {-5, 0}, {1, 0}, {995, 199}, {1000, 200}};
    for (const Gauge& g : gauges) {
        // A new canvas for each gauge means a wider fill left over from the last case cannot hide
        // a shorter one.
        DibCanvas canvas(200, 20);
        w.bar->setProgress(g.permille);
        w.drawPart(canvas, 2);
        EXPECT_EQ(canvas.countOther(0, 0, g.filled, 20, caption), 0) << g.permille;
        EXPECT_EQ(canvas.countOther(g.filled, 0, 200, 20, face), 0) << g.permille;
    }

    // Text parts: the face from 2 pixels in, the text on it.
    DibCanvas canvas(200, 20);
    w.drawPart(canvas, 0);
    EXPECT_EQ(canvas.countOther(0, 0, 2, 20, 0xFFFFFF), 0) << "the first two columns are the control's";
    const int ink = canvas.countOther(2, 0, 200, 20, face);
    EXPECT_GT(ink, 0) << "the text set before the window existed";
    DibCanvas empty(200, 20);
    w.drawPart(empty, 1);
    EXPECT_EQ(empty.countOther(2, 0, 200, 20, face), 0) << "an empty pane is the face alone";

    // The control itself asks for its parts when it paints.
    w.bar->setSubText("Converting");
    MSG msg;
    while (PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE)) DispatchMessageA(&msg);
    UpdateWindow(w.bar->handle());
}

// 100,000 texts in all, from two threads.
TEST(StatusBar, TwoThreadsSetTextsWhileTheWindowDraws) {
    static constexpr int kWrites = 50000;
    // 60 is passed to the watchdog because this test runs long.
    frameworktest::Watchdog watchdog(60);
    BarWindow w;
    struct Writer {
        WinStatusBar* bar;
        int pane;
        std::atomic<int>* finished;
        static DWORD WINAPI run(void* self) {
            auto* writer = static_cast<Writer*>(self);
            // The null entry clears the pane, and pane 1 starts one text later, so the two threads
            // clear and set at different moments.
            const char* texts[] = {"first text of the pane", "2", "a third, rather longer text for the pane", nullptr};
            for (int i = 0; i < kWrites; ++i) {
                if (writer->pane == 0)
                    writer->bar->setText(texts[i % 4]);
                else
                    writer->bar->setSubText(texts[(i + 1) % 4]);
                // Every thousandth write also sets progress to i / 100, which runs from 0 to 490.
                if (i % 1000 == 0) writer->bar->setProgress(i / 100);
            }
            // The atomic count is what ends the drawing loop on the main thread.
            ++*writer->finished;
            return 0;
        }
    };
    std::atomic<int> finished{0};
    Writer writers[2] = {{w.bar, 0, &finished}, {w.bar, 1, &finished}};
    HANDLE threads[2];
    for (int i = 0; i < 2; ++i) threads[i] = CreateThread(nullptr, 0, Writer::run, &writers[i], 0, nullptr);

    DibCanvas canvas(200, 20);
    int draws = 0;
    MSG msg;
    while (finished.load() < 2) {
        // The main thread reads all three parts while both writers change them.
        for (int part = 0; part < 3; ++part) w.drawPart(canvas, part);
        ++draws;
        // The posted redraws wait: dispatching each would only repeat these draws.
        if (PeekMessageA(&msg, nullptr, WM_QUIT, WM_QUIT, PM_REMOVE)) break;
    }
    // Both threads must finish within 30 seconds.
    EXPECT_EQ(WaitForMultipleObjects(2, threads, TRUE, 30000), WAIT_OBJECT_0);
    for (HANDLE t : threads) CloseHandle(t);
    EXPECT_GT(draws, 0);

    // The last values stand.
    w.bar->setText("done");
    DibCanvas done(200, 20);
    // Once the writers are done, only this thread sets the text, so "done" must be what is drawn.
    w.drawPart(done, 0);
    EXPECT_GT(done.countOther(2, 0, 200, 20, systemColour(COLOR_BTNFACE)), 0);
}
