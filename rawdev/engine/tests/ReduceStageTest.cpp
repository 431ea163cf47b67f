// Reduce stage against a plain 2-D correlation.
#include <gtest/gtest.h>

#include <cstdlib>
#include <map>
#include <utility>

#include "MosaicSupport.h"
#include "ReduceStage.h"

namespace {

using namespace rawdev;
using namespace stagetest;

// The kernel table by class (i, j), one column per kernel.
const char* kWeightTable =
    "0 0 16384 1200 968 512 340\n"
    "1 0 0 1044 850 480 319\n"
    "2 0 0 666 579 392 265\n"
    "3 0 0 288 300 270 195\n"
    "4 0 0 73 105 153 136\n"
    "5 0 0 3 14 78 119\n"
    "6 0 0 15 7 20 90\n"
    "7 0 0 17 4 -23 -9\n"
    "8 0 0 12 12 6 0\n"
    "1 1 0 894 749 448 299\n"
    "2 1 0 549 506 360 249\n"
    "3 1 0 219 247 245 190\n"
    "4 1 0 30 67 146 153\n"
    "5 1 0 -33 -21 43 98\n"
    "6 1 0 -12 -25 -19 23\n"
    "7 1 0 11 9 -1 -2\n"
    "2 2 0 293 320 280 215\n"
    "3 2 0 58 114 194 196\n"
    "4 2 0 -100 -50 70 138\n"
    "5 2 0 -99 -91 -29 35\n"
    "6 2 0 -23 -25 -23 -4\n"
    "3 3 0 -135 -64 80 156\n"
    "4 3 0 -182 -147 -39 46\n"
    "5 3 0 -63 -58 -35 -6\n"
    "4 4 0 -84 -74 -40 -6";

// A 17 x 33 correlation kernel (rows dy = -8..8, columns dx = -16..16).
using Kernel2D = std::vector<std::vector<long long>>;

// Builds one of the five kernels from column 2 + kernel of the weight table, keyed by the class
// (larger, smaller) of the absolute offsets, and fills only even columns dx. Diagonally, a
// position is kept when dx - 2*dy is a multiple of 4, and (u, v) are its rotated coordinates.
// Rectangularly, u = dy and v = dx / 2. For example, dy = 1, dx = 2 is diagonal class (1, 0),
// while dy = 0, dx = 4 is diagonal class (1, 1) and rectangular class (2, 0).
Kernel2D makeKernel(int kernel, bool diagonal) {
    std::map<std::pair<int, int>, long long> weight;
    for (const auto& row : parseGrid(kWeightTable)) weight[{int(row[0]), int(row[1])}] = row[2 + kernel];
    Kernel2D k(17, std::vector<long long>(33, 0));
    long long sum = 0;
    for (int dy = -8; dy <= 8; ++dy)
        for (int dx = -16; dx <= 16; ++dx) {
            // For negative odd dx the remainder is -1, so odd columns on both sides of the centre
            // are skipped.
            if (dx % 2) continue;
            double u, v;
            if (diagonal) {
                // Adding 4 before the second % 4 handles negative differences, whose C++ remainder
                // is negative: dx = -2, dy = 0 gives -2, then 2, and is skipped. Kept positions
                // have dx = 2*dy + 4k, so u = dy + k and v = -k are whole and the int casts below
                // lose nothing.
                if (((dx - 2 * dy) % 4 + 4) % 4) continue;
                u = (dy + dx / 2.0) / 2.0;
                v = (dy - dx / 2.0) / 2.0;
            } else {
                u = dy;
                v = dx / 2.0;
            }
            const int au = std::abs(int(u)), av = std::abs(int(v));
            // The table has a row for every class with i + j <= 8, from (0, 0) out to (8, 0), (7,
            // 1), (6, 2), (5, 3) and (4, 4). After this diamond cut, the lookup below always finds
            // its key.
            if (au + av > 8) continue;
            k[dy + 8][dx + 16] = weight.at({std::max(au, av), std::min(au, av)});
            sum += k[dy + 8][dx + 16];
        }
    // Each kernel must sum to 16384, the divisor in correlate. Kernel 0's column is 16384 at (0,
    // 0) and 0 elsewhere, so it is a point sample.
    EXPECT_EQ(16384, sum) << "kernel " << kernel << (diagonal ? " diagonal" : " rectangular");
    return k;
}

// Weighs the 17 x 33 window around (s, v), so the caller must keep rows s-8..s+8 and columns
// v-16..v+16 inside the grid. The sum is divided by 16384 with C++ truncation toward zero and
// clamped to 0..65535.
long long correlate(const Grid& in, const Kernel2D& k, long s, long v) {
    long long total = 0;
    for (int dy = -8; dy <= 8; ++dy)
        for (int dx = -16; dx <= 16; ++dx) total += k[dy + 8][dx + 16] * in[s + dy][v + dx];
    const long long r = total / 16384;
    return r >= 65535 ? 65535 : r < 0 ? 0 : r;
}

// The reduced mosaic written out: point samples, then the two kernel passes.
Grid reference(const Grid& in, int kernel, long c) {
    // The output is H / c by W / c, first filled with the sample at (y*c, x*c). Cells that neither
    // pass reaches keep that point sample.
    const long H = long(in.size()), W = long(in[0].size());
    const long oh = H / c, ow = W / c;
    Grid out(oh, std::vector<long long>(ow));
    for (long y = 0; y < oh; ++y)
        for (long x = 0; x < ow; ++x) out[y][x] = in[y * c][x * c];
    // a0 and b0 step through c, 2c, 4c, 6c... until they reach the kernel's half-width 16 and
    // half-height 8. For c = 2 that gives a0 = 16, b0 = 8; for c = 3 it gives a0 = 18, b0 = 12.
    // Both stay multiples of c, so the first pass writes output columns a0/c, a0/c + 2, ... and
    // the second pass the columns in between.
    long a0 = c, b0 = c;
    while (a0 < 16) a0 = a0 == c ? 2 * c : a0 + 2 * c;
    while (b0 < 8) b0 = b0 == c ? 2 * c : b0 + 2 * c;
    // The diagonal kernel serves the first pass and the rectangular one the second.
    const Kernel2D k1 = makeKernel(kernel, true), k2 = makeKernel(kernel, false);
    // The first pass takes every c rows from b0 and every 2c columns from a0, and stops where the
    // window would pass the bottom or right edge. The index check drops cells outside the output:
    // for 100 x 50 with c = 20, row s = 40 maps to output row 2 while oh is 2.
    for (long s = b0; s < H - 8; s += c)
        for (long v = a0; v < W - 16; v += 2 * c)
            if (s / c < oh && v / c < ow) out[s / c][v / c] = correlate(in, k1, s, v);
    // The second pass starts half a step lower (c / 2, which is 0 for c = 1) and c columns right
    // of the first, and its end limits shrink by the same offsets.
    for (long s = b0 + c / 2; s < H - c / 2 - 8; s += c)
        for (long v = a0 + c; v < W - c - 16; v += 2 * c)
            if (s / c < oh && v / c < ow) out[s / c][v / c] = correlate(in, k2, s, v);
    return out;
}

// A busy deterministic mosaic with dark and bright patches.
Grid busyGrid(long w, long h) {
    // Each value mixes x, y and x*y modulo 60000, plus 5000 on alternate 8 x 4 blocks, so every
    // sample lies in 0..64999.
    Grid g(h, std::vector<long long>(w));
    for (long y = 0; y < h; ++y)
        for (long x = 0; x < w; ++x) g[y][x] = ((x * 7919 + y * 104729 + x * y * 31) % 60000) + ((x / 8 + y / 4) % 2) * 5000;
    return g;
}

// Runs a ReduceStage on a plane made from the grid and reads back the image it leaves. setup is
// expected to accept every parameter set, so refusals must come from run, and status() is expected
// to be -1 after every run. When replaced is given, it tells whether the stage left a different
// image than it was handed.
Result reduce(const Grid& in, std::uint8_t kernel, std::uint16_t step, std::uint32_t ow, std::uint32_t oh, Grid* out,
              bool* replaced = nullptr) {
    ReduceStage stage;
    const ReduceParams p{kernel, step, ow, oh};
    EXPECT_EQ(0, stage.setup(&p));
    Plane16* input = makePlane(in);
    stage.setImage(input);
    const Result r = stage.run();
    EXPECT_EQ(-1, stage.status());
    // The holder takes whatever takeImage hands back, whether that is the input itself or its
    // replacement.
    ImageHolder image(stage.takeImage());
    if (replaced) *replaced = image.get() != input;
    *out = readPlane(image.get());
    return r;
}

// The sizes cover step 1, odd steps, dimensions not divisible by the step (35 x 19) and a step of
// 20 with only a 5 x 2 output. Each is compared cell by cell with reference for all five kernels.
TEST(ReduceStage, MatchesTheCorrelationForEveryKernelAndStep) {
    const struct {
        long w, h, c;
    } sizes[] = {{64, 40, 2}, {48, 24, 1}, {60, 36, 3}, {96, 48, 4}, {35, 19, 2}, {100, 50, 20}};
    for (const auto& s : sizes)
        for (int kernel = 0; kernel < 5; ++kernel) {
            SCOPED_TRACE(testing::Message() << s.w << "x" << s.h << " step " << s.c << " kernel " << kernel);
            const Grid in = busyGrid(s.w, s.h);
            Grid out;
            bool replaced = false;
            // The output size must be exactly W / c by H / c; the refusal test shows other sizes
            // get -8.
            ASSERT_EQ(0, reduce(in, kernel, s.c, s.w / s.c, s.h / s.c, &out, &replaced));
            EXPECT_TRUE(replaced);
            EXPECT_EQ(reference(in, kernel, s.c), out);
        }
}

// Every kernel sums to 16384, so on a flat grid each correlation gives 12345 * 16384 / 16384 =
// 12345 and the reduced grid stays flat.
TEST(ReduceStage, FlatStaysFlatAndKernelZeroPointSamples) {
    for (int kernel = 0; kernel < 5; ++kernel) {
        Grid out;
        ASSERT_EQ(0, reduce(testkit::flatGrid(64, 40, 12345), kernel, 2, 32, 20, &out));
        EXPECT_EQ(testkit::flatGrid(32, 20, 12345), out) << kernel;
    }
    const Grid in = busyGrid(48, 24);
    Grid out;
    // With step 1 every cell starts as its own sample, and kernel 0 weighs only the centre, so
    // both passes also return the cell's own value.
    ASSERT_EQ(0, reduce(in, 0, 1, 48, 24, &out));
    EXPECT_EQ(in, out) << "step 1 with kernel 0 copies the mosaic";
}

TEST(ReduceStage, PassCoverageForStepTwo) {
    // Even rows 1000, odd rows 0.  Kernel 0 copies a point: the second pass,
    // which samples half a step lower, shows 0; the first pass of kernel 1 mixes
    // in odd rows and leaves neither 1000 nor 0.
    Grid in(40, std::vector<long long>(64));
    for (long y = 0; y < 40; ++y)
        for (long x = 0; x < 64; ++x) in[y][x] = y % 2 ? 0 : 1000;
    Grid k0, k1;
    ASSERT_EQ(0, reduce(in, 0, 2, 32, 20, &k0));
    ASSERT_EQ(0, reduce(in, 1, 2, 32, 20, &k1));
    // Output cell (r, q) lies at sample (2r, 2q). First-pass rows 8..30 become r = 4..15 and
    // columns 16..44 become even q = 8..22. Second-pass rows 9..29 become r = 4..14 (9 / 2 = 4)
    // and columns 18..42 become odd q = 9..21.
    for (long r = 0; r < 20; ++r)
        for (long q = 0; q < 32; ++q) {
            // First pass: rows 8..30, columns 16..44 step 4; second: rows 9..29, columns 18..42 step 4.
            const bool first = r >= 4 && r <= 15 && q >= 8 && q <= 22 && q % 2 == 0;
            const bool second = r >= 4 && r <= 14 && q >= 9 && q <= 21 && q % 2 == 1;
            SCOPED_TRACE(testing::Message() << r << "," << q);
            // For kernel 0, every cell outside the second pass holds an even-row sample, 1000.
            // Second-pass cells read odd rows, 0.
            EXPECT_EQ(second ? 0 : 1000, k0[r][q]);
            if (first) {
                EXPECT_NE(1000, k1[r][q]);
                EXPECT_NE(0, k1[r][q]);
            } else if (!second) {
                EXPECT_EQ(1000, k1[r][q]) << "borders keep their point samples";
            }
        }
}

// Each refusal must leave the 16 x 8 input in place and unchanged. Kernel 5 has no column in the
// weight table, and step 17 gives 16 / 17 = 0 output columns.
TEST(ReduceStage, RefusalsKeepTheInput) {
    const Grid in = busyGrid(16, 8);
    const struct {
        const char* name;
        std::uint8_t kernel;
        std::uint16_t step;
        std::uint32_t ow, oh;
        Result code;
    } cases[] = {
        {"output width is not W / c", 0, 2, 7, 4, -8},
        {"output height is not H / c", 0, 2, 8, 5, -8},
        {"kernel 5", 5, 2, 8, 4, -8},
        {"step 0", 0, 0, 0, 0, -1},
        {"step beyond the mosaic: empty output", 0, 17, 0, 0, -1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Grid out;
        bool replaced = true;
        EXPECT_EQ(c.code, reduce(in, c.kernel, c.step, c.ow, c.oh, &out, &replaced));
        EXPECT_FALSE(replaced);
        EXPECT_EQ(in, out);
    }
    // A stage with no image, a null parameter block and an RGB image are each refused with -1, and
    // takeImage hands back the refused image itself.
    ReduceStage stage;
    EXPECT_EQ(-1, stage.run()) << "no image";
    EXPECT_EQ(-1, stage.setup(nullptr));
    ImageHolder wrong(makePlane(in));
    wrong->setKind(kKindRgb);
    const ReduceParams p{0, 2, 8, 4};
    ASSERT_EQ(0, stage.setup(&p));
    stage.setImage(wrong.get());
    EXPECT_EQ(-1, stage.run());
    EXPECT_EQ(wrong.get(), stage.takeImage());
}

}  // namespace
