// The dynamic-range slider, as the converter core reaches it
// (ModelVexlor::dynamicRangePart).  User-interface thread only.
#pragma once

#include "DevelopParams.h"

namespace converter {

class PartVexlorDynamicRange {
public:
    virtual void syncFromEngine() = 0;
    virtual void syncFromSnapshot(DevelopParams* snapshot) = 0;
    virtual void setActive(bool active) = 0;

protected:
    ~PartVexlorDynamicRange() = default;
};

}  // namespace converter
