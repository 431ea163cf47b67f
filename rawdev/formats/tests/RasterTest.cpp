/*
 * Unit tests pin down how RgbRaster and YccImage allocate, attach, copy and resample pixel memory,
 * and which numeric status each misuse returns. RgbRaster cases cover stride per layout, borrowed
 * blocks and argument checks. YccImage cases cover plane placement in one block, sampling factors,
 * coefficients, strip copying with padding and chroma resampling. Expected bytes are traced by
 * hand from small images, so a wrong offset or rounding shows as one mismatched value.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <vector>

#include "RgbRaster.h"
#include "YccImage.h"

namespace {

using namespace rawdev;

// For width 5, layout 0 gives a 15-byte stride, layout 1 gives 16 and layout 2 gives 24; free() on
// an owned block returns 0 and clears data.
TEST(RgbRaster, StrideFollowsTheLayout) {
    struct Case {
        std::int32_t layout, stride;
    } cases[] = {{0, 15}, {1, 16}, {2, 24}};
    for (const Case& c : cases) {
        RgbRaster r;
        ASSERT_EQ(0, r.allocate(5, 2, c.layout));
        EXPECT_EQ(c.stride, r.stride) << "layout " << c.layout;
        EXPECT_EQ(0, r.borrowed);
        EXPECT_NE(nullptr, r.data);
        EXPECT_EQ(0, r.free());
        EXPECT_EQ(nullptr, r.data);
    }
}

// 1000 marks a zero or negative size, 1001 an unknown layout and 1002 a block too large to
// allocate; none of them leaves data set.
TEST(RgbRaster, RefusesBadSizesAndLayouts) {
    RgbRaster r;
    EXPECT_EQ(1000, r.allocate(0, 2, 0));
    EXPECT_EQ(1000, r.allocate(2, -1, 0));
    EXPECT_EQ(1001, r.allocate(2, 2, 3));
    EXPECT_EQ(nullptr, r.data);
    // A block that cannot be addressed as one piece.
    EXPECT_EQ(1002, r.allocate(0x40000000, 4, 2));
    EXPECT_EQ(nullptr, r.data);
}

// Once a block is attached, allocate and a second attach both return 1001, and free() returns 1
// while leaving the pointer and the caller's bytes untouched.
TEST(RgbRaster, BorrowedBlockStaysTheCallers) {
    std::vector<std::uint8_t> block(60, 0x5A);
    RgbRaster r;
    ASSERT_EQ(0, r.attach(block.data(), 5, 4, 0));
    EXPECT_EQ(1, r.borrowed);
    EXPECT_EQ(15, r.stride);
    EXPECT_EQ(1001, r.allocate(4, 4, 0));
    EXPECT_EQ(block.data(), r.data);
    EXPECT_EQ(1001, r.attach(block.data(), 5, 4, 0)) << "data already set";
    EXPECT_EQ(1, r.free());
    EXPECT_EQ(block.data(), r.data);
    EXPECT_EQ(0x5A, block[59]);
}

TEST(RgbRaster, AttachChecksArguments) {
    std::uint8_t block[64];
    RgbRaster r;
    EXPECT_EQ(1000, r.attach(block, 0, 4, 0));
    EXPECT_EQ(1001, r.attach(block, 4, 4, 7));
    EXPECT_EQ(nullptr, r.data);
}

// With layout 2 the stride 0x14020 is stored as 0x20; with layout 0 setStride leaves the stride at
// 12 for width 4.
TEST(RgbRaster, SetStrideOnlyForFourBytePixels) {
    RgbRaster r;
    ASSERT_EQ(0, r.allocate(4, 2, 2));
    r.setStride(0x14020);
    EXPECT_EQ(0x20, r.stride);
    RgbRaster p;
    ASSERT_EQ(0, p.allocate(4, 2, 0));
    p.setStride(100);
    EXPECT_EQ(12, p.stride);
}

// Width must divide by hFactor and height by vFactor, else 1000. For 10 x 8 at 2 x 1, cb sits 80
// bytes after luma and cr 5 * 8 = 40 after cb; at 2 x 2 that gap is 20. Zero factors become 1, and
// a factor of 3 fails with 1003.
TEST(YccImage, AllocateChecksFactorsAndSizes) {
    YccImage a(2, 1);
    EXPECT_EQ(1000, a.allocate(9, 8));
    ASSERT_EQ(0, a.allocate(10, 8));
    EXPECT_EQ(5, a.chromaWidth);
    EXPECT_EQ(a.luma + 80, a.cb);
    EXPECT_EQ(a.cb + 40, a.cr);

    YccImage b(2, 2);
    ASSERT_EQ(0, b.allocate(10, 8));
    EXPECT_EQ(b.luma + 80, b.cb);
    EXPECT_EQ(b.cb + 20, b.cr);
    EXPECT_EQ(1000, b.allocate(10, 7));

    YccImage zero(0, 0);
    EXPECT_EQ(1, zero.hFactor);
    EXPECT_EQ(1, zero.vFactor);
    EXPECT_EQ(2, zero.siting);

    YccImage bad(3, 1);
    EXPECT_EQ(1003, bad.allocate(9, 9));
    EXPECT_FALSE(bad.hasPlanes());
}

// The second denominator is 0, so the call returns 1004 and the second and third coefficients keep
// their earlier values.
TEST(YccImage, SetCoefficientsStopsAtAZeroDenominator) {
    YccImage im(2, 1);
    const Rational c[3] = {{2, 10}, {587, 0}, {3, 10}};
    EXPECT_EQ(1004, im.setCoefficients(c));
    EXPECT_EQ(2u, im.coefficients[0].numerator);
    EXPECT_EQ(587u, im.coefficients[1].numerator);
    EXPECT_EQ(1000u, im.coefficients[1].denominator);
    EXPECT_EQ(114u, im.coefficients[2].numerator);
}

// A 2 x 1 image whose luma is (row * 7 + column) and whose chroma holds its
// own position, so that copies can be traced.
std::unique_ptr<YccImage> tracedImage(std::int32_t w, std::int32_t h) {
    auto im = std::make_unique<YccImage>(2, 1);
    EXPECT_EQ(0, im->allocate(w, h));
    for (std::int32_t y = 0; y < h; ++y)
        for (std::int32_t x = 0; x < w; ++x) im->luma[y * w + x] = static_cast<std::uint8_t>(y * 7 + x);
    for (std::int32_t y = 0; y < h; ++y)
        for (std::int32_t x = 0; x < im->chromaWidth; ++x) {
            im->cb[y * im->chromaWidth + x] = static_cast<std::uint8_t>(y);
            im->cr[y * im->chromaWidth + x] = static_cast<std::uint8_t>(x);
        }
    return im;
}

// Source rows 16 to 19 land in strip rows 0 to 3, e.g. column 3 of row 1 is 17 * 7 + 3 = 122; the
// rest is padded with 0xA5 in luma and 0x80 in chroma.
TEST(YccImage, CopyStripCopiesAndPads) {
    auto src = tracedImage(100, 20);
    YccImage strip(2, 1);
    ASSERT_EQ(0, strip.allocate(128, 16));
    ASSERT_EQ(0, strip.copyStrip(src.get(), 16));
    for (std::int32_t y = 0; y < 16; ++y) {
        for (std::int32_t x = 0; x < 128; ++x) {
            const std::uint8_t expected = (y < 4 && x < 100) ? static_cast<std::uint8_t>((16 + y) * 7 + x) : 0xA5;
            ASSERT_EQ(expected, strip.luma[y * 128 + x]) << x << "," << y;
        }
        for (std::int32_t x = 0; x < 64; ++x) {
            const bool copied = y < 4 && x < 50;
            ASSERT_EQ(copied ? 16 + y : 0x80, strip.cb[y * 64 + x]) << x << "," << y;
            ASSERT_EQ(copied ? x : 0x80, strip.cr[y * 64 + x]) << x << "," << y;
        }
    }
}

// A wider source (130 over 128) or a null one returns 0 and copies nothing; other sampling factors
// give 1003.
TEST(YccImage, CopyStripIgnoresWiderOrMissingSources) {
    auto wide = tracedImage(130, 4);
    YccImage strip(2, 1);
    ASSERT_EQ(0, strip.allocate(128, 8));
    std::memset(strip.luma, 1, 128 * 8);
    EXPECT_EQ(0, strip.copyStrip(wide.get(), 0));
    EXPECT_EQ(0, strip.copyStrip(nullptr, 0));
    EXPECT_EQ(1, strip.luma[0]);
    YccImage other(2, 2);
    ASSERT_EQ(0, other.allocate(8, 8));
    EXPECT_EQ(1003, strip.copyStrip(&other, 0)) << "another sampling would be read past its rows";
}

// The source's 2 x 2 chroma fills the top-left of the 4 x 4 chroma plane, the rest stays 0x80, and
// luma row 4 is padding.
TEST(YccImage, CopyStripTwoByTwoCells) {
    YccImage src(2, 2);
    ASSERT_EQ(0, src.allocate(4, 4));
    std::memset(src.luma, 9, 16);
    const std::uint8_t cb[4] = {1, 2, 3, 4};
    std::memcpy(src.cb, cb, 4);
    std::memcpy(src.cr, cb, 4);
    YccImage strip(2, 2);
    ASSERT_EQ(0, strip.allocate(8, 8));
    ASSERT_EQ(0, strip.copyStrip(&src, 0));
    const std::uint8_t expected[16] = {1, 2, 0x80, 0x80, 3, 4, 0x80, 0x80,
                                       0x80, 0x80, 0x80, 0x80, 0x80, 0x80, 0x80, 0x80};
    EXPECT_EQ(0, std::memcmp(expected, strip.cb, 16));
    EXPECT_EQ(9, strip.luma[3 * 8 + 3]);
    EXPECT_EQ(0xA5, strip.luma[4 * 8]);
}

// Past the first column, each chroma value weights its two neighbours 1 : 3, e.g. (10 + 3 * 30) /
// 4 = 25 and (0 + 3 * 255) / 4 = 191 truncated.
TEST(YccImage, ResampleToCositedTwoByOne) {
    YccImage src(2, 2);
    ASSERT_EQ(0, src.allocate(6, 4));
    for (int i = 0; i < 24; ++i) src.luma[i] = static_cast<std::uint8_t>(i);
    const std::uint8_t cb[6] = {10, 30, 50, 100, 0, 255};
    std::memcpy(src.cb, cb, 6);
    std::memcpy(src.cr, cb, 6);
    std::unique_ptr<YccImage> out(src.resampleChroma(2, 1));
    ASSERT_TRUE(out);
    EXPECT_EQ(2, out->hFactor);
    EXPECT_EQ(1, out->vFactor);
    EXPECT_EQ(2, out->siting);
    EXPECT_EQ(6, out->width);
    EXPECT_EQ(4, out->height);
    EXPECT_EQ(0, std::memcmp(src.luma, out->luma, 24));
    // Row 0 and 1 from chroma row 0, rows 2 and 3 from chroma row 1.
    const std::uint8_t expected[12] = {10, 25, 45, 10, 25, 45, 100, 25, 191, 100, 25, 191};
    EXPECT_EQ(0, std::memcmp(expected, out->cb, 12));
    EXPECT_EQ(nullptr, src.resampleChroma(2, 2)) << "a 2 x 2 image is no source for 2 x 2";
}

// Row pairs are averaged with truncation, (10 + 31) / 2 = 20; the odd height 3 is padded to 4 by
// repeating the last row.
TEST(YccImage, ResampleToCentredTwoByTwo) {
    YccImage src(2, 1);
    ASSERT_EQ(0, src.allocate(4, 3));
    for (int i = 0; i < 12; ++i) src.luma[i] = static_cast<std::uint8_t>(i);
    const std::uint8_t cb[6] = {10, 20, 31, 40, 77, 88};
    std::memcpy(src.cb, cb, 6);
    std::memcpy(src.cr, cb, 6);
    std::unique_ptr<YccImage> out(src.resampleChroma(2, 2));
    ASSERT_TRUE(out);
    EXPECT_EQ(1, out->siting);
    EXPECT_EQ(4, out->height);
    EXPECT_EQ(0, std::memcmp(src.luma, out->luma, 12));
    EXPECT_EQ(8, out->luma[12]) << "the added row repeats the last one";
    const std::uint8_t expected[4] = {20, 30, 77, 88};
    EXPECT_EQ(0, std::memcmp(expected, out->cb, 4));
}

}  // namespace
