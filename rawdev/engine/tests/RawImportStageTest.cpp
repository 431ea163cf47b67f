// Raw import: interleave, scaling, flip, black level, shading, frame placement
// and pattern alignment.
#include <gtest/gtest.h>

#include <cstring>
#include <functional>

#include "MosaicSupport.h"
#include "RawImportStage.h"

namespace {

using namespace rawdev;
using namespace stagetest;

// Block for a raw plane of W x H samples whose mosaic (2W x H/2) is the frame.
struct Import {
    // The frame defaults to the mosaic size, 2W x H/2, with a reduce step of 1, so placement adds
    // no border unless a test changes it.
    DevelopSize size{};
    RawImportParams p{};
    Import(std::uint32_t w, std::uint32_t h, std::uint32_t code) {
        size.width = 2 * w;
        size.height = h / 2;
        size.reduceStep = 1;
        p.size = &size;
        p.bits = 16;
        p.patternCode = code;
        // unpack() replaces patternType 255 with the type for the pattern code. alignPattern()
        // refuses 255, so tests that skip unpack set a type themselves. A phaseKey of 255 leaves
        // the type unchanged through a flip.
        p.patternType = 255;
        p.phaseKey = 255;
        p.width = w;
        p.height = h;
        // Picture and data areas both cover the whole mosaic at the origin; for that layout the
        // placement step moves nothing.
        p.areaWidth = p.dataWidth = 2 * w;
        p.areaHeight = p.dataHeight = h / 2;
        // Leaves shading out of the run unless a test sets up shading parameters.
        p.skipShading = 1;
    }
    // Overrides the frame for placement tests; setup() multiplies it by the reduce step.
    void frame(std::uint32_t w, std::uint32_t h) {
        size.width = w;
        size.height = h;
    }
};

// Two samples wide and four raw rows high, giving a 4 x 2 mosaic.
const char* kRaw4x2 =
    "1 2\n"
    "3 4\n"
    "5 6\n"
    "7 8";

// Each code fixes which raw rows pair into a mosaic row and which row comes first. For 129, mosaic
// row 0 takes raw rows 0 and 1 sample by sample (1 3 2 4). For 130, raw row 1 goes first (3 1 4
// 2). For 133 to 136, raw row 3 pairs with row 0. The code also sets the pattern type, from 0 to
// 3.
TEST(RawImportStage, UnpackInterleavesRowsByPatternCode) {
    const struct {
        std::uint32_t code;
        const char* mosaic;
        std::uint32_t type;
    } cases[] = {
        {129, "1 3 2 4\n5 7 6 8", 0}, {131, "1 3 2 4\n5 7 6 8", 2},
        {130, "3 1 4 2\n7 5 8 6", 1}, {132, "3 1 4 2\n7 5 8 6", 3},
        {133, "7 1 8 2\n3 5 4 6", 0}, {135, "7 1 8 2\n3 5 4 6", 2},
        {134, "1 7 2 8\n5 3 6 4", 1}, {136, "1 7 2 8\n5 3 6 4", 3},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.code);
        Import im(2, 4, c.code);
        RawImportStage stage;
        ASSERT_EQ(0, stage.setup(&im.p));
        stage.setImage(makePlane(kRaw4x2));
        ASSERT_EQ(0, stage.unpack());
        ImageHolder out(stage.takeImage());
        EXPECT_EQ(parseGrid(c.mosaic), readPlane(out.get()));
        EXPECT_EQ(kKindMosaic, out->kind());
        EXPECT_EQ(c.type, stage.params().patternType);
        // status() reads -1 after a successful unpack, just as after a whole run below.
        EXPECT_EQ(-1, stage.status());
    }
}

