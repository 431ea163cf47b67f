// The stage parameter setters of the processing context: each must pick its
// sub-block at the right offset of the parameter block.  The offsets below
// are written out as the parameter block's layout gives them.
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "DevelopDrivers.h"
#include "DevelopRecord.h"
#include "ParamBlock.h"
#include "PipelineContext.h"
#include "PlaneInfo.h"
#include "SessionBlock.h"

namespace {

using namespace rawdev;

struct Bytes {
    std::vector<std::uint8_t> b;
    explicit Bytes(std::size_t n) : b(n, 0) {}
    Bytes& u8(std::size_t at, std::uint8_t v) {
        b.at(at) = v;
        return *this;
    }
    Bytes& u16(std::size_t at, std::uint16_t v) {
        std::memcpy(&b.at(at + 1) - 1, &v, 2);
        return *this;
    }
    Bytes& u32(std::size_t at, std::uint32_t v) {
        std::memcpy(&b.at(at + 3) - 3, &v, 4);
        return *this;
    }
    std::uint8_t* data() { return b.data(); }
    // Offset of a pointer into these bytes.
    long off(const void* p) const { return p ? static_cast<const std::uint8_t*>(p) - b.data() : -1; }
};

// A parameter block with room behind it for tables (the session's block, as
// KVQvrBlenny sized it); ImageInfo; a record.
constexpr std::uint32_t kBlockWithTables = 300000;

class Setters : public ::testing::Test {
protected:
    Bytes block{kBlockWithTables};
    devtest::SessionBlock session{kBlockWithTables};
    Bytes info{7848};
    DevelopRecord record{};
    PipelineContext context;

