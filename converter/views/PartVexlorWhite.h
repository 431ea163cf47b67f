// The white-balance fine-tune control of the white-balance view: a circle of
// radius 66 with the red (up), green (lower left) and blue (lower right) axes
// and a small square point the user drags inside it.  The point's place is
// the fine tuning: toward an axis raises that channel's gain.  Under the
// diagram the three gains the binding computes are shown with two decimals.
//
// The point lives in the control (pixels from the centre, y downward) and in
// the binding (the fine-tune point); the gains go into the calling thread's
// snapshot.  While dragging the snapshot's gains follow the pointer; the
// first move with the button up, or leaving the control, applies the point
// (binding, snapshot, preview request) when it moved since the last apply.
//
// Life cycle: constructed, `attach` (view), then the settings-part protocol
// (SettingsPart.h; apply is applyPoint).  The controller is counted by the
// control and points back at it uncounted.
//
// Threads: user-interface thread; a worker's syncFromEngine and
// syncFromSnapshot are handed over.  `point` is also read by the development
// worker's requests (two integers).
#pragma once

#include <cstdint>

#include "ComponentDependent.h"
#include "Controller.h"
#include "ControllerHolder.h"
#include "Key.h"
#include "Ref.h"
#include "SettingsPart.h"
#include "TextLabel.h"
#include "UiHandOff.h"
#include "core/viewapi/PartVexlorWhite.h"

namespace converter::views {

class ViewVexlor;
class PartVexlorWhite;

class WhiteController : public framework::Controller {
public:
    explicit WhiteController(PartVexlorWhite* part);

    // A press on the point (4 pixels around it, right and bottom exclusive)
    // starts a drag.
    void mouseDown(framework::Point m) override;
    // Dragging: with the left button down the point follows; with it up the
    // drag ends and the point moves to the last place and is applied.
    void mouseMove(framework::Point m) override;
    void mouseExit(framework::Point m) override;
    // Keys are swallowed.
    void keyDown(int) override {}

    PartVexlorWhite* part() const { return part_; }
    bool dragging() const { return dragging_; }
    framework::Point lastPoint() const { return lastPoint_; }

private:
    PartVexlorWhite* part_;  // not counted: the control holds this controller
    framework::Point lastPoint_;
    bool dragging_ = false;
};

class PartVexlorWhite : public framework::ControllerHolder,
                        public framework::ComponentDependent,
                        public converter::PartVexlorWhite,
                        public SettingsPart {
public:
    static const framework::Key self;  // "PartVexlorWhite::self"
    static constexpr int kRadius = 66;
    // Strings: the caption, the axis letters, the gain captions.
    static constexpr int kCaption = 1476;
    static constexpr int kAxisLetters = 1470;
    static constexpr int kGainCaptions = 1473;

    // Per axis (red, green, blue): the end, the letter's anchor and the ends
    // of three ticks, in control coordinates.
    struct Axis {
        framework::Point end;
        framework::Point anchor;
        framework::Point ticks[3][2];
    };

    PartVexlorWhite() = default;
    ~PartVexlorWhite() override;

    // Keeps `view` (not counted), loads the labels, installs the controller;
    // gains 1.0, inactive.  Throws -1 when memory runs out.
    void attach(ViewVexlor* view);

    // SettingsPart
    void syncFromEngine(RawDevelopContext* binding) override;
    void syncFromSnapshot(DevelopParams* snapshot) override;
    void setActive(bool flag, DevelopParams* snapshot) override;
    void apply() override { applyPoint(); }
    bool isActive() const override { return active_; }

    // converter::PartVexlorWhite
    void syncFromEngine() override { syncFromEngine(RawDevelopContext::instance()); }
    void setActiveAndRedraw(bool flag, DevelopParams* snapshot) override;
    // The point to the centre; with `apply` and a binding also the binding's
    // point and the snapshot's gains, else (with a binding) the default
    // gains; redraw.
    void resetPoint(bool apply, DevelopParams* snapshot) override;
    Point point() const override { return Point{point_.x, point_.y}; }

    // Follows the pointer without applying: while active with a binding the
    // point moves (kept inside the circle) and the snapshot's and shown gains
    // follow; otherwise the control turns inactive.  Redraws.
    void trackMouse(framework::Point m);
    // trackMouse, then applyPoint when the point moved since the last apply.
    void movePoint(framework::Point m);
    // Only while active: the point into the binding, the gains into the
    // snapshot, a preview request, the Undo button, a redraw.
    void applyPoint();

    // m (control coordinates) relative to the centre, on the rim in the same
    // direction when its distance (truncated) is above the radius.
    framework::Point constrain(framework::Point m) const;
    // rot(a, p, q): (p cos a - q sin a, q cos a + p sin a), each the nearest
    // integer (halves away from zero); a in radians.
    static framework::Point rotate(double a, int p, int q);

    // Component operations.
    void draw(framework::GC& gc) override;
    bool drawBackground(framework::GC&) override { return false; }
    // With `final`: the centre at (W - 80, H - 80) and the axes.
    void layout(const framework::Rectangle& rect, int final) override;
    void setContainer(framework::Container* container) override { attachTo(container); }
    void* lookup(const framework::Key& key) override;

    ViewVexlor* view() const { return view_; }
    framework::Point pointAt() const { return point_; }
    framework::Point appliedPoint() const { return appliedPoint_; }
    framework::Point centre() const { return centre_; }
    const Axis& axis(int i) const { return axes_[i]; }
    RawDevelopContext* context() const { return context_; }
    double gain(int i) const { return gains_[i]; }
    WhiteController* whiteController() const;
    const toolkit::TextLabel& caption() const { return captionLabel_; }
    // Gain i as the control shows it ("%1.2f").
    static void formatGain(toolkit::TextLabel& label, double gain);

private:
    // A sync's two halves: the scale, the point and the gains into
    // `snapshot` from the binding on the calling thread; then the control's
    // state, the Undo button and a redraw on the user-interface thread.
    struct Loaded;
    static Loaded load(RawDevelopContext* binding, DevelopParams* snapshot, bool flag, DevelopParams* activeSnapshot);
    void show(const Loaded& loaded, DevelopParams* snapshot);
    void showLoaded(const Loaded& loaded, DevelopParams* snapshot);
    void setGains(double red, double green, double blue);
    void render(framework::GC& gc);
    void redraw();

    ViewVexlor* view_ = nullptr;
    toolkit::TextLabel captionLabel_;
    toolkit::TextLabel axisLabels_[3];
    toolkit::TextLabel gainLabels_[3];
    Axis axes_[3] = {};
    framework::Point point_;
    framework::Point appliedPoint_;
    framework::Point centre_;
    bool active_ = false;
    RawDevelopContext* context_ = nullptr;
    double gains_[3] = {1.0, 1.0, 1.0};
    framework::Point size_;
    UiHandOff handOff_;  // released with the control
};

}  // namespace converter::views
