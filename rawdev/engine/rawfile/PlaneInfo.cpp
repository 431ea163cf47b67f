/*
 * Decodes the CFA header records of one plane set into the fixed fields of a PlaneInfo. Each
 * record's big-endian data is converted to host order and written at the field offset for its tag,
 * and the tag's presence byte is set to 1. decodeCfaTag dispatches on the tag through small store
 * helpers: plain u16 runs, u16 runs with each pair swapped, and two-value tags.
 * decodeFourPatternTag is an alternative decoder that writes the same pattern field and presence
 * byte as tag 0x130. A repeated tag overwrites its earlier values, and the static asserts tie the
 * field layout to the record size.
 */
#include "PlaneInfo.h"

namespace rawdev {

using namespace planeinfo;

// Zeroes every field and every presence byte, then sets the 0x1800 field to 1, so a plane set
// without a 0x1800 record still reads 1 there.
void PlaneInfo::clear() {
    std::memset(bytes, 0, sizeof bytes);
    setU16(kValue0x1800, 1);
}

namespace {

// Most significant byte first: the bytes 0x01 0x02 give 0x0102.
std::uint16_t be16(const std::uint8_t* p) { return static_cast<std::uint16_t>(p[0] << 8 | p[1]); }
std::uint32_t be32(const std::uint8_t* p) {
    return static_cast<std::uint32_t>(p[0]) << 24 | static_cast<std::uint32_t>(p[1]) << 16 |
           static_cast<std::uint32_t>(p[2]) << 8 | p[3];
}

// `count` big-endian u16 values stored in file order.
void storeU16s(PlaneInfo& info, unsigned offset, const std::uint8_t* data, unsigned count) {
    // Source and destination both step 2 bytes per value, so the run keeps its order and only the
    // byte order changes.
    for (unsigned i = 0; i < count; ++i) info.setU16(offset + 2 * i, be16(data + 2 * i));
}

// `count` u16 values (a multiple of 2) stored with each pair exchanged.
void storePairsExchanged(PlaneInfo& info, unsigned offset, const std::uint8_t* data, unsigned count) {
    // Values A B C D in the data are stored as B A D C; every caller passes an even count.
    for (unsigned i = 0; i < count; i += 2) {
        info.setU16(offset + 2 * i, be16(data + 2 * (i + 1)));
        info.setU16(offset + 2 * (i + 1), be16(data + 2 * i));
    }
}

// A tag carrying two u16 values: the first goes to `first`, the second to `second`.
void storeTwo(PlaneInfo& info, const std::uint8_t* data, unsigned first, unsigned second, unsigned presenceA,
              unsigned presenceB) {
    info.setU16(first, be16(data));
    info.setU16(second, be16(data + 2));
    info.bytes[presenceA] = 1;
    info.bytes[presenceB] = 1;
}

// Maps exactly eight 32-bit values to the codes 129-136; any other value gives 0, which
// decodeCfaTag turns into kFailure.
std::uint16_t patternCode(std::uint32_t bytes) {
    switch (bytes) {
    case 0x80818283: return 129;
    case 0x81828380: return 130;
    case 0x82838081: return 131;
    case 0x83808182: return 132;
    case 0x90919293: return 133;
    case 0x91929390: return 134;
    case 0x92939091: return 135;
    case 0x93909192: return 136;
    default: return 0;
    }
}

}  // namespace

// The first four data bytes, read as one big-endian word, must match one of four layouts;
// otherwise kFailure is returned before anything in info changes.
Result decodeFourPatternTag(PlaneInfo& info, const std::uint8_t* data) {
    std::uint16_t type;
    switch (be32(data)) {
    case 0x00010201: type = 0; break;
    case 0x01020100: type = 1; break;
    case 0x02010001: type = 2; break;
    case 0x01000102: type = 3; break;
    default: return kFailure;
    }
    info.setU16(kPattern, type);
    info.bytes[kHasPattern] = 1;
    return kOk;
}

// An unknown tag returns kFailure with info unchanged.
Result decodeCfaTag(PlaneInfo& info, std::uint16_t tag, const std::uint8_t* data) {
    switch (tag) {
    // The first value of tag 0x100 is stored as the height and the second as the width.
    case 0x100: storeTwo(info, data, kHeight, kWidth, kHasHeight, kHasWidth); break;
    case 0x110: storeTwo(info, data, 0x3e, 0x3c, kHas0x110a, kHas0x110b); break;
    case 0x111: storeTwo(info, data, 0x42, 0x40, kHas0x111a, kHas0x111b); break;
    case 0x120: storeTwo(info, data, 0x36, 0x34, kHas0x120a, kHas0x120b); break;
    case 0x121: storeTwo(info, data, 0x3a, 0x38, kHas0x121a, kHas0x121b); break;
    case 0x122:
        storeU16s(info, kValues0x122, data, 4);
        info.bytes[kHasBlackLevels] = 1;
        break;
    case 0x130: {
        const std::uint16_t code = patternCode(be32(data));
        // The check comes before any store, so an unlisted pattern leaves an earlier pattern and
        // its presence byte as they were.
        if (code == 0) return kFailure;
        info.setU16(kPattern, code);
        info.bytes[kHasPattern] = 1;
        break;
    }
    case 0x140: info.setU32(kFlip, be32(data)); info.bytes[kHasFlip] = 1; break;
    case 0x1000: info.setU32(kValue0x1000, be32(data)); info.bytes[kHas0x1000] = 1; break;
    case 0x1010: info.setU32(kSecondSet, be32(data)); info.bytes[kHasSecondSet] = 1; break;
    case 0x1020: info.setU32(kValue0x1020, be32(data)); info.bytes[kHas0x1020] = 1; break;
    case 0x1100:
    case 0x1110:
    case 0x1120:
    case 0x1130:
    case 0x1140: {
        // Tags 0x10 apart map to consecutive slots: 0x1130 gives i = 3, so the field is
        // kValues0x1100 + 12 and the presence byte is kHas0x1100 + 3.
        const unsigned i = (tag - 0x1100u) / 0x10u;
        info.setU32(kValues0x1100 + 4 * i, be32(data));
        info.bytes[kHas0x1100 + i] = 1;
        break;
    }
    case 0x1800:
        // Only the low 16 bits of the big-endian word are kept: data 0x00010002 stores 2.
        info.setU16(kValue0x1800, static_cast<std::uint16_t>(be32(data)));
        info.bytes[kHas0x1800] = 1;
        break;
    case 0x2000:
    case 0x2100:
    case 0x2200:
    case 0x2300:
    case 0x2301:
    case 0x2302:
    case 0x2400: {
        static const std::uint16_t order[] = {0x2000, 0x2100, 0x2200, 0x2300, 0x2301, 0x2302, 0x2400};
        // The search always ends because the case labels match the table: 0x2301 gives i = 4, so
        // the record is at kWhiteBalance + 64 and the presence byte is 18.
        unsigned i = 0;
        while (order[i] != tag) ++i;
        storePairsExchanged(info, kWhiteBalance + 16 * i, data, 8);
        info.bytes[kHasWhiteBalance0x2000 + i] = 1;
        break;
    }
    case 0x2f00:
        // The first 4 data bytes are skipped; 128 values fill 16 records of 8 and read data bytes
        // 4 to 259, which the assert on kCfaTagDataMax covers.
        storePairsExchanged(info, kRecords0x2f00, data + 4, 16 * 8);
        info.bytes[kHas0x2f00] = 1;
        break;
    case 0x2ff0:
        storePairsExchanged(info, kRecord0x2ff0, data, 8);
        info.bytes[kHas0x2ff0] = 1;
        break;
    case 0x3000:
        storePairsExchanged(info, kRecords0x3000, data, 4);
        // The second record of four comes from data byte 8 and goes 8 bytes after the first.
        storePairsExchanged(info, kRecords0x3000 + 8, data + 8, 4);
        info.bytes[kHas0x3000] = 1;
        break;
    case 0x4100: info.setU32(kValue0x4100, be32(data)); info.bytes[kHas0x4100] = 1; break;
    case 0x4000:
        // Four big-endian u32s at 4-byte steps; they set the same presence byte as tag 0x122, so
        // has(kHasBlackLevels) does not tell the two tags apart.
        for (unsigned i = 0; i < 4; ++i) info.setU32(kBlackLevels + 4 * i, be32(data + 4 * i));
        info.bytes[kHasBlackLevels] = 1;
        break;
    case 0x8000: {
        const std::uint32_t v = be32(data);
        // One value is repeated into all 512 slots.
        for (unsigned i = 0; i < 512; ++i) info.setU32(kValues0x8000 + 4 * i, v);
        info.bytes[kHas0x8000] = 1;
        break;
    }
    case 0x9200: storeU16s(info, kValues0x9200, data, 2); info.bytes[kHas0x9200] = 1; break;
    case 0x9201: storeU16s(info, kValues0x9201, data, 8); info.bytes[kHas0x9201] = 1; break;
    case 0x9300: storeU16s(info, kValues0x9300, data, 16); info.bytes[kHas0x9300] = 1; break;
    case 0x9400: info.setU32(kValue0x9400, be32(data)); info.bytes[kHas0x9400] = 1; break;
    case 0x9500: info.setU32(kShading, be32(data)); info.bytes[kHasShading] = 1; break;
    case 0x9510: storeU16s(info, kShading9510, data, 14); info.bytes[kHasShading9510] = 1; break;
    case 0x9520: storeU16s(info, kShading9520, data, 14); info.bytes[kHasShading9520] = 1; break;
    // The next two carry more values than the record has fields: the first
    // values fill the fields, the rest are dropped.
    case 0x9521:
        storeU16s(info, kShading9521, data, kShading9521Fields);
        info.bytes[kHasShading9521] = 1;
        break;
    case 0x9530:
        storeU16s(info, kDistortion, data, kDistortionFields);
        info.bytes[kHasDistortion] = 1;
        break;
    case 0x9540: storeU16s(info, kDynamicRange, data, 4); info.bytes[kHasDynamicRange] = 1; break;
    default: return kFailure;
    }
    return kOk;
}

// Every field lies inside the record.
static_assert(kDynamicRange + 8 <= kPlaneInfoSize, "field past the record");
// These equalities make the records tile with no gap, so each store count must stay within its own
// field to avoid writing into the next one.
static_assert(kDistortion + 2 * kDistortionFields == kDynamicRange, "distortion fields");
static_assert(kShading9521 + 2 * kShading9521Fields == kDistortion, "shading fields");
static_assert(kValues0x8000 + 4 * 512 == kValues0x122, "0x8000 fields");
static_assert(4 + 16 * 16 <= kCfaTagDataMax, "largest decoded data");

}  // namespace rawdev
