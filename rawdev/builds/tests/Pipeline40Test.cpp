// The 4.0 builds' development variants in-process, with each build's record:
// band layout, the crop/resize switch, the composed stage 16 tables, the
// code-table lookup, the chroma choice, the alternative demosaic and stage 15.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "AllocationCounter.h"
#include "AltDemosaicReference.h"
#include "AltDemosaicStage.h"
#include "BandedPlane16.h"
#include "BuildConfig.h"
#include "ColourSupport.h"
#include "CropResizeStage.h"
#include "BlockLayout.h"
#include "Develop40.h"
#include "DevelopDrivers.h"
#include "DevelopSample.h"
#include "DynamicRangeStage.h"
#include "ImageInfo.h"
#include "LibraryState.h"
#include "ParamBlock.h"
#include "PipelineContext.h"
#include "PlaneInfo.h"
#include "RawFileHandle.h"
#include "RawImportStage.h"

namespace {

using namespace rawdev;

// The session's block size for the test's life.
class SessionBlock {
public:
    // Saves the library-wide block size before overwriting it, so the destructor can put it back.
    // Each test sets this value to the length of the parameter block it builds, and later tests
    // still see the earlier value.
    explicit SessionBlock(std::uint32_t size) : saved_(libraryState().blockSize) { libraryState().blockSize = size; }
    ~SessionBlock() { libraryState().blockSize = saved_; }

private:
    // The block size that was in force when the object was made; the destructor writes it back.
    std::uint32_t saved_;
};

// Checks that setupBands cuts the crop's rows into bands and fills every band record. It compares
// each record field by field with a hand-worked layout, and also checks the bound that no band
// window runs past the expanded plane.
TEST(Pipeline40, BandLayoutKeepsEveryBandInsideThePlane) {
    ASSERT_EQ(Release::V40, buildConfig().stages);
    // One band's expected record: the first row of its window, the overlap rows above, its own
    // rows and the overlap rows below, then where its rows land in the output and how many there
    // are.
    struct Band {
        std::uint32_t firstRow, upper, rows, lower, outputFirst, outputRows;
    };
    const struct Case {
        const char* name;
        std::uint32_t height, cropTop, cropHeight, outputHeight, overlap;
        std::uint8_t bands;
        Result result;
        std::vector<Band> expected;
    } cases[] = {
        // 48 expanded rows in four bands of 12; the third band's overlap is cut
        // at the limit, the last ends there.
        {"whole picture", 24, 0, 48, 48, 20, 4, kOk,
         {{0, 0, 12, 20, 0, 12}, {0, 12, 12, 20, 12, 12}, {4, 20, 12, 12, 24, 12}, {16, 20, 12, 0, 36, 12}}},
        // The first window starts at row 0 whatever the crop top; an odd
        // window gets one row more; the last band takes the output remainder.
        {"cropped", 24, 8, 33, 25, 20, 3, kOk,
         {{0, 8, 11, 21, 0, 8}, {0, 19, 11, 18, 8, 8}, {8, 22, 11, 7, 16, 9}}},
        // A crop reaching past the plane: its bands end at the plane's end.
        {"crop past the plane", 8, 10, 20, 20, 4, 2, kOk, {{0, 10, 6, 0, 0, 10}, {12, 4, 0, 0, 10, 10}}},
        {"no crop rows", 24, 0, 0, 48, 20, 4, kFailure, {}},
        {"more bands than rows", 24, 0, 3, 3, 20, 4, kFailure, {}},
    };
    // Each case builds a fresh plane, so no case's records can carry over into the next.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        DevelopSize size{};
        // Only height and the crop's vertical span vary between cases. The width fields are fixed
        // at 64, 60 and 30, so every record's width fields can be checked against those constants.
        size.width = 64, size.height = c.height, size.cropTop = c.cropTop, size.cropHeight = c.cropHeight;
        size.cropWidth = 60, size.outputWidth = 30, size.outputHeight = c.outputHeight;
        BandedPlane16 plane;
        // Before any setup the row ratio is 1.0, so the ratio check after setup shows that
        // setupBands recomputed it.
        EXPECT_EQ(1.0, plane.rowRatio());
        // Both refusals come from setupBands itself: a crop of 0 rows, and 4 bands for a 3-row
        // crop.
        ASSERT_EQ(c.result, plane.setupBands(&size, c.bands, c.overlap));
        if (c.result != kOk) continue;
        // The ratio is output rows over crop rows, e.g. 25 / 33 in the "cropped" case and 48 / 48
        // = 1 in the whole-picture case.
        EXPECT_DOUBLE_EQ(double(c.outputHeight) / c.cropHeight, plane.rowRatio());
        for (unsigned b = 0; b < c.bands; ++b) {
            SCOPED_TRACE("band " + std::to_string(b));
            const BandRecord* r = plane.record(b);
            const Band& e = c.expected[b];
            EXPECT_EQ(e.firstRow, r->firstRow);
            EXPECT_EQ(e.upper, r->upperRows);
            EXPECT_EQ(e.rows, r->bandRows);
            EXPECT_EQ(e.lower, r->lowerRows);
            EXPECT_EQ(e.outputFirst, r->outputFirstRow);
            EXPECT_EQ(e.outputRows, r->outputRows);
            // A window may reach twice the plane height but not past it. In the whole-picture
            // case, band 2 gives 4 + 20 + 12 + 12 = 48 = 2 x 24, and band 3 gives 16 + 20 + 12 + 0
            // = 48 as well.
            EXPECT_LE(std::uint64_t(r->firstRow) + r->upperRows + r->bandRows + r->lowerRows, 2ull * c.height);
            EXPECT_EQ(64u, r->width);
            EXPECT_EQ(60u, r->cropWidth);
            EXPECT_EQ(30u, r->outputWidth);
        }
    }
}

// Checks CropResizeStage's two switches. The crop mode chooses the crop, and the resize byte
// (bandRowMode) chooses between resampling to the output size and keeping the 12 x 8 crop. A value
// of 2 in either switch is accepted by setup but refused by run.
TEST(Pipeline40, CropThenTheResizeByteDecides) {
    const struct Case {
        std::uint8_t cropMode, resize;
        std::uint32_t outputWidth, outputHeight;
        Result result;
        std::uint32_t width, height;
    } cases[] = {
        {0, 1, 6, 4, kOk, 6, 4},     // resized
        {0, 0, 6, 4, kOk, 12, 8},    // the crop at its own size, whatever the target
        {0, 1, 12, 8, kOk, 12, 8},   // resampled to the size it has
        {1, 0, 6, 4, kOk, 12, 8},    // the filter crop, two samples inside the picture
        {0, 2, 6, 4, kBadArgument, 0, 0},
        {2, 1, 6, 4, kBadArgument, 0, 0},
    };
    for (const Case& c : cases) {
        // The trace label packs both switches into one number, e.g. 21 for crop mode 2 with resize
        // byte 1.
        SCOPED_TRACE(int(c.cropMode) * 10 + c.resize);
        DevelopSize r{};
        // A 12 x 8 crop at (2, 2) lies fully inside the 16 x 12 input, with two samples of margin
        // on every side.
        r.cropLeft = 2, r.cropTop = 2, r.cropWidth = 12, r.cropHeight = 8;
        r.outputWidth = c.outputWidth, r.outputHeight = c.outputHeight;
        r.cropMode = c.cropMode, r.bandRowMode = c.resize;
        // The filter has unit divisors and a single non-zero tap. Because the input is flat, the
        // centre sample must keep its input value whichever path the stage takes.
        r.phaseDenominator = 1, r.filterDivisor = 1, r.filter[8] = 1;
        CropResizeStage stage;
        // Setup succeeds even for the out-of-range switch values; the kBadArgument cases only fail
        // at run, which is why run's result is what each case compares.
        ASSERT_EQ(kOk, stage.setup(&r));
        stage.setImage(stagetest::makeFlatColour(16, 12, kKindRgb, 1000, 2000, 3000));
        EXPECT_EQ(c.result, stage.run());
        // The output is taken over before the failure check, so a failing case also releases
        // whatever the stage still holds.
        std::unique_ptr<ImageBuffer> out(stage.takeImage());
        if (c.result != kOk) continue;
        ASSERT_TRUE(out);
        EXPECT_EQ(c.width, out->width());
        EXPECT_EQ(c.height, out->height());
        // The second channel was filled with 2000, so its centre sample must still be 2000 after
        // cropping or resampling.
        EXPECT_EQ(2000, stagetest::sampleAt(out.get(), 1, out->height() / 2, out->width() / 2));
    }
}

