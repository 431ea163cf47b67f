// The histogram part of the preview, as the converter core reaches it
// (ModelVexlor::histogramPart).  User-interface thread only.
#pragma once

namespace converter {

class PartVexlorHist {
public:
    // Recomputes the preview's two display scales.
    virtual void updateScaleRange() = 0;
    // Empties the four 256-entry count arrays and redraws.
    virtual void clear() = 0;

protected:
    ~PartVexlorHist() = default;
};

}  // namespace converter
