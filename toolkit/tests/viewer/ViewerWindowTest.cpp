// The internal viewer's window as openViewer and the viewer's show make it:
// its parts, its keys through the accelerator table "MENU_2", the zoom
// commands, bringing it forward for its file, and closing it.
#include <gtest/gtest.h>
#include <windows.h>

#include <cstdlib>
#include <vector>

#include "CommandTable.h"
#include "ContainerWindow.h"
#include "InternalImageView.h"
#include "InternalViewer.h"
#include "SimpleCommand.h"
#include "StatusBar.h"
#include "ViewerTestSupport.h"
#include "Wrapper.h"
#include "WinWindow.h"
#include "ZoomCommand.h"

using framework::Ref;
using toolkit::ImageView;
using toolkit::InternalImageView;
using toolkit::InternalViewer;
using viewertest::Point;

namespace {

// Replaces the calling thread's key state; the 0x80 bit marks a key as down, which is what the
// window's key handling reads alongside the message.
void setKeys(std::initializer_list<int> down) {
    BYTE keys[256] = {};
    for (int k : down) keys[k] = 0x80;
    SetKeyboardState(keys);
}

// Counts what it performs.
class CountingCommand : public framework::SimpleCommand {
public:
    // Returns the new count, so the first performance answers 1.
    int action(framework::Object*) override { return ++performed; }
    int performed = 0;
};

// A viewer opened through its medium object, its window shown.
struct OpenViewer {
    // If the opened object has no InternalViewer, the constructor returns early and window, peer
    // and view stay null; the tests assert on them before use.
    OpenViewer() {
        file.object->openViewer(opened);
        viewer = framework::lookupAs<InternalViewer>(opened.get(), InternalViewer::self);
        if (!viewer) return;
        window = viewer->commands().show();
        peer = framework::lookupAs<framework::WinWindow>(window, framework::WinWindow::access);
        view = static_cast<InternalImageView*>(window->root()->lookup(InternalImageView::self));
    }
    // Clears the key state so a held Ctrl cannot reach the next test, then destroys the window
    // unless it is already gone.
    ~OpenViewer() {
        setKeys({});
        if (peer && IsWindow(peer->handle())) DestroyWindow(peer->handle());
    }
    // The image point shown at the centre of the view.
    Point centre() const {
        const viewertest::Rect b = view->bounds();
        // Maps the middle of the view's bounds into image coordinates. For example, bounds of 320
        // x 240 at (0, 0) map view point (160, 120).
        return view->toImage(Point(b.left + b.width() / 2, b.top + b.height() / 2));
    }
    // Ctrl and `key` pressed in the window.
    int press(int key) {
        setKeys({VK_CONTROL});
        MSG msg{peer->handle(), WM_KEYDOWN, static_cast<WPARAM>(key), 0, 0, {0, 0}};
        // preTranslate's answer is what press reports, and the tests below expect 1 when the
        // accelerator table took the key.
        const int taken = peer->preTranslate(&msg);
        setKeys({});
        return taken;
    }

    // The raw-kind name gives a medium made as the converter makes it, and the picture is a flat
    // 320 x 240.
    viewertest::PictureFile file{"CIMG0001.QVR", true, viewertest::flatPicture(Point(320, 240), 0x808080)};
    Ref<framework::Object> opened;
    InternalViewer* viewer = nullptr;
    framework::ContainerWindow* window = nullptr;
    framework::WinWindow* peer = nullptr;
    InternalImageView* view = nullptr;
};

using ViewerWindow = viewertest::ScreenFixture;

}  // namespace

