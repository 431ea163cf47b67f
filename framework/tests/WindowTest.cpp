// Portable windows and container windows against a recording native side:
// opening and closing with attached items, the attachment and the menu bar
// reaching the desktop, and the container window's routing of layout, focus,
// commands, mouse and keys into its component tree.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "ContainerWindow.h"
#include "Desktop.h"
#include "Event.h"
#include "RecordingRoot.h"
#include "ScriptedInput.h"
#include "Window.h"
#include "WindowPeer.h"

using namespace framework;
using frameworktest::installTestDesktop;
using frameworktest::RecordingController;
using frameworktest::RecordingRoot;
using frameworktest::TestDesktop;

namespace {

// Logs each call by name. Visibility and focus are answered from fields the tests set, and
// geometry from size and at: by default a 300x200 area at (50,40).
class RecordingPeer : public WindowPeer {
public:
    std::vector<std::string> log;
    int visible = 0;
    int focusInside = 0;
    Point size{300, 200};
    Point at{50, 40};
    Window* attached = nullptr;

    // Keeps the window it is attached to, so a test can check which window told it.
    void attachWindow(Window* window) override {
        attached = window;
        log.push_back("attachWindow");
    }
    const char* text() override { return "title"; }
    // The frame rect has the same size as the extent, so layouts in these tests are 300x200.
    framework::Rectangle frameRect() override { return framework::Rectangle(0, 0, size.x, size.y); }
    void setText(const char*) override { log.push_back("setText"); }
    void setClientExtent(Point) override { log.push_back("setClientExtent"); }
    void setFrameRect(const framework::Rectangle&, int) override { log.push_back("setFrameRect"); }
    void bringToFront() override { log.push_back("bringToFront"); }
    void show() override {
        visible = 1;
        log.push_back("show");
    }
    void hide() override {
        visible = 0;
        log.push_back("hide");
    }
    int isVisible() override { return visible; }
    int holdsFocus() override { return focusInside; }
    void scroll(const framework::Rectangle&, Point) override { log.push_back("scroll"); }
    void validate(const framework::Rectangle*) override { log.push_back("validate"); }
    void invalidate(const framework::Rectangle*) override { log.push_back("invalidate"); }
    void update() override { log.push_back("update"); }
    void origin(Point& result) override { result = at; }
    void extent(Point& result) override { result = size; }
    void resolution(Point& result) override { result = Point(96, 96); }
    GC* graphicsContext() override { return nullptr; }
};

// An attached item; `fails` makes windowOpened throw.
class Item : public virtual Object, public WindowItem {
public:
    // The log is held by pointer, so the vector must outlive the item.
    Item(std::vector<std::string>* log, std::string name, bool fails = false)
        : log_(log), name_(std::move(name)), fails_(fails) {}
    // The open is logged before the throw, so the log shows that a failing item was told and that
    // the next item was told after it.
    void windowOpened(Window*) override {
        log_->push_back(name_ + " opened");
        if (fails_) throw -1;
    }
    void windowClosed(Window*) override { log_->push_back(name_ + " closed"); }
    // Answers only for Window::attachment, as itself seen as a WindowItem; every other key gets
    // null.
    void* lookup(const Key& key) override { return key == Window::attachment ? static_cast<WindowItem*>(this) : nullptr; }

private:
    std::vector<std::string>* log_;
    std::string name_;
    bool fails_;
};

// A menu that answers Command::handler for one id and records what it runs.
class TestMenu : public Command {
public:
    int id = 0;
    std::vector<int> performed;
    // Answers 7, so a test can tell the menu's answer from the root's 1.
    int perform(int command, Object*) override {
        performed.push_back(command);
        return 7;
    }
    int canPerform(int command, Object*) override { return command == id ? 1 : 0; }
    int accepts(int command) override { return command == id; }
};

// A desktop that hands out recording peers, or fails to.
class PeerDesktop : public TestDesktop {
public:
    bool fails = false;
    // Every requested kind is recorded before any failure, so a failed create still shows what was
    // asked. When fails is set it throws -1 instead of returning a peer.
    WindowPeer* createWindow(int kind) override {
        kinds.push_back(kind);
        if (fails) throw -1;
        return new RecordingPeer;
    }
    std::vector<int> kinds;
};

// A fresh test desktop for one test.
struct DesktopScope {
    // Installs a fresh test desktop and uninstalls whatever desktop is current when the scope
    // ends.
    DesktopScope() : desktop(installTestDesktop()) {}
    ~DesktopScope() { Desktop::install(nullptr); }
    TestDesktop* desktop;
};

// A container window on the test desktop with a recording peer and root.
struct Shown {
    // The attachment is set before the root, so the root's first layout can use the peer's size.
    // Both logs are then cleared so tests see only what they cause.
    explicit Shown(Desktop* desktop) : window(new ContainerWindow(desktop)), peer(new RecordingPeer), root(new RecordingRoot) {
        window->setAttachment(peer.get());
        window->setRoot(root.get());
        peer->log.clear();
        root->log.clear();
    }
    Ref<ContainerWindow> window;
    Ref<RecordingPeer> peer;
    Ref<RecordingRoot> root;
};

}  // namespace

