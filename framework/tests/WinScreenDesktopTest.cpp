// The screen desktop: the window class and its no-caption marker, the kinds
// of frame window, program activation, and the modal levels that disable
// the program's other windows while a modal window runs.
#include <gtest/gtest.h>
#include <windows.h>

#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "ContainerWindow.h"
#include "Event.h"
#include "Ref.h"
#include "Watchdog.h"
#include "WinScreenDesktop.h"
#include "WinWindow.h"

using namespace framework;

namespace {

// A fresh screen desktop, current for one test.
struct ScreenScope {
    ScreenScope() : desktop(WinScreenDesktop::create()) { Desktop::install(desktop); }
    ~ScreenScope() {
        Event::Dispatcher::current()->removeHooksOf(desktop);
        Desktop::install(nullptr);
        frameworktest::drainQueue();
    }
    WinScreenDesktop* desktop;
};

class AspectCounter : public Dependent {
public:
    void changed(const Key& aspect) override { aspects.push_back(aspect.text()); }
    std::vector<std::string> aspects;
};

HWND plainWindow(bool visible) {
    return CreateWindowExA(0, "STATIC", "", WS_OVERLAPPED | (visible ? WS_VISIBLE : 0), 10, 10, 100, 80, nullptr,
                           nullptr, GetModuleHandleA(nullptr), nullptr);
}

}  // namespace

TEST(WinScreenDesktop, TheNoCaptionBitTakesCaptionAndBorderOff) {
    ScreenScope scope;
    Ref<WindowPeer> registers(scope.desktop->createWindow(0));
    const struct {
        DWORD style;
        bool framed;
    } cases[] = {{WS_BORDER | WinScreenDesktop::kNoCaption, false}, {WS_BORDER, true}};
    for (const auto& c : cases) {
        HWND w = CreateWindowExA(0, WinScreenDesktop::kWindowClass, "", c.style, 0, 0, 200, 100, nullptr, nullptr,
                                 GetModuleHandleA(nullptr), nullptr);
        ASSERT_NE(w, nullptr);
        const LONG style = GetWindowLongA(w, GWL_STYLE);
        RECT outer, client;
        GetWindowRect(w, &outer);
        GetClientRect(w, &client);
        const bool bordered = (outer.right - outer.left) != client.right;
        EXPECT_EQ(bordered, c.framed) << std::hex << c.style;
        EXPECT_EQ((style & (WS_BORDER | WS_DLGFRAME | 1)) != 0, c.framed) << std::hex << style;
        DestroyWindow(w);
    }
}

TEST(WinScreenDesktop, FrameWindowsComeInTwoKindsHiddenAndGoWithTheirLastReference) {
    ScreenScope scope;
    const struct {
        int kind;
        DWORD present;
        DWORD absent;
    } cases[] = {
        {1, WS_CAPTION | WS_SYSMENU | WS_MINIMIZEBOX | WS_CLIPCHILDREN, WS_THICKFRAME | WS_MAXIMIZEBOX},
        {0, WS_OVERLAPPEDWINDOW | WS_CLIPCHILDREN, 0},
        {7, WS_OVERLAPPEDWINDOW | WS_CLIPCHILDREN, 0},
    };
    for (const auto& c : cases) {
        Ref<WindowPeer> peer(scope.desktop->createWindow(c.kind));
        auto* frame = lookupAs<WinWindow>(peer.get(), WinWindow::access);
        ASSERT_NE(frame, nullptr);
        EXPECT_EQ(WinScreenDesktop::lastFrameWindow(), frame);
        HWND w = frame->handle();
        const DWORD style = GetWindowLongA(w, GWL_STYLE);
        EXPECT_EQ(style & c.present, c.present) << c.kind;
        EXPECT_EQ(style & c.absent, 0u) << c.kind;
        EXPECT_FALSE(IsWindowVisible(w));
        char name[16] = {};
        GetClassNameA(w, name, sizeof name);
        EXPECT_STREQ(name, "::Window::");
        peer.release();
        EXPECT_FALSE(IsWindow(w)) << "the last reference destroys the native window";
        EXPECT_EQ(WinScreenDesktop::lastFrameWindow(), nullptr);
    }
}

