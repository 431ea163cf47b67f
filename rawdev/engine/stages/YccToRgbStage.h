// Luma/chroma to RGB: the last stage of the colour pipeline.
#pragma once

#include "ProcessNode.h"

namespace rawdev {

// Converts a kind-6 image (Y, Cr, Cb with the chroma offset 32768) to R, G, B
// in place.  The image keeps its kind code 6; the stages after it accept kind
// 6 and kind 7 alike.
class YccToRgbStage : public ColourStage {
public:
    YccToRgbStage() = default;
    Result setup(const void*) override { return kOk; }
    // kBadArgument for a wrong or empty image, kFailure for a kind-7 image
    // (left unchanged).
    Result run() override;
    Result status() const override { return kOk; }
};

}  // namespace rawdev
