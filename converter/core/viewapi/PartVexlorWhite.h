// The white-balance fine-tune control, as the converter core reaches it
// (ModelVexlor::whitePart).  User-interface thread, except `point`: the
// development worker's requests read it on the requesting thread, so it only
// reads two integers.
#pragma once

#include "DevelopParams.h"

namespace converter {

class PartVexlorWhite {
public:
    struct Point {
        std::int32_t x, y;
    };

    virtual void syncFromEngine() = 0;
    virtual void syncFromSnapshot(DevelopParams* snapshot) = 0;
    virtual void setActiveAndRedraw(bool active, DevelopParams* snapshot) = 0;
    // The point back in the centre (applied to the snapshot when apply is set).
    virtual void resetPoint(bool apply, DevelopParams* snapshot) = 0;
    // The fine-tune point shown, in control units.
    virtual Point point() const = 0;

protected:
    ~PartVexlorWhite() = default;
};

}  // namespace converter
