// Preview geometry: the development size for a zoom and pane, the region
// developed when zoomed in (from reduced or from full samples), the clipping
// at the image's edges, the display size, the pick position, the fitted scale
// and the reduced-size query.
#include <gtest/gtest.h>

#include <algorithm>
#include <tuple>
#include <random>

#include "PreviewGeometry.h"
#include "RawDevelopContext.h"

namespace converter::test {
namespace {

using rawdev::DevelopSize;

// Crop equals the full width and height, so only output size and step vary between records.
DevelopSize record(std::uint32_t w, std::uint32_t h, std::uint32_t ow, std::uint32_t oh, std::uint8_t step) {
    DevelopSize r{};
    r.width = w, r.height = h;
    r.cropWidth = w, r.cropHeight = h, r.outputWidth = ow, r.outputHeight = oh, r.reduceStep = step;
    return r;
}

// The full size 4000 x 3000, two reduced records read through words 6 and 7
// (step 1), one read through words 4 and 5 (step 2) and one empty record
// that every walk passes over.
geometry::SizeList sizes() {
    return {record(4000, 3000, 4000, 3000, 0), record(2000, 1500, 2000, 1500, 1), record(1000, 750, 1000, 750, 1),
            record(500, 375, 0, 0, 2), record(0, 0, 0, 0, 0)};
}

// A pane whose top left corner sits at the origin.
RectI32 pane(std::int32_t w, std::int32_t h) { return {0, 0, w, h}; }

// Centre fractions default to 0.5, the middle of the image. 0 and 1 put the centre on the edges.
DevelopParams block(double zoom, RectI32 paneRect, float cx = 0.5f, float cy = 0.5f) {
    DevelopParams p;
    p.zoom = zoom;
    p.paneRect = paneRect;
    p.centreX = cx, p.centreY = cy;
    return p;
}

// Each edge is compared on its own, so a failure names the edge that differs.
void rectIs(const RectI32& want, const RectI32& got) {
    EXPECT_EQ(want.left, got.left);
    EXPECT_EQ(want.top, got.top);
    EXPECT_EQ(want.right, got.right);
    EXPECT_EQ(want.bottom, got.bottom);
}

// The index is a position in `sizes()`. For example, fitting a 400 x 300 pane gives 3 (500 x 375),
// and zoom 0.5 in the same pane gives 1 with a region.
TEST(PreviewGeometry, ChoosesTheSmallestSizeThatServesTheZoom) {
    struct Row {
        const char* what;
        double zoom;
        RectI32 pane;
        int index;
        bool found, region;
    } rows[] = {
        {"fit in a small pane: the smallest size", 0.0, pane(400, 300), 3, true, false},
        {"fit in a larger pane", 0.0, pane(800, 600), 2, true, false},
        {"zoom below twice the pane: whole image", 0.25, pane(800, 600), 2, true, false},
        {"twice the pane below the needed size: region", 0.5, pane(400, 300), 1, true, true},
        {"only the full record: region from full samples", 0.6, pane(800, 600), 0, false, true},
        {"nothing large enough", 2.0, pane(400, 300), 0, false, true},
        {"full size in a pane half its size: whole image", 1.0, pane(3000, 2000), 0, true, false},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.what);
        const geometry::SizeChoice c = geometry::chooseDevelopSize(sizes(), r.zoom, r.pane);
        EXPECT_EQ(r.index, c.index);
        EXPECT_EQ(r.found, c.sizeFound);
        EXPECT_EQ(r.region, c.regionMode);
    }
    // An empty list, or a full record of zero crop height, yields `kNoGeometry` even when other
    // records are usable.
    EXPECT_EQ(geometry::kNoGeometry, geometry::chooseDevelopSize({}, 0.0, pane(400, 300)).index);
    geometry::SizeList emptyFull = sizes();
    emptyFull[0].cropHeight = 0;
    EXPECT_EQ(geometry::kNoGeometry, geometry::chooseDevelopSize(emptyFull, 1.0, pane(400, 300)).index);
}

// In the centred reduced row the 800 x 600 region sits around the middle of the 2000 x 1500
// extent: 1000 ± 400 by 750 ± 300. At the right edge it is shifted to 1200..2000, its right margin
// becomes 0, and its left margin grows to 595. From full samples the developed rectangle is the
// region halved, for example 3600 / 2 = 1800 and 800 / 2 = 400.
TEST(PreviewGeometry, RectanglesAndRegionForEachMode) {
    struct Row {
        const char* what;
        unsigned recordA;
        double zoom;
        float cx, cy;
        bool found, region;
        RectI32 extent, regionRect;
        std::int32_t margins[4];
        DevelopRegion developed;
        double scale;
    } rows[] = {
        {"whole image at a reduced size", 2, 0.25, 0.5f, 0.5f, true, false, {0, 0, 1000, 750}, {0, 0, 4000, 3000},
         {0, 0, 0, 0}, {0, 0, 4000, 3000}, 4.0},
        {"region from reduced samples, centred", 1, 0.5, 0.5f, 0.5f, true, true, {0, 0, 2000, 1500},
         {600, 450, 1400, 1050}, {195, 145, 195, 145}, {600, 450, 800, 600}, 2.0},
        {"reduced, at the right edge: shifted left, left margin grown", 1, 0.5, 1.0f, 0.5f, true, true,
         {0, 0, 2000, 1500}, {1200, 450, 2000, 1050}, {595, 145, 0, 145}, {1200, 450, 800, 600}, 2.0},
        {"reduced, at the top left corner", 1, 0.5, 0.0f, 0.0f, true, true, {0, 0, 2000, 1500}, {0, 0, 800, 600},
         {0, 0, 595, 445}, {0, 0, 800, 600}, 2.0},
        {"region from full samples, centred", 0, 2.0, 0.5f, 0.5f, false, true, {0, 0, 8000, 6000},
         {3600, 2700, 4400, 3300}, {195, 145, 195, 145}, {1800, 1350, 400, 300}, 1.0},
        {"full samples, at the right edge", 0, 2.0, 1.0f, 0.5f, false, true, {0, 0, 8000, 6000},
         {7200, 2700, 8000, 3300}, {395, 145, 0, 145}, {3600, 1350, 400, 300}, 1.0},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.what);
        DevelopParams p = block(r.zoom, pane(400, 300), r.cx, r.cy);
        DevelopRegion developed{};
        double scale = 0.0;
        // 0 means the geometry was set.
        ASSERT_EQ(0, geometry::previewGeometry(sizes(), sizes()[r.recordA], r.found, r.region, p, &developed, &scale));
        rectIs(r.extent, p.zoomedExtent);
        rectIs(r.regionRect, p.regionRect);
        for (int i = 0; i < 4; ++i) EXPECT_EQ(r.margins[i], p.visibleMargins[i]) << i;
        EXPECT_EQ(r.developed.x, developed.x);
        EXPECT_EQ(r.developed.y, developed.y);
        EXPECT_EQ(r.developed.width, developed.width);
        EXPECT_EQ(r.developed.height, developed.height);
        EXPECT_DOUBLE_EQ(r.scale, scale);
    }
}

