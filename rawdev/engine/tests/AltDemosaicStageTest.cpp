#include <gtest/gtest.h>

#include <cstring>
#include <random>
#include <vector>

#include "AllocationCounter.h"
#include "AltDemosaicReference.h"
#include "AltDemosaicStage.h"
#include "MosaicSupport.h"
#include "ProgressScript.h"

namespace {

using namespace rawdev;
using namespace altref;

struct Options {
    std::int16_t chromaFilter, chromaMode, lumaFilter;
};

const Options kAllOptions[] = {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}, {0, 0, 1}, {1, 1, 1}, {1, 0, 1}};

TEST(AltDemosaic, MatchesReferenceOnRandomMosaics) {
    for (const Options& o : kAllOptions) {
        for (unsigned seed = 1; seed <= 2; ++seed) {
            AltDemosaicEntry e = plainEntry();
            e.chromaFilter = o.chromaFilter;
            e.chromaMode = o.chromaMode;
            e.lumaFilter = o.lumaFilter;
            e.mixType = static_cast<std::uint16_t>(seed % 4);
            // Smooth areas and edges alike: a smooth field with noise; an odd
            // height ends with a row of its own.
            const int H = seed == 1 ? 14 : 13;
            Grid m = testkit::randomGrid(40, H, seed, 0, 4000);
            for (int r = 0; r < H; ++r)
                for (int c = 0; c < 40; ++c) m[r][c] += (c < 20 ? 20000 : 40000) + 300 * r;
            ImageHolder out;
            ASSERT_EQ(0, runStage(e, nullptr, m, out));
            ASSERT_TRUE(out);
            EXPECT_EQ(kKindYcc, out->kind());
            EXPECT_EQ(40u, out->width());
            EXPECT_EQ(2u * H, out->height());
            const RefOut ref = Ref(e, 0, m).run();
            const ::testing::Message where = ::testing::Message()
                                             << "filter " << o.chromaFilter << " mode " << o.chromaMode
                                             << " luma " << o.lumaFilter << " seed " << seed;
            EXPECT_EQ(ref.Y, planeGrid(out.get(), 0)) << where;
            EXPECT_EQ(ref.Cr, planeGrid(out.get(), 1)) << where;
            EXPECT_EQ(ref.Cb, planeGrid(out.get(), 2)) << where;
        }
    }
}

TEST(AltDemosaic, MatchesReferenceWithExtremeParameters) {
    // Full-range noise and parameters that take every branch, including
    // weights far outside the usual range.
    std::mt19937 rng(7);
    for (int round = 0; round < 4; ++round) {
        AltDemosaicEntry e;
        auto* bytes = reinterpret_cast<unsigned char*>(&e);
        for (size_t i = 0; i < sizeof e; ++i) bytes[i] = static_cast<unsigned char>(rng());
        for (int s = 0; s < 3; ++s)
            for (int i = 0; i < 4; ++i) {
                e.w[s][i] = static_cast<std::uint16_t>(round < 2 ? rng() % 9 : rng());
                e.h[s][i] = static_cast<std::uint16_t>(round < 2 ? rng() % 3 : rng());
                e.t[s][i] = static_cast<std::int16_t>(static_cast<int>(rng() % 4001) - 2000);
                e.d[s][i] = static_cast<std::int16_t>(static_cast<int>(rng() % 4001) - 2000);
            }
        for (int i = 0; i < 4; ++i) {
            e.f[i] = static_cast<std::uint16_t>(round < 2 ? rng() % 3 : rng());
            e.e[i] = static_cast<std::int16_t>(static_cast<int>(rng() % 4001) - 2000);
        }
        e.mixType = static_cast<std::uint16_t>(rng() % 4);
        e.mixStrength = static_cast<std::uint16_t>(rng() % 20);
        e.chromaFilter = static_cast<std::int16_t>(round & 1);
        e.chromaMode = static_cast<std::int16_t>(round & 2);
        e.lumaFilter = 1;
        const Grid m = testkit::randomGrid(32, 12, 100 + round, 0, 65535);
        ImageHolder out;
        ASSERT_EQ(0, runStage(e, nullptr, m, out));
        const RefOut ref = Ref(e, 0, m).run();
        EXPECT_EQ(ref.Y, planeGrid(out.get(), 0)) << "round " << round;
        EXPECT_EQ(ref.Cr, planeGrid(out.get(), 1)) << "round " << round;
        EXPECT_EQ(ref.Cb, planeGrid(out.get(), 2)) << "round " << round;
    }
}

