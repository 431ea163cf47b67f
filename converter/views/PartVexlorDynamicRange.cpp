/*
 * Implements the dynamic-range slider on top of SettingsSlider. A sync from the binding or from a
 * snapshot goes through syncEngineHere or syncSnapshotHere into loadSteps, which sets the support,
 * the active state, the limits and the shown value from the file's step list. Moving the slider
 * ends in applyValue, which writes the nearest step's index into the preview worker's snapshot and
 * asks for a preview. The check-box command that attach registers reaches onCustomChanged. The
 * destructor clears that command's back pointer before taking it out of the table, so a later
 * perform of a still-held command does nothing.
 */
#include "PartVexlorDynamicRange.h"

#include <new>

#include "CommandTable.h"
#include "GC.h"
#include "ViewVexlor.h"
#include "core/model/ModelVexlor.h"
#include "core/viewapi/PartVexlorPreview.h"
#include "core/workers/ThreadPreview.h"

namespace converter::views {

namespace {
constexpr char kSelfText[] = "PartVexlorDynamicRange::self";
constexpr char kViewSelfText[] = "ViewVexlorDynamicRange::self";
// The scale's value without a step: 100 percent.
constexpr int kBaseValue = 100;
}  // namespace

const framework::Key PartVexlorDynamicRange::self(kSelfText);
const framework::Key PartVexlorDynamicRange::viewSelf(kViewSelfText);

DynamicRangeController::DynamicRangeController(PartVexlorDynamicRange* part) : SliderController(part) {}

int DynamicRangeCustomCommand::action(framework::Object*) {
    if (part_) part_->onCustomChanged();
    return 1;
}

PartVexlorDynamicRange* PartVexlorDynamicRange::create(int id, int width, int height, framework::Object* container,
                                                       framework::WinHwnd* parent) {
    // Allocation failure is reported as -1, the same code the other factories throw.
    auto* slider = new (std::nothrow) PartVexlorDynamicRange;
    if (!slider) throw -1;
    // Once allocated, a failure in making the window or setting the range deletes the slider and
    // rethrows, so the caller never receives a half-made part.
    try {
        slider->makeWindow(id, width, height, container, parent);
        // Value, lower and upper limit all 100, as loadSteps gives for a file without steps.
        slider->setRange(kBaseValue, kBaseValue, kBaseValue);
    } catch (...) {
        framework::deleteObject(slider);
        throw;
    }
    return slider;
}

PartVexlorDynamicRange::~PartVexlorDynamicRange() {
    if (command_) {
        command_->forget();
        if (commandTable_) commandTable_->remove(kCustomCommand, command_.get());
    }
}

void PartVexlorDynamicRange::attach(ViewVexlor* view) {
    SettingsSlider::attach(view);
    // The slider paints only its ground until a sync reads the prepared file's support.
    supported_ = false;
    ModelVexlor* model = view ? view->model() : nullptr;
    if (!model) model = ModelVexlor::current();
    framework::CommandTable* table = model ? model->commandTable() : nullptr;
    // Without a command table no command is registered; command_ stays empty and the destructor
    // then does nothing.
    if (!table) return;
    auto* command = new (std::nothrow) DynamicRangeCustomCommand(this);
    if (!command) throw -1;
    command_ = command;
    table->add(kCustomCommand, command);
    // Kept so the destructor removes the command from the same table it was added to.
    commandTable_ = table;
}

int PartVexlorDynamicRange::stepValue(int i) const {
    // Without a binding or a prepared file every index maps to 100.
    if (!context_ || !context_->isFilePrepared()) return kBaseValue;
    const std::vector<std::uint16_t>& steps = context_->dynamicRangeSteps();
    return i >= 0 && static_cast<std::size_t>(i) < steps.size() ? steps[static_cast<std::size_t>(i)] : kBaseValue;
}

void PartVexlorDynamicRange::formatLabels() {
    // Width 4 pads the percent, so a limit of 100 shows as " 100%".
    minimumLabel_.format("%4ld%%", static_cast<long>(minimum_));
    maximumLabel_.format("%4ld%%", static_cast<long>(maximum_));
}

SliderController* PartVexlorDynamicRange::makeController() {
    // Null when allocation fails.
    return new (std::nothrow) DynamicRangeController(this);
}

void PartVexlorDynamicRange::placePointer() {
    const int w = width_;
    if (maximum_ > minimum_) {
        // Example: width 300, limits 100 to 400, value 250: 40 + 150 x 220 / 300 = 150.
        pointerX_ = kMargin + (shownValue_ - minimum_) * (w - 2 * kMargin) / (maximum_ - minimum_);
        // The value at the maximum gives 40 + 300 x 220 / 300 = 260 = w - margin, pulled back to
        // 259 so the pointer stays inside the scale.
        if (pointerX_ >= w - kMargin) pointerX_ = w - kMargin - 1;
    } else {
        // Equal limits (100 to 100 after create) would divide by zero, so the pointer sits at the
        // left margin.
        pointerX_ = kMargin;
    }
}

void PartVexlorDynamicRange::draw(framework::GC& gc) {
    const framework::Rectangle area(0, 0, width_, height_);
    framework::GC::SaveScope saved(gc);
    gc.setBackground(framework::Colour(groundColour()));
    if (!supported_) {
        gc.eraseRect(area);
        return;
    }
    gc.setRasterMode(framework::GC::kCopy);
    gc.eraseRect(area);
    gc.setForeground(framework::Colour::black);
    gc.setLineSize(framework::Point(1, 1));
    const int left = kMargin;
    // The width is rounded down to even: width 301 puts the right end at 300 - 40 = 260.
    const int right = 2 * (width_ / 2) - kMargin;
    // The scale is a bracket: down from y 5 to 10 at the left end, across, and up again at the
    // right end.
    gc.moveTo(framework::Point(left, 5));
    gc.lineTo(framework::Point(left, 10));
    gc.lineTo(framework::Point(right, 10));
    gc.lineTo(framework::Point(right, 5));
    drawPointer(gc, pointerX_ - 5, 10);
    // Each label is fitted into a 30-pixel box beside its end of the scale.
    if (!minimumLabel_.empty()) minimumLabel_.drawFitted(gc, framework::Rectangle(left - 35, 0, left - 5, 24));
    if (!maximumLabel_.empty()) maximumLabel_.drawFitted(gc, framework::Rectangle(right + 9, 0, right + 39, 24));
}

void PartVexlorDynamicRange::applyValue() {
    // Inactive or unsupported sliders never touch the snapshot.
    if (!active_ || !supported_ || !context_) return;
    const int index = nearestStep();
    // Supported without steps: there is no index to write.
    if (index < 0) return;
    ThreadPreview* worker = ThreadPreview::instance();
    DevelopParams* snapshot = worker ? worker->readSnapshot() : nullptr;
    if (!snapshot) return;
    // The custom flag is set together with the index so the preview uses the slider's step.
    snapshot->dynamicRangeCustom = 1;
    snapshot->dynamicRangeIndex = static_cast<std::uint16_t>(index);
    worker->requestPreview(snapshot);
    redraw();
}

void PartVexlorDynamicRange::onCustomChanged() {
    // Only acts while the attached view answers to the dynamic-range view's key.
    if (!view_ || !view_->lookup(viewSelf)) return;
    ThreadPreview* worker = ThreadPreview::instance();
    DevelopParams* snapshot = worker ? worker->readSnapshot() : nullptr;
    ModelVexlor* model = view_->model();
    if (!model) model = ModelVexlor::current();
    // The check box is found by the command's id; a control that is not a ControlItem counts as
    // unchecked.
    auto* box = model ? dynamic_cast<toolkit::ControlItem*>(model->findControl(kCustomCommand)) : nullptr;
    const bool checked = box && box->checkedState() != 0;
    // Active needs both the file's support and a checked box.
    SettingsSlider::setActive(supported_ && checked, snapshot);
    if (active_) {
        applyValue();
        return;
    }
    if (!snapshot) return;
    // Turning the slider off clears the custom flag and hands the snapshot to the preview pane
    // instead of the worker.
    snapshot->dynamicRangeCustom = 0;
    if (converter::PartVexlorPreview* pane = model ? model->previewPart() : nullptr) pane->requestUpdate(snapshot, false);
}

void PartVexlorDynamicRange::loadSteps(bool custom, DevelopParams* snapshot, unsigned index) {
    const bool prepared = context_->isFilePrepared();
    // Support needs a prepared file and the bit of value 2 in the binding's capability flags.
    supported_ = prepared && (context_->capabilityFlags() & 2) != 0;
    // With a snapshot, active also needs support; an engine sync (no snapshot) follows the custom
    // flag alone.
    if (snapshot)
        SettingsSlider::setActive(supported_ && custom, snapshot);
    else
        SettingsSlider::setActive(custom, nullptr);
    const std::vector<std::uint16_t>& steps = context_->dynamicRangeSteps();
    // An unprepared file counts no steps, so the maximum stays 100.
    stepCount_ = prepared ? static_cast<int>(steps.size()) : 0;
    int maximum = kBaseValue;
    if (stepCount_ > 0) maximum = steps[static_cast<std::size_t>(stepCount_ - 1)];
    // An index past the list takes the last step; the index equal to the
    // count stays outside it (100).
    int i = static_cast<int>(index);
    // Example with steps {100, 200, 400}: index 1 shows 200, index 5 becomes 2 and shows 400,
    // index 3 stays 3 and shows 100.
    if (i > stepCount_) i = stepCount_ - 1;
    const int value = i >= 0 && i < stepCount_ ? steps[static_cast<std::size_t>(i)] : kBaseValue;
    setRange(value, kBaseValue, maximum);
    redraw();
}

void PartVexlorDynamicRange::syncEngineHere(RawDevelopContext* binding) {
    context_ = binding;
    // A cleared binding only redraws; the limits and value keep what the last sync set.
    if (!binding) {
        redraw();
        return;
    }
    const DevelopParams& current = binding->currentParams();
    loadSteps(current.dynamicRangeCustom == 1, nullptr, current.dynamicRangeIndex);
}

void PartVexlorDynamicRange::syncSnapshotHere(DevelopParams* snapshot) {
    // A snapshot sync needs a binding already set by an engine sync.
    if (!snapshot || !context_) return;
    loadSteps(snapshot->dynamicRangeCustom == 1, snapshot, snapshot->dynamicRangeIndex);
}

}  // namespace converter::views
