// The dynamic-range group of the settings panel: a titled frame ("Dynamic
// range") around the "Custom setting" box (1454), the percent figure at the
// top right and the dynamic-range slider (1426).  The group shows only while
// the development library supports dynamic range for the prepared raw file;
// otherwise the view paints its ground alone and the box's window is hidden.
// The box has no command of the model's: the slider files the one under 1454
// when it is attached.
//
// Life cycle: the settings view makes it (`create`), builds it once and holds
// it.  Threads: user-interface thread; `setSupported` from a worker (the
// development worker after preparing a file) is handed over (UiHandOff).
#pragma once

#include "Ref.h"
#include "UiHandOff.h"
#include "ViewVexlor.h"
#include "core/viewapi/ViewVexlorDynamicRange.h"

namespace framework {
class TitledFrameWrapper;
class WinHwnd;
}  // namespace framework
namespace toolkit {
class MultiLineLabel;
class StateButton;
}  // namespace toolkit

namespace converter::views {

class PartVexlorDynamicRange;

class ViewVexlorDynamicRange : public ViewVexlor, public converter::ViewVexlorDynamicRange {
public:
    // "ViewVexlorDynamicRange::self": the slider's own key object, so that
    // the slider finds this view.
    static const framework::Key& self;
    static const framework::Key partDRange;  // "ViewVexlorDynamicRange::partDRange"

    enum : int {
        kTitle = 1453,
        kCustom = 1454,
        kSlider = 1426,
        kBlankLabel = 1577,
    };

    // The view of `parent` following `model`, not built.  Fresh (count 0);
    // throws -1 or 0 as every view.
    static ViewVexlorDynamicRange* create(toolkit::LayoutPanel* parent, ModelVexlor* model);
    // Composes the group, the box hidden; an int thrown empties cell 0 and is
    // thrown on.  The native controls are made under `parent` when given,
    // else under the model's main window (else `window`).
    void build(framework::Object* window = nullptr, framework::WinHwnd* parent = nullptr);

    // Shows (the frame, its caption and the box) or hides the group and
    // repaints it.  Any thread: a worker's call runs on the user-interface
    // thread, in the order the worker made it.
    void setSupported(bool supported) override;

    // Ground alone while the slider is not supported; else the children,
    // then the percent figure from the slider's shown value when above 0.
    void draw(framework::GC& gc) override;
    bool drawBackground(framework::GC& gc) override;
    void* lookup(const framework::Key& key) override;

    PartVexlorDynamicRange* rangePart() const { return range_.get(); }
    framework::TitledFrameWrapper* frame() const { return frame_.get(); }
    toolkit::StateButton* customCheck() const { return custom_.get(); }
    toolkit::MultiLineLabel* percentLabel() const { return label_.get(); }
    int shownPercent() const { return shownPercent_; }
    // The figure's text: "% 8ld%%  ".
    static void formatPercent(char (&text)[32], int percent);

    ~ViewVexlorDynamicRange() override;

private:
    void showHere(bool supported);

    framework::Ref<PartVexlorDynamicRange> range_;
    framework::Ref<framework::TitledFrameWrapper> frame_;
    framework::Ref<toolkit::StateButton> custom_;
    int shownPercent_ = 100;
    framework::Ref<toolkit::MultiLineLabel> label_;
    UiHandOff handOff_;  // released with the view: work handed over later is dropped
};

}  // namespace converter::views
