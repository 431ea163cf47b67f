// The white-balance and dynamic-range views' bench: the settings parts'
// bench (SettingsPartsFixture.h) with a preview pane that keeps its tool,
// and a view built under the bench's native parent, laid out at 430 x 170
// in a container that measures with the fixed font (on a context of its own:
// measuring leaves clips behind), drawn into a DIB.
#pragma once

#include <string>

#include "DibCanvas.h"
#include "Buttons.h"
#include "ControlItem.h"
#include "Medium.h"
#include "ModelVexlor.h"
#include "MultiLineLabel.h"
#include "SettingsPartsFixture.h"
#include "TextLabel.h"

namespace converter::views::test {

// The bench's pane with a tool of its own.
class ToolPane : public converter::test::FakePreviewPane {
public:
    using FakePreviewPane::FakePreviewPane;
    int tool() override { return tool_; }
    void setTool(int code) override { tool_ = code; }
    bool hasImage() override { return true; }

private:
    int tool_ = 0;
};

// `View` built under the bench's native parent and laid out at Width x
// Height, in a container that measures with the fixed font.
template <class View, int Width = 430, int Height = 170>
class ViewBench : public PartsBench {
public:
    static constexpr int kWidth = Width, kHeight = Height;

    ViewBench() : ViewBench(Unmade{}) {
        View* view = View::create(nullptr, model);
        view->setBackgroundColour(kGround);
        view->build(nullptr, &parent);
        lay(view);
    }
    ~ViewBench() override { model->detachViews(); }

    // The view drawn over green.
    void draw() {
        canvas.clear(0x00FF00);
        FixedFontGC gc(canvas.dc());
        built->drawBackground(gc);
        built->draw(gc);
    }
    // Where `c` lies in the view: its bounds moved by its containers' origin.
    static framework::Rectangle placed(framework::Object* c) {
        auto* v = dynamic_cast<framework::VisualComponent*>(c);
        if (!v) return framework::Rectangle(-1, -1, -1, -1);
        const framework::Rectangle r = v->bounds();
        return v->container() ? r.translated(v->container()->origin()) : r;
    }
    static std::string textOf(toolkit::MultiLineLabel* label) {
        return label ? std::string(label->textLabel().text()) : std::string("?");
    }

    frameworktest::DibCanvas canvas;
    frameworktest::DibCanvas measuring;
    ScreenContainer place;
    framework::Ref<View> built;
    ToolPane tools{log};

protected:
    // For a bench that makes its view its own way, then lays it out.
    struct Unmade {};
    explicit ViewBench(Unmade)
        : canvas(kWidth, kHeight, 0x00FF00), measuring(1, 1), place(Point(kWidth, kHeight), measuring.dc()) {}
    void lay(View* view) {
        built = framework::Ref<View>(view);
        built->setContainer(&place);
        built->layout(Rect(0, 0, kWidth, kHeight), 1);
    }
};

// A bench whose model sees the settings as usable: a shown main window and
// a current raw file (queued before a library is open, so that nothing
// checks it) with the bench's pane holding an image.  `click` is the user's
// click on a box or a radio button, then the model's command.
template <class Bench>
class UsableBench : public Bench {
public:
    ~UsableBench() override {
        this->model->setMainWindow(nullptr);
        if (mainWindow) DestroyWindow(mainWindow);
    }
    void makeUsable() {
        mainWindow = CreateWindowExA(WS_EX_TOOLWINDOW | WS_EX_NOACTIVATE, "STATIC", "", WS_POPUP, -300, -300, 20, 20,
                                     nullptr, nullptr, GetModuleHandleA(nullptr), nullptr);
        ShowWindow(mainWindow, SW_SHOWNOACTIVATE);
        this->model->setMainWindow(mainWindow);
        this->queue("A.QVR");
        ASSERT_NE(this->model->entryAt(0), nullptr);
        this->model->entryAt(0)->setState(entry_state::kCurrent);
    }
    toolkit::ControlItem* item(int id) {
        return framework::lookupAs<toolkit::ControlItem>(this->model->findControl(id), toolkit::ControlItem::self);
    }
    toolkit::StateButton* button(int id) {
        return framework::lookupAs<toolkit::StateButton>(this->model->findControl(id), toolkit::StateButton::self);
    }
    bool enabled(int id) {
        toolkit::ControlItem* control = item(id);
        return control && control->isEnabled() != 0;
    }
    void click(int id, bool on = true) {
        button(id)->setState(on ? 1 : 0, 1);
        this->model->performOption(id);
    }

    HWND mainWindow = nullptr;
};

}  // namespace converter::views::test
