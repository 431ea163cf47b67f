// The tone-curve editor: the identity after the first layout, adding,
// selecting, dragging and removing points through the controller with
// scripted buttons and keys, what reaches the binding at the end of an edit,
// the level marker and read-outs, the drawing, and the binding's point lists
// a settings file can leave (empty, out of range, unsorted).  The bench's
// worker never runs: its snapshot is its request.
#include <gtest/gtest.h>
#include <windows.h>

#include <algorithm>
#include <vector>

#include "RawDevelopContext.h"
#include "ScriptedInput.h"
#include "ThreadPreview.h"
#include "ViewsFixture.h"
#include "views/PartVexlorTone.h"

namespace converter::views::test {
namespace {

using frameworktest::DibCanvas;

// Offsets that press, move and release add to turn curve-area coordinates into part coordinates;
// they match the origin of the curve area that the first test expects.
constexpr int kLeft = 14, kTop = 3;  // the curve area in the part
// Background colour set on the part; the drawing test expects it in the strips and the square
// around the curve area and the wedges.
constexpr std::uint32_t kFrame = 0x123456;

// Point pair with equality and a stream operator, so EXPECT_EQ can compare vectors of them and
// print both sides on failure.
struct XY {
    int x, y;
    bool operator==(const XY& o) const { return x == o.x && y == o.y; }
};
std::ostream& operator<<(std::ostream& os, const XY& p) { return os << "(" << p.x << ", " << p.y << ")"; }

class ToneEditor : public ViewsTest {
public:
    // Lays the part out at 175 x 175, the size of the canvas the container measures with, then
    // attaches it as the model's tone view.
    ToneEditor() : desktop(frameworktest::installTestDesktop()), part(new PartVexlorTone) {
        part->setContainer(&place);
        part->initialise(nullptr);
        part->setBackgroundColour(kFrame);
        part->layout(Rect(0, 0, 175, 175), 1);
        ModelVexlor::Views views;
        views.tone = part.get();
        model->attachViews(views);
        // Tests read reapplySettings from this request to see whether an edit flagged the
        // settings.
        snapshot = worker.readSnapshot();
    }
    // Detaches the view before the test desktop is uninstalled, the reverse of the constructor's
    // order.
    ~ToneEditor() override {
        model->detachViews();
        framework::Desktop::install(nullptr);
    }

    frameworktest::ScriptedInputState& input() { return *desktop->scripted(); }
    ToneController& controller() { return *part->toneController(); }
    // Input in curve-area coordinates, through the controller.
    void press(XY p, std::vector<int> keys = {}) {
        for (int k : keys) input().press(k);
        input().press(VK_LBUTTON);
        controller().mouseDown(Point(kLeft + p.x, kTop + p.y));
        for (int k : keys) input().releaseKey(k);
    }
    void move(XY p) { controller().mouseMove(Point(kLeft + p.x, kTop + p.y)); }
    // The controller gets no separate up call: the left button goes up, then a move follows, and
    // the tests expect hidden points to go and the binding to be written at that move.
    void release(XY p) {
        input().releaseKey(VK_LBUTTON);
        move(p);
    }
    // Bound to the binding with custom settings and the manual curve.
    void bind() {
        // Custom settings with toneMode 2 make the part editable after the sync;
        // SyncsFollowTheModeAndTheSnapshot shows that mode 1 leaves it read-only.
        DevelopParams& current = program.context().currentParams();
        current.customSettings = 1;
        current.toneMode = 2;
        part->syncFromEngine(&program.context(), false);
        ASSERT_TRUE(part->editable());
        part->setEditable(true, true);
    }
    std::vector<XY> points() const {
        std::vector<XY> out;
        for (const TonePoint& p : part->points()) out.push_back({p.x, p.y});
        return out;
    }
    // Points dragged out of range or onto a neighbour stay in the list, flagged deleted, until the
    // release removes them.
    std::vector<XY> hidden() const {
        std::vector<XY> out;
        for (const TonePoint& p : part->points())
            if (p.deleted) out.push_back({p.x, p.y});
        return out;
    }
    std::vector<XY> engine() {
        std::vector<XY> out;
        for (const CurvePoint& p : program.context().curvePoints()) out.push_back({p.x, p.y});
        return out;
    }
    std::vector<int> selected() const {
        std::vector<int> out;
        for (std::size_t i = 0; i < part->points().size(); ++i)
            if (part->points()[i].selected) out.push_back(static_cast<int>(i));
        return out;
    }
    // Sets the points (unselected), as a settings file's load leaves them.
    void setPoints(std::vector<XY> pts) {
        // Writes the list directly, bypassing the controller, then rebuilds the display curve so
        // displayRow and hit tests follow the new points.
        std::vector<TonePoint>& p = part->pointsForEdit();
        p.clear();
        for (const XY& q : pts) p.push_back(TonePoint{0, 0, q.x, q.y});
        part->rebuildDisplayCurve();
    }

