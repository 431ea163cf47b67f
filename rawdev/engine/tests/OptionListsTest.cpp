// Option lists, step tables and values, read from a generated parameter block
// through the loaded library.
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "DevLibrary.h"
#include "DynamicRange.h"
#include "ImageInfo.h"
#include "ParamFileGen.h"
#include "RawDevApi.h"

namespace {

using paramgen::Block;
namespace off = paramgen::offsets;

// Fixture for the option-list tests: one loaded library and a fresh sample parameter block for
// each test, so a test that edits block leaves the next test untouched.
class OptionLists : public ::testing::Test {
protected:
    // An ASSERT in SetUp ends the test before its body runs, so no lookups run against an unloaded
    // library.
    void SetUp() override { ASSERT_TRUE(lib.loaded()); }

    // Looks up an export by name and casts it to the given function-pointer type. A missing export
    // is recorded as a failure tagged with its name, and the null pointer is returned.
    template <class Fn>
    Fn fn(const char* name) {
        Fn f = lib.get<Fn>(name);
        EXPECT_NE(nullptr, f) << name;
        return f;
    }

    testkit::DevLibrary lib;
    // The arguments 2 and 300000 come back later: as figures[1], as the base of figures[2] from
    // KVQvrNejirinbou, and as the two plane sets counted in the raw buffer size.
    Block block = paramgen::sampleBlock(2, 300000);
};

// Layout of one list in the block: a 16-bit count at offset, a 16-bit current index at offset + 2,
// and count entries of entrySize bytes starting at offset + 4. hasCurrent selects the
// three-argument Haze export; otherwise the two-argument form is called.
struct ListCase {
    const char* name;
    std::uint32_t offset;
    std::uint32_t entrySize;
    bool hasCurrent;
};

// Plain lists: every stored entry is handed out.
const ListCase kPlainLists[] = {
    {"KVQvrKuroyuri", off::kDevelopSizes, 132, false}, {"KVQvrSarasa", off::kOutputSizes, 8, true},
    {"KVQvrKani", off::kLightSources, 144, true},       {"KVQvrSuji", off::kColourTemps, 12, true},
    {"KVQvrSabi", off::kSensitization, 32, true},
};

// Each plain list is checked the same way: the count export must return the stored count, and the
// Haze export must copy exactly that many entries.
TEST_F(OptionLists, PlainListsCopyEveryEntryAndTheCurrentIndex) {
    for (const ListCase& c : kPlainLists) {
        SCOPED_TRACE(c.name);
        const std::string haze = std::string(c.name) + "Haze";
        // The stored count, read as little-endian, which a plain list must hand back unchanged.
        const std::uint16_t stored = static_cast<std::uint16_t>(block.bytes[c.offset] | block.bytes[c.offset + 1] << 8);
        std::int32_t count = -1;
        ASSERT_EQ(0, fn<KVQvrCountFn>(c.name)(block.bytes.data(), &count));
        ASSERT_EQ(stored, count);
        ASSERT_GT(count, 0);

        // One spare entry behind the array shows that nothing more is written.
        std::vector<std::uint8_t> out((count + 1) * c.entrySize, 0xCD);
        // A value that no list stores, so the check below shows that the current index was
        // actually written.
        std::uint16_t current = 0xFFFF;
        if (c.hasCurrent) {
            ASSERT_EQ(0, fn<KVQvrListHazeFn>(haze.c_str())(block.bytes.data(), out.data(), &current));
            // The current index is taken straight from offset + 2, not derived from the entries.
            EXPECT_EQ(block.bytes[c.offset + 2] | block.bytes[c.offset + 3] << 8, current);
        } else {
            ASSERT_EQ(0, fn<KVQvrKuroyuriHazeFn>(haze.c_str())(block.bytes.data(), out.data()));
        }
        // The copy must match the stored entries byte for byte and in stored order.
        EXPECT_EQ(0, std::memcmp(out.data(), block.bytes.data() + c.offset + 4, count * c.entrySize));
        EXPECT_EQ(std::vector<std::uint8_t>(c.entrySize, 0xCD),
                  std::vector<std::uint8_t>(out.end() - c.entrySize, out.end()));
    }
}

// Filtered lists: only entries whose word 8 is 0 or more, packed in list order.
TEST_F(OptionLists, FilteredListsSkipDisabledEntries) {
    // Filtered lists share a 36-byte entry of nine 32-bit words, so word 8 sits at byte 32 of each
    // entry.
    const struct {
        const char* name;
        std::uint32_t offset;
    } cases[] = {{"KVQvrKoban", off::kToneCurves}, {"KVQvrGarasu", off::kSharpness}, {"KVQvrKasuri", off::kColourSteps}};
    // Tone curves: four entries, the second disabled.
    block.optionList(off::kToneCurves, 3, 9,
                     {{1, 1, 1, 1, 1, 1, 1, 1, 0}, {2, 2, 2, 2, 2, 2, 2, 2, -1}, {3, 3, 3, 3, 3, 3, 3, 3, 5},
                      {4, 4, 4, 4, 4, 4, 4, 4, 0x7FFFFFFF}});
    // The expected result is computed from the block's own bytes, so one loop can check all three
    // lists.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const std::uint16_t stored = static_cast<std::uint16_t>(block.bytes[c.offset] | block.bytes[c.offset + 1] << 8);
        std::vector<std::uint32_t> enabled;
        for (std::uint32_t i = 0; i < stored; ++i) {
            std::int32_t w8;
            std::memcpy(&w8, block.bytes.data() + c.offset + 4 + 36 * i + 32, 4);
            // Word 8 is read as signed. With the values -1, 0, 5 and 0x7FFFFFFF, only -1 is
            // dropped, which is why the tone curves end with a count of 3.
            if (w8 >= 0) enabled.push_back(i);
        }
        // If no entry were disabled, a plain copy would pass this test as well.
        ASSERT_LT(enabled.size(), stored) << "the sample must disable an entry";

        std::int32_t count = -1;
        ASSERT_EQ(0, fn<KVQvrCountFn>(c.name)(block.bytes.data(), &count));
        EXPECT_EQ(static_cast<std::int32_t>(enabled.size()), count);

        // The buffer has room for every stored entry plus one, so any disabled entry written by
        // mistake would show at out[36 * enabled.size()].
        std::vector<std::uint8_t> out((stored + 1) * 36, 0xCD);
        std::uint16_t current = 0;
        const std::string haze = std::string(c.name) + "Haze";
        ASSERT_EQ(0, fn<KVQvrListHazeFn>(haze.c_str())(block.bytes.data(), out.data(), &current));
        EXPECT_EQ(block.bytes[c.offset + 2] | block.bytes[c.offset + 3] << 8, current) << "current passed through as stored";
        for (std::size_t k = 0; k < enabled.size(); ++k)
            EXPECT_EQ(0, std::memcmp(out.data() + 36 * k, block.bytes.data() + c.offset + 4 + 36 * enabled[k], 36)) << k;
        EXPECT_EQ(0xCD, out[36 * enabled.size()]) << "nothing written past the enabled entries";
    }
    std::int32_t count = 0;
    ASSERT_EQ(0, fn<KVQvrCountFn>("KVQvrKoban")(block.bytes.data(), &count));
    EXPECT_EQ(3, count);
}

