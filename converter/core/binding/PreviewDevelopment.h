// What the development worker asks of the library binding to develop the
// preview, as a small interface the binding registers with the worker (the
// worker decides when, the binding develops).  Called on the worker's thread
// only, outside the worker's lock.
#pragma once

#include "DevelopParams.h"

namespace converter {

class PreviewDevelopment {
public:
    // Develops the preview from `block` (the binding's current block, its
    // stage flags saying what to redo; the development clears the flags of
    // the stages it finished and fills the block's images).  Answers 0, -1
    // when nothing can be developed (no prepared file), -11 when the stop
    // flags ended it, or 1513 / 1521 after it has shown that message.
    virtual int developPreview(DevelopParams& block) = 0;
    // Takes the binding's own current block again, dropping the preview: both
    // images released, the display bitmaps freed, redevelopBitmaps set.
    virtual void adoptParameters(DevelopParams& block) = 0;

protected:
    ~PreviewDevelopment() = default;
};

}  // namespace converter
