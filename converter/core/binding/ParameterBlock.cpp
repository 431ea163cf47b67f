// The parameter block's resets and the development record built from it.
#include <cstring>
#include <new>

#include "BusyMark.h"
#include "RawDevelopContext.h"

namespace converter {

namespace {

// Process-wide and shared by every context; it is set through setWorkerLock. While it is null,
// initialiseSettings runs without taking any lock.
WorkerLock* g_workerLock = nullptr;

// Lowers an index at or beyond the list's count to count - 1, in the block.
std::uint16_t clampIndex(std::uint16_t& index, std::size_t count) {
    // The index is taken by reference, so the clamped value is written back into the caller's
    // block as well. For example, count 4 with index 7 becomes 3. A count of 0 leaves the index as
    // it is, which is why callers test for an empty list first.
    if (count > 0 && index >= count) index = static_cast<std::uint16_t>(count - 1);
    return index;
}

// Yields 0 while the default position is past the light-source list, for instance while the list
// is empty.
std::uint16_t defaultLightSourceBase(const OptionLists& lists) {
    const LightSource* source = lists.defaultLightSource();
    return source ? source->base() : 0;
}

}  // namespace

void RawDevelopContext::setWorkerLock(WorkerLock* lock) { g_workerLock = lock; }

// Only the edition's settings are copied. Both cached images are released so they are made again
// from the new settings.
void RawDevelopContext::setCurrentBlock(const DevelopParams& block) {
    BusyMark busy(busy_);
    copyEditionSettings(current_, block);
    current_.analysisImage.release();
    current_.displayImage.release();
}

// A null block means current_. Every choice goes back to the defaults held in lists_, so the
// defaults are only meaningful after loadOptionLists and, for dynamic range,
// readDynamicRangeSteps. The tone-curve and white-point resets and the undo copies act on the
// context whichever block is passed.
void RawDevelopContext::resetToCameraSettings(DevelopParams* block) {
    DevelopParams& b = block ? *block : current_;
    b.customSettings = 0;
    b.toneMode = b.whiteBalanceMode = 0;
    b.sharpnessCustom = b.colourCustom = b.sensitizationCustom = b.dynamicRangeCustom = 0;
    b.toneCurveIndex = lists_.toneCurveDefault;
    b.lightSourceIndex = lists_.lightSourceDefault;
    b.colourTemperatureIndex = lists_.temperatureDefault;
    b.sharpnessIndex = lists_.sharpnessDefault;
    b.colourIndex = lists_.colourDefault;
    b.sensitizationIndex = lists_.sensitizationDefault;
    b.dynamicRangeIndex = lists_.dynamicRangeDefault;
    // The pick record: pickRequest to pickPreviewY.
    b.pickRequest = b.pickReserved = 0;
    b.pickWindow = 0;
    b.pickPreviewX = b.pickPreviewY = 0;
    b.grayPointSet = 0;
    std::memset(b.grayPoints, 0, sizeof b.grayPoints);
    // All three gains start equal at the default light source's base value, or at 0 without one.
    b.gainRed = b.gainGreen = b.gainBlue = defaultLightSourceBase(lists_);
    resetToneCurve();
    resetWhitePoint();
    // The undo copies remember the defaults too.
    toneUndo_.toneCurveIndex = lists_.toneCurveDefault;
    whiteUndo_.lightSourceIndex = lists_.lightSourceDefault;
    whiteUndo_.colourTemperatureIndex = lists_.temperatureDefault;
}

// Adds the output choices on top of the camera reset; the default output format is a 16-bit TIFF
// with profile.
void RawDevelopContext::resetParameters(DevelopParams* block) {
    DevelopParams& b = block ? *block : current_;
    resetToCameraSettings(&b);
    b.outputSizeIndex = lists_.outputSizeDefault;
    b.outputFormat = format::kTiff16WithProfile;
    b.outputFileKind = 0;
    // This camera's library writes no 16-bit TIFF in the sRGB space.
    const char* name = libraryName();
    // The comparison ignores case, and a null library name skips the exception.
    if (colourSpace_ == 3 && name && _stricmp(name, "RD0aded2.DLL") == 0) b.outputFormat = format::kTiff8;
}

// The worker lock is held for the whole reset. Unlock's destructor releases it on return and on a
// throw alike.
void RawDevelopContext::initialiseSettings(DevelopParams* block) {
    DevelopParams& b = block ? *block : current_;
    WorkerLock* lock = g_workerLock;
    if (lock) lock->lock();
    struct Unlock {
        WorkerLock* lock;
        ~Unlock() {
            if (lock) lock->unlock();
        }
    } unlock{lock};
    resetToCameraSettings(&b);
    b.toneMode = b.whiteBalanceMode = 0;
    b.sharpnessCustom = b.colourCustom = b.sensitizationCustom = b.dynamicRangeCustom = 0;
    settingsInitialised_ = settingsInitialisedForPanel_ = true;
}

bool RawDevelopContext::isDynamicRangeCustom(const DevelopParams* block) const {
    return (block ? *block : current_).dynamicRangeCustom != 0;
}

std::uint16_t RawDevelopContext::dynamicRangeIndex(const DevelopParams* block) const {
    return (block ? *block : current_).dynamicRangeIndex;
}

// Builds record_ from the block. The record's pointer fields point at the context's kept* members
// and buffers, never into the block, and clampIndex also corrects the block's own indices. A
// missing parameter block throws -1.
std::int16_t RawDevelopContext::applyParameters(DevelopParams* block) {
    if (paramBlock_.empty()) throw -1;
    DevelopParams& b = block ? *block : current_;
    rawdev::DevelopRecord& r = record_;

    grayBuffer_.reset();
    // Offsets 132-191: everything after the development size.
    std::memset(reinterpret_cast<unsigned char*>(&r) + sizeof r.size, 0, sizeof r - sizeof r.size);
    // No white-balance mode, null white-balance pointers and every fine gain at 1.
    auto neutralWhite = [&r] {
        r.whiteBalanceMode = 0;
        r.customWhiteBalance = nullptr;
        r.whiteBalanceIndex = nullptr;
        for (std::uint16_t& g : r.fineGains) g = 1;
    };
    // The first gain is the chosen list entry's base value, followed by the block's own red, green
    // and blue gains.
    auto gains = [&r, &b](std::uint16_t base) {
        r.fineGains[0] = base;
        r.fineGains[1] = b.gainRed;
        r.fineGains[2] = b.gainGreen;
        r.fineGains[3] = b.gainBlue;
        r.fineGains[4] = b.gainGreen;  // the sensor pattern's second green
    };

    // With camera settings only the sensitization default is set; tone, sharpness, colour and
    // dynamic range stay at zero from the memset.
    if (b.customSettings == 0) {
        neutralWhite();
        r.sensitizationIndex = lists_.sensitizationDefault;
        return 0;
    }

    // An empty option list counts as no custom choice.
    if (b.sharpnessCustom == 1 && !lists_.sharpness.empty()) {
        r.sharpnessMode = 1;
        keptSharpness_ = clampIndex(b.sharpnessIndex, lists_.sharpness.size());
        r.sharpnessIndex = &keptSharpness_;
    }
    if (b.colourCustom == 1 && !lists_.colours.empty()) {
        r.colourMode = 1;
        keptColour_ = clampIndex(b.colourIndex, lists_.colours.size());
        r.colourIndex = &keptColour_;
    }

    // The buffer holds grays × kGrayRecordWords 16-bit words plus one spare byte. The fill and
    // copy below cover only the words.
    const unsigned grays = grayCount();
    auto grayBuffer = [this, grays]() -> bool {
        grayBuffer_.reset(new (std::nothrow) std::uint8_t[grays * kGrayRecordWords * 2 + 1]);
        return grayBuffer_ != nullptr;
    };
    // A set gray point forces mode 3 whatever whiteBalanceMode holds. A mode whose list is empty
    // falls through with neutral white.
    const int whiteMode = b.grayPointSet == 1 ? 3 : b.whiteBalanceMode;
    neutralWhite();
    if (whiteMode == 1 && !lists_.lightSources.empty()) {
        r.whiteBalanceMode = 1;
        keptLightSource_ = clampIndex(b.lightSourceIndex, lists_.lightSources.size());
        r.whiteBalanceIndex = &keptLightSource_;
        gains(lists_.lightSources[keptLightSource_].base());
    } else if (whiteMode == 2 && !lists_.temperatures.empty()) {
        r.whiteBalanceMode = 2;
        // The temperature index shares keptLightSource_ with the light-source index, since the
        // record takes one white-balance index at a time.
        keptLightSource_ = clampIndex(b.colourTemperatureIndex, lists_.temperatures.size());
        r.whiteBalanceIndex = &keptLightSource_;
        gains(lists_.temperatures[keptLightSource_].base());
    } else if (whiteMode == 3) {
        // The pick request is read from current_ even when another block is passed in.
        // developBitmaps copies the measured buffer back into current_.grayPoints.
        if (current_.pickRequest) {
            // The library measures into the buffer; it starts as the base's low byte.
            if (!grayBuffer()) return -2;
            std::memset(grayBuffer_.get(), static_cast<std::uint8_t>(lists_.grayBlock.base()), grays * kGrayRecordWords * 2);
            r.whiteBalanceMode = 3;
        } else if (b.grayPoints[0][0] != 0) {
            if (!grayBuffer()) return -2;
            std::memcpy(grayBuffer_.get(), b.grayPoints, grays * kGrayRecordWords * 2);
            r.whiteBalanceMode = 3;
        }
        if (r.whiteBalanceMode == 3) {
            r.customWhiteBalance = reinterpret_cast<std::uint16_t*>(grayBuffer_.get());
            gains(lists_.grayBlock.base());
        } else {
            grayBuffer_.reset();
        }
    }

    // The sensitization index is always filled, with the custom choice or the list default.
    r.sensitizationIndex = b.sensitizationCustom == 1 && !lists_.sensitizations.empty()
                               ? clampIndex(b.sensitizationIndex, lists_.sensitizations.size())
                               : lists_.sensitizationDefault;

    if (b.toneMode == 1 && !lists_.toneCurves.empty()) {
        r.toneMode = 1;
        keptToneCurve_ = clampIndex(b.toneCurveIndex, lists_.toneCurves.size());
        r.tone = &keptToneCurve_;
    } else if (b.toneMode == 2 || b.toneMode == 3) {
        // Mode 2 copies one table of 65,536 words and mode 3 three tables, 196,608 words or
        // 393,216 bytes. userCurves_ must hold at least that many, and the copy leaves the record
        // pointing into context-owned storage.
        const std::size_t entries = b.toneMode == 2 ? 65536 : 3 * 65536;
        try {
            toneTables_.resize(entries);
        } catch (const std::bad_alloc&) {
            throw -1;
        }
        std::memcpy(toneTables_.data(), userCurves_.data(), entries * sizeof(std::uint16_t));
        r.toneMode = static_cast<std::int16_t>(b.toneMode);
        r.tone = toneTables_.data();
    }

    // Dynamic range is custom only with a non-empty step list; otherwise rangeFlags stays 0 from
    // the memset.
    if (b.dynamicRangeCustom == 1 && !lists_.dynamicRangeSteps.empty()) {
        r.rangeFlags = 1;
        keptDynamicRange_ = clampIndex(b.dynamicRangeIndex, lists_.dynamicRangeSteps.size());
        r.rangeStep = &keptDynamicRange_;
    }
    return 0;
}

}  // namespace converter
