// The settings record built from and applied to a parameter block, and the
// ".ucp" settings files the library writes and reads for it.
#include "SettingsRecord.h"

#include <algorithm>
#include <cstring>
#include <string>

#include "Edition.h"
#include "RawDevelopContext.h"

namespace converter {

namespace {

// Any nonzero field is stored as 1, so the record's flags hold only 0 or 1.
std::uint8_t flag(std::int32_t field) { return field != 0 ? 1 : 0; }

// Tone mode 1 (standard curve) and 2 (user curve) get their codes; any other mode is stored as 0,
// which toneModeOf reads back as mode 0.
std::uint8_t toneCode(std::int32_t mode) {
    return mode == 1 ? settingscode::kStandardCurve : mode == 2 ? settingscode::kUserCurve : 0;
}

std::int32_t toneModeOf(std::uint8_t code) {
    return code == settingscode::kStandardCurve ? 1 : code == settingscode::kUserCurve ? 2 : 0;
}

// White-balance modes 1 to 3 map to light source, colour temperature and gray point; any other
// mode becomes code 0, and whiteModeOf turns an unknown code into mode 0.
std::uint8_t whiteCode(std::int32_t mode) {
    switch (mode) {
    case 1: return settingscode::kLightSource;
    case 2: return settingscode::kColourTemperature;
    case 3: return settingscode::kGrayPoint;
    default: return 0;
    }
}

std::int32_t whiteModeOf(std::uint8_t code) {
    switch (code) {
    case settingscode::kLightSource: return 1;
    case settingscode::kColourTemperature: return 2;
    case settingscode::kGrayPoint: return 3;
    default: return 0;
    }
}

// An index from the record, lowered to count - 1 when at or beyond the list.
std::uint16_t listIndex(std::uint32_t stored, std::size_t count) {
    // A count of 0 leaves the index as stored. Otherwise, with 4 entries, a stored 7 becomes 3.
    // The result is then capped at 0xFFFF to fit the block's 16-bit field.
    if (count > 0 && stored >= count) stored = static_cast<std::uint32_t>(count - 1);
    return static_cast<std::uint16_t>(std::min<std::uint32_t>(stored, 0xFFFF));
}

}  // namespace

// 0 tells callers that this edition keeps no settings files.
std::size_t RawDevelopContext::settingsRecordSize() {
    return edition().bindingServesPreview ? kSettingsRecordSize : 0;
}

std::int16_t RawDevelopContext::makeSettingsRecord(SettingsRecord* record) {
    // The record is left untouched here, and the call still answers 0.
    if (!edition().bindingServesPreview) return 0;
    if (!record) return -1;
    // Zeroed before any early return, so a record refused with -1 is all zero.
    std::memset(record, 0, sizeof *record);
    // Settings of a library whose parameters never loaded (a preparation
    // that failed halfway) are no settings of it.
    if (!parametersLoaded()) return -1;
    // Copies at most size - 1 bytes, so the last byte stays 0 from the memset and the text is
    // always terminated.
    std::strncpy(record->openingText, colourSpaceText_.c_str(), sizeof record->openingText - 1);
    std::memcpy(record->cameraId, cameraId_, sizeof record->cameraId);

    const DevelopParams& b = current_;
    record->customSettings = flag(b.customSettings);
    record->toneCode = toneCode(b.toneMode);
    record->whiteBalanceCode = whiteCode(b.whiteBalanceMode);
    record->sharpnessCustom = flag(b.sharpnessCustom);
    record->colourCustom = flag(b.colourCustom);
    record->sensitizationCustom = flag(b.sensitizationCustom);
    record->dynamicRangeCustom = flag(b.dynamicRangeCustom);

    // outputSizeAt answers {0, 0} beyond the list. An unusable index is still recorded, with a
    // zero size.
    const OutputSize size = outputSizeAt(b.outputSizeIndex);
    record->outputWidth = static_cast<std::uint32_t>(size.width);
    record->outputHeight = static_cast<std::uint32_t>(size.height);
    record->outputSizeIndex = b.outputSizeIndex;
    record->toneCurveIndex = b.toneCurveIndex;
    record->lightSourceIndex = b.lightSourceIndex;
    record->colourTemperatureIndex = b.colourTemperatureIndex;
    record->sharpnessIndex = b.sharpnessIndex;
    record->colourIndex = b.colourIndex;
    record->sensitizationIndex = b.sensitizationIndex;
    record->dynamicRangeIndex = b.dynamicRangeIndex;

    // Without a measurement both gray records stay zero, and applySettingsRecord reads a zero
    // first word as "not measured".
    if (b.grayPointSet) {
        std::uint32_t* records[kMaxGrayRecords] = {record->grayPoint1, record->grayPoint2};
        for (unsigned k = 0; k < grayCount(); ++k)
            for (unsigned w = 0; w < kGrayRecordWords; ++w) records[k][w] = b.grayPoints[k][w];
    }

    // The first and the last point, and as many between as the record holds.
    const std::size_t points = curvePoints_.size();
    // Longer lists keep their first point, the last point and the points right after the first.
    // With one point, first and last are the same point.
    const std::size_t n = std::min<std::size_t>(points, kMaxSettingsCurvePoints);
    record->curvePointCount = static_cast<std::uint32_t>(n);
    if (n > 0) {
        record->firstPoint[0] = curvePoints_.front().x;
        record->firstPoint[1] = curvePoints_.front().y;
        record->lastPoint[0] = curvePoints_.back().x;
        record->lastPoint[1] = curvePoints_.back().y;
        for (std::size_t k = 0; k + 2 < n; ++k) {
            record->middlePoints[k][0] = curvePoints_[k + 1].x;
            record->middlePoints[k][1] = curvePoints_[k + 1].y;
        }
    }

    // The bias is added in unsigned arithmetic. applySettingsRecord subtracts it again, so a
    // negative point such as -100 comes back unchanged through the wraparound.
    record->whitePointX = static_cast<std::uint32_t>(whitePoint_[0]) + kWhitePointBias;
    record->whitePointY = static_cast<std::uint32_t>(whitePoint_[1]) + kWhitePointBias;
    return 0;
}

std::int16_t RawDevelopContext::applySettingsRecord(const SettingsRecord& record, const char* library,
                                                    DevelopParams* block) {
    if (library) {
        const char* current = libraryName();
        // The name check ignores case. It fails when no current library name is set.
        if (!current || _stricmp(current, library) != 0) return -1;
    }
    std::memcpy(cameraId_, record.cameraId, sizeof record.cameraId);
    // cameraId_ has one byte more than the record's identifier, so the copy always ends with a
    // terminator.
    cameraId_[sizeof record.cameraId] = 0;

    DevelopParams& b = block ? *block : current_;
    // Only a stored 1 turns a flag on; any other value clears it.
    b.customSettings = record.customSettings == 1;
    b.toneMode = toneModeOf(record.toneCode);
    b.whiteBalanceMode = whiteModeOf(record.whiteBalanceCode);
    b.sharpnessCustom = record.sharpnessCustom == 1;
    b.colourCustom = record.colourCustom == 1;
    b.sensitizationCustom = record.sensitizationCustom == 1;
    // Only ever set: a record without the flag keeps the block's choice.
    if (record.dynamicRangeCustom == 1) b.dynamicRangeCustom = 1;

    // The output size index is taken as stored, cut to 16 bits. The other indexes below are
    // lowered into their lists.
    b.outputSizeIndex = static_cast<std::uint16_t>(record.outputSizeIndex);
    b.toneCurveIndex = listIndex(record.toneCurveIndex, lists_.toneCurves.size());
    b.lightSourceIndex = listIndex(record.lightSourceIndex, lists_.lightSources.size());

    // Both gray records are copied whatever the mode, each word cut to 16 bits.
    const std::uint32_t* records[kMaxGrayRecords] = {record.grayPoint1, record.grayPoint2};
    for (unsigned k = 0; k < grayCount(); ++k)
        for (unsigned w = 0; w < kGrayRecordWords; ++w) b.grayPoints[k][w] = static_cast<std::uint16_t>(records[k][w]);
    // A gray-point mode whose first gray word is zero falls back to mode 0, and grayPointSet is
    // cleared.
    const bool measured = static_cast<std::uint16_t>(record.grayPoint1[0]) != 0;
    b.grayPointSet = measured && b.whiteBalanceMode == 3;
    if (!measured && b.whiteBalanceMode == 3) b.whiteBalanceMode = 0;

    b.colourTemperatureIndex = listIndex(record.colourTemperatureIndex, lists_.temperatures.size());
    b.sharpnessIndex = listIndex(record.sharpnessIndex, lists_.sharpness.size());
    b.colourIndex = listIndex(record.colourIndex, lists_.colours.size());
    b.sensitizationIndex = listIndex(record.sensitizationIndex, lists_.sensitizations.size());
    b.dynamicRangeIndex = listIndex(record.dynamicRangeIndex, lists_.dynamicRangeSteps.size());

    // The curve takes the points between only from a record of 3 to 5 points.
    curvePoints_.clear();
    // The first and last points are always added, so the list has at least two points, even for a
    // count of 0 or 1. A count of 3 to 5 adds count - 2 points between them; any other count keeps
    // only the ends.
    curvePoints_.push_back({record.firstPoint[0], record.firstPoint[1]});
    const std::uint32_t n = record.curvePointCount;
    if (n >= 3 && n <= 5)
        for (std::uint32_t k = 0; k + 2 < n; ++k)
            curvePoints_.push_back({record.middlePoints[k][0], record.middlePoints[k][1]});
    curvePoints_.push_back({record.lastPoint[0], record.lastPoint[1]});

    // Takes the undo copy of the loaded tone state but marks it as not kept, so swapToneState does
    // nothing until the next save.
    saveToneState(&b);
    toneUndoKept_ = false;

    // Removes the bias that makeSettingsRecord added.
    whitePoint_[0] = static_cast<std::int32_t>(record.whitePointX - kWhitePointBias);
    whitePoint_[1] = static_cast<std::int32_t>(record.whitePointY - kWhitePointBias);
    // Recomputes the block's gains from the restored fine-tune point.
    whiteGainsFromPoint(&b);
    return 0;
}

std::int16_t RawDevelopContext::saveSettingsFile(const char* path) {
    if (!edition().bindingServesPreview) return 0;
    auto write = entry<KVQvrAoyagaraFn>(kAoyagara);
    if (!write) return -1;
    SettingsRecord record;
    // makeSettingsRecord's -1 is passed on when no library parameters are loaded.
    if (const std::int16_t r = makeSettingsRecord(&record)) return r;
    return write(&record, path);
}

std::int16_t RawDevelopContext::readSettingsFile(const char* path, SettingsRecord* record) {
    // The library fills the record and at most the room it has for 16-bit
    // values behind byte 2444, whatever the file holds.
    if (isLibraryLoaded()) {
        auto read = entry<KVQvrHerayagaraFn>(kHerayagara);
        // The library is told how much 16-bit value room the record has, so it never writes past
        // it.
        return read ? read(record, kSettingsValueRoom, path) : -1;
    }
    // No library loaded: the current one, from the program's folder only, for
    // this call.
    std::string file;
    if (libraryPath(file) != 0) return -1;
    // The module is loaded and freed within this call. The binding's global module, entry points
    // and open flag stay as they were.
    HMODULE module = LoadLibraryA(file.c_str());
    if (!module) return -1;
    auto read = reinterpret_cast<KVQvrHerayagaraFn>(
        reinterpret_cast<void*>(GetProcAddress(module, entryPointName(kHerayagara))));
    const std::int16_t result = read ? read(record, kSettingsValueRoom, path) : -1;
    FreeLibrary(module);
    return result;
}

std::int16_t RawDevelopContext::loadSettingsFile(const char* path, DevelopParams* block, bool checkCamera) {
    if (!edition().bindingServesPreview) return 0;
    SettingsRecord record;
    // Zeroed first, so fields the file does not fill stay 0. The gray and curve rules in
    // applySettingsRecord depend on that.
    std::memset(&record, 0, sizeof record);
    if (const std::int16_t r = readSettingsFile(path, &record)) return r;
    if (checkCamera) {
        if (const std::int16_t r = checkSettingsCamera(record)) return r;
    }
    // No library name is passed, so the record is applied whichever library wrote the file.
    return applySettingsRecord(record, nullptr, block);
}

std::int16_t RawDevelopContext::checkSettingsCamera(const SettingsRecord& record) const {
    if (!libraryOpen()) return 0;
    // -10 only while a library is open and the identifier bytes differ from those of the last
    // header or record read.
    return std::memcmp(record.cameraId, cameraId_, sizeof record.cameraId) == 0 ? 0 : static_cast<std::int16_t>(-10);
}

}  // namespace converter
