#include "Window.h"

#include "Desktop.h"
#include "DesktopApplication.h"

namespace framework {

namespace {
constexpr char kWindowSelf[] = "Window::self";
}  // namespace

const Key Window::self(kWindowSelf);

Window::Window(Desktop* desktop) : desktop_(desktop ? desktop : DesktopApplication::desktop()) {}

void Window::close() {}

void Window::leaveDesktop() {
    if (desktop_) desktop_->removeWindow(this);
}

void* Window::lookup(const Key& key) {
    if (key == self) return this;
    return DisplaySurface::lookup(key);
}

}  // namespace framework
