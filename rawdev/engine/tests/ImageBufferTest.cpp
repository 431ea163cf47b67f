#include <gtest/gtest.h>

#include <cstdint>

#include "ImageBuffer.h"
#include "ProcessNode.h"
#include "ProgressMeter.h"
#include "RowMemory.h"
#include "RowThreads.h"

namespace {

using namespace rawdev;

TEST(ImageBuffer, KindsAtConstruction) {
    EXPECT_EQ(1, Plane16().kind());
    EXPECT_EQ(7, Rgb16().kind());
    EXPECT_EQ(5, Plane32().kind());
    EXPECT_EQ(4, ScratchPlane16().kind());
    EXPECT_EQ(4, WorkPlane16().kind());
}

TEST(ImageBuffer, ZeroSizeIsRefusedButKindIsStored) {
    Plane16 p;
    ASSERT_EQ(0, p.create(4, 3));
    void* rows = p.rows();
    EXPECT_EQ(-1, p.create(0, 10));
    EXPECT_EQ(rows, p.rows());
    EXPECT_EQ(4u, p.width());
    EXPECT_EQ(-1, p.create(0, 10, 4));
    EXPECT_EQ(4, p.kind());
    EXPECT_EQ(rows, p.rows());
    ASSERT_EQ(0, p.create(2, 2));
    EXPECT_EQ(1, p.kind()) << "a mosaic's allocation restores kind 1";
}

TEST(ImageBuffer, ReleaseKeepsOrClearsSize) {
    Plane16 p;
    ASSERT_EQ(0, p.create(5, 6));
    p.row(5)[4] = 7;
    p.release();
    EXPECT_EQ(nullptr, p.rows());
    EXPECT_EQ(5u, p.width());
    EXPECT_EQ(6u, p.height());

    Rgb16 rgb;
    ASSERT_EQ(0, rgb.create(3, 2, kKindYcc));
    EXPECT_EQ(6, rgb.kind());
    rgb.clear();
    EXPECT_EQ(0, rgb.plane(2)[1][2]);
    rgb.release();
    EXPECT_EQ(0u, rgb.width());
    EXPECT_EQ(0u, rgb.height());
    EXPECT_EQ(nullptr, rgb.rows());
    rgb.release();  // nothing held: no effect
}

TEST(ImageBuffer, ClearZeroesEverySample) {
    Plane32 p;
    ASSERT_EQ(0, p.create(3, 3));
    for (std::uint32_t y = 0; y < 3; ++y)
        for (std::uint32_t x = 0; x < 3; ++x) p.row(y)[x] = 0xDEADBEEF;
    p.clear();
    for (std::uint32_t y = 0; y < 3; ++y)
        for (std::uint32_t x = 0; x < 3; ++x) EXPECT_EQ(0u, p.row(y)[x]);
}

TEST(ImageBuffer, HugeSizeFailsCleanly) {
    Plane16 p;
    EXPECT_EQ(-2, p.create(0x7FFFFFFF, 0x7FFFFFFF));
    EXPECT_EQ(nullptr, p.rows());
    Rgb16 rgb;
    EXPECT_EQ(-2, rgb.create(0x40000000, 16));
    EXPECT_EQ(nullptr, rgb.rows());
}

class ProbeMosaic : public MosaicStage {
public:
    Result acquire() { return acquireInput(); }
};

class ProbeColour : public ColourStage {
public:
    Result acquire() { return acquireInput(); }
};

// Inside a scope a freed row serves the next row of its size class (the size
// rounded up to 256 bytes), not rows of other sizes; planes made and freed in
// turn take the same rows again.
TEST(RowPool, FreedRowsServeRowsOfTheirSizeWhileAScopeIsOpen) {
    {
        RowPoolScope scope;
        void* a = allocateRow(8000);
        ASSERT_NE(nullptr, a);
        static_cast<unsigned char*>(a)[7999] = 1;
        freeRow(a);
        void* b = allocateRow(8100);  // 8192 bytes, as 8000
        EXPECT_EQ(a, b);
        void* c = allocateRow(8300);  // another class
        EXPECT_NE(a, c);
        freeRow(b);
        {
            RowPoolScope inner;
        }
        EXPECT_EQ(a, allocateRow(8192)) << "an inner scope's end keeps the rows";
        freeRow(a);
        freeRow(c);
        freeRow(nullptr);

        Rgb16 first;
        ASSERT_EQ(0, first.create(300, 20));
        const std::uint16_t* row = first.plane(2)[19];
        first.release();
        Rgb16 second;
        ASSERT_EQ(0, second.create(301, 20));
        bool reused = false;
        for (unsigned pl = 0; pl < 3; ++pl)
            for (std::uint32_t y = 0; y < 20; ++y) reused = reused || second.plane(pl)[y] == row;
        EXPECT_TRUE(reused);
    }
    EXPECT_EQ(nullptr, allocateRow(SIZE_MAX - 8));
}

// Pages a freed plane leaves serve planes of other sizes, so that a
// development's stages and the next development take no new memory; the
// library's end gives whole free chunks back.  Rows start on 64 bytes.  The
// planes' fresh pages are faulted in on the row threads, as in a development.
TEST(RowPool, FreedPagesServePlanesOfEverySizeUntilReleased) {
    RowThreadScope threads;
    releaseRowMemory();
    const RowMemoryFigures start = rowMemoryFigures();
    std::size_t pool = 0;
    // Planes of several chunks; each later one takes no more room than the first.
    const std::uint32_t sizes[][2] = {{4000, 1400}, {6000, 930}, {2500, 2200}, {8000, 700}, {4000, 1400}};
    for (const auto& s : sizes) {
        Rgb16 rgb;
        ASSERT_EQ(0, rgb.create(s[0], s[1]));
        for (unsigned pl = 0; pl < 3; ++pl)
            for (std::uint32_t y = 0; y < s[1]; ++y) {
                ASSERT_EQ(0u, reinterpret_cast<std::uintptr_t>(rgb.plane(pl)[y]) % 64);
                rgb.plane(pl)[y][s[0] - 1] = static_cast<std::uint16_t>(y);
            }
        for (unsigned pl = 0; pl < 3; ++pl)
            for (std::uint32_t y = 0; y < s[1]; ++y) ASSERT_EQ(y, rgb.plane(pl)[y][s[0] - 1]) << "rows overlap";
        rgb.release();
        if (pool == 0) pool = rowMemoryFigures().chunkBytes;
        EXPECT_EQ(pool, rowMemoryFigures().chunkBytes) << s[0] << " x " << s[1];
    }
    releaseRowMemory();
    EXPECT_LE(rowMemoryFigures().chunkBytes, start.chunkBytes);
}

#if defined(__SANITIZE_ADDRESS__)
#define ROWS_CHECKED 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define ROWS_CHECKED 1
#endif
#endif

// Under the address sanitizer a pooled row is checked as a heap block is:
// a byte past what was asked for, and a row used after it went back, are
// reported - for rows of a shared piece and rows of their own piece.
TEST(RowPoolDeathTest, OverrunsAndRowsUsedAfterReturnAreReported) {
#if !defined(ROWS_CHECKED)
    GTEST_SKIP() << "needs the address sanitizer";
#else
    for (std::size_t bytes : {std::size_t(100), std::size_t(100000)}) {
        SCOPED_TRACE(bytes);
        EXPECT_DEATH(
            {
                auto* row = static_cast<volatile unsigned char*>(allocateRow(bytes));
                row[bytes - 1] = 1;
                row[bytes] = 1;
            },
            "AddressSanitizer");
        EXPECT_DEATH(
            {
                void* row = allocateRow(bytes);
                freeRow(row);
                static_cast<volatile unsigned char*>(row)[0] = 1;
            },
            "AddressSanitizer");
        void* row = allocateRow(bytes);
        ASSERT_NE(nullptr, row);
        static_cast<volatile unsigned char*>(row)[bytes - 1] = 1;
        freeRow(row);
    }
#endif
}

TEST(ProcessNode, ImageHandling) {
    ProbeMosaic node;
    EXPECT_EQ(-1, node.run());
    EXPECT_EQ(0, node.status());
    auto* p = new Plane16;
    ASSERT_EQ(0, p->create(8, 4));
    node.setImage(p);
    EXPECT_EQ(8u, node.width());
    EXPECT_EQ(0, node.acquire());
    EXPECT_EQ(p, node.takeImage());
    EXPECT_EQ(8u, node.width()) << "taking the image keeps the size";
    EXPECT_EQ(-8, node.acquire());
    node.setImage(nullptr);
    EXPECT_EQ(0u, node.width());
    EXPECT_EQ(0u, node.height());

    node.setImage(p);
    node.releaseImage();  // frees p
    EXPECT_EQ(nullptr, node.image());
    EXPECT_EQ(-1, node.status());

    ProbeMosaic empty;
    empty.releaseImage();
    EXPECT_EQ(-1, empty.status());
    EXPECT_EQ(0u, empty.width());
}

TEST(ProcessNode, AcquireChecksKindAndRows) {
    ProbeMosaic mosaic;
    ProbeColour colour;
    Rgb16 rgb;
    ASSERT_EQ(0, rgb.create(2, 2));
    Plane16 plane;
    ASSERT_EQ(0, plane.create(2, 2));
    WorkPlane16 work;
    ASSERT_EQ(0, work.create(2, 2));

    mosaic.setImage(&rgb);
    EXPECT_EQ(-8, mosaic.acquire());
    mosaic.setImage(&work);
    EXPECT_EQ(-8, mosaic.acquire());
    colour.setImage(&plane);
    EXPECT_EQ(-8, colour.acquire());
    colour.setImage(&rgb);
    EXPECT_EQ(0, colour.acquire());
    rgb.setKind(kKindYcc);
    EXPECT_EQ(0, colour.acquire());

    plane.release();  // size kept, no rows
    mosaic.setImage(&plane);
    EXPECT_EQ(-1, mosaic.acquire());
    mosaic.setImage(nullptr);
    colour.setImage(nullptr);
}

std::int16_t g_answer;
std::int16_t __cdecl answer(std::int32_t) { return g_answer; }

TEST(ProcessNode, ProgressStepTurnsCancelIntoCode) {
    ProbeMosaic node;
    EXPECT_EQ(0, node.progressStep()) << "no meter";
    const std::uint16_t table[] = {3, 10, 20, 30};
    ProgressMeter meter;
    meter.setCallback(answer);
    meter.setStepTable(table);
    node.setProgress(&meter);
    g_answer = 0;
    EXPECT_EQ(0, node.progressStep());
    g_answer = -1;
    EXPECT_EQ(-11, node.progressStep());
    // Inside the stages any other non-zero answer stops as it is (the
    // converters' stop, 0xFFF5, is -11 itself).
    const std::uint16_t longer[] = {5, 10, 20, 30, 40, 50};
    meter.setStepTable(longer);
    g_answer = -11;
    EXPECT_EQ(-11, node.progressStep());
    g_answer = 5;
    EXPECT_EQ(5, node.progressStep());
    g_answer = 0;
    EXPECT_EQ(0, node.progressStep());
    // The exports' and drivers' own steps stop on the cancel answer alone.
    ProgressMeter top;
    top.setCallback(answer);
    top.setStepTable(longer);
    for (std::int16_t a : {std::int16_t(-11), std::int16_t(5), std::int16_t(0)}) {
        g_answer = a;
        EXPECT_EQ(0, topLevelStep(&top)) << a;
    }
    g_answer = -1;
    EXPECT_EQ(-11, topLevelStep(&top));
    EXPECT_EQ(0, topLevelStep(nullptr));
}

}  // namespace
