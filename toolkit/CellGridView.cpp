/*
 * Lays out, paints and selects in the cell grid. layoutCells turns the requested sizes, counts and
 * spacing into the cell size, grid, scroll step, visible cells and grid area, and draw and
 * refreshSelection paint items through that geometry. states_ records what each visible cell
 * shows, so a selection change redraws only the cells that differ, while an origin change drops
 * every state. GridController handles presses and the rubber band, keeping marks_ in the view for
 * the band's lifetime, and LineScroller makes one scroll line one cell. The destructor detaches
 * the controller so that a window still holding it reaches no view.
 */
#include "CellGridView.h"

#include <algorithm>
#include <climits>
#include <cstdint>
#include <new>

#include "Container.h"
#include "Controller.h"
#include "Event.h"
#include "Failure.h"
#include "Ref.h"

namespace toolkit {

using framework::GC;
using framework::Point;
using framework::Rectangle;
using framework::Ref;

namespace {

constexpr char kSelection[] = "CellGridView::selection";

// The band's dashes, as the image views draw their marquee.
constexpr std::uint8_t kDashes[8] = {0x33, 0x66, 0xCC, 0x99, 0x33, 0x66, 0xCC, 0x99};

// Saturates a 64-bit intermediate to the int range, so pixel and index arithmetic done in long
// long never wraps when narrowed.
int clampToInt(long long v) { return static_cast<int>(std::max<long long>(INT_MIN, std::min<long long>(INT_MAX, v))); }

// Rounds up for a non-negative a and a positive b, e.g. ceilDiv(7, 3) = 3; every caller passes a
// divisor of at least 1.
long long ceilDiv(long long a, long long b) { return (a + b - 1) / b; }

// Rounds toward negative infinity, unlike /, so content left of or above the grid maps to a
// negative cell: floorDiv(-1, 10) = -1, where -1 / 10 = 0.
int floorDiv(int a, int b) { return a >= 0 ? a / b : -((-static_cast<long long>(a) + b - 1) / b); }

// The cell size on one axis: the requested size, or the size at which the
// requested count of cells (at least 1) fills the extent; never below 1.
int cellExtent(int requested, int extent, int spacing, int count) {
    if (requested >= 1) return requested;
    const long long cells = std::max(count, 1);
    // For example, extent 100, spacing 4 and 3 cells give (100 + 4) / 3 - 4 = 30: three 30-pixel
    // cells and two 4-pixel gaps, 98 pixels in all.
    return clampToInt(std::max<long long>((static_cast<long long>(extent) + spacing) / cells - spacing, 1));
}

// How many cells of `pitch` an axis of `extent` holds wholly, at least 1.
int cellsThatFit(int extent, int spacing, int pitch) {
    // One spacing is added because the last cell has no gap after it: extent 98, spacing 4 and
    // pitch 34 give 102 / 34 = 3.
    return clampToInt(std::max<long long>((static_cast<long long>(extent) + spacing) / pitch, 1));
}

}  // namespace

const framework::Key CellGridView::selection(kSelection);

// --- the scrollers ------------------------------------------------------------

// A scroll bar's line is one cell.
class CellGridView::LineScroller : public framework::ScrollView::AxisScroller {
public:
    LineScroller(CellGridView& view, bool horizontal)
        : AxisScroller(view, horizontal), view_(view), horizontal_(horizontal) {}

    // Moves the origin by count cells along this scroller's axis, through the view's own
    // setOrigin, which repaints on a change.
    void lineBy(int count) override {
        const Point o = view_.origin();
        view_.setOrigin(horizontal_ ? Point(o.x + count, o.y) : Point(o.x, o.y + count), 0);
    }

private:
    CellGridView& view_;
    bool horizontal_;
};

// --- the controller -------------------------------------------------------------

class CellGridView::GridController : public framework::Controller {
public:
    GridController(CellGridView* view, framework::Event* event) : Controller(event), view_(view) {}