TEST(AltDemosaic, FlatMosaicGivesFlatLumaAndNeutralChroma) {
    const int W = 32, H = 12;
    for (const Options& o : kAllOptions) {
        for (long long v : {0LL, 1000LL, 40000LL, 65535LL}) {
            AltDemosaicEntry e = plainEntry();
            e.chromaFilter = o.chromaFilter;
            e.chromaMode = o.chromaMode;
            e.lumaFilter = o.lumaFilter;
            ImageHolder out;
            ASSERT_EQ(0, runStage(e, nullptr, testkit::flatGrid(W, H, v), out));
            const Grid Y = planeGrid(out.get(), 0), Cr = planeGrid(out.get(), 1), Cb = planeGrid(out.get(), 2);
            for (int y = 6; y <= 2 * H - 7; ++y)
                for (int x = 6; x <= W - 7; ++x) {
                    ASSERT_EQ(v, Y[y][x]) << y << "," << x << " value " << v;
                    ASSERT_EQ(32768, Cr[y][x]) << y << "," << x;
                    ASSERT_EQ(32768, Cb[y][x]) << y << "," << x;
                }
            // Borders the method leaves at 0.
            EXPECT_EQ(0, Y[0][10]);
            EXPECT_EQ(0, Y[2 * H - 1][10]);
            if (o.chromaMode == 0) {
                EXPECT_EQ(0, Cr[10][0]);
                EXPECT_EQ(0, Cb[10][W - 1]);
            } else {
                EXPECT_EQ(0, Cr[5][10]);
                EXPECT_EQ(0, Cb[2 * H - 6][10]);
            }
        }
    }
}

TEST(AltDemosaic, PureColourGivesItsChroma) {
    // Red, green and blue sites each of one value: inside, the three colours
    // are exact, so the chroma is the conversion of (a, b, c) and the luma
    // stays close to its luma.
    const int W = 48, H = 20;
    const long long colours[][3] = {{60000, 20000, 5000}, {3000, 30000, 50000}, {20000, 20000, 60000}};
    for (const auto& rgb : colours) {
        Grid m(H, std::vector<long long>(W));
        for (int r = 0; r < H; ++r)
            for (int c = 0; c < W; ++c) {
                const int colour = Ref::colour(2 * r + (c & 1), c);
                m[r][c] = rgb[colour];
            }
        const long long Y0 = (306 * rgb[0] + 601 * rgb[1] + 117 * rgb[2] + 512) >> 10;
        const long long cr = sclipR(rdivR(730 * (rgb[0] - Y0), 1024)) + 32768;
        const long long cb = sclipR(rdivR(578 * (rgb[2] - Y0), 1024)) + 32768;
        for (const Options& o : kAllOptions) {
            AltDemosaicEntry e = plainEntry();
            e.chromaFilter = o.chromaFilter;
            e.chromaMode = o.chromaMode;
            e.lumaFilter = o.lumaFilter;
            e.mixStrength = 0;
            ImageHolder out;
            ASSERT_EQ(0, runStage(e, nullptr, m, out));
            const Grid Y = planeGrid(out.get(), 0), Cr = planeGrid(out.get(), 1), Cb = planeGrid(out.get(), 2);
            // Far enough inside that the chroma filters read only exact values.
            for (int y = 16; y <= 2 * H - 17; ++y)
                for (int x = 16; x <= W - 17; ++x) {
                    // The 13-tap filter halves before doubling: odd values may move by 1.
                    ASSERT_NEAR(cr, Cr[y][x], o.chromaMode ? 1 : 0) << y << "," << x << " mode " << o.chromaMode;
                    ASSERT_NEAR(cb, Cb[y][x], o.chromaMode ? 1 : 0) << y << "," << x << " mode " << o.chromaMode;
                    ASSERT_NEAR(Y0, Y[y][x], 40) << y << "," << x;
                }
        }
    }
}

TEST(AltDemosaic, HorizontalRampKeepsItsSlope) {
    // A grey ramp along the rows: away from the borders the luma follows the
    // ramp and the chroma stays neutral to within rounding.
    const int W = 48, H = 12;
    Grid m(H, std::vector<long long>(W));
    for (auto& row : m)
        for (int c = 0; c < W; ++c) row[c] = 1000 + 500 * c;
    AltDemosaicEntry e = plainEntry();
    ImageHolder out;
    ASSERT_EQ(0, runStage(e, nullptr, m, out));
    const Grid Y = planeGrid(out.get(), 0), Cr = planeGrid(out.get(), 1);
    for (int y = 6; y <= 2 * H - 7; ++y)
        for (int x = 10; x <= W - 11; ++x) {
            ASSERT_NEAR(1000 + 500 * x, Y[y][x], 2) << y << "," << x;
            ASSERT_NEAR(32768, Cr[y][x], 2) << y << "," << x;
        }
}

