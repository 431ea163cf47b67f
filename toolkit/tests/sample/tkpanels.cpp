// A toolkit program for the screenshot tests.
//
//   tkpanels /panels      a window whose root is a two-column layout panel
//                         with a divider: labels left-aligned, centred and
//                         right-aligned, a titled frame and a sunken border
//                         around coloured panels, and a filled wrapper whose
//                         component draws nothing
//   tkpanels /drag        the same window; once painted, its divider is
//                         pressed and dragged 60 pixels right by a scripted
//                         pointer, and held there: the feedback bar is
//                         drawn on the screen over the window
//   FWSAMPLE_READY=path   once painted (with /drag: once the bar is drawn
//                         at its new place), the client area's screen
//                         rectangle ("left top width height") is written
//                         there, followed by one line per noted part
//                         ("kind left top right bottom", client
//                         coordinates; with /drag the bar's "bar" line);
//                         when the file is removed again, the drag ends
//                         and the window closes
#include <windows.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "AnchoredLayout.h"
#include "Application.h"
#include "ContainerWindow.h"
#include "Desktop.h"
#include "EdgeLayout.h"
#include "FilledMarginWrapper.h"
#include "GC.h"
#include "LayoutPanel.h"
#include "MultiLineLabel.h"
#include "SampleReady.h"
#include "Task.h"
#include "WinInputState.h"
#include "WinWindow.h"
#include "Wrapper.h"

using namespace framework;
using namespace toolkit;

