/*
 * Tests for SharpenStage, which sharpens the luma plane of a YCC image in place, checked against
 * RefSharpen, a 64-bit transcription of the same arithmetic on plain grids. The reference runs the
 * impulse filter, takes a detail value from two weighted Laplacians of the level plane, cores it,
 * scales it by a per-level gain J and a global factor F, and clamps the sum to 16 bits. Picture
 * wraps a luma grid as an Rgb16 image with neutral chroma. sharpen() runs setup, setImage, the
 * optional progress meter and run, then reads plane 0 back. Step tests call prepare,
 * removeImpulses, measureDetail and coreDetail in that order on one stage.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <random>
#include <vector>

#include "AllocationCounter.h"
#include "MosaicSupport.h"
#include "ProgressScript.h"
#include "SharpenStage.h"

namespace {

using namespace rawdev;
using stagetest::Grid;
using stagetest::ProgressScript;
using ll = long long;

// A luma/chroma picture whose luma is `luma` and whose chroma is neutral.
struct Picture {
    // The stage writes its result into plane 0 of this image; planes 1 and 2 only carry the
    // neutral chroma.
    Rgb16 image;
    explicit Picture(const Grid& luma) {
        // Width comes from the first row, so `luma` must be non-empty and every row must have the
        // same length.
        const auto W = static_cast<std::uint32_t>(luma[0].size());
        const auto H = static_cast<std::uint32_t>(luma.size());
        EXPECT_EQ(0, image.create(W, H, kKindYcc));
        for (std::uint32_t y = 0; y < H; ++y)
            for (std::uint32_t x = 0; x < W; ++x) {
                image.plane(0)[y][x] = static_cast<std::uint16_t>(luma[y][x]);
                // 32768 is the midpoint of the 16-bit range, which is what makes the chroma
                // neutral.
                image.plane(1)[y][x] = 32768;
                image.plane(2)[y][x] = 32768;
            }
    }
    // Copies plane p into a Grid, so results compare with EXPECT_EQ against reference grids.
    Grid plane(unsigned p) const {
        Grid g(image.height(), std::vector<ll>(image.width()));
        for (std::uint32_t y = 0; y < image.height(); ++y)
            for (std::uint32_t x = 0; x < image.width(); ++x) g[y][x] = image.plane(p)[y][x];
        return g;
    }
};

using testkit::randomGrid;

// Detail entries are read as signed 32-bit values, because detail is negative on the dark side of
// an edge.
Grid readDetail(const Plane32* p) {
    Grid g(p->height(), std::vector<ll>(p->width()));
    for (std::uint32_t y = 0; y < p->height(); ++y)
        for (std::uint32_t x = 0; x < p->width(); ++x) g[y][x] = static_cast<std::int32_t>(p->row(y)[x]);
    return g;
}

// With g[0] = 100 every relative gain is 64 * 100 / 100 = 64, so k = {64, 64, 64, 64, 64}.
const std::uint32_t kEqualGains[5] = {100, 100, 100, 100, 100};

// An entry that adds the detail back once: J = divisor, F = 256 with a global
// divisor of 256.  Impulse mode 0, coring off, operators 1 (orthogonal, step
// 2) and 3 (orthogonal, step 1) with equal weights.
SharpenEntry unitEntry() {
    SharpenEntry e;
    // Zeroing first leaves every field not set below at 0, including impulseMode, coringMode and
    // coringConstant.
    std::memset(&e, 0, sizeof e);
    e.modeA = 1;
    e.modeB = 3;
    e.weightA = 1;
    e.weightB = 1;
    e.gainScale = 1;
    e.coringDivisor = 1;
    e.levelGainDivisor = 256;
    // With levelSlope 0, J = nearestR((288 - 256) * 256, 32) = 256, which equals levelGainDivisor,
    // so nearestR(J * d, 256) returns d unchanged.
    for (int n = 0; n < 8; ++n) e.levelOffset[n] = 256 + 32;
    e.levelGainLimit = 65535;
    e.globalDivisor = 256;
    e.globalMultiplier = 256;
    // The second divisor is built from both words; low word 1 with high word 0 makes it 1.
    e.globalSecondDivisorWords[0] = 1;
    // Slopes are 0, so each colour term in factor() reduces to its constant 1, and F = 256 * 1 * 1
    // * 1 / 1 = 256.
    e.redGlobalConstant = e.greenGlobalConstant = e.blueGlobalConstant = 1;
    e.globalGainScale = 1;
    e.redCap = e.greenCap = e.blueCap = 65535;
    return e;
}

// ---------------------------------------------------------------------------
// Reference: the method transcribed on plain arrays in 64-bit arithmetic.

ll nearestR(ll x, ll d) { return x > 0 ? (x + d / 2) / d : (x - d / 2) / d; }

// Reference for the stage. It holds a reference to the entry, so the entry must outlive the
// object. Each method is a direct formula on Grid values in long long.
struct RefSharpen {
    const SharpenEntry& e;
    // Relative gains with k[0] fixed at 64; the others are 64 * g[i] / g[0], rounded.
    ll k[5];

    RefSharpen(const SharpenEntry& entry, const std::uint32_t* g) : e(entry) {
        k[0] = 64;
        // Rounds half up in double, e.g. g = {3, 1, ...} gives 64 / 3 = 21.33, so 21. g[0] must
        // not be 0; the stage refuses that in setup.
        for (int i = 1; i < 5; ++i) k[i] = static_cast<ll>(64.0 * g[i] / g[0] + 0.5);
    }

    // Median of the centre pixel and its four diagonal neighbours. Orthogonal neighbours take no
    // part.
    static ll median(const Grid& Y, int i, int j) {
        ll v[5] = {Y[i][j], Y[i - 1][j - 1], Y[i - 1][j + 1], Y[i + 1][j - 1], Y[i + 1][j + 1]};
        std::sort(v, v + 5);
        return v[2];
    }

    // Mode 0 returns the input unchanged. Otherwise interior pixels are compared with the rounded
    // mean of their eight neighbours, and the pixel is replaced by median() when the deviation is
    // below the limit of its band.
    Grid impulses(const Grid& Y) const {
        const int H = int(Y.size()), W = int(Y[0].size());
        if (e.impulseMode == 0) return Y;
        // Zero-filled, so the outermost rows and columns of the filtered grid stay 0, which the
        // tests check.
        Grid out(H, std::vector<ll>(W, 0));
        for (int i = 1; i < H - 1; ++i)
            for (int j = 1; j < W - 1; ++j) {
                ll sum = 0;
                for (int a = -1; a <= 1; ++a)
                    for (int b = -1; b <= 1; ++b)
                        if (a || b) sum += Y[i + a][j + b];
                // Adding 4 before dividing by 8 rounds half up; the sum is never negative here.
                const ll m = (sum + 4) / 8;
                const ll c = std::llabs(Y[i][j] - m);
                ll limit = e.impulseLimit[9];
                // The downward scan leaves the smallest n with c < deviation[n]; if none matches,
                // impulseLimit[9] stays. Example: all deviations 500 and c = 400 select
                // impulseLimit[0].
                for (int n = 8; n >= 0; --n)
                    if (c < e.deviation[n]) limit = e.impulseLimit[n];
                out[i][j] = c < limit ? median(Y, i, j) : Y[i][j];
            }
        return out;
    }

    // Modes 0 and 1 use step 2, modes 2 and 3 step 1. Modes 0 and 2 take the four diagonal
    // neighbours, 1 and 3 the four orthogonal ones. Example: centre 1400 among 1000s gives
    // nearestR(5600 - 4000, 4) = 400.
    static ll lap(const Grid& L, int i, int j, int mode) {
        const int s = mode < 2 ? 2 : 1;
        ll around;
        if (mode == 0 || mode == 2)
            around = L[i - s][j - s] + L[i - s][j + s] + L[i + s][j - s] + L[i + s][j + s];
        else
            around = L[i - s][j] + L[i + s][j] + L[i][j - s] + L[i][j + s];
        // nearestR rounds halves away from zero, so a positive and a negative value of equal size
        // stay symmetric.
        return nearestR(4 * L[i][j] - around, 4);
    }

    Grid detail(const Grid& L) const {
        const int H = int(L.size()), W = int(L[0].size());
        // A step-2 operator reads two pixels out, so the untouched border is 2 unless both
        // operators use step 1. Border entries stay 0.
        const int b = (e.modeA >= 2 && e.modeB >= 2) ? 1 : 2;
        Grid d(H, std::vector<ll>(W, 0));
        for (int i = b; i < H - b; ++i)
            for (int j = b; j < W - b; ++j)
                d[i][j] = nearestR(e.weightB * lap(L, i, j, e.modeB) + e.weightA * lap(L, i, j, e.modeA),
                                   ll(e.weightA) + e.weightB);
        return d;
    }

    // Soft threshold: values within T of zero become 0, others move T closer to zero. A negative T
    // enlarges every non-zero value instead, while 0 stays 0.
    static ll core(ll x, ll T) {
        if (std::llabs(x) <= T) return 0;
        return x > 0 ? x - T : x < 0 ? x + T : 0;
    }

    // Ten coring thresholds from the colour gains. G is the rounded mean of k[2] and k[4]. Each
    // colour term is scaled, offset and divided in integers that truncate toward zero. gainScale,
    // G and coringDivisor must be non-zero; the stage refuses level coring otherwise.
    std::vector<ll> thresholds() const {
        const ll gs = e.gainScale, G = (k[2] + k[4] + 1) / 2;
        // Starts at 1, so the cap below never divides by zero when all slopes are 0.
        auto largest = [](const std::int16_t* s) {
            ll m = 1;
            for (int n = 0; n < 16; ++n) m = std::max<ll>(m, std::llabs(s[n]));
            return m;
        };
        // Clamps to the 32-bit signed maximum, subtracts the offset with a floor of 0, then caps
        // the result so that multiplying by any slope of magnitude up to m stays within 32 bits.
        auto ex = [](ll p, ll off, ll m) {
            p = std::min<ll>(p, 2147483647);
            p = p < off ? 0 : p - off;
            return std::min<ll>(p, 2147483647 / m);
        };
        const ll eR = ex(k[1] * gs, e.redOffset * G, largest(e.redSlope));
        const ll eG = ex(gs * G, e.greenOffset * k[0], largest(e.greenSlope));
        const ll eB = ex(k[3] * gs, e.blueOffset * G, largest(e.blueSlope));
        std::vector<ll> V;
        for (int n = 0; n < 10; ++n)
            V.push_back((eR * e.redSlope[n] / (gs * G) + e.redConstant[n]) *
                        (eG * e.greenSlope[n] / (gs * k[0]) + e.greenConstant[n]) *
                        (eB * e.blueSlope[n] / (gs * G) + e.blueConstant[n]) * e.coringScale[n] /
                        e.coringDivisor);
        return V;
    }

    // Mode 0 cores every entry with coringConstant. Other modes pick V[n] per pixel, where n is
    // the smallest q with level < coringLevel[q], or 9 when none matches.
    Grid cored(Grid d, const Grid& L) const {
        if (e.coringMode == 0) {
            for (auto& row : d)
                for (auto& x : row) x = core(x, e.coringConstant);
            return d;
        }
        const std::vector<ll> V = thresholds();
        for (size_t i = 0; i < d.size(); ++i)
            for (size_t j = 0; j < d[i].size(); ++j) {
                int n = 9;
                for (int q = 8; q >= 0; --q)
                    if (L[i][j] < e.coringLevel[q]) n = q;
                d[i][j] = core(d[i][j], V[n]);
            }
        return d;
    }

    // Global factor F. With u = k[0] and v = globalGainScale, each colour gain times v is capped
    // at 0xFFFFFFFF and at its cap times u. f subtracts threshold * u with a floor of 0, scales by
    // slope / (v * u) and adds the constant. For unitEntry each f is 1, so F = 256.
    ll factor() const {
        const ll u = k[0], v = e.globalGainScale;
        auto cap = [](ll p, ll c) { return std::min(std::min<ll>(p, 0xFFFFFFFFLL), c); };
        const ll R = cap(k[1] * v, e.redCap * u), Gg = cap((k[2] + k[4] + 1) / 2 * v, e.greenCap * u),
                 B = cap(k[3] * v, e.blueCap * u);
        auto f = [&](ll x, ll t, ll s, ll c) { return std::max<ll>(x - t * u, 0) * s / (v * u) + c; };
        return ll(e.globalMultiplier) * f(B, e.blueThreshold, e.blueGlobalSlope, e.blueGlobalConstant) *
               f(Gg, e.greenThreshold, e.greenGlobalSlope, e.greenGlobalConstant) *
               f(R, e.redThreshold, e.redGlobalSlope, e.redGlobalConstant) / ll(e.globalSecondDivisor());
    }

    // The whole stage: answers the new luma.
    Grid run(const Grid& Y0) const {
        Grid Y = Y0;
        // Mode 1 swaps, so the output starts from the filtered luma while detail comes from the
        // original. Mode 2 keeps the original output and filters only the level. Mode 3 uses the
        // filtered grid for both. Mode 0 uses the input for both.
        Grid level = impulses(Y0);
        if (e.impulseMode == 1) std::swap(Y, level);
        if (e.impulseMode == 3) Y = level;
        // Detail and coring read the level grid, not the grid being written.
        const Grid d = cored(detail(level), level);
        const ll F = factor(), div = e.levelGainDivisor;
        for (size_t i = 0; i < Y.size(); ++i)
            for (size_t j = 0; j < Y[i].size(); ++j) {
                const ll l = level[i][j];
                // Enhancement band: the smallest q in 0..6 with level < enhanceLevel[q], else 7.
                int n = 7;
                if (l < e.enhanceLevel[6]) n = 6;
                for (int q = 5; q >= 0; --q)
                    if (l < e.enhanceLevel[q]) n = q;
                // Slope term plus offset term, each scaled by the divisor. For unitEntry: 0 +
                // nearestR(32 * 256, 32) = 256.
                ll J = nearestR(l * e.levelSlope[n] * div, 32768) + nearestR((e.levelOffset[n] - 256) * div, 32);
                // Only an upper limit is applied, so a negative J passes through and the detail is
                // subtracted.
                J = std::min<ll>(J, e.levelGainLimit);
                ll dd = nearestR(J * d[i][j], div);
                dd = nearestR(F * dd, e.globalDivisor);
                // The sum is clamped to 0..65535, so large gains saturate instead of wrapping.
                Y[i][j] = std::clamp<ll>(Y[i][j] + dd, 0, 65535);
            }
        return Y;
    }
};

// Runs the whole stage on `luma`; answers the code and the resulting luma.
Result sharpen(const SharpenEntry& e, const std::uint32_t* gains, const Grid& luma, Grid& out,
               ProgressScript* progress = nullptr) {
    // The stage works in place on pic.image; a setup failure returns before any image is attached.
    Picture pic(luma);
    SharpenStage stage;
    const SharpenParams params{gains, &e};
    Result r = stage.setup(&params);
    if (r != kOk) return r;
    stage.setImage(&pic.image);
    if (progress) stage.setProgress(progress->meter());
    r = stage.run();
    // Plane 0 is read even after a failed run, so tests can see what a cancelled or refused run
    // left behind.
    out = pic.plane(0);
    EXPECT_EQ(0, stage.status());
    // After run returns, successfully or not, the stage has released its level and detail planes.
    EXPECT_EQ(nullptr, stage.levelPlane());
    EXPECT_EQ(nullptr, stage.detailPlane());
    return r;
}

// ---------------------------------------------------------------------------

TEST(Sharpen, SetupDerivesRelativeGains) {
    const SharpenEntry e = unitEntry();
    SharpenStage stage;
    // Null params, null gains, a null entry and a zero base gain are each refused with -1.
    EXPECT_EQ(-1, stage.setup(nullptr));
    const std::uint32_t zeroBase[5] = {0, 1, 1, 1, 1};
    const SharpenParams refused[] = {{nullptr, &e}, {kEqualGains, nullptr}, {zeroBase, &e}};
    for (const auto& p : refused) EXPECT_EQ(-1, stage.setup(&p));

    const struct {
        std::uint32_t g[5];
        std::int32_t k[5];
    } cases[] = {
        {{100, 200, 100, 50, 100}, {64, 128, 64, 32, 64}},
        {{3, 1, 2, 4, 5}, {64, 21, 43, 85, 107}},  // 21.33, 42.67, 85.33, 106.67
        {{1, 0xFFFFFFFF, 1, 1, 1}, {64, 2147483647, 64, 64, 64}},
    };
    // The same stage is set up again for each case, so a later setup replaces the gains of an
    // earlier one.
    for (const auto& c : cases) {
        const SharpenParams p{c.g, &e};
        ASSERT_EQ(0, stage.setup(&p));
        EXPECT_EQ(std::vector<std::int32_t>(c.k, c.k + 5), std::vector<std::int32_t>(stage.gains(), stage.gains() + 5));
    }
}

TEST(Sharpen, ImpulseFilterAgainstDirectFormula) {
    // Limits chosen so that some pixels take the median and others keep their
    // value; each mode's effect on plane 0 and on the level plane.
    const Grid Y = randomGrid(12, 9, 3, 0, 3000);
    SharpenEntry e = unitEntry();
    // Ascending deviation bands 150..1350; the limits alternate 0 for even bands and 2000 for odd
    // ones. Pixels in even bands are never replaced; those in odd bands with a deviation below
    // 2000 take the median.
    for (int k = 0; k < 9; ++k) e.deviation[k] = static_cast<std::uint16_t>(150 * (k + 1));
    for (int k = 0; k < 10; ++k) e.impulseLimit[k] = static_cast<std::uint16_t>(k % 2 ? 2000 : 0);
    for (std::uint16_t mode = 0; mode <= 3; ++mode) {
        e.impulseMode = mode;
        const Grid filtered = RefSharpen(e, kEqualGains).impulses(Y);
        Picture pic(Y);
        SharpenStage stage;
        const SharpenParams params{kEqualGains, &e};
        ASSERT_EQ(0, stage.setup(&params));
        stage.setImage(&pic.image);
        // prepare must run before removeImpulses; the level plane exists only after both.
        ASSERT_EQ(0, stage.prepare());
        ASSERT_EQ(0, stage.removeImpulses());
        const Grid level = stagetest::readPlane(stage.levelPlane());
        switch (mode) {
        case 0: EXPECT_EQ(Y, level); EXPECT_EQ(Y, pic.plane(0)); break;
        case 1: EXPECT_EQ(Y, level); EXPECT_EQ(filtered, pic.plane(0)); break;
        case 2: EXPECT_EQ(filtered, level); EXPECT_EQ(Y, pic.plane(0)); break;
        case 3: EXPECT_EQ(filtered, level); EXPECT_EQ(filtered, pic.plane(0)); break;
        }
        if (mode != 0) {
            EXPECT_NE(Y, filtered) << "some pixel must have changed";
            EXPECT_EQ(0, filtered[0][5]) << "the border of the filtered plane is 0";
        }
    }
}

TEST(Sharpen, BrightPixelTakesTheMedianOfItsDiagonals) {
    Grid Y = testkit::flatGrid(7, 7, 1000);
    Y[3][3] = 1400;  // mean of the eight neighbours 1000: deviation 400
    SharpenEntry e = unitEntry();
    e.impulseMode = 3;
    // With every deviation at 500, the deviation of 400 falls in band 0, so impulseLimit[0]
    // decides.
    for (int k = 0; k < 9; ++k) e.deviation[k] = 500;
    e.impulseLimit[0] = 401;  // 400 < 401: replaced
    Picture pic(Y);
    SharpenStage stage;
    const SharpenParams params{kEqualGains, &e};
    ASSERT_EQ(0, stage.setup(&params));
    stage.setImage(&pic.image);
    ASSERT_EQ(0, stage.prepare());
    // The centre 1400 and its four diagonal neighbours of 1000 sort to a median of 1000.
    EXPECT_EQ(1000, stage.median5(3, 3));
    ASSERT_EQ(0, stage.removeImpulses());
    EXPECT_EQ(1000, pic.plane(0)[3][3]);

    e.impulseLimit[0] = 400;  // not below the limit: kept
    // The entry is changed after setup without a new one, so this test relies on the stage reading
    // the entry through the pointer it was given. The same stage is prepared again on a fresh
    // picture.
    Picture again(Y);
    stage.setImage(&again.image);
    ASSERT_EQ(0, stage.prepare());
    ASSERT_EQ(0, stage.removeImpulses());
    EXPECT_EQ(1400, again.plane(0)[3][3]);
    EXPECT_EQ(0, again.plane(0)[0][3]) << "mode 3 leaves the outermost rows at 0";
}

TEST(Sharpen, LaplaciansAgainstDirectFormula) {
    const Grid Y = randomGrid(11, 10, 5, 0, 65535);
    for (std::uint16_t a = 0; a <= 3; ++a)
        for (std::uint16_t b = 0; b <= 3; ++b) {
            SharpenEntry e = unitEntry();
            e.modeA = a;
            e.modeB = b;
            // Mode 3 gives weights of 60003 and 45005, still within 16 bits.
            e.weightA = static_cast<std::uint16_t>(3 + a * 20000);  // weighted sums past 32 bits
            e.weightB = static_cast<std::uint16_t>(5 + b * 15000);
            Picture pic(Y);
            SharpenStage stage;
            const SharpenParams params{kEqualGains, &e};
            ASSERT_EQ(0, stage.setup(&params));
            stage.setImage(&pic.image);
            ASSERT_EQ(0, stage.prepare());
            ASSERT_EQ(0, stage.removeImpulses());
            ASSERT_EQ(0, stage.measureDetail());
            const Grid d = readDetail(stage.detailPlane());
            EXPECT_EQ(RefSharpen(e, kEqualGains).detail(Y), d) << "modes " << a << "," << b;
            // Checks one entry just inside and one just outside the operator border; the non-zero
            // check relies on this random grid having detail there.
            const int border = (a >= 2 && b >= 2) ? 1 : 2;
            EXPECT_EQ(0, d[border - 1][5]);
            EXPECT_NE(0, d[border][5]);
        }
}

TEST(Sharpen, ConstantCoringMovesTowardZero) {
    // A detail of 10 with a threshold of 4 becomes 6, -10 becomes -6, 3 becomes 0.
    const struct {
        ll x, T, expect;
    } cases[] = {{10, 4, 6}, {-10, 4, -6}, {3, 4, 0}, {-4, 4, 0}, {5, 4, 1}};
    for (const auto& c : cases) EXPECT_EQ(c.expect, RefSharpen::core(c.x, c.T));

    // The expected values are cored from the stage's own measured detail, so only coreDetail is
    // compared against core().
    const Grid Y = randomGrid(10, 10, 8, 0, 65535);
    SharpenEntry e = unitEntry();
    e.coringConstant = 3000;
    Picture pic(Y);
    SharpenStage stage;
    const SharpenParams params{kEqualGains, &e};
    ASSERT_EQ(0, stage.setup(&params));
    stage.setImage(&pic.image);
    ASSERT_EQ(0, stage.prepare());
    ASSERT_EQ(0, stage.removeImpulses());
    ASSERT_EQ(0, stage.measureDetail());
    Grid expect = readDetail(stage.detailPlane());
    for (auto& row : expect)
        for (auto& x : row) x = RefSharpen::core(x, 3000);
    ASSERT_EQ(0, stage.coreDetail());
    EXPECT_EQ(expect, readDetail(stage.detailPlane()));
}

TEST(Sharpen, LevelCoringThresholdsFromTheGains) {
    SharpenEntry e = unitEntry();
    e.coringMode = 1;
    e.gainScale = 10;
    e.coringDivisor = 100;
    e.redOffset = 1;
    e.greenOffset = 2;
    e.blueOffset = 1;
    for (int n = 0; n < 16; ++n) {
        e.redSlope[n] = static_cast<std::int16_t>(n - 4);
        e.greenSlope[n] = static_cast<std::int16_t>(2 * n);
        e.blueSlope[n] = static_cast<std::int16_t>(7 - n);
        e.redConstant[n] = static_cast<std::int16_t>(10 + n);
        e.greenConstant[n] = 20;
        e.blueConstant[n] = static_cast<std::int16_t>(-3 * n);
        e.coringScale[n] = static_cast<std::uint16_t>(n < 10 ? 100 + n : 60000);
    }
    const std::uint32_t gains[5] = {100, 210, 100, 150, 110};  // k = 64, 134, 64, 96, 70
    SharpenStage stage;
    const SharpenParams params{gains, &e};
    ASSERT_EQ(0, stage.setup(&params));
    // Thresholds are 64-bit, because the product of three colour terms and a scale can pass 32
    // bits.
    std::int64_t V[10];
    ASSERT_EQ(0, stage.coringThresholds(V));
    // By hand for n = 0: G = 67; eR = 1340 - 67 = 1273; eG = 670 - 128 = 542;
    // eB = 960 - 67 = 893; factors 1273*-4/670 + 10 = 3, 542*0/640 + 20 = 20,
    // 893*7/670 + 0 = 9; V0 = 3*20*9*100/100 = 540.
    EXPECT_EQ(540, V[0]);
    const std::vector<ll> ref = RefSharpen(e, gains).thresholds();
    EXPECT_EQ(ref, std::vector<ll>(V, V + 10));

    // The thresholds are chosen per pixel by its level.
    for (int k = 0; k < 9; ++k) e.coringLevel[k] = static_cast<std::uint16_t>(6000 * (k + 1));
    const Grid Y = randomGrid(12, 12, 21, 0, 65535);
    Grid got;
    ASSERT_EQ(0, sharpen(e, gains, Y, got));
    EXPECT_EQ(RefSharpen(e, gains).run(Y), got);

    // Zero gain scale, green gain or divisor refuse level coring.
    for (int which = 0; which < 3; ++which) {
        SharpenEntry bad = e;
        std::uint32_t g[5] = {100, 210, 100, 150, 110};
        if (which == 0) bad.gainScale = 0;
        // Zeroing both green gains makes G = (0 + 0 + 1) / 2 = 0.
        if (which == 1) g[2] = g[4] = 0;
        if (which == 2) bad.coringDivisor = 0;
        SharpenStage s;
        const SharpenParams p{g, &bad};
        // Setup still succeeds; the refusal comes from coringThresholds and from run.
        ASSERT_EQ(0, s.setup(&p));
        EXPECT_EQ(-1, s.coringThresholds(V)) << which;
        Grid out;
        EXPECT_EQ(-1, sharpen(bad, g, Y, out)) << which;
    }
}

TEST(Sharpen, WholeStageAgainstReference) {
    // Random entries within sensible ranges, every impulse mode and operator
    // pair, both coring modes, several gain sets.
    std::mt19937 rng(42);
    auto pick = [&](int lo, int hi) { return std::uniform_int_distribution<int>(lo, hi)(rng); };
    for (int round = 0; round < 24; ++round) {
        SharpenEntry e = unitEntry();
        e.impulseMode = static_cast<std::uint16_t>(round % 4);
        for (int k = 0; k < 9; ++k) e.deviation[k] = static_cast<std::uint16_t>(pick(0, 4000));
        for (int k = 0; k < 10; ++k) e.impulseLimit[k] = static_cast<std::uint16_t>(pick(0, 4000));
        e.modeA = static_cast<std::uint16_t>(pick(0, 3));
        e.modeB = static_cast<std::uint16_t>(pick(0, 3));
        e.weightA = static_cast<std::uint16_t>(pick(0, 64));
        // weightB is at least 1, so the weight sum is never 0 even when weightA is.
        e.weightB = static_cast<std::uint16_t>(pick(1, 64));
        // Level coring in rounds 0, 3, 6 and so on, constant coring in the rest.
        e.coringMode = static_cast<std::uint16_t>(round % 3 == 0);
        e.coringConstant = static_cast<std::uint16_t>(pick(0, 200));
        for (int k = 0; k < 9; ++k) e.coringLevel[k] = static_cast<std::uint16_t>(pick(0, 65535));
        // Sorted so the coring bands ascend like real tables.
        std::sort(e.coringLevel, e.coringLevel + 9);
        for (int n = 0; n < 16; ++n) {
            e.coringScale[n] = static_cast<std::uint16_t>(pick(0, 200));
            e.redSlope[n] = static_cast<std::int16_t>(pick(-50, 50));
            e.greenSlope[n] = static_cast<std::int16_t>(pick(-50, 50));
            e.blueSlope[n] = static_cast<std::int16_t>(pick(-50, 50));
            e.redConstant[n] = static_cast<std::int16_t>(pick(-5, 20));
            e.greenConstant[n] = static_cast<std::int16_t>(pick(-5, 20));
            e.blueConstant[n] = static_cast<std::int16_t>(pick(-5, 20));
        }
        e.gainScale = static_cast<std::uint16_t>(pick(1, 100));
        e.coringDivisor = static_cast<std::uint16_t>(pick(1, 1000));
        e.redOffset = static_cast<std::uint16_t>(pick(0, 3));
        e.greenOffset = static_cast<std::uint16_t>(pick(0, 3));
        e.blueOffset = static_cast<std::uint16_t>(pick(0, 3));
        e.levelGainDivisor = static_cast<std::uint16_t>(pick(1, 1000));
        for (int k = 0; k < 7; ++k) e.enhanceLevel[k] = static_cast<std::uint16_t>(pick(0, 65535));
        std::sort(e.enhanceLevel, e.enhanceLevel + 7);
        for (int n = 0; n < 8; ++n) {
            e.levelSlope[n] = static_cast<std::int16_t>(pick(-2000, 2000));
            e.levelOffset[n] = static_cast<std::int16_t>(pick(0, 600));
        }
        e.levelGainLimit = static_cast<std::uint16_t>(pick(0, 2000));
        e.globalDivisor = static_cast<std::uint16_t>(pick(1, 5000));
        e.globalMultiplier = static_cast<std::uint16_t>(pick(0, 300));
        // The low word is at least 1, so the second divisor is never 0.
        e.globalSecondDivisorWords[0] = static_cast<std::uint16_t>(pick(1, 60000));
        e.globalSecondDivisorWords[1] = static_cast<std::uint16_t>(pick(0, 1));
        e.redThreshold = static_cast<std::uint16_t>(pick(0, 3));
        e.greenThreshold = static_cast<std::uint16_t>(pick(0, 3));
        e.blueThreshold = static_cast<std::uint16_t>(pick(0, 3));
        e.redGlobalSlope = static_cast<std::int16_t>(pick(-100, 100));
        e.greenGlobalSlope = static_cast<std::int16_t>(pick(-100, 100));
        e.blueGlobalSlope = static_cast<std::int16_t>(pick(-100, 100));
        e.redGlobalConstant = static_cast<std::int16_t>(pick(1, 30));
        e.greenGlobalConstant = static_cast<std::int16_t>(pick(1, 30));
        e.blueGlobalConstant = static_cast<std::int16_t>(pick(1, 30));
        // At least 1, since a zero globalGainScale is refused with -1.
        e.globalGainScale = static_cast<std::uint16_t>(pick(1, 100));
        e.redCap = static_cast<std::uint16_t>(pick(1, 5));
        e.greenCap = static_cast<std::uint16_t>(pick(1, 5));
        e.blueCap = static_cast<std::uint16_t>(pick(1, 5));
        std::uint32_t gains[5];
        for (auto& g : gains) g = static_cast<std::uint32_t>(pick(50, 400));
        const Grid Y = randomGrid(13, 11, 1000 + round, 0, 65535);
        Grid got;
        ASSERT_EQ(0, sharpen(e, gains, Y, got)) << "round " << round;
        EXPECT_EQ(RefSharpen(e, gains).run(Y), got) << "round " << round;
    }
}

TEST(Sharpen, FlatFieldsAndSmallDetailStayUnchanged) {
    // No detail in a flat field; with coring above every detail value the
    // luma is unchanged too.
    for (ll v : {0LL, 12345LL, 65535LL}) {
        Grid got;
        // Every Laplacian of a flat grid is 0, so the result equals the input whatever J and F
        // are.
        ASSERT_EQ(0, sharpen(unitEntry(), kEqualGains, testkit::flatGrid(9, 8, v), got));
        EXPECT_EQ(testkit::flatGrid(9, 8, v), got);
    }
    // Luma within a range of 100 keeps each Laplacian within 100 in magnitude, well inside the
    // coring constant of 1000, so all detail cores to 0.
    const Grid Y = randomGrid(10, 10, 2, 30000, 30100);
    SharpenEntry e = unitEntry();
    e.coringConstant = 1000;
    Grid got;
    ASSERT_EQ(0, sharpen(e, kEqualGains, Y, got));
    EXPECT_EQ(Y, got);
}

TEST(Sharpen, SharpensAnEdgeAndStaysInRange) {
    // A step edge overshoots on both sides; a large gain clips at 0 and 65535
    // instead of wrapping.
    Grid Y(8, std::vector<ll>(12));
    for (auto& row : Y)
        for (int x = 0; x < 12; ++x) row[x] = x < 6 ? 10000 : 50000;
    Grid got;
    // Both operators give detail -10000 at column 5 and +10000 at column 6. With the unit entry
    // these become 0 and 60000.
    ASSERT_EQ(0, sharpen(unitEntry(), kEqualGains, Y, got));
    EXPECT_LT(got[4][5], 10000);
    EXPECT_GT(got[4][6], 50000);
    SharpenEntry strong = unitEntry();
    // F = 60000 makes dd = nearestR(60000 * -10000, 256) at column 5, far below 0, so the clamp
    // decides.
    strong.globalMultiplier = 60000;
    ASSERT_EQ(0, sharpen(strong, kEqualGains, Y, got));
    EXPECT_EQ(0, got[4][5]);
    EXPECT_EQ(65535, got[4][6]);
}

TEST(Sharpen, NegativeLevelGainIsNotRaisedToTheLimit) {
    // Offsets below 256 give a negative J: the detail is subtracted (the edge
    // softens) instead of being added at the limit.
    Grid Y(8, std::vector<ll>(12));
    for (auto& row : Y)
        for (int x = 0; x < 12; ++x) row[x] = x < 6 ? 10000 : 50000;
    SharpenEntry e = unitEntry();
    // J = nearestR(-32 * 256, 32) = -256. The limit of 100 only caps from above, so J stays
    // negative.
    for (int n = 0; n < 8; ++n) e.levelOffset[n] = 256 - 32;  // J = -divisor
    e.levelGainLimit = 100;
    Grid got;
    ASSERT_EQ(0, sharpen(e, kEqualGains, Y, got));
    EXPECT_GT(got[4][5], 10000);
    EXPECT_LT(got[4][6], 50000);
    EXPECT_EQ(RefSharpen(e, kEqualGains).run(Y), got);
}

TEST(Sharpen, WideProductsDoNotWrap) {
    // A bright pixel on black with a steep negative level slope: the level
    // gain J (about -2.6e9), J x detail and the products after it all pass 32
    // bits; the pixel is softened, not wrapped.
    Grid Y = testkit::flatGrid(12, 9, 0);
    Y[4][6] = 40000;
    SharpenEntry e = unitEntry();
    // With F = 1 and globalDivisor 65535, the last step divides a large product by 65535 rather
    // than scaling it up.
    e.levelGainDivisor = 65535;
    for (int n = 0; n < 8; ++n) {
        e.levelSlope[n] = -32767;
        e.levelOffset[n] = 256;
    }
    e.globalDivisor = 65535;
    e.globalMultiplier = 1;
    Grid got;
    ASSERT_EQ(0, sharpen(e, kEqualGains, Y, got));
    EXPECT_EQ(RefSharpen(e, kEqualGains).run(Y), got);
    EXPECT_GT(got[4][6], 0);
    EXPECT_LT(got[4][6], 40000);
}

TEST(Sharpen, DetailCoredToTheSmallest32BitValueIsNotWrapped) {
    // Coring thresholds far below -2^31 push every non-zero detail value to
    // the ends of 32 bits; with J = 2 and a first divisor of 2 the products
    // just fit the 32-bit path on the positive side, and -2^31 x 2 must not
    // wrap to 0 there: negative detail goes to black, positive to white,
    // whichever path the gain takes (J = 1 the 32-bit one, 3 the other).
    Grid Y = randomGrid(12, 10, 7, 20000, 40000);
    for (int gain : {1, 2, 3}) {
        SharpenEntry e = unitEntry();
        e.coringMode = 1;
        for (int n = 0; n < 16; ++n) {
            // Slopes are 0, so each threshold is the product of the three constants times the
            // scale: -32768 * 32767 * 32767 * 65535, within 64 bits.
            e.redConstant[n] = -32768;
            e.greenConstant[n] = e.blueConstant[n] = 32767;
            e.coringScale[n] = 65535;
        }
        e.levelGainDivisor = 2;
        // J = nearestR(16 * gain * 2, 32) = gain, since levelGainDivisor is 2.
        for (int n = 0; n < 8; ++n) e.levelOffset[n] = static_cast<std::int16_t>(256 + 16 * gain);  // J = gain
        e.globalDivisor = 1;
        e.globalMultiplier = 1;  // F = 1
        Grid got;
        ASSERT_EQ(0, sharpen(e, kEqualGains, Y, got)) << "J " << gain;
        EXPECT_EQ(RefSharpen(e, kEqualGains).run(Y), got) << "J " << gain;
    }
}

TEST(Sharpen, SmallDetailAtTheThresholdsAgainstReference) {
    // Nearly flat pictures give detail values of a few units, so that many
    // of them equal the coring threshold, on rows wide enough for the eight-
    // pixel path; constant and per-level thresholds, positive and negative.
    std::mt19937 rng(7);
    auto pick = [&](int lo, int hi) { return std::uniform_int_distribution<int>(lo, hi)(rng); };
    for (int round = 0; round < 12; ++round) {
        SharpenEntry e = unitEntry();
        e.levelGainDivisor = static_cast<std::uint16_t>(pick(1, 300));
        for (int n = 0; n < 8; ++n) {
            e.levelSlope[n] = static_cast<std::int16_t>(pick(-40, 40));
            e.levelOffset[n] = static_cast<std::int16_t>(pick(100, 600));
        }
        // Bands packed inside the luma range 30000..30012, so neighbouring pixels fall into
        // different enhancement and coring bands.
        for (int k = 0; k < 7; ++k) e.enhanceLevel[k] = static_cast<std::uint16_t>(30000 + 2 * k);
        e.coringMode = static_cast<std::uint16_t>(round % 2);
        e.coringConstant = static_cast<std::uint16_t>(pick(1, 3));
        for (int k = 0; k < 9; ++k) e.coringLevel[k] = static_cast<std::uint16_t>(30000 + k);
        for (int n = 0; n < 16; ++n) {
            e.coringScale[n] = 1;
            e.redConstant[n] = static_cast<std::int16_t>(pick(-3, 3));
            // With slopes 0 and scale 1, each per-level threshold equals its red constant, between
            // -3 and 3.
            e.greenConstant[n] = e.blueConstant[n] = 1;
        }
        const Grid Y = randomGrid(37, 13, 500 + round, 30000, 30012);
        Grid got;
        ASSERT_EQ(0, sharpen(e, kEqualGains, Y, got)) << "round " << round;
        EXPECT_EQ(RefSharpen(e, kEqualGains).run(Y), got) << "round " << round;
    }
}

TEST(Sharpen, ZeroDivisorsAreRefusedBeforeAnythingChanges) {
    const Grid Y = randomGrid(10, 10, 4, 0, 65535);
    const struct {
        const char* what;
        void (*spoil)(SharpenEntry&);
    } cases[] = {
        {"operator weights", [](SharpenEntry& e) { e.weightA = e.weightB = 0; }},
        {"level gain divisor", [](SharpenEntry& e) { e.levelGainDivisor = 0; }},
        {"global divisor", [](SharpenEntry& e) { e.globalDivisor = 0; }},
        {"global second divisor", [](SharpenEntry& e) { e.globalSecondDivisorWords[0] = 0; }},
    };
    for (const auto& c : cases) {
        SharpenEntry e = unitEntry();
        e.impulseMode = 1;  // would replace plane 0 if the run got that far
        c.spoil(e);
        // Records allocations made in the inner block; leaked() counts those still held after it.
        testkit::AllocationScope scope;
        {
            Grid got;
            EXPECT_EQ(-1, sharpen(e, kEqualGains, Y, got)) << c.what;
            // Plane 0 is read back unchanged, so the refusal came before the picture was written.
            EXPECT_EQ(Y, got) << c.what;
        }
        EXPECT_EQ(0, scope.leaked()) << c.what;
    }
    // The second divisor is a full 32-bit value: a zero low word alone is fine.
    SharpenEntry e = unitEntry();
    e.globalSecondDivisorWords[0] = 0;
    // A low word of 0 with a high word of 1 gives a non-zero divisor, so the run succeeds.
    e.globalSecondDivisorWords[1] = 1;
    Grid got;
    EXPECT_EQ(0, sharpen(e, kEqualGains, Y, got));
}

TEST(Sharpen, OtherFailuresGiveTheirCodes) {
    const Grid Y = randomGrid(8, 8, 6, 0, 65535);
    Grid got;
    SharpenEntry e = unitEntry();
    e.impulseMode = 4;
    // Impulse modes run from 0 to 3; mode 4 is refused with -8.
    EXPECT_EQ(-8, sharpen(e, kEqualGains, Y, got));
    e = unitEntry();
    e.globalGainScale = 0;
    EXPECT_EQ(-1, sharpen(e, kEqualGains, Y, got));

    SharpenStage stage;
    // run reports -8 when no entry was set up, when no image is attached, and when the image is a
    // single-plane Plane16.
    EXPECT_EQ(-8, stage.run()) << "no entry";
    const SharpenEntry ok = unitEntry();
    const SharpenParams params{kEqualGains, &ok};
    ASSERT_EQ(0, stage.setup(&params));
    EXPECT_EQ(-8, stage.run()) << "no image";
    Plane16 mosaic;
    ASSERT_EQ(0, mosaic.create(4, 4));
    stage.setImage(&mosaic);
    EXPECT_EQ(-8, stage.run()) << "a mosaic is not a colour image";
    // Detaches the mosaic before it goes out of scope.
    stage.setImage(nullptr);
}

// The measure, the coring and the enhancement run in one pass over the rows:
// the measure's step comes when half the rows are sharpened, the last one
// after the pass.
TEST(Sharpen, FourProgressStepsEachAfterItsWorkAndCancelAtEach) {
    for (std::uint16_t mode : {1, 3}) {
        SCOPED_TRACE(mode);
        const Grid Y = randomGrid(8, 64, 9, 0, 65535);
        SharpenEntry e = unitEntry();
        e.impulseMode = mode;
        // Limits of 65535 make nearly every interior pixel take its median, so the filtered grid
        // clearly differs from the input.
        for (int k = 0; k < 10; ++k) e.impulseLimit[k] = 65535;
        {
            ProgressScript progress;
            Grid got;
            ASSERT_EQ(0, sharpen(e, kEqualGains, Y, got, &progress));
            // An uncancelled run makes four progress calls.
            EXPECT_EQ(4, progress.calls());
        }
        const Grid filtered = RefSharpen(e, kEqualGains).impulses(Y);
        const Grid full = RefSharpen(e, kEqualGains).run(Y);
        // Rows from 32 on hold only the filtered luma, matching a pass cancelled at its middle
        // step with the first rows already sharpened.
        Grid half = full;
        std::copy(filtered.begin() + 32, filtered.end(), half.begin() + 32);
        for (int n = 1; n <= 4; ++n) {
            testkit::AllocationScope scope;
            {
                // The script cancels at call n; the run then returns -11 and makes no further
                // calls.
                ProgressScript progress(n);
                Grid got;
                EXPECT_EQ(-11, sharpen(e, kEqualGains, Y, got, &progress)) << "step " << n;
                EXPECT_EQ(n, progress.calls());
                // Cancelled at the impulse filter's own step, plane 0 is untouched;
                // then it holds the filtered luma (modes 1 and 3), sharpened in
                // the rows the pass made before the measure's step.
                const Grid& expected = n == 1 ? Y : n == 2 ? filtered : n == 3 ? half : full;
                EXPECT_EQ(expected, got) << "step " << n;
            }
            EXPECT_EQ(0, scope.leaked()) << "step " << n;
        }
        // A failure of the enhancement's parameters leaves the filtered luma too.
        e.globalGainScale = 0;
        Grid got;
        EXPECT_EQ(-1, sharpen(e, kEqualGains, Y, got));
        EXPECT_EQ(filtered, got);
    }
}

}  // namespace