TEST(AltDemosaic, AngleRecordsChooseTheSet) {
    using Angle = AltDemosaicParams::Angle;
    const struct {
        Angle records[4];
        unsigned set;
    } cases[] = {
        {{{0, 45, {}}, {0, -45, {}}, {0, 0, {}}, {0, 0, {}}}, 0},
        {{{1, 45, {}}, {0, -45, {}}, {0, 0, {}}, {0, 0, {}}}, 1},
        {{{0, 45, {}}, {0, 0, {}}, {0, 0, {}}, {1, -45, {}}}, 2},
        {{{1, 30, {}}, {0, 0, {}}, {0, 0, {}}, {0, 0, {}}}, 0},
        {{{1, 45, {}}, {1, 0, {}}, {0, 0, {}}, {0, 0, {}}}, 0},  // several flagged
        {{{2, 45, {}}, {0, 0, {}}, {0, 0, {}}, {0, 0, {}}}, 0},  // flag must be exactly 1
    };
    for (const auto& c : cases) EXPECT_EQ(c.set, AltDemosaicStage::chooseAngleSet(c.records));
    EXPECT_EQ(0u, AltDemosaicStage::chooseAngleSet(nullptr));

    // The chosen set steers the run: an entry with three different sets and a
    // +45 record develops like an entry whose normal set is that +45 set.
    AltDemosaicEntry e = plainEntry();
    for (int i = 0; i < 4; ++i) {
        e.t[1][i] = static_cast<std::int16_t>(-50 * i);
        e.w[1][i] = static_cast<std::uint16_t>(i);
        e.d[1][i] = static_cast<std::int16_t>(10 * i);
        e.h[1][i] = static_cast<std::uint16_t>(3 - i);
    }
    AltDemosaicEntry moved = e;
    std::memcpy(moved.t[0], e.t[1], sizeof e.t[0]);
    std::memcpy(moved.w[0], e.w[1], sizeof e.w[0]);
    std::memcpy(moved.d[0], e.d[1], sizeof e.d[0]);
    std::memcpy(moved.h[0], e.h[1], sizeof e.h[0]);
    const Grid m = testkit::randomGrid(32, 12, 5, 0, 65535);
    ImageHolder a, b, plain;
    ASSERT_EQ(0, runStage(e, cases[1].records, m, a));
    ASSERT_EQ(0, runStage(moved, nullptr, m, b));
    ASSERT_EQ(0, runStage(e, nullptr, m, plain));
    EXPECT_EQ(planeGrid(b.get(), 0), planeGrid(a.get(), 0));
    EXPECT_EQ(planeGrid(b.get(), 1), planeGrid(a.get(), 1));
    EXPECT_NE(planeGrid(plain.get(), 0), planeGrid(a.get(), 0)) << "the sets must differ for this test";
}

TEST(AltDemosaic, MixTypeMattersOnlyWithTheChromaFilter) {
    const Grid m = testkit::randomGrid(32, 12, 9, 0, 65535);
    AltDemosaicEntry e = plainEntry();
    ImageHolder a, b;
    e.mixType = 0;
    ASSERT_EQ(0, runStage(e, nullptr, m, a));
    e.mixType = 4;
    ASSERT_EQ(0, runStage(e, nullptr, m, b)) << "filter off: the mix type is not read";
    EXPECT_EQ(planeGrid(a.get(), 1), planeGrid(b.get(), 1));

    // Filter on: a mix type of 4 fails, and the stage has freed everything,
    // the mosaic included.
    e.chromaFilter = 1;
    testkit::AllocationScope scope;
    {
        ImageHolder c;
        EXPECT_EQ(-1, runStage(e, nullptr, m, c));
        EXPECT_FALSE(c);
    }
    EXPECT_EQ(0, scope.leaked());
}

TEST(AltDemosaic, FullStrengthTakesTheFilteredChroma) {
    // s = 16 makes q = 0: the mixed chroma is the low-passed one.
    const Grid m = testkit::randomGrid(40, 14, 3, 20000, 24000);
    AltDemosaicEntry e = plainEntry();
    e.chromaFilter = 1;
    e.mixStrength = 16;
    ImageHolder out;
    ASSERT_EQ(0, runStage(e, nullptr, m, out));
    const RefOut ref = Ref(e, 0, m).run();
    EXPECT_EQ(ref.Cr, planeGrid(out.get(), 1));
}

