// The caption bar above the queue list, as the converter core reaches it
// (ModelVexlor::headerPart).  User-interface thread only.
#pragma once

namespace converter {

class PartVexlorHeader {
public:
    // Column `index`'s width, -1 past the last column.
    virtual int columnWidth(int index) = 0;

protected:
    ~PartVexlorHeader() = default;
};

}  // namespace converter