namespace {

using sampleready::setting;

constexpr std::uint32_t kRootColour = 0x7A8899;   // shows in the divider
constexpr std::uint32_t kCellColour = 0xD8DEE6;   // the two columns
constexpr std::uint32_t kGroupColour = 0xF4EAD5;  // inside the titled frame
constexpr std::uint32_t kWellColour = 0xFFFFFF;   // inside the sunken border
constexpr int kDivider = 300;

constexpr int kDragBy = 60;

HWND sampleWindow = nullptr;
bool readyWritten = false;
bool dragMode = false;
class PanelsRoot;
PanelsRoot* sampleRoot = nullptr;

// A child noted under a kind with the panel that holds it, for the ready
// file.
class Noted : public Object {
public:
    Noted(ComponentInterface* child, const char* kind, GroupPanel* panel) : child_(child), kind_(kind), panel_(panel) {}
    // The child's bounds in client coordinates: moved by where the panel's
    // container lies in the window.
    std::string line(Point windowOrigin) const {
        Container* outer = panel_->container();
        const Point at = outer ? outer->origin() - windowOrigin : Point::zero;
        const framework::Rectangle r = child_->bounds().translated(at);
        return kind_ + " " + std::to_string(r.left) + " " + std::to_string(r.top) + " " + std::to_string(r.right) +
               " " + std::to_string(r.bottom) + "\n";
    }

private:
    ComponentInterface* child_;  // held by the panel
    std::string kind_;
    GroupPanel* panel_;
};

// Draws nothing: the filled wrapper's grey shows.
class Blank : public VisualComponent {
public:
    void draw(GC&) override {}
    bool drawBackground(GC&) override { return false; }
};

MultiLineLabel* label(const char* text, int alignment, std::uint32_t colour) {
    MultiLineLabel* l = MultiLineLabel::create(0, alignment);
    l->setText(text);
    l->setBackgroundColour(colour);
    return l;
}

class PanelsRoot : public LayoutPanel {
public:
    PanelsRoot() {
        setBackgroundColour(kRootColour);
        setCellCount(2, 1);

        Ref<GroupPanel> left(new GroupPanel);
        left->setParentPanel(this);
        left->setBackgroundColour(kCellColour);
        note(*left, label("Left column", 0, kCellColour), new AnchoredLayout(12, 10, 0, 16), "label-left");
        Ref<GroupPanel> group(new GroupPanel);
        group->setParentPanel(left.get());
        group->setBackgroundColour(kGroupColour);
        group->addChild(label("Centred", 1, kGroupColour), Ref<Layout>(new EdgeLayout(10, 26, 8, 0)).get());
        group->addChild(label("In a titled frame", 0, kGroupColour),
                        Ref<Layout>(new AnchoredLayout(8, 40, 0, 16)).get());
        Ref<TitledFrameWrapper> frame(createTitledFrame(group.get(), 0, 0, 0));
        frame->caption().setText("Group");
        frame->setBackgroundColor(Colour(kCellColour));
        note(*left, frame.get(), new AnchoredLayout(12, 36, -12, 140), "group");
        Ref<FilledMarginWrapper> leftCell(FilledMarginWrapper::create(left.get(), Point::zero));
        leftCell->setBackgroundColour(kCellColour);
        setCell(0, leftCell.get(), 40);

        Ref<GroupPanel> right(new GroupPanel);
        right->setParentPanel(this);
        right->setBackgroundColour(kCellColour);
        note(*right, label("Right-aligned", -200, kCellColour), new AnchoredLayout(12, 10, 0, 16), "label-right");
        Ref<GroupPanel> well(new GroupPanel);
        well->setParentPanel(right.get());
        well->setBackgroundColour(kWellColour);
        well->addChild(label("In a sunken border", 0, kWellColour), Ref<Layout>(new AnchoredLayout(8, 8, 0, 16)).get());
        note(*right, createSunkenBorderWrapper(well.get()), new AnchoredLayout(12, 36, -12, 100), "sunken");
        note(*right, FilledMarginWrapper::create(new Blank, Point::zero), new AnchoredLayout(12, 150, -12, -12),
             "filled");
        Ref<FilledMarginWrapper> rightCell(FilledMarginWrapper::create(right.get(), Point::zero));
        rightCell->setBackgroundColour(kCellColour);
        setCell(1, rightCell.get(), 40);
        dividerSet_ = false;
    }
    void layout(const framework::Rectangle& rect, int final) override {
        if (!dividerSet_ && rect.width() > kDivider) {
            // The divider's first place, once the panel has a size to clamp it in.
            dividerSet_ = true;
            LayoutPanel::layout(rect, final);
            setDividerPosition(0, kDivider);
            return;
        }
        LayoutPanel::layout(rect, final);
    }
    void draw(GC& gc) override {
        LayoutPanel::draw(gc);
        if (!dividerSet_) return;
        if (dragMode) {
            if (!dragStarted_) {
                dragStarted_ = true;
                SetTimer(sampleWindow, kDragTimer, 50, startDrag);
            }
            return;
        }
        if (!readyWritten) writeReady();
    }

private:
    void note(GroupPanel& panel, ComponentInterface* child, Layout* layout, const char* kind) {
        Ref<ComponentInterface> held(child);
        Ref<Layout> placed(layout);
        panel.addChild(held.get(), placed.get());
        notes_.push_back(Ref<Noted>(new Noted(child, kind, &panel)));
    }
    void writeReady() {
        if (!sampleWindow) return;
        RECT client;
        GetClientRect(sampleWindow, &client);
        Container* outer = container();
        const Point windowOrigin = outer ? outer->origin() : Point::zero;
        std::string lines = "divider " + std::to_string(dividerPosition(0) - 2) + " 0 " +
                            std::to_string(dividerPosition(0) + 2) + " " + std::to_string(client.bottom) + "\n";
        for (const auto& n : notes_) lines += n->line(windowOrigin);
        if (sampleready::writeFile(sampleready::clientArea(sampleWindow) + "\n" + lines)) readyWritten = true;
    }
    static constexpr UINT_PTR kDragTimer = 7;
    static void CALLBACK startDrag(HWND window, UINT, UINT_PTR id, DWORD);

