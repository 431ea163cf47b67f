// The dynamic-range slider of the dynamic-range view: percent from 100 to the
// file's last dynamic-range step, margin 40, the pointer hanging under an
// upward-open bracket and the end labels ("%4ld%%") beside the scale.  It
// paints only its ground while the library does not support dynamic range
// for the prepared file, and then never writes the snapshot.
//
// `attach` also registers the command of the view's "Custom setting" check
// box (1454) in the model's command table; performing it calls
// onCustomChanged.  The command points at the slider uncounted and is taken
// out of the table when the slider goes.
//
// Threads: as SettingsSlider.
#pragma once

#include "Key.h"
#include "SettingsSlider.h"
#include "SimpleCommand.h"
#include "core/viewapi/PartVexlorDynamicRange.h"

namespace framework {
class CommandTable;
}

namespace converter::views {

class PartVexlorDynamicRange;

class DynamicRangeController : public SliderController {
public:
    explicit DynamicRangeController(PartVexlorDynamicRange* part);
};

// Command 1454: the dynamic-range view's "Custom setting" check box changed.
class DynamicRangeCustomCommand : public framework::SimpleCommand {
public:
    explicit DynamicRangeCustomCommand(PartVexlorDynamicRange* part) : part_(part) {}
    int action(framework::Object* argument) override;
    void forget() { part_ = nullptr; }

private:
    PartVexlorDynamicRange* part_;
};

class PartVexlorDynamicRange : public SettingsSlider, public converter::PartVexlorDynamicRange {
public:
    static const framework::Key self;      // "PartVexlorDynamicRange::self"
    // The key under which the dynamic-range view answers with itself.
    static const framework::Key viewSelf;  // "ViewVexlorDynamicRange::self"
    static constexpr int kMargin = 40;
    static constexpr int kCustomCommand = 1454;

    // A slider under `parent` (else the container's window) with `id` and the
    // size, showing 100 to 100 percent.  Fresh (count 0); throws -1.
    static PartVexlorDynamicRange* create(int id, int width, int height, framework::Object* container,
                                          framework::WinHwnd* parent);
    ~PartVexlorDynamicRange() override;

    // Also registers command 1454 in the model's command table (the view's
    // model, else the application's; none without a model).
    void attach(ViewVexlor* view) override;

    void placePointer() override;
    void draw(framework::GC& gc) override;

    // Only while active and supported with a binding and steps: the nearest
    // step's index (the lower on a tie) into the snapshot with the custom
    // dynamic range on, then a preview request and a redraw.
    void applyValue();
    void apply() override { applyValue(); }

    // The view's check box 1454 changed: active by the box and the support;
    // active applies the value, inactive turns the custom dynamic range off
    // and asks the preview pane for a preview.  Nothing without the view.
    void onCustomChanged();

    // converter::PartVexlorDynamicRange: the process's binding, no snapshot.
    void syncFromEngine() override { SettingsSlider::syncFromEngine(RawDevelopContext::instance()); }
    void setActive(bool active) override { SettingsSlider::setActive(active, nullptr); }
    using SettingsSlider::setActive;
    using SettingsSlider::syncFromEngine;
    void syncFromSnapshot(DevelopParams* snapshot) override { SettingsSlider::syncFromSnapshot(snapshot); }

    bool supported() const { return supported_; }

protected:
    PartVexlorDynamicRange() = default;
    int margin() const override { return kMargin; }
    const framework::Key& ownKey() const override { return self; }
    int stepValue(int i) const override;
    void formatLabels() override;
    SliderController* makeController() override;
    void syncEngineHere(RawDevelopContext* binding) override;
    void syncSnapshotHere(DevelopParams* snapshot) override;

private:
    // Steps 2-6 of a sync: the support, the active state, the limits and the
    // shown value from `index`.
    void loadSteps(bool custom, DevelopParams* snapshot, unsigned index);

    bool supported_ = false;
    framework::Ref<DynamicRangeCustomCommand> command_;
    framework::Ref<framework::CommandTable> commandTable_;  // where command_ is registered
};

}  // namespace converter::views