TEST(WinScreenDesktop, ProgramActivationIsSentOncePerChange) {
    ScreenScope scope;
    AspectCounter counter;
    counter.setModel(scope.desktop);
    Ref<WindowPeer> peer(scope.desktop->createWindow(0));
    HWND w = lookupAs<WinWindow>(peer.get(), WinWindow::access)->handle();
    SendMessageA(w, WM_ACTIVATEAPP, 1, 0);  // from whatever state earlier windows left
    counter.aspects.clear();
    for (WPARAM active : {0, 0, 1, 1}) SendMessageA(w, WM_ACTIVATEAPP, active, 0);
    EXPECT_EQ(counter.aspects, (std::vector<std::string>{"Desktop::suspend", "Desktop::resume"}));
    counter.setModel(nullptr);
}

// Steps on the windows M (main), A and B (dialogs, shown when they start,
// hidden when they end) and X (visible, disabled from the start); after
// each step the enabled state of every visible window.
TEST(WinScreenDesktop, ModalLevelsDisableAndRestoreTheOtherWindows) {
    ScreenScope scope;
    const int hooksBefore = Event::Dispatcher::current()->hookCount();
    const struct {
        const char* name;
        std::vector<std::pair<const char*, const char*>> steps;  // step, "M A B X" enabled (- : skip)
    } cases[] = {
        {"main and one dialog", {{"show B", "1-10"}, {"begin B", "0-10"}, {"end B", "1--0"}}},
        {"nested dialogs",
         {{"show A", "11-0"}, {"begin A", "01-0"}, {"show B", "0110"}, {"begin B", "0010"}, {"end B", "01-0"},
          {"end A", "1--0"}}},
        {"a system-run dialog's owner under a framework dialog",
         {{"scope begin", "1--0"}, {"show A", "11-0"}, {"begin A", "01-0"}, {"end A", "0--0"},
          {"scope end", "0--0"}}},
        {"a disabled window destroyed meanwhile",
         {{"show A", "11-0"}, {"show B", "1110"}, {"begin A", "0100"}, {"destroy B", "01-0"}, {"end A", "1--0"}}},
        {"the same anchor twice", {{"show A", "11-0"}, {"begin A", "01-0"}, {"begin A", "01-0"}, {"end A", "1--0"}}},
    };
    for (const auto& c : cases) {
        std::map<char, HWND> w{{'M', plainWindow(true)}, {'A', plainWindow(false)}, {'B', plainWindow(false)},
                               {'X', plainWindow(true)}};
        EnableWindow(w['X'], FALSE);
        ModalScope modalScope;
        modalScope.setOwner(w['M']);
        for (const auto& step : c.steps) {
            const std::string s = step.first;
            const HWND target = w[s.back()];
            if (s.rfind("show", 0) == 0) ShowWindow(target, SW_SHOWNA);
            if (s.rfind("begin", 0) == 0) scope.desktop->beginModal(target);
            if (s.rfind("end", 0) == 0) {
                scope.desktop->endModal(target);  // as a dialog does before it goes
                ShowWindow(target, SW_HIDE);
            }
            if (s.rfind("destroy", 0) == 0) {
                DestroyWindow(target);
                scope.desktop->endModal(target);
            }
            if (s == "scope begin") {
                EXPECT_EQ(modalScope.begin(), w['M']);
            }
            if (s == "scope end") modalScope.end();
            std::string states;
            for (char name : std::string("MABX")) {
                const HWND h = w[name];
                states += !IsWindow(h) || !IsWindowVisible(h) ? '-' : IsWindowEnabled(h) ? '1' : '0';
            }
            EXPECT_EQ(states, step.second) << c.name << ", after " << s;
        }
        EXPECT_EQ(scope.desktop->modalLevelCount(), 0) << c.name;
        EXPECT_EQ(scope.desktop->disabledCount(), 0) << c.name;
        EXPECT_EQ(Event::Dispatcher::current()->hookCount(), hooksBefore) << c.name;
        for (auto& entry : w)
            if (IsWindow(entry.second)) DestroyWindow(entry.second);
    }
}
