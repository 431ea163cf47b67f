/*
 * Maps dynamic-range percentages to step indices and back, scanning the table up to its -1.0
 * terminator.
 */
#include "DynamicRange.h"

namespace rawdev {

const double dynamicRangeTable[kDynamicRangeSteps + 1] = {
    100, 108, 116, 125, 135, 145, 156, 168, 181, 195, 210, 226, 244, 263, 283, 305, 328,
    353, 381, 410, 442, 476, 512, 552, 595, 640, 690, 743, 800, 862, 928, 1000, -1.0,
};

std::int16_t dynamicRangeStepIndex(double x) {
    std::int16_t last = 0;
    for (unsigned i = 0; dynamicRangeTable[i] > 0; ++i) {
        // The first entry at or above x: x = 120 returns 3 (125); x above 1000 falls through to
        // 31; a NaN x returns 0.
        if (!(dynamicRangeTable[i] < x)) return static_cast<std::int16_t>(i);
        last = static_cast<std::int16_t>(i);
    }
    return last;
}

double dynamicRangeStepValue(int index) {
    if (index < 0 || index > static_cast<int>(kDynamicRangeSteps)) return -1.0;
    return dynamicRangeTable[index];
}

}  // namespace rawdev
