// A toolkit program for the screenshot tests.
//
//   tkcontrols /controls  a window with every kind of control twice: in the
//                         left column enabled (their commands can be
//                         performed), in the right one disabled: push, tool
//                         (a bitmap resource), check box, radio buttons,
//                         selection list, static text, edit field, drawn and
//                         toggle buttons, input, number and menu widgets
//   FWSAMPLE_READY=path   once every window has painted, the client area's
//                         screen rectangle ("left top width height") is
//                         written there, followed by one line per noted
//                         control ("kind left top right bottom", client
//                         coordinates); when the file is removed again, the
//                         window closes
#include <windows.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "AnchoredLayout.h"
#include "Application.h"
#include "Buttons.h"
#include "Command.h"
#include "ContainerWindow.h"
#include "Desktop.h"
#include "DigitInputWidget.h"
#include "GroupPanel.h"
#include "InputWidget.h"
#include "MenuWidget.h"
#include "PseudoButton.h"
#include "SampleReady.h"
#include "SelectionList.h"
#include "StaticText.h"
#include "Task.h"
#include "WinImage.h"
#include "WinWindow.h"

using namespace framework;
using namespace toolkit;

namespace {

using sampleready::setting;

constexpr std::uint32_t kPanelColour = 0xD8DEE6;
constexpr int kColumnWidth = 300;
constexpr int kDisabledIds = 100;  // a disabled column's ids are the enabled ones + 100
constexpr int kToolBitmap = 503;
constexpr int kRowsBitmap = 501;
constexpr int kOnRowsBitmap = 502;

HWND sampleWindow = nullptr;
bool readyWritten = false;
std::string readyLines;

// Performs nothing; the left column's ids (below 300) can be performed.
class SampleCommands : public Command {
public:
    int perform(int, Object*) override { return 1; }
    int canPerform(int id, Object*) override { return id < 300 ? 1 : 0; }
    int accepts(int) override { return 1; }
};

class ControlsRoot : public GroupPanel {
public:
    explicit ControlsRoot(Object* window) : window_(window) { setBackgroundColour(kPanelColour); }
    // The two columns, once the panel is the window's root (the input, number
    // and menu widgets make their windows when they get a container in it).
    void build() {
        column(0, 12);
        column(kDisabledIds, 12 + kColumnWidth);
    }
    // The noted controls' client rectangles.
    std::string lines() {
        std::string text;
        for (const Note& n : notes_) {
            const framework::Rectangle r = n.control->bounds();
            text += n.kind + " " + std::to_string(r.left) + " " + std::to_string(r.top) + " " +
                    std::to_string(r.right) + " " + std::to_string(r.bottom) + "\n";
        }
        return text;
    }

private:
    struct Note {
        std::string kind;
        ComponentInterface* control;  // held by the panel
    };