    void SetUp() override {
        info.u16(7672, 200);               // ISO speed
        info.u32(7676, 1).u32(7680, 60);   // exposure 1/60 s
    }
    // An option list: count, default index, identifiers at `ids` + 36 i.
    void list(std::uint32_t at, std::uint32_t ids, std::vector<std::uint32_t> identifiers, std::uint16_t current) {
        block.u16(at, static_cast<std::uint16_t>(identifiers.size())).u16(at + 2, current);
        for (std::size_t i = 0; i < identifiers.size(); ++i) block.u32(ids + 36 * i, identifiers[i]);
    }
    // Three consecutive entries of `stride` bytes keyed k0, k1, k2.
    void keys(std::uint32_t first, std::uint32_t stride, std::uint16_t k0, std::uint16_t k1, std::uint16_t k2) {
        block.u16(first, k0).u16(first + stride, k1).u16(first + 2 * stride, k2);
    }
};

// --- the slot rule and the camera defaults ------------------------------------------

TEST_F(Setters, PickingByIsoTakesTheMatchingKeyElseTheKeyZero) {
    struct Case {
        std::uint16_t k0, k1, k2, iso;
        long entry;  // -1: refused
    } cases[] = {
        {200, 0, 400, 400, 2}, {200, 0, 400, 800, 1}, {200, 100, 400, 800, -1},
        {200, 0, 0, 200, 0},   {0, 200, 0, 200, 1},   {0, 0, 0, 123, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.iso);
        keys(69136, 150, c.k0, c.k1, c.k2);
        info.u16(7672, c.iso);
        const Result r = context.setDemosaicParams(block.data(), info.data(), &record);
        if (c.entry < 0) {
            EXPECT_EQ(-1, r);
        } else {
            ASSERT_EQ(0, r);
            EXPECT_EQ(0u, context.altDemosaic());
            EXPECT_EQ(69136 + 150 * c.entry, block.off(context.demosaicEntry()));
        }
    }
}

TEST_F(Setters, CameraSettingsComeFromTheCameraEntryOrTheEntryKeyedZero) {
    // Entries of 52 bytes from 72344: key, then three 16-byte ISO sub-entries.
    block.u16(72340, 3);
    block.u32(72344, 77).u32(72344 + 52, 0).u32(72344 + 104, 99);
    for (std::uint32_t e = 0; e < 3; ++e) keys(72344 + 52 * e + 4, 16, 100, 0, 400);
    const std::uint32_t* ids = nullptr;
    ASSERT_EQ(0, cameraSettingsLookup(block.data(), 99, 400, &ids));
    EXPECT_EQ(72344 + 104 + 4 + 32 + 4, block.off(ids));
    ASSERT_EQ(0, cameraSettingsLookup(block.data(), 55, 200, &ids));  // no key 55: the entry keyed 0
    EXPECT_EQ(72344 + 52 + 4 + 16 + 4, block.off(ids));
    block.u32(72344 + 52, 5);
    EXPECT_EQ(-1, cameraSettingsLookup(block.data(), 55, 200, &ids));
    EXPECT_EQ(nullptr, ids);
    EXPECT_EQ(-1, cameraSettingsLookup(block.data(), 99, 200, nullptr));
    // A count beyond the block does not read past it: no entry inside the
    // block is keyed 0, every place behind it would be.
    for (std::size_t p = 72344 + 3 * 52; p < block.b.size(); ++p) block.u8(p, 0xAB);
    block.u16(72340, 0xFFFF);
    EXPECT_EQ(-1, cameraSettingsLookup(block.data(), 12345, 200, &ids));
}

// --- reduce, region, raw import ------------------------------------------------------

TEST_F(Setters, ReduceKernelAboveFourIsRefused) {
    EXPECT_EQ(-1, context.setReduceParams(5, 2, 10, 20));
    ASSERT_EQ(0, context.setReduceParams(4, 2, 10, 20));
    EXPECT_EQ(4, context.reduceParams().kernel);
    EXPECT_EQ(2, context.reduceParams().step);
    EXPECT_EQ(10u, context.reduceParams().outputWidth);
    EXPECT_EQ(20u, context.reduceParams().outputHeight);
}

TEST_F(Setters, RegionTakesTheMarginsOfTheBlock) {
    block.u32(70548, 12).u32(70552, 6);
    DevelopSize size{};
    size.width = 400;
    size.height = 100;
    size.cropWidth = 400;
    size.cropHeight = 200;
    DevelopSize out{};
    ASSERT_EQ(0, context.setRegionParams(block.data(), size, 40, 20, 64, 32, &out));
    const RegionParams& r = context.regionParams();
    EXPECT_EQ(400u, r.size.width);
    EXPECT_EQ(40u, r.regionX);
    EXPECT_EQ(20u, r.regionY);
    EXPECT_EQ(64u, r.regionWidth);
    EXPECT_EQ(32u, r.regionHeight);
    EXPECT_EQ(12u, r.marginColumns);
    EXPECT_EQ(6u, r.marginRows);
    EXPECT_EQ(&out, r.output);
    // computeRegion answers the cut's geometry, and -13 for a region outside the crop.
    ASSERT_EQ(0, context.computeRegion(block.data(), size, 40, 20, 64, 32, &out));
    EXPECT_GT(out.width, 64u);
    EXPECT_EQ(-13, context.computeRegion(block.data(), size, 380, 20, 64, 32, &out));
    EXPECT_EQ(-1, context.setRegionParams(nullptr, size, 0, 0, 1, 1, &out));
}

class RawImportSetter : public Setters {
protected:
    PlaneInfo plane;
    DevelopSize size{};
    void SetUp() override {
        Setters::SetUp();
        plane.clear();
        using namespace planeinfo;
        plane.setU16(kWidth, 300);
        plane.setU16(kHeight, 200);
        plane.setU16(kPattern, 131);
        for (unsigned i = 0; i < 8; ++i) plane.setU16(0x34 + 2 * i, static_cast<std::uint16_t>(10 + i));
        plane.bytes[kHasBlackLevels] = 1;
        plane.setU32(kBlackLevels, 0x00100040);
        plane.setU32(kBlackLevels + 4, 0x00200050);
        plane.setU32(kBlackLevels + 8, 0x00300060);
        plane.setU32(kBlackLevels + 12, 0x00400070);
    }
    Result set(std::uint8_t skip = 0, std::uint8_t bits = 14) {
        return context.setRawImportParams(&plane, &size, nullptr, skip, bits, 0);
    }
    void radialSet(unsigned presence, unsigned field, std::uint16_t r8, std::uint32_t mode = 0) {
        plane.bytes[presence] = 1;
        plane.setU32(field, mode);
        for (unsigned i = 2; i < 14; ++i) plane.setU16(field + 2 * i, static_cast<std::uint16_t>(i == 8 ? r8 : 0));
    }
};

TEST_F(RawImportSetter, FillsTheBlockFromThePlaneInformation) {
    ASSERT_EQ(0, set());
    const RawImportParams& p = context.rawImportParams();
    EXPECT_EQ(&size, p.size);
    EXPECT_EQ(14, p.bits);
    EXPECT_EQ(131u, p.patternCode);
    EXPECT_EQ(255u, p.patternType);
    EXPECT_EQ(255u, p.phaseKey);
    EXPECT_EQ(300u, p.width);
    EXPECT_EQ(200u, p.height);
    const std::uint32_t frame[8] = {p.areaWidth, p.areaHeight, p.areaLeft, p.areaTop,
                                    p.dataWidth, p.dataHeight, p.dataLeft, p.dataTop};
    for (unsigned i = 0; i < 8; ++i) EXPECT_EQ(10 + i, frame[i]) << i;
    // Levels 0 and 2 from the low bits of B0 + B2 and B3 + B1, levels 1 and 3
    // from the high halves of B0 + B2; 14 bits scaled to 16, halved.
    EXPECT_EQ((0x40 + 0x60) * 4 / 2, p.blackLevels[0]);
    EXPECT_EQ((0x10 + 0x30) * 4 / 2, p.blackLevels[1]);
    EXPECT_EQ((0x70 + 0x50) * 4 / 2, p.blackLevels[2]);
    EXPECT_EQ((0x10 + 0x30) * 4 / 2, p.blackLevels[3]);
}

TEST_F(RawImportSetter, FlipModeFollowsTheOrientationCode) {
    const struct {
        std::uint32_t code;
        int flip;  // -1: refused, block cleared
    } cases[] = {{0, 0}, {2, 1}, {1, 255}, {3, 255}, {4, -1}, {0xFFFFFFFF, -1}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.code);
        plane.setU32(planeinfo::kFlip, c.code);
        const Result r = set();
        if (c.flip < 0) {
            EXPECT_EQ(-1, r);
            EXPECT_EQ(nullptr, context.rawImportParams().size);
        } else {
            EXPECT_EQ(0, r);
            EXPECT_EQ(c.flip, context.rawImportParams().flipMode);
        }
    }
}