// Each sample is read in the plane's byte order, shifted left by 16 - bits, and only the low 16
// bits are kept. With 12 bits, the little-endian bytes BC 0A give 0x0ABC << 4 = 0xABC0. With 15
// bits, 0xFFFF << 1 keeps 0xFFFE.
TEST(RawImportStage, UnpackScalesAndReadsByteOrder) {
    const struct {
        std::uint8_t bits;
        bool bigEndian;
        unsigned char b0, b1;  // the sample's two bytes in memory order
        std::uint16_t expected;
    } cases[] = {
        {14, false, 0xFF, 0x3F, 0xFFFC},  // 0x3FFF << 2
        {16, true, 0x12, 0x34, 0x1234},
        {14, true, 0x3F, 0xFF, 0xFFFC},
        {12, false, 0xBC, 0x0A, 0xABC0},
        {16, false, 0x34, 0x12, 0x1234},
        {1, false, 0x01, 0x00, 0x8000},
        {15, false, 0xFF, 0xFF, 0xFFFE},  // only the low 16 bits are kept
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << int(c.bits) << (c.bigEndian ? " BE " : " LE ") << c.expected);
        Import im(2, 4, 129);
        im.p.bits = c.bits;
        Plane16* raw = makePlane(testkit::flatGrid(2, 4, 0));
        raw->setBigEndian(c.bigEndian);
        // Raw row 2 pairs with row 3 in mosaic row 1, and its column 1 lands on mosaic column 2 ×
        // 1 = 2.
        auto* bytes = reinterpret_cast<unsigned char*>(raw->row(2) + 1);  // raw row 2, column 1
        bytes[0] = c.b0;
        bytes[1] = c.b1;
        RawImportStage stage;
        ASSERT_EQ(0, stage.setup(&im.p));
        stage.setImage(raw);
        ASSERT_EQ(0, stage.unpack());
        ImageHolder out(stage.takeImage());
        // The output is marked little-endian for both input byte orders.
        EXPECT_EQ(0, static_cast<Plane16*>(out.get())->isBigEndian());
        Grid expected = testkit::flatGrid(4, 2, 0);
        expected[1][2] = c.expected;
        EXPECT_EQ(expected, readPlane(out.get()));
    }
}

// Each of these refusals makes unpack() and run() answer -1, leaving the raw plane untouched and
// still held by the stage: a width or height other than the params give, more than 16 bits, a code
// outside 129 to 136, or an input not marked as a mosaic.
TEST(RawImportStage, UnpackRefusalsKeepTheInput) {
    const struct {
        const char* name;
        std::function<void(Import&)> change;
        std::int16_t kind;
    } cases[] = {
        {"width differs", [](Import& i) { i.p.width = 3; }, kKindMosaic},
        {"height differs", [](Import& i) { i.p.height = 6; }, kKindMosaic},
        {"17 bits", [](Import& i) { i.p.bits = 17; }, kKindMosaic},
        {"code 128", [](Import& i) { i.p.patternCode = 128; }, kKindMosaic},
        {"code 137", [](Import& i) { i.p.patternCode = 137; }, kKindMosaic},
        {"not a mosaic", [](Import&) {}, kKindWork16},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Import im(2, 4, 129);
        c.change(im);
        ImageHolder raw(makePlane(kRaw4x2));
        raw->setKind(c.kind);
        RawImportStage stage;
        ASSERT_EQ(0, stage.setup(&im.p));
        stage.setImage(raw.get());
        EXPECT_EQ(-1, stage.unpack());
        EXPECT_EQ(-1, stage.run());
        EXPECT_EQ(raw.get(), stage.image());
        EXPECT_EQ(parseGrid(kRaw4x2), readPlane(raw.get()));
        // The stage gives the plane up, so only the holder releases it.
        stage.takeImage();
    }
    // Fewer than four raw rows.
    Import im(2, 3, 129);
    ImageHolder raw(makePlane("1 2\n3 4\n5 6"));
    RawImportStage stage;
    ASSERT_EQ(0, stage.setup(&im.p));
    stage.setImage(raw.get());
    EXPECT_EQ(-1, stage.run());
    EXPECT_EQ(raw.get(), stage.takeImage());
}

// A fresh stage reports pattern type 255. Setup refuses null params, a missing size record, and a
// frame whose size times reduceStep passes 32 bits: 0x7FFFFFFF × 4 in width, 0xFFFFFFFE × 2 in
// height.
TEST(RawImportStage, SetupRefusals) {
    RawImportStage stage;
    EXPECT_EQ(255u, stage.params().patternType);
    EXPECT_EQ(-1, stage.setup(nullptr));
    Import im(2, 4, 129);
    im.p.size = nullptr;
    EXPECT_EQ(-1, stage.setup(&im.p));
    EXPECT_EQ(-1, stage.run()) << "no size record";
    Import big(2, 4, 129);
    big.size.width = 0x7FFFFFFF;
    big.size.reduceStep = 4;
    EXPECT_EQ(-1, stage.setup(&big.p)) << "frame beyond 32 bits";
    big.size.height = 0xFFFFFFFE;
    big.size.width = 2;
    big.size.reduceStep = 2;
    EXPECT_EQ(-1, stage.setup(&big.p));
}

