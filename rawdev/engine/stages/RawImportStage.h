// Turns one raw plane set, as the raw file delivers it (H rows of W samples,
// possibly big-endian, `bits` significant bits), into the development mosaic:
// two sensor rows interleaved into one mosaic row of 2W samples, scaled to 16
// bits, flipped when asked, black level subtracted, shading corrected, the
// valid area placed centred in a frame of the development size with replicated
// borders, and shifted so that the colour pattern starts in phase 0.
#pragma once

#include <cstddef>
#include <cstdint>

#include "DevelopSize.h"
#include "ProcessNode.h"
#include "ShadingStage.h"

namespace rawdev {

// Raw import parameter block (stage 1).
struct RawImportParams {
    const DevelopSize* size;      // frame = step x width by step x height
    std::uint8_t bits;            // significant bits per raw sample, 1-16
    std::uint32_t patternCode;    // CFA pattern code 129-136
    std::uint32_t patternType;    // set by the stage; 255 before
    std::uint32_t phaseKey;       // selects the type update after a flip; 255 = none
    std::uint8_t flipMode;        // 0 none, 1 vertical, anything else refuses the import
    std::uint32_t width;          // raw samples per row W
    std::uint32_t height;         // raw rows H
    std::uint32_t areaWidth, areaHeight, areaLeft, areaTop;  // picture area (mosaic coordinates)
    std::uint32_t dataWidth, dataHeight, dataLeft, dataTop;  // valid data area (mosaic coordinates)
    std::uint32_t reserved[2];
    std::uint16_t blackLevels[4];  // CFA position order 0-3
    std::uint8_t skipShading;      // non-zero: no shading correction
    ShadingParams shading;         // pattern type set by the stage
};

static_assert(sizeof(void*) != 4 || offsetof(RawImportParams, bits) == 4, "raw import block layout");
static_assert(sizeof(void*) != 4 || offsetof(RawImportParams, patternCode) == 8, "raw import block layout");
static_assert(sizeof(void*) != 4 || offsetof(RawImportParams, patternType) == 12, "raw import block layout");
static_assert(sizeof(void*) != 4 || offsetof(RawImportParams, phaseKey) == 16, "raw import block layout");
static_assert(sizeof(void*) != 4 || offsetof(RawImportParams, flipMode) == 20, "raw import block layout");
static_assert(sizeof(void*) != 4 || offsetof(RawImportParams, width) == 24, "raw import block layout");
static_assert(sizeof(void*) != 4 || offsetof(RawImportParams, height) == 28, "raw import block layout");
static_assert(sizeof(void*) != 4 || offsetof(RawImportParams, areaWidth) == 32, "raw import block layout");
static_assert(sizeof(void*) != 4 || offsetof(RawImportParams, dataWidth) == 48, "raw import block layout");
static_assert(sizeof(void*) != 4 || offsetof(RawImportParams, reserved) == 64, "raw import block layout");
static_assert(sizeof(void*) != 4 || offsetof(RawImportParams, blackLevels) == 72, "raw import block layout");
static_assert(sizeof(void*) != 4 || offsetof(RawImportParams, skipShading) == 80, "raw import block layout");
static_assert(sizeof(void*) != 4 || offsetof(RawImportParams, shading) == 84, "raw import block layout");
static_assert(sizeof(void*) != 4 || sizeof(RawImportParams) == 176, "raw import block layout");

class RawImportStage : public MosaicStage {
public:
    RawImportStage();

    // Clears the parameters: pattern type 255, no size record, everything else 0.
    void reset() override;
    // Copies the block and computes the frame size; kFailure for a null block,
    // a null size record or a frame size beyond 32 bits.
    Result setup(const void* parameters) override;
    // The six steps in order; the first failing step answers kFailure.  A
    // build whose sensor is read out turned (BuildConfig::rotatedReadout)
    // starts with readRotated in place of unpack.
    Result run() override;
    // Always ends with a new image (or none after a failure that released it).
    Result status() const override { return -1; }

    // The steps.
    Result unpack();
    // The turned readout of a sensor whose pattern code is a pattern type
    // 0-3: each pair of neighbouring raw columns k becomes one row (column
    // pair ceil(k / 2) for odd types, floor(k / 2) for even ones), the raw
    // rows running backwards along it and the pair's two samples
    // interleaved, so a raw plane of w x h gives a mosaic of 2h x ceil(w / 2).
    // The pattern type follows the new row count; odd types fill the last
    // row's even positions, which no raw column reaches, from two rows above.
    // kFailure for a missing or mismatched image, more than 16 bits or a
    // type above 3 (the type then 0); kNoMemory when the rows cannot be had.
    Result readRotated();
    Result flipVertical();
    Result subtractBlack();
    Result correctShading();
    Result placeInFrame();
    Result alignPattern();

    const RawImportParams& params() const { return params_; }
    std::uint32_t frameWidth() const { return frameWidth_; }
    std::uint32_t frameHeight() const { return frameHeight_; }

private:
    RawImportParams params_;
    std::uint32_t frameWidth_ = 0;
    std::uint32_t frameHeight_ = 0;
};

}  // namespace rawdev
