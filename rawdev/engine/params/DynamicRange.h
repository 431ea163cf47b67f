// The dynamic-range steps: percentages of the picture's dynamic range that the
// library offers, and the lookups of a step by value and of a value by step.
#pragma once

#include <cstdint>

namespace rawdev {

constexpr unsigned kDynamicRangeSteps = 32;

// 32 percentages, then -1.0 as terminator.
extern const double dynamicRangeTable[kDynamicRangeSteps + 1];

// Index of the first entry not below `x`; the last entry (31) when every
// entry is below it.
std::int16_t dynamicRangeStepIndex(double x);

// The entry for an index 0-32 (32 is the terminator, -1.0); -1.0 otherwise.
double dynamicRangeStepValue(int index);

}  // namespace rawdev
