// Black level and shading corrections of the mosaic.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>

#include "BlackLevelStage.h"
#include "MosaicSupport.h"
#include "ShadingStage.h"

namespace {

using namespace rawdev;
using namespace stagetest;

// --- black level -------------------------------------------------------------

Grid rampGrid(std::size_t w, std::size_t h) {
    // Each site gets 1000 + 10 * y + x, so every value in these grids is distinct: row 2, column 3
    // holds 1023, and a level subtracted at the wrong position changes the result.
    Grid g(h, std::vector<long long>(w));
    for (std::size_t y = 0; y < h; ++y)
        for (std::size_t x = 0; x < w; ++x) g[y][x] = 1000 + 10 * y + x;
    return g;
}

// Applies one level set with one pattern type and returns what run gave. set must accept every
// type used here, including 4 in Refusals, so any refusal callers see comes from run. Status is
// expected to stay 0, and the stage to keep the same image, even when run fails.
Result runBlack(ImageBuffer* image, const std::uint16_t* levels, std::uint32_t type) {
    BlackLevelStage stage;
    stage.setImage(image);
    EXPECT_EQ(0, stage.set(levels, type));
    const Result r = stage.run();
    EXPECT_EQ(0, stage.status());
    EXPECT_EQ(image, stage.image());
    return r;
}

TEST(BlackLevelStage, LevelByCfaPosition) {
    const std::uint16_t levels[4] = {100, 200, 300, 400};
    for (std::uint32_t t = 0; t < 4; ++t) {
        SCOPED_TRACE(t);
        const Grid input = rampGrid(13, 5);
        // The level at each corrected site is levels[(x + t + 2 * (y % 2)) % 4]. For t = 1 at row
        // 1, column 0 the index is (0 + 1 + 2) % 4 = 3, so 400 comes off 1010. Row 4 and column 12
        // keep their input.
        Grid expected = input;
        // Corrected: rows 0-3 (block rows start at 0 and 2, below h - 2 = 3) and
        // columns 0-11 (blocks start at 0, 4 and 8, below w - 4 = 9).
        for (std::size_t y = 0; y < 4; ++y)
            for (std::size_t x = 0; x < 12; ++x) expected[y][x] -= levels[(x + t + 2 * (y % 2)) % 4];
        // The stage writes into the plane, so each pattern type starts from a fresh plane built
        // from the same ramp.
        ImageHolder image(makePlane(input));
        ASSERT_EQ(0, runBlack(image.get(), levels, t));
        EXPECT_EQ(expected, readPlane(image.get()));
    }
}

TEST(BlackLevelStage, ZeroLevelsLeaveTheMosaic) {
    const std::uint16_t zero[4] = {0, 0, 0, 0};
    const Grid input = rampGrid(13, 5);
    ImageHolder image(makePlane(input));
    ASSERT_EQ(0, runBlack(image.get(), zero, 2));
    EXPECT_EQ(input, readPlane(image.get()));
}

TEST(BlackLevelStage, PatternTypeOneOrder) {
    const std::uint16_t levels[4] = {1, 2, 3, 4};
    // With width 5 and height 3 only the block at row 0, column 0 fits (w - 4 = 1, h - 2 = 1), so
    // column 4 and row 2 keep 10.
    ImageHolder image(makePlane(testkit::flatGrid(5, 3, 10)));
    ASSERT_EQ(0, runBlack(image.get(), levels, 1));
    // First row subtracts levels 1, 2, 3, 0, the second 3, 0, 1, 2.
    EXPECT_EQ(parseGrid("8 7 6 9 10\n"
                        "6 9 8 7 10\n"
                        "10 10 10 10 10"),
              readPlane(image.get()));
}

TEST(BlackLevelStage, EdgesAndClamping) {
    const std::uint16_t levels[4] = {50, 60, 70, 80};
    // In the 8 x 4 case w - 4 = 4 and h - 2 = 2 leave a single block at (0, 0). There, 10 - 50 at
    // row 0, column 0 and 10 - 60 at row 1, column 3 (index (3 + 2) % 4 = 1) both clamp to 0
    // instead of going negative.
    const struct {
        const char* input;
        const char* expected;
    } cases[] = {
        // 8 x 4: only the first two rows' first four columns.
        {"10 100 100 100 100 100 100 100\n"
         "100 100 100 10 100 100 100 100\n"
         "100 100 100 100 100 100 100 100\n"
         "100 100 100 100 100 100 100 100",
         "0 40 30 20 100 100 100 100\n"
         "30 20 50 0 100 100 100 100\n"
         "100 100 100 100 100 100 100 100\n"
         "100 100 100 100 100 100 100 100"},
        // Width 4 or height 2: nothing is corrected.
        {"100 100 100 100\n100 100 100 100\n100 100 100 100", "100 100 100 100\n100 100 100 100\n100 100 100 100"},
        {"100 100 100 100 100 100\n100 100 100 100 100 100", "100 100 100 100 100 100\n100 100 100 100 100 100"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.input);
        ImageHolder image(makePlane(c.input));
        ASSERT_EQ(0, runBlack(image.get(), levels, 0));
        EXPECT_EQ(parseGrid(c.expected), readPlane(image.get()));
    }
}

TEST(BlackLevelStage, Refusals) {
    const char* text = "100 100 100 100 100 100\n100 100 100 100 100 100\n100 100 100 100 100 100";
    ImageHolder image(makePlane(text));
    // A stage that was never given levels reports pattern type 255, and run refuses it.
    BlackLevelStage fresh;
    fresh.setImage(image.get());
    EXPECT_EQ(255u, fresh.patternType());
    EXPECT_EQ(-1, fresh.run()) << "pattern type 255 from construction";
    const std::uint16_t levels[4] = {1, 1, 1, 1};
    // Type 4 gets past set, but run returns -1 and the plane is left as it was.
    EXPECT_EQ(-1, runBlack(image.get(), levels, 4));
    EXPECT_EQ(parseGrid(text), readPlane(image.get()));
    // With a valid type 0 the refusal comes from the image kind alone: a kKindWork16 buffer gets
    // -8 and no sample changes.
    image->setKind(kKindWork16);
    EXPECT_EQ(-8, runBlack(image.get(), levels, 0));
    EXPECT_EQ(parseGrid(text), readPlane(image.get()));
}

// --- shading -----------------------------------------------------------------

ShadingParams neutralParams() {
    // Only the constant terms are 1 and every other field is zero, so each radial and colour mode
    // is expected to multiply samples by 1.
    ShadingParams p{};
    p.radial[kConstant] = 1;
    p.colour[kConst0] = p.colour[kConst1] = p.colour[kConst2] = 1;
    return p;
}

// The correction written out from its definition, for one site.
double referenceRadial(const ShadingParams& p, long r, long c, long w, long h) {
    // Mode 1 fixes the row weight u at 2 and the column weight s at 1; any other mode takes them
    // from radial[4] and radial[5].
    const double u = p.radialMode == 1 ? 2 : p.radial[4];
    const double s = p.radialMode == 1 ? 1 : p.radial[5];
    // The centre is (h / 2, w / 2) in integer division, so for the 9 x 7 input it is row 3, column
    // 4. Distances are taken as absolute values.
    const double dy = std::fabs(double(r - h / 2)), dx = std::fabs(double(c - w / 2));
    const double n = (u * dy) * (u * dy) + (s * dx) * (s * dx);
    const double K1 = p.radial[6], Kr = p.radial[7], K0 = p.radial[8], K2 = p.radial[9];
    const int E1 = p.radial[10], Er = p.radial[11], E0 = p.radial[12], E2 = p.radial[13];
    const double pp = n * Kr / std::pow(2.0, Er);
    // The polynomial in pp is scaled by powers of two. With the MatchesTheDirectFormula values at
    // the centre, n = 0 and pp = 0, so the factor is 1000 / 2^10, about 0.977. Exponent
    // differences such as E1 - E0 may be negative, which std::pow turns into a multiplication.
    return (K2 * pp * pp / std::pow(2.0, E2 - E0) + K1 * pp / std::pow(2.0, E1 - E0) + K0) / std::pow(2.0, E0);
}

double referenceGain(const ShadingParams& p, long r, long c) {
    // Pattern types outside 0..3 switch the colour gain off by making it 1.
    if (p.patternType < 0 || p.patternType > 3) return 1.0;
    const int j = (c + p.patternType + 2 * (r % 2)) % 4;
    // Phase 3 is folded onto colour 1, so k ranges over 0..2. The constants and the Q exponents
    // are stored in the order colour 1, 0, 2.
    const int k = j == 3 ? 1 : j;
    const std::uint16_t* g = p.colour;
    const int B = g[8 + 2 * k], A = g[9 + 2 * k];
    const int C = k == 0 ? g[15] : k == 1 ? g[14] : g[16];
    const int Pr = g[18 + 2 * k], Pc = g[19 + 2 * k];
    const int Q = k == 0 ? g[25] : k == 1 ? g[24] : g[26];
    const double ex = std::labs(c - (long(g[3]) - g[5])), ey = std::labs(r - (long(g[2]) - g[4]));
    // Worked at row 0, column 0 of MatchesTheDirectFormula (k = 0): ex = 4 and ey = 3, so (200 +
    // 13 * 5 * 4 / 2^0 + 11 * 3 * 3 / 2^1) / 2^8 = 509.5 / 256, about 1.99. In the colour-only
    // case this takes the sample 1000 to 1990.
    return (C + A * (g[7] * ex) / std::pow(2.0, Pc - Q) + B * (g[6] * ey) / std::pow(2.0, Pr - Q)) / std::pow(2.0, Q);
}

Grid referenceShading(const Grid& in, const ShadingParams& p) {
    Grid out = in;
    const long h = long(in.size()), w = long(in[0].size());
    // Radial mode 3 counts as off, like 0, while any non-zero colour mode turns the colour gain
    // on.
    const bool radial = p.radialMode == 1 || p.radialMode == 2, colour = p.colourMode != 0;
    for (long r = 0; r < h; ++r)
        for (long c = 0; c < w; ++c) {
            double v = double(in[r][c]);
            if (colour) v *= referenceGain(p, r, c);
            if (radial) v *= referenceRadial(p, r, c, w, h);
            // Sites with neither correction keep their exact input; the others are truncated once,
            // after both factors, and clamped to 0..65535.
            if (!radial && !colour) continue;
            v = std::trunc(v);
            out[r][c] = v < 0 ? 0 : v > 65535 ? 65535 : (long long)v;
        }
    return out;
}

Result runShading(ImageBuffer* image, const ShadingParams& p) {
    ShadingStage stage;
    stage.setImage(image);
    const Result s = stage.setup(&p);
    // A setup refusal is returned without running, so the image stays as it was.
    if (s != kOk) return s;
    const Result r = stage.run();
    EXPECT_EQ(0, stage.status());
    return r;
}

const char* kShadingInput =
    "1000 1100 1200 1300 1400 1500 1600 1700 1800\n"
    "2000 2100 2200 2300 2400 2500 2600 2700 2800\n"
    "3000 3100 3200 3300 3400 3500 3600 3700 3800\n"
    "4000 4100 4200 4300 4400 4500 4600 4700 4800\n"
    "5000 5100 5200 5300 5400 5500 5600 5700 5800\n"
    "6000 6100 6200 6300 6400 6500 6600 6700 6800\n"
    "7000 7100 7200 7300 7400 7500 7600 7700 7800";

TEST(ShadingStage, NeutralSetsLeaveTheMosaic) {
    for (std::uint8_t radial : {0, 1, 2, 3})
        for (std::uint8_t colour : {0, 3}) {
            // A trace value of 31, for example, means radial mode 3 with colour mode 3.
            SCOPED_TRACE(int(radial) * 10 + colour);
            ShadingParams p = neutralParams();
            p.radialMode = radial;
            p.colourMode = colour;
            ImageHolder image(makePlane(kShadingInput));
            ASSERT_EQ(0, runShading(image.get(), p));
            EXPECT_EQ(parseGrid(kShadingInput), readPlane(image.get()));
        }
}

TEST(ShadingStage, MatchesTheDirectFormula) {
    ShadingParams p{};
    // Radial: K1 = 3, Kr = 5, K0 = 1000, K2 = 7, E1 = 12, Er = 2, E0 = 10, E2 = 16; u = 3, s = 2.
    const std::uint16_t radial[14] = {9, 9, 9, 9, 3, 2, 3, 5, 1000, 7, 12, 2, 10, 16};
    // Colour: centre (row 4, col 6) minus offsets (1, 2): ramps centred at row 3, column 4.
    const std::uint16_t colour[27] = {9, 9, 4, 6, 1, 2, 3, 5,            // .. Yc Xc Yo Xo Sy Sx
                                      11, 13, 17, 19, 23, 29,            // B0 A0 B1 A1 B2 A2
                                      300, 200, 400, 9,                  // C1 C0 C2 (g17)
                                      9, 8, 10, 9, 11, 12,               // Pr0 Pc0 Pr1 Pc1 Pr2 Pc2
                                      9, 8, 9};                          // Q1 Q0 Q2
    std::copy(radial, radial + 14, p.radial);
    std::copy(colour, colour + 27, p.colour);
    const struct {
        std::uint8_t radialMode, colourMode;
        std::int32_t type;
    } cases[] = {{1, 0, 0}, {2, 0, 0}, {0, 3, 0}, {0, 1, 1}, {1, 3, 2}, {2, 3, 3}, {3, 3, 1}, {2, 3, 7}};
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << int(c.radialMode) << "/" << int(c.colourMode) << "/" << c.type);
        p.radialMode = c.radialMode;
        p.colourMode = c.colourMode;
        p.patternType = c.type;
        ImageHolder image(makePlane(kShadingInput));
        ASSERT_EQ(0, runShading(image.get(), p));
        const Grid expected = referenceShading(parseGrid(kShadingInput), p);
        EXPECT_EQ(expected, readPlane(image.get()));
        EXPECT_NE(parseGrid(kShadingInput), expected) << "the case must change something";
    }
}

