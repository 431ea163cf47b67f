// The colour-temperature slider, as the converter core reaches it
// (ModelVexlor::temperaturePart).  User-interface thread only.
#pragma once

#include "DevelopParams.h"

namespace converter {

class PartVexlorTemp {
public:
    virtual void syncFromEngine() = 0;
    virtual void syncFromSnapshot(DevelopParams* snapshot) = 0;
    virtual void setActive(bool active, DevelopParams* snapshot) = 0;

protected:
    ~PartVexlorTemp() = default;
};

}  // namespace converter