// A count of 0xFFFF claims entries that reach past the end of the block, and every list must
// reject it before reading any entry.
TEST_F(OptionLists, CountsThatRunPastTheBlockAreRefused) {
    const char* names[] = {"KVQvrKuroyuri", "KVQvrSarasa", "KVQvrKoban", "KVQvrKani",
                           "KVQvrSuji",     "KVQvrSabi",   "KVQvrGarasu", "KVQvrKasuri"};
    const std::uint32_t offsets[] = {off::kDevelopSizes, off::kOutputSizes, off::kToneCurves, off::kLightSources,
                                     off::kColourTemps,  off::kSensitization, off::kSharpness, off::kColourSteps};
    for (int i = 0; i < 8; ++i) {
        SCOPED_TRACE(names[i]);
        // Each list is broken in its own copy of the block, so the other lists stay valid in their
        // iterations.
        Block b = block;
        b.u16(offsets[i], 0xFFFF);
        std::int32_t count = -5;
        EXPECT_EQ(-1, fn<KVQvrCountFn>(names[i])(b.bytes.data(), &count));
        // A refused call leaves the caller's count as it was, -5 here.
        EXPECT_EQ(-5, count);
        std::vector<std::uint8_t> out(64, 0xCD);
        std::uint16_t current = 0;
        const std::string haze = std::string(names[i]) + "Haze";
        // Index 0 is KVQvrKuroyuri, the only list here whose Haze export takes no current-index
        // pointer.
        if (i == 0)
            EXPECT_EQ(-1, fn<KVQvrKuroyuriHazeFn>(haze.c_str())(b.bytes.data(), out.data()));
        else
            EXPECT_EQ(-1, fn<KVQvrListHazeFn>(haze.c_str())(b.bytes.data(), out.data(), &current));
        // out[0] still holding 0xCD shows that nothing was copied before the refusal.
        EXPECT_EQ(0xCD, out[0]);
    }
}

