// The root view: the four areas for the window's size, the layout requests
// it takes, its ground, the title, and what closing does.
#include <gtest/gtest.h>

#include <string>

#include "ContainerWindow.h"
#include "Desktop.h"
#include "EdgeLayout.h"
#include "Event.h"
#include "Parameter.h"
#include "ViewsFixture.h"
#include "WinScreenDesktop.h"
#include "WinWindow.h"
#include "views/PartVexlorHeader.h"
#include "views/ViewVexlorList.h"
#include "views/ViewVexlorRoot.h"

namespace converter::views::test {
namespace {

class RootView : public ViewsTest {
public:
    // The frame is also the main window of the settings panel's controls.
    RootView() { model->setWindow(frame.window.get()); }
    ~RootView() override { model->setWindow(nullptr); }

    FrameWindow frame;  // the parent of the list's native window
};
using frameworktest::DibCanvas;

TEST(RootViewLayout, TheFourAreasFollowTheGroupsSize) {
    const struct {
        Rect group;
        int index;
        Rect expected;
    } cases[] = {
        {{0, 0, 904, 659}, 0, {8, 8, 448, 476}},
        {{0, 0, 904, 659}, 1, {8, 483, 448, 683}},
        {{0, 0, 904, 659}, 2, {456, 37, 896, 600}},
        {{0, 0, 904, 659}, 3, {456, 603, 896, 653}},
        {{0, 0, 904, 659}, 4, {0, 0, 904, 659}},
        // d = 100: the preview 540 x 568, the folder view 540 wide, the queue 150 high.
        {{0, 0, 1004, 739}, 0, {8, 8, 548, 576}},
        {{0, 0, 1004, 739}, 1, {8, 583, 548, 783}},
        {{0, 0, 1004, 739}, 2, {556, 37, 996, 600}},
        {{0, 0, 1004, 739}, 3, {556, 603, 996, 753}},
        // The larger of the two growths counts; a group placed elsewhere moves them.
        {{0, 0, 1004, 679}, 0, {8, 8, 548, 576}},
        {{10, 20, 914, 679}, 3, {466, 623, 906, 673}},
    };
    for (const auto& c : cases) {
        ViewVexlorRootLayout layout(c.index);
        Rect out;
        layout.childRect(out, c.group);
        EXPECT_EQ(out, c.expected) << c.group.width() << " x " << c.group.height() << " index " << c.index;
    }
}

TEST_F(RootView, CreatingMakesItTheModelsRootAndBuildingAttachesListAndHeader) {
    framework::Ref<ViewVexlorRoot> root(ViewVexlorRoot::create(nullptr, model));
    EXPECT_EQ(model->rootView(), static_cast<converter::ViewVexlorRoot*>(root.get()));
    EXPECT_EQ(root->backgroundColour(), 0x808080u);
    EXPECT_EQ(root->lookup(ViewVexlorRoot::self), static_cast<void*>(root.get()));
    EXPECT_EQ(root->lookup(framework::VisualComponent::waitingController), nullptr);
    EXPECT_EQ(model->listView(), nullptr);

    root->build();
    ASSERT_NE(root->listView(), nullptr);
    ASSERT_NE(root->header(), nullptr);
    EXPECT_EQ(model->listView(), static_cast<converter::ViewVexlorList*>(root->listView()));
    EXPECT_EQ(model->headerPart(), static_cast<converter::PartVexlorHeader*>(root->header()));
    ASSERT_NE(root->previewView(), nullptr);
    EXPECT_EQ(model->previewView(), root->previewView());
    EXPECT_EQ(model->previewPart(), root->previewPart());
    EXPECT_NE(root->previewPart(), nullptr);
    EXPECT_NE(root->folderView(), nullptr);
    EXPECT_EQ(model->folderView(), root->folderView());
    // The settings view's groups, also as the model's.
    ASSERT_NE(root->settingView(), nullptr);
    const struct {
        const char* name;
        const void* root;
        const void* model;
    } parts[] = {{"tone", root->tonePart(), model->tonePart()},
                 {"white", root->whitePart(), model->whitePart()},
                 {"temperature", root->temperaturePart(), model->temperaturePart()},
                 {"dynamic-range view", root->dynamicRangeView(), model->dynamicRangeView()},
                 {"dynamic-range part", root->dynamicRangePart(), model->dynamicRangePart()}};
    for (const auto& p : parts) {
        EXPECT_NE(p.root, nullptr) << p.name;
        EXPECT_EQ(p.root, p.model) << p.name;
    }
    EXPECT_NE(root->toneView(), nullptr);
    EXPECT_NE(root->whiteView(), nullptr);
    EXPECT_NE(root->cellComponent(0), nullptr);
    // The header and list answer their keys through the root.
    EXPECT_EQ(root->lookup(PartVexlorHeader::self), static_cast<void*>(root->header()));
    EXPECT_EQ(root->lookup(ViewVexlorList::self), static_cast<void*>(root->listView()));
}

TEST_F(RootView, FinalLayoutsOfANewSizePlaceTheQueueOthersLayNothingOut) {
    framework::Ref<ViewVexlorRoot> root(ViewVexlorRoot::create(nullptr, model));
    root->build();
    root->setBounds(Rect(0, 0, 904, 659), 1);
    // The queue inside its sunken border.
    EXPECT_EQ(root->queueArea(), Rect(458, 605, 894, 651));
    EXPECT_FALSE(root->layoutDeferred());

    // The same size elsewhere: nothing moves.
    root->setBounds(Rect(30, 40, 934, 699), 1);
    EXPECT_EQ(root->queueArea(), Rect(458, 605, 894, 651));
    // A request that is not final is only kept.
    root->setBounds(Rect(0, 0, 1004, 739), 0);
    EXPECT_TRUE(root->layoutDeferred());
    EXPECT_EQ(root->lastBounds(), Rect(0, 0, 1004, 739));
    EXPECT_EQ(root->queueArea(), Rect(458, 605, 894, 651));
    // Its final request lays out.
    root->setBounds(Rect(0, 0, 1004, 739), 1);
    EXPECT_EQ(root->queueArea(), Rect(558, 605, 994, 751));
    // A minimised window's empty rectangle is ignored.
    root->setBounds(Rect(0, 0, 0, 0), 1);
    EXPECT_EQ(root->lastBounds(), Rect(0, 0, 1004, 739));
    EXPECT_EQ(root->queueArea(), Rect(558, 605, 994, 751));
}

// Notes where the ground's children are asked to paint.
class GroundGC : public framework::WinGC {
public:
    explicit GroundGC(HDC dc) : WinGC(dc, nullptr) {}
    void translate(Point delta) override {
        moves.push_back(delta);
        WinGC::translate(delta);
    }
    std::vector<Point> moves;
};

TEST_F(RootView, TheGroundIsGreyAroundTheQueueAndTheSettingsWhoseChildrenPaintTheirOwn) {
    framework::Ref<ViewVexlorRoot> root(ViewVexlorRoot::create(nullptr, model));
    root->build();
    root->setBounds(Rect(0, 0, 904, 659), 1);
    DibCanvas canvas(904, 659, 0x00FF00);
    GroundGC gc(canvas.dc());
    EXPECT_TRUE(root->paint(gc));
    EXPECT_EQ(gc.clipBounds(), Rect(0, 0, 904, 659)) << "the content is drawn on the same context";
    // The preview first (at its area's corner), then the settings panel (its
    // tone and white-balance groups paint inside it), then the header (at
    // the queue's corner), then the list.
    ASSERT_GE(gc.moves.size(), 4u);
    EXPECT_EQ(gc.moves[0], Point(8, 8));
    EXPECT_EQ(gc.moves[1], Point(456, 37));
    EXPECT_EQ(gc.moves[gc.moves.size() - 2], Point(458, 605));
    const Rect queue = root->queueArea();
    EXPECT_EQ(canvas.countOther(queue.left, queue.top, queue.right, queue.bottom, 0x00FF00), 0)
        << "the queue's children paint there";
    const Rect settings(456, 37, 896, 600);
    const std::uint32_t face = frameworktest::systemColour(COLOR_BTNFACE);
    ASSERT_NE(face, 0x808080u);
    EXPECT_EQ(canvas.countOther(settings.left, settings.top, settings.right, settings.bottom, face), 0)
        << "the settings panel's own ground";
    EXPECT_EQ(canvas.pixel(457, 300), face) << "also where the preview's square reaches into the panel";
    EXPECT_EQ(canvas.countOther(0, 0, 904, 659, 0x808080) -
                  canvas.countOther(queue.left, queue.top, queue.right, queue.bottom, 0x808080) -
                  canvas.countOther(settings.left, settings.top, settings.right, settings.bottom, 0x808080),
              0);
}

// The root shown in a frame window of the test's own.
struct RootInWindow : FrameWindow {
    explicit RootInWindow(ModelVexlor* model) {
        root = ViewVexlorRoot::create(window.get(), model);
        root->build();
        window->setRoot(root.get());
    }
    ~RootInWindow() { root.release(); }
    framework::Ref<ViewVexlorRoot> root;
};

TEST_F(RootView, TheTitleIsTheProductName) {
    RootInWindow shown(model);
    shown.root->updateTitle();
    char title[64] = "";
    GetWindowTextA(shown.handle, title, sizeof title);
    EXPECT_STREQ(title, "DARVENTO EX");
}

// A child that refuses to close.
class Refuser : public framework::VisualComponent {
public:
    void draw(framework::GC&) override {}
    bool drawBackground(framework::GC&) override { return false; }
    int canClose() override { return refuse ? 0 : 1; }
    bool refuse = true;
};

TEST_F(RootView, ARefusingChildKeepsTheWindowElseTheChildrenGoAndTheRectangleIsKept) {
    framework::Ref<Parameter> settings(new Parameter);
    app.registerEntity(settings.get(), Parameter::self);
    RootInWindow shown(model);
    ASSERT_TRUE(SetWindowPos(shown.handle, nullptr, 40, 30, 700, 500, SWP_NOZORDER | SWP_NOACTIVATE));
    framework::Ref<Refuser> refuser(new Refuser);
    framework::Ref<framework::Layout> nowhere(new toolkit::EdgeLayout(0, 0));
    shown.root->addChild(refuser.get(), nowhere.get());

    EXPECT_EQ(shown.root->canClose(), 0);
    EXPECT_NE(shown.root->listView(), nullptr);
    EXPECT_NE(model->listView(), nullptr);
    EXPECT_FALSE(shown.root->handOff().released());

    refuser->refuse = false;
    EXPECT_EQ(shown.root->canClose(), 1);
    EXPECT_EQ(shown.root->listView(), nullptr);
    EXPECT_EQ(shown.root->header(), nullptr);
    EXPECT_EQ(model->listView(), nullptr);
    EXPECT_EQ(model->headerPart(), nullptr);
    EXPECT_EQ(shown.root->previewView(), nullptr);
    EXPECT_EQ(model->previewView(), nullptr);
    EXPECT_TRUE(shown.root->handOff().released());
    RECT r;
    GetWindowRect(shown.handle, &r);
    EXPECT_EQ(settings->windowRect, Rect(r.left, r.top, r.right, r.bottom));
    EXPECT_EQ(settings->windowRect.width(), 700);
}

}  // namespace
}  // namespace converter::views::test
