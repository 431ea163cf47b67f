// The library's option lists in the binding: RD0ADF36's lists against its
// exports called directly, and the scripted fake for counts that fail,
// empty lists and resizing.
#include <gtest/gtest.h>

#include <cstring>
#include <functional>

#include "BindingFixture.h"

namespace converter::test {
namespace {

// A binding with the fake open and its parameters loaded.
struct FakeLoaded {
    // The load runs in the constructor under EXPECT, so a script that makes it fail still yields
    // an object; such rows pass the message that the load returns.
    explicit FakeLoaded(const std::string& script, int expected = 0) {
        EXPECT_TRUE(folder.placeFake(script));
        RawDevelopContext& c = folder.context();
        EXPECT_EQ(0, c.setLibraryName(kFakeName));
        EXPECT_EQ(0, c.selectColourSpace(3));
        EXPECT_EQ(expected, c.loadLibraryParameters());
    }
    RawDevelopContext& context() { return folder.context(); }
    ProgramFolder folder;
};

// GetModuleHandleA does not load anything, so this finds exports only once the binding has loaded
// RD0ADF36.DLL. The cast through void* turns the FARPROC into the typed pointer.
template <class Fn>
Fn exportOf(const char* name) {
    return reinterpret_cast<Fn>(reinterpret_cast<void*>(GetProcAddress(GetModuleHandleA("RD0ADF36.DLL"), name)));
}

// The list as the library's exports give it, against the binding's copy.
template <class Entry>
void sameList(const char* count, const char* entries, const void* block, const std::vector<Entry>& list,
              const std::uint16_t* listDefault) {
    SCOPED_TRACE(count);
    // Starts at -1, so an export that writes no count fails ASSERT_GT.
    std::int32_t n = -1;
    ASSERT_EQ(0, exportOf<KVQvrCountFn>(count)(block, &n));
    ASSERT_GT(n, 0);
    ASSERT_EQ(static_cast<std::size_t>(n), list.size());
    std::vector<Entry> direct(n);
    // Starts at a value that the export must overwrite, so an unwritten default shows as a
    // mismatch.
    std::uint16_t directDefault = 0xFFFF;
    // Lists with a default use the three-argument entries export; the develop sizes, passed
    // without a default, use the two-argument form.
    if (listDefault) {
        ASSERT_EQ(0, exportOf<KVQvrListHazeFn>(entries)(block, direct.data(), &directDefault));
        EXPECT_EQ(directDefault, *listDefault);
    } else {
        ASSERT_EQ(0, exportOf<KVQvrKuroyuriHazeFn>(entries)(block, direct.data()));
    }
    // Compares the raw bytes of all n entries, so every field must match the binding's copy.
    EXPECT_EQ(0, std::memcmp(direct.data(), list.data(), n * sizeof(Entry)));
}

TEST(OptionLists, RealLibraryListsEqualItsExports) {
    Alerts alerts;
    ProgramFolder folder;
    ASSERT_TRUE(folder.placeRealLibrary());
    RawDevelopContext& c = folder.context();
    ASSERT_EQ(0, c.setLibraryName("RD0ADF36.DLL"));
    ASSERT_EQ(0, c.selectColourSpace(3));
    ASSERT_EQ(0, c.loadLibraryParameters());
    // Each export receives the same parameter block that the binding uses.
    const void* block = c.parameterBlock();
    const OptionLists& l = c.optionLists();

    sameList("KVQvrKuroyuri", "KVQvrKuroyuriHaze", block, l.developSizes, nullptr);
    sameList("KVQvrSarasa", "KVQvrSarasaHaze", block, l.outputSizes, &l.outputSizeDefault);
    sameList("KVQvrKoban", "KVQvrKobanHaze", block, l.toneCurves, &l.toneCurveDefault);
    sameList("KVQvrKani", "KVQvrKaniHaze", block, l.lightSources, &l.lightSourceDefault);
    sameList("KVQvrSuji", "KVQvrSujiHaze", block, l.temperatures, &l.temperatureDefault);
    sameList("KVQvrSabi", "KVQvrSabiHaze", block, l.sensitizations, &l.sensitizationDefault);
    sameList("KVQvrGarasu", "KVQvrGarasuHaze", block, l.sharpness, &l.sharpnessDefault);
    sameList("KVQvrKasuri", "KVQvrKasuriHaze", block, l.colours, &l.colourDefault);
    EXPECT_EQ(l.developSizes.size(), c.developSizeCount());
    EXPECT_EQ(l.outputSizes.size(), c.outputSizeCount());
    EXPECT_EQ(l.toneCurves.size(), c.toneCurveCount());
    EXPECT_EQ(l.lightSources.size(), c.lightSourceCount());
    EXPECT_EQ(l.temperatures.size(), c.colourTemperatureCount());
    EXPECT_EQ(l.sensitizations.size(), c.sensitizationCount());
    EXPECT_EQ(l.sharpness.size(), c.sharpnessCount());
    EXPECT_EQ(l.colours.size(), c.colourCount());
    EXPECT_EQ(l.outputSizes[1].width, c.outputSizeAt(1).width);
    EXPECT_EQ(l.outputSizes[1].height, c.outputSizeAt(1).height);
    // The six gray-point gain words are compared raw with the binding's copy.
    std::uint16_t gray[6] = {};
    ASSERT_EQ(0, exportOf<KVQvrUmitakeFn>("KVQvrUmitake")(block, gray));
    EXPECT_EQ(0, std::memcmp(gray, c.grayPointGains().words, sizeof gray));

    // The file's dynamic-range steps, with image information the exports fill.
    const std::string raw = "testdata\\converter-sample\\SAMPLE.QVR";
    std::int32_t size = 0;
    // The size reported here fills the handle before the file is read into it.
    ASSERT_EQ(0, exportOf<KVQvrHanagoiFn>("KVQvrHanagoi")(raw.c_str(), &size));
    QvrHandle handle{};
    handle.size = size;
    ASSERT_EQ(0, exportOf<KVQvrKudagombeFn>("KVQvrKudagombe")(const_cast<char*>(raw.c_str()), &handle));
    // The buffer is sized from the binding's library figures and then filled by the export.
    std::vector<std::uint8_t> info(static_cast<std::size_t>(c.libraryFigures()[2]));
    ASSERT_EQ(0, exportOf<KVQvrGurukunFn>("KVQvrGurukun")(&handle, info.data()));
    EXPECT_EQ(0, exportOf<KVQvrOyabicchaFn>("KVQvrOyabiccha")(&handle));
    std::int32_t steps = 0;
    ASSERT_EQ(0, exportOf<KVQvrYamabukiFn>("KVQvrYamabuki")(block, info.data(), &steps));
    ASSERT_GT(steps, 0);
    std::vector<std::uint16_t> direct(steps);
    std::uint16_t named = 0;
    ASSERT_EQ(0, exportOf<KVQvrYamabukiHazeFn>("KVQvrYamabukiHaze")(block, info.data(), direct.data(), &named));
    // Finds the last step equal to the named value, so with repeated steps the later index wins.
    int last = -1;
    for (int i = 0; i < steps; ++i)
        if (direct[i] == named) last = i;
    ASSERT_GE(last, 0) << "the sample's value " << named << " is one of the steps";

    // The binding gets the same information, so its own step read must match the direct one.
    c.adoptImageInformation(info);
    // Set to 1 so that a successful read is seen to clear it.
    c.currentParams().dynamicRangeCustom = 1;
    EXPECT_EQ(steps, c.dynamicRangeStepCount());
    ASSERT_EQ(0, c.readDynamicRangeSteps());
    EXPECT_EQ(0, c.currentParams().dynamicRangeCustom);
    EXPECT_EQ(direct, c.dynamicRangeSteps());
    EXPECT_EQ(last, l.dynamicRangeDefault);
    EXPECT_EQ(3, c.capabilityFlags());
    EXPECT_EQ(static_cast<unsigned>(steps), c.dynamicRangeCount());
    // The last step reads 400, and one past the end gives 100, the same value that an empty
    // binding gives for index 0.
    EXPECT_EQ(400, c.dynamicRangeValue(steps - 1));
    EXPECT_EQ(100, c.dynamicRangeValue(steps));
    EXPECT_TRUE(alerts.shown().empty());
}

// A fresh binding has no parameter block: every read returns -1, every count is 0, the value
// defaults to 100, and no alert appears.
TEST(OptionLists, WithoutParameterBlockNothingIsAsked) {
    Alerts alerts;
    RawDevelopContext c;
    EXPECT_EQ(-1, c.loadOptionLists());
    EXPECT_EQ(-1, c.readOutputSizes());
    EXPECT_EQ(-1, c.readDynamicRangeSteps());
    EXPECT_EQ(0, c.outputSizeCount());
    EXPECT_EQ(0, c.dynamicRangeStepCount());
    EXPECT_EQ(0u, c.dynamicRangeCount());
    EXPECT_EQ(100, c.dynamicRangeValue(0));
    EXPECT_EQ(0, c.outputSizeAt(0).width);
    EXPECT_TRUE(alerts.shown().empty());
}

// Each script answers the first count during the load and fails on the second. The accessor then
// counts 0 and shows exactly one message.
TEST(OptionLists, AFailingCountIsReportedAndCountsNothing) {
    // The first call (while loading) answers; the one asked here fails.
    struct Row {
        const char* script;
        // std::function lets the rows hold different count accessors.
        std::function<int(RawDevelopContext&)> count;
        int message;
    } rows[] = {
        {"Sarasa = 0 -7\n", [](RawDevelopContext& c) { return c.outputSizeCount(); }, 1521},
        {"Kuroyuri = 0 -1\n", [](RawDevelopContext& c) { return c.developSizeCount(); }, 1521},
        {"Kasuri = 0 -2\n", [](RawDevelopContext& c) { return c.colourCount(); }, 1513},
        {"Yamabuki = -8\n", [](RawDevelopContext& c) { return c.dynamicRangeStepCount(); }, 1521},
        // Counts a list cannot hold are the export's failure, not a wrapped count.
        {"tonecurves = 3 70000\n", [](RawDevelopContext& c) { return c.toneCurveCount(); }, 1521},
        {"lightsources.count = 2 -1\n", [](RawDevelopContext& c) { return c.lightSourceCount(); }, 1521},
        {"dynamicrange.count = 65536\n", [](RawDevelopContext& c) { return c.dynamicRangeStepCount(); }, 1521},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.script);
        // A fresh binding for each row. The load succeeds, and the Alerts object is made
        // afterwards, so only the count's message is expected.
        FakeLoaded fake(row.script);
        Alerts alerts;
        EXPECT_EQ(0, row.count(fake.context()));
        EXPECT_EQ(std::vector<int>{row.message}, alerts.shown());
    }
}

// An empty list or a failing entries export aborts the load with one message, and the export that
// comes next in load order is never called. Reloading the lists afterwards returns -1 for an empty
// list, or the export's own result.
TEST(OptionLists, AnEmptyOrFailingListEndsTheParameterLoad) {
    struct Row {
        const char* script;
        // The trailing parenthesis matches only the call itself, so "KVQvrSarasa(" does not match
        // a logged "KVQvrSarasaHaze(".
        const char* notAsked;  // the export after the failing one
        std::int16_t listResult;
    } rows[] = {
        {"developsizes = 0\n", "KVQvrSarasa(", -1},
        {"outputsizes.count = 0\n", "KVQvrKoban(", -1},
        {"tonecurves = 0\n", "KVQvrKani(", -1},
        {"lightsources.count = 0\n", "KVQvrSuji(", -1},
        {"temperatures.count = 0\n", "KVQvrSabi(", -1},
        {"sensitizations = 0\n", "KVQvrGarasu(", -1},
        {"sharpness = 0\n", "KVQvrKasuri(", -1},
        {"colours = 0\n", "KVQvrUmitake(", -1},
        {"KaniHaze = -7\n", "KVQvrSuji(", -7},
        {"Umitake = -3\n", "KVQvrNapoleon(", -3},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.script);
        Alerts alerts;
        // The Alerts object is made before the load here, because the load's own abort message is
        // the one expected.
        FakeLoaded fake(row.script, kMsgProcessAborted);
        EXPECT_EQ(std::vector<int>{kMsgProcessAborted}, alerts.shown());
        EXPECT_EQ(0, occurrences(fake.folder.log(), row.notAsked));
        EXPECT_EQ(row.listResult, fake.context().loadOptionLists());
    }
}