    // One column of controls at x; `shift` 0 enabled, kDisabledIds disabled.
    void column(int shift, int x) {
        const bool enabled = shift == 0;
        const char* suffix = enabled ? "" : "-off";
        int y = 12;
        auto place = [&](ComponentInterface* control, int height, const char* kind) {
            Ref<ComponentInterface> held(control);
            addChild(control, Ref<Layout>(new AnchoredLayout(x, y, kColumnWidth - 24, height)).get());
            if (kind) notes_.push_back(Note{std::string(kind) + suffix, control});
            y += height + 8;
        };
        auto enable = [&](ControlItem* control) {
            control->setEnabled(enabled ? 1 : 0, 1);
            return control;
        };

        place(enable(PushButton::create(201 + shift, nullptr, window_, nullptr)), 24, "push");
        const framework::Rectangle toolRect(0, 0, 28, 28);
        place(enable(ToolButton::create(kToolBitmap, &toolRect, BS_BITMAP, window_, nullptr)), 28, "tool");
        StateButton* box = StateButton::create(202 + shift, nullptr, window_, nullptr);
        box->setState(1, 0);
        place(enable(box), 20, "check");
        RadioButton* first = RadioButton::create(203 + shift, nullptr, window_, nullptr);
        RadioButton* second = RadioButton::create(204 + shift, nullptr, window_, nullptr);
        first->addGroupMember(second, 0);
        second->addGroupMember(first, 0);
        first->setState(1, 1);
        place(enable(first), 20, "radio");
        place(enable(second), 20, nullptr);
        SelectionList* list = SelectionList::create(205 + shift, nullptr, window_, nullptr);
        list->addString("Auto");
        list->addString("Daylight");
        list->select(0);
        list->setWidthLimit(-8);
        place(enable(list), 24, "list");
        place(enable(StaticText::create(206 + shift, nullptr, window_, nullptr)), 16, "static");
        EditControl* edit = EditControl::create(207 + shift, ES_LEFT | WS_BORDER, nullptr, window_, nullptr);
        edit->setText("Edit field");
        place(enable(edit), 22, "edit");
        if (PseudoButton* drawn = PseudoButton::create(kRowsBitmap, nullptr, window_, nullptr))
            place(enable(drawn), 24, "drawn");
        if (ToggleButton* toggle = ToggleButton::create(kRowsBitmap, nullptr, window_, nullptr)) {
            Ref<Image> on(loadImageResource(MAKEINTRESOURCEA(kOnRowsBitmap)));
            toggle->setOnImage(on.get());
            toggle->setState(2);
            place(enable(toggle), 24, "toggle");
        }
        InputWidget* input = InputWidget::create(0, 40, enabled ? "Input widget" : "Input widget (off)");
        input->setCommandId(208 + shift);
        place(input, 22, "input");
        DigitInputWidget* number = DigitInputWidget::create(999);
        number->setCommandId(209 + shift);
        place(number, 22, "number");
        static_cast<WinDigitInputWidget*>(number)->setValue(250);
        MenuWidget* menu = MenuWidget::create(210);
        menu->setCommandId(210 + shift);
        place(menu, 24, "menu");
    }

    Object* window_;  // holds this panel
    std::vector<Note> notes_;
};

ControlsRoot* sampleRoot = nullptr;

// After the first paint, once no window of the thread waits to paint (a
// timer comes after every pending paint), the ready file is written.
void CALLBACK writeReady(HWND, UINT, UINT_PTR timer, DWORD) {
    KillTimer(nullptr, timer);
    RedrawWindow(sampleWindow, nullptr, nullptr, RDW_UPDATENOW | RDW_ALLCHILDREN);
    GdiFlush();
    if (sampleready::writeFile(sampleready::clientArea(sampleWindow) + "\n" + sampleRoot->lines())) readyWritten = true;
}

// Closes the window once the ready file is gone.
void CALLBACK watchReadyFile(HWND, UINT, UINT_PTR, DWORD) {
    if (!readyWritten || !sampleready::fileGone()) return;
    readyWritten = false;
    PostMessageA(sampleWindow, WM_CLOSE, 0, 0);
}

class SampleApplication : public Application {
public:
    int processArguments(int count, char** arguments) override {
        controls_ = count >= 2 && std::strcmp(arguments[1], "/controls") == 0;
        return count;
    }
    int run() override {
        if (!controls_) return 0;
        Ref<ContainerWindow> window(ContainerWindow::create(nullptr, Desktop::current()));
        Ref<SampleCommands> commands(new SampleCommands);
        window->setMenu(commands.get());
        auto* frame = lookupAs<WinWindow>(window.get(), WinWindow::access);
        sampleWindow = frame->handle();
        Ref<ControlsRoot> root(new ControlsRoot(window.get()));
        sampleRoot = root.get();
        window->setRoot(root.get());
        root->build();
        frame->setClientExtent(Point(2 * kColumnWidth + 24, 480));
        frame->setText("tkcontrols");
        window->open(1);
        if (!setting("FWSAMPLE_READY").empty()) {
            SetTimer(nullptr, 0, 200, writeReady);
            SetTimer(nullptr, 0, 100, watchReadyFile);
        }
        return Task::Scheduler::current()->run();
    }

private:
    bool controls_ = false;
};

SampleApplication application;

}  // namespace
