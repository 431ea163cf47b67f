/*
 * Implements the tone-curve editor: a `kSide`-square grid of points, each with selected and
 * deleted flags, edited with the mouse through `ToneController`, drawn as a spline and turned into
 * engine units (`kFullScale`) for a lookup table and for the binding's curve list. Engine points
 * come in through `editorPoints` and `loadPoints`, which rebuild the display curve and the lookup
 * table. Edits run `pressAt`, then `dragTo`, then `commitPoints`, which drops deleted points,
 * rebuilds the table and calls `applyCurve` to write the binding and ask for a preview. Syncs
 * called on other threads hand their work to the user-interface thread through `handOff_`, guarded
 * by a weak copy of `alive_`. `initialise` must run before any event, because it places the curve
 * area.
 */
#include "PartVexlorTone.h"

#include <windows.h>

#include <algorithm>
#include <cmath>
#include <new>

#include "Colour.h"
#include "Container.h"
#include "Event.h"
#include "GC.h"
#include "PartVexlorHist.h"
#include "WinImage.h"
#include "WinOffscreenSurface.h"
#include "core/binding/RawDevelopContext.h"
#include "core/model/ModelVexlor.h"
#include "core/workers/ThreadPreview.h"

namespace converter::views {

namespace {

constexpr char kSelfText[] = "PartVexlorTone::self";
constexpr std::uint32_t kWhite = 0xFFFFFF;
constexpr std::uint32_t kBlack = 0x000000;
constexpr int kSide = PartVexlorTone::kSide;

// v plus one half, truncated (v is never negative here).
std::int32_t roundHalfUp(double v) { return static_cast<std::int32_t>(v + 0.5); }

// A NaN fails `v > low` and so becomes `low`.
double clampDouble(double v, double low, double high) {
    if (!(v > low)) return low;  // also what is no number
    return v > high ? high : v;
}

// The engine point (X, Y) of full scale `range` on the area's grid, held
// inside the area.
TonePoint gridPoint(std::int32_t x, std::int32_t y, std::int32_t range) {
    // A range of zero or less counts as 1 to avoid dividing by zero.
    const double r = range > 0 ? static_cast<double>(range) : 1.0;
    const double gx = clampDouble(static_cast<double>(x) * kSide / r, 0.0, kSide);
    const double gy = clampDouble(static_cast<double>(y) * kSide / r, 0.0, kSide);
    // Rows count down from the top, so Y is flipped: engine (0, 0) becomes (0, kSide) and (range,
    // range) becomes (kSide, 0).
    return TonePoint{0, 0, std::min(roundHalfUp(gx), kSide), kSide - std::min(roundHalfUp(gy), kSide)};
}

void fillPixel(framework::GC& gc, int x, int y) { gc.fillRect(framework::Rectangle(x, y, x + 1, y + 1)); }

}  // namespace

const framework::Key PartVexlorTone::self(kSelfText);

// ---- the controller ----

ToneController::ToneController(PartVexlorTone* part) : part_(part) {}

// Presses outside the curve square are ignored; `pressed_` marks that the moves that follow are a
// drag.
void ToneController::mouseDown(framework::Point p) {
    if (!part_->editable()) return;
    const framework::Rectangle& area = part_->curveArea();
    const framework::Point q(p.x - area.left, p.y - area.top);
    if (q.x < 0 || q.x >= kSide || q.y < 0 || q.y >= kSide) return;
    framework::Event* e = event();
    part_->pressAt(e && e->shift(), e && e->control(), q);
    pressed_ = 1;
}

void ToneController::mouseMove(framework::Point p) {
    if (!part_->editable()) return;
    const framework::Rectangle& area = part_->curveArea();
    const framework::Point q(p.x - area.left, p.y - area.top);
    // Inside the area the level marker is dropped.
    if (q.x >= 0 && q.x < kSide && q.y >= 0 && q.y < kSide) part_->clearMarker();
    if (pressed_) {
        framework::Event* e = event();
        // No release handler is shown here: a move without the left button ends the drag and
        // commits it.
        if (e && e->leftButton()) {
            part_->dragTo(e->shift() != 0, q);
        } else {
            pressed_ = 0;
            part_->commitPoints();
        }
    }
    // Runs for every move, in or out of the area, so the readout turns to -1 outside.
    part_->trackLevels(q);
}

void ToneController::mouseExit(framework::Point) {
    if (!part_->editable()) return;
    part_->clearMarker();
    // Leaving the part mid-drag commits what has been dragged.
    if (pressed_) {
        pressed_ = 0;
        part_->commitPoints();
    }
}

// ---- the part ----

PartVexlorTone::PartVexlorTone() = default;

PartVexlorTone::~PartVexlorTone() = default;

ToneController* PartVexlorTone::toneController() const { return dynamic_cast<ToneController*>(controller()); }

// Throws -1 on any failure. The `Ref` releases the controller if a later step throws, and the
// event is attached before the controller is installed.
void PartVexlorTone::initialise(framework::Object* owner) {
    owner_ = owner;
    auto* controller = new (std::nothrow) ToneController(this);
    if (!controller) throw -1;
    framework::Ref<ToneController> held(controller);
    auto* event = new (std::nothrow) framework::Event(this);
    if (!event) throw -1;
    controller->setEvent(event);
    setController(controller);
    clearMarker();
    setEditable(false, false);
    try {
        leftWedge_ = framework::Ref<framework::Image>(framework::loadImageResource(MAKEINTRESOURCEA(kLeftWedge)));
        bottomWedge_ = framework::Ref<framework::Image>(framework::loadImageResource(MAKEINTRESOURCEA(kBottomWedge)));
    } catch (...) {
        throw -1;
    }
    inputLevel_ = outputLevel_ = -1;
    const int left = leftWedge_->extent().x + 3;
    // The curve square sits 3 pixels right of the left wedge and 3 pixels down.
    curveArea_ = framework::Rectangle(left, 3, left + kSide, 3 + kSide);
}

void PartVexlorTone::setEditable(bool editable, bool manual) {
    editable_ = editable ? 1 : 0;
    // The curve is drawn when it is editable or `manual` is set.
    shown_ = editable || manual ? 1 : 0;
    redrawArea();
}

void PartVexlorTone::redrawArea() { invalidateRect(curveArea_); }

void PartVexlorTone::redrawAll() { invalidateRect(bounds()); }

// ---- the protocol ----

std::vector<TonePoint> PartVexlorTone::editorPoints(const std::vector<CurvePoint>& engine) {
    std::vector<TonePoint> points;
    for (const CurvePoint& p : engine) points.push_back(gridPoint(p.x, p.y, kFullScale));
    // Sorted as the editor sorts: equal columns keep their order.
    std::stable_sort(points.begin(), points.end(), [](const TonePoint& a, const TonePoint& b) { return a.x < b.x; });
    // Fewer than two engine points give the default diagonal, from bottom-left to top-right.
    if (points.size() < 2) points = {TonePoint{0, 0, 0, kSide}, TonePoint{0, 0, kSide, 0}};
    return points;
}

void PartVexlorTone::loadPoints(RawDevelopContext* context, const std::vector<TonePoint>& loaded) {
    std::vector<std::uint16_t>& tables = context->userCurveTablesForEdit();
    // A buffer shorter than `kFullScale` gives no lookup table, and `rebuildLookupTable` then does
    // nothing.
    setLookupTable(tables.size() >= static_cast<std::size_t>(kFullScale) ? tables.data() : nullptr);
    points_ = loaded;
    rebuildDisplayCurve();
    rebuildLookupTable();
}

void PartVexlorTone::syncFromEngine() { syncFromEngine(RawDevelopContext::instance(), false); }

namespace {

// The calling thread's snapshot, copied (null without one).
std::shared_ptr<DevelopParams> copyOfOwnSnapshot() {
    ThreadPreview* worker = ThreadPreview::instance();
    DevelopParams* own = worker ? worker->readSnapshot() : nullptr;
    if (!own) return nullptr;
    auto copy = std::make_shared<DevelopParams>();
    copy->copyDataFrom(*own);
    return copy;
}

}  // namespace

void PartVexlorTone::syncFromEngine(RawDevelopContext* context, bool reapply) {
    std::weak_ptr<int> alive = alive_;
    // Without a binding, or when reapplying, only the binding is stored (and the current curve
    // applied); the points are not reloaded.
    if (!context || reapply) {
        handOff_.hand([this, alive, context, reapply] {
            // The weak copy expires when the part's `alive_` goes, so a late task touches nothing.
            if (alive.expired()) return;
            context_.store(context);
            if (context && reapply) applyCurve();
            redrawAll();
        });
        return;
    }
    // What the editor loads is read here, on the caller's thread.
    const DevelopParams& current = context->currentParams();
    const bool editable = current.customSettings && current.toneMode == 2;
    const std::vector<TonePoint> loaded = editorPoints(context->curvePoints());
    std::shared_ptr<DevelopParams> seen = copyOfOwnSnapshot();
    handOff_.hand([this, alive, context, editable, loaded, seen] {
        if (alive.expired()) return;
        context_.store(context);
        editable_ = editable ? 1 : 0;
        loadPoints(context, loaded);
        if (ModelVexlor* model = ModelVexlor::current()) model->updateToneUndo(seen.get());
        redrawAll();
    });
}

void PartVexlorTone::syncFromSnapshot(DevelopParams* snapshot) {
    RawDevelopContext* context = context_.load();
    // Returns until an engine sync's task has stored a binding.
    if (!snapshot || !context) return;
    // What the part reads is taken now: the caller's snapshot is its own to
    // change once this returns.
    auto seen = std::make_shared<DevelopParams>();
    seen->copyDataFrom(*snapshot);
    const std::vector<TonePoint> loaded = editorPoints(context->curvePoints());
    std::weak_ptr<int> alive = alive_;
    handOff_.hand([this, alive, context, seen, loaded] {
        if (alive.expired()) return;
        editable_ = seen->toneMode == 2 && seen->customSettings ? 1 : 0;
        loadPoints(context, loaded);
        if (ModelVexlor* model = ModelVexlor::current()) model->updateToneUndo(seen.get());
        redrawAll();
    });
}

// Round-trips the binding's points through the grid, so they become the grid's quantised values
// with Y flipped back up; the editor is then loaded with the same points.
void PartVexlorTone::normalizeEnginePoints(RawDevelopContext* context) {
    if (!context) return;
    // The binding's half, here: its list becomes the editor's grid points.
    const std::vector<TonePoint> loaded = editorPoints(context->curvePoints());
    context->clearCurvePoints();
    for (const TonePoint& p : loaded) {
        const double x = static_cast<double>(p.x) * kFullScale / kSide;
        const double y = static_cast<double>(kSide - p.y) * kFullScale / kSide;
        context->addCurvePoint(roundHalfUp(x), roundHalfUp(y));
    }
    // The editor's half on the user-interface thread.
    std::weak_ptr<int> alive = alive_;
    handOff_.hand([this, alive, context, loaded] {
        if (alive.expired()) return;
        loadPoints(context, loaded);
    });
}

// A change is a different point count or any point that differs from the binding's list or is
// missing from it. Only a change sets `reapplySettings` and updates Undo, but the list is always
// rewritten and a preview always requested. `appliedCount_` moves only when the count changes.
void PartVexlorTone::applyCurve() {
    RawDevelopContext* context = context_.load();
    if (!context) return;
    ThreadPreview* worker = ThreadPreview::instance();
    DevelopParams* snapshot = worker ? worker->readSnapshot() : nullptr;
    bool changed = false;
    const int count = pointCount();
    if (count != appliedCount_) {
        appliedCount_ = count;
        changed = true;
    } else {
        for (int i = 0; i < count && !changed; ++i) {
            CurvePoint engine{};
            const CurvePoint mine = pointInUnits(i, kFullScale);
            changed = !context->curvePointAt(static_cast<unsigned>(i), &engine) || engine.x != mine.x ||
                      engine.y != mine.y;
        }
    }
    if (changed && snapshot) snapshot->reapplySettings = 1;
    context->clearCurvePoints();
    for (int i = 0; i < count; ++i) {
        const CurvePoint p = pointInUnits(i, kFullScale);
        context->addCurvePoint(p.x, p.y);
    }
    if (worker && snapshot) worker->requestPreview(snapshot);
    if (changed)
        if (ModelVexlor* model = ModelVexlor::current()) model->updateToneUndo(snapshot);
}

// ---- marker and levels ----

int PartVexlorTone::showLevelMarker(int red, int green, int blue) {
    if (!editable_) return -1;
    const int y = PartVexlorHist::luminance(red, green, blue);
    // Maps a luminance to a column. Example: luminance 128 gives 154 * 128 / 256 = 77. Returns -1
    // when not editable.
    marker_ = (154 * y) / 256;
    redrawArea();
    return y;
}

void PartVexlorTone::clearMarker() {
    marker_ = -1;
    redrawAll();
}

bool PartVexlorTone::addPointAtMarker() {
    // Without a marker there is no level to add a point at (a column of -1
    // would put a point outside the area).
    if (!editable_ || pointCount() >= kMaxPoints || marker_ < 0) return false;
    const framework::Point p(marker_, displayRow(marker_));
    // Pressing at the curve's row in the marker column acts as a click on the curve. It adds a
    // point, or selects one if a point is already within the hit area.
    pressAt(false, false, p);
    if (framework::Container* c = container()) {
        const framework::Point o = c->origin();
        // Moves the system cursor onto the new point, offset by the container's origin.
        SetCursorPos(o.x + curveArea_.left + p.x, o.y + curveArea_.top + p.y);
    }
    return true;
}

void PartVexlorTone::levels(int* input, int* output) const {
    if (input) *input = inputLevel_;
    if (output) *output = outputLevel_;
}

void PartVexlorTone::trackLevels(framework::Point p) {
    // Bounds here include `kSide`, so the far edge gives 255. Example: `p.x` = kSide gives 255,
    // and `p.y` = 0 gives output 255.
    if (p.x >= 0 && p.x <= kSide && p.y >= 0 && p.y <= kSide) {
        inputLevel_ = (255 * p.x) / kSide;
        outputLevel_ = (255 * (kSide - p.y)) / kSide;
    } else {
        inputLevel_ = outputLevel_ = -1;
    }
    redrawArea();
}

// ---- points and curves ----

void PartVexlorTone::setLookupTable(std::uint16_t* table) {
    lookupTable_ = table;
    rebuildLookupTable();
    redrawArea();
}

void PartVexlorTone::addPoint(std::int32_t x, std::int32_t y, std::int32_t range) {
    // The point is appended without sorting or a selection change.
    points_.push_back(gridPoint(x, y, range));
}

CurvePoint PartVexlorTone::pointInUnits(int index, std::int32_t range) const {
    // `at` throws `std::out_of_range` for an index outside the list. Y is flipped back so that up
    // means larger.
    const TonePoint& p = points_.at(static_cast<std::size_t>(index));
    return CurvePoint{roundHalfUp(static_cast<double>(p.x) * range / kSide),
                      roundHalfUp(static_cast<double>(kSide - p.y) * range / kSide)};
}

void PartVexlorTone::layout(const framework::Rectangle& rect, int final) {
    const framework::Rectangle r(rect.left, rect.top, rect.left + std::min(rect.width(), kSide),
                                 rect.top + std::min(rect.height(), kSide));
    // Only a final layout with new bounds rebuilds. That discards all edited points and puts back
    // the two corners of the capped rectangle.
    if (!final || r == layoutRect_) return;
    layoutRect_ = r;
    displayCurve_.reset();
    displayFrame_ = CurveFrame{0.0, static_cast<double>(r.height()), r.width(), r.height()};
    displayCurve_ = std::make_unique<ToneCurve>(displayFrame_, ToneCurve::kSpline);
    points_.clear();
    points_.push_back(TonePoint{0, 0, 0, r.height()});
    points_.push_back(TonePoint{0, 0, r.width(), 0});
    rebuildDisplayCurve();
}

void PartVexlorTone::rebuildDisplayCurve() {
    if (displayCurve_) {
        displayCurve_->clear();
        for (const TonePoint& p : points_)
            if (!p.deleted) displayCurve_->addPoint(p.x, p.y);
    }
    redrawArea();
}

int PartVexlorTone::displayRow(int column) const {
    if (!displayCurve_ || displayFrame_.height <= 0) return kSide - 1;
    // The curve's value counts rows from the bottom of the frame.
    return std::clamp(displayFrame_.height - 1 - displayCurve_->valueAt(column), 0, kSide - 1);
}

void PartVexlorTone::rebuildLookupTable() {
    if (!lookupTable_) return;
    const CurveFrame frame{0.0, static_cast<double>(kFullScale), kFullScale, kFullScale};
    ToneCurve curve(frame, ToneCurve::kSpline);
    for (const TonePoint& p : points_)
        if (!p.deleted)
            curve.addPoint(roundHalfUp(static_cast<double>(p.x) * kFullScale / kSide),
                           roundHalfUp(static_cast<double>(p.y) * kFullScale / kSide));
    // The first build seeds `appliedCount_`, so the first `applyCurve` compares points instead of
    // seeing a count change.
    if (appliedCount_ == 0) appliedCount_ = curve.pointCount();
    // One entry per engine level, 0 to kFullScale - 1.
    for (std::int32_t i = 0; i < kFullScale; ++i) lookupTable_[i] = static_cast<std::uint16_t>(curve.valueAt(i));
}

int PartVexlorTone::hitTest(framework::Point p, int* index) const {
    for (std::size_t i = 0; i < points_.size(); ++i) {
        const TonePoint& t = points_[i];
        // The hit area around a point is an 8 by 8 box or a column 7 pixels wide and 59 rows tall,
        // so nearby presses above or below still take the point. The first match in list order
        // wins.
        const bool inBox = p.x >= t.x - 4 && p.x < t.x + 4 && p.y >= t.y - 4 && p.y < t.y + 4;
        const bool inColumn = t.x - 4 < p.x && p.x < t.x + 4 && t.y - 30 < p.y && p.y < t.y + 30;
        if (inBox || inColumn) {
            if (index) *index = static_cast<int>(i);
            return 2;
        }
    }
    const int row = displayRow(p.x);
    // 1 means within 29 rows of the curve in that column; 0 means nothing was hit.
    return row - 30 < p.y && p.y < row + 30 ? 1 : 0;
}

void PartVexlorTone::unselectAll() {
    for (TonePoint& p : points_) p.selected = 0;
}

void PartVexlorTone::removeDeleted() {
    // Going backwards keeps the indices still to visit valid after each erase.
    for (std::size_t i = points_.size(); i-- > 0;)
        if (points_[i].deleted) points_.erase(points_.begin() + static_cast<std::ptrdiff_t>(i));
}

void PartVexlorTone::pressAt(bool shift, bool control, framework::Point p) {
    if (!editable_) return;
    int index = 0;
    switch (hitTest(p, &index)) {
        case 2: {
            TonePoint& t = points_[static_cast<std::size_t>(index)];
            // Shift toggles one point. Turning one off returns at once and leaves the drag anchor
            // where it was.
            if (shift) {
                t.selected = t.selected ? 0 : 1;
                if (!t.selected) {
                    pressMissed_ = false;
                    redrawArea();
                    return;
                }
            } else if (control) {
                // The curve needs its two end points: with only those left
                // Control-click removes nothing.
                const bool endPoint = index == 0 || index == pointCount() - 1;
                // Only an end point, when just the two ends are left, is refused; it is then
                // marked as a miss.
                if (endPoint && pointCount() <= 2) {
                    pressMissed_ = true;
                    redrawArea();
                    return;
                }
                unselectAll();
                t.deleted = 1;
                removeDeleted();
                rebuildLookupTable();
            } else if (!t.selected) {
                unselectAll();
                t.selected = 1;
            }
            break;
        }
        case 1: {
            if (!shift) unselectAll();
            // At `kMaxPoints` the nearest interior point gives way first.
            if (pointCount() >= kMaxPoints) removeNearestInterior(p.x);
            // Inserted before the last point so the end point stays last; the sort then moves it
            // to its column.
            points_.insert(points_.end() - 1, TonePoint{1, 0, p.x, p.y});
            sortPoints();
            break;
        }
        default:
            // Away from points and curve: the drag that may follow moves nothing.
            pressMissed_ = true;
            redrawArea();
            return;
    }
    // The anchor is the start of the drag delta.
    pressMissed_ = false;
    anchor_ = p;
    rebuildDisplayCurve();
}

void PartVexlorTone::removeNearestInterior(int x) {
    const int count = pointCount();
    int best = -1;
    int bestDistance = 0;
    // Only interior indices 1 to count - 2 are candidates; a tie keeps the lower index, and with
    // fewer than three points nothing is removed.
    for (int i = 1; i <= count - 2; ++i) {
        const int d = std::abs(points_[static_cast<std::size_t>(i)].x - x);
        if (best < 0 || d < bestDistance) best = i, bestDistance = d;
    }
    if (best >= 0) points_.erase(points_.begin() + best);
}

void PartVexlorTone::sortPoints() {
    const int count = pointCount();
    int gap = 1;
    // A Shell sort with 3h + 1 gaps. Below 18 points it is a plain insertion sort. Example: 90
    // points start from gap 4, rise to 13 (90 / 9 = 10), then sort with gaps 13, 4 and 1.
    if (count >= 18) {
        gap = 4;
        while (gap < count / 9) gap = 3 * gap + 1;
    }
    for (; gap > 0; gap /= 3) {
        for (int i = gap; i < count; ++i) {
            const TonePoint moving = points_[static_cast<std::size_t>(i)];
            int j = i;
            for (; j >= gap && moving.x < points_[static_cast<std::size_t>(j - gap)].x; j -= gap)
                points_[static_cast<std::size_t>(j)] = points_[static_cast<std::size_t>(j - gap)];
            points_[static_cast<std::size_t>(j)] = moving;
        }
    }
}

void PartVexlorTone::dragTo(bool, framework::Point p) {
    if (!editable_ || pressMissed_) return;
    const int count = pointCount();
    if (count < 2) return;
    const int dx = p.x - anchor_.x, dy = p.y - anchor_.y;
    const int last = count - 1;
    // Every selected point moves by the delta since the last move. Interior points are not clamped
    // here; `markCollisions` judges them.
    for (int i = 0; i < count; ++i) {
        TonePoint& t = points_[static_cast<std::size_t>(i)];
        if (!t.selected) continue;
        t.x += dx;
        t.y += dy;
        // End points stay in the square and at least 4 columns from their neighbour, so the curve
        // keeps its span.
        if (i == 0 || i == last) {
            t.x = std::clamp(t.x, 0, kSide);
            t.y = std::clamp(t.y, 0, kSide);
            if (i == 0) t.x = std::min(t.x, points_[1].x - 4);
            else t.x = std::max(t.x, points_[static_cast<std::size_t>(last - 1)].x + 4);
            t.x = std::clamp(t.x, 0, kSide);
        }
    }
    anchor_ = p;
    markCollisions();
    rebuildDisplayCurve();
}

void PartVexlorTone::markCollisions() {
    const int count = pointCount();
    for (int i = 1; i <= count - 2; ++i) {
        TonePoint& t = points_[static_cast<std::size_t>(i)];
        if (!t.selected) continue;
        // A selected interior point that leaves the square vertically, or comes within 4 columns
        // of an unselected neighbour, is marked deleted. The mark clears if it moves back, and
        // only a commit removes it.
        if (t.y < 0 || t.y > kSide) {
            t.deleted = 1;
            continue;
        }
        const int before = points_[static_cast<std::size_t>(previousUnselected(i))].x;
        const int after = points_[static_cast<std::size_t>(nextUnselected(i))].x;
        t.deleted = before + 4 < t.x && t.x < after - 4 ? 0 : 1;
    }
}

// The search skips selected points so a group moves without colliding with itself; it falls back
// to the end points.
int PartVexlorTone::previousUnselected(int index) const {
    for (int k = index - 1; k >= 1; --k)
        if (!points_[static_cast<std::size_t>(k)].selected) return k;
    return 0;
}

int PartVexlorTone::nextUnselected(int index) const {
    const int count = pointCount();
    for (int k = index + 1; k <= count - 2; ++k)
        if (!points_[static_cast<std::size_t>(k)].selected) return k;
    return count - 1;
}

// Order matters: deleted points go first, so the table and the comparison in `applyCurve` see only
// the points that remain.
void PartVexlorTone::commitPoints() {
    removeDeleted();
    rebuildLookupTable();
    applyCurve();
}

// ---- drawing ----

void PartVexlorTone::draw(framework::GC& gc) {
    const framework::Rectangle b = bounds();
    if (b.width() <= 0 || b.height() <= 0) return;
    // Drawn off screen and copied in one step.
    framework::Ref<toolkit::WinOffscreenSurface> surface(toolkit::createOffscreenSurface(gc, b));
    framework::Ref<framework::GC> off(surface->graphicsContext());
    drawCurveArea(*off);
    toolkit::stretchSurface(*off, b, gc, b);
}

void PartVexlorTone::drawCurveArea(framework::GC& gc) {
    const framework::Rectangle b = bounds();
    const framework::Rectangle& a = curveArea_;
    gc.setLineSize(framework::Point(1, 1));
    gc.setForeground(framework::Colour(kWhite));
    gc.fillRect(gc.clipBounds());

    gc.setForeground(framework::Colour(kBlack));
    // A dotted grid at the quarter lines, every second pixel. Example: width 160 gives columns 40,
    // 80 and 120 from the left edge.
    for (int k = 1; k <= 3; ++k) {
        const int column = a.left + ((a.right - a.left) * k >> 2);
        for (int y = a.top; y < a.bottom; y += 2) fillPixel(gc, column, y);
        const int row = a.top + ((a.bottom - a.top) * k >> 2);
        for (int x = a.left; x < a.right; x += 2) fillPixel(gc, x, row);
    }

    if (leftWedge_) gc.drawImage(leftWedge_.get(), framework::Point(0, a.top));
    if (bottomWedge_) gc.drawImage(bottomWedge_.get(), framework::Point(a.left, a.bottom + 3));

    // Frame colour fills the bands between the wedges, the curve square and the bounds.
    const int wedgeRight = leftWedge_ ? leftWedge_->extent().x : a.left - 3;
    gc.setForeground(framework::Colour(frameColour_));
    gc.fillRect(framework::Rectangle(wedgeRight, b.top, a.left, b.bottom));
    gc.fillRect(framework::Rectangle(b.left, a.bottom, b.right, a.bottom + 3));
    gc.fillRect(framework::Rectangle(b.left, a.bottom, a.left, b.bottom));
    gc.fillRect(framework::Rectangle(a.right, b.top, b.right, b.bottom));
    gc.fillRect(framework::Rectangle(b.left, b.top, b.right, a.top));

    gc.setForeground(framework::Colour(kBlack));
    if (shown_) {
        for (int c = 0; c < kSide; ++c) fillPixel(gc, a.left + c, a.top + displayRow(c));
        const int last = pointCount() - 1;
        for (int i = 0; i <= last; ++i) {
            const TonePoint& t = points_[static_cast<std::size_t>(i)];
            if (t.deleted) continue;
            int x = t.x - 2, y = t.y - 2;
            // End-point squares shift inward, and away from the top or bottom rows, so they stay
            // inside the square.
            if (i == 0 || i == last) {
                x += i == 0 ? 2 : -2;
                if (t.y < 2) y += 2;
                else if (t.y > 153) y -= 2;
            }
            const framework::Rectangle square(a.left + x, a.top + y, a.left + x + 4, a.top + y + 4);
            if (t.selected) gc.fillRect(square);
            else gc.frameRect(square);
        }
    }
    // The level marker is drawn as a vertical line through the whole square.
    if (marker_ >= 0) {
        gc.moveTo(framework::Point(a.left + marker_, a.top));
        gc.lineTo(framework::Point(a.left + marker_, a.bottom));
    }
}

void* PartVexlorTone::lookup(const framework::Key& key) {
    // The part's own key gives the part; any other key goes to the controller holder.
    if (key == self) return this;
    return framework::ControllerHolder::lookup(key);
}

}  // namespace converter::views
