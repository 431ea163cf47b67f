// The dynamic-range steps: percentages of the sensor's normal range.
#pragma once

#include <cstdint>

namespace rawdev {

constexpr int kDynamicRangeSteps = 32;

// 32 entries followed by -1.0 as terminator.
extern const double dynamicRangeTable[kDynamicRangeSteps + 1];

// Index of the first entry not below x; 31 when every entry is below x.
std::uint16_t dynamicRangeStepIndex(double x);

// The entry for an index 0-32 (32 gives the terminator, -1.0); -1.0 otherwise.
double dynamicRangeStepValue(int index);

}  // namespace rawdev
