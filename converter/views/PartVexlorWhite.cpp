/*
 * Drives the white-balance fine-tune control: the point, its drag, the shown gains and the syncs.
 * WhiteController starts a drag on a press near the point, feeds trackMouse while the left button
 * is held and calls movePoint when the drag ends. trackMouse moves the point and the shown gains
 * without applying; applyPoint writes the point into the binding, asks the preview worker for a
 * preview and updates Undo. A sync is split into load, run on the calling thread, and show, run on
 * the user-interface thread directly or through the hand-off. The control keeps y pointing down
 * and the binding keeps it pointing up, so y is negated wherever the point passes between them.
 */
#include "PartVexlorWhite.h"

#include <cmath>
#include <memory>
#include <new>

#include "ComponentWindows.h"
#include "Event.h"
#include "GC.h"
#include "ViewVexlor.h"
#include "WinOffscreenSurface.h"
#include "core/model/ModelVexlor.h"
#include "core/workers/ThreadPreview.h"
#include "core/workers/UiThreadCalls.h"

namespace converter::views {

namespace {

constexpr char kSelfText[] = "PartVexlorWhite::self";
constexpr double kPi = 3.14159265358979323846;
// The axes' angles in degrees: red straight up, green lower left, blue lower right.
constexpr int kAxisDegrees[3] = {90, 210, 330};
// The ticks: (along, half length), at 0.75, 0.5 and 0.25 of the radius.
constexpr int kTicks[3][2] = {{49, 3}, {33, 5}, {16, 3}};
// Where an axis letter's 9 x 11 box starts, from its anchor.
constexpr int kLetterOffsets[3][2] = {{-4, 0}, {0, -4}, {-4, -4}};
// The distance a press may lie from the point.
constexpr int kGrab = 4;

double radians(int degrees) { return degrees * kPi / 180.0; }

// The nearest integer, halves away from zero.  The angles' sines and cosines
// are not exact: a value within a hair of a half counts as the half.
int nearest(double v) {
    // For example, -2.5 gives floor(2.5 + 0.5) = 3, and the sign makes it -3; 2.4999999999 also
    // reaches 3 through the 1e-9.
    const int magnitude = static_cast<int>(std::floor(std::fabs(v) + 0.5 + 1e-9));
    return v < 0 ? -magnitude : magnitude;
}

// Throws -1 when there is no current model, so render cannot draw without one.
ModelVexlor* requireModel() {
    ModelVexlor* model = ModelVexlor::current();
    if (!model) throw -1;
    return model;
}

}  // namespace

const framework::Key PartVexlorWhite::self(kSelfText);

// ---- WhiteController ----

WhiteController::WhiteController(PartVexlorWhite* part) : part_(part) {}

// The press position m is in control coordinates while the point is relative to the centre, so the
// press is made relative to the centre before the two are compared.
void WhiteController::mouseDown(framework::Point m) {
    const framework::Point c = part_->centre();
    const framework::Point p = part_->pointAt();
    const int dx = m.x - c.x, dy = m.y - c.y;
    // The grab box is 8 x 8: for a point at (10, -5), dx may run from 6 to 13 and dy from -9 to
    // -2.
    if (dx >= p.x - kGrab && dx < p.x + kGrab && dy >= p.y - kGrab && dy < p.y + kGrab) {
        dragging_ = true;
        // A release before any move ends where the point is.
        lastPoint_ = framework::Point(c.x + p.x, c.y + p.y);
    }
    // The base controller sees every press, whether or not a drag started.
    Controller::mouseDown(m);
}

// A move with no event, or with the left button up, ends the drag at lastPoint_ and not at m.
// movePoint applies it only if it differs from the last applied point.
void WhiteController::mouseMove(framework::Point m) {
    if (dragging_) {
        framework::Event* e = event();
        if (e && e->leftButton()) {
            lastPoint_ = m;
            part_->trackMouse(m);
        } else {
            dragging_ = false;
            part_->movePoint(lastPoint_);
        }
    }
    Controller::mouseMove(m);
}

// Leaving the control mid-drag commits the last tracked place, the same way a move with the button
// up does.
void WhiteController::mouseExit(framework::Point m) {
    if (dragging_) {
        dragging_ = false;
        part_->movePoint(lastPoint_);
    }
    Controller::mouseExit(m);
}

// ---- PartVexlorWhite ----

PartVexlorWhite::~PartVexlorWhite() { handOff_.release(); }

void PartVexlorWhite::attach(ViewVexlor* view) {
    view_ = view;
    captionLabel_.loadString(kCaption);
    for (int i = 0; i < 3; ++i) {
        axisLabels_[i].loadString(kAxisLetters + i);
        gainLabels_[i].loadString(kGainCaptions + i);
    }
    // Each allocation uses nothrow and turns a failure into throw -1.
    auto* controller = new (std::nothrow) WhiteController(this);
    if (!controller) throw -1;
    framework::Ref<WhiteController> held(controller);
    auto* event = new (std::nothrow) framework::Event(this);
    if (!event) throw -1;
    controller->setEvent(event);
    setController(controller);
    // The gains are reset to 1.0 and the control is made inactive only once the controller is
    // installed.
    setGains(1.0, 1.0, 1.0);
    active_ = false;
}

// The cast relies on the controller installed by attach being a WhiteController.
WhiteController* PartVexlorWhite::whiteController() const { return static_cast<WhiteController*>(controller()); }

void PartVexlorWhite::setGains(double red, double green, double blue) {
    gains_[0] = red, gains_[1] = green, gains_[2] = blue;
}

void PartVexlorWhite::formatGain(toolkit::TextLabel& label, double gain) { label.format("%1.2f", gain); }

// Returns coordinates with y pointing up: a = 90 degrees, p = 66, q = 0 gives (nearest(about
// 4e-15), nearest(66)) = (0, 66).
framework::Point PartVexlorWhite::rotate(double a, int p, int q) {
    const double c = std::cos(a), s = std::sin(a);
    return framework::Point(nearest(p * c - q * s), nearest(q * c + p * s));
}

// With the centre at (100, 100) and m = (100, 200): dy = 100 and the distance is 100 > 66, so the
// angle is atan2(-100, 0) = -90 degrees. rotate gives (0, -66), and flipping y returns (0, 66),
// the bottom of the rim.
framework::Point PartVexlorWhite::constrain(framework::Point m) const {
    const int dx = m.x - centre_.x, dy = m.y - centre_.y;
    const double distance = std::sqrt(static_cast<double>(dx) * dx + static_cast<double>(dy) * dy);
    // The distance is truncated, so 66.9 counts as 66 and the point stays where it is, just
    // outside the radius.
    if (static_cast<int>(distance) > kRadius) {
        const framework::Point r = rotate(std::atan2(-static_cast<double>(dy), dx), kRadius, 0);
        return framework::Point(r.x, -r.y);
    }
    return framework::Point(dx, dy);
}

void PartVexlorWhite::layout(const framework::Rectangle& rect, int final) {
    // Only a call whose low byte of `final` is nonzero lays the control out; any other call keeps
    // the previous centre and axes.
    if (!(final & 0xFF)) return;
    VisualComponent::layout(rect, final);
    size_ = framework::Point(rect.width(), rect.height());
    // A 300 x 200 control puts the centre at (220, 120).
    centre_ = framework::Point(size_.x - 80, size_.y - 80);
    // Converts a y-up point from rotate into control coordinates, where y grows downward.
    auto screen = [this](framework::Point r) { return framework::Point(centre_.x + r.x, centre_.y - r.y); };
    for (int i = 0; i < 3; ++i) {
        const double a = radians(kAxisDegrees[i]);
        Axis& axis = axes_[i];
        axis.end = screen(rotate(a, kRadius, 0));
        // The letters sit at 66 * 12 / 10 = 79 pixels in integer arithmetic.
        axis.anchor = screen(rotate(a, kRadius * 12 / 10, 0));
        for (int t = 0; t < 3; ++t) {
            // Each tick's two ends lie at the same distance along the axis, offset by plus and
            // minus the half length across it.
            axis.ticks[t][0] = screen(rotate(a, kTicks[t][0], kTicks[t][1]));
            axis.ticks[t][1] = screen(rotate(a, kTicks[t][0], -kTicks[t][1]));
            // The red axis stands upright: its ticks lie exactly level.
            if (i == 0) axis.ticks[t][1].y = axis.ticks[t][0].y;
        }
    }
}

// Answers the self key with this control and passes every other key to the controller holder.
void* PartVexlorWhite::lookup(const framework::Key& key) {
    if (key == self) return this;
    return ControllerHolder::lookup(key);
}

// Only invalidates when the control is in a container.
void PartVexlorWhite::redraw() {
    if (container()) invalidateRect(bounds());
}

// Activity is judged against the currently bound binding.
void PartVexlorWhite::setActive(bool flag, DevelopParams* snapshot) {
    active_ = activeFor(flag, snapshot, context_);
}

void PartVexlorWhite::setActiveAndRedraw(bool flag, DevelopParams* snapshot) {
    setActive(flag, snapshot);
    redraw();
}

// The point moves whenever the control is active and bound. The gains follow only when the preview
// worker exists and has a snapshot to compute them into.
void PartVexlorWhite::trackMouse(framework::Point m) {
    ThreadPreview* worker = ThreadPreview::instance();
    if (active_ && context_) {
        point_ = constrain(m);
        if (DevelopParams* snapshot = worker ? worker->readSnapshot() : nullptr) {
            // The binding takes y pointing up, hence the negation.
            const WhiteFactors f = context_->setWhiteGainsAt(snapshot, point_.x, -point_.y);
            setGains(f.red, f.green, f.blue);
        }
    } else {
        setActive(false, nullptr);
    }
    redraw();
}

void PartVexlorWhite::movePoint(framework::Point m) {
    trackMouse(m);
    // A drag released where the last apply left the point sends nothing to the binding or the
    // preview.
    if (point_ != appliedPoint_) applyPoint();
}

void PartVexlorWhite::applyPoint() {
    if (!active_) return;
    ThreadPreview* worker = ThreadPreview::instance();
    DevelopParams* snapshot = worker ? worker->readSnapshot() : nullptr;
    if (context_) {
        // appliedPoint_ changes only with a binding, so without one every later movePoint tries to
        // apply again.
        appliedPoint_ = point_;
        // The point is set before the gains are computed, so whiteGainsFromPoint sees the new
        // point.
        context_->setWhitePoint(point_.x, -point_.y);
        const WhiteFactors f = context_->whiteGainsFromPoint(snapshot);
        setGains(f.red, f.green, f.blue);
    }
    if (worker && snapshot) worker->requestPreview(snapshot);
    if (ModelVexlor* model = ModelVexlor::current()) model->updateWhiteUndo(snapshot);
    redraw();
}

void PartVexlorWhite::resetPoint(bool apply, DevelopParams* snapshot) {
    point_ = framework::Point();
    if (context_) {
        WhiteFactors f;
        if (apply) {
            appliedPoint_ = framework::Point();
            context_->setWhitePoint(0, 0);
            f = context_->whiteGainsFromPoint(snapshot);
        } else {
            f = context_->resetWhiteGains(snapshot);
        }
        setGains(f.red, f.green, f.blue);
    } else {
        setGains(1.0, 1.0, 1.0);
    }
    redraw();
}

// A sync in two halves: what the binding and the snapshot give (computed on
// the calling thread, which owns the snapshot: the gains go into it there),
// then what the control shows (on the user-interface thread).
struct PartVexlorWhite::Loaded {
    RawDevelopContext* binding = nullptr;
    bool active = false;
    framework::Point point;
    // False when load had no snapshot; show then keeps the gains the control already shows.
    bool gainsSet = false;
    double gains[3] = {1.0, 1.0, 1.0};
};

PartVexlorWhite::Loaded PartVexlorWhite::load(RawDevelopContext* binding, DevelopParams* snapshot, bool flag,
                                              DevelopParams* activeSnapshot) {
    Loaded l;
    l.binding = binding;
    l.active = activeFor(flag, activeSnapshot, binding);
    // The scale is set before the point is read.
    binding->setWhitePointScale(kRadius);
    const ControlPoint p = binding->whitePoint();
    // Back to the control's downward y.
    l.point = framework::Point(p.x, -p.y);
    if (snapshot) {
        const WhiteFactors f = binding->whiteGainsFromPoint(snapshot);
        l.gainsSet = true;
        l.gains[0] = f.red, l.gains[1] = f.green, l.gains[2] = f.blue;
    }
    return l;
}

// Runs on the user-interface thread, where context_, active_ and point_ may be written.
void PartVexlorWhite::show(const Loaded& l, DevelopParams* snapshot) {
    context_ = l.binding;
    active_ = l.active;
    point_ = l.point;
    if (l.gainsSet) setGains(l.gains[0], l.gains[1], l.gains[2]);
    if (ModelVexlor* model = ModelVexlor::current()) model->updateWhiteUndo(snapshot);
    redraw();
}

void PartVexlorWhite::showLoaded(const Loaded& l, DevelopParams* snapshot) {
    if (UiThreadCalls::isUiThread()) {
        show(l, snapshot);
        return;
    }
    // Off the user-interface thread, the snapshot is copied into shared ownership so the
    // handed-over call uses its own copy rather than the caller's snapshot. The Loaded value is
    // captured by value.
    std::shared_ptr<DevelopParams> copy;
    if (snapshot) {
        copy = std::make_shared<DevelopParams>();
        copy->copyDataFrom(*snapshot);
    }
    handOff_.hand([this, l, copy] { show(l, copy.get()); });
}

void PartVexlorWhite::syncFromEngine(RawDevelopContext* binding) {
    // Unbinding goes through the hand-off, so context_ is only cleared on the user-interface
    // thread.
    if (!binding) {
        handOff_.hand([this] {
            context_ = nullptr;
            redraw();
        });
        return;
    }
    ThreadPreview* worker = ThreadPreview::instance();
    DevelopParams* snapshot = worker ? worker->readSnapshot() : nullptr;
    // Activity comes from the binding's current white-balance mode, with no snapshot passed for
    // the activity check.
    showLoaded(load(binding, snapshot, binding->currentParams().whiteBalanceMode != 0, nullptr), snapshot);
}

void PartVexlorWhite::syncFromSnapshot(DevelopParams* snapshot) {
    RawDevelopContext* binding = context_;
    // Needs a binding from an earlier syncFromEngine; without one, or without a snapshot, nothing
    // happens.
    if (!snapshot || !binding) return;
    showLoaded(load(binding, snapshot, snapshot->whiteBalanceMode != 0, snapshot), snapshot);
}

void PartVexlorWhite::draw(framework::GC& gc) {
    if (!view_) throw -1;
    const framework::Rectangle area(0, 0, size_.x, size_.y);
    if (area.width() <= 0 || area.height() <= 0) return;
    // The control renders into an offscreen surface and then copies it with equal source and
    // target rectangles, so the copy is 1:1.
    framework::Ref<toolkit::WinOffscreenSurface> surface(toolkit::createOffscreenSurface(gc, area));
    framework::Ref<framework::GC> offscreen(surface->graphicsContext());
    render(*offscreen);
    toolkit::stretchSurface(*offscreen, area, gc, area);
}

void PartVexlorWhite::render(framework::GC& gc) {
    ModelVexlor* model = requireModel();
    const int w = size_.x, h = size_.y;
    const framework::Point c = centre_;
    framework::GC::SaveScope saved(gc);
    framework::selectWindowFont(gc, model->window());
    gc.setBackground(framework::Colour(view_->resolvedColour()));
    gc.setRasterMode(framework::GC::kCopy);
    gc.eraseRect(gc.clipBounds());
    gc.setForeground(framework::Colour::black);
    gc.setLineSize(framework::Point(1, 1));

    // The 136-pixel square, from c - 67 to c + 68, frames a circle just outside the 66-pixel
    // radius.
    gc.frameEllipse(framework::Rectangle(c.x - 67, c.y - 67, c.x + 68, c.y + 68));
    for (int i = 0; i < 3; ++i) {
        const Axis& axis = axes_[i];
        gc.moveTo(c);
        gc.lineTo(axis.end);
        const int lx = axis.anchor.x + kLetterOffsets[i][0], ly = axis.anchor.y + kLetterOffsets[i][1];
        axisLabels_[i].drawFitted(gc, framework::Rectangle(lx, ly, lx + 9, ly + 11));
        for (const auto& tick : axis.ticks) {
            gc.moveTo(tick[0]);
            gc.lineTo(tick[1]);
        }
    }
    // point_ already has y pointing down, so it is added to the centre without the flip that the
    // axes needed.
    gc.fillRect(framework::Rectangle(c.x + point_.x - 2, c.y + point_.y - 2, c.x + point_.x + 2, c.y + point_.y + 2));

    captionLabel_.drawFitted(gc, framework::Rectangle(w - 160, 14 - h, w, h));
    toolkit::TextLabel value;
    for (int i = 0; i < 3; ++i) {
        // The three gain columns start 50 pixels apart. For w = 300 they are at 160, 210 and 260,
        // and the last value box is cut at w, giving 270 to 300.
        const int x = w - 140 + 50 * i;
        gainLabels_[i].drawFitted(gc, framework::Rectangle(x, h - 11, x + 14, h));
        formatGain(value, gains_[i]);
        value.drawFitted(gc, framework::Rectangle(x + 10, h - 11, x + 50 < w ? x + 50 : w, h));
    }
}

}  // namespace converter::views
