// The settings record built from and applied to the parameter block, and
// settings files through RD0ADF36 and the scripted fake.
#include <gtest/gtest.h>

#include <cstring>
#include <utility>

#include "BindingFixture.h"

namespace converter::test {
namespace {

using Points = std::vector<std::pair<int, int>>;
using Record = ::converter::SettingsRecord;

// Reads the context's curve back as (x, y) pairs in index order, so tests can compare a whole
// curve with one equality.
Points pointsOf(const RawDevelopContext& c) {
    Points out;
    for (unsigned i = 0; i < c.curvePointCount(); ++i) out.emplace_back(c.curvePoint(i).x, c.curvePoint(i).y);
    return out;
}

// Zeroes every byte of the record, padding included, so byte-wise comparisons and fields a test
// leaves unset start from a known state.
Record zeroRecord() {
    Record r;
    std::memset(&r, 0, sizeof r);
    return r;
}

// The fake open with its default lists: output sizes 640 x 480 and 320 x 240,
// 3 tone curves, 2 light sources, 2 temperatures, 3 steps of the others, two
// gray records.
class SettingsRecord : public ::testing::Test {
protected:
    void SetUp() override {
        // ASSERT in SetUp stops the test body from running when the fake cannot be placed or
        // opened.
        ASSERT_TRUE(folder_.placeFake());
        ASSERT_EQ(0, c().setLibraryName(kFakeName));
        ASSERT_EQ(0, c().selectColourSpace(3));
        ASSERT_EQ(0, c().loadLibraryParameters());
        // The settings belong to camera KV999999.
        Record id = zeroRecord();
        std::memcpy(id.cameraId, kFakeCamera, 8);
        // The result is not checked here; a failure would surface later as a camera mismatch in
        // the tests.
        c().applySettingsRecord(id);
    }
    RawDevelopContext& c() { return folder_.context(); }

