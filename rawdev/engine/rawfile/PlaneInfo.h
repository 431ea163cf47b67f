// The plane information record: the CFA header records of one plane set of a
// raw file, decoded into fixed fields (host order).  Clients receive two of
// them inside ImageInfo; every stage takes its per-image data from them.
#pragma once

#include <cstdint>
#include <cstring>

#include "Result.h"

namespace rawdev {

constexpr unsigned kPlaneInfoSize = 2804;
constexpr unsigned kCfaTagDataMax = 1024;  // largest data of one CFA header record

struct PlaneInfo {
    std::uint8_t bytes[kPlaneInfoSize];

    std::uint16_t u16(unsigned offset) const {
        std::uint16_t v;
        std::memcpy(&v, bytes + offset, sizeof v);
        return v;
    }
    std::uint32_t u32(unsigned offset) const {
        std::uint32_t v;
        std::memcpy(&v, bytes + offset, sizeof v);
        return v;
    }
    void setU16(unsigned offset, std::uint16_t v) { std::memcpy(bytes + offset, &v, sizeof v); }
    void setU32(unsigned offset, std::uint32_t v) { std::memcpy(bytes + offset, &v, sizeof v); }
    bool has(unsigned presence) const { return bytes[presence] != 0; }

    // All zero except the 0x1800 field, which starts at 1.
    void clear();
};
static_assert(sizeof(PlaneInfo) == kPlaneInfoSize, "plane information record size");

// Presence bytes (one per tag) and field offsets.
namespace planeinfo {

enum Presence : unsigned {
    kHasHeight = 0,  // tag 0x100 sets 0 and 1
    kHasWidth = 1,
    kHas0x120a = 2, kHas0x120b = 3,
    kHas0x121a = 4, kHas0x121b = 5,
    kHas0x110a = 6, kHas0x110b = 7,
    kHas0x111a = 8, kHas0x111b = 9,
    kHasPattern = 10,       // 0x130
    kHasFlip = 11,          // 0x140
    kHas0x1000 = 12,
    kHas0x1800 = 13,
    kHasWhiteBalance0x2000 = 14,  // 0x2000, 0x2100, 0x2200, 0x2300, 0x2301, 0x2302, 0x2400: 14-20
    kHas0x2f00 = 21,
    kHas0x2ff0 = 22,
    kHas0x3000 = 23,
    kHas0x4100 = 24,
    kHasBlackLevels = 25,   // 0x4000, shared with 0x122
    kHas0x1100 = 26,        // 0x1100-0x1140: 26-30
    kHas0x8000 = 31,
    kHasSecondSet = 36,     // 0x1010
    kHas0x1020 = 37,
    kHas0x9200 = 38,
    kHas0x9201 = 39,
    kHas0x9300 = 40,
    kHas0x9400 = 41,
    kHasShading = 42,       // 0x9500
    kHasShading9510 = 43,
    kHasShading9520 = 44,
    kHasShading9521 = 45,
    kHasDistortion = 46,    // 0x9530
    kHasDynamicRange = 47,  // 0x9540
};

enum Field : unsigned {
    kWidth = 0x30,          // u16
    kHeight = 0x32,         // u16
    kPattern = 0x44,        // u16 pattern code 129-136
    kFlip = 0x48,           // u32 (0x140)
    kValue0x1000 = 0x4c,    // u32
    kValue0x1800 = 0x50,    // u16
    kWhiteBalance = 0x52,   // 7 records of 8 x u16 (0x2000 ... 0x2400)
    kRecords0x2f00 = 0xc2,  // 16 records of 8 x u16
    kRecord0x2ff0 = 0x1c2,  // 8 x u16
    kRecords0x3000 = 0x1d2, // 2 records of 4 x u16
    kValue0x4100 = 0x1e4,   // u32
    kBlackLevels = 0x1e8,   // 4 x u32
    kValues0x1100 = 0x1f8,  // 5 x u32 (0x1100-0x1140)
    kValues0x8000 = 0x20c,  // 512 x u32
    kValues0x122 = 0xa0c,   // 4 x u16
    kSecondSet = 0xa14,     // u32 (0x1010)
    kValue0x1020 = 0xa18,   // u32
    kValues0x9200 = 0xa1c,  // 2 x u16
    kValues0x9201 = 0xa20,  // 8 x u16
    kValues0x9300 = 0xa30,  // 16 x u16
    kValue0x9400 = 0xa50,   // u32
    kShading = 0xa54,       // u32 (0x9500)
    kShading9510 = 0xa58,   // 14 x u16
    kShading9520 = 0xa74,   // 14 x u16
    kShading9521 = 0xa90,   // 27 x u16
    kDistortion = 0xac6,    // 18 x u16 (0x9530)
    kDynamicRange = 0xaea,  // 4 x u16 (0x9540)
};

constexpr unsigned kShading9521Fields = 27;
constexpr unsigned kDistortionFields = 18;

}  // namespace planeinfo

// Stores one CFA header record in `info`.  `data` holds kCfaTagDataMax bytes:
// the record's data followed by zeros.  kFailure for a tag the record has no
// field for, and for a colour-filter pattern outside the known list.
Result decodeCfaTag(PlaneInfo& info, std::uint16_t tag, const std::uint8_t* data);
// The older pattern tag (304) of the 12-bit camera: the four colour indices
// of a 2 x 2 cell, big-endian, give the pattern types 0-3; kFailure for any
// other value.
Result decodeFourPatternTag(PlaneInfo& info, const std::uint8_t* data);

}  // namespace rawdev
