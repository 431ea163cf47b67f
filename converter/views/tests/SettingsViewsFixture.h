// The white-balance and dynamic-range views' bench: the settings parts'
// bench (SettingsPartsFixture.h) with a preview pane that keeps its tool,
// and a view built under the bench's native parent, laid out at 430 x 170
// in a container that measures with the fixed font (on a context of its own:
// measuring leaves clips behind), drawn into a DIB.
#pragma once

#include <string>

#include "DibCanvas.h"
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

template <class View>
class ViewBench : public PartsBench {
public:
    static constexpr int kWidth = 430, kHeight = 170;

    ViewBench() : canvas(kWidth, kHeight, 0x00FF00), measuring(1, 1), place(Point(kWidth, kHeight), measuring.dc()) {
        built = framework::Ref<View>(View::create(nullptr, model));
        built->setBackgroundColour(kGround);
        built->build(nullptr, &parent);
        built->setContainer(&place);
        built->layout(Rect(0, 0, kWidth, kHeight), 1);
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
};

}  // namespace converter::views::test
