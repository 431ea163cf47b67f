// The main window's content, its sizing rules and the model's command hook.
#include <windows.h>

#include <cstring>
#include <new>

#include "AboutCommand.h"
#include "ConverterAlerts.h"
#include "Desktop.h"
#include "Edition.h"
#include "Failure.h"
#include "IconHolder.h"
#include "MainWindowVexlor.h"
#include "Edition.h"
#include "ModelVexlor.h"
#include "MonitorProfileCommand.h"
#include "Parameter.h"
#include "PartVexlorPreview.h"
#include "PseudoButton.h"
#include "RawDevelopContext.h"
#include "RootViewMaker.h"
#include "TextFitting.h"
#include "ThreadPreview.h"
#include "ViewVexlorPreview.h"
#include "ViewVexlorRoot.h"
#include "WinMenu.h"
#include "WinStatusBar.h"
#include "WinWindow.h"
#include "Wrapper.h"

namespace converter {

namespace {

constexpr int kSystemMenuList = 1320;  // "Use ICC profile setting of monitor/ About DARVENTO EX (&A)/"
constexpr int kMaximiseEntry = 4;
constexpr int kMsgProgress = 1340;
constexpr int kMsgTotalProgress = 1341;

// The sizing rules' process-wide values: what the window and its content
// were last given, the guard against the hooks' own size changes, and the
// status bar's height once measured.
struct SizingState {
    framework::Point lastWindow;
    framework::Point lastContent;
    bool inside = false;
    int statusBarHeight = -1;
};
SizingState g_sizing;

class InsideGuard {
public:
    InsideGuard() { g_sizing.inside = true; }
    ~InsideGuard() { g_sizing.inside = false; }
    InsideGuard(const InsideGuard&) = delete;
    InsideGuard& operator=(const InsideGuard&) = delete;
};

bool conversionRuns() {
    ThreadPreview* worker = ThreadPreview::instance();
    return worker && worker->isConverting();
}

// The content size for a proposed one: the preferred extent grown evenly by
// the smaller excess, never smaller than the preferred extent.
framework::Point keptShape(framework::Point minimum, framework::Point proposed) {
    int growth = proposed.x - minimum.x;
    if (proposed.y - minimum.y < growth) growth = proposed.y - minimum.y;
    if (growth < 0) growth = 0;
    return framework::Point(minimum.x + growth, minimum.y + growth);
}

// The frame size around `content` for the window's styles.
framework::Point frameAround(HWND window, framework::Point content) {
    RECT r{0, 0, content.x, content.y};
    AdjustWindowRectEx(&r, static_cast<DWORD>(GetWindowLongPtrA(window, GWL_STYLE)), GetMenu(window) != nullptr,
                       static_cast<DWORD>(GetWindowLongPtrA(window, GWL_EXSTYLE)));
    return framework::Point(r.right - r.left, r.bottom - r.top);
}

void resizeFrame(HWND window, framework::Point size) {
    SetWindowPos(window, nullptr, 0, 0, size.x, size.y, SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
}

}  // namespace

MainWindowVexlor* ModelVexlor::createMainWindow() {
    auto* window = new (std::nothrow) MainWindowVexlor(framework::Desktop::current());
    if (!window) framework::fail(framework::kNoMemory);
    framework::ContainerWindow::attachToModel(window, this);  // destroys it and throws 0 on failure
    mainWindowObject_ = window;
    setWindow(window);
    setMainWindow(window->handle());
    return window;
}

void ModelVexlor::buildWindow(CommandTable* table) {
    (void)table;
    MainWindowVexlor* window = mainWindowObject();
    if (!window) framework::fail(framework::kNoMemory);
    const HWND handle = window->handle();
    auto* frame = framework::lookupAs<framework::WinWindow>(window, framework::WinWindow::access);

    // 1. The icon; without the resource the window keeps the class's.
    framework::Ref<framework::Object> icon(framework::createIconHolder("APPL"));
    if (auto* holder = dynamic_cast<framework::IconHolder*>(icon.get()))
        if (frame) frame->setIcon(holder->icon());

    // 2-3. No maximise entry or box; the monitor-profile switch and the
    // About box instead, items 7 and 9 (the edition may shape it otherwise).
    if (edition().systemMenu) {
        edition().systemMenu(handle);
    } else if (HMENU system = GetSystemMenu(handle, FALSE)) {
        framework::Ref<framework::WinMenu> menu(framework::WinMenu::create(system));
        char text[256] = {};
        menu->removeAt(kMaximiseEntry);
        menu->appendSeparator();
        framework::loadStringListItem(kSystemMenuList, 0, text, sizeof text);
        menu->appendItem(text, MonitorProfileCommand::kId);
        menu->appendSeparator();
        framework::loadStringListItem(kSystemMenuList, 1, text, sizeof text);
        menu->appendItem(text, AboutCommand::kId);
    }
    SetWindowLongPtrA(handle, GWL_STYLE,
                      GetWindowLongPtrA(handle, GWL_STYLE) & ~static_cast<LONG_PTR>(edition().clearedWindowStyle));

    // 4-5. The root view inside a frame whose bottom bar is the status bar.
    ViewVexlorRoot* root = createRootView(*this);
    auto* rootObject = dynamic_cast<framework::ComponentInterface*>(root);
    rootComponent_ = rootObject;
    if (root) {
        Views views = views_;
        views.root = root;
        attachViews(views);
    }
    framework::Ref<framework::ToolBarFrameWrapper> wrapper(framework::createBarFrameWrapper(rootObject, 0, 1));
    auto* bar = dynamic_cast<toolkit::WinStatusBar*>(wrapper->bottomBar().component());
    statusBarHolder_ = bar;
    if (bar) {
        bar->setPartEnds(edition().statusPartEnds);
        bar->setSizeGrip(edition().statusBarSizeGrip);
    }
    setStatusBar(bar);
    window->setRoot(wrapper.get());

    // 6-7.
    char text[256] = {};
    loadMessageText(kMsgProgress, text, sizeof text);
    progressFormat_ = text;
    loadMessageText(kMsgTotalProgress, text, sizeof text);
    totalProgressFormat_ = text;
    window->setPreferredExtent(framework::Point(edition().clientWidth, edition().clientHeight));
    window->setMinimumSize(window->preferredExtent());

    // 8.
    if (root) {
        root->build();
        root->updateTitle();
        window->setFocus(rootObject);
    }
}

void ModelVexlor::onMainWindowSizing(framework::Point windowSize, framework::Point proposedContent) {
    if (edition().mainWindowSizing) {
        edition().mainWindowSizing(*this, windowSize, proposedContent);
        return;
    }
    MainWindowVexlor* window = mainWindowObject();
    if (!window || g_sizing.inside || !window->root() || conversionRuns() || window->stateMark()) return;
    InsideGuard guard;
    const framework::Point content = keptShape(window->preferredExtent(), proposedContent);
    g_sizing.lastWindow = windowSize == framework::Point() ? frameAround(window->handle(), content) : windowSize;
    if (content != g_sizing.lastContent) {
        g_sizing.lastContent = content;
        window->root()->layout(framework::Rectangle(0, 0, content.x, content.y), 0);
    }
}

void ModelVexlor::onMainWindowSized(framework::Point windowSize, framework::Point proposedContent) {
    if (edition().mainWindowSized) {
        edition().mainWindowSized(*this, windowSize, proposedContent);
        return;
    }
    MainWindowVexlor* window = mainWindowObject();
    if (!window || g_sizing.inside || !window->root()) return;
    InsideGuard guard;
    const HWND handle = window->handle();
    if (conversionRuns() || window->stateMark()) {
        // Back to how it was.
        window->clearStateMark();
        if (g_sizing.lastWindow.x > 0 && g_sizing.lastWindow.y > 0) resizeFrame(handle, g_sizing.lastWindow);
        const framework::Point last = g_sizing.lastContent;
        window->root()->layout(framework::Rectangle(0, 0, last.x, last.y), 1);
        return;
    }
    const framework::Point content = keptShape(window->preferredExtent(), proposedContent);
    const framework::Point size = windowSize == framework::Point() ? frameAround(handle, content) : windowSize;
    g_sizing.lastWindow = size;
    RECT frame{};
    GetWindowRect(handle, &frame);
    const framework::Rectangle placed(frame.left, frame.top, frame.left + size.x, frame.top + size.y);
    if (Parameter* parameter = currentParameter()) parameter->windowRect = placed;
    MoveWindow(handle, placed.left, placed.top, size.x, size.y, TRUE);
    g_sizing.lastContent = content;
    if (ViewVexlorRoot* root = rootView()) root->windowResized();
    window->root()->layout(framework::Rectangle(0, 0, content.x, content.y), 1);
}

framework::Rectangle ModelVexlor::proposeWindowRect(const framework::Rectangle& proposed,
                                                    const framework::Rectangle& current) {
    MainWindowVexlor* window = mainWindowObject();
    const HWND handle = window ? window->handle() : nullptr;
    if (conversionRuns() || (handle && IsIconic(handle))) {
        framework::Rectangle kept = proposed;
        kept.right = kept.left + current.width();
        kept.bottom = kept.top + current.height();
        return kept;
    }
    if (g_sizing.statusBarHeight < 0)
        if (auto* bar = dynamic_cast<framework::ComponentInterface*>(statusBarHolder_.get()))
            g_sizing.statusBarHeight = bar->preferredSize().y;
    return proposed;
}

// ---- the command hook ----

void ModelVexlor::performCommand(framework::CommandTable* table, int id, framework::Object* argument) {
    (void)table;
    (void)argument;
    if (const auto hook = edition().commandHook) {
        hook(*this, id);
        return;
    }
    performOption(id);
}

void ModelVexlor::performOption(int id) {
    switch (id) {
    case PartVexlorPreview::kToolGrayPicker: {
        PartVexlorPreview* part = previewPart();
        if (!part) return;
        if (part->tool() == PartVexlorPreview::kToolGrayPicker) {
            part->setTool(PartVexlorPreview::kToolNone);
            return;
        }
        // The hand is released before the picker is taken.
        if (auto* view = dynamic_cast<framework::Object*>(previewView()))
            if (auto* hand = framework::lookupAs<toolkit::PseudoButton>(view, ViewVexlorPreview::handButton))
                hand->setState(0);
        part->setTool(PartVexlorPreview::kToolGrayPicker);
        return;
    }
    case 1370:
        convertCurrent();
        return;
    case 1371:
        convertAll();
        return;
    case 1427: {
        // A new light source: the white balance the user has (this thread's
        // snapshot, with its fine-tune point) stays for Undo, and fine tuning
        // starts again from the middle.  This is the one place it is kept:
        // the list's handler that follows finds the point reset already.
        ThreadPreview* worker = ThreadPreview::instance();
        RawDevelopContext* binding = RawDevelopContext::instance();
        if (worker && binding) {
            ThreadPreview::Locked hold(*worker);
            binding->saveWhiteState(worker->readSnapshot());
            binding->setFineTunePoint(0, 0);
        }
        optionCommand(id);
        return;
    }
    case 1394:
        chooseSettingsFileToLoad();
        return;
    case 1395:
        chooseSettingsFileToSave();
        return;
    case 1391: case 1392: case 1393: case 1401: case 1402: case 1403: case 1404:
    case 1407: case 1421: case 1422: case 1423: case 1424: case 1425: case 1441: case 1443: case 1451:
    case 1452: case 1461: case 1462:
        optionCommand(id);
        return;
    default:
        return;  // the table's own handler alone
    }
}

}  // namespace converter