// --- flip ----------------------------------------------------------------------

Result flip(const char* mosaic, std::uint32_t type, std::uint8_t mode, std::uint32_t key, Grid* out,
            std::uint32_t* typeOut) {
    // Runs only flipVertical() on the given mosaic and returns its code, the resulting samples and
    // the pattern type.
    Import im(2, 4, 130);
    im.p.patternType = type;
    im.p.flipMode = mode;
    im.p.phaseKey = key;
    RawImportStage stage;
    EXPECT_EQ(0, stage.setup(&im.p));
    ImageHolder image(makePlane(mosaic));
    stage.setImage(image.get());
    const Result r = stage.flipVertical();
    *out = readPlane(image.get());
    *typeOut = stage.params().patternType;
    stage.takeImage();
    return r;
}

// Output row y takes its even columns from input row H - 2 - y and its odd columns from the row
// after that. The last output row would need row -1 and uses row 1 instead. With four rows, the
// even sources are rows 2, 1, 0, 1 and the odd ones 3, 2, 1, 2.
TEST(RawImportStage, FlipMirrorsOddColumnsAndOffsetsEvenColumns) {
    const struct {
        const char* input;
        const char* expected;
    } cases[] = {
        {"100 101 102 103\n"
         "110 111 112 113\n"
         "120 121 122 123\n"
         "130 131 132 133",
         "120 131 122 133\n"
         "110 121 112 123\n"
         "100 111 102 113\n"
         "110 121 112 123"},
        {"100 101 102 103\n"
         "110 111 112 113\n"
         "120 121 122 123\n"
         "130 131 132 133\n"
         "140 141 142 143",
         "130 141 132 143\n"
         "120 131 122 133\n"
         "110 121 112 123\n"
         "100 111 102 113\n"
         "110 121 112 123"},
    };
    for (const auto& c : cases) {
        Grid out;
        std::uint32_t type;
        ASSERT_EQ(0, flip(c.input, 3, 1, 255, &out, &type));
        EXPECT_EQ(parseGrid(c.expected), out);
        EXPECT_EQ(3u, type) << "key 255 leaves the type";
    }
}

// With an even row count, keys 0 and 3 give type 2 and keys 1 and 2 give type 0; with an odd count
// the two results swap. Key 4, tried on the even count, and key 255 keep the incoming type 1.
TEST(RawImportStage, FlipPatternTypeByKey) {
    const char* even = "1 2\n3 4\n5 6\n7 8";
    const char* odd = "1 2\n3 4\n5 6";
    const struct {
        const char* mosaic;
        std::uint32_t key, type;
    } cases[] = {
        {even, 0, 2}, {even, 3, 2}, {even, 1, 0}, {even, 2, 0}, {even, 4, 1}, {even, 255, 1},
        {odd, 0, 0},  {odd, 3, 0},  {odd, 1, 2},  {odd, 2, 2},  {odd, 255, 1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.mosaic << " key " << c.key);
        Grid out;
        std::uint32_t type;
        ASSERT_EQ(0, flip(c.mosaic, 1, 1, c.key, &out, &type));
        EXPECT_EQ(c.type, type);
    }
}

// Mode 0 returns 0 and changes nothing. Under mode 1, types 0 and 2 are refused; modes 2 and 255
// are refused, and so is a mosaic with fewer than three rows.
TEST(RawImportStage, FlipRefusals) {
    const char* m = "1 2\n3 4\n5 6\n7 8";
    Grid out;
    std::uint32_t type;
    EXPECT_EQ(0, flip(m, 0, 0, 0, &out, &type)) << "mode 0 does nothing, whatever the type";
    EXPECT_EQ(parseGrid(m), out);
    EXPECT_EQ(-1, flip(m, 1, 255, 0, &out, &type));
    EXPECT_EQ(-1, flip(m, 1, 2, 0, &out, &type));
    EXPECT_EQ(-1, flip(m, 0, 1, 0, &out, &type));
    EXPECT_EQ(-1, flip(m, 2, 1, 0, &out, &type));
    EXPECT_EQ(-1, flip("1 2\n3 4", 1, 1, 0, &out, &type)) << "fewer than three rows";

    // An orientation the context maps to 255 fails the whole import.
    Import im(2, 4, 130);
    // run() fails at the flip after unpacking, so the stage holds code 130's mosaic, 3 1 4 2, and
    // not the raw plane.
    im.p.flipMode = 255;
    RawImportStage stage;
    ASSERT_EQ(0, stage.setup(&im.p));
    stage.setImage(makePlane(kRaw4x2));
    EXPECT_EQ(-1, stage.run());
    ImageHolder left(stage.takeImage());
    EXPECT_EQ(parseGrid("3 1 4 2\n7 5 8 6"), readPlane(left.get())) << "the unpacked mosaic stays with the stage";
}