// Each pointer argument is made null in turn. Every export must answer -1 and leave its other
// outputs alone, which count staying -5 and current staying 7 confirm.
TEST_F(OptionLists, MissingPointersGiveMinusOneAndWriteNothing) {
    std::int32_t count = -5;
    std::uint8_t buf[300] = {};
    std::uint16_t current = 7;
    for (const char* name : {"KVQvrKuroyuri", "KVQvrSarasa", "KVQvrKoban", "KVQvrKani", "KVQvrSuji", "KVQvrSabi",
                             "KVQvrGarasu", "KVQvrKasuri", "KVQvrKirakira", "KVQvrKubiaka"}) {
        SCOPED_TRACE(name);
        EXPECT_EQ(-1, fn<KVQvrCountFn>(name)(nullptr, &count));
        EXPECT_EQ(-1, fn<KVQvrCountFn>(name)(block.bytes.data(), nullptr));
        EXPECT_EQ(-5, count);
    }
    for (const char* name : {"KVQvrSarasaHaze", "KVQvrKobanHaze", "KVQvrKaniHaze", "KVQvrSujiHaze", "KVQvrSabiHaze",
                             "KVQvrGarasuHaze", "KVQvrKasuriHaze"}) {
        SCOPED_TRACE(name);
        auto f = fn<KVQvrListHazeFn>(name);
        EXPECT_EQ(-1, f(nullptr, buf, &current));
        EXPECT_EQ(-1, f(block.bytes.data(), nullptr, &current));
        EXPECT_EQ(-1, f(block.bytes.data(), buf, nullptr));
        EXPECT_EQ(7, current);
    }
    EXPECT_EQ(-1, fn<KVQvrKuroyuriHazeFn>("KVQvrKuroyuriHaze")(nullptr, buf));
    // Step-table exports take the block and an output buffer, and either one being null is
    // refused.
    for (const char* name : {"KVQvrKuroito", "KVQvrGokuraku", "KVQvrSazanami", "KVQvrUmitake"}) {
        EXPECT_EQ(-1, fn<KVQvrStepTableFn>(name)(nullptr, buf)) << name;
        EXPECT_EQ(-1, fn<KVQvrStepTableFn>(name)(block.bytes.data(), nullptr)) << name;
    }
    std::int32_t words[4] = {};
    EXPECT_EQ(-1, fn<KVQvrHanaFn>("KVQvrHana")(nullptr, words));
    EXPECT_EQ(-1, fn<KVQvrNejirinbouFn>("KVQvrNejirinbou")(block.bytes.data(), nullptr));
    DevelopSize size{};
    // KVQvrNichirindate takes the size by value, so only the block and the result pointer can be
    // null.
    EXPECT_EQ(-1, fn<KVQvrNichirindateFn>("KVQvrNichirindate")(nullptr, size, reinterpret_cast<std::uint32_t*>(words)));
    EXPECT_EQ(-1, fn<KVQvrYamabukiFn>("KVQvrYamabuki")(block.bytes.data(), nullptr, &count));
    std::uint16_t steps[20], ratio;
    EXPECT_EQ(-1, fn<KVQvrYamabukiHazeFn>("KVQvrYamabukiHaze")(block.bytes.data(), buf, steps, nullptr));
    EXPECT_EQ(-1, fn<KVQvrYamabukiHazeFn>("KVQvrYamabukiHaze")(block.bytes.data(), nullptr, steps, &ratio));
}

