// Mosaic colour: white balance, sensitization, matrices, grey measure and
// highlight compression.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <functional>

#include "MosaicColourStage.h"
#include "MosaicSupport.h"

namespace {

using namespace rawdev;
using namespace stagetest;

// Fills the coefficients row by row in the order given; any entry not listed keeps the zero of the
// value-initialised array.
ColourMatrix matrix(std::uint16_t divisor, std::initializer_list<int> coef) {
    ColourMatrix m{divisor, {}};
    int i = 0;
    for (int c : coef) m.coef[i++] = static_cast<std::int16_t>(c);
    return m;
}

const ColourMatrix kIdentity = matrix(1, {1, 0, 0, 0, 1, 0, 0, 0, 1});

// Neutral settings: every gain 1, identity matrices, clipping.
struct Colour {
    DevelopSize dev{};
    GreyReference ref{};
    std::uint16_t wb[5] = {1, 1, 1, 1, 1};
    std::uint16_t fine[5] = {1, 1, 1, 1, 1};
    std::uint16_t sens[2] = {1, 1};
    ColourMatrix A = kIdentity, B = kIdentity;
    HighlightRecord hl{};
    std::uint16_t custom[5] = {};
    std::uint32_t gains[5] = {};
    MosaicColourParams p{&dev, &ref, wb, fine, sens, &A, &B, &hl, nullptr, gains};
    Colour() = default;
    Colour(const Colour&) = delete;

