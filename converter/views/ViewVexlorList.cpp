/*
 * Keeps one row of texts per queued raw file and draws them as a scrolling two-column list. Rows
 * are built from a counted snapshot of the model's queue (QueueCopy) and refreshed in place. Calls
 * from other threads are passed through the hand-off and run on the user-interface thread, so
 * `rows_` changes only there. Each change ends in refreshHere, which re-reads the texts, may move
 * the origin to follow a running conversion, and resets the scroll geometry. Row height is unknown
 * until the first final layout, and until then there is no scroll range.
 */
#include "ViewVexlorList.h"

#include <algorithm>

#include "ComponentWindows.h"
#include "FileFacts.h"
#include "GC.h"
#include "Medium.h"
#include "Ref.h"
#include "TextFitting.h"
#include "core/model/ModelVexlor.h"
#include "core/viewapi/PartVexlorHeader.h"
#include "core/workers/QueueWorker.h"
#include "core/workers/UiThreadCalls.h"

namespace converter::views {

namespace {

constexpr char kSelfText[] = "ViewVexlorList::self";
constexpr char kFailedText[] = "ERROR";
// Text cells stand 4 pixels right of their column's start and end 3 pixels
// before its end.
constexpr int kCellLead = 4;
constexpr int kCellTrail = 3;

// Throws -1 when there is no current model, which every caller lets propagate.
ModelVexlor* requireModel() {
    ModelVexlor* model = ModelVexlor::current();
    if (!model) throw -1;
    return model;
}

// A copy of the queue, each entry counted once more until the copy goes.
class QueueCopy {
public:
    // Takes the snapshot on construction and releases the same array on destruction. Copying is
    // deleted, so each snapshot is released exactly once.
    explicit QueueCopy(ModelVexlor& model) : model_(model) { model_.snapshotQueue(entries_); }
    ~QueueCopy() { model_.releaseSnapshot(entries_); }
    QueueCopy(const QueueCopy&) = delete;
    QueueCopy& operator=(const QueueCopy&) = delete;
    int count() const { return entries_.count(); }
    toolkit::Medium* at(int i) const { return entries_.at(i).get(); }

private:
    ModelVexlor& model_;
    framework::RefArray<toolkit::Medium> entries_;
};

// An entry's two texts: the long path of its raw file and the name of its
// source object (the output file once converted).
void textsOf(toolkit::Medium& entry, toolkit::StringBuffer& file, toolkit::StringBuffer& output) {
    // With no raw file the path is empty. With no source object, a source that is not a File, or a
    // nameless one, the output text is empty.
    if (framework::File* raw = entry.file())
        framework::longPathName(*raw, file);
    else
        file.assign("");
    auto* source = framework::lookupAs<framework::File>(entry.sourceObject(), framework::File::self);
    const char* name = source ? source->name() : nullptr;
    output.assign(name ? name : "");
}

}  // namespace

const framework::Key ViewVexlorList::self(kSelfText);

// Allocation failure throws -1. A failure in setModel deletes the half-made list and throws 0, so
// the caller never owns a partly set-up object.
ViewVexlorList* ViewVexlorList::create(ModelVexlor* model) {
    auto* list = new (std::nothrow) ViewVexlorList;
    if (!list) throw -1;
    try {
        list->setModel(model);
    } catch (...) {
        framework::deleteObject(list);
        throw 0;
    }
    return list;
}

void* ViewVexlorList::lookup(const framework::Key& key) {
    if (key == self) return this;
    return framework::ScrollView::lookup(key);
}

bool ViewVexlorList::rowText(toolkit::StringBuffer& file, toolkit::StringBuffer& output, int index) {
    // The index is checked against a fresh snapshot of the queue, not against `rows_`, so the
    // answer can differ from the drawn rows.
    QueueCopy queue(*requireModel());
    if (index < 0 || index >= queue.count()) return false;
    textsOf(*queue.at(index), file, output);
    return true;
}

void ViewVexlorList::addNewRows() {
    if (UiThreadCalls::isUiThread())
        addNewRowsHere();
    else
        handOff_.hand([this] { addNewRowsHere(); });
}

void ViewVexlorList::removeRow(int index) {
    if (UiThreadCalls::isUiThread())
        removeRowHere(index);
    else
        handOff_.hand([this, index] { removeRowHere(index); });
}

void ViewVexlorList::refresh() {
    if (UiThreadCalls::isUiThread()) {
        refreshHere();
        return;
    }
    // One refresh waiting is enough: it reads the queue as it is when it
    // runs, and every row change refreshes after itself.
    if (refreshPending_.exchange(true)) return;
    // The flag is cleared before refreshing, so a refresh asked for while this one runs queues
    // another one.
    handOff_.hand([this] {
        refreshPending_.store(false);
        refreshHere();
    });
}

void ViewVexlorList::addNewRowsHere() {
    {
        // Appends only entries past the current row count; if the queue is shorter nothing is
        // added. The scope ends the snapshot before refreshHere takes its own.
        QueueCopy queue(*requireModel());
        for (int i = rows_.count(); i < queue.count(); ++i) {
            Row row;
            textsOf(*queue.at(i), row.file, row.output);
            rows_.append(row);
        }
    }
    refreshHere();
}

void ViewVexlorList::removeRowHere(int index) {
    if (index >= 0 && index < rows_.count()) rows_.removeAt(index);
    refreshHere();
}

void ViewVexlorList::refreshHere() {
    ModelVexlor* model = requireModel();
    int n;
    {
        QueueCopy queue(*model);
        n = queue.count();
        // Only rows that still have a queue entry are updated; rows beyond the queue keep their
        // old texts.
        for (int i = 0; i < rows_.count() && i < n; ++i) {
            Row& row = rows_.at(i);
            textsOf(*queue.at(i), row.file, row.output);
        }
    }
    int y = origin().y;
    if (rowHeight_ > 0 && (model->queueFlags() & (queue_flag::kConvertCurrent | queue_flag::kConvertAll))) {
        // The entry being converted shows as the third visible row, unless
        // the end of the list is in view already.
        const int visible = bounds().height() / rowHeight_;
        // Example: height 200 and rowHeight 20 give 10 visible rows; with 30 entries top starts at
        // 20. If entry 5 is the first one neither done nor failed, top becomes 3 and y becomes 60.
        // The search starts at entry 2, so top is never negative.
        int top = std::max(n - visible, 0);
        for (int j = 2; j < n; ++j) {
            const int state = model->entryState(j);
            if (state != entry_state::kDone && state != entry_state::kFailed) {
                top = std::min(top, j - 2);
                break;
            }
        }
        y = top * rowHeight_;
    }
    setGeometryFor(y);
}

void ViewVexlorList::setGeometryFor(int y) {
    int range = 0;
    int step = 0;
    if (rowHeight_ > 0) {
        const int height = bounds().height();
        // Example: 30 rows of 20 pixels in a 200-pixel view give a range of 400 and a page step of
        // 200. When the rows fit, range, step and origin are all 0.
        y = std::min(y, rows_.count() * rowHeight_);
        range = rows_.count() * rowHeight_ - height;
        step = height;
        if (range < 0) range = step = y = 0;
    } else {
        // Not measured yet: no rows to scroll through.
        y = 0;
    }
    // The view is repainted whole after every geometry change.
    setScrollState(framework::Point(0, y), framework::Point(0, step), framework::Point(0, range));
    invalidateRect(bounds());
}

void ViewVexlorList::layout(const framework::Rectangle& rect, int final) {
    // Only a final layout inside a container counts. The row height is measured once, from the
    // window font's bottom plus 3, and is then kept.
    if (!final) return;
    framework::Container* outer = container();
    if (!outer) return;
    if (rowHeight_ == 0 && outer->window()) {
        framework::Ref<framework::GC> gc(outer->graphicsContext());
        if (gc) {
            framework::selectWindowFont(*gc, this);
            rowHeight_ = gc->fontMetrics().bottom + 3;
        }
    }
    if (rowHeight_ > 0) setGeometryFor(origin().y);
}

void ViewVexlorList::draw(framework::GC& gc) {
    const framework::Rectangle clip = gc.clipBounds();
    if (clip.width() <= 0 || clip.height() <= 0) return;
    framework::GC::SaveScope saved(gc);
    try {
        gc.setBackground(framework::Colour(0xFFFFFF));
        gc.eraseRect(clip);
        const framework::Rectangle area = bounds();
        const int oy = origin().y;
        if (rowHeight_ > 0) {
            // Rules lie on each row's last pixel and are shifted by the origin, so they scroll
            // with the rows.
            for (int y = area.top + rowHeight_ - 1; y < oy + area.bottom; y += rowHeight_) {
                gc.moveTo(framework::Point(area.left, y - oy));
                gc.lineTo(framework::Point(area.right, y - oy));
            }
        }
        ModelVexlor* model = ModelVexlor::current();
        converter::PartVexlorHeader* header = model ? model->headerPart() : nullptr;
        // The column divider follows the header's first column, or sits at the right edge when
        // there is no header.
        const int divider = header ? header->columnWidth(0) : area.right;
        gc.moveTo(framework::Point(divider, clip.top));
        gc.lineTo(framework::Point(divider, clip.bottom));
        if (rowHeight_ > 0) {
            for (int i = 0; i < rows_.count(); ++i) {
                const int y = area.top + i * rowHeight_;
                // Rows start at 0 and stop at the first one below the visible area; rows above the
                // view are drawn and clipped.
                if (y >= oy + area.bottom) break;
                const int top = y - oy;
                drawCell(gc, framework::Rectangle(kCellLead, top, divider - kCellTrail, top + rowHeight_),
                         rows_.at(i).file.text());
                const int state = model ? model->entryState(i) : 0;
                const framework::Rectangle second(divider + kCellLead, top, area.right - kCellTrail, top + rowHeight_);
                // The second column shows text only for done and failed entries; any other state
                // leaves it blank.
                if (state == entry_state::kDone)
                    drawCell(gc, second, rows_.at(i).output.text());
                else if (state == entry_state::kFailed)
                    drawCell(gc, second, kFailedText);
            }
        }
    } catch (...) {
        // A row that cannot be drawn leaves the rest of the list as drawn.
    }
}

void ViewVexlorList::drawCell(framework::GC& gc, const framework::Rectangle& cell, const char* text) {
    gc.setForeground(framework::Colour(0x000000));
    toolkit::StringBuffer shown(text);
    // Shortens the text in its middle to the cell's width before drawing it fitted into the cell.
    framework::elideMiddle(gc, cell.width(), shown);
    shown.drawFitted(gc, cell);
}

void ViewVexlorList::scrollTo(framework::Point p) {
    // A move to the current origin does nothing. Otherwise the base setOrigin is called directly,
    // because the override routes back here.
    if (p.x == origin().x && p.y == origin().y) return;
    framework::ScrollView::setOrigin(p, 0);
    invalidateRect(bounds());
}

void ViewVexlorList::lineBy(framework::Point delta) {
    // Example: rowHeight 20, origin 40 and delta 1 give 60, which is held to between 0 and the
    // range. A negative range counts as 0.
    const int y = std::clamp(origin().y + rowHeight_ * delta.y, 0, std::max(range().y, 0));
    scrollTo(framework::Point(0, y));
}

}  // namespace converter::views
