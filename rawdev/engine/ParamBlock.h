// The parameter block: the per-camera configuration that the parameter file
// carries and that a client keeps and hands back to the exports.  All numbers
// in it are little-endian.
#pragma once

#include <cstdint>
#include <cstring>

namespace rawdev {

constexpr std::uint32_t kParamBlockSize = 75484;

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
constexpr std::uint32_t kStepsWrite = 68312;    // progress step tables of 258 bytes
constexpr std::uint32_t kStepsDisplay = 68570;
constexpr std::uint32_t kStepsConvert = 68828;
constexpr std::uint32_t kStepTableSize = 258;
constexpr std::uint32_t kUmitake = 69616;       // two i32 and a u16
constexpr std::uint32_t kUmitakeSize = 10;
constexpr std::uint32_t kFigures = 70524;       // i32 x 4: see KVQvrNejirinbou
constexpr std::uint32_t kPlaneSetCount = 70528;
constexpr std::uint32_t kJpegRoom = 70532;
constexpr std::uint32_t kHana = 70540;          // two i32
}  // namespace block

inline std::uint16_t blockU16(const void* b, std::uint32_t at) {
    std::uint16_t v;
    std::memcpy(&v, static_cast<const std::uint8_t*>(b) + at, sizeof v);
    return v;
}

inline std::int32_t blockI32(const void* b, std::uint32_t at) {
    std::int32_t v;
    std::memcpy(&v, static_cast<const std::uint8_t*>(b) + at, sizeof v);
    return v;
}

}  // namespace rawdev