// Item a throws when opened; b is added twice.
TEST(Window, OpenRegistersTellsEveryItemAndActivatesOnlyWithTheLowByte) {
    DesktopScope scope;
    TestDesktop* desktop = scope.desktop;
    std::vector<std::string> log;
    Ref<Window> window(new Window(desktop));
    Ref<RecordingPeer> peer(new RecordingPeer);
    window->setAttachment(peer.get());
    window->addItem(new Item(&log, "a", true));
    Ref<Item> b(new Item(&log, "b"));
    window->addItem(b.get());
    window->addItem(b.get());
    // A second add of the same item is ignored: two items, not three.
    EXPECT_EQ(window->itemCount(), 2);

    peer->log.clear();
    // The low byte of 0x100 is 0, so the window registers and tells its items but does not show or
    // activate.
    window->open(0x100);
    EXPECT_EQ(desktop->windowCount(), 1);
    EXPECT_EQ(log, (std::vector<std::string>{"a opened", "b opened"})) << "a failing item stops nobody";
    EXPECT_TRUE(peer->log.empty()) << "activate 0x100 has a zero low byte";

    // Opening again does not register the window twice; the low byte 1 shows it and brings it to
    // the front.
    window->open(1);
    EXPECT_EQ(desktop->windowCount(), 1);
    EXPECT_EQ(peer->log, (std::vector<std::string>{"show", "bringToFront"}));

    log.clear();
    peer->log.clear();
    window->close();
    EXPECT_EQ(peer->log, (std::vector<std::string>{"hide"}));
    EXPECT_EQ(log, (std::vector<std::string>{"a closed", "b closed"}));

    // Removes a, leaving b at position 0.
    window->removeItem(window->itemAt(0));
    ASSERT_EQ(window->itemCount(), 1);
    EXPECT_EQ(window->itemAt(0), b.get());
    window->leaveDesktop();
    EXPECT_EQ(desktop->windowCount(), 0);
}

TEST(Window, TheAttachmentIsToldOnceAndAnswersForTheWindow) {
    DesktopScope scope;
    TestDesktop* desktop = scope.desktop;
    Ref<Window> window(new Window(desktop));
    EXPECT_EQ(window->lookup(Window::self), static_cast<Window*>(window.get()));
    EXPECT_EQ(window->lookup(DisplaySurface::access), nullptr) << "no surface without an attachment";
    EXPECT_EQ(window->graphicsContext(), nullptr);

    Ref<RecordingPeer> peer(new RecordingPeer);
    window->setAttachment(peer.get());
    EXPECT_EQ(peer->attached, window.get());
    // Each attachment that changes tells the desktop once.
    EXPECT_EQ(desktop->windowChanges, 1);
    window->setAttachment(peer.get());
    EXPECT_EQ(desktop->windowChanges, 1) << "the current attachment again changes nothing";
    EXPECT_EQ(window->lookup(DisplaySurface::access), static_cast<DisplaySurface*>(peer.get()));
    Point p;
    window->extent(p);
    EXPECT_EQ(p, Point(300, 200));
    window->origin(p);
    EXPECT_EQ(p, Point(50, 40));

    Ref<Object> bar(new TestMenu);
    window->setMenuBar(bar.get());
    window->setMenuBar(bar.get());
    // One change for the attachment plus two for the menu bars: the same bar set again still
    // counts.
    EXPECT_EQ(desktop->windowChanges, 3) << "every menu bar call reaches the desktop";
    window->setAttachment(nullptr);
    EXPECT_EQ(desktop->windowChanges, 4);
    // Only this test's reference is left once the window lets go of the old peer.
    EXPECT_EQ(peer->referenceCount(), 1) << "the old attachment was released";
}

