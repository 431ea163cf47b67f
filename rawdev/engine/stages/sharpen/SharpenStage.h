// Sharpening of the luma plane of a demosaiced picture (plane 0 of a kind-6
// image), in place.
//
// Isolated impulses are removed first; detail is measured with two
// configurable Laplacians; small detail is cored away with thresholds that
// depend on the local level and on the white-balance gains; the remaining
// detail is amplified by level- and gain-dependent factors and added back.
#pragma once

#include <cstddef>
#include <cstdint>

#include "ImageBuffer.h"
#include "ProcessNode.h"

namespace rawdev {

class RowSteps;

// The 488-byte sharpen entry of the parameter block.
struct SharpenEntry {
    std::uint16_t isoKey;            // read by the context
    std::uint16_t impulseMode;       // 0-3
    std::uint16_t deviation[9];      // D1-D9
    std::uint8_t unused22[14];
    std::uint16_t impulseLimit[10];  // I0-I9
    std::uint8_t unused56[12];
    std::uint16_t modeA;             // Laplacian operator modes
    std::uint16_t modeB;
    std::uint16_t weightA;           // tA
    std::uint16_t weightB;           // tB
    std::uint16_t coringMode;        // 0: constant threshold
    std::uint16_t coringConstant;
    std::uint16_t coringLevel[9];    // level thresholds of the coring
    std::uint8_t unused98[14];
    std::uint16_t coringScale[16];   // S0-S15 (ten used)
    std::uint16_t coringDivisor;
    std::uint8_t unused146[2];
    std::uint16_t redOffset;
    std::int16_t redSlope[16];
    std::int16_t redConstant[16];
    std::uint16_t greenOffset;
    std::int16_t greenSlope[16];
    std::int16_t greenConstant[16];
    std::uint16_t blueOffset;
    std::int16_t blueSlope[16];
    std::int16_t blueConstant[16];
    std::uint16_t gainScale;         // non-zero
    std::uint16_t levelGainDivisor;
    std::uint16_t enhanceLevel[7];   // level thresholds of the enhancement
    std::uint8_t unused364[18];
    std::int16_t levelSlope[8];
    std::uint8_t unused398[16];
    std::int16_t levelOffset[8];
    std::uint8_t unused430[16];
    std::uint16_t levelGainLimit;
    std::uint16_t globalDivisor;
    std::uint16_t globalMultiplier;
    std::uint16_t globalSecondDivisorWords[2];  // u32, low word first
    std::uint16_t redThreshold;
    std::int16_t redGlobalSlope;
    std::int16_t redGlobalConstant;
    std::uint16_t greenThreshold;
    std::int16_t greenGlobalSlope;
    std::int16_t greenGlobalConstant;
    std::uint16_t blueThreshold;
    std::int16_t blueGlobalSlope;
    std::int16_t blueGlobalConstant;
    std::uint16_t globalGainScale;   // non-zero
    std::uint16_t redCap;
    std::uint16_t greenCap;
    std::uint16_t blueCap;
    std::uint16_t toneOverride;      // read by the context's tone selection
    std::uint16_t toneIndex;
    std::uint8_t unused486[2];

