// Option-list, step-table and value exports: read from the client's parameter
// block; no initialisation needed.
#include <cstring>

#include "BuildConfig.h"
#include "DynamicRange.h"
#include "ExportGuard.h"
#include "ImageInfo.h"
#include "OptionLists.h"
#include "ParamBlock.h"
#include "PlaneInfo.h"
#include "RawDevApi.h"

using namespace rawdev;

namespace {

Result copyBytes(const void* block, std::uint32_t at, std::uint32_t n, void* out) {
    if (!block || !out || !blockHolds(at, n)) return kFailure;
    std::memcpy(out, static_cast<const std::uint8_t*>(block) + at, n);
    return kOk;
}

}  // namespace

#define RAWDEV_OPTION_LIST(Name, list)                                                                      \
    RAWDEV_API std::int16_t KVQvr##Name(const void* block, std::int32_t* count) {                           \
        return guardExport([&] { return optionCount(block, list, count); });                                \
    }                                                                                                       \
    RAWDEV_API std::int16_t KVQvr##Name##Haze(const void* block, void* entries, std::uint16_t* current) {   \
        return guardExport([&] { return current ? optionEntries(block, list, entries, current) : Result(kFailure); }); \
    }

RAWDEV_OPTION_LIST(Sarasa, lists::kOutputSizes)
RAWDEV_OPTION_LIST(Koban, lists::kToneCurves)
RAWDEV_OPTION_LIST(Kani, lists::kLightSources)
RAWDEV_OPTION_LIST(Suji, lists::kColourTemps)
RAWDEV_OPTION_LIST(Sabi, lists::kSensitization)
RAWDEV_OPTION_LIST(Garasu, lists::kSharpness)
RAWDEV_OPTION_LIST(Kasuri, lists::kColourSteps)

#undef RAWDEV_OPTION_LIST

RAWDEV_API std::int16_t KVQvrKuroyuri(const void* block, std::int32_t* count) {
    return guardExport([&] { return optionCount(block, lists::kDevelopSizes, count); });
}

RAWDEV_API std::int16_t KVQvrKuroyuriHaze(const void* block, void* sizes) {
    return guardExport([&] { return optionEntries(block, lists::kDevelopSizes, sizes, nullptr); });
}

// Also exported as KVQvrKubiaka.
RAWDEV_API std::int16_t KVQvrKirakira(const void* any, std::int32_t* count) {
    if (!any || !count) return kFailure;
    *count = 3;
    return kOk;
}

// Its own function in the builds whose count differs from KVQvrKirakira's; the
// builds that write 3 export KVQvrKirakira under this name as well.
RAWDEV_API std::int16_t KVQvrKubiaka(const void* any, std::int32_t* count) {
    if (!any || !count) return kFailure;
    *count = buildConfig().kubiakaCount;
    return kOk;
}

RAWDEV_API std::int16_t KVQvrYamabuki(const void* block, const void* imageInfo, std::int32_t* count) {
    if (!block || !imageInfo || !count) return kFailure;
    *count = buildConfig().yamabukiCount;
    return kOk;
}

RAWDEV_API std::int16_t KVQvrYamabukiHaze(const void* block, const void* imageInfo, std::uint16_t* steps,
                                          std::uint16_t* ratio) {
    if (!block || !imageInfo || !steps || !ratio) return kFailure;
    if (buildConfig().countExports == Release::V40) {
        // One step and a fixed ratio; the image information is not read.
        steps[0] = static_cast<std::uint16_t>(dynamicRangeTable[0]);
        *ratio = 100;
        return kOk;
    }
    for (int i = 0; i < 19; ++i) steps[i] = static_cast<std::uint16_t>(dynamicRangeTable[i]);
    steps[19] = 400;
    // First and second values of plane set 1's dynamic-range tag.
    const std::uint32_t at = info::kPlaneInfo1 + planeinfo::kDynamicRange;
    const std::uint16_t first = blockU16(imageInfo, at), second = blockU16(imageInfo, at + 2);
    *ratio = second ? static_cast<std::uint16_t>(first / second) : 0;
    return kOk;
}

RAWDEV_API std::int16_t KVQvrKuroito(const void* block, void* table) {
    return copyBytes(block, block::stepsWrite(), block::kStepTableSize, table);
}

RAWDEV_API std::int16_t KVQvrGokuraku(const void* block, void* table) {
    return copyBytes(block, block::stepsDisplay(), block::kStepTableSize, table);
}

RAWDEV_API std::int16_t KVQvrSazanami(const void* block, void* table) {
    return copyBytes(block, block::stepsConvert(), block::kStepTableSize, table);
}

RAWDEV_API std::int16_t KVQvrUmitake(const void* block, void* record) {
    return copyBytes(block, remapped(block::kUmitake, Region::Umitake), block::kUmitakeSize, record);
}

RAWDEV_API std::int16_t KVQvrHana(const void* block, std::int32_t* two) {
    return copyBytes(block, remapped(block::kHana, Region::Hana), 8, two);
}

RAWDEV_API std::int16_t KVQvrNejirinbou(const void* block, std::int32_t* four) {
    return guardExport([&] { return blockFigures(block, four); });
}

RAWDEV_API std::int16_t KVQvrNichirindate(const void* block, DevelopSize size, std::uint32_t* bytes) {
    return guardExport([&] { return rawSampleBufferSize(block, static_cast<std::int32_t>(size.width),
                                                     static_cast<std::int32_t>(size.height), bytes); });
}