TEST(AltDemosaic, SixteenProgressStepsAndCancelAtEach) {
    const Grid m = testkit::randomGrid(32, 12, 11, 0, 65535);
    for (const Options& o : kAllOptions) {
        AltDemosaicEntry e = plainEntry();
        e.chromaFilter = o.chromaFilter;
        e.chromaMode = o.chromaMode;
        e.lumaFilter = o.lumaFilter;
        ProgressScript progress;
        ImageHolder out;
        ASSERT_EQ(0, runStage(e, nullptr, m, out, &progress));
        EXPECT_EQ(16, progress.calls());
    }

    AltDemosaicEntry e = plainEntry();
    e.chromaFilter = 1;
    e.chromaMode = 1;
    e.lumaFilter = 1;
    for (int n = 1; n <= 16; ++n) {
        testkit::AllocationScope scope;
        {
            ProgressScript progress(n);
            AltDemosaicStage stage;
            const AltDemosaicParams params{&e, nullptr};
            ASSERT_EQ(0, stage.setup(&params));
            stage.setImage(stagetest::makePlane(m));
            stage.setProgress(progress.meter());
            EXPECT_EQ(-11, stage.run()) << "step " << n;
            EXPECT_EQ(n, progress.calls());
            EXPECT_EQ(0, stage.status());
            // The mosaic stays with the node for a cancel at step 1 or at the
            // luma rebuild (8); inside the colour and chroma steps (2-7) the
            // stage gives everything up; from step 9 on the mosaic is gone.
            const bool keeps = n == 1 || n == 8;
            ASSERT_EQ(keeps, stage.image() != nullptr) << "step " << n;
            if (keeps) {
                EXPECT_EQ(kKindMosaic, stage.image()->kind());
            }
            // Deleting the stage frees a mosaic it still holds.
        }
        EXPECT_EQ(0, scope.leaked()) << "step " << n;
    }
}

TEST(AltDemosaic, RefusesBadSetupAndInput) {
    AltDemosaicStage stage;
    EXPECT_EQ(-1, stage.setup(nullptr));
    const AltDemosaicParams noEntry{nullptr, nullptr};
    EXPECT_EQ(-1, stage.setup(&noEntry));

    // Without a working record the run refuses and keeps the mosaic.
    Plane16* mosaic = stagetest::makePlane(testkit::flatGrid(16, 8, 5));
    stage.setImage(mosaic);
    EXPECT_EQ(-8, stage.run());
    EXPECT_EQ(mosaic, stage.image());
    EXPECT_EQ(0, stage.status());

    const AltDemosaicEntry e = plainEntry();
    const AltDemosaicParams params{&e, nullptr};
    ASSERT_EQ(0, stage.setup(&params));
    ImageHolder keep(stage.takeImage());

    // A three-plane image and an empty mosaic are refused and stay with the node.
    Rgb16 rgb;
    ASSERT_EQ(0, rgb.create(16, 8));
    stage.setImage(&rgb);
    EXPECT_EQ(-8, stage.run());
    EXPECT_EQ(&rgb, stage.takeImage());
    Plane16 empty;
    stage.setImage(&empty);
    EXPECT_EQ(-8, stage.run());
    EXPECT_EQ(&empty, stage.takeImage());
    EXPECT_EQ(0, stage.status());

    // With the mosaic back it runs, and the status stays 0.
    stage.setImage(keep.release());
    EXPECT_EQ(0, stage.run());
    EXPECT_EQ(0, stage.status());
    ImageHolder out(stage.takeImage());
    EXPECT_EQ(kKindYcc, out->kind());
}

TEST(AltDemosaic, SmallMosaicsLeaveNothingBehind) {
    // Sizes below the method's borders run without reading outside the
    // planes and give an image of twice the height.
    for (const auto& size : {std::pair<int, int>{1, 1}, {4, 2}, {8, 3}, {12, 6}, {13, 7}}) {
        testkit::AllocationScope scope;
        {
            const AltDemosaicEntry e = [] {
                AltDemosaicEntry x = plainEntry();
                x.chromaFilter = 1;
                x.chromaMode = 1;
                x.lumaFilter = 1;
                return x;
            }();
            ImageHolder out;
            ASSERT_EQ(0, runStage(e, nullptr, testkit::flatGrid(size.first, size.second, 100), out));
            EXPECT_EQ(std::uint32_t(size.first), out->width());
            EXPECT_EQ(std::uint32_t(2 * size.second), out->height());
        }
        EXPECT_EQ(0, scope.leaked());
    }
}

}  // namespace
