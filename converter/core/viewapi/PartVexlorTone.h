// The tone-curve editor, as the converter core reaches it
// (ModelVexlor::tonePart).  User-interface thread only.
#pragma once

#include "DevelopParams.h"

namespace converter {

class RawDevelopContext;

class PartVexlorTone {
public:
    virtual void setEditable(bool editable, bool shown) = 0;
    // The editor follows the binding's current block and curve points.
    virtual void syncFromEngine() = 0;
    virtual void syncFromSnapshot(DevelopParams* snapshot) = 0;
    // Brings the binding's curve points onto the editor's frame.
    virtual void normalizeEnginePoints(RawDevelopContext* binding) = 0;

protected:
    ~PartVexlorTone() = default;
};

}  // namespace converter
