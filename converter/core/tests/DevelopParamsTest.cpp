// The parameter block: its layout, the development record applyParameters
// builds, the clamps it writes back, the resets and the stage flags.
#include <gtest/gtest.h>

#include <cstring>
#include <functional>

#include "BindingFixture.h"

namespace converter::test {
namespace {

// A binding with the fake library open, its parameter block and its
// option lists loaded: lists of known counts and defaults.
class Applied : public ::testing::Test {
protected:
    // Every test starts from this figures line; GrayCountAboveTwoCountsAsTwo unloads and reloads
    // with a different first figure.
    void SetUp() override { load("figures = 2 3 7848 4096\n"); }
    // Writes the fake library's script, then opens it in order: library name, colour space 3,
    // parameters, dynamic-range steps. The lists give the counts the tests clamp against:
    // sharpness 5, colours 3, sensitizations 4, tone curves 4, light sources 3 and 20 range steps.
    void load(const std::string& script) {
        // Index 7 of the range step list holds 170, the named value, and 7 is the default asserted
        // below.
        ASSERT_TRUE(folder_.placeFake(script +
                                      "outputsizes = 640 480; 320 240; 160 120\n"
                                      "outputsizes.default = 1\n"
                                      "tonecurves = 4\n"
                                      "tonecurves.default = 1\n"
                                      "lightsources = 0x100; 0x120; 0x140\n"
                                      "lightsources.default = 2\n"
                                      "temperatures = 5000 0x200; 6500 0x210\n"
                                      "temperatures.default = 1\n"
                                      "sharpness = 5\n"
                                      "sharpness.default = 2\n"
                                      "colours = 3\n"
                                      "colours.default = 1\n"
                                      "sensitizations = 4\n"
                                      "sensitizations.default = 3\n"
                                      "grayblock = 0x1A7\n"
                                      "dynamicrange = 100 110 120 130 140 150 160 170 180 190 200 210 220 230 240 "
                                      "250 260 300 350 400\n"
                                      "named = 170\n"));
        RawDevelopContext& c = folder_.context();
        ASSERT_EQ(0, c.setLibraryName(kFakeName));
        ASSERT_EQ(0, c.selectColourSpace(3));
        ASSERT_EQ(0, c.loadLibraryParameters());
        ASSERT_EQ(0, c.readDynamicRangeSteps());
        ASSERT_EQ(20u, c.dynamicRangeCount());
        ASSERT_EQ(7, c.optionLists().dynamicRangeDefault);
    }
    RawDevelopContext& context() { return folder_.context(); }
    const rawdev::DevelopRecord& record() { return folder_.context().developRecord(); }

