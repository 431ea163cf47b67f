// Expands the compact mosaic into the checkerboard layout of the demosaic:
// rows doubled, even columns of mosaic row i in row 2i, odd columns in row
// 2i + 1, zeros between the samples.
#pragma once

#include "ProcessNode.h"

namespace rawdev {

class CheckerboardStage : public MosaicStage {
public:
    CheckerboardStage() = default;

    // Takes nothing.
    Result setup(const void*) override { return kOk; }
    // A new W x 2H mosaic replaces the input.  kFailure when the input check
    // fails; the create code (kNoMemory when memory runs out) when the new
    // plane cannot be made, the input then stays with the stage.
    Result run() override;
    Result status() const override { return -1; }
};

}  // namespace rawdev
