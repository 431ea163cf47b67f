/*
 * Exercises DynamicRangeStage. setup picks one of three ISO entries, then a step record by
 * exposure and by either a user step or the picture ratio, then two table references by selector;
 * it refuses zero divisors and selectors outside their lists. run maps the main plane through its
 * table, maps the second plane through its own table, smooths it with the pre-filter when enabled,
 * and merges it into the main plane in place. Block lays out a byte buffer as the parameter block,
 * with the tables at kBlockOffset and lookup tables appended behind, keeping the session's block
 * size in step. merged restates the merge for sample-by-sample checks, and AllocationScope
 * confirms that nothing leaks.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <functional>
#include <random>
#include <vector>

#include "AllocationCounter.h"
#include "DynamicRangeStage.h"
#include "MosaicSupport.h"
#include "SessionBlock.h"

namespace {

using namespace rawdev;
using stagetest::Grid;
using stagetest::ImageHolder;
using ll = long long;

// A parameter block with the dynamic-range tables at their offset and lookup
// tables behind them; the session's block size follows it.
class Block {
public:
    // session_ is declared before bytes_, so it is constructed first and destroyed last. The
    // buffer starts zeroed, so fields not set below, such as preFilterEnable, are 0.
    Block() : session_(0), bytes_(DynamicRangeTables::kBlockOffset + sizeof(DynamicRangeTables), 0) {
        // Room for the tables the tests add: parameters taken from the block
        // keep pointing into it.
        bytes_.reserve(bytes_.size() + 16 * 131076);
        // The reservation of 16 x 131076 bytes fits sixteen full tables of 65536 two-byte entries,
        // each with up to 4 bytes of alignment padding. Appending therefore never reallocates, and
        // pointers into the block stay valid.
        DynamicRangeTables& t = tables();
        // The middle entry's key 0 is the one taken when no key matches the ISO speed, as
        // ChoosesEntryAndStepRecord shows.
        const std::uint16_t keys[3] = {100, 0, 400};
        for (unsigned i = 0; i < 3; ++i) {
            DynamicRangeEntry& e = t.entries[i];
            e.isoKey = keys[i];
            e.thresholdNumerator = 1;
            e.thresholdDenominator = 60;
            e.floorDivisor = 100;
            e.slopeDivisor = 100;
            // Every record in both sets is identical: floor 20 / 100 = 0.2, knee 30000, slope 50 /
            // 100 = 0.5 (the m, K and s of TwoPlaneSetsMerge), and selector 0, which picks
            // reference 0 in both lists.
            for (unsigned b = 0; b < kDynamicRangeStepRecords; ++b) {
                e.shortExposure[b] = DynamicRangeStep{20, 30000, 50, 0x00, 0};
                e.longExposure[b] = DynamicRangeStep{20, 30000, 50, 0x00, 0};
            }
        }
        // Every reference of both lists: the identity table (a reference is
        // taken only when it names a table inside the block).
        std::vector<std::uint16_t> identity(65536);
        for (unsigned i = 0; i < 65536; ++i) identity[i] = static_cast<std::uint16_t>(i);
        // All slots share this one table, so a test that changes one slot leaves the others on
        // identity.
        const TableReference table = addTable(identity);
        for (unsigned k = 0; k < DynamicRangeTables::kMainReferences; ++k) setMain(k, table);
        for (unsigned k = 0; k < DynamicRangeTables::kSecondReferences; ++k) setSecond(k, table);
    }

    // Points into bytes_, and stays valid only while bytes_ does not reallocate.
    DynamicRangeTables& tables() { return *reinterpret_cast<DynamicRangeTables*>(&bytes_[DynamicRangeTables::kBlockOffset]); }
    const void* base() const { return bytes_.data(); }

    // Appends a SHORT table; answers its reference.
    TableReference addTable(const std::vector<std::uint16_t>& values, std::uint32_t type = kTableShort) {
        while (bytes_.size() % 4) bytes_.push_back(0);
        // The loop above pads the buffer to a multiple of 4, so each table starts 4-byte aligned.
        // The offset is counted from the block's start.
        const auto offset = static_cast<std::uint32_t>(bytes_.size());
        bytes_.resize(bytes_.size() + values.size() * 2);
        std::memcpy(&bytes_[offset], values.data(), values.size() * 2);
        // Grows the session's block size along with the buffer, so references to tables appended
        // here lie inside the block.
        libraryState().blockSize = static_cast<std::uint32_t>(bytes_.size());
        // The size is in bytes: 65536 entries give 131072.
        return TableReference{type, offset, static_cast<std::uint32_t>(values.size() * 2)};
    }
    void setMain(unsigned k, TableReference r) { tables().mainTables[k] = r; }
    void setSecond(unsigned k, TableReference r) { tables().secondTables[k] = r; }

    // Parameters for ISO 100, exposure 1/125, the picture's ratio 1:1 (step 0).
    DynamicRangeParams params(Plane16* second = nullptr) {
        // A ratio of 100 / 1 selects step record 0. In ChoosesEntryAndStepRecord, 110 selects
        // record 2, and 1000 or more selects record 31.
        DynamicRangeParams p{};
        p.tables = &tables();
        p.secondPlane = second;
        p.isoSpeed = 100;
        p.exposureNumerator = 1;
        p.exposureDenominator = 125;
        p.ratioNumerator = 100;
        p.ratioDenominator = 1;
        // The base from which every table offset is counted.
        p.paramBlock = base();
        return p;
    }

private:
    devtest::SessionBlock session_;
    std::vector<std::uint8_t> bytes_;
};

// Builds an n-entry table. Values outside 0 to 65535 wrap in the cast, so callers cap them first.
std::vector<std::uint16_t> tableOf(std::function<ll(ll)> f, unsigned n = 65536) {
    std::vector<std::uint16_t> t(n);
    for (unsigned i = 0; i < n; ++i) t[i] = static_cast<std::uint16_t>(f(i));
    return t;
}

using testkit::randomGrid;

// The merge, computed directly.
ll merged(ll s1, ll s2, double m, double K, double s) {
    // u falls linearly with s1 and is floored at m, while w reaches 1 at s1 = K. Example: s1 =
    // 65535, s2 = 0, m = 0.2, K = 30000, s = 0.5 give u = -0.09, raised to 0.2, so v = 13107.5,
    // which becomes 13107.
    double u = 1.0 - s1 * (s / K);
    if (u < m) u = m;
    const double w = std::fmin(double(s1) / K, 1.0);
    const double v = u * s1 + w * u * s2 + 0.5;
    // Clamps to 0 to 65535 and truncates, which together with the added 0.5 rounds half up.
    return v > 65535 ? 65535 : v < 0 ? 0 : ll(v);
}

// ---------------------------------------------------------------------------

TEST(DynamicRange, ChoosesEntryAndStepRecord) {
    // Which entry, which exposure set and which step record each case gets.
    // Keys of the three entries are given per case.
    const std::uint16_t kStep5 = 5, kStep32 = 32, kStepNegative = 0x8000, kStep3 = 3;
    // The cases cover these rules. The entry whose key equals the ISO speed is taken. With no
    // match, the entry keyed 0 is taken, the last one when two are keyed 0, and -1 results when
    // none is. The long set is used once the exposure reaches 1/60, compared as a fraction, so
    // 2/120 counts. A user step is used with mode 1 or 0x31 and refused with -8 at 32 or 0x8000.
    // The ratio, capped at record 31, is used in mode 2 or when no step is given.
    const struct {
        const char* what;
        std::uint16_t keys[3];
        std::uint16_t iso;
        std::uint32_t expNum, expDen;
        std::uint32_t mode;
        const std::uint16_t* step;
        std::uint16_t ratioNum, ratioDen;
        Result code;
        int entry;      // index of the chosen entry
        bool longSet;   // set at entry offset 276
        int record;     // step index
    } cases[] = {
        {"ISO match", {100, 0, 400}, 100, 1, 125, 0, nullptr, 110, 1, 0, 0, false, 2},
        {"ISO match later", {100, 0, 400}, 400, 1, 125, 0, nullptr, 100, 1, 0, 2, false, 0},
        {"no match: key 0", {100, 0, 400}, 800, 1, 125, 0, nullptr, 100, 1, 0, 1, false, 0},
        {"no match: last key 0", {0, 200, 0}, 800, 1, 125, 0, nullptr, 100, 1, 0, 2, false, 0},
        {"no match, no key 0", {100, 200, 400}, 800, 1, 125, 0, nullptr, 100, 1, -1, -1, false, 0},
        {"exposure at threshold", {100, 0, 400}, 100, 1, 60, 0, nullptr, 100, 1, 0, 0, true, 0},
        {"threshold as 2/120", {100, 0, 400}, 100, 2, 120, 0, nullptr, 100, 1, 0, 0, true, 0},
        {"long exposure", {100, 0, 400}, 100, 1, 2, 0, nullptr, 100, 1, 0, 0, true, 0},
        {"user step", {100, 0, 400}, 100, 1, 125, 1, &kStep5, 100, 1, 0, 0, false, 5},
        {"user step in high bits of mode", {100, 0, 400}, 100, 1, 125, 0x31, &kStep3, 100, 1, 0, 0, false, 3},
        {"user step 32 is the terminator", {100, 0, 400}, 100, 1, 125, 1, &kStep32, 100, 1, -8, 0, false, 0},
        {"negative user step", {100, 0, 400}, 100, 1, 125, 1, &kStepNegative, 100, 1, -8, 0, false, 0},
        {"mode 2 ignores the user step", {100, 0, 400}, 100, 1, 125, 2, &kStep5, 5000, 10, 0, 0, false, 22},
        {"mode 1 without step uses the ratio", {100, 0, 400}, 100, 1, 125, 1, nullptr, 1000, 1, 0, 0, false, 31},
        {"ratio beyond the table", {100, 0, 400}, 100, 1, 125, 0, nullptr, 5000, 1, 0, 0, false, 31},
    };
    // A fresh Block per case, so key changes never carry over.
    for (const auto& c : cases) {
        Block block;
        for (unsigned i = 0; i < 3; ++i) block.tables().entries[i].isoKey = c.keys[i];
        DynamicRangeParams p = block.params();
        p.isoSpeed = c.iso;
        p.exposureNumerator = c.expNum;
        p.exposureDenominator = c.expDen;
        p.mode = c.mode;
        p.step = c.step;
        p.ratioNumerator = c.ratioNum;
        p.ratioDenominator = c.ratioDen;
        DynamicRangeStage stage;
        EXPECT_EQ(c.code, stage.setup(&p)) << c.what;
        // Failed setups are not asked for an entry or record.
        if (c.code != 0) continue;
        const DynamicRangeEntry& e = block.tables().entries[c.entry];
        EXPECT_EQ(&e, stage.entry()) << c.what;
        // Comparing addresses proves both the entry and the record within the chosen set.
        EXPECT_EQ(c.longSet ? &e.longExposure[c.record] : &e.shortExposure[c.record], stage.stepRecord()) << c.what;
    }
}

TEST(DynamicRange, StepRecordGivesCurveAndTables) {
    Block block;
    // Floor is 100 / 400 = 0.25 and slope is -3 / 8 = -0.375. Selector 0x52 gives main reference 5
    // from its high nibble and second reference 2 from its low nibble.
    DynamicRangeEntry& e = block.tables().entries[0];
    e.floorDivisor = 400;
    e.slopeDivisor = 8;
    e.shortExposure[0] = DynamicRangeStep{100, 20000, -3, 0x52, 0};
    Plane16 second;
    // A second plane is passed so the low nibble counts; without one it is ignored, as
    // SelectorsStayInsideTheirLists shows.
    DynamicRangeParams p = block.params(&second);
    DynamicRangeStage stage;
    ASSERT_EQ(0, stage.setup(&p));
    EXPECT_DOUBLE_EQ(0.25, stage.floor());
    EXPECT_DOUBLE_EQ(20000, stage.knee());
    EXPECT_DOUBLE_EQ(-0.375, stage.slope());
    EXPECT_EQ(&block.tables().mainTables[5], stage.mainReference());
    EXPECT_EQ(&block.tables().secondTables[2], stage.secondReference());
}

TEST(DynamicRange, SelectorsStayInsideTheirLists) {
    // The main list holds six references, the second eight; a selector beyond
    // is refused, never read from the neighbouring list or entry.
    const struct {
        std::uint8_t selector;
        bool withSecond;
        Result code;
    } cases[] = {
        {0x50, true, 0},   {0x60, true, -1}, {0xF0, false, -1}, {0x07, true, 0},
        {0x08, true, -1},  {0x0F, true, -1}, {0x0F, false, 0},  // unused without a second plane
    };
    // 0x60 fails on main index 6, and 0xF0 fails even without a second plane because the main
    // nibble is checked either way. 0x08 fails on second index 8, and 0x0F passes only without a
    // second plane.
    for (const auto& c : cases) {
        Block block;
        block.tables().entries[0].shortExposure[0].selector = c.selector;
        Plane16 second;
        DynamicRangeParams p = block.params(c.withSecond ? &second : nullptr);
        DynamicRangeStage stage;
        EXPECT_EQ(c.code, stage.setup(&p)) << std::hex << int(c.selector);
    }
}

TEST(DynamicRange, ZeroDivisorsAreRefused) {
    Plane16 second;
    const struct {
        const char* what;
        std::function<void(Block&, DynamicRangeParams&)> spoil;
        Result code;
    } cases[] = {
        {"exposure denominator", [](Block&, DynamicRangeParams& p) { p.exposureDenominator = 0; }, -1},
        {"threshold denominator", [](Block& b, DynamicRangeParams&) { b.tables().entries[0].thresholdDenominator = 0; }, -1},
        {"ratio denominator", [](Block&, DynamicRangeParams& p) { p.ratioDenominator = 0; }, -1},
        {"floor divisor", [](Block& b, DynamicRangeParams&) { b.tables().entries[0].floorDivisor = 0; }, -1},
        {"slope divisor", [](Block& b, DynamicRangeParams&) { b.tables().entries[0].slopeDivisor = 0; }, -1},
        {"knee", [](Block& b, DynamicRangeParams&) { b.tables().entries[0].shortExposure[0].knee = 0; }, -1},
        {"pre-filter divisor",
         [](Block& b, DynamicRangeParams&) {
             b.tables().preFilterEnable = 1;
             b.tables().preFilterDivisor = 0;
         },
         -1},
        // Divisors that are not used need not be set.
        {"ratio unused with a user step",
         [](Block&, DynamicRangeParams& p) {
             static const std::uint16_t step = 4;
             p.ratioDenominator = 0;
             p.mode = 1;
             p.step = &step;
         },
         0},
        {"pre-filter off", [](Block& b, DynamicRangeParams&) { b.tables().preFilterDivisor = 0; }, 0},
        {"pre-filter without second plane",
         [](Block& b, DynamicRangeParams& p) {
             b.tables().preFilterEnable = 1;
             b.tables().preFilterDivisor = 0;
             p.secondPlane = nullptr;
         },
         0},
    };
    // Each case spoils one value in a fresh Block. The last three show that a zero is refused only
    // where something would be divided by it.
    for (const auto& c : cases) {
        Block block;
        DynamicRangeParams p = block.params(&second);
        c.spoil(block, p);
        DynamicRangeStage stage;
        EXPECT_EQ(c.code, stage.setup(&p)) << c.what;
    }
    DynamicRangeStage stage;
    // A null block answers -8 here.
    EXPECT_EQ(-8, stage.setup(nullptr));
}

TEST(DynamicRange, TwoPlaneSetsMerge) {
    // m = 0.2, K = 30000, s = 0.5, identity tables.  Hand-computed samples:
    // 0 stays 0; 15000 with 40000 gives 0.75 x 15000 + 0.5 x 0.75 x 40000 =
    // 26250; 30000 with 20000 gives 15000 + 10000; 60000 hits the floor:
    // 0.2 x 60000 + 0.2 x 65535 = 25107.
    Block block;
    const Grid main = stagetest::parseGrid(R"(
        0     15000 30000 60000
        65535 100   29999 45000
    )");
    const Grid other = stagetest::parseGrid(R"(
        65535 40000 20000 65535
        0     50000 1     30000
    )");
    Plane16* mainPlane = stagetest::makePlane(main);
    ImageHolder holdMain(mainPlane);
    std::unique_ptr<Plane16> second(stagetest::makePlane(other));
    DynamicRangeParams p = block.params(second.get());
    DynamicRangeStage stage;
    ASSERT_EQ(0, stage.setup(&p));
    stage.setImage(mainPlane);
    ASSERT_EQ(0, stage.run());
    // run hands back the main plane itself.
    EXPECT_EQ(mainPlane, stage.image()) << "in place";
    EXPECT_EQ(0, stage.status());
    const Grid got = stagetest::readPlane(mainPlane);
    EXPECT_EQ(0, got[0][0]);
    EXPECT_EQ(26250, got[0][1]);
    EXPECT_EQ(25000, got[0][2]);
    EXPECT_EQ(25107, got[0][3]);
    for (size_t y = 0; y < main.size(); ++y)
        for (size_t x = 0; x < main[0].size(); ++x)
            EXPECT_EQ(merged(main[y][x], other[y][x], 0.2, 30000, 0.5), got[y][x]) << y << "," << x;
    // preFilterEnable stays 0 from the zeroed buffer, so with identity tables the second plane is
    // unchanged.
    EXPECT_EQ(other, stagetest::readPlane(second.get())) << "identity table, no pre-filter";
}

TEST(DynamicRange, PlanesAreLinearizedThroughTheirOwnTablesFirst) {
    // Main table i / 2 (reference 3), second table 2i capped (reference 1)
    // with an input offset of 100; a random picture; the second plane is
    // smoothed by the pre-filter before the merge.
    Block block;
    block.setMain(3, block.addTable(tableOf([](ll i) { return i / 2; })));
    block.setSecond(1, block.addTable(tableOf([](ll i) { return std::min<ll>(2 * i, 65535); })));
    DynamicRangeEntry& e = block.tables().entries[0];
    // Selector 0x31 gives main reference 3 and second reference 1. Floor 30 / 100 = 0.3, knee
    // 20000 and slope 80 / 100 = 0.8 become the m, K and s of the check below.
    e.shortExposure[0] = DynamicRangeStep{30, 20000, 80, 0x31, 0};
    DynamicRangeTables& t = block.tables();
    t.preFilterEnable = 1;
    t.preFilterDivisor = 16;
    t.centreWeight = 8;
    t.neighbourWeight = 2;
    const int W = 12, H = 7;
    const Grid main = randomGrid(W, H, 1, 0, 65535);
    const Grid other = randomGrid(W, H, 2, 0, 40000);
    Plane16* mainPlane = stagetest::makePlane(main);
    ImageHolder holdMain(mainPlane);
    std::unique_ptr<Plane16> second(stagetest::makePlane(other));
    DynamicRangeParams p = block.params(second.get());
    // The offset is taken off before the second table, so inputs below 100 map to 0, as the model
    // below assumes.
    p.secondOffset = 100;
    DynamicRangeStage stage;
    ASSERT_EQ(0, stage.setup(&p));
    stage.setImage(mainPlane);
    ASSERT_EQ(0, stage.run());

    Grid mapped2 = other;
    for (auto& row : mapped2)
        for (auto& v : row) v = v < 100 ? 0 : std::min<ll>(2 * (v - 100), 65535);
    Grid filtered = mapped2;
    // The model filters rows 1 to H - 2 and columns 2 to W - 3, reading neighbours only from
    // mapped2, so no filtered value feeds another.
    for (int i = 1; i <= H - 2; ++i)
        for (int x = 2; x < W - 2; ++x) {
            const Grid& T = mapped2;
            const ll around = (x % 2 == 0) ? T[i - 1][x - 2] + T[i - 1][x + 2] + T[i + 1][x - 2] + T[i + 1][x + 2]
                                           : T[i - 1][x] + T[i + 1][x] + T[i][x - 2] + T[i][x + 2];
            // With D = 16, wc = 8 and wn = 2, a centre of 1000 with neighbours summing to 4000
            // gives (8000 + 8 + 8000) / 16 = 1000.
            filtered[i][x] = std::clamp<ll>((2 * around + 8 + 8 * T[i][x]) / 16, 0, 65535);
        }
    EXPECT_EQ(filtered, stagetest::readPlane(second.get()));
    const Grid got = stagetest::readPlane(mainPlane);
    for (int y = 0; y < H; ++y)
        for (int x = 0; x < W; ++x)
            ASSERT_EQ(merged(main[y][x] / 2, filtered[y][x], 0.3, 20000, 0.8), got[y][x]) << y << "," << x;
}

TEST(DynamicRange, PreFilterAgainstDirectFormula) {
    // Negative and large weights: results clip to 0 .. 65535, the border of two
    // columns and one row stays, and every neighbour is read from the input.
    // The widths reach below, at and past the twelve columns from which eight
    // columns go at a time.
    const struct {
        std::uint16_t D;
        std::int16_t wc, wn;
    } cases[] = {{16, 8, 2},      {4, -8, 3}, {1, 32767, 32767}, {7, 0, -1},
                 {1000, 700, 75}, {3, 5, -2}, {65535, -32768, 32767}};
    // The seed rises for every case and width, so each gets its own grid.
    unsigned seed = 0;
    for (const auto& c : cases) {
        for (const int W : {11, 12, 13, 19, 37}) {
            SCOPED_TRACE(::testing::Message() << "D " << c.D << " wc " << c.wc << " wn " << c.wn << " width " << W);
            Block block;
            block.tables().preFilterEnable = 1;
            block.tables().preFilterDivisor = c.D;
            block.tables().centreWeight = c.wc;
            block.tables().neighbourWeight = c.wn;
            const int H = 6;
            const Grid T = randomGrid(W, H, ++seed, 0, 65535);
            std::unique_ptr<Plane16> plane(stagetest::makePlane(T));
            DynamicRangeParams p = block.params(plane.get());
            DynamicRangeStage stage;
            ASSERT_EQ(0, stage.setup(&p));
            ImageBuffer* image = plane.get();
            // The scope wraps only preFilter, so anything it fails to free is counted.
            testkit::AllocationScope scope;
            ASSERT_EQ(0, stage.preFilter(&image));
            EXPECT_EQ(0, scope.leaked());
            Grid expect = T;
            auto filtered = [&](ll around, ll centre) {
                // Integer division truncates toward zero before the clamp. With D = 4 and wc = -8,
                // a negative sum stays negative and clamps to 0.
                return std::clamp<ll>((c.wn * around + c.D / 2 + c.wc * centre) / c.D, 0, 65535);
            };
            // Columns 0, 1, W - 2 and W - 1 and rows 0 and H - 1 keep their input. Even columns
            // sum the four diagonal samples two columns away, and odd columns sum the samples
            // above, below and two columns to either side.
            for (int i = 1; i <= H - 2; ++i) {
                for (int x = 2; x < W - 2; x += 2)
                    expect[i][x] =
                        filtered(T[i - 1][x - 2] + T[i - 1][x + 2] + T[i + 1][x - 2] + T[i + 1][x + 2], T[i][x]);
                for (int x = 3; x < W - 2; x += 2)
                    expect[i][x] = filtered(T[i - 1][x] + T[i + 1][x] + T[i][x - 2] + T[i][x + 2], T[i][x]);
            }
            EXPECT_EQ(expect, stagetest::readPlane(plane.get()));
        }
    }
}

TEST(DynamicRange, WithoutSecondPlaneOnlyTheMainPlaneIsMapped) {
    Block block;
    block.setMain(1, block.addTable(tableOf([](ll i) { return 65535 - i; })));
    // Selector 0x10 picks main reference 1, the inverting table. The second nibble is unused
    // without a second plane.
    block.tables().entries[0].shortExposure[0].selector = 0x10;
    const Grid main = randomGrid(6, 4, 3, 0, 65535);
    Plane16* mainPlane = stagetest::makePlane(main);
    ImageHolder hold(mainPlane);
    DynamicRangeParams p = block.params();
    DynamicRangeStage stage;
    ASSERT_EQ(0, stage.setup(&p));
    stage.setImage(mainPlane);
    ASSERT_EQ(0, stage.run());
    Grid expect = main;
    for (auto& row : expect)
        for (auto& v : row) v = 65535 - v;
    EXPECT_EQ(expect, stagetest::readPlane(mainPlane));
}

TEST(DynamicRange, RunFailuresGiveTheirCodesAndLeakNothing) {
    const Grid main = randomGrid(8, 4, 4, 1000, 65535);
    auto half = [](const Grid& g) {
        Grid h = g;
        for (auto& row : h)
            for (auto& v : row) v /= 2;
        return h;
    };
    struct Case {
        const char* what;
        std::function<void(Block&, DynamicRangeParams&, std::unique_ptr<Plane16>&)> arrange;
        Result code;
        bool mainMapped;  // the main plane went through its table before the failure
    };
    // The mainMapped flags give the order: a size mismatch and a LONG second table fail after the
    // main plane is mapped, a short main table fails before, and a second plane without rows gives
    // -8.
    const Case cases[] = {
        {"planes differ in size",
         [](Block&, DynamicRangeParams& p, std::unique_ptr<Plane16>& s) {
             s.reset(stagetest::makePlane(testkit::flatGrid(8, 3, 5)));
             p.secondPlane = s.get();
         },
         -1, true},
        {"main table too short",
         [](Block& b, DynamicRangeParams&, std::unique_ptr<Plane16>&) {
             // A table of 1000 entries cannot cover 16-bit input, so setup accepts it but run
             // fails before the main plane is touched.
             b.setMain(2, b.addTable(tableOf([](ll i) { return i; }, 1000)));
             b.tables().entries[0].shortExposure[0].selector = 0x20;
         },
         -1, false},
        {"second table of LONG type",
         [](Block& b, DynamicRangeParams& p, std::unique_ptr<Plane16>& s) {
             // A LONG-type table at second reference 3, chosen by selector 0x13.
             b.setSecond(3, b.addTable(tableOf([](ll i) { return i; }), kTableLong));
             b.tables().entries[0].shortExposure[0].selector = 0x13;
             s.reset(stagetest::makePlane(testkit::flatGrid(8, 4, 5)));
             p.secondPlane = s.get();
         },
         -1, true},
        {"second plane without rows",
         [](Block&, DynamicRangeParams& p, std::unique_ptr<Plane16>& s) {
             // A Plane16 that was never created has no rows.
             s.reset(new Plane16);
             p.secondPlane = s.get();
         },
         -8, true},
    };
    for (const Case& c : cases) {
        // The scope opens before the inner braces, so everything made inside is destroyed before
        // leaked() is read.
        testkit::AllocationScope scope;
        {
            Block block;
            // Every case maps the main plane through i / 2, so half(main) shows whether the main
            // table ran.
            block.setMain(1, block.addTable(tableOf([](ll i) { return i / 2; })));
            block.tables().entries[0].shortExposure[0].selector = 0x10;
            DynamicRangeParams p = block.params();
            std::unique_ptr<Plane16> second;
            c.arrange(block, p, second);
            ImageHolder hold(stagetest::makePlane(main));
            DynamicRangeStage stage;
            ASSERT_EQ(0, stage.setup(&p)) << c.what;
            stage.setImage(hold.get());
            EXPECT_EQ(c.code, stage.run()) << c.what;
            // Even on failure the stage keeps the image it was given.
            EXPECT_EQ(hold.get(), stage.image()) << c.what;
            if (c.mainMapped) {
                EXPECT_EQ(half(main), stagetest::readPlane(hold.get())) << c.what;
            }
        }
        EXPECT_EQ(0, scope.leaked()) << c.what;
    }

    // Without setup, or without a mosaic.
    DynamicRangeStage stage;
    EXPECT_EQ(-8, stage.run());
    Block block;
    DynamicRangeParams p = block.params();
    ASSERT_EQ(0, stage.setup(&p));
    EXPECT_EQ(-8, stage.run()) << "no image";
    Rgb16 rgb;
    ASSERT_EQ(0, rgb.create(4, 4));
    stage.setImage(&rgb);
    EXPECT_EQ(-8, stage.run()) << "not a mosaic";
    // rgb is declared after stage and so is destroyed first. This leaves the stage without a
    // pointer to it.
    stage.setImage(nullptr);
}

}  // namespace
