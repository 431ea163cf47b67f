#include "Desktop.h"

#include "Application.h"
#include "Window.h"
#include "WinMenuBar.h"

namespace framework {

namespace {
constexpr char kDesktopSelf[] = "Desktop::self";
constexpr char kDesktopActiveWindow[] = "Desktop::activeWindow";
constexpr char kDesktopWindowList[] = "Desktop::windowList";
constexpr char kDesktopSuspend[] = "Desktop::suspend";
constexpr char kDesktopResume[] = "Desktop::resume";
}  // namespace

const Key Desktop::self(kDesktopSelf);
const Key Desktop::activeWindow(kDesktopActiveWindow);
const Key Desktop::windowList(kDesktopWindowList);
const Key Desktop::suspend(kDesktopSuspend);
const Key Desktop::resume(kDesktopResume);

Desktop* Desktop::current_ = nullptr;
Desktop::Maker Desktop::maker_ = nullptr;

Desktop::Desktop() = default;

Desktop::~Desktop() {
    if (current_ == this) current_ = nullptr;
}

Desktop* Desktop::current() {
    if (current_ || !maker_) return current_;
    try {
        if (Desktop* made = maker_()) install(made);
    } catch (...) {
        // no desktop: the pointer stays null
    }
    return current_;
}

void Desktop::install(Desktop* desktop) {
    current_ = desktop;
    if (!desktop) return;
    Application* app = Application::current();
    if (app && app->addEntity(desktop)) return;
    // Without a registry entry (no application, or no room in its registry)
    // it lives until the process ends all the same.
    addRef(desktop);
}

Desktop::Maker Desktop::setMaker(Maker maker) {
    Maker previous = maker_;
    maker_ = maker;
    return previous;
}

void Desktop::setMenu(Object* menu) { menu_.assign(menu); }

// Membership is a pointer comparison: asking through a temporary counted
// reference would delete a window that nobody holds yet.
int Desktop::indexOfWindow(const Window* window) const {
    for (int i = 0; i < windows_.count(); ++i)
        if (windows_.at(i).get() == window) return i;
    return windows_.count();
}

void Desktop::addWindow(Window* window) {
    if (!window || indexOfWindow(window) < windows_.count()) return;
    // Room first: the list's reference may be the window's first, and one
    // dropped after a failed append would destroy the caller's window.
    windows_.makeRoom();
    windows_.append(Ref<Window>(window));
    changed(windowList);
}

void Desktop::removeWindow(Window* window) {
    const int i = indexOfWindow(window);
    if (!window || i >= windows_.count()) return;
    Ref<Window> held(window);  // keeps it alive until the aspect is sent
    windows_.removeAt(i);
    changed(windowList);
}

bool Desktop::closeAll() {
    if (closing_) return false;
    closing_ = true;
    try {
        for (int i = windows_.count() - 1; i >= 0; --i) {
            if (i >= windows_.count()) continue;  // a close took several windows
            Ref<Window> window(windows_.at(i));
            window->close();
            finishClose(window.get());
        }
    } catch (...) {
        // the first window that throws (or refuses) ends the walk
    }
    closing_ = false;
    return windows_.count() == 0;
}

void Desktop::finishClose(Window* window) { removeWindow(window); }

InputState* Desktop::inputState() {
    if (!input_) {
        try {
            input_.assign(makeInputState());
        } catch (int) {
            return nullptr;
        }
    }
    return input_.get();
}

void Desktop::setInputState(InputState* input) { input_.assign(input); }

void Desktop::setMenuFromResource(const char* name) {
    Ref<Object> menu(WinMenuBar::load(name));
    setMenu(menu.get());
}

void* Desktop::lookup(const Key& key) {
    if (key == self) return this;
    return DisplaySurface::lookup(key);
}

}  // namespace framework
