// A parameter block with the optional work of every stage turned on: the
// sharpening's impulse removal, coring by level and level-dependent gain, the
// dynamic range's highlight compression above a knee with its pre-filter,
// and (when asked) the alternative demosaic's chroma low-pass, 13-tap chroma
// and 9 x 9 luma filter.  For the tests that compare whole developments and
// for the benchmark.
#pragma once

#include <cstdint>
#include <cstring>

#include "DevelopSample.h"
#include "DynamicRangeStage.h"
#include "ParamBlock.h"
#include "SharpenStage.h"

namespace stagetest {

inline void turnEveryStageOn(std::uint8_t* b, bool alt) {
    using namespace rawdev;
    namespace at = devsample::at;
    for (std::uint32_t i = 0; i < 3; ++i)
        for (std::uint32_t shift : {0u, at::kSharpenShift})
            for (std::uint32_t table : {at::kSharpenShort, at::kSharpenLong})
                for (std::uint32_t k = 0; k < 3; ++k) {
                    auto* e = reinterpret_cast<SharpenEntry*>(b + at::kSharpenStride * i + shift + table + 488 * k);
                    e->impulseMode = 3;
                    for (int n = 0; n < 9; ++n) e->deviation[n] = static_cast<std::uint16_t>(64 << n);
                    for (int n = 0; n < 10; ++n)
                        e->impulseLimit[n] = static_cast<std::uint16_t>(n < 5 ? 40 * (5 - n) : 0);
                    e->modeA = 0;
                    e->modeB = 3;
                    e->weightA = 3;
                    e->weightB = 5;
                    e->coringMode = 1;
                    for (int n = 0; n < 9; ++n) e->coringLevel[n] = static_cast<std::uint16_t>(4000 + 6000 * n);
                    for (int n = 0; n < 16; ++n) {
                        e->coringScale[n] = static_cast<std::uint16_t>(20 + 8 * n);
                        e->redSlope[n] = e->greenSlope[n] = e->blueSlope[n] = 0;
                        e->redConstant[n] = e->greenConstant[n] = e->blueConstant[n] = 1;
                    }
                    e->coringDivisor = 1;
                    e->gainScale = 1;
                    e->levelGainDivisor = 256;
                    for (int n = 0; n < 7; ++n) e->enhanceLevel[n] = static_cast<std::uint16_t>(6000 + 8000 * n);
                    for (int n = 0; n < 8; ++n) {
                        e->levelSlope[n] = static_cast<std::int16_t>(n % 2 ? 3 : -2);
                        e->levelOffset[n] = static_cast<std::int16_t>(256 + 24 + 2 * n);
                    }
                }

    auto* t = reinterpret_cast<DynamicRangeTables*>(b + DynamicRangeTables::kBlockOffset);
    for (DynamicRangeEntry& e : t->entries) {
        e.floorDivisor = 2;
        e.slopeDivisor = 4;
        for (DynamicRangeStep* steps : {e.shortExposure, e.longExposure})
            for (unsigned n = 0; n < kDynamicRangeStepRecords; ++n) steps[n] = {1, 40000, 1, 0, 0};
    }
    t->preFilterEnable = 1;
    t->preFilterDivisor = 8;
    t->centreWeight = 4;
    t->neighbourWeight = 1;

    if (alt)
        for (std::uint32_t e = block::kAltDemosaicSets; e < block::kAltDemosaicSets + 9 * 268; e += 268) {
            const std::uint16_t on = 1;
            for (std::uint32_t field : {66u, 200u, 234u}) std::memcpy(b + e + field, &on, 2);
        }
}

}  // namespace stagetest