// When a count fails during the load, its message is the load's result and the only box. The
// parameters then stay unloaded.
TEST(OptionLists, ACountFailingWhileTheParametersLoadIsOneMessage) {
    // The count's own report is the load's failure: no second box.
    const struct {
        const char* script;
        int message;
    } rows[] = {
        {"Koban = -1\n", kMsgProcessAborted},
        {"Kani = -2\n", kMsgInsufficientMemory},
        {"sharpness = 70000\n", kMsgProcessAborted},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.script);
        Alerts alerts;
        // Koban's and sharpness's failures give the abort message; Kani's gives the
        // insufficient-memory message.
        FakeLoaded fake(row.script, row.message);
        EXPECT_EQ(std::vector<int>{row.message}, alerts.shown());
        EXPECT_FALSE(fake.context().parametersLoaded());
    }
}

// "4 2" shrinks the list to two entries and keeps both; "2 4" grows it to four, keeping the first
// two and leaving zero widths in the rest.
TEST(OptionLists, ResizingKeepsTheEntriesThatFit) {
    // The second read gets a new count and its entries export fails: what the
    // list holds then is what the resize kept.
    for (const char* counts : {"4 2", "2 4"}) {
        SCOPED_TRACE(counts);
        FakeLoaded fake(std::string("developsizes = ") + counts + "\nKuroyuriHaze = 0 -3\n");
        RawDevelopContext& c = fake.context();
        // A copy, since the read below resizes the list it came from.
        const std::vector<rawdev::DevelopSize> before = c.optionLists().developSizes;
        EXPECT_EQ(-3, c.readDevelopSizes());
        const std::vector<rawdev::DevelopSize>& after = c.optionLists().developSizes;
        // counts[2] is the second count's digit, which is the list's size after the failed read.
        ASSERT_EQ(counts[2] - '0', static_cast<int>(after.size()));
        EXPECT_EQ(0, std::memcmp(before.data(), after.data(), 2 * sizeof(rawdev::DevelopSize)));
        for (std::size_t i = 2; i < after.size(); ++i) EXPECT_EQ(0u, after[i].width) << i;
    }
}

