// The dynamic-range view, as the converter core reaches it
// (ModelVexlor::dynamicRangeView).  User-interface thread only.
#pragma once

namespace converter {

class ViewVexlorDynamicRange {
public:
    // Shows or hides the "Custom setting" box by the library's support.
    virtual void setSupported(bool supported) = 0;

protected:
    ~ViewVexlorDynamicRange() = default;
};

}  // namespace converter