TEST_F(RawImportSetter, RefusesMissingBlackLevelsAndBadDepths) {
    EXPECT_EQ(-1, set(0, 0));
    EXPECT_EQ(-1, set(0, 17));
    EXPECT_EQ(-1, context.setRawImportParams(&plane, nullptr, nullptr, 0, 14, 0));
    plane.bytes[planeinfo::kHasBlackLevels] = 0;
    EXPECT_EQ(-1, set());
    EXPECT_EQ(nullptr, context.rawImportParams().size);
}

TEST_F(RawImportSetter, ShadingSetsAreTakenOnlyWhenPresentEnabledAndNotNeutral) {
    using namespace planeinfo;
    // Set A usable: radial mode 1 with A's words.
    radialSet(kHasShading9510, kShading9510, 7);
    ASSERT_EQ(0, set());
    EXPECT_EQ(1, context.rawImportParams().shading.radialMode);
    EXPECT_EQ(7, context.rawImportParams().shading.radial[8]);
    // Skipped shading leaves the shading part zero.
    ASSERT_EQ(0, set(1));
    EXPECT_EQ(1, context.rawImportParams().skipShading);
    EXPECT_EQ(0, context.rawImportParams().shading.radialMode);
    EXPECT_EQ(0, context.rawImportParams().shading.radial[8]);
    // Set A neutral (r8 = 1, the other compared words 0): set B, radial mode 2.
    radialSet(kHasShading9510, kShading9510, 1);
    radialSet(kHasShading9520, kShading9520, 9);
    ASSERT_EQ(0, set());
    EXPECT_EQ(2, context.rawImportParams().shading.radialMode);
    EXPECT_EQ(9, context.rawImportParams().shading.radial[8]);
    // A set whose mode word is not 0 is not used.
    radialSet(kHasShading9520, kShading9520, 9, 3);
    ASSERT_EQ(0, set());
    EXPECT_EQ(0, context.rawImportParams().shading.radialMode);
    // Colour set: neutral (constants g14-g16 one, the rest zero) is off.
    plane.bytes[kHasShading9521] = 1;
    for (unsigned i = 14; i <= 16; ++i) plane.setU16(kShading9521 + 2 * i, 1);
    ASSERT_EQ(0, set());
    EXPECT_EQ(0, context.rawImportParams().shading.colourMode);
    plane.setU16(kShading9521 + 2 * 9, 5);
    ASSERT_EQ(0, set());
    EXPECT_EQ(3, context.rawImportParams().shading.colourMode);
    EXPECT_EQ(5, context.rawImportParams().shading.colour[9]);
    EXPECT_EQ(1, context.rawImportParams().shading.colour[15]);
}

// --- white balance and mosaic colour ------------------------------------------------

class WhiteBalanceSetter : public Setters {
protected:
    std::uint16_t custom[10] = {11, 12, 13, 14, 15, 21, 22, 23, 24, 25};
    std::uint32_t index = 0;
    void SetUp() override {
        Setters::SetUp();
        using namespace planeinfo;
        for (std::uint32_t p : {4u, 2808u}) {
            info.u8(p + kHas0x1800, 1).u16(p + kValue0x1800, p == 4 ? 100 : 300);
            info.u8(p + kHas0x2ff0, 1);
            for (unsigned k = 0; k < 8; ++k) info.u16(p + kRecord0x2ff0 + 2 * k, static_cast<std::uint16_t>(k + 1));
            info.u8(p + kHasWhiteBalance0x2000 + 2, 1);  // tag 0x2200
            for (unsigned k = 0; k < 8; ++k) info.u16(p + kWhiteBalance + 32 + 2 * k, static_cast<std::uint16_t>(10 * k));
        }
        // Light sources (144-byte entries from 1484, code at word 32).
        block.u16(1480, 3);
        block.u32(1612, 256).u32(1612 + 144, 777).u32(1612 + 288, 512);
        block.u16(3936, 2);  // sensitization list
        block.u16(5988, 3).u16(5990, 4).u16(5992, 5).u16(5994, 6);
        for (unsigned k = 0; k < 5; ++k) record.fineGains[k] = static_cast<std::uint16_t>(k + 2);
        record.customWhiteBalance = custom;
        record.whiteBalanceIndex = &index;
    }
    std::vector<std::uint16_t> wb() const { return {context.whiteBalance(), context.whiteBalance() + 5}; }
    std::vector<std::uint16_t> fine() const { return {context.fineGains(), context.fineGains() + 5}; }
};