TEST_F(ViewerWindow, OpenViewerShowsThePictureWithMenuKeysBarsAndFocus) {
    OpenViewer o;
    ASSERT_NE(o.viewer, nullptr);
    ASSERT_NE(o.view, nullptr);
    EXPECT_EQ(o.view->model(), o.viewer);
    EXPECT_EQ(o.view->image(), o.file.object->heldImage());
    EXPECT_TRUE(IsWindowVisible(o.peer->handle()));
    EXPECT_NE(o.peer->menuBar(), nullptr);
    EXPECT_NE(o.peer->accelerators(), nullptr);
    EXPECT_EQ(o.window->focusComponent(), o.view);
    auto* frame = dynamic_cast<framework::BarFrameWrapper*>(o.window->root());
    ASSERT_NE(frame, nullptr);
    EXPECT_NE(frame->lookupInContainer(framework::ToolBarFrameWrapper::toolBar), nullptr) << "a tool bar";
    EXPECT_NE(frame->lookupInContainer(toolkit::StatusBar::self), nullptr) << "a status bar";
    Point client;
    o.window->extent(client);
    const viewertest::Rect root = o.window->root()->bounds();
    // The minimum is the frame's chrome around the root plus the picture. For example, a 400 x 300
    // client around a 380 x 260 root gives 20 x 40 + 320 x 240 = 340 x 280.
    EXPECT_EQ(o.window->minimumSize(), client - Point(root.width(), root.height()) + Point(320, 240));
    char title[128] = {};
    GetWindowTextA(o.peer->handle(), title, sizeof title);
    // rfind from position 0 only matches at the start, so this checks that the title begins with
    // the file name and a dash.
    EXPECT_EQ(std::string(title).rfind("CIMG0001.QVR - ", 0), 0u) << title;
}

TEST_F(ViewerWindow, CtrlKeysBecomeTheirCommandsAndTheZoomStepsAtTheCentre) {
    OpenViewer o;
    ASSERT_NE(o.view, nullptr);
    auto* table = dynamic_cast<framework::CommandTable*>(o.window->menu());
    ASSERT_NE(table, nullptr);
    Ref<CountingCommand> undo(new CountingCommand);
    // Ctrl+Z performing the command added under 200 shows that the window's accelerators send that
    // key to command 200.
    table->add(200, undo.get());
    EXPECT_EQ(o.press('Z'), 1);
    EXPECT_EQ(undo->performed, 1);

    // Start below the largest zoom, scrolled off the top-left corner.
    o.view->setZoomIndex(ImageView::kDefaultZoomIndex + 1);
    o.view->setOriginClamped(Point(40, 30));
    const int before = o.view->zoomIndex();
    const Point centre = o.centre();
    // Ctrl with the keypad plus steps the zoom up once, makes the zoom-in tool the controller, and
    // keeps the centre point within 1 pixel to allow for rounding.
    EXPECT_EQ(o.press(VK_ADD), 1);
    EXPECT_EQ(o.view->zoomIndex(), before + 1);
    EXPECT_EQ(o.view->controller(), o.view->tool(ImageView::kZoomInTool));
    EXPECT_LE(std::abs(o.centre().x - centre.x), 1);
    EXPECT_LE(std::abs(o.centre().y - centre.y), 1);
    EXPECT_EQ(o.press(VK_SUBTRACT), 1);
    EXPECT_EQ(o.view->zoomIndex(), before);
    EXPECT_EQ(o.view->controller(), o.view->tool(ImageView::kZoomOutTool));
    EXPECT_LE(std::abs(o.centre().x - centre.x), 1);
    EXPECT_LE(std::abs(o.centre().y - centre.y), 1);

    // Performed on something that is no image window it does nothing.
    Ref<toolkit::ZoomCommand> zoom(toolkit::ZoomCommand::create(true));
    // Given the medium object rather than an image window, the command answers 0 and the view's
    // zoom is unchanged.
    EXPECT_EQ(zoom->action(o.file.object.get()), 0);
    EXPECT_EQ(o.view->zoomIndex(), before);
}

TEST_F(ViewerWindow, ItComesForwardForItsOwnFileAndClosesWhenUnchanged) {
    OpenViewer o;
    ASSERT_NE(o.view, nullptr);
    viewertest::PictureFile other("CIMG0002.QVR");
    // activateIfShowing answers 1 only for the viewer's own medium; another medium or null answers
    // 0.
    EXPECT_EQ(o.viewer->commands().activateIfShowing(other.medium.get()), 0);
    EXPECT_EQ(o.viewer->commands().activateIfShowing(nullptr), 0);
    EXPECT_EQ(o.viewer->commands().activateIfShowing(o.file.medium.get()), 1);
    // Closing the unchanged viewer's commands answers 1, and closing the window hides it.
    EXPECT_EQ(o.viewer->commands().close(), 1);
    o.window->close();
    EXPECT_FALSE(IsWindowVisible(o.peer->handle()));
}
