// What the settings panel's two sliders share (colour temperature in Kelvin,
// dynamic range in percent): a horizontal scale between a left margin M and
// w - M, a pointer icon (11 x 6) at the shown value and a label at each end.
// The pointer snaps to the values the development library offers for the
// prepared file (the slider's steps); the value goes into the calling
// thread's snapshot when a drag ends (`apply`).
//
// Each slider is a control item with a transparent native "STATIC" window of
// its own (so the window's hit test finds it) and draws itself in control
// coordinates.  Its controller (SliderController) follows the pointer: a
// press starts a drag, moves with the left button down track the value, the
// first move with the button up or leaving the control ends the drag and
// applies.
//
// Life cycle: `create` (in the subclasses), `attach` (view), then the
// settings-part protocol (SettingsPart.h).  The controller is counted by the
// slider and points back at it uncounted.
//
// Threads: user-interface thread; a worker's syncFromEngine and
// syncFromSnapshot are handed over (SettingsPart.h).
#pragma once

#include <cstdint>

#include "ControlItem.h"
#include "Controller.h"
#include "Key.h"
#include "Ref.h"
#include "SettingsPart.h"
#include "TextLabel.h"
#include "UiHandOff.h"
#include "WinIcon.h"

namespace converter::views {

class ViewVexlor;
class SettingsSlider;

class SliderController : public framework::Controller {
public:
    explicit SliderController(SettingsSlider* part);

    // A press starts a drag.
    void mouseDown(framework::Point p) override;
    // While the slider is active: with the left button down the point is kept
    // and a drag tracks it; with it up a drag ends and applies.
    void mouseMove(framework::Point p) override;
    // Leaving the control ends an active slider's drag and applies.
    void mouseExit(framework::Point p) override;

    SettingsSlider* part() const { return part_; }
    bool dragging() const { return dragging_; }
    framework::Point lastPoint() const { return lastPoint_; }

private:
    SettingsSlider* part_;  // not counted: the slider holds this controller
    bool dragging_ = false;
    framework::Point lastPoint_;
};

class SettingsSlider : public toolkit::ControlItem, public SettingsPart {
public:
    // The pointer icon's resource and size.
    static constexpr int kPointerIcon = 150;
    static constexpr int kPointerWidth = 11;
    static constexpr int kPointerHeight = 6;

    ~SettingsSlider() override;

    // Keeps `view` (not counted; its colour is the slider's ground), loads
    // the pointer icon, makes the controller and leaves the slider inactive.
    // Throws -1 when memory runs out.
    virtual void attach(ViewVexlor* view);

    // Stores the limits, formats the end labels, shows `value` clamped into
    // them (0: (maximum - minimum) / 2), places the pointer and redraws.
    void setRange(int value, int minimum, int maximum);
    virtual void placePointer() = 0;
    // The value under control x: the scale between M and w - M, snapped to
    // the step within a fifth of a gap (strictly), else the value kept.  A
    // slider no wider than 2M keeps its value.
    void trackMouse(int x);

    // Component operations.
    void layout(const framework::Rectangle& rect, int final) override;
    bool drawBackground(framework::GC&) override { return false; }
    int isOpen() override { return isEnabled(); }
    // "VisualComponent::waitingController": the controller; the class's own
    // key: the slider; other keys: the control item's.
    void* lookup(const framework::Key& key) override;

    // SettingsPart
    void setActive(bool flag, DevelopParams* snapshot) override;
    bool isActive() const override { return active_; }
    void syncFromEngine(RawDevelopContext* binding) override;
    void syncFromSnapshot(DevelopParams* snapshot) override;

    // The step a shown value is applied as: the nearest step, the lower
    // index on equal distances; -1 without steps.
    int nearestStep() const;

    ViewVexlor* view() const { return view_; }
    SliderController* controller() const { return controller_.get(); }
    RawDevelopContext* context() const { return context_; }
    int minimum() const { return minimum_; }
    int maximum() const { return maximum_; }
    int shownValue() const { return shownValue_; }
    int stepCount() const { return stepCount_; }
    int pointerX() const { return pointerX_; }
    int width() const { return width_; }
    const toolkit::TextLabel& minimumLabel() const { return minimumLabel_; }
    const toolkit::TextLabel& maximumLabel() const { return maximumLabel_; }

protected:
    SettingsSlider() = default;

    // The native window and the initial range (create's common part).
    void makeWindow(int id, int width, int height, framework::Object* container, framework::WinHwnd* parent);

    // The margin M of the scale.
    virtual int margin() const = 0;
    // The class's own key.
    virtual const framework::Key& ownKey() const = 0;
    // Step i's value (for i below stepCount).
    virtual int stepValue(int i) const = 0;
    // The end labels from minimum_ and maximum_.
    virtual void formatLabels() = 0;
    virtual SliderController* makeController() = 0;
    // The protocol's syncs on the user-interface thread; the snapshot's data
    // are the caller's or a copy.
    virtual void syncEngineHere(RawDevelopContext* binding) = 0;
    virtual void syncSnapshotHere(DevelopParams* snapshot) = 0;

    // Invalidates the control's bounds.
    void redraw();
    // The view's colour, or grey without a view.
    std::uint32_t groundColour() const;
    // Draws the pointer icon with its top-left corner at (x, y).
    void drawPointer(framework::GC& gc, int x, int y);

    ViewVexlor* view_ = nullptr;
    framework::Ref<SliderController> controller_;
    int minimum_ = 0;
    int maximum_ = 0;
    int shownValue_ = 0;
    int stepCount_ = 0;
    int pointerX_ = 0;
    framework::Ref<framework::WinIcon> pointerIcon_;
    RawDevelopContext* context_ = nullptr;
    toolkit::TextLabel minimumLabel_;
    toolkit::TextLabel maximumLabel_;
    bool active_ = false;
    int width_ = 0;
    int height_ = 0;

private:
    UiHandOff handOff_;  // released with the slider: work handed over later is dropped
};

}  // namespace converter::views