// A table of `count` elements of `type`, element i = value(i).
struct Table {
    // The elements' raw bytes, count times the element width; an empty vector gives a descriptor
    // with null data.
    std::vector<std::uint8_t> bytes;
    // Builds the descriptor expandTypedTable takes: the type, a pointer to the bytes, and their
    // length in bytes rather than in elements.
    TableDescriptor descriptor() const {
        return {type, bytes.empty() ? nullptr : bytes.data(), static_cast<std::uint32_t>(bytes.size())};
    }
    // The type code passed to tableElementBytes and, for the values table, the type the dense
    // result must carry.
    std::uint32_t type;
};

// Builds a test table: each element's width comes from tableElementBytes, and element i holds
// value(i) cut to that width.
template <class F>
Table table(std::uint32_t type, std::uint32_t count, F value) {
    Table t{{}, type};
    // Type codes for which tableElementBytes gives 0 still get 2-byte elements. This lets the "no
    // table type" and "no value type" cases hand over real data, so only the type itself can cause
    // the refusal.
    const unsigned e = tableElementBytes(type) ? tableElementBytes(type) : 2;
    t.bytes.resize(std::size_t(count) * e);
    for (std::uint32_t i = 0; i < count; ++i) {
        const std::uint32_t v = static_cast<std::uint32_t>(value(i));
        // memcpy copies the first e bytes of the 32-bit value, which on a little-endian host are
        // its low bytes. For example, 0xFFFF in a 2-byte element stays 0xFFFF, and 0xFF in a
        // 1-byte element stays 0xFF.
        std::memcpy(&t.bytes[std::size_t(i) * e], &v, e);  // little-endian host
    }
    return t;
}

