// A ratio as a short percentage text for the user: 0.125 gives "12.5%",
// 0.0625 "6.25%", 2.5 "250%", 0.3396 "34%"; exactly 0 gives "".  From 100 %
// on the whole percentage; below, one decimal from 10 % on and two below 10 %,
// rounded half up by the next digit (a carry raises the whole part), trailing
// zero decimals dropped.  Any thread.
#pragma once

#include <cstddef>

namespace toolkit {

// Writes at most size - 1 characters and the NUL.
void formatPercent(char* buffer, std::size_t size, double ratio);
template <std::size_t N>
void formatPercent(char (&buffer)[N], double ratio) {
    formatPercent(buffer, N, ratio);
}

}  // namespace toolkit