    // The view is going: a window that still holds the controller reaches
    // nothing through it.
    void forgetView() {
        // The event's component is cleared along with view_, so neither path leads back to a
        // destroyed view.
        view_ = nullptr;
        if (event()) event()->setComponent(nullptr);
    }

    void mouseDown(Point p) override;
    void trackBegin() override { drawBand(); }
    void trackMove() override;
    int trackEnd() override;

private:
    // The band from the press to the pointer, in content pixels (the pixel
    // under each end included).
    Rectangle band() const {
        // Ordering the two ends lets the band be dragged in any direction, and the +1 takes in the
        // far pixel, so a press without movement gives a 1 by 1 band.
        const Point from = Point::min(anchor_, current_);
        const Point to = Point::max(anchor_, current_) + Point(1, 1);
        return Rectangle(from.x, from.y, to.x, to.y);
    }
    // Inverts the band's outline: drawing it twice gives the screen back.
    void drawBand();

    CellGridView* view_;
    Point anchor_;   // the press, in content pixels
    Point current_;  // the pointer, in content pixels
    bool autoScrolled_ = false;
    unsigned long lastScroll_ = 0;
};

void CellGridView::GridController::mouseDown(Point p) {
    if (!view_) return;
    CellGridView& view = *view_;
    framework::Event* e = event();
    const bool modifier = e && e->control();
    Selection* list = view.selectionList();
    const int item = view.itemAt(p);
    // A press on an item changes the selection and ends here; no band starts.
    if (item >= 0) {
        if (list) {
            if (modifier) {
                list->toggle(item);
            } else {
                list->clear();
                list->select(item);
            }
        }
        view.refreshSelection();
        return;
    }
    if (list && !modifier) list->clear();
    view.refreshSelection();
    // Only a left-button press goes on to drag a band.
    if (!e || !e->leftButton()) return;

    // Both ends are kept in content pixels (the view point plus the origin in pixels), so they
    // stay on the content while the view auto-scrolls.
    anchor_ = current_ = p + view.originPixels();
    autoScrolled_ = false;
    // One mark per item, all 0. shownSelected reads the marks while draw and refreshSelection run
    // during the drag.
    view.marks_.assign(static_cast<std::size_t>(view.itemCount0()), 0);
    // The marks go with the band, also when a step throws.
    struct DropMarks {
        CellGridView& view;
        ~DropMarks() { view.dropMarks(); }
    } dropMarks{view};
    track();
}

void CellGridView::GridController::trackMove() {
    if (!view_) return;
    CellGridView& view = *view_;
    const Point p = event()->cursorPosition();
    const Rectangle bounds = view.bounds();

    // Toward a pointer outside the view, one cell per axis and pause.
    Point target = view.origin();
    unsigned long now = 0;
    // Outside the bounds, each axis steps -1, 0 or 1 toward the pointer; a pointer left of and
    // below the view gives (-1, 1).
    if (!bounds.contains(p)) {
        const Point toward(p.x < bounds.left ? -1 : p.x >= bounds.right ? 1 : 0,
                           p.y < bounds.top ? -1 : p.y >= bounds.bottom ? 1 : 0);
        now = event()->tickCount();
        // The first step is immediate and later ones wait kAutoScrollPause. The unsigned
        // subtraction still gives the right gap when the tick count wraps.
        if (!autoScrolled_ || now - lastScroll_ >= kAutoScrollPause) {
            const Point range = view.range();
            target = target + toward;
            // Clamping to 0..range means that at an edge the target equals the origin and no
            // scroll happens.
            target = Point(std::max(0, std::min(target.x, range.x)), std::max(0, std::min(target.y, range.y)));
        }
    }
    const bool scroll = target != view.origin();
    // Nothing moved, so the band is not erased and redrawn.
    if (!scroll && p + view.originPixels() == current_) return;

    // The old outline is erased by inverting it again before anything moves, and the new one is
    // drawn last, so exactly one outline is on screen.
    drawBand();
    if (scroll) {
        view.setOrigin(target, 0);
        autoScrolled_ = true;
        lastScroll_ = now;
        view.flush();
    }
    // Recomputed with the new origin, so an auto-scroll step extends the band even when the
    // pointer stands still.
    current_ = p + view.originPixels();
    // The marks are rebuilt from none for the whole band, and refreshSelection repaints only the
    // cells whose shown selection flipped.
    view.markBand(band());
    view.refreshSelection();
    drawBand();
}

int CellGridView::GridController::trackEnd() {
    // Erases the last outline; without a view, drawBand draws nothing.
    drawBand();
    if (!view_) return 0;
    CellGridView& view = *view_;
    if (Selection* list = view.selectionList()) {
        std::vector<int> items;
        // An item is in the new selection when its selection and its mark differ, which matches
        // what was shown during the drag; counting down gives the highest index first.
        for (int i = view.itemCount0() - 1; i >= 0; --i)
            if ((list->isSelected(i) != 0) != (view.isMarked(i) != 0)) items.push_back(i);
        list->setSelection(items.data(), static_cast<int>(items.size()));
    }
    // The marks are dropped before the refresh, so the cells go back to showing the list's
    // selection alone.
    view.dropMarks();
    view.refreshSelection();
    return 0;
}

void CellGridView::GridController::drawBand() {
    framework::Container* outer = view_ ? view_->container() : nullptr;
    GC* context = outer ? outer->graphicsContext() : nullptr;
    if (!context) return;
    Ref<GC> gc(context);
    const Point shift = view_->originPixels();
    // The dashes keep their place on the content while the view scrolls.
    const int phase = ((shift.x + shift.y) % 8 + 8) % 8;
    GC::Pattern dashes;
    for (int i = 0; i < 8; ++i) dashes.rows[i] = kDashes[(i + phase) % 8];
    GC::SaveScope saved(*gc);
    gc->setRasterMode(GC::kNotXor);
    gc->setPattern(dashes);
    gc->setLineSize(Point(1, 1));
    // The band is kept in content pixels and is shifted back by the origin into view coordinates.
    gc->frameRect(band().translated(Point(0, 0) - shift));
}

// --- the view ---------------------------------------------------------------------

CellGridView::CellGridView() = default;

CellGridView::~CellGridView() {
    // dynamic_cast gives null for any other controller, or when there is none.
    if (auto* grid = dynamic_cast<GridController*>(controller())) grid->forgetView();
}

void CellGridView::setCellSize(Point size) {
    // An equal value returns early, so no layout or repaint happens.
    if (size == requestedCellSize_) return;
    requestedCellSize_ = size;
    layoutCells();
}

void CellGridView::setGrid(Point grid) {
    if (grid == requestedGrid_) return;
    requestedGrid_ = grid;
    layoutCells();
}

void CellGridView::setSpacing(Point spacing) {
    // The comparison uses the clamped value, so setting -2 while the spacing is 0 does nothing.
    const Point kept(std::max(spacing.x, 0), std::max(spacing.y, 0));
    if (kept == spacing_) return;
    spacing_ = kept;
    layoutCells();
}

// Unlike the setters, this always lays out, even when both points are unchanged.
void CellGridView::setSource(framework::Model* source, Point cellSize, Point grid) {
    requestedCellSize_ = cellSize;
    requestedGrid_ = grid;
    setModel(source);
    layoutCells();
}

// A negative count from the subclass counts as no items, so vector sizes and index bounds stay
// non-negative.
int CellGridView::itemCount0() { return std::max(itemCount(), 0); }

int CellGridView::indexOf(Point cell) const {
    // For example, with 4 columns along rows, cell (1, 2) is item 2 x 4 + 1 = 9. The cap at
    // INT_MAX is always at or beyond the item count each caller compares with.
    const long long index = alongRows_ ? static_cast<long long>(cell.y) * grid_.x + cell.x
                                       : static_cast<long long>(cell.x) * grid_.y + cell.y;
    return index > INT_MAX ? INT_MAX : static_cast<int>(index);
}

Point CellGridView::cellOf(int item) const {
    // The inverse of indexOf for the same orientation: with 4 columns, item 9 gives (9 % 4, 9 / 4)
    // = (1, 2).
    return alongRows_ ? Point(item % grid_.x, item / grid_.x) : Point(item / grid_.y, item % grid_.y);
}

Rectangle CellGridView::cellRect(Point cell) const {
    const Point o = origin();
    const Point p = pitch();
    // Cells are placed relative to the origin cell, so a cell before the origin starts before the
    // grid area; the coordinates saturate instead of wrapping.
    const int left = clampToInt(static_cast<long long>(cell.x - o.x) * p.x + gridArea_.left);
    const int top = clampToInt(static_cast<long long>(cell.y - o.y) * p.y + gridArea_.top);
    return Rectangle(left, top, clampToInt(static_cast<long long>(left) + cellSize_.x),
                     clampToInt(static_cast<long long>(top) + cellSize_.y));
}

Point CellGridView::originPixels() const {
    const Point o = origin();
    const Point p = pitch();
    // For example, origin (2, 1) with pitch (34, 20) gives (68, 20).
    return Point(clampToInt(static_cast<long long>(o.x) * p.x), clampToInt(static_cast<long long>(o.y) * p.y));
}

int CellGridView::isMarked(int item) const {
    // Outside a drag marks_ is empty, so every item reads as unmarked.
    return item >= 0 && static_cast<std::size_t>(item) < marks_.size() ? marks_[static_cast<std::size_t>(item)] : 0;
}

int CellGridView::shownSelected(Selection* list, int item) const {
    const int selected = list && list->isSelected(item) ? 1 : 0;
    // XOR: a marked item is shown with its selection inverted.
    return selected ^ (isMarked(item) ? 1 : 0);
}

void CellGridView::layoutCells() {
    const Rectangle b = bounds();
    const int width = b.width();
    const int height = b.height();
    // Empty bounds keep the last layout, so no zero extent reaches the divisions below.
    if (width <= 0 || height <= 0) return;
    const long long n = itemCount0();

    const Point cell(cellExtent(requestedCellSize_.x, width, spacing_.x, requestedGrid_.x),
                     cellExtent(requestedCellSize_.y, height, spacing_.y, requestedGrid_.y));
    const Point pitch(clampToInt(static_cast<long long>(cell.x) + spacing_.x),
                      clampToInt(static_cast<long long>(cell.y) + spacing_.y));
    const Point fit(cellsThatFit(width, spacing_.x, pitch.x), cellsThatFit(height, spacing_.y, pitch.y));

    long long columns, rows;
    int alongRows = 1;
    // With no rows requested, the columns come from the request or from what fits, and the rows
    // from the items; 10 items and 4 fitting columns give ceilDiv(10, 4) = 3 rows. With only rows
    // requested, the items run down columns.
    if (requestedGrid_.y < 1) {
        columns = requestedGrid_.x >= 1 ? requestedGrid_.x : fit.x;
        rows = ceilDiv(n, columns);
    } else if (requestedGrid_.x >= 1) {
        columns = requestedGrid_.x;
        rows = requestedGrid_.y;
    } else {
        rows = requestedGrid_.y;
        columns = ceilDiv(n, rows);
        alongRows = 0;
    }
    // With no items, a side can come out 0; the grid keeps at least 1 of each.
    const Point grid(clampToInt(std::max<long long>(columns, 1)), clampToInt(std::max<long long>(rows, 1)));

    // The cells that fit wholly, never more than the grid has; this becomes the scroll step, and
    // grid - whole becomes the range.
    const Point whole = Point::min(fit, grid);
    // When all of the grid's cells on an axis fit wholly, none shows in part. Otherwise the count
    // rounds up to take in a partial one: extent 100, spacing 4 and pitch 34 give ceilDiv(104, 34)
    // = 4 visible and 3 whole.
    auto visibleOn = [](int wholeCount, int gridCount, int extent, int spacing, int step) {
        if (wholeCount == gridCount) return wholeCount;
        return clampToInt(std::max<long long>(ceilDiv(static_cast<long long>(extent) + spacing, step), 1));
    };
    const Point visible(visibleOn(whole.x, grid.x, width, spacing_.x, pitch.x),
                        visibleOn(whole.y, grid.y, height, spacing_.y, pitch.y));
    // The area ends where the last visible cell ends, but never past the bounds; 4 visible at
    // pitch 34 with spacing 4 reach 132, cut to a width of 100.
    const Rectangle area(
        b.left, b.top,
        clampToInt(b.left + std::min<long long>(width, static_cast<long long>(visible.x) * pitch.x - spacing_.x)),
        clampToInt(b.top + std::min<long long>(height, static_cast<long long>(visible.y) * pitch.y - spacing_.y)));

    // Compared before storing, while step() still holds the previous whole count, so a layout that
    // changes nothing and keeps the origin repaints nothing.
    const bool moved = cell != cellSize_ || pitch != laidOutPitch_ || grid != grid_ || visible != visibleCells_ || area != gridArea_ ||
                       alongRows != alongRows_ || whole != step();
    cellSize_ = cell;
    laidOutPitch_ = pitch;
    grid_ = grid;
    visibleCells_ = visible;
    gridArea_ = area;
    alongRows_ = alongRows;

    const Point before = origin();
    setScrollState(before, whole, grid - whole);
    // The states are sized to the new visible cells and all zeroed, so every cell is drawn fresh
    // in the repaint.
    if (moved || origin() != before) {
        states_.assign(static_cast<std::size_t>(visible.x) * static_cast<std::size_t>(visible.y), 0);
        invalidateRect(bounds());
    }
}

// Zeroed states lack kStateValid, so refreshSelection invalidates those cells until draw records
// them again.
void CellGridView::dropStates() { std::fill(states_.begin(), states_.end(), 0); }

void CellGridView::repaintAll() {
    dropStates();
    invalidateRect(bounds());
}

int CellGridView::itemAt(Point p) {
    if (!gridArea_.contains(p)) return -1;
    const Point pitchNow = pitch();
    const Point offset = p - gridArea_.origin();
    // The remainder places p inside its pitch: with pitch 34, cell 30 and offset 100, p is in
    // column 2 at 32, which lies in the spacing.
    const Point within(offset.x % pitchNow.x, offset.y % pitchNow.y);
    if (within.x >= cellSize_.x || within.y >= cellSize_.y) return -1;  // in the spacing
    // The offsets count from the origin cell, so the origin is added to get grid coordinates.
    const Point cell = origin() + Point(offset.x / pitchNow.x, offset.y / pitchNow.y);
    if (cell.x < 0 || cell.y < 0 || cell.x >= grid_.x || cell.y >= grid_.y) return -1;
    const int item = indexOf(cell);
    if (item >= itemCount0()) return -1;
    // With the default hitItem, which returns 0, no point hits an item.
    return hitItem(item, within) ? item : -1;
}

void CellGridView::makeVisible(int item) {
    if (item < 0 || item >= itemCount0()) return;
    const Point cell = cellOf(item);
    // At least one cell per axis, so a view smaller than a cell still scrolls the item to the
    // origin.
    const Point whole(std::max(step().x, 1), std::max(step().y, 1));
    Point o = origin();
    // The view scrolls back to the column when it lies before the origin, or just far enough that
    // it becomes the last whole column: origin 0, 3 whole and column 5 give origin 3.
    if (cell.x < o.x) {
        o.x = cell.x;
    } else if (cell.x >= o.x + whole.x) {
        o.x = cell.x - whole.x + 1;
    }
    if (cell.y < o.y) {
        o.y = cell.y;
    } else if (cell.y >= o.y + whole.y) {
        o.y = cell.y - whole.y + 1;
    }
    setOrigin(o, 0);
}

void CellGridView::markBand(const Rectangle& band) {
    std::fill(marks_.begin(), marks_.end(), 0);
    if (band.width() <= 0 || band.height() <= 0) return;
    const Point p = pitch();
    // floorDiv keeps a band part above or left of the content negative, and the max with 0 drops
    // it; right and bottom are exclusive, hence the -1.
    const int firstColumn = std::max(floorDiv(band.left, p.x), 0);
    const int lastColumn = std::min(floorDiv(band.right - 1, p.x), grid_.x - 1);
    const int firstRow = std::max(floorDiv(band.top, p.y), 0);
    const int lastRow = std::min(floorDiv(band.bottom - 1, p.y), grid_.y - 1);
    for (int row = firstRow; row <= lastRow; ++row) {
        for (int column = firstColumn; column <= lastColumn; ++column) {
            const int item = indexOf(Point(column, row));
            // Cells past the last item are skipped.
            if (static_cast<std::size_t>(item) >= marks_.size()) continue;
            const Point corner(column * p.x, row * p.y);
            const Rectangle cell(corner.x, corner.y, corner.x + cellSize_.x, corner.y + cellSize_.y);
            const Rectangle part = Rectangle::intersection(cell, band);
            if (part.width() <= 0 || part.height() <= 0) continue;  // the band lies in the spacing
            // A fully covered cell is taken at once; a partial cover asks bandHitsItem with the
            // covered part relative to the cell, which declines by default.
            if (part == cell || bandHitsItem(item, part.translated(Point(0, 0) - corner)))
                marks_[static_cast<std::size_t>(item)] = 1;
        }
    }
}

void CellGridView::refreshSelection() {
    // Without states no cell is known to be drawn, so there is nothing to compare.
    if (states_.empty()) return;
    Selection* list = selectionList();
    const int n = itemCount0();
    const Point o = origin();
    Ref<GC> gc;
    // The context is fetched only once a drawn cell needs redrawing, and at most once per call.
    bool asked = false;
    for (int r = 0; r < visibleCells_.y; ++r) {
        for (int c = 0; c < visibleCells_.x; ++c) {
            const Point cell = o + Point(c, r);
            if (cell.x >= grid_.x || cell.y >= grid_.y) continue;
            const int item = indexOf(cell);
            if (item >= n) continue;
            unsigned char& state = states_[static_cast<std::size_t>(r) * visibleCells_.x + c];
            const int shown = shownSelected(list, item);
            // A valid state that already shows this selection needs no work.
            if ((state & kStateValid) && (state & kShownSelected) == shown) continue;
            const Rectangle rect = cellRect(cell);
            const Rectangle visiblePart = Rectangle::intersection(rect, gridArea_);
            if (!(state & kStateValid)) {
                // Not drawn yet, or drawn in part: a paint is due anyway.
                invalidateRect(visiblePart);
                continue;
            }
            if (!asked) {
                asked = true;
                framework::Container* outer = container();
                gc.assign(outer ? outer->graphicsContext() : nullptr);
            }
            // Without a context the cell is invalidated and its state dropped, so the next draw
            // records it.
            if (!gc) {
                invalidateRect(visiblePart);
                state = 0;
                continue;
            }
            GC::SaveScope saved(*gc);
            gc->intersectClip(visiblePart);
            drawItemState(*gc, item, rect, shown);
            state = static_cast<unsigned char>(kStateValid | shown);
        }
    }
}

int CellGridView::hitItem(int, Point) { return 0; }

int CellGridView::bandHitsItem(int, const Rectangle&) { return 0; }

void CellGridView::drawItemState(GC& gc, int item, const Rectangle& cell, int selected) {
    drawItem(gc, item, cell, selected);
}

// The origin before the base call is compared with the one after it, so only an actual move
// repaints.
void CellGridView::setOrigin(Point origin, int fromRange) {
    const Point before = this->origin();
    ScrollView::setOrigin(origin, fromRange);
    if (this->origin() != before) repaintAll();
}

// Page and thumb scrolling also go through setOrigin, so they repaint only on a change.
void CellGridView::pageScroll(Point target) { setOrigin(target, 0); }

void CellGridView::thumbTrack(Point position) { setOrigin(position, 0); }

void CellGridView::thumbPosition(Point position) { setOrigin(position, 0); }

framework::Scroller* CellGridView::createHrzScroller() {
    // A failed nothrow allocation becomes a throw through throwIfNull.
    return framework::throwIfNull(new (std::nothrow) LineScroller(*this, true));
}

framework::Scroller* CellGridView::createVerScroller() {
    return framework::throwIfNull(new (std::nothrow) LineScroller(*this, false));
}

void CellGridView::update() {
    // layoutCells repaints only when the geometry or origin changed, so repaintAll then drops
    // every state and repaints in all cases.
    layoutCells();
    repaintAll();
}

void CellGridView::changed(const framework::Key& aspect) {
    // A selection-only change redraws just the cells whose shown state differs; any other aspect
    // goes to the base handling.
    if (aspect == selection) {
        refreshSelection();
        return;
    }
    ComponentDependent::changed(aspect);
}

void CellGridView::draw(GC& gc) {
    const Rectangle clip = gc.clipBounds();
    gc.eraseRect(clip);
    const std::size_t slots = static_cast<std::size_t>(visibleCells_.x) * static_cast<std::size_t>(visibleCells_.y);
    // The states are resized when they do not match the visible cells, so the indices below stay
    // in range.
    if (states_.size() != slots) states_.assign(slots, 0);
    Selection* list = selectionList();
    const int n = itemCount0();
    const Point o = origin();
    for (int r = 0; r < visibleCells_.y; ++r) {
        for (int c = 0; c < visibleCells_.x; ++c) {
            const Point cell = o + Point(c, r);
            if (cell.x >= grid_.x || cell.y >= grid_.y) continue;
            const int item = indexOf(cell);
            if (item >= n) continue;
            const Rectangle rect = cellRect(cell);
            // Each cell is cut to both the grid area and the paint clip; a cell outside the clip
            // keeps its state.
            const Rectangle part = Rectangle::intersection(Rectangle::intersection(rect, gridArea_), clip);
            if (part.width() <= 0 || part.height() <= 0) continue;
            const int shown = shownSelected(list, item);
            {
                GC::SaveScope saved(gc);
                gc.intersectClip(part);
                drawItem(gc, item, rect, shown);
            }
            unsigned char& state = states_[static_cast<std::size_t>(r) * visibleCells_.x + c];
            // A cell drawn in part shows its new state only there.
            const bool whole = part == Rectangle::intersection(rect, gridArea_);
            // A partly drawn cell stays valid only if its old state already showed the same
            // selection; otherwise it becomes unknown, and refreshSelection invalidates it later.
            if (whole || ((state & kStateValid) && (state & kShownSelected) == shown))
                state = static_cast<unsigned char>(kStateValid | shown);
            else
                state = 0;
        }
    }
}

bool CellGridView::drawBackground(GC&) { return false; }

// Any new rectangle lays the cells out again from the current bounds.
void CellGridView::layout(const Rectangle&, int) { layoutCells(); }

framework::Controller* CellGridView::createController() {
    // An event tied to this view is made first and handed to the controller; a failed allocation
    // of either throws.
    Ref<framework::Event> event(framework::throwIfNull(new (std::nothrow) framework::Event(this)));
    return framework::throwIfNull(new (std::nothrow) GridController(this, event.get()));
}

}  // namespace toolkit
