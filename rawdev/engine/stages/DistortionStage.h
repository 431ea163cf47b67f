// Lens distortion: displacement maps computed once per development size
// (16.16 fixed point, in the caller's raw sample buffer behind the planes),
// then a bilinear remap of the demosaiced planes through them.
#pragma once

#include <cstddef>
#include <cstdint>

#include "DevelopSize.h"
#include "ProcessNode.h"

namespace rawdev {

struct DistortionParams {
    // L2, L4: y linear and quadratic; L3, L5: x linear and quadratic; L6, L7:
    // y and x constant terms; L8: 1 inverts both signs; L9: sign mode; L10:
    // radius coefficient; L11-L17: exponents of the divisors.  L0, L1 unused.
    std::uint16_t lens[18];
    std::uint32_t width;         // mosaic width W
    std::uint32_t height;        // mosaic height H (unexpanded)
    std::uint32_t cropWidth;
    std::uint32_t cropHeight;
    std::uint32_t outputWidth;
    std::uint32_t outputHeight;
    std::uint8_t step;           // 0 becomes 1 in setup
    DevelopSize fullSize;        // the full-resolution development size
    std::uint32_t enabled;       // 1 when the image has distortion data
    std::int32_t* maps;          // x map, then y map: 2H rows of W values each
    std::uint32_t bandRowOffset; // first expanded row of the current band
};

static_assert(offsetof(DistortionParams, width) == 36, "distortion parameter layout");
static_assert(offsetof(DistortionParams, step) == 60, "distortion parameter layout");
static_assert(offsetof(DistortionParams, fullSize) == 64, "distortion parameter layout");
static_assert(offsetof(DistortionParams, enabled) == 196, "distortion parameter layout");
static_assert(sizeof(void*) != 4 || offsetof(DistortionParams, bandRowOffset) == 204, "distortion parameter layout");
static_assert(sizeof(void*) != 4 || sizeof(DistortionParams) == 208, "distortion parameter layout");

// Constants of the map computation.
struct LensTerms {
    std::uint32_t cx, cy;     // centre in full-size coordinates (cy in expanded rows)
    double sX, sY;            // full size / current size
    double sigma1, sigma2;    // signs of the linear and quadratic terms
    double P0, Px1, Py1, Px2, Py2, Px, Py;  // divisors
};

class DistortionStage : public ColourStage {
public:
    DistortionStage() = default;
    // Stores the block (kFailure when null); a step of 0 becomes 1.
    Result setup(const void* parameters) override;
    // The remap of the three planes through the maps, in place.
    Result run() override;
    Result status() const override { return kOk; }

    // Fills the maps for the current image (the mosaic): 2h rows by w columns.
    Result computeMap();
    // Constants of the map computation; the block must be set and its size
    // words non-zero.
    LensTerms lensTerms() const;

private:
    DistortionParams* params_ = nullptr;
};

}  // namespace rawdev
