// Region crop: geometry of the cut and the cut itself.
#include <gtest/gtest.h>

#include <cstring>

#include "MosaicSupport.h"
#include "RegionCropStage.h"

namespace {

using namespace rawdev;
using namespace stagetest;

// Full development 100 x 40 (80 expanded rows), crop window (4, 6) 88 x 70.
RegionParams baseBlock(DevelopSize* out) {
    // The block is zeroed, so any field not set here reads 0. The fields outside the crop and
    // region (outputWidth 1234, kernel 3, step 2, cropMode 1, filter[4] = -5, words15to26[11]) get
    // distinct values so the copy test can spot them. The region shift and place words 100..400
    // let the place test show that these are not the values moved on.
    RegionParams b;
    std::memset(&b, 0, sizeof b);
    b.size.width = 100;
    b.size.height = 40;
    b.size.cropLeft = 4;
    b.size.cropTop = 6;
    b.size.cropWidth = 88;
    b.size.cropHeight = 70;
    b.size.outputWidth = 1234;
    b.size.reduceKernel = 3;
    b.size.reduceStep = 2;
    b.size.cropMode = 1;
    b.size.filter[4] = -5;
    b.size.words15to26[11] = 0x11223344;
    b.size.regionShiftX = 100;
    b.size.regionShiftY = 200;
    b.size.regionX = 300;
    b.size.regionY = 400;
    // The region is 20 x 11 at (10, 9) inside the crop window, with 8 margin columns and 6 margin
    // rows wanted around it.
    b.regionX = 10;
    b.regionY = 9;
    b.regionWidth = 20;
    b.regionHeight = 11;
    b.marginColumns = 8;
    b.marginRows = 6;
    b.output = out;
    return b;
}

// One geometry case. change edits the base block and code is the expected result. The next four
// words are the expected output record fields, and the last four are the block's cut origin and
// margins after the call.
struct GeometryCase {
    const char* name;
    void (*change)(RegionParams&);
    Result code;
    std::uint32_t w, h, cropLeft, cropTop;  // output words 0-3
    std::uint32_t cutLeft, cutTop, left, top;  // block after the geometry
};

TEST(RegionCropStage, Geometry) {
    // In the column figures of these cases, cutLeft = cropLeft + regionX - left margin - m, width
    // = m + left margin + regionWidth + right margin, and output cropLeft = m + left margin. For
    // the base case that is 4 + 10 - 8 - 2 = 4, 2 + 8 + 20 + 8 = 38 and 2 + 8 = 10. With regionX =
    // 2 only 6 columns lie left of the region, so m = 2 leaves a left margin of 4 and the cut
    // starts at 0.
    const GeometryCase cases[] = {
        // m = 2, p = 1: the cut starts two columns left of the region (minus the
        // left margin) and one row earlier, with one more row.
        {"aligned to the pattern", [](RegionParams&) {}, 0, 38, 19, 10, 15, 4, 0, 8, 6},
        {"region at the top-left corner gets no left or top margin",
         [](RegionParams& b) {
             // Nothing lies left of or above the region, so m, the margins and the cut origin are
             // all 0, and the width 28 is the 20-column region plus the 8-column right margin.
             b.size.cropLeft = 0;
             b.size.cropTop = 0;
             b.regionX = 0;
             b.regionY = 0;
         },
         0, 28, 12, 0, 0, 0, 0, 0, 0},
        {"left margin limited by the columns left of the region",
         [](RegionParams& b) { b.regionX = 2; }, 0, 34, 19, 6, 15, 0, 0, 4, 6},
        // Near the right end the right margin becomes max(W - cw - cl, cl) = 8,
        // not the 12 columns wanted.
        {"right margin near the mosaic's end",
         [](RegionParams& b) {
             // The region starts at full column 4 + 66 = 70, so the cut starts at 70 - 12 - 2 = 56
             // and is 2 + 12 + 20 + 8 = 42 wide.
             b.regionX = 66;
             b.marginColumns = 12;
         },
         0, 42, 19, 14, 15, 56, 0, 12, 6},
        {"region beyond the crop width", [](RegionParams& b) { b.regionX = 70; }, -13, 0, 0, 0, 0, 0, 0, 8, 6},
        {"region beyond the crop height", [](RegionParams& b) { b.regionY = 60; }, -13, 0, 0, 0, 0, 0, 0, 8, 6},
        {"empty region", [](RegionParams& b) { b.regionHeight = 0; }, -13, 0, 0, 0, 0, 0, 0, 8, 6},
        // W - cw - cl would fall below zero: the right margin is cl, and the cut
        // no longer fits (a wrapped margin would have made it narrower than the region).
        {"crop window past the mosaic: no wrapped right margin",
         [](RegionParams& b) {
             // The region ends at column 20 + 70 + 10 = 100, the mosaic's right edge. A right
             // margin of cl = 20 columns would take the cut to 120.
             b.size.cropLeft = 20;
             b.size.cropWidth = 90;
             b.regionX = 70;
             b.regionWidth = 10;
         },
         -13, 0, 0, 0, 0, 0, 0, 8, 6},
        // 2H - ch - ct would fall below zero: the bottom margin is 0.
        {"crop window past the last row: no wrapped bottom margin",
         [](RegionParams& b) {
             // Here 2 x 40 - 82 - 0 = -2, yet the case still succeeds, with a 10-row cut starting
             // at row 28.
             b.size.cropTop = 0;
             b.size.cropHeight = 82;
             b.regionY = 70;
             b.regionHeight = 5;
         },
         0, 38, 10, 10, 14, 4, 28, 8, 6},
    };
    for (const GeometryCase& c : cases) {
        SCOPED_TRACE(c.name);
        DevelopSize out;
        // The 0xAB fill makes any write on a failing call show up in the memcmp below.
        std::memset(&out, 0xAB, sizeof out);
        DevelopSize before = out;
        RegionParams b = baseBlock(&out);
        c.change(b);
        ASSERT_EQ(c.code, RegionCropStage::computeGeometry(&b));
        // computeGeometry writes the margins it settles on back into the block. Failing cases
        // expect the wanted 8 and 6 to remain.
        EXPECT_EQ(c.left, b.marginColumns);
        EXPECT_EQ(c.top, b.marginRows);
        if (c.code != 0) {
            EXPECT_EQ(0, std::memcmp(&out, &before, sizeof out)) << "output record unchanged";
            continue;
        }
        EXPECT_EQ(c.w, out.width);
        EXPECT_EQ(c.h, out.height);
        EXPECT_EQ(c.cropLeft, out.cropLeft);
        EXPECT_EQ(c.cropTop, out.cropTop);
        // Both the crop and output sizes of the record equal the region's size.
        EXPECT_EQ(b.regionWidth, out.cropWidth);
        EXPECT_EQ(b.regionWidth, out.outputWidth);
        EXPECT_EQ(b.regionHeight, out.cropHeight);
        EXPECT_EQ(b.regionHeight, out.outputHeight);
        // The cut origin is left in the block. The cut test shows the base case's (4, 0) is where
        // the cut starts in the input mosaic.
        EXPECT_EQ(c.cutLeft, b.cutLeft);
        EXPECT_EQ(c.cutTop, b.cutTop);
    }
}

// Fields outside the geometry come from the block's full-development record. The copy covers bytes
// only up to 105, so words15to26[11] gets 0x3344 in its low half and keeps the 0xAB fill in its
// high half.
TEST(RegionCropStage, OutputRecordCarriesTheFullDevelopmentsValues) {
    DevelopSize out;
    std::memset(&out, 0xAB, sizeof out);
    RegionParams b = baseBlock(&out);
    ASSERT_EQ(0, RegionCropStage::computeGeometry(&b));
    EXPECT_EQ(3, out.reduceKernel);
    EXPECT_EQ(2, out.reduceStep);
    EXPECT_EQ(1, out.cropMode);
    EXPECT_EQ(-5, out.filter[4]);
    EXPECT_EQ(0x3344u, out.words15to26[11] & 0xFFFF) << "bytes up to 105 are copied";
    EXPECT_EQ(0xABABu, out.words15to26[11] >> 16) << "bytes 106 and 107 are not";
    EXPECT_EQ(20u, out.regionWidth);
    EXPECT_EQ(11u, out.regionHeight);
}

// Words 27-30 move on from the output record's own values, not the full
// development's (100, 200, 300, 400): once per run of the geometry.
TEST(RegionCropStage, RegionPlaceMovesOnFromTheOutputRecord) {
    // Both blocks below point at this one record, so the second run starts from the first run's
    // results.
    DevelopSize out;
    std::memset(&out, 0, sizeof out);
    out.regionShiftX = 1000;
    out.regionShiftY = 0;  // moves below zero
    out.regionX = 3000;
    out.regionY = 4000;
    RegionParams first = baseBlock(&out);
    // The copy is taken before the first call, which rewrites margins in its block, so both runs
    // start from the same block.
    RegionParams second = first;
    // Each run moves regionShiftX down by 2 and regionShiftY down by 1, and moves regionX and
    // regionY up by the region offsets 10 and 9.
    ASSERT_EQ(0, RegionCropStage::computeGeometry(&first));
    EXPECT_EQ(1000 - 2, out.regionShiftX);
    EXPECT_EQ(-1, out.regionShiftY);
    EXPECT_EQ(3000 + 10, out.regionX);
    EXPECT_EQ(4000 + 9, out.regionY);
    ASSERT_EQ(0, RegionCropStage::computeGeometry(&second));
    EXPECT_EQ(1000 - 4, out.regionShiftX);
    EXPECT_EQ(-2, out.regionShiftY);
    EXPECT_EQ(3000 + 20, out.regionX);
    EXPECT_EQ(4000 + 18, out.regionY);
}

// A missing block and a block without an output record are both refused with -8.
TEST(RegionCropStage, MissingRecordsAreRefused) {
    EXPECT_EQ(-8, RegionCropStage::computeGeometry(nullptr));
    RegionParams b = baseBlock(nullptr);
    EXPECT_EQ(-8, RegionCropStage::computeGeometry(&b));
}

// A 100 x 40 mosaic whose sample at (y, x) is y x 1000 + x.
Plane16* numberedMosaic(std::uint32_t w, std::uint32_t h) {
    // y * 1000 + x fits 16 bits for the sizes used here, at most 39 * 1000 + 99 = 39099, so each
    // sample encodes its own row and column.
    auto* p = new Plane16;
    EXPECT_EQ(0, p->create(w, h));
    for (std::uint32_t y = 0; y < h; ++y)
        for (std::uint32_t x = 0; x < w; ++x) p->row(y)[x] = static_cast<std::uint16_t>(y * 1000 + x);
    return p;
}

// Row i, column j of the cut must hold the mosaic sample at (i, 4 + j). That matches the base
// geometry's cut origin (4, 0) and its 38 x 19 size, and run also fills the output record.
TEST(RegionCropStage, CutsTheMosaicAndReleasesTheInput) {
    DevelopSize out;
    std::memset(&out, 0, sizeof out);
    const RegionParams b = baseBlock(&out);
    RegionCropStage stage;
    ASSERT_EQ(0, stage.setup(&b));
    stage.setImage(numberedMosaic(100, 40));
    ASSERT_EQ(0, stage.run());
    EXPECT_EQ(-1, stage.status());
    ImageHolder cut(stage.takeImage());
    ASSERT_TRUE(cut);
    EXPECT_EQ(kKindMosaic, cut->kind());
    ASSERT_EQ(38u, cut->width());
    ASSERT_EQ(19u, cut->height());
    const Grid g = readPlane(cut.get());
    for (std::uint32_t i = 0; i < 19; ++i)
        for (std::uint32_t j = 0; j < 38; ++j) ASSERT_EQ(i * 1000 + 4 + j, g[i][j]) << i << "," << j;
    EXPECT_EQ(38u, out.width);
}

// Each case fails at run time with the input still attached. A missing output record gives -1 here
// rather than computeGeometry's -8, and a 30-wide image under a 100-wide size record gives -13.
TEST(RegionCropStage, RunFailuresKeepTheInput) {
    DevelopSize out;
    std::memset(&out, 0, sizeof out);
    struct {
        const char* name;
        // The block lives in the case, so the pointer handed to setup stays valid through run.
        RegionParams block;
        std::uint32_t w, h;
        Result code;
    } cases[] = {
        {"no output record", baseBlock(nullptr), 100, 40, -1},
        {"region outside the crop", [&] { RegionParams b = baseBlock(&out); b.regionX = 80; return b; }(), 100, 40, -13},
        {"image smaller than its size record", baseBlock(&out), 30, 40, -13},
    };
    for (auto& c : cases) {
        SCOPED_TRACE(c.name);
        RegionCropStage stage;
        // setup's result is not checked; each case expects its failure from run.
        stage.setup(&c.block);
        ImageHolder in(numberedMosaic(c.w, c.h));
        stage.setImage(in.get());
        EXPECT_EQ(c.code, stage.run());
        EXPECT_EQ(in.get(), stage.image());
    }
    RegionCropStage stage;
    const RegionParams b = baseBlock(&out);
    stage.setup(&b);
    // A stage set up but given no image refuses to run with -1.
    EXPECT_EQ(-1, stage.run()) << "no image";
}

}  // namespace
