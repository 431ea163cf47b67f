// The manual tone-curve editor of the settings panel: a 155 x 155 curve area
// with a dotted quarter grid, grey wedges along its left and bottom edges,
// the spline through at most seven control points and a vertical marker at
// the level of the preview pixel under the pointer.  The user adds, selects,
// drags and removes points with the mouse (ToneController); at the end of an
// edit the points become the binding's manual-curve table and point list, the
// tone stage is marked as changed when they differ and a new preview is asked
// for.
//
// Coordinates: a point's x is its column in the curve area (0 at the left),
// its y its row (0 at the top: the highest output).  The binding keeps points
// in 16.16 units (65,536 = full scale) with y from the bottom.
//
// Life cycle: made by the tone view, then `initialise` (controller, wedges)
// and a first layout, which sets the identity curve's two end points.  The
// part stays inert until setEditable or a sync makes it editable or shown.
// `syncFromEngine` binds it to the binding, until the next call.
//
// Threads: input, drawing and the edits on the user-interface thread.  The
// workers' syncs and the editor half of normalizeEnginePoints come through
// the user-interface hand-off; the binding's point list is rewritten by
// normalizeEnginePoints on the calling thread.
#pragma once

#include <atomic>
#include <cstdint>
#include <memory>
#include <vector>

#include "Controller.h"
#include "ControllerHolder.h"
#include "Image.h"
#include "Key.h"
#include "Rectangle.h"
#include "Ref.h"
#include "SettingsPart.h"
#include "UiHandOff.h"
#include "core/settings/ToneCurve.h"
#include "core/viewapi/PartVexlorTone.h"

namespace converter {
struct CurvePoint;
}

namespace converter::views {

// One control point: four 32-bit integers in this order.
struct TonePoint {
    std::int32_t selected;  // 1 while selected
    std::int32_t deleted;   // 1 while marked for removal (not drawn, not in any curve)
    std::int32_t x;         // column, 0 .. 155
    std::int32_t y;         // row, 0 (top) .. 155 (bottom)
};

class PartVexlorTone;

// The editor's input: a press inside the curve area starts an edit, moves
// with the button down drag the selected points, the first pointer event
// after the release (or the pointer leaving) commits it.  Keys are ignored.
class ToneController : public framework::Controller {
public:
    explicit ToneController(PartVexlorTone* part);

    void mouseDown(framework::Point p) override;
    void rightMouseDown(framework::Point p) override { framework::Controller::rightMouseDown(p); }
    void mouseMove(framework::Point p) override;
    void mouseExit(framework::Point p) override;
    void keyDown(int) override {}