// --- frame placement -----------------------------------------------------------

Grid indexGrid(std::size_t w, std::size_t h) {
    // Each sample encodes its own position as 100 + 10y + x, so a placed grid shows where every
    // sample came from.
    Grid g(h, std::vector<long long>(w));
    for (std::size_t y = 0; y < h; ++y)
        for (std::size_t x = 0; x < w; ++x) g[y][x] = 100 + 10 * y + x;
    return g;
}

struct Placement {
    std::uint32_t frameW, frameH;
    // area* is the picture area and data* the data area, each given as width, height, left and top
    // in mosaic coordinates.
    std::uint32_t areaW, areaH, areaL, areaT, dataW, dataH, dataL, dataT;
};

// Runs only placeInFrame(); on success the frame-sized result replaces the input, so the image is
// taken from the stage in either case.
Result place(const Grid& mosaic, const Placement& pl, std::uint32_t type, Grid* out, std::uint32_t* typeOut) {
    Import im(2, 4, 129);
    im.frame(pl.frameW, pl.frameH);
    im.p.patternType = type;
    im.p.areaWidth = pl.areaW, im.p.areaHeight = pl.areaH, im.p.areaLeft = pl.areaL, im.p.areaTop = pl.areaT;
    im.p.dataWidth = pl.dataW, im.p.dataHeight = pl.dataH, im.p.dataLeft = pl.dataL, im.p.dataTop = pl.dataT;
    RawImportStage stage;
    EXPECT_EQ(0, stage.setup(&im.p));
    Plane16* input = makePlane(mosaic);
    stage.setImage(input);
    const Result r = stage.placeInFrame();
    ImageHolder image(stage.takeImage());
    if (r != kOk) {
        EXPECT_EQ(input, image.get()) << "a refused placement keeps its input";
    }
    *out = readPlane(image.get());
    *typeOut = stage.params().patternType;
    return r;
}

TEST(RawImportStage, PlacementReplicatesBordersWithTheSamePhase) {
    Grid out;
    std::uint32_t type;
    // An 8 x 4 mosaic centred in a 12 x 8 frame: dx = dy = 2.
    ASSERT_EQ(0, place(indexGrid(8, 4), {12, 8, 8, 4, 0, 0, 8, 4, 0, 0}, 3, &out, &type));
    // Border samples are copied from inside the data with the same row and column parity: frame
    // column 0 holds 102, from data column 2, and frame rows 0 and 1 repeat data rows 0 and 1.
    const char* row0 = "102 103 100 101 102 103 104 105 106 107 104 103\n";
    const char* row1 = "112 113 110 111 112 113 114 115 116 117 114 113\n";
    const char* row2 = "122 123 120 121 122 123 124 125 126 127 124 123\n";
    const char* row3 = "132 133 130 131 132 133 134 135 136 137 134 133\n";
    EXPECT_EQ(parseGrid(std::string(row0) + row1 + row0 + row1 + row2 + row3 + row2 + row3), out);
    EXPECT_EQ(1u, type) << "(3 - 2 - 2 x 0) mod 4";
}

