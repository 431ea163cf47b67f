// The parameter block: the per-camera configuration that the parameter file
// carries and that a client keeps and hands back to the exports.  All numbers
// in it are little-endian.
#pragma once

#include <cstdint>
#include <cstring>

#include "BlockLayout.h"
#include "BuildConfig.h"

namespace rawdev {

// The engine's own block size (build RD0ADF36); every build reads its size,
// and the offsets that differ between builds, from its configuration.
constexpr std::uint32_t kParamBlockSize = 75484;

inline std::uint32_t paramBlockSize() { return buildConfig().paramBlockSize; }

// The bytes of the block a client holds in this session: the size KVQvrBlenny
// handed out, never below the build's block size.  Every read of the block
// lies inside it.
std::uint32_t sessionBlockSize();
inline bool blockHolds(std::uint64_t offset, std::uint64_t length) { return offset + length <= sessionBlockSize(); }

// Byte offsets of the option lists and values read through the exports.  An
// option list is a u16 count, a u16 current index, then the entries.
namespace block {
constexpr std::uint32_t kDevelopSizes = 0;      // DevelopSize, 132 bytes each
constexpr std::uint32_t kOutputSizes = 1060;    // 2 words
constexpr std::uint32_t kToneCurves = 1116;     // 9 words, enabled when word 8 >= 0
constexpr std::uint32_t kLightSources = 1480;   // 36 words
constexpr std::uint32_t kColourTemps = 2780;    // 3 words
constexpr std::uint32_t kSensitization = 3936;  // 8 words
constexpr std::uint32_t kSharpness = 6244;      // 9 words, enabled when word 8 >= 0
constexpr std::uint32_t kColourSteps = 35788;   // 9 words, enabled when word 8 >= 0
constexpr std::uint32_t kStepsWrite = 68312;    // the engine's progress step tables of 258 bytes
constexpr std::uint32_t kStepsDisplay = 68570;
constexpr std::uint32_t kStepsConvert = 68828;
constexpr std::uint32_t kStepTableSize = 258;
// The build's step tables (write, display, convert).
inline std::uint32_t stepsWrite() { return buildConfig().stepTables; }
inline std::uint32_t stepsDisplay() { return buildConfig().stepTables + kStepTableSize; }
inline std::uint32_t stepsConvert() { return buildConfig().stepTables + 2 * kStepTableSize; }
constexpr std::uint32_t kUmitake = 69616;       // two i32 and a u16
constexpr std::uint32_t kUmitakeSize = 10;
constexpr std::uint32_t kFigures = 70524;       // i32 x 4: see KVQvrNejirinbou
constexpr std::uint32_t kPlaneSetCount = 70528;
constexpr std::uint32_t kJpegRoom = 70532;
constexpr std::uint32_t kHana = 70540;          // two i32

// Regions read by the stage parameter setters and the develop drivers.
constexpr std::uint32_t kToneTables = 1300;           // per tone-curve entry: three table references (36 bytes)
constexpr std::uint32_t kLightSourceEntries = 1484;   // 144 bytes; word 32 is the light-source code
constexpr std::uint32_t kColourTempEntries = 2784;    // 12 bytes; the first u16 is the temperature
constexpr std::uint32_t kSensitizationFactors = 5988; // per sensitization entry: base factor, gain factor
constexpr std::uint32_t kSharpenStride = 5872;        // per sharpness index
constexpr std::uint32_t kSharpenDistortionShift = 2936;  // added when the image has distortion data
constexpr std::uint32_t kSharpenThresholdDen = 9356;  // u32, then the numerator at 9360
constexpr std::uint32_t kSharpenShort = 6428;         // three 488-byte entries
constexpr std::uint32_t kSharpenLong = 7892;          // three 488-byte entries
constexpr std::uint32_t kColourStride = 5384;         // per colour index
constexpr std::uint32_t kColourThresholdDen = 36008;  // u32, then the numerator at 36012
constexpr std::uint32_t kColourShort = 36016;         // per dynamic-range step: 168 bytes
constexpr std::uint32_t kColourLong = 36100;
constexpr std::uint32_t kColourStepStride = 168;
constexpr std::uint32_t kGreyDefaultSize = 69086;     // u16
constexpr std::uint32_t kHighlight = 69088;
constexpr std::uint32_t kMatrixA = 69096;
constexpr std::uint32_t kMatrixB = 69116;
constexpr std::uint32_t kDemosaicEntries = 69136;     // three 150-byte entries
constexpr std::uint32_t kTemperatureScale = 69588;    // u16
constexpr std::uint32_t kTemperatureBase = 69590;     // u16
constexpr std::uint32_t kTemperatureTableA = 69592;   // table reference
constexpr std::uint32_t kTemperatureTableB = 69604;   // table reference
constexpr std::uint32_t kMarginColumns = 70548;       // u32
constexpr std::uint32_t kMarginRows = 70552;          // u32; also the band overlap
constexpr std::uint32_t kDynamicRangeTables = 70556;
constexpr std::uint32_t kDynamicRangeEntries = 70736; // three 532-byte entries
constexpr std::uint32_t kCameraTable = 72340;         // u16 count, 52-byte entries from 72344
constexpr std::uint32_t kAltDemosaicFlag = 72812;     // u16: 1 selects the alternative demosaic
constexpr std::uint32_t kAltDemosaicSets = 72814;     // three sets of three 268-byte entries
constexpr std::uint32_t kAltDemosaicSetStride = 804;
constexpr std::uint32_t kJpegQuality = 75212;         // the engine's; 8 bytes per format code
inline std::uint32_t jpegQuality() { return buildConfig().jpegQuality; }  // 8 bytes per format code
}  // namespace block

inline std::uint16_t blockU16(const void* b, std::uint32_t at) {
    std::uint16_t v;
    std::memcpy(&v, static_cast<const std::uint8_t*>(b) + at, sizeof v);
    return v;
}

inline std::uint32_t blockU32(const void* b, std::uint32_t at) {
    std::uint32_t v;
    std::memcpy(&v, static_cast<const std::uint8_t*>(b) + at, sizeof v);
    return v;
}

inline std::int32_t blockI32(const void* b, std::uint32_t at) {
    std::int32_t v;
    std::memcpy(&v, static_cast<const std::uint8_t*>(b) + at, sizeof v);
    return v;
}

}  // namespace rawdev