// Each bad input must yield `kNoGeometry` and leave the region rectangle and developed region as
// they were. A null scale pointer is passed in every case.
TEST(PreviewGeometry, ZeroSizesAnswerNoGeometryAndChangeNothing) {
    geometry::SizeList list = sizes();
    DevelopSize emptyA = list[1];
    emptyA.outputWidth = 0;  // a step-1 record is shown through words 6 and 7
    // Zero crop width on the full record alone is enough to fail.
    list[0].cropWidth = 0;
    for (const auto& [what, l, a] : {std::tuple{"zero full size", list, sizes()[1]},
                                     std::tuple{"zero record A", sizes(), emptyA},
                                     std::tuple{"no sizes", geometry::SizeList{}, sizes()[1]}}) {
        SCOPED_TRACE(what);
        DevelopParams p = block(0.5, pane(400, 300));
        p.regionRect = {1, 2, 3, 4};
        DevelopRegion region{9, 9, 9, 9};
        EXPECT_EQ(geometry::kNoGeometry, geometry::previewGeometry(l, a, true, true, p, &region, nullptr));
        rectIs({1, 2, 3, 4}, p.regionRect);
        EXPECT_EQ(9u, region.width);
    }
}

// In region mode the output size comes from the region rectangle (800 x 600) and goes into b,
// leaving a at 1000. Otherwise a gets the full size times the zoom: 4000 x 0.3 = 1200 and 3000 x
// 0.3 = 900.
TEST(PreviewGeometry, DisplaySizeGoesToRecordBInRegionModeElseRecordA) {
    DevelopParams p = block(0.25, pane(400, 300));
    p.regionRect = {600, 450, 1400, 1050};
    DevelopSize a = sizes()[2], b{};
    geometry::setDisplaySize(sizes(), true, p, a, b);
    EXPECT_EQ(800u, b.outputWidth);
    EXPECT_EQ(600u, b.outputHeight);
    EXPECT_EQ(1000u, a.outputWidth);
    geometry::setDisplaySize(sizes(), false, p, a, b);
    EXPECT_EQ(1000u, a.outputWidth);  // 4000 x 0.25
    EXPECT_EQ(750u, a.outputHeight);
    p.zoom = 0.3;
    geometry::setDisplaySize(sizes(), false, p, a, b);
    EXPECT_EQ(1200u, a.outputWidth);
    EXPECT_EQ(900u, a.outputHeight);
}