// The picture area is centred in the frame, and the mosaic moves by that position minus the area's
// left and top. In the last case, the 4 x 2 area at (2, 2) is centred at frame (2, 1), so dx = 0
// and dy = -1. Data (1, 1) lands on frame (1, 0), and the odd dy turns type 0 into (0 - 0 - 2) mod
// 4 = 2.
TEST(RawImportStage, PlacementOffsetsAndPatternType) {
    const Grid m = indexGrid(8, 4);
    const struct {
        const char* name;
        Placement pl;
        std::uint32_t typeIn, typeOut;
        const char* expected;  // null: not checked
    } cases[] = {
        {"centred exactly", {8, 4, 8, 4, 0, 0, 8, 4, 0, 0}, 2, 2, nullptr},
        {"picture area off centre, odd dx", {8, 4, 6, 4, 0, 0, 8, 4, 0, 0}, 2, 1,
         "103 100 101 102 103 104 105 106\n"
         "113 110 111 112 113 114 115 116\n"
         "123 120 121 122 123 124 125 126\n"
         "133 130 131 132 133 134 135 136"},
        {"odd dy", {8, 6, 8, 4, 0, 0, 8, 4, 0, 0}, 0, 2,
         "110 111 112 113 114 115 116 117\n"
         "100 101 102 103 104 105 106 107\n"
         "110 111 112 113 114 115 116 117\n"
         "120 121 122 123 124 125 126 127\n"
         "130 131 132 133 134 135 136 137\n"
         "120 121 122 123 124 125 126 127"},
        {"frame smaller than the data: negative offsets, clipped", {4, 2, 8, 4, 0, 0, 8, 4, 0, 0}, 1, 1,
         "112 113 114 115\n"
         "122 123 124 125"},
        {"data area inside the mosaic, odd dy", {8, 4, 4, 2, 2, 2, 6, 3, 1, 1}, 0, 2,
         "114 111 112 113 114 115 116 113\n"
         "124 121 122 123 124 125 126 123\n"
         "134 131 132 133 134 135 136 133\n"
         "124 121 122 123 124 125 126 123"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Grid out;
        std::uint32_t type;
        ASSERT_EQ(0, place(m, c.pl, c.typeIn, &out, &type));
        EXPECT_EQ(c.typeOut, type);
        // A null expectation means the mosaic must come out unchanged.
        EXPECT_EQ(c.expected ? parseGrid(c.expected) : m, out);
    }
}

TEST(RawImportStage, PlacementOfSmallAreasStaysInsideTheFrame) {
    // A 2 x 2 data area placed in a 6 x 4 frame: the four-column and two-row
    // replication has too few copied samples and must reuse the copied ones.
    Grid out;
    std::uint32_t type;
    // The 2 x 2 area at (3, 1) is centred at frame (2, 1). So dx = -1 turns type 0 into 1, and
    // frame rows 1 and 2 hold 113 114 and 123 124 at columns 2 and 3.
    ASSERT_EQ(0, place(indexGrid(8, 4), {6, 4, 2, 2, 3, 1, 2, 2, 3, 1}, 0, &out, &type));
    ASSERT_EQ(4u, out.size());
    ASSERT_EQ(6u, out[0].size());
    EXPECT_EQ(parseGrid("123 124 123 124 123 124\n"
                        "113 114 113 114 113 114\n"
                        "123 124 123 124 123 124\n"
                        "113 114 113 114 113 114"),
              out);
    EXPECT_EQ(1u, type);
    // A single copied sample fills the whole frame.
    ASSERT_EQ(0, place(indexGrid(8, 4), {3, 3, 1, 1, 5, 2, 1, 1, 5, 2}, 0, &out, &type));
    EXPECT_EQ(testkit::flatGrid(3, 3, 125), out);
}

TEST(RawImportStage, PlacementRefusals) {
    const Grid m = indexGrid(8, 4);
    const Placement cases[] = {
        {8, 4, 8, 4, 0, 0, 8, 4, 1, 0},   // area left of the data
        {8, 4, 8, 4, 0, 0, 8, 4, 0, 1},   // area above the data
        {8, 4, 8, 4, 0, 0, 7, 4, 0, 0},   // area wider than the data
        {8, 4, 8, 4, 0, 0, 8, 3, 0, 0},   // area taller than the data
        {8, 4, 8, 4, 1, 0, 8, 4, 1, 0},   // data beyond the mosaic's width
        {8, 4, 4, 4, 0, 0, 4, 5, 0, 0},   // data beyond the mosaic's height
        {4, 4, 1, 4, 6, 0, 2, 4, 0, 0},   // the data lands wholly left of the frame
        {0, 4, 8, 4, 0, 0, 8, 4, 0, 0},   // no frame
    };
    int i = 0;
    for (const auto& pl : cases) {
        SCOPED_TRACE(i++);
        Grid out;
        std::uint32_t type;
        // Every refusal answers -1 and leaves the mosaic as it was.
        EXPECT_EQ(-1, place(m, pl, 0, &out, &type));
        EXPECT_EQ(m, out);
    }
}

// --- pattern alignment ---------------------------------------------------------

TEST(RawImportStage, AlignmentByPatternType) {
    const char* input =
        "100 101 102 103 104 105\n"
        "110 111 112 113 114 115\n"
        "120 121 122 123 124 125\n"
        "130 131 132 133 134 135";
    const struct {
        std::uint32_t type;
        Result code;
        const char* expected;
    } cases[] = {
        {0, 0, input},
        {1, 0,
         "111 112 113 114 115 112\n"
         "121 122 123 124 125 122\n"
         "131 132 133 134 135 132\n"
         "121 122 123 124 125 122"},
        {2, 0,
         "110 111 112 113 114 115\n"
         "120 121 122 123 124 125\n"
         "130 131 132 133 134 135\n"
         "120 121 122 123 124 125"},
        {3, 0,
         "101 102 103 104 105 102\n"
         "111 112 113 114 115 112\n"
         "121 122 123 124 125 122\n"
         "130 131 132 133 134 135"},
        {4, -1, input},
        {255, -1, input},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.type);
        Import im(3, 8, 129);
        im.p.patternType = c.type;
        RawImportStage stage;
        ASSERT_EQ(0, stage.setup(&im.p));
        ImageHolder image(makePlane(input));
        stage.setImage(image.get());
        EXPECT_EQ(c.code, stage.alignPattern());
        EXPECT_EQ(parseGrid(c.expected), readPlane(image.get()));
        stage.takeImage();
    }
}