    std::vector<Ref<Noted>> notes_;
    bool dividerSet_ = false;
    bool dragStarted_ = false;

public:
    // The bar's line for the ready file: where a divider at `position`
    // shows its bar, in client coordinates.
    std::string barLine(int position) const {
        RECT client;
        GetClientRect(sampleWindow, &client);
        return "bar " + std::to_string(position - 2) + " 0 " + std::to_string(position + 2) + " " +
               std::to_string(client.bottom) + "\n";
    }
};

// The pointer of the drag: the left button held on the divider, moved right
// after a few readings; once the tracking has drawn the bar at its new place
// the ready file is written, and the button is let go when the script has
// removed it (or after a minute).  The readings are the tracking loop's, so
// the script runs inside the drag.
class DragInput : public WinInputState {
public:
    DragInput(Point start, PanelsRoot* root) : pointer_(start), start_(start), root_(root) {}
    Point cursorPosition() override {
        step();
        return pointer_;
    }

protected:
    int keyDown(int vk) override {
        step();
        return vk == VK_LBUTTON && held_ ? 1 : 0;
    }

private:
    void step() {
        ++readings_;
        if (readings_ == 10) pointer_ = Point(start_.x + kDragBy, start_.y);
        if (readings_ == 30) {
            // The move has been tracked: the bar stands at its new place.
            const std::string lines = sampleready::clientArea(sampleWindow) + "\n" + root_->barLine(kDivider + kDragBy);
            readyWritten = sampleready::writeFile(lines);
            since_ = GetTickCount();
            if (!readyWritten) held_ = false;
        }
        if (readings_ > 30 && held_ && (sampleready::fileGone() || GetTickCount() - since_ > 60000)) held_ = false;
    }

    Point pointer_;
    Point start_;
    PanelsRoot* root_;
    bool held_ = true;
    int readings_ = 0;
    DWORD since_ = 0;
};

void CALLBACK PanelsRoot::startDrag(HWND window, UINT, UINT_PTR id, DWORD) {
    KillTimer(window, id);
    auto* root = static_cast<PanelsRoot*>(sampleRoot);
    Desktop* desktop = Desktop::current();
    auto* controller = root ? dynamic_cast<LayoutPanelController*>(root->controller()) : nullptr;
    if (!desktop || !controller) return;
    POINT onScreen{kDivider, 100};
    ClientToScreen(window, &onScreen);
    Ref<InputState> input(new DragInput(Point(onScreen.x, onScreen.y), root));
    desktop->setInputState(input.get());
    controller->mouseDown(Point(kDivider, 100));
    // The drag is over: the picture was taken meanwhile.
    PostMessageA(window, WM_CLOSE, 0, 0);
}

// Closes the window once the ready file written after the first paint is gone
// (a drag closes it itself).
void CALLBACK watchReadyFile(HWND, UINT, UINT_PTR, DWORD) {
    if (dragMode || !readyWritten || !sampleready::fileGone()) return;
    readyWritten = false;
    PostMessageA(sampleWindow, WM_CLOSE, 0, 0);
}

class SampleApplication : public Application {
public:
    int processArguments(int count, char** arguments) override {
        dragMode = count >= 2 && std::strcmp(arguments[1], "/drag") == 0;
        panels_ = dragMode || (count >= 2 && std::strcmp(arguments[1], "/panels") == 0);
        return count;
    }
    int run() override {
        if (!panels_) return 0;
        Ref<ContainerWindow> window(ContainerWindow::create(nullptr, Desktop::current()));
        auto* frame = lookupAs<WinWindow>(window.get(), WinWindow::access);
        sampleWindow = frame->handle();
        Ref<PanelsRoot> root(new PanelsRoot);
        sampleRoot = root.get();
        window->setRoot(root.get());
        frame->setClientExtent(Point(640, 360));
        frame->setText("tkpanels");
        window->open(1);
        if (!setting("FWSAMPLE_READY").empty()) SetTimer(nullptr, 0, 100, watchReadyFile);
        return Task::Scheduler::current()->run();
    }

private:
    bool panels_ = false;
};

SampleApplication application;

}  // namespace