    frameworktest::TestDesktop* desktop;
    DibCanvas canvas{175, 175};
    ScreenContainer place{Point(175, 175), canvas.dc()};
    framework::Ref<PartVexlorTone> part;
    DevelopParams* snapshot = nullptr;
};

TEST_F(ToneEditor, TheFirstLayoutGivesTheIdentityWithEntryIAtIMinusOne) {
    EXPECT_EQ(part->curveArea(), Rect(14, 3, 169, 158)) << "right of the 11-pixel wedge";
    EXPECT_FALSE(part->editable());
    EXPECT_FALSE(part->shown());
    // Rows grow downwards, so the identity runs from bottom-left (0,155) to top-right (155,0).
    EXPECT_EQ(points(), (std::vector<XY>{{0, 155}, {155, 0}}));
    // displayRow(c) is 155 - c capped at 154: columns 0 and 1 both give 154, 77 gives 78 and 154
    // gives 1.
    for (int c : {0, 1, 77, 154}) EXPECT_EQ(part->displayRow(c), std::min(154, 155 - c)) << c;
    bind();
    const std::uint16_t* table = program.context().userCurveTables().data();
    ASSERT_EQ(part->lookupTable(), table);
    EXPECT_EQ(table[0], 0);
    // The bound table is the identity shifted down by one from index 1, with index 0 kept at 0.
    for (int i : {1, 2, 1000, 32768, 65535}) EXPECT_EQ(table[i], i - 1) << i;
    EXPECT_EQ(part->appliedCount(), 2);
    // A second layout of the same size keeps the points.
    part->pointsForEdit()[0].selected = 1;
    part->layout(Rect(0, 0, 175, 175), 1);
    EXPECT_EQ(selected(), std::vector<int>{0});
}

TEST_F(ToneEditor, ClicksNearTheCurveAddUpToSevenPointsThenReplaceTheNearestInterior) {
    bind();
    // On the identity, displayRow(50) is 105, so (50,104) lies one row from the curve and adds a
    // point.
    press({50, 104});
    release({50, 104});
    EXPECT_EQ(points(), (std::vector<XY>{{0, 155}, {50, 104}, {155, 0}}));
    EXPECT_EQ(selected(), std::vector<int>{1});
    setPoints({{0, 155}, {20, 135}, {40, 115}, {60, 95}, {80, 75}, {100, 55}, {155, 0}});
    // Nearest to 68 is 60 (distance 8; 80 is 12 away).
    press({68, 87});
    EXPECT_EQ(points(), (std::vector<XY>{{0, 155}, {20, 135}, {40, 115}, {68, 87}, {80, 75}, {100, 55}, {155, 0}}));
    // A tie (distance 10 to 20 and 40) takes the lower index.
    part->removeNearestInterior(30);
    EXPECT_EQ(points(), (std::vector<XY>{{0, 155}, {40, 115}, {68, 87}, {80, 75}, {100, 55}, {155, 0}}));
    // Far from points and curve: nothing.
    press({150, 150});
    EXPECT_EQ(part->pointCount(), 6);
}

TEST_F(ToneEditor, ShiftKeepsTheSelectionAndTogglesAPoint) {
    bind();
    setPoints({{0, 155}, {40, 115}, {100, 55}, {155, 0}});
    press({40, 115});
    EXPECT_EQ(selected(), std::vector<int>{1});
    press({70, 85}, {VK_SHIFT});  // on the curve: a new point, the selection kept
    EXPECT_EQ(points()[2], (XY{70, 85}));
    EXPECT_EQ(selected(), (std::vector<int>{1, 2}));
    press({100, 55}, {VK_SHIFT});
    EXPECT_EQ(selected(), (std::vector<int>{1, 2, 3}));
    // Saved to check that a shift-press which only deselects leaves the drag anchor where it was.
    const XY anchor{part->anchor().x, part->anchor().y};
    press({40, 115}, {VK_SHIFT});  // deselected, nothing moves, the anchor stays
    EXPECT_EQ(selected(), (std::vector<int>{2, 3}));
    EXPECT_EQ((XY{part->anchor().x, part->anchor().y}), anchor);
    // A plain press on a selected point keeps the group.
    press({70, 85});
    EXPECT_EQ(selected(), (std::vector<int>{2, 3}));
    // The selected group moves together by the drag's delta (+5,-5): (70,85) goes to (75,80) and
    // (100,55) to (105,50).
    move({75, 80});
    EXPECT_EQ(points()[2], (XY{75, 80}));
    EXPECT_EQ(points()[3], (XY{105, 50}));
}

TEST_F(ToneEditor, DragsPastTheAreaOrANeighbourHideAPointThatReleaseRemoves) {
    bind();
    const struct {
        const char* what;
        XY to;
        bool hidden;
    } cases[] = {
        {"above row 0", {60, -1}, true},      {"below row 155", {60, 156}, true},
        {"onto the left neighbour", {44, 100}, true}, {"4 short of the right one", {96, 60}, true},
        {"between", {45, 100}, false},
    };
    // The point at 60 sits between neighbours at 40 and 100. It is hidden when its row leaves
    // 0..155 or when its column comes within 4 of a neighbour: 44 and 96 hide it, 45 does not.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        setPoints({{0, 155}, {40, 115}, {60, 95}, {100, 55}, {155, 0}});
        press({60, 95});
        move(c.to);
        EXPECT_EQ(hidden().size(), c.hidden ? 1u : 0u);
        release(c.to);
        EXPECT_EQ(part->pointCount(), c.hidden ? 4 : 5);
        EXPECT_EQ(engine().size(), part->points().size()) << "the binding follows at the release";
    }
    // Dragged out and back before the release: kept.
    setPoints({{0, 155}, {40, 115}, {60, 95}, {100, 55}, {155, 0}});
    press({60, 95});
    // Hidden at row -10, then back in range at 90 before the release, so the flag clears and the
    // point stays where it was last moved.
    move({60, -10});
    move({60, 90});
    EXPECT_TRUE(hidden().empty());
    release({60, 90});
    EXPECT_EQ(points()[2], (XY{60, 90}));
}

TEST_F(ToneEditor, EndPointsStopAtTheEdgesAndFourShortOfTheirNeighbour) {
    bind();
    setPoints({{0, 155}, {40, 115}, {155, 0}});
    press({0, 150});
    // Both coordinates clamp to the area's edges, so the drag to (-20,170) leaves the first point
    // at (0,155).
    move({-20, 170});
    EXPECT_EQ(points()[0], (XY{0, 155}));
    move({60, 100});  // 80 right, 70 up from the clamped drag's anchor
    // Measured from (-20,170), the move is (80,-70), which would take (0,155) to (80,85); column
    // 80 is past the neighbour at 40, so the point stops four short, at 36.
    EXPECT_EQ(points()[0], (XY{36, 85}));
    release({60, 100});
    press({154, 5});
    // From the press at (154,5) the move is (-134,-35), which would take (155,0) to (21,-35); the
    // row clamps to 0 and the column stops at 44, four past the neighbour at 40.
    move({20, -30});
    EXPECT_EQ(points()[2], (XY{44, 0}));
    EXPECT_TRUE(hidden().empty()) << "end points are never hidden";
    release({20, -30});
    EXPECT_EQ(part->pointCount(), 3);
    // Flat beyond the end points.
    EXPECT_EQ(part->displayRow(10), part->displayRow(36));
    EXPECT_EQ(part->displayRow(150), 0);
}

TEST_F(ToneEditor, ControlRemovesAPointButNeverOneOfTheLastTwo) {
    bind();
    setPoints({{0, 155}, {40, 115}, {155, 0}});
    // A control-press on an interior point removes it at once, before any release.
    press({40, 115}, {VK_CONTROL});
    EXPECT_EQ(points(), (std::vector<XY>{{0, 155}, {155, 0}}));
    release({40, 115});
    EXPECT_EQ(engine().size(), 2u);
    // With only two points left, a control-press on an end point removes nothing, and the move
    // that follows drags nothing.
    press({0, 150}, {VK_CONTROL});
    move({30, 120});
    EXPECT_EQ(points(), (std::vector<XY>{{0, 155}, {155, 0}})) << "nothing removed, nothing dragged";
    release({30, 120});
    // With three points an end point goes, the next one takes its place.
    setPoints({{0, 155}, {40, 115}, {155, 0}});
    press({154, 1}, {VK_CONTROL});
    EXPECT_EQ(points(), (std::vector<XY>{{0, 155}, {40, 115}}));
}

TEST_F(ToneEditor, ADragStartingAwayFromPointsAndCurveMovesNothing) {
    bind();
    setPoints({{0, 155}, {40, 115}, {155, 0}});
    press({40, 115});
    release({40, 115});
    press({150, 150});  // away: the selected point stays selected
    move({100, 100});
    // Only a press that hits a point or the curve starts a drag, even while a point is selected.
    EXPECT_EQ(points()[1], (XY{40, 115}));
}

TEST_F(ToneEditor, AnEditThatChangesNothingRewritesTheBindingWithoutTheStageFlag) {
    bind();
    press({50, 104});
    release({50, 104});
    EXPECT_EQ(snapshot->reapplySettings, 1) << "a new point";
    // Engine units span 0..65536, with y counted upwards, and are rounded to nearest. Column 50
    // gives 50 x 65536 / 155 = 21140.6, so 21141; row 104 is 51 up, and 51 x 65536 / 155 =
    // 21563.4, so 21563.
    EXPECT_EQ(engine(), (std::vector<XY>{{0, 0}, {21141, 21563}, {65536, 65536}}));
    // Cleared so that the next edit's effect on the flag can be seen.
    snapshot->reapplySettings = 0;
    // Pressing and releasing the existing point in place changes nothing: the binding's list is
    // written again, but the flag stays clear.
    press({50, 104});
    release({50, 104});
    EXPECT_EQ(snapshot->reapplySettings, 0);
    EXPECT_EQ(engine().size(), 3u);
    EXPECT_TRUE(program.context().toneUndoKept()) << "the binding keeps the state before every apply";
    // A moved point sets it again.
    press({50, 104});
    move({52, 100});
    release({52, 100});
    EXPECT_EQ(snapshot->reapplySettings, 1);
}

TEST_F(ToneEditor, MarkerLevelsAndThePointAtTheMarker) {
    // Before binding the part is not editable, so no level is shown and -1 comes back.
    EXPECT_EQ(part->showLevelMarker(255, 255, 255), -1) << "not editable";
    EXPECT_EQ(part->marker(), -1);
    EXPECT_FALSE(part->addPointAtMarker());
    bind();
    EXPECT_FALSE(part->addPointAtMarker()) << "no marker";
    EXPECT_EQ(part->showLevelMarker(255, 255, 255), 255);
    // The three results fit column = level x 153 / 255, rounded down: 255 gives 153, and 127 gives
    // 76.2, so 76.
    EXPECT_EQ(part->marker(), 153);
    EXPECT_EQ(part->showLevelMarker(0, 0, 0), 0);
    EXPECT_EQ(part->marker(), 0);
    EXPECT_EQ(part->showLevelMarker(128, 128, 128), 127);
    EXPECT_EQ(part->marker(), 76);
    EXPECT_TRUE(part->addPointAtMarker());
    // The new point sits on the current curve, at the marker's column.
    EXPECT_EQ(points()[1], (XY{76, part->displayRow(76)}));
    EXPECT_EQ(selected(), std::vector<int>{1});
    setPoints({{0, 155}, {20, 135}, {40, 115}, {60, 95}, {80, 75}, {100, 55}, {155, 0}});
    EXPECT_FALSE(part->addPointAtMarker()) << "seven points";

    const struct {
        XY p;
        int in, out;
    } levels[] = {{{155, 0}, 255, 255}, {{0, 155}, 0, 0}, {{77, 77}, 126, 128}, {{-1, 0}, -1, -1}, {{0, 156}, -1, -1}};
    for (const auto& c : levels) {
        part->trackLevels(Point(c.p.x, c.p.y));
        int in = 0, out = 0;
        part->levels(&in, &out);
        EXPECT_EQ(in, c.in) << c.p;
        EXPECT_EQ(out, c.out) << c.p;
    }
    // A move over the area clears the marker.
    part->showLevelMarker(10, 10, 10);
    move({10, 10});
    EXPECT_EQ(part->marker(), -1);
}

TEST_F(ToneEditor, DrawsGridWedgesStripsCurveAndEndSquares) {
    bind();
    part->showLevelMarker(128, 128, 128);  // column 76
    {
        FixedFontGC gc(canvas.dc());
        part->draw(gc);
    }
    const struct {
        const char* what;
        int x, y;
        std::uint32_t colour;
    } pixels[] = {
        {"grid column 38, even row", kLeft + 38, kTop + 0, 0x000000},
        {"grid column 38, odd row", kLeft + 38, kTop + 1, 0xFFFFFF},
        {"grid row 116, even column", kLeft + 10, kTop + 116, 0x000000},
        {"grid row 116, odd column", kLeft + 11, kTop + 116, 0xFFFFFF},
        {"left wedge top", 5, kTop, 0xFFFFFF},
        {"left wedge bottom", 5, kTop + 154, 0x000000},
        {"bottom wedge left", kLeft, 161, 0x000000},
        {"bottom wedge right", kLeft + 154, 171, 0xFFFFFF},
        {"strip right of the wedge", 12, 60, kFrame},
        {"strip under the area", 100, 159, kFrame},
        {"square under the wedge", 5, 165, kFrame},
        {"strip right of the area", 171, 60, kFrame},
        {"strip above the area", 100, 1, kFrame},
        {"curve at column 100", kLeft + 100, kTop + 55, 0x000000},
        {"marker", kLeft + 76, kTop + 20, 0x000000},
        {"first square, moved in", kLeft + 0, kTop + 151, 0x000000},
        {"first square, open", kLeft + 1, kTop + 152, 0xFFFFFF},
        {"last square, moved in", kLeft + 154, kTop + 3, 0x000000},
        {"area", kLeft + 100, kTop + 20, 0xFFFFFF},
    };
    // Grid lines are dotted, alternating black and white pixel by pixel; the end points' squares
    // are drawn moved inside the area, with a black outline and a white interior.
    for (const auto& c : pixels) EXPECT_EQ(canvas.pixel(c.x, c.y), c.colour) << c.what;

    // Not shown: no curve, no squares.
    part->setEditable(false, false);
    part->clearMarker();
    {
        FixedFontGC gc(canvas.dc());
        part->draw(gc);
    }
    // With the part not editable, the pixels where the curve and the first square were are plain
    // area white.
    EXPECT_EQ(canvas.pixel(kLeft + 100, kTop + 55), 0xFFFFFFu);
    EXPECT_EQ(canvas.pixel(kLeft + 0, kTop + 151), 0xFFFFFFu);
}

TEST_F(ToneEditor, BindingPointListsFromASettingsFileAreMadeSafe) {
    RawDevelopContext& binding = program.context();
    const struct {
        const char* what;
        std::vector<CurvePoint> stored;
        std::vector<XY> editor;
    } cases[] = {
        {"empty", {}, {{0, 155}, {155, 0}}},
        {"one point", {{30000, 30000}}, {{0, 155}, {155, 0}}},
        {"outside and unsorted",
         {{70000, -5}, {32768, 32768}, {-100, 90000}},
         {{0, 0}, {78, 77}, {155, 155}}},
    };
    // Loaded lists are clamped to 0..65536, sorted by x and mapped onto the 155 grid, and fewer
    // than two points give the identity. (32768,32768) maps to 77.5 on both axes, giving column 78
    // and row 77; (70000,-5) clamps to (65536,0), which is (155,155).
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        binding.clearCurvePoints();
        for (const CurvePoint& p : c.stored) binding.addCurvePoint(p.x, p.y);
        bind();
        EXPECT_EQ(points(), c.editor);
        // Edits work on what was loaded.
        press({100, part->displayRow(100)});
        move({101, part->displayRow(100)});
        release({101, part->displayRow(100)});
        EXPECT_GE(part->pointCount(), 2);
    }
    // Normalising rewrites the binding's list on the editor's grid.
    binding.clearCurvePoints();
    binding.addCurvePoint(100, 65000);
    binding.addCurvePoint(65536, 0);
    binding.addCurvePoint(-7, 3);
    // (100,65000) becomes column 0 and row 1, since 65000 is 153.7 rows up; written back, row 1 is
    // 154 x 65536 / 155 = 65113.2, so 65113. (-7,3) clamps to column 0, row 155, and is written
    // back as (0,0).
    part->normalizeEnginePoints(&binding);
    // Sorted by x, equal columns in their order.
    EXPECT_EQ(engine(), (std::vector<XY>{{0, 65113}, {0, 0}, {65536, 0}}));
    EXPECT_EQ(points(), (std::vector<XY>{{0, 1}, {0, 155}, {155, 155}}));
    EXPECT_EQ(part->context(), &binding) << "from the sync before";
    binding.clearCurvePoints();
    // An empty list is normalised to the identity in engine units.
    part->normalizeEnginePoints(&binding);
    EXPECT_EQ(engine(), (std::vector<XY>{{0, 0}, {65536, 65536}}));
}

