// The development settings of one camera as one fixed record: stored per
// development library in the registry and exchanged with ".ucp" settings
// files, which the development library writes and reads itself.  The binding
// (RawDevelopContext) builds it from the current parameter block, the tone
// points and the white-balance fine-tune point, and applies it back.
//
// The layout is shared with the library: the text, the camera identifier,
// 128 bytes of codes, 512 32-bit words, then the library's count of 16-bit
// values (2440) and those values (2444).  Every byte not named is 0.
#pragma once

#include <cstddef>
#include <cstdint>

namespace converter {

// Byte codes of the record.
namespace settingscode {
constexpr std::uint8_t kStandardCurve = 3;      // toneMode 1
constexpr std::uint8_t kUserCurve = 5;          // toneMode 2
constexpr std::uint8_t kLightSource = 3;        // whiteBalanceMode 1
constexpr std::uint8_t kColourTemperature = 9;  // whiteBalanceMode 2
constexpr std::uint8_t kGrayPoint = 5;          // whiteBalanceMode 3
}  // namespace settingscode

// The fine-tune point is stored with this added, so that it is never negative.
constexpr std::uint32_t kWhitePointBias = 0x8000;

// Tone-curve points the record holds: the first, the last and 221 between.
// The word after them is the library's count of 16-bit values, which must
// stay 0 (a point written there would make the library save that many values
// from behind the record).
constexpr unsigned kMiddleCurvePoints = 221;
constexpr unsigned kMaxSettingsCurvePoints = kMiddleCurvePoints + 2;

struct SettingsRecord {
    char openingText[256];           // the text that opened the library, zero-terminated
    char cameraId[8];                // camera identifier of the raw file the settings belong to
    std::uint8_t customSettings;     // 1 = custom settings
    std::uint8_t toneCode;           // settingscode: 3 standard curve, 5 user curve, else 0
    std::uint8_t whiteBalanceCode;   // 3 light source, 9 colour temperature, 5 gray point, else 0
    std::uint8_t sharpnessCustom;    // 1 = custom
    std::uint8_t colourCustom;
    std::uint8_t sensitizationCustom;
    std::uint8_t dynamicRangeCustom;
    std::uint8_t unusedCodes[121];
    std::uint32_t outputWidth;       // of the output size at outputSizeIndex
    std::uint32_t outputHeight;
    std::uint32_t outputSizeIndex;
    std::uint32_t toneCurveIndex;
    std::uint32_t lightSourceIndex;
    std::uint32_t grayPoint1[5];     // first gray-point record, words widened
    std::uint32_t colourTemperatureIndex;
    std::uint32_t unused436[4];
    std::uint32_t sharpnessIndex;
    std::uint32_t colourIndex;
    std::uint32_t sensitizationIndex;
    std::uint32_t unused464[2];
    std::uint32_t dynamicRangeIndex;
    std::uint32_t grayPoint2[5];     // second gray-point record (a library with two)
    std::uint32_t unused496[36];
    std::uint32_t whitePointX;       // fine-tune point + kWhitePointBias
    std::uint32_t whitePointY;
    std::uint32_t curvePointCount;   // n
    std::int32_t firstPoint[2];      // (x, y), 16.16
    std::int32_t lastPoint[2];
    std::int32_t middlePoints[kMiddleCurvePoints][2];  // points 1 .. n - 2 in order
    std::uint32_t unused2436;
    std::uint32_t libraryValueCount;  // the library's: 16-bit values that follow
    std::uint16_t libraryValues[2];
};

constexpr std::size_t kSettingsRecordSize = 2448;
// The room the record has for the library's 16-bit values.
constexpr std::uint32_t kSettingsValueRoom = 2;

static_assert(sizeof(SettingsRecord) == kSettingsRecordSize, "SettingsRecord size");
static_assert(offsetof(SettingsRecord, cameraId) == 256, "SettingsRecord layout");
static_assert(offsetof(SettingsRecord, customSettings) == 264, "SettingsRecord layout");
static_assert(offsetof(SettingsRecord, toneCode) == 265, "SettingsRecord layout");
static_assert(offsetof(SettingsRecord, whiteBalanceCode) == 266, "SettingsRecord layout");
static_assert(offsetof(SettingsRecord, sharpnessCustom) == 267, "SettingsRecord layout");
static_assert(offsetof(SettingsRecord, colourCustom) == 268, "SettingsRecord layout");
static_assert(offsetof(SettingsRecord, sensitizationCustom) == 269, "SettingsRecord layout");
static_assert(offsetof(SettingsRecord, dynamicRangeCustom) == 270, "SettingsRecord layout");
static_assert(offsetof(SettingsRecord, outputWidth) == 392, "SettingsRecord layout");
static_assert(offsetof(SettingsRecord, outputHeight) == 396, "SettingsRecord layout");
static_assert(offsetof(SettingsRecord, outputSizeIndex) == 400, "SettingsRecord layout");
static_assert(offsetof(SettingsRecord, toneCurveIndex) == 404, "SettingsRecord layout");
static_assert(offsetof(SettingsRecord, lightSourceIndex) == 408, "SettingsRecord layout");
static_assert(offsetof(SettingsRecord, grayPoint1) == 412, "SettingsRecord layout");
static_assert(offsetof(SettingsRecord, colourTemperatureIndex) == 432, "SettingsRecord layout");
static_assert(offsetof(SettingsRecord, sharpnessIndex) == 452, "SettingsRecord layout");
static_assert(offsetof(SettingsRecord, colourIndex) == 456, "SettingsRecord layout");
static_assert(offsetof(SettingsRecord, sensitizationIndex) == 460, "SettingsRecord layout");
static_assert(offsetof(SettingsRecord, dynamicRangeIndex) == 472, "SettingsRecord layout");
static_assert(offsetof(SettingsRecord, grayPoint2) == 476, "SettingsRecord layout");
static_assert(offsetof(SettingsRecord, whitePointX) == 640, "SettingsRecord layout");
static_assert(offsetof(SettingsRecord, whitePointY) == 644, "SettingsRecord layout");
static_assert(offsetof(SettingsRecord, curvePointCount) == 648, "SettingsRecord layout");
static_assert(offsetof(SettingsRecord, firstPoint) == 652, "SettingsRecord layout");
static_assert(offsetof(SettingsRecord, lastPoint) == 660, "SettingsRecord layout");
static_assert(offsetof(SettingsRecord, middlePoints) == 668, "SettingsRecord layout");
static_assert(offsetof(SettingsRecord, libraryValueCount) == 2440, "SettingsRecord layout");
static_assert(offsetof(SettingsRecord, libraryValues) == 2444, "SettingsRecord layout");

}  // namespace converter
