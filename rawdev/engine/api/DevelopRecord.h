// The development record: the client's 192-byte record of one development,
// a DevelopSize followed by the user's settings.  The client owns it and every
// record it points to; the library only reads it (the custom white balance
// excepted, which a grey measurement overwrites).
#pragma once

#include <cstddef>
#include <cstdint>

#include "DevelopSize.h"

namespace rawdev {

// Tone-curve modes (offset 132).
enum ToneMode : std::int16_t {
    kToneAutomatic = 0,  // from the image information or the camera's defaults
    kToneFromList = 1,   // index into the tone-curve list
    kToneCustom1 = 2,    // one custom table of 65536 u16 for all three channels
    kToneCustom3 = 3,    // three custom tables, one after the other
};

// White-balance modes (offset 140).
enum WhiteBalanceMode : std::int16_t {
    kWhiteBalanceAsShot = 0,
    kWhiteBalanceLightSource = 1,
    kWhiteBalanceTemperature = 2,
    kWhiteBalanceCustom = 3,
};

struct DevelopRecord {
    DevelopSize size;                      // 0: words 0-32
    std::int16_t toneMode;                 // 132
    std::uint16_t reserved134;
    const void* tone;                      // 136: u32 list index (mode 1) or the custom tables (modes 2, 3)
    std::int16_t whiteBalanceMode;         // 140
    std::uint16_t reserved142;
    std::uint16_t* customWhiteBalance;     // 144: five u16 for plane set 1, five for plane set 2
    const std::uint32_t* whiteBalanceIndex;  // 148: light-source or colour-temperature index
    std::uint16_t fineGains[5];            // 152: divisor, then the four gains
    std::uint16_t reserved162;
    std::uint32_t sensitizationIndex;      // 164
    std::int16_t sharpnessMode;            // 168: 0 automatic, 1 from the list
    std::uint16_t reserved170;
    const std::uint32_t* sharpnessIndex;   // 172
    std::int16_t colourMode;               // 176: 0 automatic, 1 from the list
    std::uint16_t reserved178;
    const std::uint32_t* colourIndex;      // 180
    std::uint32_t rangeFlags;              // 184: bits 0-3 dynamic-range mode, bits 4-7 demosaic set
    const std::uint16_t* rangeStep;        // 188: the chosen dynamic-range step, or null
};

static_assert(offsetof(DevelopRecord, toneMode) == 132, "development record layout");
static_assert(sizeof(void*) != 4 || offsetof(DevelopRecord, tone) == 136, "development record layout");
static_assert(sizeof(void*) != 4 || offsetof(DevelopRecord, whiteBalanceMode) == 140, "development record layout");
static_assert(sizeof(void*) != 4 || offsetof(DevelopRecord, customWhiteBalance) == 144, "development record layout");
static_assert(sizeof(void*) != 4 || offsetof(DevelopRecord, whiteBalanceIndex) == 148, "development record layout");
static_assert(sizeof(void*) != 4 || offsetof(DevelopRecord, fineGains) == 152, "development record layout");
static_assert(sizeof(void*) != 4 || offsetof(DevelopRecord, sensitizationIndex) == 164, "development record layout");
static_assert(sizeof(void*) != 4 || offsetof(DevelopRecord, sharpnessMode) == 168, "development record layout");
static_assert(sizeof(void*) != 4 || offsetof(DevelopRecord, sharpnessIndex) == 172, "development record layout");
static_assert(sizeof(void*) != 4 || offsetof(DevelopRecord, colourMode) == 176, "development record layout");
static_assert(sizeof(void*) != 4 || offsetof(DevelopRecord, colourIndex) == 180, "development record layout");
static_assert(sizeof(void*) != 4 || offsetof(DevelopRecord, rangeFlags) == 184, "development record layout");
static_assert(sizeof(void*) != 4 || offsetof(DevelopRecord, rangeStep) == 188, "development record layout");
static_assert(sizeof(void*) != 4 || sizeof(DevelopRecord) == 192, "development record layout");

}  // namespace rawdev