// The step tables and the KVQvrUmitake values are copied verbatim from fixed offsets in the block:
// three tables of 258 bytes and one of 10.
TEST_F(OptionLists, StepTablesAndFixedValues) {
    const struct {
        const char* name;
        std::uint32_t offset, size;
    } copies[] = {{"KVQvrKuroito", off::kStepsWrite, 258},
                  {"KVQvrGokuraku", off::kStepsDisplay, 258},
                  {"KVQvrSazanami", off::kStepsConvert, 258},
                  {"KVQvrUmitake", off::kUmitake, 10}};
    for (const auto& c : copies) {
        SCOPED_TRACE(c.name);
        std::vector<std::uint8_t> out(c.size + 4, 0xCD);
        ASSERT_EQ(0, fn<KVQvrStepTableFn>(c.name)(block.bytes.data(), out.data()));
        EXPECT_EQ(0, std::memcmp(out.data(), block.bytes.data() + c.offset, c.size));
        // The byte just past each copy keeps 0xCD, so the export writes exactly size bytes.
        EXPECT_EQ(0xCD, out[c.size]);
    }
    std::int32_t hana[2] = {};
    ASSERT_EQ(0, fn<KVQvrHanaFn>("KVQvrHana")(block.bytes.data(), hana));
    EXPECT_EQ(640, hana[0]);
    EXPECT_EQ(480, hana[1]);

    std::int32_t figures[4] = {};
    ASSERT_EQ(0, fn<KVQvrNejirinbouFn>("KVQvrNejirinbou")(block.bytes.data(), figures));
    EXPECT_EQ(17, figures[0]);
    EXPECT_EQ(2, figures[1]);
    // figures[2] is the block's stored 300000 plus rawdev::kImageInfoFixedSize.
    EXPECT_EQ(300000 + rawdev::kImageInfoFixedSize, std::uint32_t(figures[2])) << "the ImageInfo size a client allocates";
    EXPECT_EQ(4096, figures[3]);

    // A stored value this close to the signed maximum and a negative one must both give -1 instead
    // of being handed out as figures[2].
    block.i32(off::kFigures + 8, 0x7FFFFFFF - 7847);  // the size would not fit a signed word
    EXPECT_EQ(-1, fn<KVQvrNejirinbouFn>("KVQvrNejirinbou")(block.bytes.data(), figures));
    block.i32(off::kFigures + 8, -1);
    EXPECT_EQ(-1, fn<KVQvrNejirinbouFn>("KVQvrNejirinbou")(block.bytes.data(), figures));
}

// The size is the plane bytes for the block's two plane sets plus the maps. That is 2 × 3024 ×
// 2016 × 2 = 24,385,536 plus 3024 × 2016 × 16 = 97,542,144, or 121,927,680 bytes in all.
TEST_F(OptionLists, RawSampleBufferSize) {
    auto nichirindate = fn<KVQvrNichirindateFn>("KVQvrNichirindate");
    DevelopSize size{};
    size.width = 3024;
    size.height = 2016;
    std::uint32_t bytes = 0;
    ASSERT_EQ(0, nichirindate(block.bytes.data(), size, &bytes));
    // Two plane sets and the displacement maps of the distortion stage.
    EXPECT_EQ(2u * 3024 * 2016 * 2 + 3024u * 2016 * 16, bytes);

    // A size that does not fit 32 bits would make the client's buffer too small.
    size.width = 10000;
    // 10000 × 40000 = 400,000,000 samples. The maps alone would need 6,400,000,000 bytes, which is
    // past 2^32 = 4,294,967,296, so the call has to fail.
    size.height = 40000;
    bytes = 5;
    EXPECT_EQ(-1, nichirindate(block.bytes.data(), size, &bytes));
    // On failure the result word keeps the value the caller put there.
    EXPECT_EQ(5u, bytes);
    size.width = static_cast<std::uint32_t>(-2);  // the word read as a signed value
    size.height = 10;
    EXPECT_EQ(-1, nichirindate(block.bytes.data(), size, &bytes));
}

