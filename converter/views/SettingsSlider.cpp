/*
 * Implements what the settings sliders share. The controller turns presses, drags and exits into
 * trackMouse and apply calls. The slider maps control x to a value snapped to the subclass's
 * steps, clamps values into the limits and redraws. Syncs from other threads go through the
 * slider's UiHandOff, which the destructor releases so that work handed over later never runs on a
 * destroyed slider. Subclasses supply the margin, the steps, the labels, pointer placement, the
 * controller and the syncs on the user-interface thread.
 */
#include "SettingsSlider.h"

#include <memory>
#include <new>

#include "Event.h"
#include "Failure.h"
#include "ViewVexlor.h"
#include "core/workers/UiThreadCalls.h"

namespace converter::views {

namespace {
constexpr std::uint32_t kGrey = 0x808080;
}

// ---- SliderController ----

SliderController::SliderController(SettingsSlider* part) : part_(part) {}

void SliderController::mouseDown(framework::Point p) {
    dragging_ = true;
    Controller::mouseDown(p);
}

void SliderController::mouseMove(framework::Point p) {
    if (part_->isActive()) {
        framework::Event* e = event();
        if (e && e->leftButton()) {
            // The last point is kept on every move with the button down, tracked or not; a drag
            // only begins with mouseDown.
            lastPoint_ = p;
            if (dragging_) part_->trackMouse(p.x);
        } else if (dragging_) {
            dragging_ = false;
            // dragging_ is cleared first, so only the first move without the button after a drag
            // applies.
            part_->apply();
        }
    }
    Controller::mouseMove(p);
}

void SliderController::mouseExit(framework::Point p) {
    if (dragging_ && part_->isActive()) {
        dragging_ = false;
        part_->apply();
    }
    Controller::mouseExit(p);
}

// ---- SettingsSlider ----

SettingsSlider::~SettingsSlider() { handOff_.release(); }

void SettingsSlider::makeWindow(int id, int width, int height, framework::Object* container,
                                framework::WinHwnd* parent) {
    // The size is kept here as well, so trackMouse has a width before layout updates it.
    HWND parentWindow = prepareSized(id, framework::Point(width, height), container, parent);
    width_ = width;
    height_ = height;
    HWND window = CreateWindowExA(WS_EX_TRANSPARENT, "STATIC", "", WS_CHILD, 0, 0, 0, 0, parentWindow,
                                  reinterpret_cast<HMENU>(static_cast<INT_PTR>(id)), GetModuleHandleA(nullptr),
                                  nullptr);
    // A failed native window aborts creation with -1.
    if (!window) throw -1;
    adopt(window);
}

void SettingsSlider::attach(ViewVexlor* view) {
    view_ = view;
    pointerIcon_ = framework::WinIcon::load(MAKEINTRESOURCEA(kPointerIcon));
    SliderController* controller = makeController();
    if (!controller) throw -1;
    controller_ = controller;
    // The controller's event is what lets mouseMove read the button state through event().
    auto* event = new (std::nothrow) framework::Event(this);
    if (!event) throw -1;
    controller->setEvent(event);
    active_ = false;
}

void SettingsSlider::setRange(int value, int minimum, int maximum) {
    minimum_ = minimum;
    maximum_ = maximum;
    formatLabels();
    if (value == 0) {
        shownValue_ = (maximum - minimum) / 2;
    } else {
        shownValue_ = value;
        if (shownValue_ > maximum) shownValue_ = maximum;
        if (shownValue_ < minimum) shownValue_ = minimum;
    }
    placePointer();
    redraw();
}

void SettingsSlider::trackMouse(int x) {
    const int m = margin();
    const int w = width_;
    // The scale has no length: the value stays.
    if (w <= 2 * m) return;
    if (x < m) x = m;
    if (x >= w - m) x = w - m;
    // Linear map with integer division: with M 10, width 210 and limits 2000 and 12000, x 110
    // gives 2000 + 10000 * 100 / 200 = 7000. The end steps are given a gap of 100 beyond them.
    const int v = minimum_ + (maximum_ - minimum_) * (x - m) / (w - 2 * m);
    const int n = stepCount_;
    for (int i = n - 1; i >= 0; --i) {
        const int h = stepValue(i);
        const int next = i < n - 1 ? stepValue(i + 1) : h + 100;
        const int previous = i > 0 ? stepValue(i - 1) : h - 100;
        // The bounds are strict: with steps 6500, 7000 and 7500, values 6901 to 7099 snap to 7000.
        // Without a match shownValue_ stays as it was, so v itself is never shown.
        if (v < h + (next - h) / 5 && v > h - (h - previous) / 5) {
            shownValue_ = h;
            break;
        }
    }
    // setRange re-clamps the shown value into the limits and places the pointer.
    setRange(shownValue_, minimum_, maximum_);
    redraw();
}

int SettingsSlider::nearestStep() const {
    int best = -1;
    long bestDistance = 0;
    // Walking down with <= lets an equal distance replace the best, so the lower index wins: steps
    // 10 and 20 with a shown value of 15 give index 0.
    for (int i = stepCount_ - 1; i >= 0; --i) {
        long d = static_cast<long>(shownValue_) - stepValue(i);
        if (d < 0) d = -d;
        if (best < 0 || d <= bestDistance) {
            best = i;
            bestDistance = d;
        }
    }
    return best;
}

void SettingsSlider::layout(const framework::Rectangle& rect, int final) {
    ControlItem::layout(rect, final);
    // Width and height follow the rectangle only when the low byte of final is set.
    if (final & 0xFF) {
        width_ = rect.width();
        height_ = rect.height();
        placePointer();
    }
}

void* SettingsSlider::lookup(const framework::Key& key) {
    if (key == framework::VisualComponent::waitingController) return controller_.get();
    if (key == ownKey()) return this;
    return ControlItem::lookup(key);
}

void SettingsSlider::setActive(bool flag, DevelopParams* snapshot) {
    // Without a snapshot, the binding last stored in context_ decides.
    active_ = activeFor(flag, snapshot, context_);
}

void SettingsSlider::syncFromEngine(RawDevelopContext* binding) {
    if (UiThreadCalls::isUiThread()) {
        syncEngineHere(binding);
        return;
    }
    // Off the user-interface thread the binding pointer is handed over as it is, not copied.
    handOff_.hand([this, binding] { syncEngineHere(binding); });
}

void SettingsSlider::syncFromSnapshot(DevelopParams* snapshot) {
    if (!snapshot) return;
    if (UiThreadCalls::isUiThread()) {
        syncSnapshotHere(snapshot);
        return;
    }
    // The worker goes on with its snapshot: the part reads a copy.
    auto copy = std::make_shared<DevelopParams>();
    // A shared pointer captured by the work owns the copy, so the copy lives as long as the handed
    // work.
    copy->copyDataFrom(*snapshot);
    handOff_.hand([this, copy] { syncSnapshotHere(copy.get()); });
}

void SettingsSlider::redraw() {
    // Nothing is invalidated while the slider has no container.
    if (container()) invalidateRect(bounds());
}

std::uint32_t SettingsSlider::groundColour() const { return view_ ? view_->resolvedColour() : kGrey; }

void SettingsSlider::drawPointer(framework::GC& gc, int x, int y) {
    if (pointerIcon_) pointerIcon_->draw(&gc, framework::Rectangle(x, y, x + kPointerWidth, y + kPointerHeight), 0);
}

}  // namespace converter::views