    ProgramFolder folder_;
};

// Custom settings off must still write every choice into the record, and applying that record must
// restore those choices.
TEST_F(SettingsRecord, CustomOffStillCarriesEverythingAndAppliesBack) {
    DevelopParams& p = c().currentParams();
    p.customSettings = 0;
    p.toneMode = 2;
    p.whiteBalanceMode = 3;
    p.sharpnessCustom = 1;
    p.sensitizationCustom = 1;
    p.dynamicRangeCustom = 1;
    p.outputSizeIndex = 1;
    p.toneCurveIndex = 2;
    p.lightSourceIndex = 1;
    p.colourTemperatureIndex = 1;
    p.sharpnessIndex = 2;
    p.colourIndex = 1;
    p.sensitizationIndex = 2;
    p.grayPointSet = 1;
    // Each gray word is 0xF000 + 10*k + w, so every slot is distinct; for example, k = 1 and w = 4
    // give 0xF00E, the value checked below in grayPoint2[4].
    for (unsigned k = 0; k < 2; ++k)
        for (unsigned w = 0; w < 5; ++w) p.grayPoints[k][w] = static_cast<std::uint16_t>(0xF000 + 10 * k + w);
    c().clearCurvePoints();
    const Points points = {{0, 0}, {100, 200}, {300, 400}, {65536, 65536}};
    for (const auto& pt : points) c().addCurvePoint(pt.first, pt.second);
    // A fine-tune point of (-300, 500) is expected back in the record offset by 0x8000.
    c().setFineTunePoint(-300, 500);

    Record r;
    ASSERT_EQ(0, c().makeSettingsRecord(&r));
    EXPECT_STREQ("sRGB EX/0/", r.openingText);
    EXPECT_EQ(0, std::memcmp(kFakeCamera, r.cameraId, 8));
    // The seven code bytes start at customSettings and are compared as one run, so their order and
    // packing in the record matter. Tone mode 2 and white-balance mode 3 come out as code 5.
    const std::uint8_t codes[7] = {0, 5, 5, 1, 0, 1, 1};
    EXPECT_EQ(0, std::memcmp(codes, &r.customSettings, 7));
    // Output size index 1 selects the fake's second size, 320 x 240.
    EXPECT_EQ(320u, r.outputWidth);
    EXPECT_EQ(240u, r.outputHeight);
    const std::uint32_t indexes[] = {r.outputSizeIndex, r.toneCurveIndex, r.lightSourceIndex,
                                     r.colourTemperatureIndex, r.sharpnessIndex, r.colourIndex,
                                     r.sensitizationIndex, r.dynamicRangeIndex};
    // The dynamic-range index is not set in the parameters and comes out as 0.
    EXPECT_EQ((std::vector<std::uint32_t>{1, 2, 1, 1, 2, 1, 2, 0}),
              std::vector<std::uint32_t>(std::begin(indexes), std::end(indexes)));
    EXPECT_EQ(0xF000u, r.grayPoint1[0]);
    EXPECT_EQ(0xF00Eu, r.grayPoint2[4]);
    // For x = -300, 0x8000 - 300 = 0x7ED4. The y value of 500 is added to the same 0x8000 base.
    EXPECT_EQ(0x8000u - 300, r.whitePointX);
    EXPECT_EQ(0x8000u + 500, r.whitePointY);
    // The last of the four points is stored apart from the middles. The middles hold points 1 and
    // 2, so middlePoints[1][1] is 400.
    EXPECT_EQ(4u, r.curvePointCount);
    EXPECT_EQ(65536, r.lastPoint[1]);
    EXPECT_EQ(100, r.middlePoints[0][0]);
    EXPECT_EQ(400, r.middlePoints[1][1]);
    // The fake supplies no library values of its own.
    EXPECT_EQ(0u, r.libraryValueCount);

    // Everything changed, then the record applied back.
    DevelopParams saved;
    // Kept aside only so the gray points can be compared after the reset.
    saved.copyDataFrom(p);
    // Resetting and then changing the output size and fine-tune point makes sure the values
    // checked below come from the record, not from leftovers.
    c().resetToCameraSettings();
    p.outputSizeIndex = 0;
    c().setFineTunePoint(0, 0);
    ASSERT_EQ(0, c().applySettingsRecord(r));
    EXPECT_EQ(0, p.customSettings);
    EXPECT_EQ(2, p.toneMode);
    EXPECT_EQ(3, p.whiteBalanceMode);
    EXPECT_EQ(1, p.grayPointSet);
    EXPECT_EQ(0, std::memcmp(saved.grayPoints, p.grayPoints, sizeof p.grayPoints));
    EXPECT_EQ(1, p.sharpnessCustom);
    // The colour choice was never set on, and stays off.
    EXPECT_EQ(0, p.colourCustom);
    EXPECT_EQ(1, p.dynamicRangeCustom);
    EXPECT_EQ(1, p.outputSizeIndex);
    EXPECT_EQ(2, p.toneCurveIndex);
    EXPECT_EQ(1, p.lightSourceIndex);
    EXPECT_EQ(1, p.colourTemperatureIndex);
    EXPECT_EQ(2, p.sharpnessIndex);
    EXPECT_EQ(1, p.colourIndex);
    EXPECT_EQ(2, p.sensitizationIndex);
    EXPECT_EQ(points, pointsOf(c()));
    EXPECT_EQ(-300, c().fineTunePoint().x);
    EXPECT_EQ(500, c().fineTunePoint().y);
    // Applying a record does not keep an undo step for the tone curve.
    EXPECT_FALSE(c().toneUndoKept());
}

// Only counts 3 to 5 read count - 2 middle points between the ends. Counts of 2, 6 and 200 give
// just the first and last points.
TEST_F(SettingsRecord, OnlyThreeToFivePointsBringTheirMiddles) {
    struct Row {
        std::uint32_t count;
        Points points;
    } rows[] = {
        {2, {{1, 1}, {9, 9}}},
        {3, {{1, 1}, {2, 2}, {9, 9}}},
        {5, {{1, 1}, {2, 2}, {3, 3}, {4, 4}, {9, 9}}},
        {6, {{1, 1}, {9, 9}}},
        {200, {{1, 1}, {9, 9}}},
    };
    for (const Row& row : rows) {
        Record r = zeroRecord();
        r.curvePointCount = row.count;
        r.firstPoint[0] = r.firstPoint[1] = 1;
        r.lastPoint[0] = r.lastPoint[1] = 9;
        // The middles are filled as (2,2), (3,3), (4,4), (5,5). With a count of 5 only the first
        // three are read, giving the row's five points.
        for (int k = 0; k < 4; ++k) r.middlePoints[k][0] = r.middlePoints[k][1] = k + 2;
        ASSERT_EQ(0, c().applySettingsRecord(r));
        EXPECT_EQ(row.points, pointsOf(c())) << row.count;
    }
}

// Maps tone and white-balance codes to modes. Tone codes 3 and 5 give modes 1 and 2, and tone code
// 4 gives mode 0.
TEST_F(SettingsRecord, CodesBecomeModes) {
    struct Row {
        std::uint8_t tone, white;
        // The word goes into grayPoint1[0]. White code 5 becomes mode 3, with the gray point set,
        // only when its low 16 bits are non-zero.
        std::uint32_t grayWord;
        int toneMode, whiteMode;
        std::uint8_t grayPointSet;
    } rows[] = {
        {3, 3, 0, 1, 1, 0},
        {5, 9, 0, 2, 2, 0},
        {0, 5, 0, 0, 0, 0},        // gray point without a measured point: camera
        {0, 5, 0x10000, 0, 0, 0},  // its low 16 bits are what counts
        {0, 5, 7, 0, 3, 1},
        {4, 1, 7, 0, 0, 0},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(testing::Message() << int(row.tone) << " " << int(row.white) << " " << row.grayWord);
        Record r = zeroRecord();
        r.toneCode = row.tone;
        r.whiteBalanceCode = row.white;
        r.grayPoint1[0] = row.grayWord;
        DevelopParams block;
        // No library name is passed, and the result goes into a separate block instead of the
        // current parameters.
        ASSERT_EQ(0, c().applySettingsRecord(r, nullptr, &block));
        EXPECT_EQ(row.toneMode, block.toneMode);
        EXPECT_EQ(row.whiteMode, block.whiteBalanceMode);
        EXPECT_EQ(row.grayPointSet, block.grayPointSet);
    }
    // The dynamic-range choice is only ever set; indexes past a list are lowered.
    Record r = zeroRecord();
    // The fake has 3 tone curves and 3 sharpness steps, so 70000 and 3 are both lowered to the
    // last index, 2. The output size index 9 is kept as it is.
    r.toneCurveIndex = 70000;
    r.sharpnessIndex = 3;
    r.outputSizeIndex = 9;
    DevelopParams block;
    block.dynamicRangeCustom = 1;
    ASSERT_EQ(0, c().applySettingsRecord(r, nullptr, &block));
    EXPECT_EQ(1, block.dynamicRangeCustom);
    EXPECT_EQ(2, block.toneCurveIndex);
    EXPECT_EQ(2, block.sharpnessIndex);
    EXPECT_EQ(9, block.outputSizeIndex);
    block.dynamicRangeCustom = 0;
    // With the block's flag cleared, the record's flag set to 1 turns it on.
    r.dynamicRangeCustom = 1;
    ASSERT_EQ(0, c().applySettingsRecord(r, nullptr, &block));
    EXPECT_EQ(1, block.dynamicRangeCustom);
}

TEST_F(SettingsRecord, AHostileRecordAppliesInsideTheLibrarysLists) {
    // Records as a damaged settings file or registry value may hold them.
    const std::uint8_t fills[] = {0xFF, 0x80, 0x7F};
    // Each fill byte makes every field, including the point count and the text, hold that byte.
    // The three fills cover all bits set, only the top bit set, and all bits but the top one set.
    for (std::uint8_t fill : fills) {
        SCOPED_TRACE(int(fill));
        Record r;
        std::memset(&r, fill, sizeof r);
        DevelopParams block;
        ASSERT_EQ(0, c().applySettingsRecord(r, nullptr, &block));
        // The bounds are the fake's list sizes minus one: 3 curves give 2, 2 light sources and 2
        // temperatures give 1, and 3 steps give 2.
        EXPECT_LE(block.toneCurveIndex, 2);
        EXPECT_LE(block.lightSourceIndex, 1);
        EXPECT_LE(block.colourTemperatureIndex, 1);
        EXPECT_LE(block.sharpnessIndex, 2);
        EXPECT_LE(block.colourIndex, 2);
        EXPECT_LE(block.sensitizationIndex, 2);
        EXPECT_EQ(c().curvePointCount(), 2u) << "a count past five brings only the ends";
        EXPECT_TRUE(block.whiteBalanceMode >= 0 && block.whiteBalanceMode <= 3);
        // Made again from what was applied: a record of the lists' own sizes.
        Record made;
        ASSERT_EQ(0, c().makeSettingsRecord(&made));
        EXPECT_EQ(made.curvePointCount, 2u);
        EXPECT_EQ(made.libraryValueCount, 0u);
        // The opening text must end within its buffer, even though every byte of the applied
        // record was the fill.
        EXPECT_LT(std::strlen(made.openingText), sizeof made.openingText);
    }
}

TEST_F(SettingsRecord, LibraryNameAndCameraChecks) {
    Record r = zeroRecord();
    std::memcpy(r.cameraId, kFakeCamera, 8);
    // The first name is accepted. The second is refused with -1 before anything is applied.
    EXPECT_EQ(0, c().applySettingsRecord(r, "rd0F423F.dll"));
    EXPECT_EQ(-1, c().applySettingsRecord(r, "RD0ADF36.DLL"));

    Record ours = zeroRecord(), other = zeroRecord();
    std::memcpy(ours.cameraId, kFakeCamera, 8);
    std::memcpy(other.cameraId, "KV123456", 8);
    EXPECT_EQ(0, c().checkSettingsCamera(ours));
    // A record for a different camera is refused with -10.
    EXPECT_EQ(-10, c().checkSettingsCamera(other));
    ASSERT_EQ(0, c().closeLibrary());
    EXPECT_EQ(0, c().checkSettingsCamera(other));  // nothing open: every record passes

    Record made;
    std::memset(&made, 0x5A, sizeof made);
    // With the library closed, making a record fails with -1. The 0x5A fill shows that every byte
    // of the record was cleared to zero anyway.
    EXPECT_EQ(-1, c().makeSettingsRecord(&made));
    const Record zero = zeroRecord();
    EXPECT_EQ(0, std::memcmp(&zero, &made, sizeof made));
    // The record is 2448 bytes, which fixes the offsets used with the real library below.
    EXPECT_EQ(2448u, RawDevelopContext::settingsRecordSize());
}

TEST_F(SettingsRecord, ALongCurveKeepsItsEndsAndLeavesTheLibrarysCountAlone) {
    c().clearCurvePoints();
    // 300 points: x runs from 0 to 299 and y from 1000 to 1299.
    for (int i = 0; i < 300; ++i) c().addCurvePoint(i, 1000 + i);
    Record r;
    ASSERT_EQ(0, c().makeSettingsRecord(&r));
    // 223 = the first point + 221 middles + the last point. The middles hold points 1 to 221, so
    // middlePoints[220][0] is 221, and lastPoint holds point 299.
    EXPECT_EQ(223u, r.curvePointCount);
    EXPECT_EQ(299, r.lastPoint[0]);
    EXPECT_EQ(221, r.middlePoints[220][0]);
    // The longer curve does not spill into the unused word or the library value count; both stay
    // 0.
    EXPECT_EQ(0u, r.unused2436);
    EXPECT_EQ(0u, r.libraryValueCount);
}

TEST_F(SettingsRecord, FilesGoThroughTheLibraryWithTheRecordsRoom) {
    const std::string path = folder_.dir().file("a.ucp");
    EXPECT_EQ(0, c().saveSettingsFile(path.c_str()));
    // Saving calls the library's write entry exactly once, with the record and the path. The log
    // line shows the arguments and the result.
    EXPECT_EQ(1, occurrences(folder_.log(), "KVQvrAoyagara(set,\"" + path + "\") = 0"));
    Record r = zeroRecord();
    EXPECT_EQ(0, c().readSettingsFile(path.c_str(), &r));
    // Reading calls the library's read entry exactly once, with the record and the path.
    EXPECT_EQ(1, occurrences(folder_.log(), "KVQvrHerayagara(set,2,\"" + path + "\") = 0"));
}

TEST(SettingsRecordFiles, LoadingFailuresAreReturnedAndChangeNothing) {
    ProgramFolder folder;
    // The fake is scripted so that its read entry fails with -7.
    ASSERT_TRUE(folder.placeFake("Herayagara = -7 0\n"));
    RawDevelopContext& c = folder.context();
    ASSERT_EQ(0, c.setLibraryName(kFakeName));
    ASSERT_EQ(0, c.selectColourSpace(3));
    ASSERT_EQ(0, c.loadLibraryParameters());
    DevelopParams block;
    block.toneMode = 2;
    // A failed read returns the library's result and leaves the block untouched.
    EXPECT_EQ(-7, c.loadSettingsFile("x.ucp", &block, false));
    EXPECT_EQ(2, block.toneMode);
    // The fake fills nothing: a record of no camera, refused by the check.
    Record id = zeroRecord();
    std::memcpy(id.cameraId, kFakeCamera, 8);
    // Gives the context the fake's camera, as in the fixture's set-up, so the check below has
    // something to compare the empty record against.
    c.applySettingsRecord(id);
    // With the camera check asked for, the empty record is refused with -10 and the block keeps
    // tone mode 2.
    EXPECT_EQ(-10, c.loadSettingsFile("x.ucp", &block, true));
    EXPECT_EQ(2, block.toneMode);
    // Without the check, the empty record is applied, and its tone code 0 becomes tone mode 0.
    EXPECT_EQ(0, c.loadSettingsFile("x.ucp", &block, false));
    EXPECT_EQ(0, block.toneMode);
}

TEST(SettingsRecordFiles, WithoutALoadedLibraryOnlyTheProgramFolderIsUsed) {
    {
        // The current library, unloaded: loaded from the program's folder for the call.
        ProgramFolder folder;
        ASSERT_TRUE(folder.placeFake());
        RawDevelopContext& c = folder.context();
        ASSERT_EQ(0, c.setLibraryName(kFakeName));
        c.unloadLibrary();
        Record r = zeroRecord();
        EXPECT_EQ(0, c.readSettingsFile("x.ucp", &r));
        EXPECT_FALSE(RawDevelopContext::isLibraryLoaded());
        const std::string log = folder.log();
        EXPECT_EQ(1, occurrences(log, "KVQvrHerayagara(set,2,\"x.ucp\") = 0"));
        // The counts cover both loads: the one made by setLibraryName and the read's own load,
        // which is released again after the call.
        EXPECT_EQ(2, occurrences(log, "attach"));
        EXPECT_EQ(2, occurrences(log, "detach"));
    }
    // Not in the program's folder: a library of that name in the current
    // folder is never loaded.
    testkit::ScratchDir current;
    // Places a copy of the fake in a scratch folder that is made the current folder, not the
    // program's folder.
    ASSERT_TRUE(CopyFileA("standins\\FakeDevLibrary.DLL", current.file(kFakeName).c_str(), FALSE));
    char previous[MAX_PATH] = {};
    GetCurrentDirectoryA(sizeof previous, previous);
    ProgramFolder folder;
    RawDevelopContext& c = folder.context();
    // This program folder has no fake, so naming the library fails with ERROR_MOD_NOT_FOUND.
    EXPECT_EQ(ERROR_MOD_NOT_FOUND, c.setLibraryName(kFakeName));
    // The current folder is changed only around the read and restored before any expectation, so a
    // failure cannot leave it changed.
    ASSERT_TRUE(SetCurrentDirectoryA(current.path().c_str()));
    Record r = zeroRecord();
    const std::int16_t result = c.readSettingsFile("x.ucp", &r);
    SetCurrentDirectoryA(previous);
    EXPECT_EQ(-1, result);
    // No log file appears next to the copy, which shows the copy was never loaded.
    EXPECT_EQ(INVALID_FILE_ATTRIBUTES, GetFileAttributesA(current.file("RD0f423f.log").c_str()));
}

// RD0ADF36 open with the client sample's parameters.
struct RealLibrary {
    RealLibrary() {
        EXPECT_TRUE(folder.placeRealLibrary());
        EXPECT_EQ(0, c().setLibraryName("RD0ADF36.DLL"));
        EXPECT_EQ(0, c().selectColourSpace(3));
        EXPECT_EQ(0, c().loadLibraryParameters());
    }
    RawDevelopContext& c() { return folder.context(); }
    ProgramFolder folder;
};

TEST(SettingsRecordFiles, SavedThroughTheRealLibraryLoadsBackEqual) {
    RealLibrary real;
    // The lambda and the reference take the fixture's member names, so the body reads as it would
    // inside the fixture.
    auto c = [&real]() -> RawDevelopContext& { return real.c(); };
    ProgramFolder& folder_ = real.folder;
    DevelopParams& p = c().currentParams();
    p.customSettings = 1;
    p.toneMode = 1;
    p.whiteBalanceMode = 2;
    p.colourCustom = 1;
    p.toneCurveIndex = 1;
    p.colourTemperatureIndex = 1;
    c().clearCurvePoints();
    // Seven points, more than the five that apply back with their middles.
    for (int i = 0; i < 7; ++i) c().addCurvePoint(i * 9000, i * 8000);
    c().setWhitePoint(-40, 25);
    const std::string path = folder_.dir().file("settings.ucp");
    ASSERT_EQ(0, c().saveSettingsFile(path.c_str()));
    Record made, loaded = zeroRecord();
    ASSERT_EQ(0, c().makeSettingsRecord(&made));
    ASSERT_EQ(0, c().readSettingsFile(path.c_str(), &loaded));
    // Made and loaded records must match byte for byte, so every byte the library writes must
    // equal what the context makes.
    EXPECT_EQ(0, std::memcmp(&made, &loaded, sizeof made));
}

TEST(SettingsRecordFiles, MoreValuesThanTheRecordHoldsStayOutsideIt) {
    RealLibrary real;
    auto c = [&real]() -> RawDevelopContext& { return real.c(); };
    ProgramFolder& folder_ = real.folder;
    // A file written from a larger record: tag 50446 with 40 values.
    std::vector<std::uint8_t> larger(2444 + 2 * 40, 0);
    std::memcpy(larger.data(), "sRGB EX/0/", 10);
    const std::uint32_t forty = 40;
    std::memcpy(larger.data() + 2440, &forty, 4);
    for (int i = 0; i < 40; ++i) {
        const std::uint16_t v = static_cast<std::uint16_t>(0x1100 + i);
        std::memcpy(larger.data() + 2444 + 2 * i, &v, 2);
    }
    const std::string path = folder_.dir().file("large.ucp");
    // Calls the library's write entry directly, so the larger buffer is written without going
    // through the 2448-byte record.
    auto write = reinterpret_cast<KVQvrAoyagaraFn>(
        reinterpret_cast<void*>(GetProcAddress(GetModuleHandleA("RD0ADF36.DLL"), "KVQvrAoyagara")));
    ASSERT_EQ(0, write(larger.data(), path.c_str()));

    // The guard bytes right after the record are filled with 0xCD; any change to them would show a
    // write past the record's end.
    struct Guarded {
        Record record;
        std::uint8_t guard[256];
    } g;
    std::memset(&g, 0xCD, sizeof g);
    ASSERT_EQ(0, c().readSettingsFile(path.c_str(), &g.record));
    for (std::uint8_t b : g.guard) ASSERT_EQ(0xCD, b);
    // Of the 40 values in the file, only the two that fit are kept, along with a count of 2.
    EXPECT_EQ(2u, g.record.libraryValueCount);
    EXPECT_EQ(0x1100, g.record.libraryValues[0]);
    EXPECT_EQ(0x1101, g.record.libraryValues[1]);
    EXPECT_STREQ("sRGB EX/0/", g.record.openingText);
}

}  // namespace
}  // namespace converter::test