TEST(ContainerWindow, SetRootLaysTheRootOutInTheClientAreaAndForgetsTheFocus) {
    DesktopScope scope;
    TestDesktop* desktop = scope.desktop;
    Ref<ContainerWindow> window(new ContainerWindow(desktop));
    Ref<RecordingPeer> peer(new RecordingPeer);
    // The peer reports itself visible, so the new root is laid out as final and activated.
    peer->visible = 1;
    window->setAttachment(peer.get());
    Ref<RecordingRoot> first(new RecordingRoot), root(new RecordingRoot);
    window->setRoot(first.get());
    window->setFocus(first.get());
    EXPECT_EQ(window->focusListCount(), 1);

    window->setRoot(root.get());
    // Laid out at the peer's frame size, 300x200, with final 1, then activated with 1.
    EXPECT_EQ(root->log, (std::vector<std::string>{"layout 300x200 1", "activate 1"}));
    EXPECT_EQ(window->focusComponent(), nullptr);
    // Replacing the root empties the focus list.
    EXPECT_EQ(window->focusListCount(), 0);
    EXPECT_EQ(first->referenceCount(), 1) << "the old root is released";

    window->setFocus(root.get());
    window->setRoot(root.get());
    EXPECT_EQ(window->focusComponent(), root.get()) << "the current root again changes nothing";

    try {
        // A null root is refused with code -1.
        window->setRoot(nullptr);
        ADD_FAILURE() << "a null root was taken";
    } catch (int code) {
        EXPECT_EQ(code, -1);
    }
    // What the root's container answers comes from the window.
    Container* container = root->container();
    ASSERT_NE(container, nullptr);
    EXPECT_EQ(container->extent(), Point(300, 200));
    EXPECT_EQ(container->origin(), Point(50, 40));
    EXPECT_EQ(container->isOpen(), 1);
    EXPECT_EQ(lookupAs<ContainerWindow>(container->window(), ContainerWindow::self), window.get());
    EXPECT_EQ(static_cast<ContainerWindow*>(container->lookup(ContainerWindow::self)), window.get());
    container->flush();
    // The last thing the peer logs after the aspect is bringToFront.
    container->passAspect(VisualComponent::waitForActive);
    EXPECT_EQ(peer->log.back(), "bringToFront");
}

TEST(ContainerWindow, CommandsGoToTheMenuFirstThenTheRoot) {
    DesktopScope scope;
    TestDesktop* desktop = scope.desktop;
    Shown shown(desktop);
    Ref<TestMenu> menu(new TestMenu);
    menu->id = 5;
    shown.window->setMenu(menu.get());
    shown.root->handlesCommands = true;
    shown.root->acceptedId = 6;

    const struct {
        int id;
        int answer;
        int canPerform;
        const char* rootLog;  // what the root performed, or ""
    } cases[] = {
        {5, 7, 1, ""},
        {6, 1, 1, "perform 6"},
        {9, 0, 0, ""},
    };
    for (const auto& c : cases) {
        shown.root->log.clear();
        EXPECT_EQ(shown.window->performCommand(c.id), c.answer) << c.id;
        EXPECT_EQ(shown.window->canPerformCommand(c.id), c.canPerform) << c.id;
        EXPECT_EQ(shown.root->log.empty() ? "" : shown.root->log.back(), std::string(c.rootLog)) << c.id;
    }
    // The root's id and the unknown id never reach the menu.
    EXPECT_EQ(menu->performed, std::vector<int>{5});
    EXPECT_EQ(shown.window->lookup(Menu::selection), static_cast<MenuSelection*>(menu.get()));
}

TEST(ContainerWindow, ARefusedCloseLeavesRootItemsAndNativeWindowAlone) {
    DesktopScope scope;
    TestDesktop* desktop = scope.desktop;
    Shown shown(desktop);
    std::vector<std::string> log;
    shown.window->addItem(new Item(&log, "item"));
    shown.peer->visible = 1;
    shown.root->closable = 0;
    // The refused close is reported by throwing code 1. Root, items and peer are all left
    // untouched.
    try {
        shown.window->close();
        ADD_FAILURE() << "the close was not refused";
    } catch (int code) {
        EXPECT_EQ(code, 1);
    }
    EXPECT_TRUE(shown.root->log.empty());
    EXPECT_TRUE(log.empty());
    EXPECT_TRUE(shown.peer->log.empty());

    shown.root->closable = 1;
    // An allowed close detaches the root, hides the peer and tells the item, in that order of
    // checks.
    shown.window->close();
    EXPECT_EQ(shown.root->log, std::vector<std::string>{"detach"});
    EXPECT_EQ(shown.peer->log, std::vector<std::string>{"hide"});
    EXPECT_EQ(log, std::vector<std::string>{"item closed"});
}