    PartVexlorTone* part() const { return part_; }
    bool pressed() const { return pressed_ != 0; }

private:
    PartVexlorTone* part_;  // not counted: the part holds the controller
    std::uint8_t pressed_ = 0;
};

class PartVexlorTone : public framework::ControllerHolder,
                       public converter::PartVexlorTone,
                       public SettingsPart {
public:
    static const framework::Key self;  // "PartVexlorTone::self"

    static constexpr int kSide = 155;       // the curve area's width and height
    static constexpr int kMaxPoints = 7;
    static constexpr int kLeftWedge = 156;  // bitmap ids
    static constexpr int kBottomWedge = 157;
    static constexpr std::int32_t kFullScale = 65536;

    PartVexlorTone();
    ~PartVexlorTone() override;

    // Keeps the owner (not counted), installs the controller, loads the two
    // wedges (a missing one throws -1) and places the curve area right of
    // the left wedge.  The part is left neither editable nor shown.
    void initialise(framework::Object* owner);
    void setBackgroundColour(std::uint32_t colour) { frameColour_ = colour; }
    // The hand-off the workers' calls go through (the part's own until set).
    void setHandOff(const UiHandOff& handOff) { handOff_ = handOff; }

    // editable: points can be edited and the marker and levels are live;
    // the curve is shown when editable or manual.  Redraws the curve area.
    void setEditable(bool editable, bool manual) override;

    // ---- the settings-part protocol ----
    // Binds the binding (`context`, null: only a redraw); with `reapply` the
    // editor's curve is applied again, else the editor loads the binding's
    // current mode and points.
    void syncFromEngine(RawDevelopContext* context, bool reapply);
    void syncFromEngine(RawDevelopContext* context) override { syncFromEngine(context, false); }
    void syncFromEngine() override;
    // The mode from `snapshot`, the points from the bound binding.
    void syncFromSnapshot(DevelopParams* snapshot) override;
    // The points into the binding: its list rewritten, the tone stage marked
    // when they differ from the last applied ones, a new preview asked for.
    void applyCurve();
    void apply() override { applyCurve(); }
    // The editor's activation: editable when `flag` and custom settings are
    // chosen (SettingsPart::activeFor); the curve stays shown as it was.
    void setActive(bool flag, DevelopParams* snapshot) override {
        setEditable(activeFor(flag, snapshot, context()), shown());
    }
    bool isActive() const override { return editable(); }
    // Quantises the binding's points to the editor's grid (clamped to the
    // area, sorted by x, at least the two end points): the binding's list is
    // rewritten here, the editor follows through the hand-off.  Does not
    // bind `context`.
    void normalizeEnginePoints(RawDevelopContext* context) override;

    // The luminance 0..255 of (r, g, b) with the marker at its column, or -1
    // (marker left) when not editable.
    int showLevelMarker(int red, int green, int blue);
    // No marker; redraws the part.
    void clearMarker();
    // Presses at the marker's point of the curve and moves the pointer onto
    // it: true when editable, a marker is shown and fewer than 7 points exist.
    bool addPointAtMarker();
    // The levels 0..255 under the pointer, -1 when it is not over the area.
    void levels(int* input, int* output) const;

    // Binds the binding's 65,536-entry table and rebuilds it.
    void setLookupTable(std::uint16_t* table);
    int pointCount() const { return static_cast<int>(points_.size()); }
    void clearPoints() { points_.clear(); }
    // Appends the unselected point of engine point (X, Y) of full scale
    // `range`, held inside the area.
    void addPoint(std::int32_t x, std::int32_t y, std::int32_t range);
    // Point i in units of `range` (y from the bottom).
    CurvePoint pointInUnits(int index, std::int32_t range) const;

    // The area, from the given rectangle's origin, at most 155 x 155; a new
    // size (with `final`) makes a new display curve through the two end
    // points of the identity curve.
    void layout(const framework::Rectangle& rect, int final) override;
    void rebuildDisplayCurve();
    // The curve's row at column c, 0 .. 154.
    int displayRow(int column) const;
    void rebuildLookupTable();

    // 2 on point *index, 1 on or near the curve, 0 elsewhere.
    int hitTest(framework::Point p, int* index) const;
    void pressAt(bool shift, bool control, framework::Point p);
    void removeNearestInterior(int x);
    void sortPoints();
    void dragTo(bool shift, framework::Point p);
    void markCollisions();
    int previousUnselected(int index) const;
    int nextUnselected(int index) const;
    // Removes the marked points, rebuilds the table and applies the curve.
    void commitPoints();
    void trackLevels(framework::Point p);

    void draw(framework::GC& gc) override;
    bool drawBackground(framework::GC&) override { return false; }
    void drawCurveArea(framework::GC& gc);
    void* lookup(const framework::Key& key) override;

    // State, for the tone view and the tests.
    const std::vector<TonePoint>& points() const { return points_; }
    std::vector<TonePoint>& pointsForEdit() { return points_; }
    const framework::Rectangle& curveArea() const { return curveArea_; }
    framework::Point anchor() const { return anchor_; }
    bool editable() const { return editable_ != 0; }
    bool shown() const { return shown_ != 0; }
    int marker() const { return marker_; }
    int appliedCount() const { return appliedCount_; }
    RawDevelopContext* context() const { return context_.load(); }
    std::uint16_t* lookupTable() const { return lookupTable_; }
    framework::Object* owner() const { return owner_; }
    ToneController* toneController() const;

    // The editor's points for a binding's list: converted to the area's grid,
    // held inside it, sorted by x; fewer than two give the identity's two
    // end points.
    static std::vector<TonePoint> editorPoints(const std::vector<CurvePoint>& engine);

private:
    // The binding's table bound, its points loaded (`loaded`), both curves
    // rebuilt.
    void loadPoints(RawDevelopContext* context, const std::vector<TonePoint>& loaded);
    void unselectAll();
    void removeDeleted();
    void redrawArea();
    void redrawAll();

    framework::Object* owner_ = nullptr;
    framework::Ref<framework::Image> leftWedge_;
    framework::Ref<framework::Image> bottomWedge_;
    CurveFrame displayFrame_{0.0, 0.0, 0, 0};
    std::unique_ptr<ToneCurve> displayCurve_;
    std::vector<TonePoint> points_;
    std::int32_t editable_ = 1;
    std::int32_t shown_ = 0;
    std::uint16_t* lookupTable_ = nullptr;
    framework::Point anchor_;
    std::uint32_t frameColour_ = 0xC0C0C0;
    framework::Rectangle layoutRect_;
    std::int32_t appliedCount_ = 0;
    std::int32_t marker_ = -1;
    std::int32_t inputLevel_ = -1;
    std::int32_t outputLevel_ = -1;
    std::atomic<RawDevelopContext*> context_{nullptr};  // written on the user-interface thread
    framework::Rectangle curveArea_{14, 3, 14 + kSide, 3 + kSide};
    // The last press found neither a point nor the curve: drags move nothing.
    bool pressMissed_ = false;
    UiHandOff handOff_;
    // Work handed over checks it is still there (user-interface thread).
    std::shared_ptr<int> alive_ = std::make_shared<int>(0);
};

}  // namespace converter::views