TEST_F(ToneEditor, SyncsFollowTheModeAndTheSnapshot) {
    // A null context unbinds the part.
    part->syncFromEngine(nullptr, false);
    EXPECT_EQ(part->context(), nullptr);
    part->syncFromSnapshot(snapshot);  // unbound: nothing
    EXPECT_FALSE(part->editable());
    DevelopParams& current = program.context().currentParams();
    current.customSettings = 1;
    // Mode 1, the standard curve, keeps the part read-only even with custom settings.
    current.toneMode = 1;
    part->syncFromEngine(&program.context(), false);
    EXPECT_FALSE(part->editable()) << "standard curve";
    snapshot->customSettings = 1;
    snapshot->toneMode = 2;
    // Once the part has a context, the snapshot's values decide editability the same way.
    part->syncFromSnapshot(snapshot);
    EXPECT_TRUE(part->editable());
    // The protocol's activation is the editor's editable state.
    snapshot->customSettings = 0;
    // Activation fails while the snapshot has custom settings off, even though toneMode is still
    // 2.
    part->setActive(true, snapshot);
    EXPECT_FALSE(part->isActive());
    snapshot->customSettings = 1;
    part->setActive(true, snapshot);
    EXPECT_TRUE(part->isActive());
    // Reapply writes the editor's points back.
    program.context().clearCurvePoints();
    // With reapply true, the sync writes the editor's identity into the emptied binding instead of
    // reading from it.
    part->syncFromEngine(&program.context(), true);
    EXPECT_EQ(engine(), (std::vector<XY>{{0, 0}, {65536, 65536}}));
}

}  // namespace
}  // namespace converter::views::test
