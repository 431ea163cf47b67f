// The parameter setters of the processing context: each chooses its stage's
// sub-block for this camera, this picture and these settings from the
// parameter block, the image information and the development record.
//
// Every region of the parameter block that a count or an index read from the
// block selects is checked to lie inside the block before it is read, and
// every table reference is resolved inside it (QvrSection::rebase) with as
// many elements as its stage reads.
#include <cmath>
#include <cstring>

#include "ChannelLinearizeStage.h"
#include "ChromaStage.h"
#include "DevelopDrivers.h"
#include "DynamicRangeStage.h"
#include "DynamicRange.h"
#include "ImageInfo.h"
#include "ParamBlock.h"
#include "PipelineContext.h"
#include "PlaneInfo.h"

namespace rawdev {

namespace {

// ImageInfo offsets read here: plane set 1's plane information record starts
// at byte 4, so its presence bytes and fields are quoted through it.
namespace at {
using namespace planeinfo;
// Each constant is a field offset inside a plane information record added to that record's start
// in ImageInfo. The static_asserts below pin the sums, so moving a planeinfo field breaks the
// build instead of silently changing the reads.
constexpr std::uint32_t p1 = info::kPlaneInfo1;
constexpr std::uint32_t p2 = info::kPlaneInfo2;
constexpr std::uint32_t kHasLevelOffset = p1 + kHas0x4100;        // 28
constexpr std::uint32_t kHasSharpnessId = p1 + kHas0x1100;        // 30
constexpr std::uint32_t kHasColourId = p1 + kHas0x1100 + 2;       // 32: tag 0x1120
constexpr std::uint32_t kHasToneId = p1 + kHas0x1100 + 3;         // 33: tag 0x1130
constexpr std::uint32_t kHasCameraKey = p1 + kHas0x1020;          // 41
constexpr std::uint32_t kHasAngles = p1 + kHas0x9300;             // 44
constexpr std::uint32_t kHasLens = p1 + planeinfo::kHasDistortion;  // 50
constexpr std::uint32_t kHasRange = p1 + kHasDynamicRange;        // 51
constexpr std::uint32_t kLevelOffset1 = p1 + kValue0x4100;        // 488
constexpr std::uint32_t kSharpnessId = p1 + kValues0x1100;        // 508
constexpr std::uint32_t kColourId = p1 + kValues0x1100 + 8;       // 516
constexpr std::uint32_t kToneId = p1 + kValues0x1100 + 12;        // 520
constexpr std::uint32_t kCameraKey = p1 + kValue0x1020;           // 2588
constexpr std::uint32_t kAngles = p1 + kValues0x9300;             // 2612
constexpr std::uint32_t kLens = p1 + kDistortion;                 // 2762
constexpr std::uint32_t kRangeRatio = p1 + kDynamicRange;         // 2798, 2800
// This is the only field taken from plane set 2's record.
constexpr std::uint32_t kLevelOffset2 = p2 + kValue0x4100;        // 3292
}  // namespace at

static_assert(at::kHasLevelOffset == 28 && at::kHasSharpnessId == 30 && at::kHasColourId == 32 &&
                  at::kHasToneId == 33 && at::kHasCameraKey == 41 && at::kHasAngles == 44 &&
                  at::kHasLens == 50 && at::kHasRange == 51,
              "image information flags");
static_assert(at::kLevelOffset1 == 488 && at::kSharpnessId == 508 && at::kColourId == 516 && at::kToneId == 520 &&
                  at::kCameraKey == 2588 && at::kAngles == 2612 && at::kLens == 2762 && at::kRangeRatio == 2798 &&
                  at::kLevelOffset2 == 3292,
              "image information fields");

// ImageInfo is read with the same memcpy helpers as the block, so no alignment is needed; nothing
// here bounds the offsets.
std::uint16_t infoU16(const std::uint8_t* info, std::uint32_t offset) { return blockU16(info, offset); }
std::uint32_t infoU32(const std::uint8_t* info, std::uint32_t offset) { return blockU32(info, offset); }

std::uint16_t isoSpeed(const std::uint8_t* info) { return infoU16(info, info::kIsoSpeed); }

// The ratios the selections compare (exposure time, exposure thresholds, the
// picture's dynamic-range ratio), in double precision.  A zero denominator
// refuses the selection (false), as the dynamic-range stage refuses it.
bool ratio(std::uint32_t numerator, std::uint32_t denominator, double& out) {
    // For example, numerator 1 over denominator 125 gives 0.008.
    if (denominator == 0) return false;
    out = static_cast<double>(numerator) / denominator;
    return true;
}

bool exposureTime(const std::uint8_t* info, double& out) {
    // The numerator is at kExposureTime and the denominator 4 bytes after it.
    return ratio(infoU32(info, info::kExposureTime), infoU32(info, info::kExposureTime + 4), out);
}

// Callers pass the numerator's offset first; in the threshold records the denominator comes first
// in memory and the numerator 4 bytes after it.
bool blockRatio(const void* block, std::uint32_t numerator, std::uint32_t denominator, double& out) {
    return ratio(blockU32(block, numerator), blockU32(block, denominator), out);
}

// Whether `length` bytes from `offset` lie inside the parameter block.
bool inBlock(std::uint64_t offset, std::uint64_t length) { return blockHolds(offset, length); }

const std::uint8_t* bytesAt(const void* base, std::uint32_t offset) {
    return static_cast<const std::uint8_t*>(base) + offset;
}

// The slot rule: among `count` entries of `stride` bytes from `first`, each
// beginning with a u16 key, the first whose key equals `wanted`, else the first
// whose key is 0.  The entry's block offset, or -1.
bool pickSlot(const void* block, std::uint32_t first, std::uint32_t stride, std::uint16_t wanted,
              std::uint32_t& entry, unsigned count = 3) {
    // The whole run of entries is bounds-checked once, so each key read lies inside the block. For
    // example, keys {200, 0, 400} with wanted 400 give the third entry and wanted 800 gives the
    // second; keys {200, 400, 100} with wanted 800 give false.
    if (!inBlock(first, std::uint64_t(stride) * count)) return false;
    for (unsigned i = 0; i < count; ++i)
        if (blockU16(block, first + stride * i) == wanted) {
            entry = first + stride * i;
            return true;
        }
    for (unsigned i = 0; i < count; ++i)
        if (blockU16(block, first + stride * i) == 0) {
            entry = first + stride * i;
            return true;
        }
    return false;
}

// An option list: u16 count at `list`, u16 default index behind it, 36-byte
// entries whose identifier is the u32 at `ids` + 36 i.  Entries beyond the
// block are not counted.
struct IdList {
    // Offset of the list's u16 count; the default index sits 2 bytes after it.
    std::uint32_t list;
    // Offset of entry 0's identifier; entry i's identifier is 36 i bytes further on.
    std::uint32_t ids;
};
// The build's lists (the engine's at 1116, 6244 and 35788); an entry's
// identifier is its last word.
IdList idList(std::uint32_t list) { return {list, list + 4 + 32}; }
// These are taken from the build configuration once, when the statics of this file initialise.
const IdList kToneList = idList(buildConfig().toneCurves);
const IdList kSharpnessList = idList(buildConfig().sharpness);
const IdList kColourList = idList(buildConfig().colourModes);

std::uint32_t listCount(const void* block, const IdList& l) {
    const std::uint32_t n = blockU16(block, l.list);
    if (!blockHolds(l.list, 4) || !blockHolds(l.ids, 4)) return 0;
    // The count is capped at the number of entries whose identifier ends inside the session block.
    // With ids at 1152 and a session size of 75484, room is (75484 - 1152 - 4) / 36 + 1 = 2065.
    const std::uint32_t room = (sessionBlockSize() - l.ids - 4) / 36 + 1;
    return n < room ? n : room;
}

// The first entry carrying `id`, else the default index; -1 unless below the count.
bool findInList(const void* block, const IdList& l, std::uint32_t id, std::uint32_t& index) {
    const std::uint32_t n = listCount(block, l);
    for (std::uint32_t i = 0; i < n; ++i)
        if (blockU32(block, l.ids + 36 * i) == id) {
            index = i;
            return true;
        }
    // index receives the default even when the result is false. For example, count 5 with default
    // 2 gives index 2 and true for an unknown id; default 7 gives false.
    index = blockU16(block, l.list + 2);
    return index < n;
}

// The identifier of the list's default entry; false when the default index is
// not below the count.
bool defaultId(const void* block, const IdList& l, std::uint32_t& id) {
    const std::uint32_t d = blockU16(block, l.list + 2);
    // A default index at or beyond the capped count yields no identifier.
    if (d >= listCount(block, l)) return false;
    id = blockU32(block, l.ids + 36 * d);
    return true;
}

// Points at the chosen ISO sub-entry's words after its key. Callers read word 0 as the tone
// identifier, word 1 as the colour identifier and word 2 as the sharpness identifier.
const std::uint32_t* cameraIds(const void* block, const std::uint8_t* info) {
    const std::uint32_t* ids = nullptr;
    if (cameraSettingsLookup(block, infoU32(info, at::kCameraKey), isoSpeed(info), &ids) != kOk) return nullptr;
    return ids;
}

}  // namespace

// Both pointers are required; *id is written only on success.
Result defaultToneCurveId(const void* block, std::uint32_t* id) {
    if (!block || !id) return kFailure;
    return defaultId(block, kToneList, *id) ? kOk : kFailure;
}

Result cameraSettingsLookup(const void* block, std::uint32_t cameraKey, std::uint16_t iso, const std::uint32_t** out) {
    if (!out) return kFailure;
    *out = nullptr;
    if (!block) return kFailure;
    // kEntries is entry 0's camera key, 4 bytes past the table's u16 count word.
    const std::uint32_t kEntries = remapped(block::kCameraTable, Region::CameraTable) + 4;
    // A camera key, then a 16-byte sub-entry per ISO entry (the engine: 52 bytes).
    const std::uint32_t isoEntries = buildConfig().isoEntries;
    // For example, 3 ISO entries give 4 + 48 = 52 bytes per camera entry.
    const std::uint32_t kStride = 4 + 16 * isoEntries;
    if (!blockHolds(kEntries, 0)) return kFailure;
    // room counts only the camera entries that lie wholly inside the session block, and a larger
    // stored count is cut down to it.
    const std::uint32_t room = (sessionBlockSize() - kEntries) / kStride;
    std::uint32_t n = blockU16(block, remapped(block::kCameraTable, Region::CameraTable));
    if (n > room) n = room;
    std::uint32_t entry = 0;
    bool found = false;
    // The exact camera key is tried first and then the first entry with key 0. This is the same
    // rule as pickSlot, but with u32 keys.
    for (std::uint32_t i = 0; i < n && !found; ++i)
        if (blockU32(block, kEntries + kStride * i) == cameraKey) {
            entry = kEntries + kStride * i;
            found = true;
        }
    for (std::uint32_t i = 0; i < n && !found; ++i)
        if (blockU32(block, kEntries + kStride * i) == 0) {
            entry = kEntries + kStride * i;
            found = true;
        }
    if (!found) return kFailure;
    std::uint32_t sub = 0;
    // The ISO sub-entry is chosen by pickSlot on its u16 key. The returned pointer is 4 bytes into
    // the sub-entry, past the key word.
    if (!pickSlot(block, entry + 4, 16, iso, sub, isoEntries)) return kFailure;
    *out = reinterpret_cast<const std::uint32_t*>(bytesAt(block, sub + 4));
    return kOk;
}

Result PipelineContext::setDevelopRecord(const DevelopSize* record) {
    if (!record) return kBadArgument;
    // Only the pointer is kept, so the record has to stay valid while the context uses it.
    record_ = record;
    return kOk;
}

Result PipelineContext::setReferenceRecord(const GreyReference* record) {
    // Null is accepted; selectWhiteBalance then treats the custom mode as having no reference.
    reference_ = record;
    return kOk;
}

Result PipelineContext::setReduceParams(std::uint8_t kernel, std::uint16_t step, std::uint32_t outputWidth,
                                        std::uint32_t outputHeight) {
    // Kernels 0 to 4 are accepted; step and output sizes are not checked here.
    if (kernel > 4) return kFailure;
    reduce_.kernel = kernel;
    reduce_.step = step;
    reduce_.outputWidth = outputWidth;
    reduce_.outputHeight = outputHeight;
    return kOk;
}

Result PipelineContext::setRegionParams(const void* block, DevelopSize size, std::uint32_t x, std::uint32_t y,
                                        std::uint32_t width, std::uint32_t height, DevelopSize* output) {
    // The region is cleared first, so a refusal leaves it empty. The 8 bytes checked hold the
    // margin columns and then the margin rows.
    std::memset(&region_, 0, sizeof region_);
    if (!block || !inBlock(remapped(block::kMarginColumns, Region::Margins), 8)) return kFailure;
    region_.size = size;
    region_.regionX = x;
    region_.regionY = y;
    region_.regionWidth = width;
    region_.regionHeight = height;
    region_.marginColumns = blockU32(block, remapped(block::kMarginColumns, Region::Margins));
    region_.marginRows = blockU32(block, remapped(block::kMarginRows, Region::Margins));
    region_.output = output;
    return kOk;
}

Result PipelineContext::computeRegion(const void* block, DevelopSize size, std::uint32_t x, std::uint32_t y,
                                      std::uint32_t width, std::uint32_t height, DevelopSize* output) {
    const Result r = setRegionParams(block, size, x, y, width, height, output);
    if (r != kOk) return r;
    // The geometry stage works on the region just stored, so the two steps must run in this order.
    return RegionCropStage::computeGeometry(&region_);
}

// --- raw import ----------------------------------------------------------------

namespace {

// Radial sets: compared fields r6-r11 against the neutral {0, 0, 1, 0, 0, 0}.
bool usableRadialSet(const PlaneInfo& p, unsigned presence, unsigned field) {
    // A set is used only when it is present, its mode word is 0 and at least one of fields 6 to 11
    // differs from the neutral values. Fields 6 to 11 equal to {0, 0, 1, 0, 0, 0} leave the set
    // unused.
    if (!p.has(presence)) return false;
    if (p.u32(field) != 0) return false;  // the set's mode word (r0, r1)
    static const std::uint16_t neutral[6] = {0, 0, 1, 0, 0, 0};
    for (unsigned i = 0; i < 6; ++i)
        if (p.u16(field + 2 * (6 + i)) != neutral[i]) return true;
    return false;
}

// The colour set is neutral when its constants g14-g16 are 1 and every other
// field is 0.
bool usableColourSet(const PlaneInfo& p) {
    using namespace planeinfo;
    // An absent colour set, or one that is exactly neutral, is not used.
    if (!p.has(kHasShading9521)) return false;
    for (unsigned i = 0; i < kShading9521Fields; ++i) {
        const std::uint16_t want = (i >= 14 && i <= 16) ? 1 : 0;
        if (p.u16(kShading9521 + 2 * i) != want) return true;
    }
    return false;
}

}  // namespace

Result PipelineContext::setRawImportParams(const PlaneInfo* plane, const DevelopSize* size, const void* block,
                                           std::uint8_t skipShading, std::uint8_t bits, std::uint32_t) {
    using namespace planeinfo;
    if (!plane || !size || bits == 0) return kFailure;
    const PlaneInfo& p = *plane;
    std::memset(&rawImport_, 0, sizeof rawImport_);
    rawImport_.size = size;
    rawImport_.bits = bits;
    rawImport_.patternCode = p.u16(kPattern);
    // 255 in these fields means not chosen.
    rawImport_.patternType = 255;
    rawImport_.phaseKey = 255;
    // Flip 0 maps to 0, 2 to 1, and 1 or 3 to 255. Any other value clears the record and fails.
    switch (p.u32(kFlip)) {
        case 0: rawImport_.flipMode = 0; break;
        case 2: rawImport_.flipMode = 1; break;
        case 1:
        case 3: rawImport_.flipMode = 255; break;
        default:
            std::memset(&rawImport_, 0, sizeof rawImport_);
            return kFailure;
    }
    rawImport_.width = p.u16(kWidth);
    rawImport_.height = p.u16(kHeight);
    // The frame fields as the record holds them from 0x34: the picture area
    // (size, then position) and the valid data area (size, then position).
    std::uint32_t* frame = &rawImport_.areaWidth;
    // Eight consecutive u16 values from record byte 0x34 fill the eight u32 fields starting at
    // areaWidth, in the order the record holds them.
    for (unsigned i = 0; i < 8; ++i) frame[i] = p.u16(0x34 + 2 * i);

    if (!p.has(kHasBlackLevels)) {
        std::memset(&rawImport_, 0, sizeof rawImport_);
        return kFailure;
    }
    // Refusing more than 16 bits keeps the shift s between 0 and 15.
    if (bits > 16) return kFailure;
    const std::uint64_t m = (std::uint64_t(1) << bits) - 1;
    const unsigned s = 16 - bits;
    const std::uint64_t B0 = p.u32(kBlackLevels), B1 = p.u32(kBlackLevels + 4);
    const std::uint64_t B2 = p.u32(kBlackLevels + 8), B3 = p.u32(kBlackLevels + 12);
    // Each u32 black-level word holds a low level in its bottom bits and a high level from bit 16.
    // Low levels are summed in pairs, scaled to 16 bits and halved. With 12 bits, m = 0xFFF and s
    // = 4; low levels 256 and 258 give (514 << 4) >> 1 = 4112.
    const std::uint64_t level0 = (((B0 & m) + (B2 & m)) << s) >> 1;
    const std::uint64_t level2 = (((B3 & m) + (B1 & m)) << s) >> 1;
    // The high halves of words 0 and 2 give level 1, which fills both slots 1 and 3.
    const std::uint64_t level1 = ((((B0 & (m << 16)) + (B2 & (m << 16))) >> 16) << s) >> 1;
    rawImport_.blackLevels[0] = static_cast<std::uint16_t>(level0);
    rawImport_.blackLevels[1] = static_cast<std::uint16_t>(level1);
    rawImport_.blackLevels[2] = static_cast<std::uint16_t>(level2);
    rawImport_.blackLevels[3] = static_cast<std::uint16_t>(level1);
    // An offset of 0 means the build has no factors, and the levels above stand.
    const std::uint32_t factors = buildConfig().blackLevelFactors;
    if (factors != 0) {
        // Levels A and C less the share of the high levels the block's
        // factors name (N x high / D, none when D is 0); B and D from their
        // own high levels.
        if (!block || !blockHolds(factors, 18)) {
            std::memset(&rawImport_, 0, sizeof rawImport_);
            return kFailure;
        }
        // D is an unsigned u16 at the offset, N1 a signed u16 at +4 and N2 a signed u16 at +16, so
        // the check covers 18 bytes.
        const std::int64_t D = blockU16(block, factors);
        const std::int64_t N1 = static_cast<std::int16_t>(blockU16(block, factors + 4));
        const std::int64_t N2 = static_cast<std::int16_t>(blockU16(block, factors + 16));
        const std::int64_t lo13 = (B0 & m) + (B2 & m), lo24 = (B1 & m) + (B3 & m);
        const std::int64_t hi13 = ((B0 >> 16) & m) + ((B2 >> 16) & m), hi24 = ((B1 >> 16) & m) + ((B3 >> 16) & m);
        // For example, D 100, N1 10 and hi13 1000 give r1 100; lo13 4000 then yields (3900 << s) /
        // 2. A difference of zero or below becomes level 0, and D 0 subtracts nothing.
        const std::int64_t r1 = D ? N1 * hi13 / D : 0, r2 = D ? N2 * hi24 / D : 0;
        auto level = [s](std::int64_t v) { return static_cast<std::uint16_t>(v > 0 ? (v << s) / 2 : 0); };
        rawImport_.blackLevels[0] = level(lo13 - r1);
        rawImport_.blackLevels[1] = level(hi13);
        rawImport_.blackLevels[2] = level(lo24 - r2);
        rawImport_.blackLevels[3] = level(hi24);
    }

    rawImport_.skipShading = skipShading;
    // When shading is skipped, the shading record stays zeroed from the earlier memset.
    if (skipShading) return kOk;

    ShadingParams& sh = rawImport_.shading;
    // The 9510 set is preferred over the 9520 set and gives radial mode 1; the 9520 set gives mode
    // 2.
    if (usableRadialSet(p, kHasShading9510, kShading9510)) {
        for (unsigned i = 0; i < 14; ++i) sh.radial[i] = p.u16(kShading9510 + 2 * i);
        sh.radialMode = 1;
    } else if (usableRadialSet(p, kHasShading9520, kShading9520)) {
        for (unsigned i = 0; i < 14; ++i) sh.radial[i] = p.u16(kShading9520 + 2 * i);
        sh.radialMode = 2;
    }
    // The colour set is chosen independently of the radial sets and gives colour mode 3.
    if (usableColourSet(p)) {
        for (unsigned i = 0; i < kShading9521Fields; ++i) sh.colour[i] = p.u16(kShading9521 + 2 * i);
        sh.colourMode = 3;
    }
    return kOk;
}

// --- white balance and mosaic colour ---------------------------------------------

void PipelineContext::clearWhiteBalance() {
    std::memset(whiteBalance_, 0, sizeof whiteBalance_);
    std::memset(fineGains_, 0, sizeof fineGains_);
    std::memset(sensitization_, 0, sizeof sensitization_);
}

Result PipelineContext::selectWhiteBalance(const void* block, const std::uint8_t* imageInfo,
                                           const DevelopRecord* record, int planeSet) {
    // Only plane sets 1 and 2 are accepted. Every failure below ends in clearWhiteBalance, so the
    // white-balance, fine-gain and sensitization arrays are either all valid or all zero.
    bool ok = block && imageInfo && record && (planeSet == 1 || planeSet == 2);
    const auto* plane =
        ok ? reinterpret_cast<const PlaneInfo*>(imageInfo + (planeSet == 1 ? info::kPlaneInfo1 : info::kPlaneInfo2))
           : nullptr;
    const std::int16_t mode = ok ? record->whiteBalanceMode : -1;
    if (ok) {
        switch (mode) {
            case kWhiteBalanceAsShot:
                ok = selectTableByCode(block, plane, kAsShotCode, whiteBalance_) == kOk;
                // As-shot uses gains of 1 and ignores the record's fine gains.
                for (auto& f : fineGains_) f = 1;
                break;
            case kWhiteBalanceLightSource: {
                const std::uint32_t n = blockU16(block, remapped(block::kLightSources, Region::LightSources));
                // The index must be below the light-source list count. The entry is at entries +
                // 144 × index, and its light-source code is word 32 (byte 128).
                ok = record->whiteBalanceIndex && *record->whiteBalanceIndex < n;
                const std::uint64_t entry = remapped(block::kLightSourceEntries, Region::LightSources) + std::uint64_t(144) * (ok ? *record->whiteBalanceIndex : 0);
                ok = ok && inBlock(entry, 144) &&
                     selectTableByCode(block, plane, blockU32(block, static_cast<std::uint32_t>(entry) + 128),
                                       whiteBalance_) == kOk;
                break;
            }
            case kWhiteBalanceTemperature: {
                const std::uint32_t n = blockU16(block, remapped(block::kColourTemps, Region::ColourTemps));
                // The index must be below the temperature list count. The temperature is the first
                // u16 of the 12-byte entry.
                ok = record->whiteBalanceIndex && *record->whiteBalanceIndex < n;
                const std::uint64_t entry = remapped(block::kColourTempEntries, Region::ColourTemps) + std::uint64_t(12) * (ok ? *record->whiteBalanceIndex : 0);
                ok = ok && inBlock(entry, 12) &&
                     whiteBalanceForTemperature(block, plane, blockU16(block, static_cast<std::uint32_t>(entry)),
                                                whiteBalance_) == kOk;
                break;
            }
            case kWhiteBalanceCustom:
                ok = record->customWhiteBalance != nullptr;
                if (!ok) break;
                // A reference record with a nonzero flag turns custom white balance into the
                // as-shot table. Otherwise plane set 2 reads the custom values from element 5 on.
                if (reference_ && reference_->flag != 0)
                    ok = selectTableByCode(block, plane, kAsShotCode, whiteBalance_) == kOk;
                else
                    std::memcpy(whiteBalance_, record->customWhiteBalance + (planeSet == 2 ? 5 : 0),
                                sizeof whiteBalance_);
                break;
            default: ok = false; break;
        }
    }
    // Every mode except as-shot takes the fine gains from the record.
    if (ok && mode != kWhiteBalanceAsShot) std::memcpy(fineGains_, record->fineGains, sizeof fineGains_);
    if (ok) {
        const std::uint32_t index = record->sensitizationIndex;
        const std::uint64_t at = remapped(block::kSensitizationFactors, Region::SensitizationFactors) + std::uint64_t(4) * index;
        // Each sensitization index owns a 4-byte pair, a base factor and then a gain factor. The
        // index must be below the list count, and the pair must lie in the block.
        ok = index < blockU16(block, remapped(block::kSensitization, Region::Sensitization)) && inBlock(at, 4);
        if (ok) {
            sensitization_[0] = blockU16(block, static_cast<std::uint32_t>(at));
            sensitization_[1] = blockU16(block, static_cast<std::uint32_t>(at) + 2);
        }
    }
    // A zero first element in any of the three arrays counts as failure, even when every step
    // above succeeded.
    if (!ok || fineGains_[0] == 0 || whiteBalance_[0] == 0 || sensitization_[0] == 0) {
        clearWhiteBalance();
        return kFailure;
    }
    return kOk;
}

Result PipelineContext::setMosaicColourParams(const void* block, const std::uint8_t* imageInfo,
                                              const DevelopRecord* record, int planeSet) {
    if (!block || !imageInfo || !record) return kFailure;
    const Result r = selectWhiteBalance(block, imageInfo, record, planeSet);
    if (r != kOk) return r;
    // Highlight record and both matrices.
    if (!inBlock(remapped(block::kHighlight, Region::Stage3), remapped(block::kMatrixB, Region::Stage3) + sizeof(ColourMatrix) - remapped(block::kHighlight, Region::Stage3))) return kFailure;
    MosaicColourParams& m = mosaicColour_;
    // These fields point into the block, the record and this context's own arrays, so all of them
    // must stay in place while the stage runs.
    m.developRecord = &record->size;
    m.reference = reference_;
    m.whiteBalance = whiteBalance_;
    m.fineGains = fineGains_;
    m.sensitization = sensitization_;
    m.matrixA = reinterpret_cast<const ColourMatrix*>(bytesAt(block, remapped(block::kMatrixA, Region::Stage3)));
    m.matrixB = reinterpret_cast<const ColourMatrix*>(bytesAt(block, remapped(block::kMatrixB, Region::Stage3)));
    m.highlight = reinterpret_cast<const HighlightRecord*>(bytesAt(block, remapped(block::kHighlight, Region::Stage3)));
    m.customWhiteBalance = record->customWhiteBalance ? record->customWhiteBalance + (planeSet == 2 ? 5 : 0) : nullptr;
    m.gainOutput = loadInfo_;
    return planeSet == 1 || planeSet == 2 ? kOk : kFailure;
}

// --- dynamic range and tone --------------------------------------------------------

Result PipelineContext::setDynamicRangeParams(const void* block, const std::uint8_t* imageInfo, Plane16* secondPlane,
                                              const DevelopRecord* record) {
    // The stage needs both the dynamic-range ratio and the level offset from the image.
    if (!block || !imageInfo || !record || imageInfo[at::kHasRange] == 0 || imageInfo[at::kHasLevelOffset] == 0)
        return kFailure;
    if (!inBlock(remapped(block::kDynamicRangeTables, Region::DynamicRangeTables), sizeof(DynamicRangeTables))) return kFailure;
    DynamicRangeParams& d = dynamicRange_;
    d.tables = reinterpret_cast<const DynamicRangeTables*>(bytesAt(block, remapped(block::kDynamicRangeTables, Region::DynamicRangeTables)));
    d.secondPlane = secondPlane;
    d.isoSpeed = isoSpeed(imageInfo);
    d.exposureNumerator = infoU32(imageInfo, info::kExposureTime);
    d.exposureDenominator = infoU32(imageInfo, info::kExposureTime + 4);
    d.ratioNumerator = infoU16(imageInfo, at::kRangeRatio);
    d.ratioDenominator = infoU16(imageInfo, at::kRangeRatio + 2);
    // The offsets are shifted left by 6 bits; an offset of 512 becomes 32768.
    d.mainOffset = infoU32(imageInfo, at::kLevelOffset1) << 6;
    d.secondOffset = infoU32(imageInfo, at::kLevelOffset2) << 6;
    d.paramBlock = block;
    // The low nibble of rangeFlags is the range mode; setDemosaicParams reads the high nibble.
    d.mode = record->rangeFlags & 0xF;
    d.step = record->rangeStep;
    // The stage's choice of entry, step and tables is made now as well, so
    // that a bad table reference (or another refusal of its setup) answers
    // before any stage runs; the second plane's table counts when the image
    // has a second plane set, whether or not its mosaic is here yet.
    DynamicRangeParams probe = d;
    Plane16 pending;
    // The placeholder plane exists only for the probe. The stored parameters keep the caller's
    // pointer, which may be null.
    if (!probe.secondPlane && imageInfo[info::kSecondPlaneSet]) probe.secondPlane = &pending;
    DynamicRangeStage stage;
    const Result r = stage.setup(&probe);
    // If the probe's setup refuses, the stored parameters are cleared and that refusal is
    // returned.
    if (r != kOk) std::memset(&dynamicRange_, 0, sizeof dynamicRange_);
    return r;
}

Result PipelineContext::setToneParams(const void* block, const std::uint8_t* imageInfo, const DevelopRecord* record) {
    // Clearing first means a failure, or an unknown mode, leaves all three tables empty.
    std::memset(&tone_, 0, sizeof tone_);
    if (!block || !imageInfo || !record) return kFailure;
    std::uint32_t index = 0;
    // The mode is read as the unsigned word it is in the record: a negative
    // one is a mode above 3.
    switch (static_cast<std::uint16_t>(record->toneMode)) {
        case kToneAutomatic: {
            std::uint32_t id = 0;
            // In this mode only the image's own tone identifier is used: no camera-table lookup
            // and no sharpness override.
            if (buildConfig().explicitKeysOnly) {
                // The image's own key alone, and no sharpness entry names the curve.
                if (!imageInfo[at::kHasToneId]) return kFailure;
                // An identifier that is not found gives index 0xFFFFFFFF, which fails the count
                // check after the switch.
                if (!findInList(block, kToneList, infoU32(imageInfo, at::kToneId), index)) index = 0xFFFFFFFFu;
                break;
            }
            if (imageInfo[at::kHasToneId]) {
                id = infoU32(imageInfo, at::kToneId);
            } else if (imageInfo[at::kHasCameraKey]) {
                const std::uint32_t* ids = cameraIds(block, imageInfo);
                if (!ids) return kFailure;
                id = ids[0];
            } else {
                return kFailure;
            }
            if (!findInList(block, kToneList, id, index)) index = 0xFFFFFFFFu;
            // Automatic tone also selects the sharpness entry, filling sharpen_ as a side effect,
            // because that entry can override the tone index.
            const Result r = selectSharpenParams(block, imageInfo, record);
            if (r != kOk) return r;
            // A sharpness entry may name the tone curve that goes with it.
            const auto* entry = sharpen_.entry;
            if (entry->toneOverride != 0) index = entry->toneIndex;
            break;
        }
        case kToneFromList:
            if (!record->tone) return kFailure;
            // The first 4 bytes at record->tone are taken as the list index.
            std::memcpy(&index, record->tone, sizeof index);
            break;
        case kToneCustom1:
        case kToneCustom3: {
            if (!record->tone) return kFailure;
            const auto* base = static_cast<const std::uint8_t*>(record->tone);
            for (unsigned k = 0; k < 3; ++k) {
                // Custom3 gives each channel its own table, 131072 bytes apart (k × 131072 from
                // the base); Custom1 points all three at the first.
                const unsigned which = record->toneMode == kToneCustom3 ? k : 0;
                tone_.table[k].table = {kTableShort, base + 131072u * which, 131072};
            }
            return kOk;
        }
        default:
            // An unknown mode chooses no tables; the linearize stage refuses
            // empty tables, so no development runs without a tone curve.
            return kOk;
    }
    // Each tone entry owns 36 bytes of table references, three 12-byte references from toneTables
    // + 36 × index.
    const std::uint64_t triple = buildConfig().toneTables + std::uint64_t(36) * index;
    if (index >= listCount(block, kToneList) || !inBlock(triple, 36)) return kFailure;
    const auto* refs = reinterpret_cast<const TableReference*>(bytesAt(block, static_cast<std::uint32_t>(triple)));
    // The engine's stage 16 looks up 65,536 entries in each table; the 4.0
    // builds compose theirs through an index table and check them then.
    const std::uint32_t entries = buildConfig().development == Release::V40 ? 1 : ChannelLinearizeStage::kTableEntries;
    for (unsigned k = 0; k < 3; ++k) {
        TableReference ref;
        std::memcpy(&ref, &refs[k], sizeof ref);
        // A reference that fails to resolve, or one that is too short, clears all three tables.
        Result r = QvrSection::rebase(block, &ref, &tone_.table[k].table);
        if (r == kOk && tagValueCount(&tone_.table[k].table) < entries) r = kFailure;
        if (r != kOk) {
            std::memset(&tone_, 0, sizeof tone_);
            return r;
        }
    }
    return kOk;
}

// --- demosaic, sharpen, chroma -------------------------------------------------------

Result PipelineContext::setDemosaicParams(const void* block, const std::uint8_t* imageInfo,
                                          const DevelopRecord* record) {
    if (!block || !imageInfo || !record) return kFailure;
    const std::uint16_t iso = isoSpeed(imageInfo);
    std::uint32_t entry = 0;
    const BuildConfig& build = buildConfig();
    // A build without the sensor layout flag never takes the alternative demosaic.
    if (build.altDemosaicFlag != 0 && blockU16(block, build.altDemosaicFlag) == 1) {
        altDemosaic_ = 1;
        unsigned set = 0;
        // The high nibble of rangeFlags chooses the class: 0x10 gives 1, 0x20 gives 2 and anything
        // else gives 0.
        switch (record->rangeFlags & 0xF0) {
            case 0x10: set = 1; break;
            case 0x20: set = 2; break;
            default: set = 0; break;
        }
        // A class holds an entry per ISO entry of the build (the engine: 804 bytes).
        const std::uint32_t classBytes = sizeof(AltDemosaicEntry) * build.isoEntries;
        if (!pickSlot(block, build.altDemosaicEntries + classBytes * set, sizeof(AltDemosaicEntry), iso, entry,
                      build.isoEntries))
            return kFailure;
        altDemosaicEntry_ = reinterpret_cast<const AltDemosaicEntry*>(bytesAt(block, entry));
    } else {
        altDemosaic_ = 0;
        // The normal demosaic entry is chosen by ISO among the build's demosaicCount entries.
        if (!pickSlot(block, build.demosaicEntries, sizeof(DemosaicEntry), iso, entry, build.demosaicCount))
            return kFailure;
        demosaicEntry_ = reinterpret_cast<const DemosaicEntry*>(bytesAt(block, entry));
    }
    // Angles point into ImageInfo when the image has them, and are null otherwise.
    angles_ = imageInfo[at::kHasAngles] ? imageInfo + at::kAngles : nullptr;
    return kOk;
}

Result PipelineContext::selectSharpenParams(const void* block, const std::uint8_t* imageInfo,
                                            const DevelopRecord* record) {
    if (!block || !imageInfo || !record) return kFailure;
    std::uint32_t index = 0;
    // Mode 1 takes an explicit index, mode 0 derives one from identifiers, and any other mode is a
    // bad argument.
    switch (record->sharpnessMode) {
        case 1:
            if (!record->sharpnessIndex) return kFailure;
            index = *record->sharpnessIndex;
            break;
        case 0: {
            std::uint32_t id = 0, fallback = 0;
            const bool haveDefault = defaultId(block, kSharpnessList, fallback);
            if (buildConfig().explicitKeysOnly) {
                if (!imageInfo[at::kHasSharpnessId]) return kFailure;
                id = infoU32(imageInfo, at::kSharpnessId);
            } else if (imageInfo[at::kHasSharpnessId] && (!haveDefault || infoU32(imageInfo, at::kSharpnessId) != fallback)) {
                id = infoU32(imageInfo, at::kSharpnessId);
            } else if (imageInfo[at::kHasCameraKey]) {
                const std::uint32_t* ids = cameraIds(block, imageInfo);
                if (!ids) return kFailure;
                id = ids[2];
            } else {
                return kFailure;
            }
            // Unlike the tone list, an identifier that is not found still succeeds through the
            // default index when that index is below the count.
            if (!findInList(block, kSharpnessList, id, index)) return kFailure;
            break;
        }
        default:
            return kBadArgument;
    }
    if (index >= listCount(block, kSharpnessList)) return kFailure;
    const std::uint32_t single = buildConfig().sharpnessBlocks;
    if (single != 0) {
        // One block of ISO entries an index, no exposure halves; the identity
        // flag clear takes the next block.
        constexpr std::uint32_t kEntryBytes = 484;
        const std::uint32_t n = buildConfig().isoEntries;
        // For example, with 3 ISO entries a block is 1452 bytes; index 2 with a distortion-skip
        // byte of 0 starts at single + 1452 × 3.
        const std::uint64_t B = single + std::uint64_t(kEntryBytes) * n *
                                             (std::uint64_t(index) + (imageInfo[info::kDistortionSkip] == 0));
        std::uint32_t entry = 0;
        if (!inBlock(B, std::uint64_t(kEntryBytes) * n) ||
            !pickSlot(block, static_cast<std::uint32_t>(B), kEntryBytes, isoSpeed(imageInfo), entry, n))
            return kFailure;
        sharpen_.gains = loadInfo_;
        sharpen_.entry = reinterpret_cast<const SharpenEntry*>(bytesAt(block, entry));
        return kOk;
    }
    // Each index owns two blocks (without and with distortion data) behind the
    // list; a block holds two halves of the build's ISO entries, then the
    // exposure threshold.  The engine's: 2,936 bytes from 6,428.
    const std::uint32_t n = buildConfig().isoEntries;
    const std::uint64_t half = std::uint64_t(sizeof(SharpenEntry)) * n;
    const std::uint64_t blockBytes = 2 * half + 8;
    const std::uint64_t first = std::uint64_t(buildConfig().sharpness) + (block::kSharpenShort - block::kSharpness);
    // With the engine's layout (3 ISO entries, 488-byte entries), half is 1464, a block is 2936
    // and first is 6428. Index 1 with a distortion-skip byte of 0 gives 6428 + 2936 × 3 = 15236.
    const std::uint64_t T = first + blockBytes * (2 * std::uint64_t(index) + (imageInfo[info::kDistortionSkip] == 0));
    if (!inBlock(T, blockBytes)) return kFailure;
    const std::uint32_t t = static_cast<std::uint32_t>(T), thresholdAt = t + static_cast<std::uint32_t>(2 * half);
    double threshold = 0, exposure = 0;
    // The threshold's denominator is stored first and its numerator 4 bytes later. A zero
    // denominator, in the threshold or in the exposure time, fails the selection.
    if (!blockRatio(block, thresholdAt + 4, thresholdAt, threshold) || !exposureTime(imageInfo, exposure))
        return kFailure;
    // An exposure below the threshold takes the first half. For example, 1/125 s against a
    // threshold of 1/60 takes the first half.
    const std::uint32_t table = t + (exposure < threshold ? 0 : static_cast<std::uint32_t>(half));
    std::uint32_t entry = 0;
    if (!pickSlot(block, table, sizeof(SharpenEntry), isoSpeed(imageInfo), entry, n)) return kFailure;
    sharpen_.gains = loadInfo_;
    sharpen_.entry = reinterpret_cast<const SharpenEntry*>(bytesAt(block, entry));
    return kOk;
}

Result PipelineContext::setChromaParams(const void* block, const std::uint8_t* imageInfo, const DevelopRecord* record) {
    if (!block || !imageInfo || !record) return kFailure;
    std::uint32_t index = 0;
    switch (record->colourMode) {
        case 1:
            // Without an explicit index pointer, mode 1 uses the list's default index.
            index = record->colourIndex ? *record->colourIndex : blockU16(block, kColourList.list + 2);
            break;
        case 0: {
            std::uint32_t id = 0;
            if (buildConfig().explicitKeysOnly && !imageInfo[at::kHasColourId]) return kFailure;
            if (imageInfo[at::kHasColourId]) {
                id = infoU32(imageInfo, at::kColourId);
            } else if (imageInfo[at::kHasCameraKey]) {
                const std::uint32_t* ids = cameraIds(block, imageInfo);
                if (!ids) return kFailure;
                // Word 1 of the camera sub-entry is the colour identifier.
                id = ids[1];
            } else {
                return kFailure;
            }
            if (!findInList(block, kColourList, id, index)) return kFailure;
            break;
        }
        default:
            return kBadArgument;
    }
    if (index >= listCount(block, kColourList)) return kFailure;
    // A build hook, when one is set, makes the whole choice from the index onward, and its result
    // is returned unchanged.
    if (const ChromaChoice choose = buildConfig().chromaChoice) return choose(block, imageInfo, index, &chroma_);

    const std::uint16_t iso = isoSpeed(imageInfo);
    std::uint32_t rangeEntry = 0;
    // A dynamic-range entry has to match this ISO, or fall back to a key-0 entry, or the selection
    // fails.
    if (!pickSlot(block, remapped(block::kDynamicRangeEntries, Region::DynamicRangeEntries), sizeof(DynamicRangeEntry), iso,
                  rangeEntry, buildConfig().dynamicRangeRecords))
        return kFailure;

    int d = 0;
    // A nonzero range mode with a step pointer takes the user's step, which must pass
    // dynamicRangeStepValue. Otherwise the step comes from the image's ratio.
    if ((record->rangeFlags & 0xF) != 0 && record->rangeStep) {
        d = *record->rangeStep;
        if (dynamicRangeStepValue(d) < 0) return kBadArgument;
    } else {
        double rangeRatio = 0;
        if (!ratio(infoU16(imageInfo, at::kRangeRatio), infoU16(imageInfo, at::kRangeRatio + 2), rangeRatio))
            return kFailure;
        d = dynamicRangeStepIndex(rangeRatio);
        if (d < 0) return kFailure;
    }

    // The mode's block: the exposure threshold, then per dynamic-range step
    // two halves of the build's ISO entries (the engine's: 5,384 bytes from
    // 36,008, 168 bytes a step).
    const BuildConfig& build = buildConfig();
    const std::uint64_t half = std::uint64_t(sizeof(ChromaEntry)) * build.isoEntries;
    const std::uint64_t C = build.chromaBlocks + std::uint64_t(build.chromaBlockStride) * index;
    // For example, the engine's 168 bytes per step mean half is 84. Step 2 then starts at C + 8 +
    // 336, and an exposure at or above the threshold adds 84.
    const std::uint64_t step = 2 * half * d;
    if (!inBlock(C + 8 + step, 2 * half)) return kFailure;
    const std::uint32_t c = static_cast<std::uint32_t>(C);
    double threshold = 0, exposure = 0;
    if (!blockRatio(block, c + 4, c, threshold) || !exposureTime(imageInfo, exposure)) return kFailure;
    const std::uint32_t set = c + 8 + static_cast<std::uint32_t>(step) +
                              (exposure >= threshold ? static_cast<std::uint32_t>(half) : 0);
    std::uint32_t entry = 0;
    if (!pickSlot(block, set, sizeof(ChromaEntry), iso, entry, build.isoEntries)) return kFailure;
    const auto* chroma = reinterpret_cast<const ChromaEntry*>(bytesAt(block, entry));
    chroma_.entry = chroma;
    TableReference ref;
    std::memcpy(&ref, &chroma->table, sizeof ref);
    // The entry's gain table must resolve inside the block with at least kGainEntries elements;
    // otherwise chroma_ is cleared.
    Result r = QvrSection::rebase(block, &ref, &chroma_.table);
    if (r == kOk && tagValueCount(&chroma_.table) < ChromaStage::kGainEntries) r = kFailure;
    if (r != kOk) std::memset(&chroma_, 0, sizeof chroma_);
    return r;
}

// --- distortion and bands ------------------------------------------------------------

Result PipelineContext::setDistortionParams(const void* block, const std::uint8_t* imageInfo,
                                            const DevelopSize* record, void* maps) {
    if (!block || !imageInfo || !record) return kFailure;
    std::memset(&distortion_, 0, sizeof distortion_);
    // No lens data, or a set distortion-skip byte, leaves distortion disabled and zeroed but still
    // succeeds.
    if (imageInfo[at::kHasLens] == 0 || imageInfo[info::kDistortionSkip] != 0) return kOk;
    DistortionParams& d = distortion_;
    d.enabled = 1;
    std::memcpy(d.lens, imageInfo + at::kLens, sizeof d.lens);
    d.width = record->width;
    d.height = record->height;
    d.cropWidth = record->cropWidth;
    d.cropHeight = record->cropHeight;
    d.outputWidth = record->outputWidth;
    d.outputHeight = record->outputHeight;
    // A reduce step of 0 is stored as 1.
    d.step = record->reduceStep ? record->reduceStep : 1;
    // The full size is copied from the first develop-size entry, 4 bytes past the list's count and
    // index words.
    std::memcpy(&d.fullSize, bytesAt(block, block::kDevelopSizes + 4), sizeof d.fullSize);
    d.maps = static_cast<std::int32_t*>(maps);
    d.bandRowOffset = 0;
    return kOk;
}

Result PipelineContext::setBandOverlap(const void* block) {
    if (!block || !inBlock(remapped(block::kMarginRows, Region::Margins), 4)) return kFailure;
    const std::uint32_t v = blockU32(block, remapped(block::kMarginRows, Region::Margins));
    // For example, a stored value below kMinimumBandOverlap is raised to that minimum, and larger
    // values are kept as they are.
    bandOverlap_ = v < kMinimumBandOverlap ? kMinimumBandOverlap : v;
    return kOk;
}

}  // namespace rawdev