// Checks expandTypedTable, which composes an index table and a values table into a dense table of
// the values' type. The tests read entry i as values[index[i]]. For example, with a reversed
// 16-bit index and identity values, entry 0 reads values[65535] = 65535. Index entries outside the
// values leave the entry at 0.
TEST(Pipeline40, ComposedTablesLookValuesUpThroughTheIndex) {
    auto identity = [](std::uint32_t i) { return i; };
    auto reversed = [](std::uint32_t i) { return 65535 - i; };
    const struct Case {
        const char* name;
        Table index, values;
        Result result;
        std::uint32_t entries;
        std::vector<std::pair<std::uint32_t, std::uint32_t>> spots;  // entry, value
    } cases[] = {
        {"16-bit index, 16-bit values", table(3, 65536, reversed), table(3, 65536, identity), kOk, 65536,
         {{0, 65535}, {1, 65534}, {65535, 0}}},
        {"8-bit index, 8-bit values", table(1, 256, reversed), table(1, 256, identity), kOk, 256,
         {{0, 255}, {255, 0}}},
        {"signed index out of range stays 0", table(8, 65536, [](std::uint32_t i) { return i == 5 ? 0xFFFF : i & 0x7FFF; }),
         table(3, 65536, identity), kOk, 65536, {{5, 0}, {6, 6}}},
        {"negative 8-bit index stays 0", table(6, 256, [](std::uint32_t i) { return i == 3 ? 0xFF : i % 100; }),
         table(6, 256, [](std::uint32_t i) { return i % 100 + 1; }), kOk, 256, {{3, 0}, {4, 5}}},
        {"32-bit index, one value", table(4, 256, [](std::uint32_t) { return 0; }), table(9, 1, [](std::uint32_t) { return 77; }),
         kOk, 0, {}},
        {"32-bit index, 16-bit value", table(9, 65536, [](std::uint32_t) { return 0; }), table(3, 1, [](std::uint32_t) { return 77; }),
         kOk, 65536, {{0, 77}, {65535, 77}}},
        {"last index out of range", table(3, 65536, [](std::uint32_t i) { return i == 65535 ? 65535 : i; }),
         table(3, 65535, identity), kFailure, 0, {}},
        {"index table shorter than the dense one", table(3, 100, identity), table(3, 65536, identity), kFailure, 0, {}},
        {"16-bit index, 256 values", table(3, 65536, identity), table(1, 256, identity), kFailure, 0, {}},
        {"8-bit index, 255 values", table(1, 256, identity), table(1, 255, identity), kFailure, 0, {}},
        {"no table type", table(2, 256, identity), table(1, 256, identity), kFailure, 0, {}},
        {"no value type", table(1, 256, identity), table(5, 256, identity), kFailure, 0, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The allocation scope spans each case, so a refused composition can be shown to have
        // freed everything it allocated.
        testkit::AllocationScope scope;
        TableDescriptor dense{};
        ASSERT_EQ(c.result, expandTypedTable(c.index.descriptor(), c.values.descriptor(), &dense));
        if (c.result != kOk) {
            EXPECT_EQ(0, scope.leaked());
            continue;
        }
        EXPECT_EQ(c.values.type, dense.type);
        // The dense table's entry count: 65536 for a 16-bit index, 256 for an 8-bit one, and 0 in
        // the case whose index is 32-bit and whose values table has a single value.
        EXPECT_EQ(c.entries, tagValueCount(&dense));
        for (const auto& s : c.spots) EXPECT_EQ(s.second, typedEntry16(dense, s.first)) << s.first;
        // On success the caller owns the dense table's bytes; the test frees them with delete[]
        // after reading its spots.
        delete[] static_cast<const std::uint8_t*>(dense.data);
    }
}

// Drives buildChannelLinearizeTables with a generated development block and a minimal image
// information buffer. It first checks a successful composition, whose offset is the level word
// shifted left by 6. It then corrupts the build's index-table record, clears the level flag, or
// fails an allocation, and requires that each refusal leaves no table data and leaks nothing.
TEST(Pipeline40, ComposedTablesAreOnlyThoseStage16CanUse) {
    if (buildConfig().indexTableRecord == 0) GTEST_SKIP() << "the build has no per-camera index table";
    devsample::SampleOptions o;
    o.build = buildConfig().libraryName;
    paramgen::Block block = devsample::developBlock(o);
    SessionBlock session(static_cast<std::uint32_t>(block.bytes.size()));
    std::vector<std::uint8_t> info(kImageInfoFixedSize, 0);
    // The presence flag and the value of plane info 1's 0x4100 field. Both live inside the zeroed
    // image information, so only these two bytes and the word are set.
    const std::uint32_t levelFlag = info::kPlaneInfo1 + planeinfo::kHas0x4100;
    const std::uint32_t levelWord = info::kPlaneInfo1 + planeinfo::kValue0x4100;
    info[levelFlag] = 1;
    // Level 3 makes every composed table's offset 3 << 6 = 192.
    const std::uint32_t level = 3;
    std::memcpy(&info[levelWord], &level, 4);
    DevelopRecord record{};
    record.toneMode = kToneFromList;
    const std::uint32_t toneIndex = 0;
    record.tone = &toneIndex;

    {
        PipelineContext context;
        ASSERT_EQ(kOk, buildChannelLinearizeTables(context, block.bytes.data(), info.data(), &record));
        for (const LookupTable& t : context.toneTables().table) {
            EXPECT_EQ(level << 6, t.offset);
            EXPECT_EQ(131072u, t.table.size);  // the dense table's own count
            // The sample block's composition maps entry 40000 to 40000.
            EXPECT_EQ(40000, typedEntry16(t.table, 40000));
        }
    }
    // The index table record is three 32-bit words: type at +0, offset at +4, byte count at +8.
    // Each case rewrites all three.
    const std::uint32_t at = buildConfig().indexTableRecord;
    const std::uint32_t size = static_cast<std::uint32_t>(block.bytes.size());
    const struct Case {
        const char* name;
        std::uint32_t type, offset, bytes;
        bool flag;
        long failAllocation;
        Result result;
    } cases[] = {
        {"no level word", 3, size - 131072, 131072, false, 0, kFailure},
        {"index table past the block", 3, size - 131070, 131072, true, 0, kFailure},
        {"8-bit values give 256 entries", 1, size - 131072, 131072, true, 0, kFailure},
        {"second table not allocated", 3, size - 131072, 131072, true, 2, kNoMemory},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        paramgen::Block changed = block;
        changed.i32(at, static_cast<std::int32_t>(c.type)).i32(at + 4, static_cast<std::int32_t>(c.offset));
        changed.i32(at + 8, static_cast<std::int32_t>(c.bytes));
        // Switching the index table record to 8-bit values is not enough on its own, so the three
        // tone table records' type words are rewritten too.
        if (c.type == 1) {
            // The tone tables' values 8-bit: stage 16 would find 256 entries.
            for (std::uint32_t k = 0; k < 3; ++k) changed.i32(buildConfig().toneTables + 12 * k, 1);
        }
        // The same info buffer serves every case, so the level flag is set again each time: only
        // the first case clears it.
        info[levelFlag] = c.flag;
        testkit::AllocationScope scope;
        {
            PipelineContext context;
            // In the last case the second allocation inside the composition fails, which must give
            // kNoMemory rather than kFailure.
            testkit::InjectedFailure failure(c.failAllocation);
            EXPECT_EQ(c.result, buildChannelLinearizeTables(context, changed.bytes.data(), info.data(), &record));
            // Whatever the refusal, no tone table keeps data, so a half-built composition never
            // stays in the context.
            for (const LookupTable& t : context.toneTables().table) EXPECT_EQ(nullptr, t.table.data);
        }
        // The scope is checked after the context's block has ended, so anything the context's
        // destructor frees is not counted as leaked.
        EXPECT_EQ(0, scope.leaked());
    }
}

// The level word comes from the raw file: tag 0x4100 of plane set 1, read into
// the image information, is the offset of the composed tables (shifted by 6);
// without the tag there is no level word and no composition.
TEST(Pipeline40, ComposedTablesTakeTheLevelOfTheRawFilesTag0x4100) {
    // Builds a real raw file from the sample specification and runs it through openRawFile and
    // fillImageInfo. This shows that the level word comes from the file's tag and not from a
    // hand-filled buffer.
    if (buildConfig().indexTableRecord == 0) GTEST_SKIP() << "the build has no per-camera index table";
    devsample::SampleOptions o;
    o.build = buildConfig().libraryName;
    o.secondPlaneSet = false;
    paramgen::Block block = devsample::developBlock(o);
    SessionBlock session(static_cast<std::uint32_t>(block.bytes.size()));
    DevelopRecord record{};
    record.toneMode = kToneFromList;
    const std::uint32_t toneIndex = 0;
    record.tone = &toneIndex;

    for (const bool tagged : {true, false}) {
        SCOPED_TRACE(tagged ? "tag 0x4100 = 0x0105" : "no tag 0x4100");
        testkit::QvrSpec spec = devsample::rawSpec(o);
        // Tag 0x4100 is looked for in the first plane set's tags; the ASSERT after the loop
        // requires the sample specification to carry it.
        auto& tags = spec.planeSets.at(0).tags;
        bool found = false;
        for (auto it = tags.begin(); it != tags.end(); ++it)
            if (it->tag == 0x4100) {
                found = true;
                // The bytes 00 00 01 05 must yield 0x0105, as the final check expects. That is,
                // the tag's value is taken most significant byte first.
                if (tagged) it->data = {0x00, 0x00, 0x01, 0x05};
                else tags.erase(it);
                break;
            }
        ASSERT_TRUE(found);
        std::vector<std::uint8_t> file = testkit::QvrBuilder(spec).bytes();
        QvrHandle handle{};
        handle.kind = kQvrSourceMemory;
        handle.size = static_cast<std::int32_t>(file.size());
        ASSERT_EQ(kOk, openRawFile(file.data(), &handle));
        // 65536 bytes beyond the fixed part are reserved, and that same count is passed to
        // fillImageInfo as the room it may use.
        std::vector<std::uint8_t> info(kImageInfoFixedSize + 65536, 0);
        const Result filled = fillImageInfo(&handle, info.data(), true, 65536);
        // The file is closed before the fill's result is checked, so a failed fill still releases
        // the handle.
        closeRawFile(&handle);
        ASSERT_EQ(kOk, filled);

        PipelineContext context;
        const Result r = buildChannelLinearizeTables(context, block.bytes.data(), info.data(), &record);
        // Without the tag the image information has no level word, and the composition is refused
        // as a whole.
        if (!tagged) {
            EXPECT_EQ(kFailure, r);
            continue;
        }
        ASSERT_EQ(kOk, r);
        // The expected offset is 0x0105 << 6 = 0x4140 for each channel's table.
        for (const LookupTable& t : context.toneTables().table) EXPECT_EQ(0x0105u << 6, t.offset);
    }
}

// Checks selectTableByCode's lookup of a code among the build's 32 code table records, each 144
// bytes long. Codes are written into records 22 to 31. The expected output is worked from the
// white-balance values: for code 256 (record 1), out[1] = 2 x 100 + 1 + 1 + 4 = 206.
TEST(Pipeline40, CodeTablesAmongThirtyTwoRecords) {
    const BuildConfig& c = buildConfig();
    ASSERT_EQ(32u, c.codeTableCount);
    std::vector<std::uint8_t> block(c.paramBlockSize, 0);
    SessionBlock session(c.paramBlockSize);
    const std::uint32_t codes[] = {256, 512, 768, 769, 770, 1024, 3840, 3841, 3842, 1280};
    // Only records 22 to 31 get codes, in the order of the codes array; the other 22 keep code 0.
    for (std::uint32_t i = 0; i < 10; ++i) std::memcpy(&block[c.codeTables + 144 * (i + 22)], &codes[i], 4);
    // Every white-balance record present, value k of record r = 100 r + k.
    PlaneInfo plane;
    plane.clear();
    using namespace planeinfo;
    // Every presence flag from 0x1800 to 0x2ff0 is set, so no record is skipped for being absent.
    for (unsigned p = kHas0x1800; p <= kHas0x2ff0; ++p) plane.bytes[p] = 1;
    plane.setU16(kValue0x1800, 7);
    auto fill = [&](unsigned field, unsigned r) {
        // The values are 100 r + k + 1, so each record's values differ from every other record's,
        // and from the zeroed default, in every position.
        for (unsigned k = 0; k < 8; ++k) plane.setU16(field + 2 * k, static_cast<std::uint16_t>(100 * r + k + 1));
    };
    for (unsigned r = 0; r < 7; ++r) fill(kWhiteBalance + 16 * r, r);
    fill(kRecords0x2f00, 10);
    fill(kRecords0x2f00 + 16, 11);
    fill(kRecords0x2f00 + 32, 12);
    fill(kRecord0x2ff0, 20);
    const struct {
        std::uint32_t code;
        Result result;
        unsigned record;
    } cases[] = {
        {256, kOk, 1}, {512, kOk, 2}, {768, kOk, 3}, {769, kOk, 4}, {770, kOk, 5}, {1024, kOk, 6},
        {3840, kOk, 10}, {3841, kOk, 11}, {3842, kOk, 0},  // no list of its own
        {1280, kOk, 0},                                    // the default list
        {0x80000000u, kOk, 20}, {4096, kFailure, 0},       // in no record
    };
    // Code 4096 is in no record and fails. 0x80000000 is not among the written codes, yet resolves
    // to the 0x2ff0 record (record 20).
    for (const auto& t : cases) {
        SCOPED_TRACE(t.code);
        std::uint16_t out[5] = {};
        ASSERT_EQ(t.result, selectTableByCode(block.data(), &plane, t.code, out));
        if (t.result != kOk) continue;
        // The first output word is 14 for every accepted code, whichever record supplied the rest.
        EXPECT_EQ(14, out[0]);
        for (unsigned k = 1; k <= 4; ++k) EXPECT_EQ(2 * (100 * t.record) + k + k + 4, out[k]) << k;
    }
    // 3841 shares 3840's enable flag.
    plane.bytes[kHas0x2f00] = 0;
    std::uint16_t out[5];
    // With the 0x2f00 flag cleared, code 3841 fails instead of giving record 11.
    EXPECT_EQ(kFailure, selectTableByCode(block.data(), &plane, 3841, out));
}

// Checks setChromaParams' choice of chroma record. The colour mode's block holds an exposure
// threshold and two halves of ISO-keyed 28-byte records. The exposure time picks the half, and the
// ISO speed picks the record with that key, or else a record keyed 0. The chosen record's table
// words must point the gain table at the block's extra 65536 bytes.
TEST(Pipeline40, ChromaByExposureHalfAndIsoSpeed) {
    if (buildConfig().development != Release::V40) GTEST_SKIP() << "the build chooses chroma as the engine does";
    const BuildConfig& c = buildConfig();
    // The block is 65536 bytes longer than the build's parameter block, and that tail is the table
    // area every record points at.
    std::vector<std::uint8_t> block(c.paramBlockSize + 65536, 0);
    SessionBlock session(static_cast<std::uint32_t>(block.size()));
    auto put32 = [&](std::uint32_t at, std::uint32_t v) { std::memcpy(&block[at], &v, 4); };
    auto put16 = [&](std::uint32_t at, std::uint16_t v) { std::memcpy(&block[at], &v, 2); };
    // Two colour modes; mode 1's block: threshold 1/30 s, records keyed 100,
    // 400, 0, ... in each half, their gain table in the table area.
    put16(c.colourModes, 2);
    // The colour index selects a block; index 1 is one stride past the first.
    const std::uint32_t b = c.chromaBlocks + c.chromaBlockStride;
    put32(b, 30), put32(b + 4, 1);
    const std::uint32_t n = c.isoEntries;
    for (std::uint32_t h = 0; h < 2; ++h)
        for (std::uint32_t k = 0; k < n; ++k) {
            // Records sit 28 bytes apart after the 8-byte threshold, half h's record k at 8 + 28
            // (n h + k). For example, with h = 1 and k = 2 that is 8 + 28 (n + 2).
            const std::uint32_t r = b + 8 + 28 * (n * h + k);
            put16(r, k == 0 ? 100 : k == 1 ? 400 : 0);
            // Each record's words at +16, +20 and +24 give 1, the table's offset (the block's
            // tail) and its length of 65536. The test expects these to become the context's table
            // pointer.
            put32(r + 16, 1), put32(r + 20, c.paramBlockSize), put32(r + 24, 65536);
        }
    std::vector<std::uint8_t> info(kImageInfoFixedSize, 0);
    const struct {
        std::uint16_t iso;
        std::uint32_t exposure[2];
        std::uint32_t colourIndex;
        Result result;
        std::uint32_t half, record;
    } cases[] = {
        {400, {1, 60}, 1, kOk, 0, 1},   // shorter than the threshold: the first half
        {400, {1, 10}, 1, kOk, 1, 1},   // longer: the second
        {200, {1, 10}, 1, kOk, 1, 2},   // no key: the record keyed 0
        {400, {1, 60}, 2, kFailure, 0, 0},  // past the count
    };
    for (const auto& t : cases) {
        SCOPED_TRACE(t.iso);
        // ISO speed and exposure are rewritten in the shared info buffer before each case.
        std::memcpy(&info[info::kIsoSpeed], &t.iso, 2);
        std::memcpy(&info[info::kExposureTime], t.exposure, 8);
        DevelopRecord record{};
        record.colourMode = 1;
        record.colourIndex = &t.colourIndex;
        PipelineContext context;
        ASSERT_EQ(t.result, context.setChromaParams(block.data(), info.data(), &record));
        if (t.result != kOk) continue;
        // The expected record follows the same 28-byte arithmetic. ISO 200 has no key in half 1,
        // so record 2 (the first keyed 0) is chosen.
        const auto* want = block.data() + b + 8 + 28 * (n * t.half + t.record);
        EXPECT_EQ(static_cast<const void*>(want), static_cast<const void*>(context.chromaParams().entry));
        EXPECT_EQ(block.data() + c.paramBlockSize, context.chromaParams().table.data);
    }
    // With no record keyed 0 in the half the choice fails.
    for (std::uint32_t k = 2; k < n; ++k) put16(b + 8 + 28 * (n + k), 800);
    // An exposure of 1/10 s is longer than the threshold, so the second half, now without a record
    // keyed 0, is the one searched.
    std::memcpy(&info[info::kExposureTime], std::vector<std::uint32_t>{1, 10}.data(), 8);
    const std::uint16_t iso = 200;
    std::memcpy(&info[info::kIsoSpeed], &iso, 2);
    DevelopRecord record{};
    record.colourMode = 1;
    const std::uint32_t one = 1;
    record.colourIndex = &one;
    PipelineContext context;
    EXPECT_EQ(kFailure, context.setChromaParams(block.data(), info.data(), &record));
}

// Each build's alternative demosaic against the plain reference of its own
// variant: the 4.0 diagonal fill walks the green plane's rows one at a time
// (seen in the last row of an odd height), and RD0ADDA5 takes the +45 set
// when the image has no angle records.
TEST(Pipeline40, AlternativeDemosaicFollowsTheBuildsVariant) {
    // Per build: which green walk its reference uses, and which of the entry's sets it takes when
    // no angle records are given.
    const struct Expected {
        const char* build;
        altref::GreenWalk walk;
        unsigned setWithoutRecords;
    } builds[] = {
        {"RD0ADED1", altref::GreenWalk::EachRow, 0},
        {"RD0ADDA5", altref::GreenWalk::EachRow, 1},
    };
    const Expected* x = nullptr;
    for (const Expected& b : builds)
        if (std::string(b.build) == buildConfig().libraryName) x = &b;
    // Only builds listed here are checked; any other build is skipped as having no alternative
    // demosaic.
    if (!x) GTEST_SKIP() << "the build has no alternative demosaic";

    // Sets 1 and 2 get values that differ from the plain entry's set 0 and from each other. This
    // way a wrong set choice changes the output the reference predicts.
    AltDemosaicEntry e = altref::plainEntry();
    // Three different sets, so that the chosen one shows.
    for (int i = 0; i < 4; ++i) {
        e.t[1][i] = static_cast<std::int16_t>(-50 * i);
        e.w[1][i] = static_cast<std::uint16_t>(i);
        e.d[1][i] = static_cast<std::int16_t>(10 * i);
        e.h[1][i] = static_cast<std::uint16_t>(3 - i);
        e.t[2][i] = static_cast<std::int16_t>(100 * i);
        e.d[2][i] = static_cast<std::int16_t>(-20 * i);
    }
    using Angle = AltDemosaicParams::Angle;
    // The first record is the same in both arrays. Only the second record's first field (1) and
    // its -45 angle differ, and that difference alone must move the choice to set 2.
    const Angle none[4] = {{0, 45, {}}, {0, 0, {}}, {0, 0, {}}, {0, 0, {}}};
    const Angle minus45[4] = {{0, 45, {}}, {1, -45, {}}, {0, 0, {}}, {0, 0, {}}};
    const struct Case {
        const char* name;
        const Angle* angles;
        unsigned set;
    } cases[] = {
        {"no angle records", nullptr, x->setWithoutRecords},
        {"records, none flagged", none, 0},
        {"-45 flagged", minus45, 2},
    };
    for (const Case& c : cases)
        for (int H : {13, 14}) {
            SCOPED_TRACE(::testing::Message() << c.name << ", height " << H);
            stagetest::Grid m = testkit::randomGrid(40, H, 11 + H, 0, 4000);
            for (int r = 0; r < H; ++r)
                for (int col = 0; col < 40; ++col) m[r][col] += (col < 20 ? 20000 : 40000) + 300 * r;
            stagetest::ImageHolder out;
            ASSERT_EQ(kOk, altref::runStage(e, c.angles, m, out));
            // The reference is told the set the case expects, not the one the stage chose; any
            // mismatch in set or walk shows as a plane difference.
            const altref::RefOut ref = altref::Ref(e, c.set, m, x->walk).run();
            EXPECT_EQ(ref.Y, altref::planeGrid(out.get(), 0));
            EXPECT_EQ(ref.Cr, altref::planeGrid(out.get(), 1));
            EXPECT_EQ(ref.Cb, altref::planeGrid(out.get(), 2));
        }
    // The engine's walk differs from the build's where the test looks.
    stagetest::Grid m = testkit::randomGrid(40, 13, 24, 0, 4000);
    // This confirms that the two walks give different Y planes on a 13-row grid. Without it,
    // matching EachRow above would not show that the walk was checked.
    EXPECT_NE(altref::Ref(e, 0, m, altref::GreenWalk::RowPairs).run().Y,
              altref::Ref(e, 0, m, altref::GreenWalk::EachRow).run().Y);
}

// Checks selectSharpenParams for builds whose sharpness blocks have two halves. The mode, the flag
// byte read from kDistortionSkip, the exposure against a 1/30 s threshold, and the ISO speed
// choose the block, the half and the 488-byte entry.
TEST(Pipeline40, SharpnessBlockByModeIdentityFlagExposureAndIsoSpeed) {
    const BuildConfig& c = buildConfig();
    // Per build: block 0's two halves and exposure words, and the block size.
    const struct Layout {
        const char* build;
        std::uint32_t shortHalf, longHalf, threshold, blockBytes;
    } layouts[] = {
        {"RD0ADED1", 6428, 7892, 9356, 2936},
        {"RD0ADED2", 6288, 7752, 9216, 2936},
        {"RD0ADF35", 6288, 7264, 8240, 1960},
    };
    const Layout* L = nullptr;
    for (const Layout& l : layouts)
        if (std::string(l.build) == c.libraryName) L = &l;
    if (!L) GTEST_SKIP() << "the build's sharpness blocks have no halves";
    std::vector<std::uint8_t> block(c.paramBlockSize, 0);
    SessionBlock session(static_cast<std::uint32_t>(block.size()));
    auto put32 = [&](std::uint32_t at, std::uint32_t v) { std::memcpy(&block[at], &v, 4); };
    auto put16 = [&](std::uint32_t at, std::uint16_t v) { std::memcpy(&block[at], &v, 2); };
    put16(c.sharpness, 2);
    // Every block: threshold 1/30 s; in each half the first entry keyed 100,
    // the others 0.
    for (std::uint32_t b = 0; b < 4; ++b) {
        // The four blocks sit blockBytes apart; every offset in the layout table is block 0's, to
        // which this stride is added.
        const std::uint32_t at = L->blockBytes * b;
        put32(L->threshold + at, 30), put32(L->threshold + at + 4, 1);
        // Only the first entry of each half gets key 100; the rest stay 0, which is what the ISO
        // 200 case falls back to.
        put16(L->shortHalf + at, 100), put16(L->longHalf + at, 100);
    }
    std::vector<std::uint8_t> info(kImageInfoFixedSize, 0);
    const struct {
        std::uint32_t mode;
        std::uint8_t identity;
        std::uint32_t exposure[2];
        std::uint16_t iso;
        std::uint32_t blockIndex;
        bool longHalf;
        std::uint32_t entry;
    } cases[] = {
        {0, 1, {1, 60}, 100, 0, false, 0},  // identity flag set: block 2 x mode
        {0, 0, {1, 60}, 100, 1, false, 0},  // clear: the next block
        {1, 0, {1, 10}, 100, 3, true, 0},   // longer than the threshold: the second half
        {1, 1, {1, 10}, 200, 2, true, 1},   // no key: the first entry keyed 0
    };
    for (const auto& t : cases) {
        SCOPED_TRACE(std::to_string(t.mode) + "/" + std::to_string(t.identity) + "/" + std::to_string(t.iso));
        // The identity byte picks between block 2 x mode (set) and 2 x mode + 1 (clear). For
        // example, mode 1 with the flag clear gives block 3.
        info[info::kDistortionSkip] = t.identity;
        std::memcpy(&info[info::kIsoSpeed], &t.iso, 2);
        std::memcpy(&info[info::kExposureTime], t.exposure, 8);
        DevelopRecord record{};
        record.sharpnessMode = 1;
        record.sharpnessIndex = &t.mode;
        PipelineContext context;
        ASSERT_EQ(kOk, context.selectSharpenParams(block.data(), info.data(), &record));
        // Example: mode 1, flag set, ISO 200 gives longHalf + blockBytes x 2 + 488 x 1.
        const std::uint32_t want =
            (t.longHalf ? L->longHalf : L->shortHalf) + L->blockBytes * t.blockIndex + 488 * t.entry;
        EXPECT_EQ(static_cast<const void*>(block.data() + want), static_cast<const void*>(context.sharpenParams().entry));
    }
}

// Checks selectSharpenParams for builds whose sharpness blocks have one set of entries. Mode 1
// takes the index directly. Mode 0 looks the image's own 0x1100 value up among the modes'
// identifiers and fails when the image has none.
TEST(Pipeline40, SingleSharpnessBlocksNeedTheImagesOwnKey) {
    const BuildConfig& c = buildConfig();
    if (c.sharpnessBlocks == 0) GTEST_SKIP() << "the build's sharpness blocks have two halves";
    std::vector<std::uint8_t> block(c.paramBlockSize, 0);
    SessionBlock session(static_cast<std::uint32_t>(block.size()));
    auto put32 = [&](std::uint32_t at, std::uint32_t v) { std::memcpy(&block[at], &v, 4); };
    auto put16 = [&](std::uint32_t at, std::uint16_t v) { std::memcpy(&block[at], &v, 2); };
    // Two modes, identifiers 7 and 9; blocks of seven 484-byte entries from
    // 6,072, the first entry of each keyed 100, the others 0.
    put16(c.sharpness, 2);
    // The count is a 16-bit word at c.sharpness, and mode records of 36 bytes start 4 bytes after
    // it, each with its identifier at +32. Mode 0 is given 7 and mode 1 is given 9.
    put32(c.sharpness + 4 + 32, 7), put32(c.sharpness + 4 + 36 + 32, 9);
    // The blocks are 3388 bytes apart, i.e. seven 484-byte entries, starting at 6072; only each
    // block's first entry gets key 100.
    for (std::uint32_t b = 0; b < 3; ++b) put16(6072 + 3388 * b, 100);
    std::vector<std::uint8_t> info(kImageInfoFixedSize, 0);
    const struct {
        std::int16_t mode;  // 0: by the image's key, 1: by index
        std::uint32_t value;
        std::uint8_t hasKey, identity;
        std::uint16_t iso;
        Result result;
        std::uint32_t blockIndex, entry;
    } cases[] = {
        {1, 0, 0, 1, 100, kOk, 0, 0},          // identity flag set: block = mode
        {1, 0, 0, 0, 100, kOk, 1, 0},          // clear: mode + 1
        {0, 9, 1, 0, 200, kOk, 2, 1},          // the image's key names mode 1; ISO 200: the entry keyed 0
        {0, 9, 0, 0, 100, kFailure, 0, 0},     // no key of its own: no camera-key fall-back
    };
    for (const auto& t : cases) {
        SCOPED_TRACE(std::to_string(t.mode) + "/" + std::to_string(t.identity) + "/" + std::to_string(t.iso));
        info[info::kDistortionSkip] = t.identity;
        // Each case sets both the presence flag and the value of the image's 0x1100 key, so the
        // key-less case differs from the key-9 case only in the flag.
        info[info::kPlaneInfo1 + planeinfo::kHas0x1100] = t.hasKey;
        std::memcpy(&info[info::kPlaneInfo1 + planeinfo::kValues0x1100], &t.value, 4);
        std::memcpy(&info[info::kIsoSpeed], &t.iso, 2);
        DevelopRecord record{};
        record.sharpnessMode = t.mode;
        record.sharpnessIndex = &t.value;
        PipelineContext context;
        // In the key-9 case, identifier 9 names mode 1 and the flag is clear, so block 1 + 1 = 2
        // is taken. ISO 200 then takes entry 1, the first keyed 0.
        ASSERT_EQ(t.result, context.selectSharpenParams(block.data(), info.data(), &record));
        if (t.result != kOk) continue;
        EXPECT_EQ(static_cast<const void*>(block.data() + 6072 + 3388 * t.blockIndex + 484 * t.entry),
                  static_cast<const void*>(context.sharpenParams().entry));
    }
}

// For a build without the alternative demosaic, a development block carrying the layout flag must
// still select the plain demosaic entry. Forcing the flag onto the context must make developColour
// fail before any AltDemosaicStage is built.
TEST(Pipeline40, ALayoutFlagWithoutTheAlternativeDemosaicFailsColourDevelopment) {
    if (buildConfig().altDemosaicEntries != 0) GTEST_SKIP() << "the build has the alternative demosaic";
    // The block's layout flag is never taken ...
    devsample::SampleOptions o;
    o.build = buildConfig().libraryName;
    o.altDemosaic = true;
    const std::vector<std::uint8_t> block = devsample::developBlock(o).bytes;
    SessionBlock session(static_cast<std::uint32_t>(block.size()));
    std::vector<std::uint8_t> info(kImageInfoFixedSize, 0);
    const std::uint16_t iso = 100;
    std::memcpy(&info[info::kIsoSpeed], &iso, 2);
    DevelopRecord record{};
    PipelineContext context;
    // The ISO speed of 100 is set in info so that the plain entry lookup has a key to match.
    ASSERT_EQ(kOk, context.setDemosaicParams(block.data(), info.data(), &record));
    EXPECT_EQ(0u, context.altDemosaic());
    ASSERT_NE(nullptr, context.demosaicEntry());
    // ... and a context holding it refuses the colour development without
    // making the stage.
    const long made = AltDemosaicStage::constructions();
    context.setAltDemosaic(1);
    EXPECT_EQ(kFailure, context.developColour(0));
    EXPECT_EQ(made, AltDemosaicStage::constructions());
}

// Checks DynamicRangeStage's record choice among the build's dynamic range records. A record whose
// key equals the ISO speed is preferred; otherwise a record keyed 0 is taken. When neither exists,
// setup fails and leaves no entry.
TEST(Pipeline40, StageFifteenRecordAmongTheBuildsRecords) {
    const BuildConfig& c = buildConfig();
    if (c.dynamicRangeRecords == 0) GTEST_SKIP() << "the build has no dynamic range";
    devsample::SampleOptions o;
    o.build = c.libraryName;
    std::vector<std::uint8_t> block = devsample::developBlock(o).bytes;
    SessionBlock session(static_cast<std::uint32_t>(block.size()));
    // The tables are edited in place inside the generated block, so the stage reads exactly the
    // keys each case writes.
    auto* tables = reinterpret_cast<DynamicRangeTables*>(block.data() + regionOffset(Region::DynamicRangeTables));
    const std::uint16_t userStep = 0;
    const struct {
        const char* name;
        std::uint16_t keys[3];  // the third lies behind a two-record table
        std::uint16_t iso;
        int chosen;  // -1: no record serves
    } cases[] = {
        {"first key", {100, 400, 800}, 100, 0},
        {"second key", {100, 400, 800}, 400, 1},
        {"neither: the last keyed 0", {0, 0, 800}, 200, static_cast<int>(c.dynamicRangeRecords) - 1},
        {"neither and none keyed 0", {100, 400, 800}, 800, c.dynamicRangeRecords > 2 ? 2 : -1},
    };
    for (const auto& t : cases) {
        SCOPED_TRACE(t.name);
        // Only the first three records' keys are rewritten. In a two-record build the third key
        // (800) is never seen, so ISO 800 fails there but picks record 2 when there are more
        // records.
        for (unsigned i = 0; i < 3; ++i) tables->entries[i].isoKey = t.keys[i];
        DynamicRangeParams p{};
        p.tables = tables;
        p.isoSpeed = t.iso;
        p.exposureNumerator = 1, p.exposureDenominator = 100;
        p.paramBlock = block.data();
        p.mode = 1;
        p.step = &userStep;
        DynamicRangeStage stage;
        const Result r = stage.setup(&p);
        if (t.chosen < 0) {
            EXPECT_EQ(kFailure, r);
            EXPECT_EQ(nullptr, stage.entry());
        } else {
            EXPECT_EQ(kOk, r);
            EXPECT_EQ(&tables->entries[t.chosen], stage.entry());
        }
    }
}

// Checks setRawImportParams' black levels for builds with black-level factors. A and C are the low
// levels less high13 x N1 / D and high24 x N2 / D; B and D are the high levels. Each level is
// stored as (level << 4) / 2.
TEST(Pipeline40, BlackLevelsLessTheBlocksShareOfTheHighLevels) {
    const BuildConfig& c = buildConfig();
    if (c.blackLevelFactors == 0) GTEST_SKIP() << "the build takes the engine's black levels";
    std::vector<std::uint8_t> block(c.paramBlockSize, 0);
    SessionBlock session(static_cast<std::uint32_t>(block.size()));
    // W1 and W3: high 100, low 256; W2 and W4: high 50, low 128 (12 bits), so
    // lo13 = 512, hi13 = 200, lo24 = 256, hi24 = 100.
    PlaneInfo plane{};
    plane.bytes[planeinfo::kHasBlackLevels] = 1;
    for (unsigned i = 0; i < 4; ++i)
        plane.setU32(planeinfo::kBlackLevels + 4 * i, i % 2 == 0 ? 0x00640100u : 0x00320080u);
    const struct {
        const char* name;
        std::uint16_t D;
        std::int16_t N1, N2;
        std::uint16_t levels[4];  // A, B, C, D: (level << 4) / 2
    } cases[] = {
        {"both subtracted, a negative factor adds", 100, 50, -100, {3296, 1600, 2848, 800}},
        {"the share reaches lo13: A is 0", 100, 600, 0, {0, 1600, 2048, 800}},
        {"truncated towards zero", 3, 1, -1, {3568, 1600, 2312, 800}},
        {"no divisor: nothing subtracted", 0, 50, 50, {4096, 1600, 2048, 800}},
    };
    for (const auto& t : cases) {
        SCOPED_TRACE(t.name);
        // The divisor sits at the factors' offset, with N1 at +4 and N2 at +16. For example, D =
        // 100 and N1 = 50 take 200 x 50 / 100 = 100 from lo13, so A = (512 - 100) x 8 = 3296.
        std::memcpy(&block[c.blackLevelFactors], &t.D, 2);
        std::memcpy(&block[c.blackLevelFactors + 4], &t.N1, 2);
        std::memcpy(&block[c.blackLevelFactors + 16], &t.N2, 2);
        DevelopSize size{};
        PipelineContext context;
        ASSERT_EQ(kOk, context.setRawImportParams(&plane, &size, block.data(), 1, c.rawBitDepth, 1));
        // In the truncated case, 200 x 1 / 3 = 66 and 100 x -1 / 3 = -33, so A = (512 - 66) x 8 =
        // 3568 and C = (256 + 33) x 8 = 2312.
        for (unsigned i = 0; i < 4; ++i) EXPECT_EQ(t.levels[i], context.rawImportParams().blackLevels[i]) << i;
    }
    DevelopSize size{};
    PipelineContext context;
    // Without a parameter block the black-level set-up is refused.
    EXPECT_EQ(kFailure, context.setRawImportParams(&plane, &size, nullptr, 1, c.rawBitDepth, 1));
}

// For builds with the alternative demosaic, a set flag word in the block makes setDemosaicParams
// choose it. The range flags then pick the strength class and the ISO speed picks the 268-byte
// entry within that class.
TEST(Pipeline40, AlternativeDemosaicClassByStrengthAndIsoSpeed) {
    const BuildConfig& c = buildConfig();
    if (c.altDemosaicFlag == 0) GTEST_SKIP() << "the build has no alternative demosaic";
    // Bytes of a strength class per build.
    const std::string name = c.libraryName;
    const std::uint32_t classBytes = name == "RD0ADDA5" ? 1876 : 804;
    // A class of 1876 bytes holds 7 entries and one of 804 bytes holds 3, at 268 bytes each.
    const std::uint32_t entries = classBytes / 268;
    std::vector<std::uint8_t> block(c.paramBlockSize, 0);
    SessionBlock session(static_cast<std::uint32_t>(block.size()));
    const std::uint16_t one = 1;
    std::memcpy(&block[c.altDemosaicFlag], &one, 2);
    // Every class: the last entry keyed 400, the one before it 0.
    for (std::uint32_t k = 0; k < 3; ++k) {
        const std::uint16_t key = 400, none = 100;
        // Keys are 100 for all but the last two entries, 0 for the one before last (left zeroed)
        // and 400 for the last, so ISO 200 falls to entries - 2.
        for (std::uint32_t e = 0; e + 2 < entries; ++e) std::memcpy(&block[c.altDemosaicEntries + classBytes * k + 268 * e], &none, 2);
        std::memcpy(&block[c.altDemosaicEntries + classBytes * k + 268 * (entries - 1)], &key, 2);
    }
    std::vector<std::uint8_t> info(kImageInfoFixedSize, 0);
    const struct {
        std::uint32_t flags;
        std::uint16_t iso;
        std::uint32_t strength, entry;
    } cases[] = {
        {0x00, 400, 0, entries - 1},
        {0x10, 400, 1, entries - 1},
        {0x21, 400, 2, entries - 1},
        {0x30, 200, 0, entries - 2},  // no key: the entry keyed 0
    };
    for (const auto& t : cases) {
        SCOPED_TRACE(t.flags);
        std::memcpy(&info[info::kIsoSpeed], &t.iso, 2);
        DevelopRecord record{};
        // Flags 0x00, 0x10 and 0x21 select classes 0, 1 and 2; 0x30 is expected to select class 0.
        record.rangeFlags = t.flags;
        PipelineContext context;
        ASSERT_EQ(kOk, context.setDemosaicParams(block.data(), info.data(), &record));
        EXPECT_EQ(1u, context.altDemosaic());
        const auto* want = block.data() + c.altDemosaicEntries + classBytes * t.strength + 268 * t.entry;
        EXPECT_EQ(static_cast<const void*>(want), static_cast<const void*>(context.altDemosaicEntry()));
    }
}

// In 4.0 development builds, asking the context to run the dynamic range stage is refused as a bad
// argument rather than run.
TEST(Pipeline40, StageFifteenIsABadArgument) {
    if (buildConfig().development != Release::V40) GTEST_SKIP() << "the build keeps the dynamic range";
    PipelineContext context;
    EXPECT_EQ(kBadArgument, context.runStage(kStageDynamicRange));
}

// --- the turned readout of stage 1 --------------------------------------------------

// A raw plane of w x h samples, sample (j, k) = 16 j + k + 1, read out by a
// stage set up for it; the stage keeps what the readout left.
struct Readout {
    // Fills a w x h raw plane with 16 j + k + 1, so every sample's source position can be read
    // back from its value. For example, raw (1, 4) holds 21.
    Readout(std::uint32_t w, std::uint32_t h, std::uint32_t type, std::uint8_t bits = 16) {
        auto* plane = new Plane16;
        EXPECT_EQ(kOk, plane->create(w, h));
        for (std::uint32_t j = 0; j < h; ++j)
            for (std::uint32_t k = 0; k < w; ++k) plane->row(j)[k] = static_cast<std::uint16_t>(16 * j + k + 1);
        stage.setImage(plane);
        RawImportParams p{};
        p.size = &size;
        p.bits = bits;
        p.width = w;
        p.height = h;
        p.patternCode = type;
        // The pattern type is set to the pattern code here, as run would; the readout then
        // rewrites it, and the tests read the rewritten value.
        p.patternType = type;  // as the stage's run sets it before the readout
        EXPECT_EQ(kOk, stage.setup(&p));
    }
    // Whatever image the stage still holds at the end is taken back and released, whether it is
    // the raw plane or the readout's result.
    ~Readout() { OwnedImage(stage.takeImage()); }
    Result run() { return stage.readRotated(); }
    std::vector<std::vector<std::uint16_t>> rows() const {
        std::vector<std::vector<std::uint16_t>> v;
        auto* image = static_cast<Plane16*>(stage.image());
        // With no image the result is empty; the refusal cases rely on this.
        for (std::uint32_t y = 0; image && y < image->height(); ++y)
            v.emplace_back(image->row(y), image->row(y) + image->width());
        return v;
    }
    DevelopSize size{};
    RawImportStage stage;
};

// Checks the turned readout on a 5 x 2 plane. Each output row pairs two raw columns across the raw
// rows, latest row first. With type 0, the first output row is raw (1,1), (1,0), (0,1), (0,0) =
// 18, 17, 2, 1.
TEST(Pipeline40, TurnedReadoutPairsColumnsIntoBackwardRows) {
    if (!buildConfig().rotatedReadout) GTEST_SKIP() << "the build reads its sensor row by row";
    using Rows = std::vector<std::vector<std::uint16_t>>;
    // Raw rows j = 0: 1 2 3 4 5, j = 1: 17 18 19 20 21.  Each row of the
    // result is a column pair, the raw rows backwards, the pair interleaved;
    // odd types pair the columns one further on and fill the last row's even
    // positions from two rows above.
    const struct {
        std::uint32_t type;
        Rows rows;
        std::uint32_t newType;
    } cases[] = {
        {0, {{18, 17, 2, 1}, {20, 19, 4, 3}, {0, 21, 0, 5}}, 0},
        {2, {{18, 17, 2, 1}, {20, 19, 4, 3}, {0, 21, 0, 5}}, 2},
        {1, {{19, 18, 3, 2}, {21, 20, 5, 4}, {19, 0, 3, 0}}, 1},
        {3, {{19, 18, 3, 2}, {21, 20, 5, 4}, {19, 0, 3, 0}}, 3},
    };
    for (const auto& t : cases) {
        SCOPED_TRACE(t.type);
        // Five columns give (5 + 1) / 2 = 3 output rows; the third pairs column 4 with nothing,
        // hence the zeros.
        Readout r(5, 2, t.type);
        ASSERT_EQ(kOk, r.run());
        EXPECT_EQ(t.rows, r.rows());
        EXPECT_EQ(t.newType, r.stage.params().patternType);
        // Whatever the type, the result is a mosaic image.
        EXPECT_EQ(kKindMosaic, r.stage.image()->kind());
    }
}

// With an even number of output rows the pattern type is rewritten, with 4 rows differently from 2
// or 6; with an odd number it is kept.
TEST(Pipeline40, TurnedReadoutPatternTypeFollowsTheRowCount) {
    if (!buildConfig().rotatedReadout) GTEST_SKIP() << "the build reads its sensor row by row";
    const struct {
        std::uint32_t w;
        std::uint32_t newType[4];  // for the types 0-3
    } cases[] = {
        {5, {0, 1, 2, 3}},  // 3 rows: kept
        {9, {0, 1, 2, 3}},  // 5 rows: kept
        {8, {1, 3, 3, 1}},  // 4 rows
        {7, {1, 3, 3, 1}},  // 4 rows from an odd width
        {4, {3, 1, 1, 3}},  // 2 rows
        {12, {3, 1, 1, 3}}, // 6 rows
    };
    for (const auto& t : cases)
        for (std::uint32_t type = 0; type < 4; ++type) {
            SCOPED_TRACE(std::to_string(t.w) + " columns, type " + std::to_string(type));
            Readout r(t.w, 4, type);
            ASSERT_EQ(kOk, r.run());
            // Rows are (w + 1) / 2 and each is 2 x 4 = 8 samples long; for example, 7 columns give
            // 4 rows.
            EXPECT_EQ((t.w + 1) / 2, r.rows().size());
            EXPECT_EQ(8u, r.rows().at(0).size());
            EXPECT_EQ(t.newType[type], r.stage.params().patternType);
        }
}

// A 12-bit sample stored big-endian as 0A BC is read as 0x0ABC and scaled to 0xABC0, i.e. shifted
// left by 4. Raw (0, 0) lands at the last position of row 0, as in the type 0 layout above.
TEST(Pipeline40, TurnedReadoutOfBigEndianTwelveBitSamples) {
    if (!buildConfig().rotatedReadout) GTEST_SKIP() << "the build reads its sensor row by row";
    Readout r(2, 2, 0, 12);
    auto* plane = static_cast<Plane16*>(r.stage.image());
    // 0x0ABC stored as the bytes 0A BC at raw (0, 0); the rest 0.
    for (std::uint32_t j = 0; j < 2; ++j) std::memset(plane->row(j), 0, 4);
    auto* bytes = reinterpret_cast<std::uint8_t*>(plane->row(0));
    bytes[0] = 0x0A, bytes[1] = 0xBC;
    plane->setBigEndian(1);
    ASSERT_EQ(kOk, r.run());
    EXPECT_EQ((std::vector<std::vector<std::uint16_t>>{{0, 0, 0, 0xABC0}}), r.rows());
}

TEST(Pipeline40, TurnedReadoutRefusals) {
    if (!buildConfig().rotatedReadout) GTEST_SKIP() << "the build reads its sensor row by row";
    {
        // A type above 3 fails the readout and leaves the pattern type at 0.
        SCOPED_TRACE("a type above 3 becomes 0");
        Readout r(5, 2, 4);
        EXPECT_EQ(kFailure, r.run());
        EXPECT_EQ(0u, r.stage.params().patternType);
    }
    {
        SCOPED_TRACE("more than 16 bits");
        Readout r(5, 2, 0, 17);
        EXPECT_EQ(kFailure, r.run());
        // A refused readout leaves the 5-wide raw plane in the stage.
        EXPECT_EQ(5u, r.stage.image()->width()) << "the raw plane stays";
    }
    {
        SCOPED_TRACE("a size the set-up does not expect");
        Readout r(5, 2, 0);
        // The stage is set up again with a width of 6 while the plane is still 5 wide; run must
        // catch the mismatch.
        RawImportParams p = r.stage.params();
        p.width = 6;
        ASSERT_EQ(kOk, r.stage.setup(&p));
        EXPECT_EQ(kFailure, r.run());
        EXPECT_EQ(5u, r.stage.image()->width());
    }
    {
        SCOPED_TRACE("no image");
        Readout r(5, 2, 0);
        // The image is taken out and released before run, so the stage has nothing to read.
        OwnedImage(r.stage.takeImage());
        EXPECT_EQ(kFailure, r.run());
    }
    {
        SCOPED_TRACE("no memory for the new image");
        // The scope is opened before the Readout, so the raw plane's allocation is counted too.
        testkit::AllocationScope scope;
        Readout r(5, 2, 0);
        {
            // The first allocation inside run (the new image's) fails.
            testkit::InjectedFailure fail(1);
            EXPECT_EQ(kNoMemory, r.run());
            EXPECT_TRUE(fail.happened());
        }
        // On kNoMemory the stage holds no image at all: the raw plane is gone as well, yet nothing
        // leaks.
        EXPECT_EQ(nullptr, r.stage.image());
        EXPECT_EQ(0, scope.leaked()) << "the raw plane released, nothing new kept";
    }
}

// Without the image's own tone key, KVQvrAkebono's first word is the key of
// the tone list's default entry, which must lie below the list's count.
TEST(Pipeline40, AkebonoFallsBackOnTheToneListsDefault) {
    const BuildConfig& c = buildConfig();
    if (!c.explicitKeysOnly) GTEST_SKIP() << "the build falls back on the camera's defaults";
    std::vector<std::uint8_t> block(c.paramBlockSize, 0);
    SessionBlock session(static_cast<std::uint32_t>(block.size()));
    const std::uint16_t count = 3;
    std::memcpy(&block[c.toneCurves], &count, 2);
    for (std::uint32_t i = 0; i < count; ++i) {
        // Entry i's key at +32 of its 36-byte record is 0x1111 x (i + 1), giving 0x1111, 0x2222
        // and 0x3333.
        const std::uint32_t key = 0x1111u * (i + 1);
        std::memcpy(&block[c.toneCurves + 4 + 36 * i + 32], &key, 4);
    }
    std::vector<std::uint8_t> info(kImageInfoFixedSize, 0);
    const struct {
        const char* name;
        bool ownKey;
        std::uint16_t defaultIndex;
        Result result;
        std::uint32_t word0;
    } cases[] = {
        {"the image's own key", true, 1, kOk, 77},
        {"the default entry's key", false, 1, kOk, 0x2222},
        {"the last entry as default", false, 2, kOk, 0x3333},
        {"a default at the count", false, 3, kFailure, 0},
    };
    for (const auto& t : cases) {
        SCOPED_TRACE(t.name);
        // The default index is the word after the count; it is rewritten per case while the list
        // keeps its count of 3.
        std::memcpy(&block[c.toneCurves + 2], &t.defaultIndex, 2);
        PlaneInfo plane{};
        // The first three 0x1100 flags are always set; the fourth flag, with its value at +12,
        // stands for the image's own tone key.
        for (unsigned k = 0; k < 3; ++k) plane.bytes[planeinfo::kHas0x1100 + k] = 1;
        if (t.ownKey) {
            plane.bytes[planeinfo::kHas0x1100 + 3] = 1;
            plane.setU32(planeinfo::kValues0x1100 + 12, 77);
        }
        std::uint32_t result[64];
        EXPECT_EQ(t.result, akebonoValues(&plane, block.data(), info.data(), result));
        // Word 0 is expected to be 0 when the default index equals the count.
        EXPECT_EQ(t.word0, result[0]);
    }
}

}  // namespace