TEST_F(OptionLists, ConstantCountsAndDynamicRangeSteps) {
    // Any pointer can go in as the first argument, and the count always comes back as the constant
    // 3.
    auto kirakira = fn<KVQvrKirakiraFn>("KVQvrKirakira");
    EXPECT_EQ(reinterpret_cast<void*>(kirakira), reinterpret_cast<void*>(fn<KVQvrKubiakaFn>("KVQvrKubiaka")))
        << "two names of one entry point";
    int anything = 0;
    std::int32_t count = 0;
    EXPECT_EQ(0, kirakira(&anything, &count));
    EXPECT_EQ(3, count);

    // A zeroed ImageInfo of 7848 bytes is accepted, and KVQvrYamabuki reports 20 steps for it.
    std::vector<std::uint8_t> info(7848, 0);
    ASSERT_EQ(0, fn<KVQvrYamabukiFn>("KVQvrYamabuki")(block.bytes.data(), info.data(), &count));
    EXPECT_EQ(20, count);

    // First and second values of plane set 1's dynamic-range tag.
    const std::uint32_t at = 4 + 0xaea;
    // The ratio is first / second in integer division: 400 / 100 = 4, 399 / 100 truncates to 3, a
    // second value of 0 gives 0 instead of a division, and 0 / 7 is 0.
    const struct {
        std::uint16_t first, second, ratio;
    } ratios[] = {{400, 100, 4}, {399, 100, 3}, {5, 0, 0}, {0, 7, 0}};
    for (const auto& r : ratios) {
        std::memcpy(&info[at], &r.first, 2);
        std::memcpy(&info[at + 2], &r.second, 2);
        // steps has one spare slot after the 20 the export fills; it is set to 0xCDCD to catch a
        // 21st write.
        std::uint16_t steps[21], ratio = 0xFFFF;
        steps[20] = 0xCDCD;
        ASSERT_EQ(0, fn<KVQvrYamabukiHazeFn>("KVQvrYamabukiHaze")(block.bytes.data(), info.data(), steps, &ratio));
        EXPECT_EQ(r.ratio, ratio) << r.first << "/" << r.second;
        const std::uint16_t expected[20] = {100, 108, 116, 125, 135, 145, 156, 168, 181, 195,
                                            210, 226, 244, 263, 283, 305, 328, 353, 381, 400};
        // The 20 step values are the same for every tag tried, so only ratio depends on the tag.
        EXPECT_EQ(0, std::memcmp(expected, steps, sizeof expected));
        EXPECT_EQ(0xCDCD, steps[20]);
    }
}

// Step indexes run from 0 to 31. Inputs at or below 100 give 0 and inputs at or above 1000 give
// 31, while 100.5 already gives 1, so a value just above a step's value moves to the next index.
TEST(DynamicRange, StepIndexAndValue) {
    const struct {
        double x;
        int index;
    } cases[] = {{110, 2}, {1000, 31}, {5000, 31}, {50, 0}, {100, 0}, {100.5, 1}, {-3, 0}};
    for (const auto& c : cases) EXPECT_EQ(c.index, rawdev::dynamicRangeStepIndex(c.x)) << c.x;
    EXPECT_EQ(100.0, rawdev::dynamicRangeStepValue(0));
    EXPECT_EQ(1000.0, rawdev::dynamicRangeStepValue(31));
    // Any index outside 0..31 gives -1.0 instead of a step value.
    EXPECT_EQ(-1.0, rawdev::dynamicRangeStepValue(32));
    EXPECT_EQ(-1.0, rawdev::dynamicRangeStepValue(33));
    EXPECT_EQ(-1.0, rawdev::dynamicRangeStepValue(-1));
}

}  // namespace