TEST(ContainerWindow, AModelThatGoesAwayHidesTheWindowWithoutAskingTheRoot) {
    DesktopScope scope;
    std::vector<std::string> log;
    Ref<ContainerWindow> window;
    {
        Ref<ModelObject> model(new ModelObject);
        // Replaces the scope's desktop; the scope's destructor uninstalls it.
        auto* peerDesktop = new PeerDesktop;
        Desktop::install(peerDesktop);
        window = ContainerWindow::create(model.get(), peerDesktop);
        // A container window asks its desktop for kind 0.
        EXPECT_EQ(peerDesktop->kinds, std::vector<int>{0});
        ASSERT_NE(window->peer(), nullptr);
        EXPECT_EQ(window->model(), model.get());
        Ref<RecordingRoot> root(new RecordingRoot);
        // The root would refuse a close. The test shows it is never asked when the model goes.
        root->closable = 0;
        window->setRoot(root.get());
        window->addItem(new Item(&log, "item"));
        root->log.clear();
    }
    // Leaving the block drops the model, which clears the window's model, hides the peer and tells
    // the item.
    EXPECT_EQ(window->model(), nullptr);
    EXPECT_EQ(static_cast<RecordingPeer*>(window->peer())->log.back(), "hide");
    EXPECT_EQ(log, std::vector<std::string>{"item closed"});
    EXPECT_TRUE(dynamic_cast<RecordingRoot*>(window->root())->log.empty());
}

TEST(ContainerWindow, AttachingFailsCleanly) {
    DesktopScope scope;
    try {
        ContainerWindow::attachToModel(nullptr, nullptr);
        ADD_FAILURE() << "a null window was attached";
    } catch (int code) {
        EXPECT_EQ(code, -1);
    }
    auto* peerDesktop = new PeerDesktop;
    Desktop::install(peerDesktop);
    peerDesktop->fails = true;
    try {
        // createWindow throws -1, but the code that reaches the caller is 0.
        ContainerWindow::create(nullptr, peerDesktop);
        ADD_FAILURE() << "a window without native side was made";
    } catch (int code) {
        EXPECT_EQ(code, 0);
    }
}

TEST(ContainerWindow, MouseAndKeysReachTheControllerUnderThePointerInItsEventsCoordinates) {
    DesktopScope scope;
    TestDesktop* desktop = scope.desktop;
    Shown shown(desktop);
    std::vector<std::string> log;
    // The controller's event origin is the screen position (60,50): the
    // window's client (0,0) is at (50,40), so client (15,15) is (5,5) there.
    struct Placed : Event {
        Point origin() override { return Point(60, 50); }
    };
    Ref<Event> event(new Placed);
    Ref<RecordingRoot> child(new RecordingRoot);
    // The controller reports through the log and uses event for its coordinates.
    child->controller = new RecordingController(&log, event.get());
    shown.root->hit = child.get();

    shown.window->mouseDown(Point(15, 15));
    shown.window->rightMouseDown(Point(16, 15));
    // A move answers the controller under the pointer. Repeating the same point logs no second
    // mouseMove.
    EXPECT_EQ(shown.window->mouseMove(Point(15, 15)), child->controller.get());
    shown.window->mouseMove(Point(15, 15));
    shown.window->setFocus(child.get());
    // The key goes to the focused child's controller: VK_RETURN logs as 13.
    shown.window->keyDown(VK_RETURN);
    shown.root->hit = nullptr;
    // With nothing under the pointer the move answers null, the controller is told mouseExit and
    // the pointer controller is cleared.
    EXPECT_EQ(shown.window->mouseMove(Point(1, 1)), nullptr);
    EXPECT_EQ(shown.window->pointerController(), nullptr);
    EXPECT_EQ(log, (std::vector<std::string>{"mouseDown 5,5", "rightMouseDown 6,5", "mouseMove 5,5",
                                             "keyDown 13", "mouseExit 0,0"}));

    // A controller without an event hears nothing.
    log.clear();
    // Without an event this controller hears neither the press nor the move.
    child->controller = new RecordingController(&log);
    shown.root->hit = child.get();
    shown.window->mouseDown(Point(15, 15));
    shown.window->mouseMove(Point(20, 20));
    EXPECT_TRUE(log.empty());
}

TEST(ContainerWindow, FocusIsToldOnlyWhileTheKeyboardFocusIsInside) {
    DesktopScope scope;
    TestDesktop* desktop = scope.desktop;
    Shown shown(desktop);
    Ref<RecordingRoot> a(new RecordingRoot), b(new RecordingRoot);
    // With the keyboard focus outside the window the change is made silently.
    shown.window->setFocus(a.get());
    EXPECT_TRUE(a->log.empty());
    shown.peer->focusInside = 1;
    // With the focus inside, the old component is told 0 and the new one 1.
    shown.window->setFocus(b.get());
    EXPECT_EQ(a->log, std::vector<std::string>{"focus 0"});
    EXPECT_EQ(b->log, std::vector<std::string>{"focus 1"});
    // Losing the window's keyboard focus tells the current component 0.
    shown.window->focusChanged(0);
    EXPECT_EQ(b->log.back(), "focus 0");
}