TEST(ShadingStage, RowsCountTwiceInFixedMode) {
    ShadingParams p = neutralParams();
    p.radialMode = 1;
    p.radial[kLinear] = 1;
    p.radial[kRadiusScale] = 1;
    p.radial[kLinearExp] = 4;  // v = 1 + n / 16
    // Mode 1 ignores radial[4] and radial[5] and weights the row distance by 2, so one row off
    // counts as much as two columns off.
    ImageHolder image(makePlane(testkit::flatGrid(9, 9, 1000)));
    ASSERT_EQ(0, runShading(image.get(), p));
    const Grid out = readPlane(image.get());
    // Centre (4, 4); two rows below and four columns beside: n = 16, v = 2.
    EXPECT_EQ(1000, out[4][4]);
    EXPECT_EQ(2000, out[6][4]);
    EXPECT_EQ(2000, out[4][8]);
    // Column 0 lies as far left of centre column 4 as column 8 lies right, and the distance is
    // absolute, so both get the same factor.
    EXPECT_EQ(2000, out[4][0]);
    EXPECT_EQ(1250, out[5][4]);  // n = 4
}

TEST(ShadingStage, GainByColourAndClamp) {
    ShadingParams p{};
    p.colourMode = 3;
    p.colour[kConst0] = 2;
    p.colour[kConst1] = 3;
    p.colour[kConst2] = 5;
    ShadingStage stage;
    // setup needs no image, so gainAt can be asked before any run.
    ASSERT_EQ(0, stage.setup(&p));
    EXPECT_EQ(2.0, stage.gainAt(0, 0)) << "type 0: (row 0, column 0) is colour 0";
    EXPECT_EQ(5.0, stage.gainAt(0, 1)) << "type 0: (row 1, column 0) is colour 2";
    EXPECT_EQ(3.0, stage.gainAt(1, 0));
    // Column 3 of row 1 has phase (3 + 0 + 2) % 4 = 1, the same colour as column 1 of row 0.
    EXPECT_EQ(3.0, stage.gainAt(3, 1));
    p.patternType = 7;
    // setup is not called again, yet gainAt is expected to follow the new type 7, which lies
    // outside 0..3 and yields 1.
    EXPECT_EQ(1.0, stage.gainAt(0, 0));
    EXPECT_EQ(1.0, stage.gainAt(1, 1));

    p.patternType = 0;
    // Row 0 takes gains 2, 3, 5, 3 and row 1 gains 5, 3, 2, 3. 13107 * 5 = 65535 lands exactly on
    // the top, while 13108 * 5 = 65540 and 40000 * 2 are clamped to it.
    ImageHolder image(makePlane("40000 20000 13107 0\n"
                                "13108 1 65535 7"));
    // setup is repeated after patternType went back to 0, and it may come before setImage.
    ASSERT_EQ(0, stage.setup(&p));
    stage.setImage(image.get());
    ASSERT_EQ(0, stage.run());
    EXPECT_EQ(parseGrid("65535 60000 65535 0\n"
                        "65535 3 65535 21"),
              readPlane(image.get()));
}

TEST(ShadingStage, Refusals) {
    ShadingStage stage;
    // A null parameter set is refused with -1 before any image is involved.
    EXPECT_EQ(-1, stage.setup(nullptr));
    ShadingParams p = neutralParams();
    p.radialMode = 1;
    p.radial[kConstant] = 2;
    ImageHolder image(makePlane("1 2 3"));
    // The radial constant 2 would double every sample, so the unchanged plane shows that a
    // kKindYcc buffer is refused with -8 before anything is written.
    image->setKind(kKindYcc);
    EXPECT_EQ(-8, runShading(image.get(), p));
    EXPECT_EQ(parseGrid("1 2 3"), readPlane(image.get()));
}

}  // namespace
