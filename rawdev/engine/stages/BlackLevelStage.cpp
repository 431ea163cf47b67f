/*
 * Subtracts black levels in place: set stores four levels and a pattern type, and run rejects the
 * default type 255 until set supplies one in 0-3.
 */
#include "BlackLevelStage.h"

namespace rawdev {

Result BlackLevelStage::set(const std::uint16_t* levels, std::uint32_t patternType) {
    if (!levels) return kFailure;
    for (int i = 0; i < 4; ++i) levels_[i] = levels[i];
    patternType_ = patternType;
    return kOk;
}

Result BlackLevelStage::run() {
    const Result r = acquireInput();
    if (r != kOk) return r;
    if (patternType_ > 3) return kFailure;
    const std::uint32_t t = patternType_;
    for (std::uint32_t y = 0; y + 2 < height_; y += 2) {
        for (unsigned dy = 0; dy < 2; ++dy) {
            std::uint16_t* row = rows_[y + dy];
            for (std::uint32_t x = 0; x + 4 < width_; x += 4) {
                for (unsigned q = 0; q < 4; ++q) {
                    // Example: t = 1 on an odd row (dy = 1) at q = 2 gives (2 + 1 + 2) & 3 = 1, so
                    // levels_[1].
                    const std::uint16_t level = levels_[(q + t + 2 * dy) & 3];
                    std::uint16_t& s = row[x + q];
                    s = s >= level ? static_cast<std::uint16_t>(s - level) : 0;
                }
            }
        }
    }
    return kOk;
}

}  // namespace rawdev
