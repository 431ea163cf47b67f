// The queue list: one row per queued raw file under the header's two
// captions, the file's full path in the first column and, once the entry is
// done, the output file's name in the second ("ERROR" when it failed).  A
// display only: no controller, no selection.  While a conversion runs it
// keeps the entry being converted as the third visible row.
//
// Life cycle: made by the root view's builder below the header and shown in
// a native child window with a vertical scroll bar; the model tells it of
// new and removed entries and the queue worker of changed states.  The row
// height is measured at the first final layout in a window; until then the
// list has no scroll range and draws its ground and divider only.
//
// Threads: drawn, laid out and scrolled on the user-interface thread.
// `addNewRows`, `removeRow` and `refresh` may be called on any thread: off
// the user-interface thread they are handed over (UiHandOff) and run there
// in order, so the rows never change while they are painted.
#pragma once

#include <atomic>

#include "List.h"
#include "ScrollView.h"
#include "StringBuffer.h"
#include "UiHandOff.h"
#include "core/viewapi/ViewVexlorList.h"

namespace framework {
class GC;
}

namespace toolkit {
class Medium;
}

namespace converter {
class ModelVexlor;
}

namespace converter::views {

class ViewVexlorList : public framework::ScrollView, public converter::ViewVexlorList {
public:
    static const framework::Key self;  // "ViewVexlorList::self"

    // The texts of one row.
    struct Row {
        toolkit::StringBuffer file;
        toolkit::StringBuffer output;
    };

    // A list following `model`.  Fresh (count 0); throws -1 when it cannot
    // be allocated, 0 when it could not be set up.
    static ViewVexlorList* create(ModelVexlor* model);

    // The hand-off that carries calls from other threads (the root view's).
    void setHandOff(const UiHandOff& handOff) { handOff_ = handOff; }

    // Queue entry `index`'s long path and output name; false past the
    // queue's end.  Throws -1 without a model.
    bool rowText(toolkit::StringBuffer& file, toolkit::StringBuffer& output, int index);
    // A row for each entry beyond the current rows, then refresh.
    void addNewRows() override;
    // Row `index` leaves (the later ones move up), then refresh.
    void removeRow(int index) override;
    // Re-reads every row's texts, follows a running conversion, limits the
    // origin to the rows, sets the scroll geometry and repaints.
    void refresh() override;

    void layout(const framework::Rectangle& rect, int final) override;
    void draw(framework::GC& gc) override;
    bool drawBackground(framework::GC&) override { return false; }
    // One cell's text, shortened around "......" to the cell, in black.
    void drawCell(framework::GC& gc, const framework::Rectangle& cell, const char* text);

    // Moves the origin to `p` (held to the range) and repaints.
    void scrollTo(framework::Point p);
    // By whole rows.
    void lineBy(framework::Point delta);

    // The scroller requests all move the origin.
    void setOrigin(framework::Point origin, int fromRange) override { scrollTo(origin); }
    void lineScroll(framework::Point lines) override { lineBy(lines); }
    void pageScroll(framework::Point target) override { scrollTo(target); }
    void thumbTrack(framework::Point position) override { scrollTo(position); }
    void thumbPosition(framework::Point position) override { scrollTo(position); }

    void* lookup(const framework::Key& key) override;

    int rowHeight() const { return rowHeight_; }
    int rowCount() const { return rows_.count(); }
    const Row& rowAt(int i) const { return rows_.at(i); }

private:
    // The operations themselves, on the user-interface thread.
    void addNewRowsHere();
    void removeRowHere(int index);
    void refreshHere();
    // Sets the geometry for the rows with the origin's y at `y`.
    void setGeometryFor(int y);

    int rowHeight_ = 0;
    framework::List<Row> rows_;
    UiHandOff handOff_;
    std::atomic<bool> refreshPending_{false};
};

}  // namespace converter::views
