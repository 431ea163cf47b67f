// Demosaic: the stage against the method written plainly on random and
// textured mosaics, invariants on flat, coloured and ramped mosaics, the
// separable filter against a direct correlation, progress and cancellation.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <random>
#include <vector>

#include "AllocationCounter.h"
#include "ColourSupport.h"
#include "DemosaicReference.h"
#include "DemosaicRows.h"
#include "DemosaicStage.h"
#include "MosaicSupport.h"
#include "ProgressMeter.h"
#include "RowThreads.h"
#include "YccToRgbStage.h"

namespace {

using namespace rawdev;
using namespace stagetest;

// An entry with filter sets that keep a flat checkerboard flat: in each set
// the taps of even and of odd distance carry half the divisor each.
DemosaicEntry entry() {
    DemosaicEntry e;
    std::memset(&e, 0, sizeof e);
    e.t1 = 200;
    e.t2 = 100;
    e.t3 = 300;
    e.t4 = 500;
    const std::int16_t diag[3][4] = {{200, 200, 100, 100}, {50, 50, 20, 20}, {400, 400, 300, 300}};
    std::memcpy(e.diag, diag, sizeof diag);
    e.k1 = 2;
    e.k2 = 1;
    e.k3 = 2;
    e.k4 = 1;
    e.set1 = {16, {0, 0, 0, 1, 2, 3, 4}, {}, 1, 4000, 500};
    e.set2 = {48, {1, 2, 3, 4, 5, 6, 6}, {}, 2, 3000, 300};
    e.blendLevel = 512;
    e.chromaFilter = 0;
    return e;
}

// A checkerboard mosaic: sample sites (row + column even) take site(y, x),
// blank sites hold noise that must never be read.
template <class F>
Plane16* mosaic(std::uint32_t w, std::uint32_t h, F site) {
    auto* p = new Plane16;
    EXPECT_EQ(0, p->create(w, h));
    for (std::uint32_t y = 0; y < h; ++y)
        for (std::uint32_t x = 0; x < w; ++x)
            p->row(y)[x] = static_cast<std::uint16_t>((x + y) % 2 == 0 ? site(y, x) : (y * 7717 + x * 5113) & 0xFFFF);
    return p;
}

// Colour of a sample site: green where row and column are odd, red at
// (0, 0) and (2, 2) and blue at (0, 2) and (2, 0) (mod 4).
enum Site { kRed, kGreen, kBlue };
Site siteColour(std::uint32_t y, std::uint32_t x) {
    if (y % 2 == 1) return kGreen;
    return (y % 4 == x % 4) ? kRed : kBlue;
}

Plane16* colourMosaic(std::uint32_t w, std::uint32_t h, std::uint16_t r, std::uint16_t g, std::uint16_t b) {
    return mosaic(w, h, [&](std::uint32_t y, std::uint32_t x) {
        const Site s = siteColour(y, x);
        return s == kRed ? r : s == kGreen ? g : b;
    });
}

// Runs the demosaic on `in`; answers the result, leaves the image in `out`.
Result demosaic(Plane16* in, const DemosaicEntry& e, ImageHolder& out, const AngleRecord* angles = nullptr) {
    const DemosaicParams params{&e, angles};
    DemosaicStage stage;
    EXPECT_EQ(0, stage.setup(&params));
    stage.setImage(in);
    const Result r = stage.run();
    if (stage.status() == -1) out.reset(stage.takeImage());
    return r;
}

// Runs the steps on the vector forms of one instruction set while it lives.
class UsingLaneForms {
public:
    explicit UsingLaneForms(const demosaic::LaneForms* forms) : before_(demosaic::useLaneForms(forms)) {}
    ~UsingLaneForms() { demosaic::useLaneForms(before_); }

private:
    const demosaic::LaneForms* before_;
};

// The interior of a 64 x 48 picture that no border effect reaches.
constexpr std::uint32_t kW = 64, kH = 48, kTop = 16, kBottom = 32, kLeft = 16, kRight = 48;

// The luma restore rounds its two low-pass sums down at and below the mid
// value: a flat detail of 32768 becomes 32767, then 32766, and the luma ends
// 4 below the value (0 stays 0).
TEST(DemosaicStage, FlatMosaicGivesNeutralChromaAndItsValueLessFourAsLuma) {
    for (const std::uint16_t v : {0, 3, 1000, 32768, 50001, 65535}) {
        SCOPED_TRACE(v);
        ImageHolder out;
        ASSERT_EQ(0, demosaic(mosaic(kW, kH, [&](std::uint32_t, std::uint32_t) { return v; }), entry(), out));
        ASSERT_TRUE(out);
        EXPECT_EQ(kKindYcc, out->kind());
        EXPECT_EQ(kW, out->width());
        EXPECT_EQ(kH, out->height());
        for (std::uint32_t y = kTop; y < kBottom; ++y)
            for (std::uint32_t x = kLeft; x < kRight; ++x) {
                ASSERT_EQ(v < 4 ? 0 : v - 4, sampleAt(out.get(), 0, y, x)) << y << "," << x;
                ASSERT_EQ(32768, sampleAt(out.get(), 1, y, x)) << y << "," << x;
                ASSERT_EQ(32768, sampleAt(out.get(), 2, y, x)) << y << "," << x;
            }
    }
}

// A flat colour through the luma/chroma conversion of the demosaic and back.
struct ReferenceColour {
    double rgb[3];
    ReferenceColour(long r, long g, long b) {
        auto div256 = [](long v) { return v > 0 ? (v + 128) / 256 : (v - 128) / 256; };
        const long y = (77 * r + 151 * g + 28 * b + 128) / 256;
        const double cr = static_cast<double>(div256((r - y) * 183));
        const double cb = static_cast<double>(div256((b - y) * 144));
        rgb[0] = y + 1.402 * cr;
        rgb[1] = y - 0.71414 * cr - 0.34414 * cb;
        rgb[2] = y + 1.772 * cb;
    }
};

TEST(DemosaicStage, FlatColoursKeepTheirColourThroughYccToRgb) {
    struct {
        const char* name;
        std::uint16_t r, g, b;
    } colours[] = {
        {"grey", 20000, 20000, 20000}, {"red", 50000, 3000, 3000},   {"green", 2000, 40000, 2000},
        {"blue", 1000, 1000, 30000},   {"orange", 60000, 30000, 5000}, {"dark teal", 500, 9000, 8000},
    };
    for (const auto& c : colours) {
        SCOPED_TRACE(c.name);
        ImageHolder out;
        ASSERT_EQ(0, demosaic(colourMosaic(kW, kH, c.r, c.g, c.b), entry(), out));
        YccToRgbStage toRgb;
        toRgb.setImage(out.get());
        ASSERT_EQ(0, toRgb.run());
        // Away from the borders the picture is flat and holds the colour's
        // luma/chroma form converted back: the demosaic's integer matrix and
        // the fixed inverse differ slightly, by up to 1 % for saturated
        // colours; the rounding of the luma rebuild moves a flat luma by up
        // to 4 (down for a detail at or below its mid value).
        const std::uint16_t expected[3] = {c.r, c.g, c.b};
        const ReferenceColour ref(c.r, c.g, c.b);
        for (unsigned p = 0; p < 3; ++p) {
            const std::uint16_t first = sampleAt(out.get(), p, kTop, kLeft);
            EXPECT_NEAR(ref.rgb[p], first, 6) << "plane " << p;
            EXPECT_NEAR(expected[p], first, 0.01 * 65535) << "plane " << p;
            for (std::uint32_t y = kTop; y < kBottom; ++y)
                for (std::uint32_t x = kLeft; x < kRight; ++x)
                    ASSERT_EQ(first, sampleAt(out.get(), p, y, x)) << p << ":" << y << "," << x;
        }
    }
}

TEST(DemosaicStage, GreyRampsStayGreyAndKeepTheirSlope) {
    struct {
        const char* name;
        int dx, dy;
    } ramps[] = {{"horizontal", 700, 0}, {"vertical", 0, 900}, {"diagonal", 300, 400}};
    for (const auto& rp : ramps) {
        SCOPED_TRACE(rp.name);
        auto level = [&](std::uint32_t y, std::uint32_t x) { return 2000 + rp.dx * int(x) + rp.dy * int(y); };
        ImageHolder out;
        ASSERT_EQ(0, demosaic(mosaic(kW, kH, level), entry(), out));
        for (std::uint32_t y = kTop; y < kBottom; ++y)
            for (std::uint32_t x = kLeft; x < kRight; ++x) {
                ASSERT_NEAR(level(y, x) - 4, sampleAt(out.get(), 0, y, x), 3) << y << "," << x;
                ASSERT_NEAR(32768, sampleAt(out.get(), 1, y, x), 2) << y << "," << x;
                ASSERT_NEAR(32768, sampleAt(out.get(), 2, y, x), 2) << y << "," << x;
            }
    }
}

TEST(DemosaicStage, BlendRule) {
    struct {
        std::int64_t dX, dY, value;
    } cases[] = {
        {0, 0, 150}, {8, 1, 100},  {7, 1, 125} /* tie at 7 x dY: not X */,
        {2, 1, 125}, {5, 3, 150}, {1, 3, 175}, {1, 7, 200},
    };
    for (const auto& c : cases)
        EXPECT_EQ(c.value, DemosaicStage::blendEstimates(100, 200, c.dX, c.dY)) << c.dX << "," << c.dY;
}

TEST(DemosaicStage, SeparableFilterMatchesADirectCorrelation) {
    const std::uint32_t w = 23, h = 19;
    WorkPlane16 base;
    WorkPlane16 s;
    ASSERT_EQ(0, base.create(w, h));
    ASSERT_EQ(0, s.create(w, h));
    s.clear();
    std::srand(7);
    for (std::uint32_t y = 0; y < h; ++y)
        for (std::uint32_t x = 0; x < w; ++x) base.row(y)[x] = static_cast<std::uint16_t>(std::rand() % 101);
    // Divisor 1: the two passes are exactly the 2-D correlation with 2 c_i c_j.
    const DemosaicFilterSet set = {1, {1, 0, 2, 1, 0, 3, 2}, {}, 0, 0, 0};
    DemosaicStage::filterPlane(set, base.rowTable(), s.rowTable(), w, h);
    auto c = [&](int i) { return std::int64_t(set.coeff[6 - std::abs(i)]); };
    for (std::uint32_t y = 0; y < h; ++y)
        for (std::uint32_t x = 0; x < w; ++x) {
            std::int64_t expected = 0;
            if (y >= 6 && y + 6 < h && x >= 6 && x + 6 < w)
                for (int i = -6; i <= 6; ++i)
                    for (int j = -6; j <= 6; ++j) expected += 2 * c(i) * c(j) * base.row(y + i)[x + j];
            ASSERT_EQ(expected, s.row(y)[x]) << y << "," << x;
        }
}

// Both passes of a filter set in 64 bits, straight from their sums.
testkit::Grid plainFilter(const DemosaicFilterSet& set, const WorkPlane16& base) {
    const int w = int(base.width()), h = int(base.height());
    const long long d = set.divisor;
    auto c = [&](int i) { return (long long)set.coeff[6 - std::abs(i)]; };
    std::vector<std::vector<long long>> T(h, std::vector<long long>(w, 0));
    for (int y = 6; y + 6 < h; ++y)
        for (int x = 0; x < w; ++x) {
            long long sum = 0;
            for (int i = -6; i <= 6; ++i) sum += c(i) * base.row(y + i)[x];
            T[y][x] = ((d >> 1) + 2 * sum) / d;
        }
    testkit::Grid S(h, std::vector<long long>(w, 0));
    for (int y = 0; y < h; ++y)
        for (int x = 6; x + 6 < w; ++x) {
            long long sum = d >> 1;
            for (int i = -6; i <= 6; ++i) sum += c(i) * T[y][x + i];
            S[y][x] = std::min(65535LL, std::max(0LL, sum / d));
        }
    return S;
}

// Taps of weight 0 anywhere, and weights on either side of the largest sums
// 32 bits hold, on random samples and on samples that drive the sums to
// their largest magnitude of either sign.
TEST(DemosaicStage, FilterSetsMatchTheirPlainPassesForAnyTapsAndRange) {
    const DemosaicFilterSet sets[] = {
        {16, {0, 0, 0, 1, 2, 3, 4}, {}, 0, 0, 0},
        {48, {1, 2, 3, 4, 5, 6, 6}, {}, 0, 0, 0},
        {7, {0, 0, 0, 0, 0, 0, 5}, {}, 0, 0, 0},
        {9, {3, 0, -2, 0, 0, 1, 0}, {}, 0, 0, 0},
        {8, {0, 2, -5, 0, 7, 0, -3}, {}, 0, 0, 0},
        {1, {0, 0, 0, 0, 0, 0, 0}, {}, 0, 0, 0},
        {1, {-1, 0, 0, 0, 0, 0, 0}, {}, 0, 0, 0},
        {65535, {300, -200, 0, 100, 50, -25, 1000}, {}, 0, 0, 0},
        {1, {0, 0, 0, 0, 0, -64, 0}, {}, 0, 0, 0},  // the largest |T| of 32-bit sums
        {1, {0, 0, 0, 0, 0, -64, 1}, {}, 0, 0, 0},  // just past them: 64-bit sums
        {40000, {-4000, 4000, -4000, 4000, -383, 0, 1}, {}, 0, 0, 0},
        {3, {-300, 299, 0, 0, 0, 0, -300}, {}, 0, 0, 0},
    };
    const std::uint32_t w = 45, h = 29;
    std::mt19937 rng(17);
    for (const DemosaicFilterSet& set : sets) {
        for (int fill = 0; fill < 4; ++fill) {
            SCOPED_TRACE(::testing::Message() << "divisor " << set.divisor << " c0 " << set.coeff[0] << " fill " << fill);
            WorkPlane16 base, s;
            ASSERT_EQ(0, base.create(w, h));
            ASSERT_EQ(0, s.create(w, h));
            for (std::uint32_t y = 0; y < h; ++y)
                for (std::uint32_t x = 0; x < w; ++x) {
                    // 1, 2: the largest sum of each sign; 3: the extremes at random.
                    const int dy = std::abs(int(y % 13) - 6), dx = std::abs(int(x % 13) - 6);
                    const bool up = set.coeff[6 - dy] * set.coeff[6 - dx] >= 0;
                    base.row(y)[x] = static_cast<std::uint16_t>(fill == 0   ? rng() & 0xFFFF
                                                                : fill == 3 ? (rng() & 1) * 65535
                                                                            : (up == (fill == 1)) * 65535);
                }
            const testkit::Grid expected = plainFilter(set, base);
            for (const demosaic::LaneForms* forms : demosaic::runnableLaneForms()) {
                SCOPED_TRACE(forms->name);
                const UsingLaneForms using_(forms);
                DemosaicStage::filterPlane(set, base.rowTable(), s.rowTable(), w, h);
                for (std::uint32_t y = 0; y < h; ++y)
                    for (std::uint32_t x = 0; x < w; ++x) ASSERT_EQ(expected[y][x], s.row(y)[x]) << y << "," << x;
            }
        }
    }
}

TEST(DemosaicStage, SmallPicturesGetNoRedOrBlueBlocks) {
    for (const std::uint32_t h : {16u, 17u}) {
        ImageHolder in(colourMosaic(24, h, 30000, 20000, 10000));
        Rgb16 out;
        ASSERT_EQ(0, out.create(24, h));
        out.clear();
        DemosaicStage::fillSampleSites(static_cast<Plane16&>(*in).rowTable(), out.planeTable(), 24, h);
        long filled = 0;
        for (std::uint32_t y = 0; y < h; ++y)
            for (std::uint32_t x = 0; x < 24; ++x) filled += (out.plane(0)[y][x] != 0) + (out.plane(2)[y][x] != 0);
        if (h == 16)
            EXPECT_EQ(0, filled);
        else
            EXPECT_EQ(2 * 8 * 2, filled) << "one row of blocks (rows 8-11, columns 8-11 and 12-15)";
    }
}

TEST(DemosaicStage, AngleRecordsChooseTheDiagonalThresholds) {
    DemosaicEntry e = entry();
    // Normal set: never a diagonal preference; +45 set: always "keep P and Q".
    const std::int16_t normal[4] = {32767, 32767, 32767, 32767}, plus45[4] = {-32768, -32768, -32768, -32768};
    std::memcpy(e.diag[0], normal, sizeof normal);
    std::memcpy(e.diag[1], plus45, sizeof plus45);
    e.k3 = e.k4 = 1;
    auto noise = [](std::uint32_t y, std::uint32_t x) { return (y * 40503u + x * 2654435u) % 60000u; };
    const AngleRecord twoFlagged[4] = {{1, 45, {}}, {1, -45, {}}, {0, 45, {}}, {0, 0, {}}};
    const AngleRecord one45[4] = {{0, -45, {}}, {1, 45, {}}, {0, 0, {}}, {2, 45, {}}};
    ImageHolder none, two, single;
    ASSERT_EQ(0, demosaic(mosaic(kW, kH, noise), e, none));
    ASSERT_EQ(0, demosaic(mosaic(kW, kH, noise), e, two, twoFlagged));
    ASSERT_EQ(0, demosaic(mosaic(kW, kH, noise), e, single, one45));
    EXPECT_TRUE(samePlanes(none.get(), two.get())) << "two flagged records use the normal set";
    EXPECT_FALSE(samePlanes(none.get(), single.get())) << "one record flagged at 45 uses the +45 set";
}

// --- the stage against the method written plainly ------------------------------------

// The stage's output planes as grids.
testkit::Grid planeGrid(const ImageBuffer* image, unsigned plane) {
    testkit::Grid g;
    for (std::uint32_t y = 0; y < image->height(); ++y) {
        g.emplace_back();
        for (std::uint32_t x = 0; x < image->width(); ++x) g.back().push_back(sampleAt(image, plane, y, x));
    }
    return g;
}

// The row threads' setting for the life of the object; the stage splits its
// rows only inside a scope.
struct RowThreadsOf {
    explicit RowThreadsOf(unsigned n) { setRowThreadCount(n); }
    ~RowThreadsOf() { setRowThreadCount(0); }
    RowThreadScope scope;
};

// Compares the stage, on `threads` row threads and with each set of vector
// forms the processor runs, with the plain method on one mosaic.
void expectPlainMethod(const DemosaicEntry& e, const AngleRecord* angles, const testkit::Grid& m, unsigned threads,
                       const std::string& where) {
    SCOPED_TRACE(where);
    const DemosaicReference::Result ref = DemosaicReference(e, angles, m).run();
    const testkit::Grid* planes[3] = {&ref.Y, &ref.Cr, &ref.Cb};
    for (const demosaic::LaneForms* forms : demosaic::runnableLaneForms()) {
        SCOPED_TRACE(forms->name);
        const UsingLaneForms using_(forms);
        ImageHolder out;
        {
            RowThreadsOf running(threads);
            ASSERT_EQ(0, demosaic(makePlane(m), e, out, angles));
        }
        ASSERT_TRUE(out);
        ASSERT_EQ(kKindYcc, out->kind());
        for (unsigned p = 0; p < 3; ++p) {
            const testkit::Grid got = planeGrid(out.get(), p);
            ASSERT_EQ(planes[p]->size(), got.size());
            for (std::size_t y = 0; y < got.size(); ++y)
                for (std::size_t x = 0; x < got[y].size(); ++x)
                    ASSERT_EQ((*planes[p])[y][x], got[y][x]) << "plane " << p << " at " << y << "," << x;
        }
    }
}

// A picture sampled on the mosaic: the colour of each sample site taken from
// an RGB scene whose origin lies `dy` rows and `dx` columns away, so that the
// same scene meets the colour filters in another phase.
template <class Scene>
testkit::Grid sampled(std::uint32_t w, std::uint32_t h, int dy, int dx, Scene scene) {
    testkit::Grid g(h, std::vector<long long>(w));
    for (std::uint32_t y = 0; y < h; ++y)
        for (std::uint32_t x = 0; x < w; ++x)
            g[y][x] = (x + y) % 2 ? (y * 7717 + x * 5113) & 0xFFFF : scene(int(y) + dy, int(x) + dx)[siteColour(y, x)];
    return g;
}

// Scenes with edges in every direction, fine lines, saturated colours and
// smooth gradients, so that each directional estimate and blend branch is
// taken somewhere.
struct Rgb {
    long long v[3];
    long long operator[](int i) const { return v[i]; }
};
Rgb texture(int y, int x) {
    const double wave = std::sin(0.9 * x + 0.4 * y), ring = std::cos(0.02 * (x * x + y * y));
    const bool block = ((x / 5) + (y / 7)) % 2 == 0, line = (x + 2 * y) % 11 < 2;
    const long long r = 30000 + static_cast<long long>(25000 * wave);
    const long long g = block ? 52000 : 9000 + 200 * y;
    const long long b = line ? 65535 : 32000 + static_cast<long long>(30000 * ring);
    return {{r, g < 65535 ? g : 65535, b}};
}
Rgb stripes(int y, int x) {
    const long long v = ((x + y) / 3) % 2 ? 60000 : 1500, u = (x - y + 64) % 9 < 4 ? 48000 : 6000;
    return {{v, u, (y / 2) % 2 ? 40000 : v}};
}

// Entry variants: every chroma filter and smoothing mode, and thresholds
// that keep every rule of the base plane in play.
DemosaicEntry variant(unsigned i) {
    DemosaicEntry e = entry();
    e.chromaFilter = static_cast<std::int16_t>(i % 3);
    e.set1.smoothMode = static_cast<std::int16_t>((i + 1) % 3);
    e.set2.smoothMode = static_cast<std::int16_t>((i / 3 + 2) % 3);
    e.set1.smoothEdge = static_cast<std::uint16_t>(400 + 900 * i);
    e.set2.smoothFlat = static_cast<std::uint16_t>(100 + 350 * i);
    if (i % 2) {
        e.t1 = -50;
        e.t3 = 20;
        e.t4 = -5;
        e.k1 = 0;
    }
    return e;
}

TEST(DemosaicStage, MatchesThePlainMethodOnRandomAndTexturedMosaicsOfSeveralSizesAndPhases) {
    struct Size {
        std::uint32_t w, h;
    } sizes[] = {{5, 5}, {17, 13}, {24, 17}, {33, 29}, {40, 36}, {71, 66}, {130, 131}, {45, 600}};
    const AngleRecord plus45[4] = {{0, 0, {}}, {1, 45, {}}, {0, 0, {}}, {0, 0, {}}};
    const AngleRecord minus45[4] = {{1, -45, {}}, {0, 45, {}}, {0, 0, {}}, {0, 0, {}}};
    const AngleRecord* angleSets[3] = {nullptr, plus45, minus45};
    const int phases[4][2] = {{0, 0}, {0, 1}, {1, 0}, {3, 2}};
    unsigned n = 0;
    for (const Size& sz : sizes) {
        const std::string size = std::to_string(sz.w) + " x " + std::to_string(sz.h);
        // Random: the full range, and a smooth field with noise.
        testkit::Grid noise = testkit::randomGrid(int(sz.w), int(sz.h), 11 + n, 0, 65535);
        expectPlainMethod(variant(n), angleSets[n % 3], noise, 4, size + " noise");
        ++n;
        testkit::Grid field = testkit::randomGrid(int(sz.w), int(sz.h), 23 + n, 0, 3000);
        for (std::uint32_t y = 0; y < sz.h; ++y)
            for (std::uint32_t x = 0; x < sz.w; ++x) field[y][x] += (x < sz.w / 2 ? 20000 : 41000) + 35 * y;
        expectPlainMethod(variant(n), angleSets[n % 3], field, 4, size + " field");
        ++n;
        for (const auto& ph : phases) {
            const std::string where = size + " phase " + std::to_string(ph[0]) + "," + std::to_string(ph[1]);
            expectPlainMethod(variant(n), angleSets[n % 3], sampled(sz.w, sz.h, ph[0], ph[1], texture), 4,
                              where + " texture");
            ++n;
            expectPlainMethod(variant(n), angleSets[n % 3], sampled(sz.w, sz.h, ph[0], ph[1], stripes), 1,
                              where + " stripes");
            ++n;
        }
    }
}

TEST(DemosaicStage, MatchesThePlainMethodWithExtremeParameters) {
    // Any thresholds and multipliers (past the 32-bit sums of the base
    // plane), any filter coefficients and divisors (past the 32-bit filter
    // sums), any smoothing thresholds and blend level.
    std::mt19937 rng(5);
    for (unsigned round = 0; round < 8; ++round) {
        DemosaicEntry e;
        auto* bytes = reinterpret_cast<unsigned char*>(&e);
        for (std::size_t i = 0; i < sizeof e; ++i) bytes[i] = static_cast<unsigned char>(rng());
        if (round < 4) {
            // Small multipliers and divisors: the thresholds decide.
            e.k1 = static_cast<std::uint16_t>(rng() % 4);
            e.k2 = static_cast<std::uint16_t>(rng() % 4);
            e.k3 = static_cast<std::uint16_t>(rng() % 4);
            e.k4 = static_cast<std::uint16_t>(rng() % 4);
            for (DemosaicFilterSet* f : {&e.set1, &e.set2}) {
                for (std::int16_t& c : f->coeff) c = static_cast<std::int16_t>(int(rng() % 61) - 20);
                f->divisor = static_cast<std::uint16_t>(16 + rng() % 400);
            }
        }
        for (DemosaicFilterSet* f : {&e.set1, &e.set2}) {
            if (f->divisor == 0) f->divisor = 1;
            f->smoothMode = static_cast<std::int16_t>(rng() % 3);
        }
        if (e.blendLevel == 0) e.blendLevel = 1;
        e.chromaFilter = static_cast<std::int16_t>(rng() % 3);
        const std::uint32_t w = round % 2 ? 41 : 36, h = round % 4 < 2 ? 34 : 300;
        const testkit::Grid m = testkit::randomGrid(int(w), int(h), 100 + round, 0, 65535);
        expectPlainMethod(e, nullptr, m, 3, "round " + std::to_string(round));
    }
}

// Progress callback that cancels at call number `cancelAt` (never when 0) and
// calls `atStep` (when set) with the call's number first.
int progressCalls = 0;
int cancelAt = 0;
std::function<void(int)> atStep;
std::int16_t __cdecl countingCallback(std::int32_t) {
    ++progressCalls;
    if (atStep) atStep(progressCalls);
    return progressCalls == cancelAt ? -1 : 0;
}

// Runs a fresh stage on a fresh flat mosaic with a counting meter; every
// object made is deleted again before it returns.
struct MeteredRun {
    Result result = 0;
    bool mosaicKept = false;
    bool imageHeld = false;
    Result status = 0;
    long leaked = 0;  // objects still allocated after everything was deleted
};

MeteredRun meteredRun(const DemosaicEntry& e, int cancelStep) {
    std::uint16_t table[1 + 20];
    table[0] = 20;
    for (int i = 1; i <= 20; ++i) table[i] = static_cast<std::uint16_t>(5 * i);
    ProgressMeter meter;
    meter.setCallback(countingCallback);
    meter.setStepTable(table);
    progressCalls = 0;
    cancelAt = cancelStep;

    const long before = testkit::liveAllocations();
    Plane16* in = mosaic(kW, kH, [](std::uint32_t, std::uint32_t) { return 30000; });
    const DemosaicParams params{&e, nullptr};
    auto* stage = new DemosaicStage;
    stage->setup(&params);
    stage->setImage(in);
    stage->setProgress(&meter);
    MeteredRun m;
    m.result = stage->run();
    m.status = stage->status();
    m.mosaicKept = stage->image() == in;
    m.imageHeld = stage->image() != nullptr;
    delete stage->takeImage();
    delete stage;
    m.leaked = testkit::liveAllocations() - before;
    return m;
}

TEST(DemosaicStage, SixteenProgressStepsAndCancelAtEachReleasesEverything) {
    const MeteredRun full = meteredRun(entry(), 0);
    EXPECT_EQ(0, full.result);
    EXPECT_EQ(16, progressCalls);
    EXPECT_EQ(-1, full.status);
    EXPECT_TRUE(full.imageHeld);
    EXPECT_EQ(0, full.leaked);

    for (int step = 1; step <= 16; ++step) {
        SCOPED_TRACE(step);
        const MeteredRun m = meteredRun(entry(), step);
        EXPECT_EQ(-11, m.result);
        EXPECT_EQ(step, progressCalls);
        if (step <= 13) {
            // The mosaic is freed only after the luma/chroma conversion.
            EXPECT_TRUE(m.mosaicKept);
            EXPECT_EQ(0, m.status);
        } else {
            EXPECT_FALSE(m.imageHeld);
            EXPECT_EQ(-1, m.status);
        }
        EXPECT_EQ(0, m.leaked);
    }
}

// A demosaic whose output the progress callback looks at while it runs.
class WatchedDemosaic : public DemosaicStage {
public:
    const Rgb16* output() const { return output_; }
};

// Runs a watched stage on `m` with a counting meter, on `threads` row threads;
// at each step, `seen` gets how many rows of the output's luma are already
// the finished luma `done`.
Result watchedRun(const testkit::Grid& m, const testkit::Grid& done, unsigned threads, int cancelStep,
                  std::vector<std::uint32_t>& seen, bool& mosaicKept) {
    std::uint16_t table[1 + 16];
    table[0] = 16;
    for (int i = 1; i <= 16; ++i) table[i] = static_cast<std::uint16_t>(6 * i);
    ProgressMeter meter;
    meter.setCallback(countingCallback);
    meter.setStepTable(table);
    progressCalls = 0;
    cancelAt = cancelStep;
    const DemosaicEntry e = entry();
    const DemosaicParams params{&e, nullptr};
    WatchedDemosaic stage;
    stage.setup(&params);
    Plane16* in = makePlane(m);
    stage.setImage(in);
    stage.setProgress(&meter);
    seen.clear();
    atStep = [&](int) {
        const Rgb16* out = stage.output();
        std::uint32_t rows = 0;
        for (std::uint32_t y = 0; out && y < out->height(); ++y) {
            bool same = true;
            for (std::uint32_t x = 0; same && x < out->width(); ++x) same = out->plane(0)[y][x] == done[y][x];
            rows += same;
        }
        seen.push_back(rows);
    };
    Result r;
    {
        RowThreadsOf running(threads);
        r = stage.run();
    }
    atStep = nullptr;
    mosaicKept = stage.image() == in;
    delete stage.takeImage();
    return r;
}

// The stage makes all its steps in one pass over the rows: each progress step
// comes when its share of the rows is done, so that a client sees the stage
// advance and can stop it on the way.  (Each run develops a picture of its
// own: a run's output rows may take memory that held an earlier one's.)
TEST(DemosaicStage, ReportsEachStepWhenItsShareOfTheRowsIsDone) {
    const std::uint32_t w = 40, h = 512;
    struct {
        unsigned threads;
        int stop;  // the step that answers stop, 0 for none
        int phase;
    } runs[] = {{1, 0, 0}, {1, 3, 1}, {1, 14, 2}, {4, 0, 3}, {4, 3, 4}, {4, 14, 5}};
    for (const auto& run : runs) {
        SCOPED_TRACE(::testing::Message() << run.threads << " threads, stop at " << run.stop);
        const testkit::Grid m = sampled(w, h, run.phase, 2 * run.phase, texture);
        const testkit::Grid done = DemosaicReference(entry(), nullptr, m).run().Y;
        std::vector<std::uint32_t> seen;
        seen.reserve(16);
        bool kept = false;
        testkit::AllocationScope scope;
        const Result r = watchedRun(m, done, run.threads, run.stop, seen, kept);
        const unsigned steps = run.stop ? unsigned(run.stop) : 16;
        ASSERT_EQ(steps, seen.size());
        for (unsigned s = 1; s <= steps && s <= 15; ++s) {
            EXPECT_GE(seen[s - 1], s * h / 16) << "step " << s << " before its rows";
            if (run.threads == 1) {
                EXPECT_LT(seen[s - 1], h) << "step " << s << " after all the rows";
            }
        }
        if (run.stop) {
            // Stopped before the luma and chroma are done, the mosaic stays
            // with the node; nothing else does.
            EXPECT_EQ(-11, r);
            EXPECT_EQ(run.stop < 14, kept);
            EXPECT_EQ(0, scope.leaked());
        } else {
            EXPECT_EQ(0, r);
            EXPECT_EQ(h, seen[15]);
        }
    }
}

TEST(DemosaicStage, UnknownModesFailAfterTheirStep) {
    struct {
        const char* name;
        void (*change)(DemosaicEntry&);
        int steps;  // progress steps made before the failure
    } cases[] = {
        {"smoothing mode of set 1", [](DemosaicEntry& e) { e.set1.smoothMode = 3; }, 4},
        {"smoothing mode of set 2", [](DemosaicEntry& e) { e.set2.smoothMode = -1; }, 7},
        {"chroma filter type 3", [](DemosaicEntry& e) { e.chromaFilter = 3; }, 12},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        DemosaicEntry e = entry();
        c.change(e);
        const MeteredRun m = meteredRun(e, 0);
        EXPECT_EQ(-8, m.result);
        EXPECT_EQ(c.steps, progressCalls);
        EXPECT_TRUE(m.mosaicKept);
        EXPECT_EQ(0, m.leaked);
    }
}

TEST(DemosaicStage, RefusesMissingAndWrongInputBeforeAllocating) {
    DemosaicStage stage;
    EXPECT_EQ(-1, stage.setup(nullptr));
    ImageHolder m(mosaic(8, 8, [](std::uint32_t, std::uint32_t) { return 1; }));
    stage.setImage(m.get());
    EXPECT_EQ(-8, stage.run()) << "no entry";

    struct {
        const char* name;
        void (*change)(DemosaicEntry&);
    } zeros[] = {
        {"divisor of set 1", [](DemosaicEntry& e) { e.set1.divisor = 0; }},
        {"divisor of set 2", [](DemosaicEntry& e) { e.set2.divisor = 0; }},
        {"blend level", [](DemosaicEntry& e) { e.blendLevel = 0; }},
    };
    for (const auto& z : zeros) {
        SCOPED_TRACE(z.name);
        DemosaicEntry e = entry();
        z.change(e);
        const MeteredRun r = meteredRun(e, 0);
        EXPECT_EQ(-8, r.result);
        EXPECT_EQ(0, progressCalls);
        EXPECT_TRUE(r.mosaicKept);
        EXPECT_EQ(0, r.leaked);
    }

    const DemosaicEntry e = entry();
    const DemosaicParams params{&e, nullptr};
    DemosaicStage other;
    ASSERT_EQ(0, other.setup(&params));
    EXPECT_EQ(-8, other.run()) << "no image";
    ColourHolder rgb(makeFlatColour(8, 8, kKindRgb, 1, 2, 3));
    other.setImage(rgb.get());
    EXPECT_EQ(-8, other.run()) << "not a mosaic";
    EXPECT_EQ(rgb.get(), other.image());
}

}  // namespace