    std::uint32_t globalSecondDivisor() const {
        return globalSecondDivisorWords[0] | (std::uint32_t(globalSecondDivisorWords[1]) << 16);
    }
};
static_assert(sizeof(SharpenEntry) == 488, "sharpen entry layout");
static_assert(offsetof(SharpenEntry, deviation) == 4 && offsetof(SharpenEntry, impulseLimit) == 36, "layout");
static_assert(offsetof(SharpenEntry, modeA) == 68 && offsetof(SharpenEntry, coringConstant) == 78, "layout");
static_assert(offsetof(SharpenEntry, coringLevel) == 80 && offsetof(SharpenEntry, coringScale) == 112, "layout");
static_assert(offsetof(SharpenEntry, coringDivisor) == 144 && offsetof(SharpenEntry, redOffset) == 148, "layout");
static_assert(offsetof(SharpenEntry, redConstant) == 182 && offsetof(SharpenEntry, greenOffset) == 214, "layout");
static_assert(offsetof(SharpenEntry, greenConstant) == 248 && offsetof(SharpenEntry, blueOffset) == 280, "layout");
static_assert(offsetof(SharpenEntry, blueConstant) == 314 && offsetof(SharpenEntry, gainScale) == 346, "layout");
static_assert(offsetof(SharpenEntry, enhanceLevel) == 350 && offsetof(SharpenEntry, levelSlope) == 382, "layout");
static_assert(offsetof(SharpenEntry, levelOffset) == 414 && offsetof(SharpenEntry, levelGainLimit) == 446, "layout");
static_assert(offsetof(SharpenEntry, globalSecondDivisorWords) == 452 && offsetof(SharpenEntry, redThreshold) == 456,
              "layout");
static_assert(offsetof(SharpenEntry, greenThreshold) == 462 && offsetof(SharpenEntry, blueThreshold) == 468,
              "layout");
static_assert(offsetof(SharpenEntry, globalGainScale) == 474 && offsetof(SharpenEntry, redCap) == 476, "layout");
static_assert(offsetof(SharpenEntry, toneOverride) == 482 && offsetof(SharpenEntry, toneIndex) == 484, "layout");

// The parameter of setup: the five effective gains the mosaic colour stage
// wrote (g0 base, g1 red, g2 green, g3 blue, g4 green), and the entry.
struct SharpenParams {
    const std::uint32_t* gains;
    const SharpenEntry* entry;
};
static_assert(sizeof(void*) != 4 || (offsetof(SharpenParams, entry) == 4 && sizeof(SharpenParams) == 8),
              "sharpen parameter layout");

class SharpenStage : public ColourStage {
public:
    static constexpr unsigned kCoringThresholds = 10;

    SharpenStage() = default;
    ~SharpenStage() override;

    // kFailure when the record, the entry, the gain record or g0 is missing or
    // 0.  k0 := 64 and k_i := 64 g_i / g0, rounded.
    Result setup(const void* parameters) override;
    // Four progress steps.  Answers 0 or the first failure; the work planes
    // are gone afterwards either way.
    Result run() override;
    Result status() const override { return kOk; }

    // The steps, in run order.  Each needs the input acquired and the planes
    // of the steps before it.
    Result removeImpulses();
    Result measureDetail();
    Result coreDetail();
    Result enhance();
    // Median of Y[i][j] and its four diagonal neighbours.
    std::uint16_t median5(std::uint32_t i, std::uint32_t j) const;

    // The luma after the impulse filter and the detail (signed 32-bit values),
    // while run's steps hold them; for tests.
    const WorkPlane16* levelPlane() const { return level_; }
    const Plane32* detailPlane() const { return detail_; }
    const std::int32_t* gains() const { return k_; }
    // Acquires the input without running; for driving the steps one by one.
    Result prepare() { return acquireInput(); }
    // The ten coring thresholds of a level-dependent coring; kFailure for a
    // zero gain scale, green gain, k0 or coring divisor.
    Result coringThresholds(std::int64_t out[kCoringThresholds]) const;
    // The global enhancement factor; kFailure for a zero k0, global gain scale
    // or second divisor.
    Result globalFactor(std::int64_t* out) const;

private:
    struct DetailRows;
    struct CoreEnhance;

    void freePlanes();
    // removeImpulses; in impulse mode 3 the level plane is copied into plane 0
    // only when `copyLevel`.
    Result filterImpulses(bool copyLevel);
    void copyLevelToLuma();
    // The coring (when `core`) and the enhancement (when `enhancement`) in one
    // pass; the cored detail is written back only without the enhancement.
    Result coreAndEnhance(bool core, bool enhancement);
    Result prepareCoreEnhance(bool core, bool enhancement, CoreEnhance& ce) const;
    // measureDetail, coreDetail and enhance in one pass without the detail
    // plane, counting its rows for the progress steps; the luma before comes
    // from the level plane when `fromLevel` (which is then copied into the
    // rows of plane 0 the pass does not make, when it cannot run or a step
    // stops it).
    Result sharpenLuma(bool fromLevel, RowSteps& steps);

    const SharpenEntry* entry_ = nullptr;
    std::int32_t k_[5] = {};
    WorkPlane16* level_ = nullptr;
    Plane32* detail_ = nullptr;
};

}  // namespace rawdev