// A pick on the full image is scaled to record A, for example 2000 / 4 = 500, and held 3 pixels
// inside it: 3999 / 4 would be past 997 = 1000 - 3. In region mode it is taken relative to the
// region's corner: 2402 / 2 - 600 = 601, and the far edge is held at 800 - 3 = 797.
TEST(PreviewGeometry, PickStaysThreePixelsInsideTheDevelopedPart) {
    struct Row {
        const char* what;
        unsigned recordA;
        bool region;
        std::int32_t x, y, wantX, wantY;
    } rows[] = {
        {"middle, scaled to record A", 2, false, 2000, 1500, 500, 375},
        {"one pixel from the top left edge", 2, false, 4, 4, 3, 3},
        {"one pixel from the bottom right edge", 2, false, 3999, 2999, 997, 747},
        {"inside the region, relative to its corner", 1, true, 2402, 1802, 601, 451},
        {"at the region's corner", 1, true, 1200, 900, 3, 3},
        {"past the region's far edge", 1, true, 3990, 2990, 797, 597},
    };
    const DevelopRegion region{600, 450, 800, 600};
    for (const Row& r : rows) {
        SCOPED_TRACE(r.what);
        DevelopParams p = block(0.5, pane(400, 300));
        p.pickX = r.x, p.pickY = r.y, p.pickReserved = 7;
        geometry::placePick(sizes(), sizes()[r.recordA], r.region, region, p);
        EXPECT_EQ(6, p.pickWindow);
        EXPECT_EQ(0, p.pickReserved);
        EXPECT_EQ(r.wantX, p.pickPreviewX);
        EXPECT_EQ(r.wantY, p.pickPreviewY);
    }
}

TEST(PreviewGeometry, FitScaleExactAndSnappedToTheZoomTable) {
    // The aspect comes from the last record not shown through words 6 and 7
    // (500 x 375, q = 0.75).
    EXPECT_DOUBLE_EQ(0.2, geometry::fitScale(sizes(), 800, 800, false));
    EXPECT_DOUBLE_EQ(0.075, geometry::fitScale(sizes(), 400, 300, false));
    EXPECT_DOUBLE_EQ(1.0 / 3.0, geometry::fitScale(sizes(), 800, 800, true));  // t = 1600, o = 0.4
    // Snapped results are held between 8 and 1/20 however large or small the target.
    EXPECT_DOUBLE_EQ(8.0, geometry::fitScale(sizes(), 100000, 100000, true));
    EXPECT_DOUBLE_EQ(1.0 / 20.0, geometry::fitScale(sizes(), 1, 1, true));
    // An empty list, or a full record of zero output width, gives 0.
    EXPECT_DOUBLE_EQ(0.0, geometry::fitScale({}, 800, 600, true));
    geometry::SizeList noOutput = sizes();
    noOutput[0].outputWidth = 0;
    EXPECT_DOUBLE_EQ(0.0, geometry::fitScale(noOutput, 800, 600, false));

    // A fixed seed keeps the 500 random targets, each up to 50000 on a side, the same on every
    // run.
    std::mt19937 random(47);
    std::uniform_real_distribution<double> extent(0.0, 50000.0);
    for (int i = 0; i < 500; ++i) {
        const double w = extent(random), h = extent(random);
        const double s = geometry::fitScale(sizes(), w, h, true);
        SCOPED_TRACE(testing::Message() << w << " x " << h);
        EXPECT_GE(s, 1.0 / 20.0);
        EXPECT_LE(s, 8.0);
        EXPECT_NE(std::end(geometry::kZoomTable), std::find(std::begin(geometry::kZoomTable), std::end(geometry::kZoomTable), s));
        EXPECT_GE(geometry::fitScale(sizes(), w, h, false), 0.0);
    }
}

// Same zooms and panes as the size-choice rows. The answer is 1 for the step-2 fit and for the
// full record shown whole, and 0 in every other row.
TEST(PreviewGeometry, UsesReducedSizeOnlyForRecordsReadThroughWordsFourAndFive) {
    struct Row {
        const char* what;
        double scale;
        RectI32 rect;
        int want;
    } rows[] = {
        {"fit in a small rectangle: the step-2 record", 0.0, pane(400, 300), 1},
        {"fit in a larger one: a step-1 record", 0.0, pane(800, 600), 0},
        {"region on a reduced record", 0.5, pane(400, 300), 0},
        {"full record without region", 1.0, pane(3000, 2000), 1},
        {"full record in region mode", 1.0, pane(400, 300), 0},
        {"nothing large enough", 2.0, pane(400, 300), 0},
    };
    for (const Row& r : rows) EXPECT_EQ(r.want, geometry::usesReducedSize(sizes(), r.scale, r.rect)) << r.what;
    // An empty list gives 0.
    EXPECT_EQ(0, geometry::usesReducedSize({}, 0.0, pane(400, 300)));
}

// With only a size list set, `chooseDevelopSize` answers -1 and both fit scales give 0.
// `usesReducedSize` still answers from the list alone.
TEST(PreviewGeometry, BindingAnswersWithoutAPreparedFileOrParameterBlock) {
    RawDevelopContext c;
    c.optionLists().developSizes = sizes();
    c.currentParams().zoom = 0.0;
    c.currentParams().paneRect = pane(400, 300);
    EXPECT_EQ(-1, c.chooseDevelopSize());
    EXPECT_EQ(0.0, c.fitScale(800, 800, false));
    EXPECT_EQ(0.0, c.fitScale(800, 800, true));
    EXPECT_EQ(1, c.usesReducedSize(0.0, pane(800, 600)));
}

}  // namespace
}  // namespace converter::test