TEST_F(WhiteBalanceSetter, ModesChooseTheirRecords) {
    // As shot: 2 x tag 0x1800, then value k+4 + value k of tag 0x2ff0; gains 1.
    record.whiteBalanceMode = 0;
    ASSERT_EQ(0, context.selectWhiteBalance(block.data(), info.data(), &record, 1));
    EXPECT_EQ((std::vector<std::uint16_t>{200, 6, 8, 10, 12}), wb());
    EXPECT_EQ((std::vector<std::uint16_t>{1, 1, 1, 1, 1}), fine());
    EXPECT_EQ(3, context.sensitization()[0]);
    EXPECT_EQ(4, context.sensitization()[1]);
    // Plane set 2 reads the second plane information record.
    ASSERT_EQ(0, context.selectWhiteBalance(block.data(), info.data(), &record, 2));
    EXPECT_EQ(600, wb()[0]);
    // Light source 2: code 512, tag 0x2200; the record's fine gains; sensitization 1.
    record.whiteBalanceMode = 1;
    index = 2;
    record.sensitizationIndex = 1;
    ASSERT_EQ(0, context.selectWhiteBalance(block.data(), info.data(), &record, 1));
    EXPECT_EQ((std::vector<std::uint16_t>{200, 40, 60, 80, 100}), wb());
    EXPECT_EQ((std::vector<std::uint16_t>{2, 3, 4, 5, 6}), fine());
    EXPECT_EQ(5, context.sensitization()[0]);
    // A light source whose code is no known light-source code fails.
    index = 1;
    EXPECT_EQ(-1, context.selectWhiteBalance(block.data(), info.data(), &record, 1));
    // Custom: the record's values, plane set 2 from the second five.
    record.whiteBalanceMode = 3;
    ASSERT_EQ(0, context.selectWhiteBalance(block.data(), info.data(), &record, 2));
    EXPECT_EQ((std::vector<std::uint16_t>{21, 22, 23, 24, 25}), wb());
    // ... or as shot when a grey reference is to be measured.
    GreyReference grey{};
    grey.flag = 1;
    context.setReferenceRecord(&grey);
    ASSERT_EQ(0, context.selectWhiteBalance(block.data(), info.data(), &record, 1));
    EXPECT_EQ(200, wb()[0]);
    EXPECT_EQ(6, wb()[1]);
}

