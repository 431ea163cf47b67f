// Lens-shading correction of the mosaic: every sample is multiplied by a
// radial factor common to all colours and/or a per-colour linear ramp gain,
// built from the two coefficient sets the raw file carries per plane set.
#pragma once

#include <cstddef>
#include <cstdint>

#include "ProcessNode.h"

namespace rawdev {

// Shading parameter record (inside the raw import parameter block).
struct ShadingParams {
    // Radial set r0-r13; r0-r3 are not read.
    std::uint16_t radial[14];
    // Colour set g0-g26; g0, g1 and g17 are not read.
    std::uint16_t colour[27];
    // Written by the raw import just before setup.
    std::int32_t patternType;
    // 0 off, 1 fixed distance factors (column 1, row 2), 2 the set's own (r5, r4).
    std::uint8_t radialMode;
    // 0 off, any other value on.
    std::uint8_t colourMode;
};

static_assert(offsetof(ShadingParams, radial) == 0, "shading record layout");
static_assert(offsetof(ShadingParams, colour) == 28, "shading record layout");
static_assert(offsetof(ShadingParams, patternType) == 84, "shading record layout");
static_assert(offsetof(ShadingParams, radialMode) == 88, "shading record layout");
static_assert(offsetof(ShadingParams, colourMode) == 89, "shading record layout");
static_assert(sizeof(ShadingParams) == 92, "shading record layout");

// Word indexes of the radial set.
enum RadialWord {
    kRowFactor = 4,      // u: factor of the row distance (mode 2)
    kColFactor = 5,      // s: factor of the column distance (mode 2)
    kLinear = 6,         // K1
    kRadiusScale = 7,    // Kr
    kConstant = 8,       // K0
    kQuadratic = 9,      // K2
    kLinearExp = 10,     // E1
    kRadiusExp = 11,     // Er
    kResultExp = 12,     // E0
    kQuadraticExp = 13,  // E2
};

// Word indexes of the colour set.  The constants and result exponents stand
// in the order colour 1, colour 0, colour 2.
enum ColourWord {
    kCentreRow = 2,
    kCentreCol = 3,
    kCentreRowOffset = 4,
    kCentreColOffset = 5,
    kRowScale = 6,
    kColScale = 7,
    kRowCoef0 = 8,  // B0; A0 = 9, B1 = 10, A1 = 11, B2 = 12, A2 = 13
    kConst1 = 14,
    kConst0 = 15,
    kConst2 = 16,
    kRowExp0 = 18,  // Pr0; Pc0 = 19, Pr1 = 20, Pc1 = 21, Pr2 = 22, Pc2 = 23
    kResultExp1 = 24,
    kResultExp0 = 25,
    kResultExp2 = 26,
};

class ShadingStage : public MosaicStage {
public:
    ShadingStage() = default;

    // Keeps the pointer (the record must outlive the run) and computes the
    // scale factors of the enabled sets; kFailure for a null record.
    Result setup(const void* parameters) override;
    // In place.  The input check's code; 0 with nothing changed when both
    // modes are 0.
    Result run() override;
    void reset() override {}
    Result status() const override { return kOk; }

    // The colour gain at a site; 1.0 for a pattern type outside 0-3.
    double gainAt(std::uint32_t column, std::uint32_t row) const;

private:
    double radialFactor(std::uint32_t column, std::uint32_t row) const;

    const ShadingParams* params_ = nullptr;
    // Radial set: 2^Er, 2^(E1 - E0), 2^(E2 - E0), 2^E0.
    double radialScale_ = 0, linearScale_ = 0, quadraticScale_ = 0, resultScale_ = 0;
    // Colour set, per colour k: 2^(Pck - Qk), 2^(Prk - Qk), 2^Qk.
    double colourScale_[3][3] = {};
    // Distance factors of radial mode 1.
    std::uint32_t fixedColFactor_ = 0;
    std::uint32_t fixedRowFactor_ = 0;
};

}  // namespace rawdev
