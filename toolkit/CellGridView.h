// An abstract scrollable grid of equally sized cells.  Items are numbered from
// 0 and laid out row by row or column by column; the view scrolls in whole
// cells (its origin, step and range are counted in cells, not pixels) and
// selects items by clicking or with a rubber band.  A subclass supplies the
// item count, the selection list, the precise hit tests and the drawing of
// one item.
//
// Geometry.  Each axis has a requested cell size (below 1: derived from the
// view so that the requested number of cells fills it), a requested count
// (0 or less: derived from the item count) and a spacing between cells.
// Layout turns them into the effective cell size, the grid (columns, rows),
// the cells that fit wholly (the scroll step), the visible cells (counting a
// partly visible last column or row) and the grid area, the part of the bounds
// the visible cells cover.  Items run along rows (index = row x columns +
// column) unless only the rows are requested; then they run down columns
// (index = column x rows + row).  Layout never divides by zero: a requested
// count below 1 counts as 1, a negative spacing as 0, and cell sizes stay at
// least 1, so a grid with nothing requested lays out too.
//
// Selection.  A press on an item makes it the selection (with Ctrl down it
// toggles that item alone); a press beside the items clears the selection
// (kept with Ctrl down) and, while the button is held, drags a rubber band,
// drawn as a dashed outline in inverting mode.  Items the band covers are
// marked and shown with their selection inverted; the view scrolls toward a
// pointer outside it by one cell per axis, at most once per 150 ms of event
// time.  When the band ends, the selection list gets one `setSelection` call
// with the items whose selection differs from their mark (the new selection,
// highest index first).
//
// The view is a dependent of its selection source (`setSource`): `update`
// lays out again and repaints everything; the aspect "CellGridView::selection"
// repaints only the cells whose shown selection changed, through the state
// kept per visible cell.  The controller is made with the first container and
// lives as long as the view.  User-interface thread only.
#pragma once

#include <vector>

#include "GC.h"
#include "Key.h"
#include "Model.h"
#include "Point.h"
#include "Rectangle.h"
#include "ScrollView.h"

namespace toolkit {

class CellGridView : public framework::ScrollView {
public:
    // What the grid asks of and tells the selection of its items.
    class Selection {
    public:
        virtual int isSelected(int item) = 0;
        // The item joins the selection.
        virtual void select(int item) = 0;
        virtual void toggle(int item) = 0;
        virtual void deselect(int item) = 0;
        virtual void clear() = 0;
        // The selection becomes exactly `items` (`count` entries, from the
        // highest index to the lowest).
        virtual void setSelection(const int* items, int count) = 0;

    protected:
        ~Selection() = default;
    };

    // The aspect a source reports when only the selection changed.
    static const framework::Key selection;  // "CellGridView::selection"
    // The pause between two auto-scroll steps of a rubber band, in ms of event time.
    static constexpr unsigned long kAutoScrollPause = 150;

    CellGridView();
    ~CellGridView() override;

    // Each stores its point and lays out again; nothing when it is unchanged.
    void setCellSize(framework::Point size);
    void setGrid(framework::Point grid);
    // A negative axis counts as 0.
    void setSpacing(framework::Point spacing);
    // Follows `source` (a dependent of it, not counted), stores both points
    // and lays out again.
    void setSource(framework::Model* source, framework::Point cellSize, framework::Point grid);

    // The item under `p` (view coordinates), or -1: the point lies in the grid
    // area, in a cell of the grid (not in the spacing) that holds an item,
    // and the subclass's hitItem agrees.
    int itemAt(framework::Point p);
    // Scrolls the least that shows the item's cell among the wholly visible
    // cells; nothing for an index outside the items.
    void makeVisible(int item);
    // Lays the grid out again for the current bounds, item count and sizes
    // (nothing while the bounds are empty); repaints when anything moved.
    void layoutCells();
    // Redraws the cells whose shown selection (selected, inverted by a band's
    // mark) differs from what they show now.
    void refreshSelection();

    // The column and row of an item (the item need not exist).
    framework::Point cellOf(int item) const;
    // The cell at (column, row) in view coordinates.
    framework::Rectangle cellRect(framework::Point cell) const;

    framework::Point requestedCellSize() const { return requestedCellSize_; }
    framework::Point requestedGrid() const { return requestedGrid_; }
    framework::Point cellSize() const { return cellSize_; }
    framework::Point grid() const { return grid_; }
    framework::Point spacing() const { return spacing_; }
    framework::Point visibleCells() const { return visibleCells_; }
    framework::Rectangle gridArea() const { return gridArea_; }
    // 1 along rows, 0 down columns.
    int alongRows() const { return alongRows_; }
    // Whether the item is marked by the rubber band being dragged.
    int isMarked(int item) const;

    // --- what a subclass provides -------------------------------------------
    // The list of selected items; null: nothing can be selected.
    virtual Selection* selectionList() = 0;
    virtual int itemCount() = 0;
    // Whether the item is hit at `p`, relative to its cell's top-left.
    // Default: 0.
    virtual int hitItem(int item, framework::Point p);
    // Whether a band covering `part` of the item's cell (relative to the
    // cell's top-left) takes the item; asked only where the band covers the
    // cell in part.  Default: 0.
    virtual int bandHitsItem(int item, const framework::Rectangle& part);
    // Draws the item into `cell`, shown selected or not; the context is
    // clipped to the cell.
    virtual void drawItem(framework::GC& gc, int item, const framework::Rectangle& cell, int selected) = 0;
    // Draws what changes when only the shown selection changed.  Default:
    // drawItem.
    virtual void drawItemState(framework::GC& gc, int item, const framework::Rectangle& cell, int selected);

    // --- the scroll view and component ---------------------------------------
    // Repaints everything when the origin changed.
    void setOrigin(framework::Point origin, int fromRange) override;
    void pageScroll(framework::Point target) override;
    void thumbTrack(framework::Point position) override;
    void thumbPosition(framework::Point position) override;
    // Scrollers whose lines are cells.  Throw kNoMemory.
    framework::Scroller* createHrzScroller() override;
    framework::Scroller* createVerScroller() override;

    void update() override;
    void changed(const framework::Key& aspect) override;
    // Erases the clip box with the background colour and draws the items in it.
    void draw(framework::GC& gc) override;
    // False: draw covers the whole area.
    bool drawBackground(framework::GC& gc) override;
    void layout(const framework::Rectangle& rect, int final) override;
    framework::Controller* createController() override;

private:
    class GridController;
    class LineScroller;

    // Bits of the per-visible-cell state.
    enum : unsigned char { kShownSelected = 1, kStateValid = 2 };

    int itemCount0();
    int indexOf(framework::Point cell) const;
    int shownSelected(Selection* list, int item) const;
    // The origin in pixels: where the grid's content coordinates start.
    framework::Point originPixels() const;
    framework::Point pitch() const { return cellSize_ + spacing_; }
    void dropStates();
    void repaintAll();

    // Marks the items a band (content coordinates) takes; the marks start
    // from none.
    void markBand(const framework::Rectangle& band);
    void dropMarks() { marks_.clear(); }

    framework::Point requestedCellSize_;
    framework::Point requestedGrid_;
    framework::Point cellSize_{1, 1};
    framework::Point grid_{1, 1};
    framework::Point spacing_;
    framework::Point laidOutPitch_;  // the pitch of the last layout
    framework::Point visibleCells_;
    framework::Rectangle gridArea_;
    int alongRows_ = 1;
    std::vector<unsigned char> states_;  // per visible cell, row by row
    std::vector<unsigned char> marks_;   // per item, while a band is dragged
};

}  // namespace toolkit
