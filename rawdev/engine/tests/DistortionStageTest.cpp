// Lens distortion: the maps and the remap.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <set>
#include <vector>

#include "ColourSupport.h"
#include "DistortionStage.h"
#include "MosaicSupport.h"

namespace {

using namespace rawdev;
using namespace stagetest;

// A block for a W x H mosaic whose full size is fW x fH with the crop window
// covering it (centre (fW / 2, fH)).
DistortionParams block(std::uint32_t W, std::uint32_t H, std::uint32_t fW, std::uint32_t fH, std::int32_t* maps) {
    // Builds the block shared by the map and remap tests. The maps hold an x map of 2 H rows of W
    // entries followed by a y map of the same shape, which is why callers size them 2 x 2 x H x W.
    // With crop width fW and crop height 2 fH, the crop terms in the centre formula of
    // LensTermsOfAReducedDevelopment come to zero, so the centre falls at (fW / 2, fH).
    DistortionParams p;
    // Zeroes every field not set below, including the lens coefficients, bandRowOffset and step.
    // DisabledMissingAndWrongInputs shows setup turning that zero step into 1.
    std::memset(&p, 0, sizeof p);
    p.width = W;
    p.height = H;
    p.fullSize.width = fW;
    p.fullSize.height = fH;
    p.fullSize.cropWidth = fW;
    p.fullSize.cropHeight = 2 * fH;
    p.enabled = 1;
    p.maps = maps;
    return p;
}

// Coefficients under which every displacement is the distance to the centre.
void identityLens(DistortionParams& p) {
    // Only these coefficients are set, so L2 to L5 keep the zero from block(). That removes the
    // radial terms of the formula in MapsFollowTheLensFormula, and the identity test expects each
    // x entry to be its column and each y entry its row, in 16.16.
    std::uint16_t* L = p.lens;
    L[10] = 5;
    L[17] = 2;
    L[11] = 4;
    L[12] = 6;
    L[13] = 5;
    L[14] = 7;
    L[16] = 4;
    L[7] = 16;  // 2^L16
    L[15] = 3;
    L[6] = 8;  // 2^L15
}

// Sizes the maps from a W x H mosaic and returns computeMap's code. EXPECT is used instead of
// ASSERT because gtest's ASSERT macros only work in functions returning void.
Result computeMaps(DistortionParams& p, std::uint32_t w, std::uint32_t h) {
    Plane16 mosaic;
    EXPECT_EQ(0, mosaic.create(w, h));
    DistortionStage stage;
    EXPECT_EQ(0, stage.setup(&p));
    stage.setImage(&mosaic);
    return stage.computeMap();
}

// Gives every plane, row and column its own sample, wrapping modulo 65536 in the cast. For
// example, plane 0, row 0, column 2 gives 9973 + 4 x 611 = 12417.
std::uint16_t varied(unsigned p, std::uint32_t y, std::uint32_t x) {
    return static_cast<std::uint16_t>((p + 1) * 9973 * (y + 1) + x * x * 611);
}

// Runs the remap in place on img and requires status 0 afterwards, even where run returns -1, as
// in the band-offset and null-maps cases.
Result remap(DistortionParams& p, ImageBuffer* img) {
    DistortionStage stage;
    EXPECT_EQ(0, stage.setup(&p));
    stage.setImage(img);
    const Result r = stage.run();
    EXPECT_EQ(0, stage.status());
    return r;
}

TEST(DistortionStage, IdentityCoefficientsLeaveThePictureUnchanged) {
    const std::uint32_t W = 12, H = 5;
    // 0x55555555 marks every entry, so any entry computeMap skips fails the exact comparisons
    // below.
    std::vector<std::int32_t> maps(2 * 2 * H * W, 0x55555555);
    DistortionParams p = block(W, H, W, H, maps.data());
    identityLens(p);
    ASSERT_EQ(0, computeMaps(p, W, H));
    // The maps cover 2 H rows although the mosaic has only H, matching the picture of 2 H rows
    // remapped next.
    for (std::uint32_t i = 0; i < 2 * H; ++i)
        for (std::uint32_t j = 0; j < W; ++j) {
            ASSERT_EQ(std::int32_t(j * 65536), maps[i * W + j]) << i << "," << j;
            ASSERT_EQ(std::int32_t(i * 65536), maps[(2 * H + i) * W + j]) << i << "," << j;
        }

    // With identity maps each pixel samples exactly its own position, so the remapped picture must
    // equal the copy bit for bit.
    ColourHolder img(makeColour(W, 2 * H, kKindYcc, varied));
    ColourHolder before(copyColour(img.get()));
    ASSERT_EQ(0, remap(p, img.get()));
    EXPECT_TRUE(samePlanes(before.get(), img.get()));
}

// One case: the six coefficients it sets, the map position checked, and the x and y entries
// expected there in 16.16.
struct LensCase {
    const char* name;
    std::uint16_t L2, L4, L3, L5, L8, L9;
    std::uint32_t i, j;
    std::int32_t x, y;  // map entries at (i, j)
};

// Full size 100 x 50, centre (50, 50), radius R = dx^2 + dy^2, every divisor 1
// and both constant terms 1: DX = dx (s2 L5 R^2 + s1 L3 R + 1).
TEST(DistortionStage, MapsFollowTheLensFormula) {
    // First case traced: at row 50, column 53, dx = 3, dy = 0 and R = 9, so DX = 3 (81 + 1) = 246
    // and x' = 296. The y case uses L4 as its quadratic and L2 as its linear weight: dy = 2 and R
    // = 4 give DY = 2 (16 + 12 + 1). Sign mode 1 gives 3 (-81 + 18 + 1) = -186, so x' = -136. L8 =
    // 1 gives 3 (-81 - 18 + 1) = -294, so x' = -244.
    const LensCase cases[] = {
        {"quadratic x, right of the centre", 0, 0, 0, 1, 0, 0, 50, 53, 296 * 65536, 50 * 65536},
        // x' = 50 - 246; -196 x 65536 + 0.5 is truncated toward zero
        {"quadratic x, left of the centre", 0, 0, 0, 1, 0, 0, 50, 47, -196 * 65536 + 1, 50 * 65536},
        {"linear and quadratic y", 3, 1, 0, 0, 0, 0, 52, 50, 50 * 65536, (50 + 2 * (16 + 12 + 1)) * 65536},
        {"sign mode 1 negates the quadratic term", 0, 0, 2, 1, 0, 1, 50, 53, -136 * 65536 + 1, 50 * 65536},
        {"sign mode 2 negates the linear term", 0, 0, 2, 1, 0, 2, 50, 53, (50 + 3 * (81 - 18 + 1)) * 65536, 50 * 65536},
        {"L8 = 1 inverts both signs", 0, 0, 2, 1, 1, 0, 50, 53, -244 * 65536 + 1, 50 * 65536},
        {"sign mode 3 keeps only the constant terms", 5, 5, 5, 5, 0, 3, 53, 57, 57 * 65536, 53 * 65536},
    };
    const std::uint32_t W = 100, H = 50;
    for (const LensCase& c : cases) {
        SCOPED_TRACE(c.name);
        // Each case gets fresh zeroed maps, so no entry carries over from the case before.
        std::vector<std::int32_t> maps(2 * 2 * H * W);
        DistortionParams p = block(W, H, W, H, maps.data());
        std::uint16_t* L = p.lens;
        L[10] = 1;
        L[6] = L[7] = 1;
        L[2] = c.L2;
        L[4] = c.L4;
        L[3] = c.L3;
        L[5] = c.L5;
        L[8] = c.L8;
        L[9] = c.L9;
        ASSERT_EQ(0, computeMaps(p, W, H));
        // The y map starts 2 H rows after the x map.
        EXPECT_EQ(c.x, maps[c.i * W + c.j]);
        EXPECT_EQ(c.y, maps[(2 * H + c.i) * W + c.j]);
    }
}

TEST(DistortionStage, LensTermsOfAReducedDevelopment) {
    std::int32_t dummy = 0;
    // Only setup and lensTerms run here, so the maps are never written and a single int is enough.
    DistortionParams p = block(50, 25, 100, 50, &dummy);
    // A 50 x 25 development of a 100 x 50 full size, whose crop window no longer matches block()'s
    // default, so both centre coordinates move.
    p.fullSize.cropWidth = 80;
    p.fullSize.cropHeight = 60;
    p.lens[17] = 3;
    p.lens[12] = 5;
    p.lens[16] = 2;
    DistortionStage stage;
    ASSERT_EQ(0, stage.setup(&p));
    const LensTerms t = stage.lensTerms();
    EXPECT_EQ(60u, t.cx);  // (100 - 80) / 2 + 100 / 2
    EXPECT_EQ(70u, t.cy);  // 50 + (100 - 60) / 2
    EXPECT_EQ(2.0, t.sX);
    EXPECT_EQ(2.0, t.sY);
    EXPECT_EQ(8.0, t.P0);
    EXPECT_EQ(8.0, t.Px1);
    EXPECT_EQ(4.0, t.Px);
    EXPECT_EQ(1.0, t.sigma1);
    EXPECT_EQ(1.0, t.sigma2);
}

// Bilinear value of a plane at a 16.16 position, clamped to the plane.
std::uint16_t bilinear(const ImageBuffer* img, unsigned pl, std::int32_t f, std::int32_t g) {
    // Each corner's column and row is clamped separately. For f = -30000, x is about -0.458: floor
    // -1 clamps x0 to 0 and x1 is 0 as well, so both weights fall on column 0 and any position
    // left of the plane reads column 0.
    const int w = img->width(), h = img->height();
    const double x = f / 65536.0, y = g / 65536.0;
    const int x0 = std::min(std::max(int(std::floor(x)), 0), w - 1), y0 = std::min(std::max(int(std::floor(y)), 0), h - 1);
    const int x1 = std::min(std::max(int(std::floor(x)) + 1, 0), w - 1), y1 = std::min(std::max(int(std::floor(y)) + 1, 0), h - 1);
    const double fx = x - std::floor(x), fy = y - std::floor(y);
    const double v = (1 - fy) * ((1 - fx) * sampleAt(img, pl, y0, x0) + fx * sampleAt(img, pl, y0, x1)) +
                     fy * ((1 - fx) * sampleAt(img, pl, y1, x0) + fx * sampleAt(img, pl, y1, x1));
    // Rounds half up to the nearest sample.
    return static_cast<std::uint16_t>(std::floor(v + 0.5));
}

TEST(DistortionStage, RemapInterpolatesBilinearlyAndClampsAtTheEdges) {
    const std::uint32_t W = 7, H = 3;  // the picture has 2H rows
    std::vector<std::int32_t> maps(2 * 2 * H * W);
    for (std::uint32_t i = 0; i < 2 * H; ++i)
        for (std::uint32_t j = 0; j < W; ++j) {
            // At row 0, column 0, x = -30000 / 65536, about -0.46. At the last row, column 6, y =
            // 5 + (246000 - 20000) / 65536, about 8.45, past row 5.
            maps[i * W + j] = std::int32_t(j * 65536) + std::int32_t(i * 9000) - 30000;  // some left of column 0
            maps[(2 * H + i) * W + j] = std::int32_t(i * 65536) + std::int32_t(j * 41000) - 20000;  // some below
        }
    DistortionParams p = block(W, H, W, H, maps.data());
    ColourHolder img(makeColour(W, 2 * H, kKindYcc, varied));
    // The remap works in place, so expected values come from this untouched copy.
    ColourHolder src(copyColour(img.get()));
    ASSERT_EQ(0, remap(p, img.get()));
    for (unsigned pl = 0; pl < 3; ++pl)
        for (std::uint32_t i = 0; i < 2 * H; ++i)
            for (std::uint32_t j = 0; j < W; ++j)
                ASSERT_EQ(bilinear(src.get(), pl, maps[i * W + j], maps[(2 * H + i) * W + j]),
                          sampleAt(img.get(), pl, i, j))
                    << pl << ":" << i << "," << j;
}

// A tall picture whose pixels read rows up to ten above and below their own
// (and past the picture's edges): the new planes are made from rows the
// remap no longer reads, with every value as from a copy of the old planes.
TEST(DistortionStage, TallPicturesAreRemappedIntoRowsNoLongerRead) {
    const std::uint32_t W = 24, H = 300;
    std::vector<std::int32_t> maps(2 * 2 * H * W);
    for (std::uint32_t i = 0; i < 2 * H; ++i)
        for (std::uint32_t j = 0; j < W; ++j) {
            // x moves between -60000 and +72000 in 16.16 around its own column. The y offset runs
            // from -10 to +10 rows, from the modulo 21, plus a fraction that changes with the
            // column.
            maps[i * W + j] = std::int32_t(j * 65536) + std::int32_t((i * 5 + j * 7) % 23) * 6000 - 60000;
            const std::int32_t rows = std::int32_t((i * 7 + j * 13) % 21) - 10;
            maps[(2 * H + i) * W + j] = std::int32_t(i * 65536) + rows * 65536 + std::int32_t(j * 3001 % 65536);
        }
    DistortionParams p = block(W, H, W, H, maps.data());
    ColourHolder img(makeColour(W, 2 * H, kKindYcc, varied));
    ColourHolder src(copyColour(img.get()));
    // Taken before the remap, for rowsAmong to compare against afterwards.
    const std::set<const void*> before = rowBuffers(img.get());
    ASSERT_EQ(0, remap(p, img.get()));
    for (unsigned pl = 0; pl < 3; ++pl)
        for (std::uint32_t i = 0; i < 2 * H; ++i)
            for (std::uint32_t j = 0; j < W; ++j)
                ASSERT_EQ(bilinear(src.get(), pl, maps[i * W + j], maps[(2 * H + i) * W + j]),
                          sampleAt(img.get(), pl, i, j))
                    << pl << ":" << i << "," << j;
    // Three planes of 2 H = 600 rows make 1800 rows, so at least 1350 of them must come from the
    // set taken before.
    EXPECT_GE(rowsAmong(img.get(), before), 3u * 2 * H * 3 / 4) << "most new rows are old rows";
}

TEST(DistortionStage, BandRowOffsetReadsLaterMapRows) {
    // The picture is a band of 4 rows, and band row c uses map row c + o.
    const std::uint32_t W = 6, H = 5, o = 3, bandRows = 4;
    std::vector<std::int32_t> maps(2 * 2 * H * W);
    for (std::uint32_t i = 0; i < 2 * H; ++i)
        for (std::uint32_t j = 0; j < W; ++j) {
            // From row o on, each pixel samples its right neighbour.
            maps[i * W + j] = std::int32_t((i >= o ? j + 1 : j) * 65536);
            // The check below expects band row c to read source row c, even though this entry
            // holds c + o. So the remap counts y from map row o.
            maps[(2 * H + i) * W + j] = std::int32_t(i * 65536);
        }
    DistortionParams p = block(W, H, W, H, maps.data());
    p.bandRowOffset = o;
    ColourHolder img(makeColour(W, bandRows, kKindYcc, varied));
    ColourHolder src(copyColour(img.get()));
    ASSERT_EQ(0, remap(p, img.get()));
    // Only plane 1 is compared. The right neighbour of the last column clamps to column W - 1.
    for (std::uint32_t c = 0; c < bandRows; ++c)
        for (std::uint32_t j = 0; j < W; ++j)
            EXPECT_EQ(sampleAt(src.get(), 1, c, std::min(j + 1, W - 1)), sampleAt(img.get(), 1, c, j));

    // 2 H - 4 + 1 = 7, so band rows would need map rows 7 to 10 when the x map ends at row 9.
    // Offset 6 is the last one that fits.
    p.bandRowOffset = 2 * H - bandRows + 1;  // would read past the maps
    EXPECT_EQ(-1, remap(p, img.get()));
}

TEST(DistortionStage, DisabledMissingAndWrongInputs) {
    const std::uint32_t W = 4, H = 2;
    // 77 marks entries that were never written.
    std::vector<std::int32_t> maps(2 * 2 * H * W, 77);
    DistortionParams p = block(W, H, W, H, maps.data());
    identityLens(p);

    DistortionStage none;
    // A null block fails setup with -1, after which both computeMap and run answer -8.
    EXPECT_EQ(-1, none.setup(nullptr));
    EXPECT_EQ(-8, none.computeMap());
    EXPECT_EQ(-8, none.run());

    p.enabled = 0;
    // A disabled block succeeds without touching the maps or, below, the picture.
    EXPECT_EQ(0, computeMaps(p, W, H));
    EXPECT_EQ(77, maps[5]) << "a disabled block computes nothing";
    ColourHolder img(makeColour(W, 2 * H, kKindYcc, varied));
    ColourHolder before(copyColour(img.get()));
    EXPECT_EQ(0, remap(p, img.get()));
    EXPECT_TRUE(samePlanes(before.get(), img.get()));

    p.enabled = 1;
    p.maps = nullptr;
    // Null maps make both computeMap and the remap fail with -1.
    EXPECT_EQ(-1, computeMaps(p, W, H));
    EXPECT_EQ(-1, remap(p, img.get()));
    p.maps = maps.data();

    // Without an image the maps cannot be sized: a failure, and the block is forgotten.
    DistortionStage stage;
    ASSERT_EQ(0, stage.setup(&p));
    EXPECT_EQ(-1, stage.computeMap());
    EXPECT_EQ(77, maps[5]);
    // run answers -8 because the failed computeMap dropped the block.
    EXPECT_EQ(-8, stage.run());

    // A mosaic is not a picture to remap: -8, and the block is forgotten.
    Plane16 mosaic;
    ASSERT_EQ(0, mosaic.create(W, H));
    DistortionStage wrong;
    ASSERT_EQ(0, wrong.setup(&p));
    wrong.setImage(&mosaic);
    // The failed run also dropped the block, so computeMap then answers -8.
    EXPECT_EQ(-8, wrong.run());
    EXPECT_EQ(-8, wrong.computeMap());

    p.step = 0;
    DistortionStage stepped;
    ASSERT_EQ(0, stepped.setup(&p));
    // setup writes the step of 1 back into the caller's block.
    EXPECT_EQ(1, p.step);
}

}  // namespace
