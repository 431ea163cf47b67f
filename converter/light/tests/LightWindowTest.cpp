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
#include <vector>

#include "LightEdition.h"
#include "LightMainWindow.h"
#include "RegistryRoot.h"
#include "ShellTestTree.h"
#include "StartUpFixture.h"
#include "WinFile.h"
#include "WinStatusBar.h"

namespace {

constexpr int kWidth = 640;
constexpr int kHeight = 276;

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
    LightEditionScope() : previous_(converter::setEdition(&light::lightEdition())) {}

    ~LightEditionScope() { converter::setEdition(previous_); }

private:
    const converter::EditionRecord* previous_;
};

class LightWindow : public LightEditionScope, public startuptest::StartUpTest {
public:
    LightWindow() {
        previousKey = converter::ApplicationVexlor::setSettingsKey(registry.programKey());
        model = nullptr;  // the application's start makes its own
    }
    ~LightWindow() override { converter::ApplicationVexlor::setSettingsKey(previousKey); }

    // The application's start without documents, and the first showing.
    void startAndShow() {
        kept = {"C:\\Program Files\\vexlite.exe"};
        argumentList = {&kept[0][0], nullptr};
        try {
            app.start(1, argumentList.data());
        } catch (int code) {
            FAIL() << "start threw " << code;
        }
        ASSERT_NE(window(), nullptr);
        app.model()->placeMainWindow();
    }
    HWND window() const {
        converter::ModelVexlor* m = app.model();
        converter::MainWindowVexlor* w = m ? m->mainWindowObject() : nullptr;
        return w ? w->handle() : nullptr;
    }
    framework::Point clientSize() const {
        RECT r{};
        GetClientRect(window(), &r);
        return framework::Point(r.right, r.bottom);
    }
    // The frame around the light window's client extent.
    framework::Point frameSize() const {
        RECT r{0, 0, kWidth, kHeight};
        AdjustWindowRect(&r, static_cast<DWORD>(GetWindowLongPtrA(window(), GWL_STYLE)), FALSE);
        return framework::Point(r.right - r.left, r.bottom - r.top);
    }
    startuptest::FakeRoot* root() const {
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
    SetWindowPos(window(), nullptr, 0, 0, 800, 600, SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
    EXPECT_EQ(clientSize(), framework::Point(kWidth, kHeight));
    RECT after{};
    GetWindowRect(window(), &after);
    EXPECT_EQ(after.left, before.left);
    EXPECT_EQ(after.top, before.top);
    EXPECT_EQ(framework::Point(after.right - after.left, after.bottom - after.top), frameSize());
    EXPECT_EQ(root()->laidOut.right, kWidth) << "the content is laid out in the fixed extent";
    EXPECT_EQ(settings->windowRect, kept);
}

TEST_F(LightWindow, TheSystemMenuOffersMoveCloseAndAboutOnly) {
    startAndShow();
    HMENU system = GetSystemMenu(window(), FALSE);
    ASSERT_NE(system, nullptr);
    std::vector<UINT> ids;
    for (int i = 0; i < GetMenuItemCount(system); ++i) ids.push_back(GetMenuItemID(system, i));
    const auto has = [&ids](UINT id) { return std::find(ids.begin(), ids.end(), id) != ids.end(); };
    EXPECT_TRUE(has(SC_MOVE));
    EXPECT_TRUE(has(SC_CLOSE));
    for (UINT gone : {UINT{SC_RESTORE}, UINT{SC_SIZE}, UINT{SC_MINIMIZE}, UINT{SC_MAXIMIZE}, 701u}) EXPECT_FALSE(has(gone)) << gone;
    // The About item comes last, after a separator.
    ASSERT_GE(ids.size(), 2u);
    EXPECT_EQ(ids.back(), 700u);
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
    const Row rows[] = {
        {framework::Rectangle(10, 20, 914, 719), false},  // the full edition's rectangle
        {framework::Rectangle(-40, -30, 100, 100), false},  // partly off the screen: not moved back
        {framework::Rectangle(70, 80, 70, 500), true},      // empty: where the window is
        {framework::Rectangle(30, 40, 30, 40), true},
    };
    for (const Row& row : rows) {
        ShowWindow(window(), SW_HIDE);
        RECT present{};
        GetWindowRect(window(), &present);
        settings->windowRect = row.kept;
        app.model()->placeMainWindow();
        EXPECT_TRUE(IsWindowVisible(window()));
        RECT placed{};
        GetWindowRect(window(), &placed);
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
    settings->windowRect = framework::Rectangle(-8, 20, 652, 330);
    app.exit();
    const auto stored = registry.value("", "WINDOWRECT");
    ASSERT_EQ(stored.bytes.size(), 16u);
    const auto* rect = reinterpret_cast<const std::int32_t*>(stored.bytes.data());
    EXPECT_EQ(std::vector<std::int32_t>(rect, rect + 4), (std::vector<std::int32_t>{-8, 20, 652, 330}));
}

TEST_F(LightWindow, ASettingsFileDocumentIsNeitherLoadedNorTouched) {
    startAndShow();
    const std::string settingsFile = tree.make("given\\look.ucp", "UCP settings bytes");
    framework::Ref<framework::File> file(framework::WinFile::create(settingsFile.c_str()));
    EXPECT_EQ(app.openDocument(file.get()), 1);
    EXPECT_FALSE(app.model()->settingsLoadRequested());
    EXPECT_EQ(app.model()->settingsPath(), "");
    EXPECT_EQ(readFile(settingsFile), "UCP settings bytes");
}

TEST_F(LightWindow, EmptyingTheQueueClearsOnlyTheApplicationsStatus) {
    startAndShow();
    app.setFormatChosen(true);
    app.model()->setSettingsFileLoaded(true);
    app.model()->resetPreview();
    EXPECT_FALSE(app.formatChosen());
    EXPECT_TRUE(app.model()->settingsFileLoaded());
}

TEST(LightWindowPlacement, TheKeptCornerWithThePresentExtent) {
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
    for (const auto& row : rows) EXPECT_EQ(light::placeWindow(row.kept, present), row.placed) << row.kept.left;
}

}  // namespace
