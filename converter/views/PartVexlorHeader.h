// The caption bar above the queue list: one text per column ("Source file
// name", "Output file name") with a divider between the columns and a base
// line under them.  The first column takes 68 % of the width at each layout;
// the queue list reads the column widths to align its rows.
//
// Life cycle: made once by the root view's builder (`create`), held by the
// root view and by the queue group it is shown in.  Until its first layout a
// column is as wide as its text plus 8 pixels.  User-interface thread only.
#pragma once

#include <string>
#include <vector>

#include "ViewVexlor.h"
#include "core/viewapi/PartVexlorHeader.h"

namespace converter::views {

class PartVexlorHeader : public ViewVexlor, public converter::PartVexlorHeader {
public:
    static const framework::Key self;  // "PartVexlorHeader::self"

    // Follows `model` and sets up the two columns.  Fresh (count 0); throws
    // -1 when it cannot be allocated, 0 when it could not be set up.
    static PartVexlorHeader* create(ModelVexlor* model);

    // Button-face ground; columns 1354 and 1355.
    void setUp();
    // Appends a column with the text of string `stringId` (its entry
    // stringId + 1000, else the entry itself) and `width` (0: measured when
    // first drawn).  Throws -1 when memory runs out.
    void addColumn(int stringId, int width);
    // Nothing for an index past the last column.
    void setColumnWidth(int index, int width);
    // -1 for an index past the last column.
    int columnWidth(int index) override;
    int columnCount() const { return static_cast<int>(widths_.size()); }
    const std::string& columnText(int index) const { return texts_.at(static_cast<std::size_t>(index)); }
    int lineHeight() const { return lineHeight_; }

    // Splits the width 68 : 32 (single precision, truncated), lays the
    // panel out, and on a final layout repaints the header at once.
    void layout(const framework::Rectangle& rect, int final) override;
    // The ground, the texts and the lines; never throws.
    void draw(framework::GC& gc) override;
    // The drawing paints the whole header.
    bool drawBackground(framework::GC&) override { return true; }
    void* lookup(const framework::Key& key) override;

private:
    std::vector<std::string> texts_;
    std::vector<int> widths_;
    int lineHeight_ = 12;
};

}  // namespace converter::views