// Two output sizes with default 1; an index past the end gives width 0. The steps 100 200 200 400
// with named 200 choose index 2, the last match.
TEST(OptionLists, TheFakesListsAndItsDynamicRange) {
    FakeLoaded fake("outputsizes = 640 480; 320 240\noutputsizes.default = 1\n"
                    "dynamicrange = 100 200 200 400\nnamed = 200\n");
    RawDevelopContext& c = fake.context();
    EXPECT_EQ(1, c.optionLists().outputSizeDefault);
    EXPECT_EQ(320, c.outputSizeAt(1).width);
    EXPECT_EQ(0, c.outputSizeAt(2).width);
    EXPECT_EQ(420, c.grayPointGains().base());
    c.currentParams().dynamicRangeCustom = 1;
    ASSERT_EQ(0, c.readDynamicRangeSteps());
    EXPECT_EQ(2, c.optionLists().dynamicRangeDefault);  // the last of the named value
    EXPECT_EQ(0, c.currentParams().dynamicRangeCustom);
    std::uint32_t bytes = 0;
    // The four values are passed to the export unchanged, as the single logged call shows.
    EXPECT_EQ(0, c.outputSizeFor({1, 2, 3, 4}, &bytes));
    EXPECT_EQ(1, occurrences(fake.folder.log(), "KVQvrTsubameuo(1,2,3,4) = 0"));
}

// Each failure leaves the custom choice at 1 and stops before the listed export: a failing first
// call skips the count, and an empty step list skips reading the entries.
TEST(OptionLists, DynamicRangeFailuresKeepTheCustomChoice) {
    struct Row {
        const char* script;
        std::int16_t result;
        const char* notAsked;
    } rows[] = {
        {"Kubiaka = -4\n", -4, "KVQvrYamabuki("},
        {"dynamicrange =\n", -1, "KVQvrYamabukiHaze("},  // no steps: nothing to write into
        {"YamabukiHaze = -9\n", -9, "nothing"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.script);
        FakeLoaded fake(row.script);
        RawDevelopContext& c = fake.context();
        c.currentParams().dynamicRangeCustom = 1;
        EXPECT_EQ(row.result, c.readDynamicRangeSteps());
        EXPECT_EQ(1, c.currentParams().dynamicRangeCustom);
        EXPECT_EQ(0, occurrences(fake.folder.log(), row.notAsked));
    }
}

}  // namespace
}  // namespace converter::test
