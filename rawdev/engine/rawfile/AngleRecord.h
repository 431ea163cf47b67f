// One of the four angle records of the image information, which both
// demosaics read to choose their diagonal settings.
#pragma once

#include <cstdint>

namespace rawdev {

struct AngleRecord {
    std::int16_t flag;   // 1: this record is in force
    std::int16_t angle;  // degrees
    std::uint8_t unused[4];
};
static_assert(sizeof(AngleRecord) == 8, "angle record layout");

}  // namespace rawdev
