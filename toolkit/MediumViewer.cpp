/*
 * Builds and tears down a window that shows a medium's view. open asks the source for a view,
 * wraps it in a MediumWrapper that adds the control bar, and puts the wrapper at the root of a new
 * ContainerWindow on the desktop. It then sizes the client area from the preferred sizes of the
 * view and the bar, and centres the frame with placement. The viewer keeps only the window:
 * wrapper finds the wrapper again through the window's root, and close gives the window up.
 */
#include "MediumViewer.h"

#include <algorithm>
#include <new>

#include "Failure.h"
#include "WindowPeer.h"

namespace toolkit {

using framework::Point;
using framework::Rectangle;

namespace {
constexpr char kMediumViewerSelf[] = "MediumViewer::self";
}  // namespace

const framework::Key MediumViewer::self(kMediumViewerSelf);

Rectangle MediumViewer::placement(Point size, const Rectangle& area) {
    // Each side is clamped to 0 up to the area's size, so a frame bigger than the desktop shrinks;
    // size (500, 300) in area (0, 0, 400, 400) gives w 400, h 300 and the rectangle (0, 50, 400,
    // 350).
    const int w = std::max(0, std::min(size.x, area.width()));
    const int h = std::max(0, std::min(size.y, area.height()));
    const int left = area.left + (area.width() - w) / 2;
    const int top = area.top + (area.height() - h) / 2;
    return Rectangle(left, top, left + w, top + h);
}

MediumViewer* MediumViewer::open(MediumViewSource& source, framework::Desktop* desktop) {
    // A null desktop falls back to the current one; when there is none either, the failure is
    // reported as kNoMemory.
    if (!desktop) desktop = framework::Desktop::current();
    if (!desktop) framework::fail(framework::kNoMemory);
    framework::Fresh<MediumViewer> viewer(new (std::nothrow) MediumViewer);
    if (!viewer) framework::fail(framework::kNoMemory);
    try {
        framework::Ref<framework::ComponentInterface> view(source.createMediumView());
        framework::Ref<MediumWrapper> wrapper(MediumWrapper::create(view.get()));
        viewer->window_ = framework::Ref<framework::ContainerWindow>(framework::ContainerWindow::create(nullptr, desktop));
        framework::ContainerWindow& window = *viewer->window_;
        window.setRoot(wrapper.get());
        framework::WindowPeer* peer = window.peer();
        if (!peer) framework::fail(framework::kNoMemory);
        const char* title = source.mediumTitle();
        peer->setText(title ? title : "");

        const Point wanted = view->preferredSize();
        const Point bar = wrapper->bottomBar().preferredSize();
        // The width is the view's width (320 when it asks for none) but at least the bar's; the
        // height stacks the view over the bar, so view (0, 0) with bar (200, 30) gives (320, 270).
        const Point client(std::max(wanted.x > 0 ? wanted.x : kDefaultViewSize.x, bar.x),
                           (wanted.y > 0 ? wanted.y : kDefaultViewSize.y) + bar.y);
        peer->setClientExtent(client);
        Point origin, extent;
        desktop->origin(origin);
        desktop->extent(extent);
        // It is the frame as it stands after the client extent is set that gets centred, not the
        // client size.
        const Rectangle frame = peer->frameRect();
        peer->setFrameRect(placement(Point(frame.width(), frame.height()), origin.rectangleWithExtent(extent)), 0);
        window.open(1);
    } catch (...) {
        // Closing the half-built viewer takes any window it already made off the desktop before
        // the failure is reported.
        viewer->close();
        framework::fail(framework::kCleanedUp);
    }
    return viewer.release();
}

MediumWrapper* MediumViewer::wrapper() const {
    // Null once closed, or when the root is not a MediumWrapper.
    return window_ ? dynamic_cast<MediumWrapper*>(window_->root()) : nullptr;
}

void MediumViewer::close() {
    // Moving the Ref out first makes window() null at once, so a second close returns early, while
    // the local Ref keeps the window alive through the calls below.
    framework::Ref<framework::ContainerWindow> window(std::move(window_));
    if (!window) return;
    try {
        window->close();
    } catch (...) {
        // the wrapper's view may refuse; the window goes all the same
    }
    // This runs even when close threw, so the window always leaves the desktop.
    window->leaveDesktop();
}

void* MediumViewer::lookup(const framework::Key& key) {
    if (key == self) return this;
    return framework::RefObject::lookup(key);
}

}  // namespace toolkit