TEST_F(WhiteBalanceSetter, FailuresClearEverything) {
    const struct {
        const char* name;
        void (*change)(DevelopRecord&, Bytes&);
    } cases[] = {
        {"unknown mode", [](DevelopRecord& r, Bytes&) { r.whiteBalanceMode = 4; }},
        {"index beyond the list", [](DevelopRecord& r, Bytes&) { r.whiteBalanceMode = 1; *const_cast<std::uint32_t*>(r.whiteBalanceIndex) = 3; }},
        {"no index", [](DevelopRecord& r, Bytes&) { r.whiteBalanceMode = 2; r.whiteBalanceIndex = nullptr; }},
        {"no custom record", [](DevelopRecord& r, Bytes&) { r.whiteBalanceMode = 3; r.customWhiteBalance = nullptr; }},
        {"sensitization beyond the list", [](DevelopRecord& r, Bytes&) { r.sensitizationIndex = 2; }},
        {"fine gain divisor 0", [](DevelopRecord& r, Bytes&) { r.whiteBalanceMode = 1; r.fineGains[0] = 0; }},
        {"base sensitization factor 0", [](DevelopRecord&, Bytes& b) { b.u16(5988, 0); }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        record = {};
        SetUp();
        index = 2;
        ASSERT_EQ(0, context.selectWhiteBalance(block.data(), info.data(), &record, 1));
        c.change(record, block);
        EXPECT_EQ(-1, context.selectWhiteBalance(block.data(), info.data(), &record, 1));
        EXPECT_EQ((std::vector<std::uint16_t>(5, 0)), wb());
        EXPECT_EQ((std::vector<std::uint16_t>(5, 0)), fine());
        EXPECT_EQ(0, context.sensitization()[0]);
    }
    EXPECT_EQ(-1, context.selectWhiteBalance(block.data(), info.data(), &record, 3));
}

TEST_F(WhiteBalanceSetter, MosaicColourBlockPointsAtTheBlockAndTheContext) {
    record.whiteBalanceMode = 3;
    ASSERT_EQ(0, context.setMosaicColourParams(block.data(), info.data(), &record, 2));
    const MosaicColourParams& m = context.mosaicColourParams();
    EXPECT_EQ(&record.size, m.developRecord);
    EXPECT_EQ(context.whiteBalance(), m.whiteBalance);
    EXPECT_EQ(context.fineGains(), m.fineGains);
    EXPECT_EQ(context.sensitization(), m.sensitization);
    EXPECT_EQ(69096, block.off(m.matrixA));
    EXPECT_EQ(69116, block.off(m.matrixB));
    EXPECT_EQ(69088, block.off(m.highlight));
    EXPECT_EQ(custom + 5, m.customWhiteBalance);  // plane set 2: ten bytes on
    EXPECT_EQ(context.loadInfoWords(), m.gainOutput);
    EXPECT_EQ(-1, context.setMosaicColourParams(nullptr, info.data(), &record, 1));
}

// --- dynamic range, tone ---------------------------------------------------------------

// Dynamic-range entries keyed 0 whose every step record names table 0 of
// both lists, with non-zero divisors and knees; the two tables in the block.
void usableRangeTables(Bytes& block) {
    for (std::uint32_t e = 0; e < 3; ++e) {
        const std::uint32_t entry = 70736 + 532 * e;
        block.u32(entry + 4, 30).u32(entry + 8, 1).u32(entry + 12, 1).u32(entry + 16, 1);
        for (std::uint32_t k = 0; k < 64; ++k) block.u16(entry + 20 + 8 * k + 2, 1000);
    }
    block.u32(70560, 3).u32(70564, 100000).u32(70568, 131072);
    block.u32(70636, 3).u32(70640, 100000).u32(70644, 131072);
}

TEST_F(Setters, DynamicRangeBlockTakesTheImageValues) {
    usableRangeTables(block);
    info.u8(51, 1).u8(28, 1);
    info.u16(2798, 250).u16(2800, 3);
    info.u32(488, 5).u32(3292, 7);
    record.rangeFlags = 0x35;
    const std::uint16_t step = 4;
    record.rangeStep = &step;
    Plane16 second;
    ASSERT_EQ(0, context.setDynamicRangeParams(block.data(), info.data(), &second, &record));
    const DynamicRangeParams& d = context.dynamicRangeParams();
    EXPECT_EQ(70556, block.off(d.tables));
    EXPECT_EQ(&second, d.secondPlane);
    EXPECT_EQ(200, d.isoSpeed);
    EXPECT_EQ(1u, d.exposureNumerator);
    EXPECT_EQ(60u, d.exposureDenominator);
    EXPECT_EQ(250, d.ratioNumerator);
    EXPECT_EQ(3, d.ratioDenominator);
    EXPECT_EQ(5u << 6, d.mainOffset);
    EXPECT_EQ(7u << 6, d.secondOffset);
    EXPECT_EQ(block.data(), d.paramBlock);
    EXPECT_EQ(5u, d.mode);
    EXPECT_EQ(&step, d.step);
    info.u8(51, 0);
    EXPECT_EQ(-1, context.setDynamicRangeParams(block.data(), info.data(), nullptr, &record));
    info.u8(51, 1).u8(28, 0);
    EXPECT_EQ(-1, context.setDynamicRangeParams(block.data(), info.data(), nullptr, &record));
}

// The stage's choice is made with the setter: a table it would read outside
// the block, or another refusal of its setup, answers before any stage runs.
// The second plane's table counts when the image has a second plane set.
TEST_F(Setters, DynamicRangeTablesAreCheckedWhenTheBlockIsSet) {
    usableRangeTables(block);
    info.u8(51, 1).u8(28, 1);
    info.u16(2798, 100).u16(2800, 1);
    ASSERT_EQ(0, context.setDynamicRangeParams(block.data(), info.data(), nullptr, &record));
    block.u32(70640, kBlockWithTables - 131070);  // the second plane's table, two bytes past the block
    EXPECT_EQ(0, context.setDynamicRangeParams(block.data(), info.data(), nullptr, &record)) << "one plane set";
    info.u8(7838, 1);
    EXPECT_EQ(-1, context.setDynamicRangeParams(block.data(), info.data(), nullptr, &record));
    EXPECT_EQ(nullptr, context.dynamicRangeParams().tables);
    block.u32(70640, 100000);
    ASSERT_EQ(0, context.setDynamicRangeParams(block.data(), info.data(), nullptr, &record));
    block.u32(70560, 0);  // the main table of no type
    EXPECT_EQ(-1, context.setDynamicRangeParams(block.data(), info.data(), nullptr, &record));
    block.u32(70560, 3);
    info.u16(2800, 0);  // no ratio: no step
    EXPECT_EQ(-1, context.setDynamicRangeParams(block.data(), info.data(), nullptr, &record));
}

class ToneSetter : public Setters {
protected:
    std::uint32_t index = 0;
    void SetUp() override {
        Setters::SetUp();
        list(1116, 1152, {30, 31, 32}, 0);
        // Entry i's three references at 1300 + 36 i: {3, offset, size}.
        for (std::uint32_t i = 0; i < 3; ++i)
            for (std::uint32_t k = 0; k < 3; ++k)
                block.u32(1300 + 36 * i + 12 * k, 3).u32(1304 + 36 * i + 12 * k, 80000 + 1000 * i + 10 * k)
                    .u32(1308 + 36 * i + 12 * k, 131072);
        // A sharpness list and table set for the automatic mode.
        list(6244, 6280, {5}, 0);
        block.u32(2936 + 9356, 1).u32(2936 + 9360, 1);
        keys(2936 + 6428, 488, 0, 0, 0);
        info.u8(30, 1).u32(508, 0);
    }
    long tableAt(unsigned k) const { return block.off(context.toneTables().table[k].table.data); }
};

TEST_F(ToneSetter, ModesChooseTheTables) {
    // Mode 0: the image's tone identifier (tag 0x1130) in the list.
    info.u8(33, 1).u32(520, 32);
    ASSERT_EQ(0, context.setToneParams(block.data(), info.data(), &record));
    for (unsigned k = 0; k < 3; ++k) {
        EXPECT_EQ(80000 + 2000 + 10 * k, tableAt(k));
        EXPECT_EQ(3u, context.toneTables().table[k].table.type);
        EXPECT_EQ(0u, context.toneTables().table[k].offset);
    }
    // ... the camera's default when the image names none.
    info.u8(33, 0).u8(41, 1).u32(2588, 9);
    block.u16(72340, 1).u32(72344, 9);
    keys(72348, 16, 0, 0, 0);
    block.u32(72348 + 4, 31);
    ASSERT_EQ(0, context.setToneParams(block.data(), info.data(), &record));
    EXPECT_EQ(80000 + 1000, tableAt(0));
    // ... replaced by the sharpness entry's tone index when its flag is set.
    block.u16(2936 + 6428 + 482, 1).u16(2936 + 6428 + 484, 2);
    ASSERT_EQ(0, context.setToneParams(block.data(), info.data(), &record));
    EXPECT_EQ(80000 + 2000, tableAt(0));
    block.u16(2936 + 6428 + 484, 3);  // not below the count
    EXPECT_EQ(-1, context.setToneParams(block.data(), info.data(), &record));

    // Mode 1: the record's index.
    record.toneMode = 1;
    record.tone = &index;
    index = 1;
    ASSERT_EQ(0, context.setToneParams(block.data(), info.data(), &record));
    EXPECT_EQ(80000 + 1000 + 20, tableAt(2));
    index = 3;
    EXPECT_EQ(-1, context.setToneParams(block.data(), info.data(), &record));

    // Modes 2 and 3: custom tables of 65536 u16.
    std::vector<std::uint16_t> custom(3 * 65536);
    record.tone = custom.data();
    record.toneMode = 2;
    ASSERT_EQ(0, context.setToneParams(block.data(), info.data(), &record));
    for (unsigned k = 0; k < 3; ++k) {
        EXPECT_EQ(custom.data(), context.toneTables().table[k].table.data);
        EXPECT_EQ(131072u, context.toneTables().table[k].table.size);
    }
    record.toneMode = 3;
    ASSERT_EQ(0, context.setToneParams(block.data(), info.data(), &record));
    for (unsigned k = 0; k < 3; ++k) EXPECT_EQ(custom.data() + 65536 * k, context.toneTables().table[k].table.data);
    record.tone = nullptr;
    EXPECT_EQ(-1, context.setToneParams(block.data(), info.data(), &record));

    // A mode above 3 (a negative one read as its unsigned word) chooses no
    // tables, and the tables of the call before are gone.
    for (const std::int16_t mode : {4, 9, -1}) {
        record.toneMode = 3;
        record.tone = custom.data();
        ASSERT_EQ(0, context.setToneParams(block.data(), info.data(), &record));
        record.toneMode = mode;
        EXPECT_EQ(0, context.setToneParams(block.data(), info.data(), &record)) << mode;
        for (unsigned k = 0; k < 3; ++k) {
            EXPECT_EQ(nullptr, context.toneTables().table[k].table.data) << mode;
            EXPECT_EQ(0u, context.toneTables().table[k].table.size) << mode;
        }
    }
}

// --- demosaic, sharpen, chroma ------------------------------------------------------------

TEST_F(Setters, AlternativeDemosaicSetFollowsBitsFourToSeven) {
    block.u16(72812, 1);
    for (std::uint32_t s = 0; s < 3; ++s) keys(72814 + 804 * s, 268, 100, 0, 400);
    const struct {
        std::uint32_t flags;
        long set;
    } cases[] = {{0x00, 0}, {0x10, 1}, {0x20, 2}, {0x30, 0}, {0x2F, 2}, {0xF0, 0}};
    for (const auto& c : cases) {
        record.rangeFlags = c.flags;
        ASSERT_EQ(0, context.setDemosaicParams(block.data(), info.data(), &record));
        EXPECT_EQ(1u, context.altDemosaic());
        EXPECT_EQ(72814 + 804 * c.set + 268, block.off(context.altDemosaicEntry())) << c.flags;
    }
    EXPECT_EQ(nullptr, context.angleRecords());
    info.u8(44, 1);
    ASSERT_EQ(0, context.setDemosaicParams(block.data(), info.data(), &record));
    EXPECT_EQ(2612, info.off(context.angleRecords()));
    EXPECT_EQ(-1, context.setDemosaicParams(block.data(), info.data(), nullptr));
}

class SharpnessSetter : public Setters {
protected:
    std::uint32_t index = 0;
    void SetUp() override {
        Setters::SetUp();
        list(6244, 6280, {40, 41, 42, 43}, 1);
        for (std::uint32_t i = 0; i < 4; ++i)
            for (std::uint32_t shift : {0u, 2936u}) {
                const std::uint32_t T = 5872 * i + shift;
                block.u32(T + 9356, 30).u32(T + 9360, 1);  // threshold 1/30 s
                keys(T + 6428, 488, 100, 0, 400);
                keys(T + 7892, 488, 100, 0, 400);
            }
    }
    long entry() const { return block.off(context.sharpenParams().entry); }
};

TEST_F(SharpnessSetter, IndexDistortionAndExposureChooseTheTable) {
    record.sharpnessMode = 1;
    record.sharpnessIndex = &index;
    index = 2;
    info.u8(7837, 0);  // distortion data: the tables 2936 bytes on
    ASSERT_EQ(0, context.selectSharpenParams(block.data(), info.data(), &record));
    EXPECT_EQ(5872 * 2 + 2936 + 6428 + 488, entry());  // 1/60 s is below 1/30 s
    EXPECT_EQ(context.loadInfoWords(), context.sharpenParams().gains);
    info.u8(7837, 1);
    info.u32(7676, 1).u32(7680, 30);  // at the threshold: the long-exposure table
    info.u16(7672, 400);
    ASSERT_EQ(0, context.selectSharpenParams(block.data(), info.data(), &record));
    EXPECT_EQ(5872 * 2 + 7892 + 2 * 488, entry());
    index = 4;
    EXPECT_EQ(-1, context.selectSharpenParams(block.data(), info.data(), &record));
    record.sharpnessIndex = nullptr;
    EXPECT_EQ(-1, context.selectSharpenParams(block.data(), info.data(), &record));
    record.sharpnessMode = 2;
    EXPECT_EQ(-8, context.selectSharpenParams(block.data(), info.data(), &record));
}

TEST_F(SharpnessSetter, ZeroDenominatorsAreRefused) {
    record.sharpnessMode = 1;
    record.sharpnessIndex = &index;
    index = 2;
    info.u8(7837, 1);
    ASSERT_EQ(0, context.selectSharpenParams(block.data(), info.data(), &record));
    info.u32(7680, 0);
    EXPECT_EQ(-1, context.selectSharpenParams(block.data(), info.data(), &record)) << "exposure";
    info.u32(7680, 60);
    block.u32(5872 * 2 + 9356, 0);
    EXPECT_EQ(-1, context.selectSharpenParams(block.data(), info.data(), &record)) << "threshold";
}

TEST_F(SharpnessSetter, AutomaticModeTakesTheImageIdentifierUnlessItIsTheDefault) {
    info.u8(7837, 1);
    info.u8(30, 1).u32(508, 43);
    ASSERT_EQ(0, context.selectSharpenParams(block.data(), info.data(), &record));
    EXPECT_EQ(5872 * 3 + 6428 + 488, entry());
    // The image names the default entry's identifier (41): the camera's choice.
    info.u32(508, 41);
    info.u8(41, 1).u32(2588, 9);
    block.u16(72340, 1).u32(72344, 9);
    keys(72348, 16, 0, 0, 0);
    block.u32(72348 + 12, 40);
    ASSERT_EQ(0, context.selectSharpenParams(block.data(), info.data(), &record));
    EXPECT_EQ(6428 + 488, entry());
    info.u8(41, 0);
    EXPECT_EQ(-1, context.selectSharpenParams(block.data(), info.data(), &record));
    // An identifier not in the list takes the default index.
    info.u8(30, 1).u32(508, 77);
    ASSERT_EQ(0, context.selectSharpenParams(block.data(), info.data(), &record));
    EXPECT_EQ(5872 + 6428 + 488, entry());
}

class ColourSetter : public Setters {
protected:
    std::uint32_t index = 0;
    std::uint16_t step = 0;
    void SetUp() override {
        Setters::SetUp();
        list(35788, 35824, {50, 51, 52}, 0);
        for (std::uint32_t i = 0; i < 3; ++i) {
            const std::uint32_t C = 5384 * i;
            block.u32(C + 36008, 30).u32(C + 36012, 1);
            for (std::uint32_t d = 0; d < 32; ++d) {
                keys(C + 36016 + 168 * d, 28, 100, 0, 400);
                keys(C + 36100 + 168 * d, 28, 100, 0, 400);
            }
        }
        keys(70736, 532, 100, 0, 400);  // dynamic-range entries
        info.u16(2798, 110).u16(2800, 1);  // ratio 110: step 2
        record.colourMode = 1;
        record.colourIndex = &index;
        // Every chroma entry's gain table: 65536 bytes inside the block.
        for (std::uint32_t i = 0; i < 3; ++i)
            for (std::uint32_t d = 0; d < 32; ++d)
                for (std::uint32_t half : {36016u, 36100u})
                    for (std::uint32_t k = 0; k < 3; ++k)
                        reference(5384 * i + half + 168 * d + 28 * k, 1, 200000, 65536);
    }
    void reference(std::uint32_t entry, std::uint32_t type, std::uint32_t offset, std::uint32_t size) {
        block.u32(entry + 16, type).u32(entry + 20, offset).u32(entry + 24, size);
    }
    long entry() const { return block.off(context.chromaParams().entry); }
};

TEST_F(ColourSetter, IndexStepAndExposureChooseTheEntry) {
    index = 1;
    ASSERT_EQ(0, context.setChromaParams(block.data(), info.data(), &record));
    EXPECT_EQ(5384 + 36016 + 168 * 2 + 28, entry());
    // Its table reference at entry offset 16, resolved on the block.
    reference(entry(), 3, 90000, 131072);
    ASSERT_EQ(0, context.setChromaParams(block.data(), info.data(), &record));
    EXPECT_EQ(90000, block.off(context.chromaParams().table.data));
    EXPECT_EQ(3u, context.chromaParams().table.type);
    // The user's step (dynamic-range mode set), long exposure.
    record.rangeFlags = 1;
    step = 7;
    record.rangeStep = &step;
    info.u32(7680, 2);  // 1/2 s
    ASSERT_EQ(0, context.setChromaParams(block.data(), info.data(), &record));
    EXPECT_EQ(5384 + 36100 + 168 * 7 + 28, entry());
    step = 32;  // the terminator is no step
    EXPECT_EQ(-8, context.setChromaParams(block.data(), info.data(), &record));
    // No pointer: the default index.
    record.rangeFlags = 0;
    record.colourIndex = nullptr;
    ASSERT_EQ(0, context.setChromaParams(block.data(), info.data(), &record));
    EXPECT_EQ(36100 + 168 * 2 + 28, entry());
    // No dynamic-range entry for the ISO speed.
    keys(70736, 532, 100, 300, 400);
    EXPECT_EQ(-1, context.setChromaParams(block.data(), info.data(), &record));
    record.colourMode = 2;
    EXPECT_EQ(-8, context.setChromaParams(block.data(), info.data(), &record));
}

// The gain table is refused when it does not lie inside the block or is
// shorter than the stage's 65536 entries; the parameters are then cleared.
TEST_F(ColourSetter, GainTableMustLieInsideTheBlock) {
    index = 1;
    const std::uint32_t e = 5384 + 36016 + 168 * 2 + 28;
    const struct {
        std::uint32_t type, offset, size;
        std::int16_t result;
    } cases[] = {
        {1, kBlockWithTables - 65536, 65536, 0},
        {1, kBlockWithTables - 65535, 65536, -1},
        {3, 0xFFFFFFF0u, 0x20, -1},
        {1, 200000, 65535, -1},
        {3, 100000, 131072, 0},
        {2, 100000, 131072, -1},
    };
    for (const auto& c : cases) {
        reference(e, c.type, c.offset, c.size);
        EXPECT_EQ(c.result, context.setChromaParams(block.data(), info.data(), &record)) << c.offset << " " << c.size;
        if (c.result != 0) {
            EXPECT_EQ(nullptr, context.chromaParams().entry);
        }
    }
}

// A zero denominator of the exposure time, the exposure threshold or the
// picture's dynamic-range ratio refuses the choice, as the dynamic-range
// stage refuses it.
TEST_F(ColourSetter, ZeroDenominatorsAreRefused) {
    index = 1;
    ASSERT_EQ(0, context.setChromaParams(block.data(), info.data(), &record));
    info.u32(7680, 0);
    EXPECT_EQ(-1, context.setChromaParams(block.data(), info.data(), &record)) << "exposure";
    info.u32(7680, 60);
    block.u32(5384 + 36008, 0);
    EXPECT_EQ(-1, context.setChromaParams(block.data(), info.data(), &record)) << "threshold";
    block.u32(5384 + 36008, 30);
    info.u16(2800, 0);
    EXPECT_EQ(-1, context.setChromaParams(block.data(), info.data(), &record)) << "ratio";
    // The user's step needs no ratio.
    record.rangeFlags = 1;
    const std::uint16_t step = 3;
    record.rangeStep = &step;
    EXPECT_EQ(0, context.setChromaParams(block.data(), info.data(), &record));
}

TEST_F(ColourSetter, AutomaticModeTakesTheImageIdentifier) {
    record.colourMode = 0;
    info.u8(32, 1).u32(516, 52);
    ASSERT_EQ(0, context.setChromaParams(block.data(), info.data(), &record));
    EXPECT_EQ(5384 * 2 + 36016 + 168 * 2 + 28, entry());
    info.u8(32, 0);
    EXPECT_EQ(-1, context.setChromaParams(block.data(), info.data(), &record));
}

// --- distortion, bands -----------------------------------------------------------------

TEST_F(Setters, DistortionBlockIsEnabledOnlyWithDistortionData) {
    std::int32_t maps[4];
    for (unsigned i = 0; i < 18; ++i) info.u16(2762 + 2 * i, static_cast<std::uint16_t>(100 + i));
    record.size = {};
    record.size.width = 1;
    record.size.height = 2;
    record.size.cropWidth = 5;
    record.size.cropHeight = 6;
    record.size.outputWidth = 7;
    record.size.outputHeight = 8;
    record.size.reduceStep = 0;
    block.u32(4, 3000).u32(8, 2000);  // the first development size
    ASSERT_EQ(0, context.setDistortionParams(block.data(), info.data(), &record.size, maps));
    EXPECT_EQ(0u, context.distortionParams().enabled);  // no distortion data
    info.u8(50, 1).u8(7837, 1);
    ASSERT_EQ(0, context.setDistortionParams(block.data(), info.data(), &record.size, maps));
    EXPECT_EQ(0u, context.distortionParams().enabled);  // switched off
    info.u8(7837, 0);
    ASSERT_EQ(0, context.setDistortionParams(block.data(), info.data(), &record.size, maps));
    const DistortionParams& d = context.distortionParams();
    EXPECT_EQ(1u, d.enabled);
    EXPECT_EQ(100, d.lens[0]);
    EXPECT_EQ(117, d.lens[17]);
    EXPECT_EQ(1u, d.width);
    EXPECT_EQ(2u, d.height);
    EXPECT_EQ(5u, d.cropWidth);
    EXPECT_EQ(6u, d.cropHeight);
    EXPECT_EQ(7u, d.outputWidth);
    EXPECT_EQ(8u, d.outputHeight);
    EXPECT_EQ(1, d.step);  // 0 becomes 1
    EXPECT_EQ(3000u, d.fullSize.width);
    EXPECT_EQ(2000u, d.fullSize.height);
    EXPECT_EQ(maps, d.maps);
    EXPECT_EQ(0u, d.bandRowOffset);
    EXPECT_EQ(-1, context.setDistortionParams(block.data(), nullptr, &record.size, maps));
}

TEST_F(Setters, BandOverlapIsAtLeastTwenty) {
    block.u32(70552, 5);
    ASSERT_EQ(0, context.setBandOverlap(block.data()));
    EXPECT_EQ(20u, context.bandOverlap());
    block.u32(70552, 33);
    ASSERT_EQ(0, context.setBandOverlap(block.data()));
    EXPECT_EQ(33u, context.bandOverlap());
    EXPECT_EQ(-1, context.setBandOverlap(nullptr));
}

}  // namespace
