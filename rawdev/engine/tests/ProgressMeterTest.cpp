/*
 * Checks ProgressMeter with a callback that records what it is given. The step table's first entry
 * counts the percentages that follow, and each step() reports the next entry until the table runs
 * out. Granularity repeats each entry, and the callback's answer comes back from step(). In the
 * nested-run tests the outer meter calls publish(), then a second meter with
 * rawdev::mappedProgress as its callback rescales its percentages into the outer span and reaches
 * the client callback through libraryState(). Every test shares recordProgress and the two
 * globals, so SetUp resets them first.
 */
#include <gtest/gtest.h>

#include <vector>

#include "LibraryState.h"
#include "ProgressMeter.h"

namespace {

using rawdev::ProgressMeter;

// Every percentage the meter passes to recordProgress, in call order; each test compares the whole
// sequence.
std::vector<int> g_reported;
// What recordProgress answers; a test sets it before a step to choose what that step returns.
std::int16_t g_answer = 0;

// Client callback in the plain __cdecl form the meter accepts; it records the percentage and
// returns the chosen answer.
std::int16_t __cdecl recordProgress(std::int32_t percent) {
    g_reported.push_back(percent);
    return g_answer;
}

class Progress : public ::testing::Test {
protected:
    void SetUp() override {
        g_reported.clear();
        g_answer = 0;
    }
};

TEST_F(Progress, TableBoundsTheCalls) {
    const std::uint16_t table[] = {3, 10, 50, 90};
    ProgressMeter meter;
    meter.setCallback(recordProgress);
    meter.setStepTable(table);
    // Five steps over three entries: the last two find the table used up, make no call and still
    // return 0.
    for (int i = 0; i < 5; ++i) EXPECT_EQ(0, meter.step());
    EXPECT_EQ((std::vector<int>{10, 50, 90}), g_reported);
}

TEST_F(Progress, OnlyFullCancelAnswerCancels) {
    const std::uint16_t table[] = {2, 10, 20};
    ProgressMeter meter;
    meter.setCallback(recordProgress);
    meter.setStepTable(table);
    // An answer other than all ones comes back from step() as it stands; only 0xFFFF comes back as
    // kProgressCancel.
    g_answer = static_cast<std::int16_t>(0xFFF5);
    EXPECT_EQ(static_cast<std::int16_t>(0xFFF5), meter.step());
    g_answer = static_cast<std::int16_t>(0xFFFF);
    EXPECT_EQ(rawdev::kProgressCancel, meter.step());
}

// Granularity g reports each entry g times before moving on. With g = 2 the eight steps give 10,
// 10, 20, 20, 30, 30, and the last two steps find the table used up. With g = 4 the entry 30 is
// never reached.
TEST_F(Progress, GranularityGroupsSteps) {
    const struct {
        unsigned granularity;
        std::vector<int> expected;  // eight steps on the table {10, 20, 30}
    } cases[] = {
        {4, {10, 10, 10, 10, 20, 20, 20, 20}},
        {0, {10, 20, 30}},  // 0 counts as 1
        {2, {10, 10, 20, 20, 30, 30}},
    };
    const std::uint16_t table[] = {3, 10, 20, 30};
    for (const auto& c : cases) {
        g_reported.clear();
        ProgressMeter meter;
        meter.setCallback(recordProgress);
        meter.setStepTable(table);
        meter.setGranularity(c.granularity);
        for (int i = 0; i < 8; ++i) meter.step();
        EXPECT_EQ(c.expected, g_reported) << "granularity " << c.granularity;
    }
}

// A granularity set after one step counts from the current entry: the first step reports 10 once,
// and the next four report 20 and 30 twice each.
TEST_F(Progress, GranularityStartsAtCurrentIndex) {
    const std::uint16_t table[] = {4, 10, 20, 30, 40};
    ProgressMeter meter;
    meter.setCallback(recordProgress);
    meter.setStepTable(table);
    meter.step();
    meter.setGranularity(2);
    for (int i = 0; i < 4; ++i) meter.step();
    EXPECT_EQ((std::vector<int>{10, 20, 20, 30, 30}), g_reported);
}

// Without a callback, step() and report() both answer 0.
TEST_F(Progress, NoCallbackMeansSilence) {
    const std::uint16_t table[] = {2, 10, 20};
    ProgressMeter meter;
    meter.setStepTable(table);
    EXPECT_EQ(0, meter.step());
    EXPECT_EQ(0, meter.report(50));
    EXPECT_TRUE(g_reported.empty());
}

TEST_F(Progress, NestedRunMapsIntoOuterSpan) {
    // Outer run: five steps of its table, then a nested run reports through
    // mappedProgress into the span between the fifth and sixth entries.
    const std::uint16_t outer[] = {7, 2, 4, 6, 8, 10, 60, 100};
    const std::uint16_t inner[] = {3, 0, 50, 100};
    ProgressMeter meter;
    meter.setCallback(recordProgress);
    meter.setStepTable(outer);
    // Five steps leave the index on the fifth entry, 10; the nested span ends at the sixth, 60.
    for (int i = 0; i < 5; ++i) meter.step();
    // publish() itself reports nothing: the second 10 in the expected list comes from the nested
    // run's 0.
    meter.publish();
    {
        ProgressMeter nested;
        nested.setCallback(rawdev::mappedProgress);
        nested.setStepTable(inner);
        // mappedProgress gives 10 + (60 - 10) × p / 100, so the inner 0, 50 and 100 become 10, 35
        // and 60.
        for (int i = 0; i < 3; ++i) nested.step();
        EXPECT_EQ(3, nested.stepIndex());
    }
    EXPECT_EQ((std::vector<int>{2, 4, 6, 8, 10, 10, 35, 60}), g_reported);
    // The nested meter's end cleared the library-wide state.
    EXPECT_EQ(nullptr, rawdev::libraryState().progressCallback);
    EXPECT_EQ(0, meter.step());
}

TEST_F(Progress, NestedRunMapsTheTablesWholeRange) {
    // Table entries are any u16 a parameter block holds: the span times the
    // nested percentage passes the 32-bit range before its division.
    const std::uint16_t outer[] = {4, 0, 65535, 0, 0};
    const std::uint16_t inner[] = {2, 65535, 65535};
    ProgressMeter meter;
    meter.setCallback(recordProgress);
    meter.setStepTable(outer);
    // One step puts the index on the first entry, so the span runs from 0 to 65535 and the inner
    // 65535 maps to 65535 × 65535 / 100 = 42948362.
    meter.step();
    meter.publish();
    {
        ProgressMeter nested;
        nested.setCallback(rawdev::mappedProgress);
        nested.setStepTable(inner);
        nested.step();
    }
    meter.setCallback(recordProgress);
    meter.setStepTable(outer);
    // The expected 65535 shows that the index carried on from the first pass. The span therefore
    // runs down from 65535 to 0, and the same inner value gives 65535 - 42948362.
    meter.step();
    meter.publish();
    {
        ProgressMeter nested;
        nested.setCallback(rawdev::mappedProgress);
        nested.setStepTable(inner);
        nested.step();
    }
    EXPECT_EQ((std::vector<int>{0, 42948362, 65535, 65535 - 42948362}), g_reported);
}

TEST_F(Progress, NestedRunWithoutClientCallbackIsSilent) {
    // The outer run has no client callback: the nested run's mappedProgress
    // must not become the library-wide callback and call itself.
    const std::uint16_t outer[] = {3, 10, 20, 30};
    const std::uint16_t inner[] = {2, 40, 80};
    ProgressMeter meter;
    meter.setCallback(nullptr);
    meter.setStepTable(outer);
    EXPECT_EQ(0, meter.step());
    // With no client callback, publish() leaves the library-wide callback empty, so mappedProgress
    // has nothing to forward to and answers 0.
    meter.publish();
    ProgressMeter nested;
    nested.setCallback(rawdev::mappedProgress);
    nested.setStepTable(inner);
    EXPECT_EQ(nullptr, rawdev::libraryState().progressCallback);
    EXPECT_EQ(0, nested.step());
    EXPECT_EQ(0, nested.report(100));
    EXPECT_EQ(0, rawdev::mappedProgress(50));
    EXPECT_TRUE(g_reported.empty());
}

TEST_F(Progress, NestedRunPastTheOuterTablePassesPercentageUnchanged) {
    const std::uint16_t outer[] = {3, 10, 20, 30};
    const std::uint16_t inner[] = {2, 40, 80};
    ProgressMeter meter;
    meter.setCallback(recordProgress);
    meter.setStepTable(outer);
    for (int i = 0; i < 2; ++i) meter.step();  // index 2: index + 1 is not below the count
    meter.publish();
    ProgressMeter nested;
    nested.setCallback(rawdev::mappedProgress);
    nested.setStepTable(inner);
    nested.step();
    nested.step();
    // Past the outer table, mappedProgress forwards 40 and 80 unscaled.
    EXPECT_EQ((std::vector<int>{10, 20, 40, 80}), g_reported);
}

TEST_F(Progress, ReportPassesPercentage) {
    const std::uint16_t table[] = {1, 10};
    ProgressMeter meter;
    meter.setCallback(recordProgress);
    meter.setStepTable(table);
    // report() sends its percentage straight to the callback, bypassing the table.
    EXPECT_EQ(0, meter.report(42));
    EXPECT_EQ((std::vector<int>{42}), g_reported);
}

TEST_F(Progress, OversizedCountStaysInsideTheTable) {
    // A count slot of 0xFFFF sits ahead of only 128 entries; 200 steps give 128 calls, so the
    // meter reads no more than 128 entries.
    std::vector<std::uint16_t> table(1 + 128, 7);
    table[0] = 0xFFFF;
    ProgressMeter meter;
    meter.setCallback(recordProgress);
    meter.setStepTable(table.data());
    for (int i = 0; i < 200; ++i) meter.step();
    EXPECT_EQ(128u, g_reported.size());
}

}  // namespace