TEST(RawImportStage, AlignmentRefusesFramesTooSmall) {
    // Sizes that each type refuses, leaving the mosaic untouched; type 0 accepts even one sample
    // because it moves nothing.
    const struct {
        std::uint32_t type;
        const char* mosaic;
    } cases[] = {{1, "1 2 3 4 5\n6 7 8 9 10"}, {2, "1 2\n3 4"}, {3, "1 2 3 4\n5 6 7 8\n1 1 1 1"}, {1, "1 2 3 4\n5 6 7 8\n1 1 1 1"}};
    for (const auto& c : cases) {
        Import im(2, 4, 129);
        im.p.patternType = c.type;
        RawImportStage stage;
        ASSERT_EQ(0, stage.setup(&im.p));
        ImageHolder image(makePlane(c.mosaic));
        stage.setImage(image.get());
        EXPECT_EQ(-1, stage.alignPattern()) << c.mosaic;
        EXPECT_EQ(parseGrid(c.mosaic), readPlane(image.get()));
        stage.takeImage();
    }
    Import im(2, 4, 129);
    im.p.patternType = 0;
    RawImportStage stage;
    ASSERT_EQ(0, stage.setup(&im.p));
    ImageHolder image(makePlane("1"));
    stage.setImage(image.get());
    EXPECT_EQ(0, stage.alignPattern()) << "type 0 needs nothing";
    stage.takeImage();
}

// --- whole run -----------------------------------------------------------------

const char* kRaw6x8 =
    "1000 1001 1002 1003 1004 1005\n"
    "1010 1011 1012 1013 1014 1015\n"
    "1020 1021 1022 1023 1024 1025\n"
    "1030 1031 1032 1033 1034 1035\n"
    "1040 1041 1042 1043 1044 1045\n"
    "1050 1051 1052 1053 1054 1055\n"
    "1060 1061 1062 1063 1064 1065\n"
    "1070 1071 1072 1073 1074 1075";

// The mosaic of code 129 written out: row k interleaves raw rows 2k and 2k + 1.
Grid interleaved(const Grid& raw, int shift) {
    // shift is the bit-depth scaling, masked to the low 16 bits as in the unpack test.
    Grid m(raw.size() / 2, std::vector<long long>(2 * raw[0].size()));
    for (std::size_t k = 0; k < m.size(); ++k)
        for (std::size_t x = 0; x < raw[0].size(); ++x) {
            m[k][2 * x] = (raw[2 * k][x] << shift) & 0xFFFF;
            m[k][2 * x + 1] = (raw[2 * k + 1][x] << shift) & 0xFFFF;
        }
    return m;
}

// Runs the whole stage on a fresh raw plane and hands the result to the caller.
ImageBuffer* runImport(Import& im, const char* raw, Result* code) {
    RawImportStage stage;
    EXPECT_EQ(0, stage.setup(&im.p));
    stage.setImage(makePlane(raw));
    *code = stage.run();
    EXPECT_EQ(-1, stage.status());
    return stage.takeImage();
}

