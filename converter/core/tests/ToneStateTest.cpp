// The user tone curve's points, its three lookup tables and the one-step
// undo copy.
#include <gtest/gtest.h>

#include "BindingFixture.h"

namespace converter::test {
namespace {

// Reads points by index until curvePointAt reports false, so the list ends at the context's point
// count.
std::vector<std::pair<int, int>> pointsOf(const RawDevelopContext& c) {
    std::vector<std::pair<int, int>> out;
    CurvePoint p;
    for (unsigned i = 0; c.curvePointAt(i, &p); ++i) out.emplace_back(p.x, p.y);
    return out;
}

TEST(ToneState, ClearingKeepsAnUndoCopyThatSwapsBackAndForth) {
    RawDevelopContext c;
    DevelopParams& p = c.currentParams();
    // A fresh context holds the two end points of the full 0 to 65536 range.
    const std::vector<std::pair<int, int>> reset = {{0, 0}, {65536, 65536}};
    EXPECT_EQ(reset, pointsOf(c));
    // Marks the settings as initialised so that the check after clearing can show that clearing
    // resets the flag.
    c.initialiseSettings();
    // Nothing kept yet: a swap changes nothing.
    p.toneMode = 2;
    c.swapToneState();
    EXPECT_EQ(2, p.toneMode);

    // State A, kept by the clearing.
    p.toneCurveIndex = 3;
    // Each table is 65536 entries long, so index 2 * 65536 + 5 is entry 5 of the third table; both
    // writes become part of state A.
    c.userCurveTablesForEdit()[5] = 77;
    c.userCurveTablesForEdit()[2 * 65536 + 5] = 78;
    // Clearing keeps mode, curve index, tables and points as the undo copy, then empties the point
    // list.
    c.clearCurvePoints();
    EXPECT_TRUE(c.toneUndoKept());
    EXPECT_EQ(0u, c.curvePointCount());
    EXPECT_FALSE(c.settingsInitialised());

    // State B: another mode, curve, table entry and point list.
    c.addCurvePoint(30000, 40000);
    p.toneMode = 1;
    p.toneCurveIndex = 0;
    c.userCurveTablesForEdit()[5] = 5;
    // The address is taken so the swap can be shown to exchange table contents, not buffers.
    const std::uint16_t* table = c.userCurveTables().data();

    c.swapToneState();
    EXPECT_EQ(reset, pointsOf(c));
    EXPECT_EQ(2, p.toneMode);
    EXPECT_EQ(3, p.toneCurveIndex);
    EXPECT_EQ(77, c.userCurveTables()[5]);
    EXPECT_EQ(78, c.userCurveTables()[2 * 65536 + 5]);
    EXPECT_EQ(table, c.userCurveTables().data());  // the editor's table stays where it is

    c.swapToneState();
    EXPECT_EQ((std::vector<std::pair<int, int>>{{30000, 40000}}), pointsOf(c));
    EXPECT_EQ(1, p.toneMode);
    EXPECT_EQ(0, p.toneCurveIndex);
    EXPECT_EQ(5, c.userCurveTables()[5]);
    EXPECT_EQ(78, c.userCurveTables()[2 * 65536 + 5]);
}

TEST(ToneState, PointsPastTheCountAreNotThere) {
    RawDevelopContext c;
    c.clearCurvePoints();
    // Filled with -1 so the failed read can show that p was left untouched.
    CurvePoint p{-1, -1};
    EXPECT_FALSE(c.curvePointAt(0, &p));
    EXPECT_EQ(-1, p.x);
    c.addCurvePoint(1, 2);
    c.addCurvePoint(3, 4);
    ASSERT_TRUE(c.curvePointAt(1, &p));
    EXPECT_EQ(3, p.x);
    EXPECT_EQ(4, p.y);
    EXPECT_EQ(1, c.curvePoint(0).x);
    EXPECT_FALSE(c.curvePointAt(2, &p));
}

TEST(ToneState, LoadingALibraryResetsTablesPointsAndUndoCopies) {
    ProgramFolder folder;
    ASSERT_TRUE(folder.placeFake());
    RawDevelopContext& c = folder.context();
    ASSERT_EQ(0, c.setLibraryName(kFakeName));
    ASSERT_EQ(0, c.selectColourSpace(3));
    // Loading must replace this edited entry, which reads 9 afterwards.
    c.userCurveTablesForEdit()[65536 + 9] = 1;
    c.clearCurvePoints();
    // Moving the white point keeps the white undo copy, so both copies exist before loading drops
    // them.
    c.setWhitePoint(10, 10);
    c.setWhitePointScale(66);
    ASSERT_TRUE(c.toneUndoKept() && c.whiteUndoKept());
    ASSERT_EQ(0, c.loadLibraryParameters());
    EXPECT_FALSE(c.toneUndoKept());
    EXPECT_FALSE(c.whiteUndoKept());
    EXPECT_EQ(9, c.userCurveTables()[65536 + 9]);
    EXPECT_EQ((std::vector<std::pair<int, int>>{{0, 0}, {65536, 65536}}), pointsOf(c));
    EXPECT_EQ(100, c.whitePointScale());
    EXPECT_EQ(0, c.whitePoint().x);
}

}  // namespace
}  // namespace converter::test
