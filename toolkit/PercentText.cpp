/*
 * Turns a ratio into a percentage text. It scales the magnitude by 100, splits whole and fraction
 * parts with modf, rounds the fraction to one or two decimals and prints the sign on its own.
 */
#include "PercentText.h"

#include <climits>
#include <cmath>
#include <cstdio>

namespace toolkit {

void formatPercent(char* buffer, std::size_t size, double ratio) {
    if (!buffer || size == 0) return;
    buffer[0] = 0;
    // Zero and NaN both leave the empty string.
    if (ratio == 0 || std::isnan(ratio)) return;
    const char* sign = ratio < 0 ? "-" : "";
    double whole = 0;
    const double fraction = std::modf(std::fabs(ratio) * 100, &whole);
    // Huge magnitudes are capped at INT_MAX, so the int conversion below cannot overflow.
    if (whole >= INT_MAX) {
        std::snprintf(buffer, size, "%s%d%%", sign, INT_MAX);
        return;
    }
    int integer = static_cast<int>(whole);
    if (integer >= 100) {
        std::snprintf(buffer, size, "%s%d%%", sign, integer);
        return;
    }
    // One decimal from 10 on, two below; the digit after them rounds.
    const int decimals = integer >= 10 ? 1 : 2;
    const int scale = decimals == 1 ? 10 : 100;
    // Keeps the decimals plus one more digit: 0.125 gives integer 12, fraction 0.5, scale 10,
    // withNext 50, kept 5 and "12.5%".
    const int withNext = static_cast<int>(std::floor(fraction * scale * 10));
    int kept = withNext / 10 + (withNext % 10 >= 5 ? 1 : 0);
    // A round-up to the full scale carries: 9.996 % keeps 100 at scale 100, so integer becomes 10,
    // kept 0, and the text is "10%".
    if (kept >= scale) {
        ++integer;
        kept -= scale;
    }
    int shown = decimals;
    // Drops trailing zero decimals: kept 20 with two decimals becomes 2 with one, as in "6.2%".
    while (shown > 0 && kept % 10 == 0 && kept != 0) {
        kept /= 10;
        --shown;
    }
    if (kept == 0) shown = 0;
    if (shown == 0)
        std::snprintf(buffer, size, "%s%d%%", sign, integer);
    else
        std::snprintf(buffer, size, "%s%d.%0*d%%", sign, integer, shown, kept);
}

}  // namespace toolkit
