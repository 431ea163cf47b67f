// White balance, sensitization and two 3 x 3 colour matrices applied to the
// sensor mosaic before demosaicing: every sample becomes a weighted sum of
// itself and its horizontal neighbours of the other colours.  Optionally the
// red and blue gains are first measured on a grey reference area, and the
// results are either clipped to 16 bits or compressed above a knee.
//
// Mosaic phases (after the raw import): in row y, column x has phase
// (x - 2 x (y mod 2)) mod 4: 0 red, 1 and 3 green, 2 blue.
#pragma once

#include <cstddef>
#include <cstdint>

#include "DevelopSize.h"
#include "ImageBuffer.h"
#include "ProcessNode.h"

namespace rawdev {

// Grey reference record (12 bytes, from the driver).
struct GreyReference {
    std::uint8_t flag;  // 1 = measure
    std::uint8_t reserved;
    std::uint16_t size;      // a
    std::uint32_t centreX;   // relative to the crop window
    std::uint32_t centreY;   // in rows of the expanded mosaic
};

// Colour matrix record of the parameter block: divisor, then nine
// coefficients row-major (red, green, blue).
struct ColourMatrix {
    std::uint16_t divisor;
    std::int16_t coef[9];
};

// Highlight record of the parameter block.
struct HighlightRecord {
    std::uint8_t mode;  // 1 = compress highlights
    std::uint8_t reserved;
    std::uint16_t knee;
    std::uint16_t slopeBase;
    std::uint16_t slopeLimit;
};

// Mosaic colour parameter block (stage 3).
struct MosaicColourParams {
    const DevelopSize* developRecord;  // crop left and top (words 2, 3) place the grey area
    const GreyReference* reference;    // may be null
    std::uint16_t* whiteBalance;       // W0 base, W1 red, W2 green, W3 blue, W4 green; W1, W3 measured
    const std::uint16_t* fineGains;    // F0 divisor, F1-F4
    const std::uint16_t* sensitization;  // T0 base factor, T1 gain factor
    const ColourMatrix* matrixA;
    const ColourMatrix* matrixB;
    const HighlightRecord* highlight;
    std::uint16_t* customWhiteBalance;  // receives the measured white balance; may be null
    std::uint32_t* gainOutput;          // receives the five effective gains
};

static_assert(sizeof(GreyReference) == 12 && offsetof(GreyReference, centreX) == 4, "grey reference layout");
static_assert(sizeof(ColourMatrix) == 20, "colour matrix layout");
static_assert(sizeof(HighlightRecord) == 8 && offsetof(HighlightRecord, knee) == 2, "highlight record layout");
static_assert(sizeof(void*) != 4 || sizeof(MosaicColourParams) == 40, "mosaic colour block layout");
static_assert(sizeof(void*) != 4 || offsetof(MosaicColourParams, highlight) == 28, "mosaic colour block layout");
static_assert(sizeof(void*) != 4 || offsetof(MosaicColourParams, gainOutput) == 36, "mosaic colour block layout");

class MosaicColourStage : public MosaicStage {
public:
    MosaicColourStage() = default;
    ~MosaicColourStage() override;

    // Stores the pointer; kBadArgument when null.
    Result setup(const void* parameters) override;
    // In place.  The input check's code; kFailure for missing parameters; then
    // the first failing step's code.
    Result run() override;
    Result status() const override { return kOk; }

    // The steps.
    Result measureGrey();
    Result computeMatrix();
    Result applyMatrix();
    Result compressHighlights();
    Result clipToMosaic();
    Result findMaxima();

    std::int64_t divisor() const { return divisor_; }
    // Coefficient for output colour i from input colour j (0 red, 1 green, 2 blue).
    std::int64_t coefficient(int i, int j) const { return coef_[i][j]; }
    std::int32_t maximum(int phase) const { return maxima_[phase]; }

private:
    // The matrix's values of every row, handed to sink(y, values).
    template <class Sink>
    Result matrixRows(Sink sink);
    // applyMatrix and clipToMosaic in one pass, without the work plane.
    Result applyMatrixClipped();

    // Writes the work plane back into the mosaic through `map`.
    template <class Map>
    Result writeBack(Map map);
    void deleteWorkPlane();

    const MosaicColourParams* params_ = nullptr;
    std::int64_t divisor_ = 0;
    std::int64_t coef_[3][3] = {};
    std::int32_t maxima_[4] = {};
    Plane32* work_ = nullptr;
};

}  // namespace rawdev
