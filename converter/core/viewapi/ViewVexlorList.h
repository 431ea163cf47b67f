// The queue list view, as the converter core reaches it
// (ModelVexlor::listView).  User-interface thread only.
#pragma once

namespace converter {

class ViewVexlorList {
public:
    // A row for each queue entry beyond the current rows, then refresh.
    virtual void addNewRows() = 0;
    // Re-reads every row's texts; keeps the converting entry in view.
    virtual void refresh() = 0;
    // The queue removed entry `row`.
    virtual void removeRow(int row) = 0;

protected:
    ~ViewVexlorList() = default;
};

}  // namespace converter