// Code 129 at 16 bits, with no flip, no shading and a frame equal to the mosaic, makes each step
// an identity, so the run gives the plain interleave.
TEST(RawImportStage, IdentitySettingsGiveTheInterleavedMosaic) {
    Import im(6, 8, 129);
    Result r;
    ImageHolder out(runImport(im, kRaw6x8, &r));
    ASSERT_EQ(0, r);
    EXPECT_EQ(interleaved(parseGrid(kRaw6x8), 0), readPlane(out.get()));
}

TEST(RawImportStage, BlackLevelsAndShadingApplyInTheRun) {
    Import im(6, 8, 129);
    im.p.bits = 14;
    const std::uint16_t levels[4] = {4, 8, 12, 16};
    std::memcpy(im.p.blackLevels, levels, sizeof levels);
    im.p.skipShading = 0;
    im.p.shading.colourMode = 3;  // a flat colour gain of 2 for colour 2 only
    im.p.shading.colour[kConst0] = im.p.shading.colour[kConst1] = 1;
    im.p.shading.colour[kConst2] = 2;
    Result r;
    ImageHolder out(runImport(im, kRaw6x8, &r));
    ASSERT_EQ(0, r) << "the levels and the pattern type reach the black level stage";

    // A worked value for mosaic row 0, column 2: raw sample 1001 << 2 = 4004, index 2 subtracts
    // level 12, and the colour-2 gain doubles the result to (4004 - 12) × 2 = 7984.
    Grid expected = interleaved(parseGrid(kRaw6x8), 2);
    for (std::size_t y = 0; y < expected.size(); ++y)
        for (std::size_t x = 0; x < expected[y].size(); ++x) {
            // Rows alternate between the index sequences 0, 1, 2, 3 and 2, 3, 0, 1 across the
            // columns.
            const int j = (x + 2 * (y % 2)) % 4;
            if (y < 2 && x < 8) expected[y][x] -= levels[j];  // the blocks of two rows by four columns
            if (j == 2) expected[y][x] *= 2;
        }
    EXPECT_EQ(expected, readPlane(out.get()));
}

TEST(RawImportStage, RunAlignsThePatternOfEveryCode) {
    // After the run every mosaic starts in phase 0: for code 131 (type 2) the
    // interleaved mosaic moves up by one row.
    Import im(6, 8, 131);
    Result r;
    ImageHolder out(runImport(im, kRaw6x8, &r));
    ASSERT_EQ(0, r);
    Grid m = interleaved(parseGrid(kRaw6x8), 0);
    // The last row repeats mosaic row 2, as in the type 2 alignment case.
    const Grid expected = {m[1], m[2], m[3], m[2]};
    EXPECT_EQ(expected, readPlane(out.get()));

    // A flipped import of code 130 runs through.
    Import flipped(6, 8, 130);
    // Code 130 gives type 1, which flip mode 1 accepts; the run keeps the 12 x 4 size.
    flipped.p.flipMode = 1;
    ImageHolder f(runImport(flipped, kRaw6x8, &r));
    EXPECT_EQ(0, r);
    EXPECT_EQ(12u, f->width());
    EXPECT_EQ(4u, f->height());
}

TEST(RawImportStage, RunIntoAReducedFrame) {
    // Step 2: the frame is twice the development size (12 x 4 -> 24 x 8).
    Import im(6, 8, 129);
    im.size.width = 12;
    im.size.height = 4;
    im.size.reduceKernel = 1;
    im.size.reduceStep = 2;
    RawImportStage stage;
    ASSERT_EQ(0, stage.setup(&im.p));
    // The frame is the size record times reduceStep: 12 × 2 wide and 4 × 2 high.
    EXPECT_EQ(24u, stage.frameWidth());
    EXPECT_EQ(8u, stage.frameHeight());
    stage.setImage(makePlane(kRaw6x8));
    ASSERT_EQ(0, stage.run());
    ImageHolder out(stage.takeImage());
    EXPECT_EQ(24u, out->width());
    EXPECT_EQ(8u, out->height());
    // dx = 12 - 6 = 6 (pattern type 0 - 6 = 2 mod 4, then aligned up a row),
    // dy = 4 - 2 = 2: the mosaic's row 1 lands on frame row 3 and then moves up to row 2.
    const Grid m = interleaved(parseGrid(kRaw6x8), 0);
    const Grid o = readPlane(out.get());
    for (std::size_t x = 0; x < 12; ++x) EXPECT_EQ(m[1][x], o[2][6 + x]) << x;
}

}  // namespace
