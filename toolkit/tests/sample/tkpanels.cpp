// A toolkit program for the screenshot tests.
//
//   tkpanels /panels      a window whose root is a two-column layout panel
//                         with a divider: labels left-aligned, centred and
//                         right-aligned, a titled frame and a sunken border
//                         around coloured panels, and a filled wrapper whose
//                         component draws nothing
//   FWSAMPLE_READY=path   once painted, the client area's screen rectangle
//                         ("left top width height") is written there,
//                         followed by one line per noted part ("kind left
//                         top right bottom", client coordinates); when the
//                         file is removed again, the window closes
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

HWND sampleWindow = nullptr;
bool readyWritten = false;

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
        if (!readyWritten && dividerSet_) writeReady();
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
    std::vector<Ref<Noted>> notes_;
    bool dividerSet_ = false;
};

// Closes the window once the ready file written after the first paint is gone.
void CALLBACK watchReadyFile(HWND, UINT, UINT_PTR, DWORD) {
    if (!readyWritten || !sampleready::fileGone()) return;
    readyWritten = false;
    PostMessageA(sampleWindow, WM_CLOSE, 0, 0);
}

class SampleApplication : public Application {
public:
    int processArguments(int count, char** arguments) override {
        panels_ = count >= 2 && std::strcmp(arguments[1], "/panels") == 0;
        return count;
    }
    int run() override {
        if (!panels_) return 0;
        Ref<ContainerWindow> window(ContainerWindow::create(nullptr, Desktop::current()));
        auto* frame = lookupAs<WinWindow>(window.get(), WinWindow::access);
        sampleWindow = frame->handle();
        Ref<ComponentInterface> root(new PanelsRoot);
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