    // Uses the caller's stage when one is given, so the caller can read its divisor and
    // coefficients afterwards; checks that setup succeeds, that status is 0 and that the image is
    // still the same buffer, and returns only the run's result.
    Result run(ImageBuffer* image, MosaicColourStage* stage = nullptr) {
        MosaicColourStage local;
        MosaicColourStage& s = stage ? *stage : local;
        s.setImage(image);
        EXPECT_EQ(0, s.setup(&p));
        const Result r = s.run();
        EXPECT_EQ(0, s.status());
        EXPECT_EQ(image, s.image());
        return r;
    }
};

// 12 x 5: cells start at x = 0 and 4 because 4 + 4 < 12 but 8 + 4 is not, and row pairs start at y
// = 0 and 2 because 4 + 1 is not below 5.
TEST(MosaicColourStage, IdentityLeavesTheMosaicExceptItsEdges) {
    Colour c;
    ImageHolder image(makePlane("1 2 3 4 5 6 7 8 9 10 11 12\n"
                                "13 14 15 16 17 18 19 20 21 22 23 24\n"
                                "25 26 27 28 29 30 31 32 33 34 35 36\n"
                                "37 38 39 40 41 42 43 44 45 46 47 48\n"
                                "49 50 51 52 53 54 55 56 57 58 59 60"));
    ASSERT_EQ(0, c.run(image.get()));
    // The last four columns and the unpaired last row are not computed: 0.
    EXPECT_EQ(parseGrid("1 2 3 4 5 6 7 8 0 0 0 0\n"
                        "13 14 15 16 17 18 19 20 0 0 0 0\n"
                        "25 26 27 28 29 30 31 32 0 0 0 0\n"
                        "37 38 39 40 41 42 43 44 0 0 0 0\n"
                        "0 0 0 0 0 0 0 0 0 0 0 0"),
              readPlane(image.get()));
    // With every input gain 1, all five entries of the gain output are 1.
    const std::uint32_t gains[5] = {1, 1, 1, 1, 1};
    EXPECT_TRUE(std::equal(gains, gains + 5, c.gains));
}

// Red samples double and blue ones triple: on the even row 100 becomes 200 and 300 becomes 900; on
// the odd row 1000 (blue) becomes 3000 and 40000 (red) becomes 80000, clipped to 65535 because the
// default highlight record has mode 0.
TEST(MosaicColourStage, WhiteBalanceGainsBySite) {
    Colour c;
    c.wb[1] = 2;  // red
    c.wb[3] = 3;  // blue
    ImageHolder image(makePlane("100 200 300 400 500 600 700 800\n"
                                "1000 2000 40000 4000 5000 6000 7000 8000"));
    ASSERT_EQ(0, c.run(image.get()));
    // Even rows read red, green, blue, green; odd rows blue, green, red, green.
    EXPECT_EQ(parseGrid("200 200 900 400 0 0 0 0\n"
                        "3000 2000 65535 4000 0 0 0 0"),
              readPlane(image.get()));
}

TEST(MosaicColourStage, MatricesMixTheHorizontalNeighbours) {
    // Red at column 0 is (2·100 + 200 + 300 + 2) / 4 = 175; blue at column 2 reads 500, 400 and
    // 300 as red, green and blue, giving (500 + 400 + 2·300 + 2) / 4 = 375.
    const ColourMatrix mix = matrix(4, {2, 1, 1, 0, 4, 0, 1, 1, 2});
    // Applied after mix, swapping the red and blue rows gives rows {1 1 2}, {0 4 0}, {2 1 1}, so
    // red becomes (100 + 200 + 2·300 + 2) / 4 = 225: the combined matrix is B times A.
    const ColourMatrix swapRedBlue = matrix(1, {0, 0, 1, 0, 1, 0, 1, 0, 0});
    const struct {
        const char* name;
        ColourMatrix A, B;
        const char* expected;
    } cases[] = {
        {"A mixes", mix, kIdentity, "175 200 375 400 0 0 0 0\n1750 2000 3750 4000 0 0 0 0"},
        {"B mixes", kIdentity, mix, "175 200 375 400 0 0 0 0\n1750 2000 3750 4000 0 0 0 0"},
        {"B after A", mix, swapRedBlue, "225 200 425 400 0 0 0 0\n2250 2000 4250 4000 0 0 0 0"},
    };
    for (const auto& t : cases) {
        SCOPED_TRACE(t.name);
        Colour c;
        c.A = t.A;
        c.B = t.B;
        ImageHolder image(makePlane("100 200 300 400 500 600 700 800\n"
                                    "1000 2000 3000 4000 5000 6000 7000 8000"));
        ASSERT_EQ(0, c.run(image.get()));
        EXPECT_EQ(parseGrid(t.expected), readPlane(image.get()));
    }
}

// The matrix written plainly from its rule: each cell of four columns of a
// row pair (while x + 4 < W, rows while y + 1 < H) takes three samples of
// its row, (sum + D / 2) / D truncating; everything else stays 0.
Grid plainMatrix(const MosaicColourStage& stage, const Grid& in) {
    // Uses the stage's own combined divisor and coefficients, so the comparison checks how the
    // matrix is applied, not how it is derived from the gains, A and B.
    const long long D = stage.divisor();
    auto C = [&](int i, int j) { return static_cast<long long>(stage.coefficient(i, j)); };
    const std::size_t H = in.size(), W = in.front().size();
    Grid out(H, std::vector<long long>(W, 0));
    for (std::size_t y = 0; y + 1 < H; y += 2)
        for (std::size_t x = 0; x + 4 < W; x += 4) {
            const auto& s = in[y];
            const auto& t = in[y + 1];
            // Integer division truncates toward zero, so a negative sum rounds toward zero here,
            // and the write-back then clamps it to 0.
            auto v = [&](long long sum) { return (sum + D / 2) / D; };
            // Row i of the coefficients gives output colour i, and column j weights input colour j
            // (0 red, 1 green, 2 blue). Every site combines one red, one green and one blue sample
            // taken from columns x to x + 4 of its own row. Odd rows start with blue, so they take
            // the coefficients in mirrored order.
            out[y][x] = v(C(0, 0) * s[x] + C(0, 1) * s[x + 1] + C(0, 2) * s[x + 2]);
            out[y][x + 1] = v(C(1, 0) * s[x] + C(1, 1) * s[x + 1] + C(1, 2) * s[x + 2]);
            out[y][x + 2] = v(C(2, 0) * s[x + 4] + C(2, 1) * s[x + 3] + C(2, 2) * s[x + 2]);
            out[y][x + 3] = v(C(1, 0) * s[x + 4] + C(1, 1) * s[x + 3] + C(1, 2) * s[x + 2]);
            out[y + 1][x] = v(C(2, 2) * t[x] + C(2, 1) * t[x + 1] + C(2, 0) * t[x + 2]);
            out[y + 1][x + 1] = v(C(1, 2) * t[x] + C(1, 1) * t[x + 1] + C(1, 0) * t[x + 2]);
            out[y + 1][x + 2] = v(C(0, 0) * t[x + 2] + C(0, 1) * t[x + 3] + C(0, 2) * t[x + 4]);
            out[y + 1][x + 3] = v(C(1, 0) * t[x + 2] + C(1, 1) * t[x + 3] + C(1, 2) * t[x + 4]);
        }
    return out;
}

// The matrix's values into the mosaic: clipped, or above the knee compressed
// so that the largest lands at 65535 (the highlight record's rule).
Grid plainWriteBack(const Grid& values, const HighlightRecord& hl) {
    // a is the largest value anywhere in the grid; it is at least 0 because it starts at 0.
    long long a = 0;
    for (const auto& row : values)
        for (long long v : row) a = std::max(a, v);
    const long long k = hl.knee, c = hl.slopeBase;
    const bool compress = hl.mode == 1 && a > 65535;
    // Worked with knee 60000, base 100, limit 100 and a largest value of 70000: s = (5535·100) /
    // 10000 = 55 and b = (45·60000 + 50) / 100 = 27000, so 70000 becomes 27000 + 38500 = 65500.
    const long long s = compress ? std::min<long long>(((65535 - k) * c) / (a - k), hl.slopeLimit) : 0;
    const long long b = compress ? ((c - s) * k + c / 2) / c : 0;
    Grid out = values;
    for (auto& row : out)
        for (long long& v : row) {
            // Only values above the knee move; the clamp after it still catches negatives and,
            // without compression, anything above 65535.
            if (compress && v > k) v = b + v * s / c;
            v = std::clamp<long long>(v, 0, 65535);
        }
    return out;
}

// The matrix on random mosaics wide enough for its lanes (eight values a
// step from column 4 on, from 14 columns), and on the narrower ones, against
// the plain rule: small coefficients that the lanes take, and gains large
// enough that the sums need more than the lanes' 32 bits.
TEST(MosaicColourStage, MatrixMatchesItsPlainRuleAtEveryWidth) {
    const struct {
        const char* name;
        ColourMatrix A, B;
        std::uint16_t wb[5];
        std::uint16_t sensitization;
        int maxSample;
        HighlightRecord highlight;
        bool lanes;  // the coefficients fit the lanes' 32-bit sums
    } cases[] = {
        {"mixing matrices, clipped", matrix(16, {20, -3, -1, -2, 19, -1, 1, -4, 19}),
         matrix(8, {9, -1, 0, 0, 8, 0, -1, 0, 9}), {1, 2, 1, 3, 1}, 1, 65535, {0, 0, 0, 0, 0}, true},
        {"mixing matrices, highlights compressed", matrix(16, {20, -3, -1, -2, 19, -1, 1, -4, 19}),
         matrix(8, {9, -1, 0, 0, 8, 0, -1, 0, 9}), {1, 2, 1, 3, 1}, 1, 65535, {1, 0, 30000, 100, 90}, true},
        {"gains of 19 bits", matrix(4, {6, -3, 1, -2, 5, -2, 1, -3, 6}), matrix(2, {2, 0, -1, 0, 2, 0, -1, 0, 2}),
         {128, 40000, 30000, 20000, 30000}, 8, 40, {0, 0, 0, 0, 0}, false},
        {"gains of 19 bits, highlights compressed", matrix(4, {6, -3, 1, -2, 5, -2, 1, -3, 6}),
         matrix(2, {2, 0, -1, 0, 2, 0, -1, 0, 2}), {128, 40000, 30000, 20000, 30000}, 8, 40, {1, 0, 40000, 64, 64},
         false},
    };
    // The seed grows with every run, so each case, width and height gets its own random grid.
    unsigned seed = 1;
    for (const auto& c : cases) {
        // Widths below, at and above 14 with several remainders after the eight-value steps, and
        // both an odd and an even height, so that an unpaired last row is covered.
        for (const int width : {13, 14, 15, 17, 21, 30, 67}) {
            for (const int height : {5, 6}) {
                SCOPED_TRACE(::testing::Message() << c.name << ", " << width << " x " << height);
                Colour colour;
                colour.A = c.A;
                colour.B = c.B;
                std::copy(c.wb, c.wb + 5, colour.wb);
                colour.sens[1] = c.sensitization;
                colour.hl = c.highlight;
                const Grid input = testkit::randomGrid(width, height, seed++, 0, c.maxSample);
                ImageHolder image(makePlane(input));
                MosaicColourStage stage;
                ASSERT_EQ(0, colour.run(image.get(), &stage));

                long long largest = 0;
                for (int i = 0; i < 3; ++i)
                    for (int j = 0; j < 3; ++j)
                        largest = std::max<long long>(largest, std::llabs(stage.coefficient(i, j)));
                // Three times the largest coefficient times a 65535 sample, plus D / 2, must fit a
                // signed 32-bit value for the lanes; the cases marked false must exceed that
                // bound, so each case is known to lie on the side it names.
                ASSERT_EQ(c.lanes, 3 * largest * 65535 + stage.divisor() / 2 <= 0x7FFFFFFF) << "largest " << largest;
                // With samples up to 40, the 19-bit cases keep the plain rule's products within 32
                // bits as well.
                ASSERT_LE(3 * largest * c.maxSample, 0x7FFFFFFF) << "the rule's sums are 32-bit";
                EXPECT_EQ(plainWriteBack(plainMatrix(stage, input), c.highlight), readPlane(image.get()));
            }
        }
    }
}

// Here g0 = 128 and g1 = 16·W1, and red coefficient over divisor equals g1 / g0 in every row, e.g.
// 1024 / 256 = 512 / 128. Up to 14 bits the divisor is 256. Each further bit halves the divisor
// and green until green reaches 1 at 19 bits. At 20 bits the divisor still halves to 4 while green
// stays 1.
TEST(MosaicColourStage, ScaleRowsByGainBits) {
    // Red gain g1 = T1 x W1 = 2^(bits - 1); g0 = 128; divisors 64.
    const struct {
        int bits;
        std::uint16_t t1, w1;
        std::int64_t divisor, red, green;
    } rows[] = {
        {10, 16, 32, 256, 1024, 32},   {14, 16, 512, 256, 16384, 32},  {15, 16, 1024, 128, 16384, 16},
        {16, 16, 2048, 64, 16384, 8},  {17, 16, 4096, 32, 16384, 4},   {18, 16, 8192, 16, 16384, 2},
        {19, 16, 16384, 8, 16384, 1},  {20, 16, 32768, 4, 16384, 1},
    };
    for (const auto& r : rows) {
        SCOPED_TRACE(r.bits);
        Colour c;
        c.A = matrix(64, {64, 0, 0, 0, 64, 0, 0, 0, 64});
        c.B = c.A;
        c.wb[0] = 128;
        c.wb[1] = r.w1;
        c.sens[1] = r.t1;
        MosaicColourStage stage;
        ASSERT_EQ(0, stage.setup(&c.p));
        ASSERT_EQ(0, stage.computeMatrix());
        EXPECT_EQ(r.divisor, stage.divisor());
        EXPECT_EQ(r.red, stage.coefficient(0, 0));
        EXPECT_EQ(r.green, stage.coefficient(1, 1));
        EXPECT_EQ(r.green, stage.coefficient(2, 2));
        EXPECT_EQ(0, stage.coefficient(0, 1));
        // The gain output holds the unscaled red gain 16·W1.
        EXPECT_EQ(std::uint32_t(1) << (r.bits - 1), c.gains[1]);
    }
    Colour c;
    c.wb[1] = 32768;
    // 32768·32 = 2^20 needs 21 bits, so computeMatrix refuses it with -1.
    c.sens[1] = 32;  // 2^20: 21 bits
    MosaicColourStage stage;
    ASSERT_EQ(0, stage.setup(&c.p));
    EXPECT_EQ(-1, stage.computeMatrix());
}

TEST(MosaicColourStage, GainsFromBalanceFineGainsAndSensitization) {
    Colour c;
    const std::uint16_t wb[5] = {512, 10, 7, 5, 9};
    std::copy(wb, wb + 5, c.wb);
    MosaicColourStage stage;
    ASSERT_EQ(0, stage.setup(&c.p));
    // With fine gains and sensitization at 1, the raw gains are the balance values themselves: (10
    // + 2) / 4 = 3, (7 + 2) / 4 = 2, (5 + 2) / 4 = 1 and (9 + 2) / 4 = 2.
    ASSERT_EQ(0, stage.computeMatrix());
    // g0 = 512: the gains are divided by 4 (adding 2 first) and g0 becomes 128.
    const std::uint32_t expected[5] = {128, 3, 2, 1, 2};
    EXPECT_TRUE(std::equal(expected, expected + 5, c.gains)) << c.gains[0] << " " << c.gains[1];

    Colour f;
    const std::uint16_t fine[5] = {2, 4, 6, 8, 10};
    std::copy(fine, fine + 5, f.fine);
    f.sens[0] = 3;
    f.sens[1] = 3;
    f.wb[2] = 5;
    // The same stage is set up again with new parameters. Traced: g0 = 1·3 = 3, g2 = ((6·3) / 2)·5
    // = 45 and g4 = (10·3) / 2 = 15; the product is divided by F0 before Wk multiplies.
    ASSERT_EQ(0, stage.setup(&f.p));
    ASSERT_EQ(0, stage.computeMatrix());
    // g0 = W0 T0; gk = ((Fk T1) / F0) Wk.
    const std::uint32_t fg[5] = {3, 6, 45, 12, 15};
    EXPECT_TRUE(std::equal(fg, fg + 5, f.gains)) << f.gains[2];
}

// 16 x 8 mosaic: red 1000, green 2000, blue 4000; columns 14 and 15 hold 60000.
Grid phaseGrid(long red, long green, long blue, long edge = -1) {
    Grid g(8, std::vector<long long>(16));
    for (long y = 0; y < 8; ++y)
        for (long x = 0; x < 16; ++x) {
            // p is the column's phase: x mod 4 on even rows and shifted by two on odd rows, so
            // even rows read red, green, blue, green and odd rows blue, green, red, green.
            const long p = ((x - 2 * (y % 2)) % 4 + 4) % 4;
            g[y][x] = p == 0 ? red : p == 2 ? blue : green;
            if (edge >= 0 && x >= 14) g[y][x] = edge;
        }
    return g;
}

// With red 1000, green 2000, blue 4000 and both given gains 100, red gets 100·2000 / 1000 = 200
// and blue 100·2000 / 4000 = 50. Green 60000 over red and blue samples of 1 gives results held at
// 65535.
TEST(MosaicColourStage, GreyMeasureSetsRedAndBlueGains) {
    const struct {
        const char* name;
        Grid mosaic;
        std::uint16_t size;
        std::uint32_t cx, cy;
        std::uint16_t w2, w4, w1, w3;
    } cases[] = {
        {"equal phases", testkit::flatGrid(16, 8, 3000), 8, 8, 8, 7, 8, 8, 8},
        {"distinct phases", phaseGrid(1000, 2000, 4000), 8, 8, 8, 100, 100, 200, 50},
        {"gains beyond 16 bits are limited", phaseGrid(1, 60000, 1), 8, 8, 8, 60000, 60000, 65535, 65535},
        // Sites at columns 14 and 15 would read past the row: they are not measured.
        {"edge sites", phaseGrid(1000, 2000, 4000, 60000), 4, 14, 5, 100, 100, 200, 50},
    };
    for (const auto& t : cases) {
        SCOPED_TRACE(t.name);
        Colour c;
        // The edge case centres a size-4 area at column 14 of the 16-wide grid; its result equals
        // the distinct-phases one, so the 60000 in columns 14 and 15 never enters the measure.
        c.ref = {1, 0, t.size, t.cx, t.cy};
        c.wb[2] = t.w2;
        c.wb[4] = t.w4;
        c.p.customWhiteBalance = c.custom;
        c.hl.mode = 0;
        ImageHolder image(makePlane(t.mosaic));
        MosaicColourStage stage;
        stage.setImage(image.get());
        ASSERT_EQ(0, stage.setup(&c.p));
        ASSERT_EQ(0, stage.measureGrey());
        EXPECT_EQ(t.w1, c.wb[1]);
        EXPECT_EQ(t.w3, c.wb[3]);
        // All five entries of the measured balance are also copied to the custom white-balance
        // output.
        EXPECT_TRUE(std::equal(c.wb, c.wb + 5, c.custom));
    }
}

TEST(MosaicColourStage, GreyMeasureInTheRunAndItsRefusals) {
    {
        Colour c;
        c.ref = {1, 0, 8, 8, 8};
        c.wb[2] = c.wb[4] = 2;
        ImageHolder image(makePlane(phaseGrid(1000, 2000, 4000)));
        // wb[2] = wb[4] = 2 gives red 2·2000 / 1000 = 4 and blue 2·2000 / 4000 = 1, and the red
        // sample 1000 at the origin leaves the run as 4000.
        ASSERT_EQ(0, c.run(image.get()));
        EXPECT_EQ(4, c.wb[1]);
        EXPECT_EQ(1, c.wb[3]);
        EXPECT_EQ(4000, readPlane(image.get())[0][0]) << "the measured gains are applied";
    }
    const struct {
        const char* name;
        std::function<void(Colour&)> change;
        Result code;
    } cases[] = {
        {"no centre x", [](Colour& c) { c.ref.centreX = 0; }, -1},
        {"no centre y", [](Colour& c) { c.ref.centreY = 0; }, -1},
        {"size not below W - 1", [](Colour& c) { c.ref.size = 15; }, -1},
        {"area left of the mosaic", [](Colour& c) { c.ref.centreX = 2; }, -8},
        {"area right of the mosaic", [](Colour& c) { c.ref.centreX = 30; }, -8},
        {"area below the mosaic", [](Colour& c) { c.ref.centreY = 40; }, -8},
        {"area above the mosaic", [](Colour& c) { c.dev.cropTop = 0xFFFFFFEC; }, -8},
        {"zero divisor", [](Colour& c) { c.A.divisor = 0; }, -8},
        {"a phase without sample", [](Colour& c) { c.ref = {1, 0, 2, 15, 3}; }, -1},
    };
    // Each refusal returns before anything is written, so the mosaic equals its input and the red
    // gain stays 1. A missing centre, a size not below W - 1 (15 for this grid) or a phase with no
    // sample gives -1. An area outside the mosaic or a zero divisor gives -8.
    for (const auto& t : cases) {
        SCOPED_TRACE(t.name);
        Colour c;
        c.ref = {1, 0, 8, 8, 8};
        t.change(c);
        const Grid input = phaseGrid(1000, 2000, 4000);
        ImageHolder image(makePlane(input));
        EXPECT_EQ(t.code, c.run(image.get()));
        EXPECT_EQ(input, readPlane(image.get()));
        EXPECT_EQ(1, c.wb[1]);
    }
}

// With red gain 2 the largest value is 70000, from the red 35000. With the slope limited to 40, b
// = (60·60000 + 50) / 100 = 36000, so 70000 becomes 36000 + 28000 = 64000 and 64000 becomes 61600.
TEST(MosaicColourStage, HighlightCompressionAboveTheKnee) {
    const char* input =
        "35000 30000 1000 30000 0 0 0 0\n"
        "1000 30000 32000 30000 0 0 0 0";
    const struct {
        const char* name;
        std::uint16_t redGain;
        HighlightRecord hl;
        Result code;
        const char* expected;
    } cases[] = {
        {"knee 60000, slope 55, offset 27000", 2, {1, 0, 60000, 100, 100}, 0,
         "65500 30000 1000 30000 0 0 0 0\n1000 30000 62200 30000 0 0 0 0"},
        {"slope limited to 40", 2, {1, 0, 60000, 100, 40}, 0,
         "64000 30000 1000 30000 0 0 0 0\n1000 30000 61600 30000 0 0 0 0"},
        {"clipping instead", 2, {0, 0, 60000, 100, 100}, 0,
         "65535 30000 1000 30000 0 0 0 0\n1000 30000 64000 30000 0 0 0 0"},
        {"nothing above 65535: as clipping", 1, {1, 0, 20000, 100, 100}, 0,
         "35000 30000 1000 30000 0 0 0 0\n1000 30000 32000 30000 0 0 0 0"},
        // Values near 2^31 in the work plane.
        {"wide arithmetic", 65535, {1, 0, 0, 65535, 65535}, 0,
         "52500 1 0 1 0 0 0 0\n0 1 48000 1 0 0 0 0"},
        {"slope base 0", 2, {1, 0, 60000, 0, 100}, -8, input},
        {"maximum equals the knee", 1, {1, 0, 35000, 100, 100}, -8, input},
    };
    // A slope base of 0, or mode 1 with the largest value equal to the knee, is refused with -8
    // and leaves the mosaic as it was. A knee of 20000 below a largest value of 35000 is accepted
    // and, with nothing above 65535, acts as clipping.
    for (const auto& t : cases) {
        SCOPED_TRACE(t.name);
        Colour c;
        c.wb[1] = t.redGain;
        c.hl = t.hl;
        ImageHolder image(makePlane(input));
        EXPECT_EQ(t.code, c.run(image.get()));
        EXPECT_EQ(parseGrid(t.expected), readPlane(image.get()));
    }
}

TEST(MosaicColourStage, RefusalsLeaveTheMosaic) {
    const struct {
        const char* name;
        std::function<void(Colour&)> change;
        Result code;
    } cases[] = {
        {"no development record", [](Colour& c) { c.p.developRecord = nullptr; }, -1},
        {"no reference record", [](Colour& c) { c.p.reference = nullptr; }, -1},
        {"no white balance", [](Colour& c) { c.p.whiteBalance = nullptr; }, -1},
        {"no fine gains", [](Colour& c) { c.p.fineGains = nullptr; }, -1},
        {"no sensitization", [](Colour& c) { c.p.sensitization = nullptr; }, -1},
        {"no matrix A", [](Colour& c) { c.p.matrixA = nullptr; }, -1},
        {"no matrix B", [](Colour& c) { c.p.matrixB = nullptr; }, -1},
        {"no highlight record", [](Colour& c) { c.p.highlight = nullptr; }, -1},
        {"no gain output", [](Colour& c) { c.p.gainOutput = nullptr; }, -1},
        {"zero divisor D", [](Colour& c) { c.A.divisor = 0; }, -8},
        {"zero fine-gain divisor", [](Colour& c) { c.fine[0] = 0; }, -8},
        {"gains beyond 20 bits", [](Colour& c) { c.wb[3] = 65535, c.sens[1] = 64; }, -1},
    };
    const char* text = "1 2 3 4 5 6 7 8\n9 10 11 12 13 14 15 16";
    // Each missing record returns -1 and each zero divisor -8 before the mosaic changes; 65535·64
    // needs more than 20 bits and is refused with -1.
    for (const auto& t : cases) {
        SCOPED_TRACE(t.name);
        Colour c;
        t.change(c);
        ImageHolder image(makePlane(text));
        EXPECT_EQ(t.code, c.run(image.get()));
        EXPECT_EQ(parseGrid(text), readPlane(image.get()));
    }

    // A refused setup leaves the stage with no parameters, so its run returns -1; an image of RGB
    // kind is refused with -8 by the run and left unchanged.
    MosaicColourStage stage;
    EXPECT_EQ(-8, stage.setup(nullptr));
    ImageHolder image(makePlane(text));
    stage.setImage(image.get());
    EXPECT_EQ(-1, stage.run()) << "no parameters";
    Colour c;
    image->setKind(kKindRgb);
    EXPECT_EQ(-8, c.run(image.get()));
    EXPECT_EQ(parseGrid(text), readPlane(image.get()));
}

}  // namespace