    // Program folder holding the fake library; its context is the object under test.
    ProgramFolder folder_;
};

// redevelopPlanes sits at offset 232, so the data fields fill the first 232 bytes. copyDataFrom
// copies only those fields: b keeps its own flags, so redevelopPlanes stays 0 and rebuildImages
// stays 1.
TEST(DevelopParams, DataFieldsTake232BytesAndCopyWithoutFlagsOrImages) {
    EXPECT_EQ(232u, offsetof(DevelopParams, redevelopPlanes));
    DevelopParams a, b;
    a.outputSizeIndex = 3;
    a.viewOrigin[1] = -9;
    a.grayPoints[1][4] = 77;
    a.redevelopPlanes = 1;
    b.rebuildImages = 1;
    b.copyDataFrom(a);
    EXPECT_EQ(3, b.outputSizeIndex);
    EXPECT_EQ(-9, b.viewOrigin[1]);
    EXPECT_EQ(77, b.grayPoints[1][4]);
    EXPECT_EQ(0, b.redevelopPlanes);
    EXPECT_EQ(1, b.rebuildImages);
}

// Each row edits one field of a copy. markChangedStages then sets the flag of that field's stage
// and of every later stage, in the order planes, settings, bitmaps, images. centreX belongs to no
// stage.
TEST(DevelopParams, ChangesMarkTheirStageAndEveryLaterOne) {
    struct Row {
        const char* change;
        std::function<void(DevelopParams&)> edit;
        std::uint8_t flags[4];
    } rows[] = {
        {"nothing", [](DevelopParams&) {}, {0, 0, 0, 0}},
        {"zoom", [](DevelopParams& p) { p.zoom = 0.5; }, {1, 1, 1, 1}},
        {"pickX", [](DevelopParams& p) { p.pickX = 4; }, {0, 1, 1, 1}},
        {"pickY", [](DevelopParams& p) { p.pickY = 4; }, {0, 1, 1, 1}},
        {"toneCurveIndex", [](DevelopParams& p) { p.toneCurveIndex = 2; }, {0, 1, 1, 1}},
        {"customSettings", [](DevelopParams& p) { p.customSettings = 1; }, {0, 1, 1, 1}},
        {"gainBlue", [](DevelopParams& p) { p.gainBlue = 9; }, {0, 1, 1, 1}},
        {"rotation", [](DevelopParams& p) { p.rotation = 1; }, {0, 0, 0, 1}},
        {"centreX (no stage)", [](DevelopParams& p) { p.centreX = 0.25f; }, {0, 0, 0, 0}},
    };
    for (const Row& row : rows) {
        DevelopParams before, after;
        // after starts as a data copy of before, so the row's edit is the only difference.
        after.copyDataFrom(before);
        row.edit(after);
        markChangedStages(before, after);
        const std::uint8_t got[4] = {after.redevelopPlanes, after.reapplySettings, after.redevelopBitmaps,
                                     after.rebuildImages};
        EXPECT_EQ(0, std::memcmp(got, row.flags, 4)) << row.change;
    }
    // Flags already set stay set.
    DevelopParams before, after;
    after.reapplySettings = 1;
    markChangedStages(before, after);
    EXPECT_EQ(0, after.redevelopPlanes);
    EXPECT_EQ(1, after.redevelopBitmaps);
    EXPECT_EQ(1, after.rebuildImages);
}

// With customSettings 0 every custom mode is ignored. The record gets zero modes, null pointers,
// fine gains of 1 and the sensitization default 3.
TEST_F(Applied, CameraSettingsGiveTheNeutralRecordWhateverTheModes) {
    DevelopParams& p = context().currentParams();
    p.customSettings = 0;
    p.toneMode = 1;
    p.whiteBalanceMode = 1;
    p.sharpnessCustom = p.colourCustom = p.sensitizationCustom = p.dynamicRangeCustom = 1;
    p.grayPointSet = 1;
    ASSERT_EQ(0, context().applyParameters());
    const rawdev::DevelopRecord& r = record();
    EXPECT_EQ(0, r.toneMode);
    EXPECT_EQ(nullptr, r.tone);
    EXPECT_EQ(0, r.whiteBalanceMode);
    EXPECT_EQ(nullptr, r.customWhiteBalance);
    EXPECT_EQ(nullptr, r.whiteBalanceIndex);
    for (std::uint16_t g : r.fineGains) EXPECT_EQ(1, g);
    EXPECT_EQ(3u, r.sensitizationIndex);
    EXPECT_EQ(0, r.sharpnessMode);
    EXPECT_EQ(nullptr, r.sharpnessIndex);
    EXPECT_EQ(0, r.colourMode);
    EXPECT_EQ(nullptr, r.colourIndex);
    EXPECT_EQ(0u, r.rangeFlags);
    EXPECT_EQ(nullptr, r.rangeStep);
}

// Unloading the library removes the parameter block, and applyParameters then throws an int.
TEST_F(Applied, WithoutParameterBlockItThrows) {
    context().unloadLibrary();
    EXPECT_THROW(context().applyParameters(), int);
}

// Each row gives the mode, the gray-point mark, the pick request and the first gray word, then the
// record mode, the first fine gain and whether a custom buffer is attached. Modes 1 and 2 take the
// base from light source or temperature index 1 (0x120, 0x210). Mode 3 needs a pick or a nonzero
// word; otherwise, like unknown mode 7, it falls back to camera balance with gain 1. grayPointSet
// forces mode 3 from any mode.
TEST_F(Applied, WhiteBalanceModesChooseTheirRecord) {
    struct Row {
        int mode;
        std::uint8_t graySet, pick;
        std::uint16_t grayWord;
        int recordMode;
        std::uint16_t base;
        bool buffer;
    } rows[] = {
        {1, 0, 0, 0, 1, 0x120, false},   // light source 1
        {2, 0, 0, 0, 2, 0x210, false},   // temperature 1
        {3, 0, 0, 0, 0, 1, false},       // no pick, zero gray word: camera white balance
        {3, 0, 0, 5, 3, 0x1A7, true},    // a measured point
        {3, 0, 1, 0, 3, 0x1A7, true},    // a pick requested
        {1, 1, 0, 5, 3, 0x1A7, true},    // grayPointSet forces gray-point development
        {0, 1, 0, 5, 3, 0x1A7, true},
        {7, 0, 0, 0, 0, 1, false},
    };
    for (const Row& row : rows) {
        DevelopParams& p = context().currentParams();
        p.customSettings = 1;
        p.whiteBalanceMode = row.mode;
        p.grayPointSet = row.graySet;
        p.pickRequest = row.pick;
        p.grayPoints[0][0] = row.grayWord;
        p.lightSourceIndex = 1;
        p.colourTemperatureIndex = 1;
        p.gainRed = 11, p.gainGreen = 12, p.gainBlue = 13;
        ASSERT_EQ(0, context().applyParameters()) << row.mode;
        const rawdev::DevelopRecord& r = record();
        SCOPED_TRACE(testing::Message() << "mode " << row.mode << " set " << int(row.graySet) << " pick "
                                        << int(row.pick) << " word " << row.grayWord);
        EXPECT_EQ(row.recordMode, r.whiteBalanceMode);
        // applyParameters decides the record's mode but leaves the block's mode as set.
        EXPECT_EQ(row.mode, p.whiteBalanceMode);  // the block keeps its mode
        EXPECT_EQ(row.base, r.fineGains[0]);
        EXPECT_EQ(row.buffer, r.customWhiteBalance != nullptr);
        if (row.recordMode == 1 || row.recordMode == 2) {
            ASSERT_NE(nullptr, r.whiteBalanceIndex);
            EXPECT_EQ(1u, *r.whiteBalanceIndex);
        } else {
            EXPECT_EQ(nullptr, r.whiteBalanceIndex);
        }
        if (row.recordMode != 0) {
            // After the base, the record holds the red, green and blue gains, with green repeated
            // as the fourth.
            const std::uint16_t gains[4] = {11, 12, 13, 12};
            EXPECT_EQ(0, std::memcmp(gains, r.fineGains + 1, sizeof gains));
        }
    }
}

// With a pick request, the 20 buffer bytes are all 0xA7, the low byte of the gray block 0x1A7.
// Without one, the 2 by 5 measured words are copied unchanged.
TEST_F(Applied, PickBufferHoldsTheGrayBaseLowByteAndMeasuredRecordsAreCopied) {
    DevelopParams& p = context().currentParams();
    p.customSettings = 1;
    p.whiteBalanceMode = 3;
    p.pickRequest = 1;
    ASSERT_EQ(0, context().applyParameters());
    const auto* bytes = reinterpret_cast<const std::uint8_t*>(record().customWhiteBalance);
    ASSERT_NE(nullptr, bytes);
    for (int i = 0; i < 20; ++i) EXPECT_EQ(0xA7, bytes[i]) << i;

    p.pickRequest = 0;
    for (unsigned r = 0; r < 2; ++r)
        for (unsigned w = 0; w < 5; ++w) p.grayPoints[r][w] = static_cast<std::uint16_t>(100 + 10 * r + w);
    ASSERT_EQ(0, context().applyParameters());
    EXPECT_EQ(0, std::memcmp(p.grayPoints, record().customWhiteBalance, 20));
}

// A first figure of 9 is read as a gray count of 2, so the copy is still 2 rows of 5 words, 20
// bytes.
TEST_F(Applied, GrayCountAboveTwoCountsAsTwo) {
    folder_.context().unloadLibrary();
    load("figures = 9 3 7848 4096\n");
    EXPECT_EQ(2u, context().grayCount());
    DevelopParams& p = context().currentParams();
    p.customSettings = 1;
    p.whiteBalanceMode = 3;
    for (unsigned r = 0; r < 2; ++r)
        for (unsigned w = 0; w < 5; ++w) p.grayPoints[r][w] = static_cast<std::uint16_t>(1 + w);
    ASSERT_EQ(0, context().applyParameters());
    EXPECT_EQ(0, std::memcmp(p.grayPoints, record().customWhiteBalance, 20));
}

// An index at or beyond its list count becomes count minus 1 in both the block and the record. For
// example, colour 40 with count 3 becomes 2, and range 20 of 20 becomes 19. Light source 3 becomes
// 2, which takes its base 0x140.
TEST_F(Applied, IndexesAtOrBeyondTheCountAreLoweredInRecordAndBlock) {
    DevelopParams& p = context().currentParams();
    p.customSettings = 1;
    p.sharpnessCustom = p.colourCustom = p.sensitizationCustom = p.dynamicRangeCustom = 1;
    p.toneMode = 1;
    p.whiteBalanceMode = 1;
    p.sharpnessIndex = 5;            // count 5
    p.colourIndex = 40;              // count 3
    p.sensitizationIndex = 4;        // count 4
    p.dynamicRangeIndex = 20;        // count 20
    p.toneCurveIndex = 4;            // count 4
    p.lightSourceIndex = 3;          // count 3
    ASSERT_EQ(0, context().applyParameters());
    const rawdev::DevelopRecord& r = record();
    EXPECT_EQ(4, p.sharpnessIndex);
    EXPECT_EQ(4u, *r.sharpnessIndex);
    EXPECT_EQ(2, p.colourIndex);
    EXPECT_EQ(2u, *r.colourIndex);
    EXPECT_EQ(3, p.sensitizationIndex);
    EXPECT_EQ(3u, r.sensitizationIndex);
    EXPECT_EQ(19, p.dynamicRangeIndex);
    EXPECT_EQ(19, *r.rangeStep);
    // rangeFlags is 1 when the custom dynamic range is applied.
    EXPECT_EQ(1u, r.rangeFlags);
    EXPECT_EQ(3, p.toneCurveIndex);
    EXPECT_EQ(3u, *static_cast<const std::uint32_t*>(r.tone));
    EXPECT_EQ(2, p.lightSourceIndex);
    EXPECT_EQ(2u, *r.whiteBalanceIndex);
    EXPECT_EQ(0x140, r.fineGains[0]);

    // Indexes inside the lists are kept as they are.
    p.colourIndex = 1;
    ASSERT_EQ(0, context().applyParameters());
    EXPECT_EQ(1, p.colourIndex);
    EXPECT_EQ(1u, *record().colourIndex);
}

// Empty lists give zero modes even with every custom flag set. No clamp runs, so the block keeps
// index 7.
TEST_F(Applied, EmptyListsCountAsNoCustomChoice) {
    context().optionLists() = OptionLists{};
    DevelopParams& p = context().currentParams();
    p.customSettings = 1;
    p.sharpnessCustom = p.colourCustom = p.sensitizationCustom = p.dynamicRangeCustom = 1;
    p.toneMode = 1;
    p.whiteBalanceMode = 1;
    p.sharpnessIndex = p.colourIndex = p.toneCurveIndex = p.lightSourceIndex = 7;
    ASSERT_EQ(0, context().applyParameters());
    const rawdev::DevelopRecord& r = record();
    EXPECT_EQ(0, r.sharpnessMode);
    EXPECT_EQ(0, r.colourMode);
    EXPECT_EQ(0, r.toneMode);
    EXPECT_EQ(0, r.whiteBalanceMode);
    EXPECT_EQ(0u, r.rangeFlags);
    EXPECT_EQ(7, p.sharpnessIndex);
}

// Tone mode 1 points the record at the curve index. Mode 2 points at one 65536-word user table and
// mode 3 at three tables. Mode 4 is treated as no custom tone, with a null pointer.
TEST_F(Applied, ToneModesPointAtTheIndexOrTheUserTables) {
    std::vector<std::uint16_t>& curves = context().userCurveTablesForEdit();
    for (std::size_t i = 0; i < curves.size(); ++i) curves[i] = static_cast<std::uint16_t>(i * 7 + 3);
    DevelopParams& p = context().currentParams();
    p.customSettings = 1;
    p.toneCurveIndex = 2;
    for (int mode : {1, 2, 3, 4}) {
        p.toneMode = mode;
        ASSERT_EQ(0, context().applyParameters());
        const rawdev::DevelopRecord& r = record();
        SCOPED_TRACE(mode);
        if (mode == 4) {
            EXPECT_EQ(0, r.toneMode);
            EXPECT_EQ(nullptr, r.tone);
            continue;
        }
        EXPECT_EQ(mode, r.toneMode);
        ASSERT_NE(nullptr, r.tone);
        if (mode == 1) {
            EXPECT_EQ(2u, *static_cast<const std::uint32_t*>(r.tone));
        } else {
            // Each table word is 2 bytes, so mode 2 compares 131072 bytes and mode 3 compares
            // 393216.
            const std::size_t n = mode == 2 ? 65536 : 3 * 65536;
            EXPECT_EQ(0, std::memcmp(curves.data(), r.tone, n * 2));
        }
    }
}

// resetParameters clears the custom, pick and gray fields and takes every index from its list
// default. Red and blue gains come from default light source 2, 0x140; the output format becomes
// 16-bit TIFF with profile and the file kind 0.
TEST_F(Applied, ResetsTakeTheListDefaults) {
    DevelopParams& p = context().currentParams();
    p.customSettings = 1;
    p.whiteBalanceMode = 2;
    p.pickRequest = 1;
    p.pickWindow = 6;
    p.grayPointSet = 1;
    p.grayPoints[1][3] = 4;
    p.outputFormat = format::kJpegFine;
    p.outputFileKind = 1;
    context().resetParameters();
    EXPECT_EQ(0, p.customSettings);
    EXPECT_EQ(0, p.whiteBalanceMode);
    EXPECT_EQ(0, p.pickRequest);
    EXPECT_EQ(0, p.pickWindow);
    EXPECT_EQ(0, p.grayPointSet);
    EXPECT_EQ(0, p.grayPoints[1][3]);
    EXPECT_EQ(1, p.outputSizeIndex);
    EXPECT_EQ(1, p.toneCurveIndex);
    EXPECT_EQ(2, p.lightSourceIndex);
    EXPECT_EQ(1, p.colourTemperatureIndex);
    EXPECT_EQ(7, p.dynamicRangeIndex);
    EXPECT_EQ(0x140, p.gainRed);
    EXPECT_EQ(0x140, p.gainBlue);
    EXPECT_EQ(format::kTiff16WithProfile, p.outputFormat);
    EXPECT_EQ(0, p.outputFileKind);
}

// With this library, colour space 3 resets to 8-bit TIFF and space 1 to the 16-bit profile format.
// The name matches even though the placed file is upper case and the selected name lower case.
TEST(DevelopParams, ResetParametersGivesEightBitTiffForTheSrgbOpeningOfOneCamera) {
    for (int space : {1, 3}) {
        ProgramFolder folder;
        ASSERT_TRUE(folder.place("standins\\FakeDevLibrary.DLL", "RD0ADED2.DLL"));
        RawDevelopContext& c = folder.context();
        ASSERT_EQ(0, c.setLibraryName("rd0aded2.dll"));
        ASSERT_EQ(0, c.selectColourSpace(space));
        c.resetParameters();
        EXPECT_EQ(space == 3 ? format::kTiff8 : format::kTiff16WithProfile, c.currentParams().outputFormat);
    }
}

// Lock that only counts its calls, used to check that initialiseSettings locks and unlocks exactly
// once.
struct CountingLock : WorkerLock {
    int locks = 0, unlocks = 0;
    void lock() override { ++locks; }
    void unlock() override { ++unlocks; }
};

TEST_F(Applied, InitialiseSettingsResetsUnderTheWorkerLock) {
    CountingLock lock;
    // The worker lock is set on the class, not on one context, so it is cleared again before the
    // checks.
    RawDevelopContext::setWorkerLock(&lock);
    DevelopParams block;
    block.customSettings = 1;
    block.toneMode = 2;
    block.sharpnessCustom = 1;
    // initialiseSettings resets the given block and sets two marks; clearSettingsInitialised then
    // clears only the panel's mark.
    context().initialiseSettings(&block);
    RawDevelopContext::setWorkerLock(nullptr);
    EXPECT_EQ(1, lock.locks);
    EXPECT_EQ(1, lock.unlocks);
    EXPECT_EQ(0, block.customSettings);
    EXPECT_EQ(0, block.toneMode);
    EXPECT_EQ(0, block.sharpnessCustom);
    EXPECT_TRUE(context().settingsInitialised());
    EXPECT_TRUE(context().settingsInitialisedForPanel());
    context().clearSettingsInitialised();
    EXPECT_TRUE(context().settingsInitialised());
    EXPECT_FALSE(context().settingsInitialisedForPanel());
}

}  // namespace
}  // namespace converter::test
