// Rationals, RGB rasters and YCbCr images.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "codec/Rational.h"
#include "codec/RgbRaster.h"
#include "codec/YccImage.h"

using namespace codec;

namespace {

TEST(CodecRational, FixedPointEqualityAndReduction) {
    // Each rational is paired with the 16.16 fixed-point value toFixed16 must return, rounded to
    // nearest: 299/1000 × 65536 = 19595.26 gives 19595, and 587/1000 gives 38469.63 and so 38470.
    // A zero denominator, as in 1/0, must give 0.
    const struct {
        Rational r;
        std::int32_t fixed;
    } fixed[] = {{{299, 1000}, 19595}, {{587, 1000}, 38470}, {{114, 1000}, 7471}, {{1, 0}, 0}, {{1, 2}, 32768}};
    for (const auto& c : fixed)
        EXPECT_EQ(c.r.toFixed16(), c.fixed) << c.r.numerator << "/" << c.r.denominator;

    // equals compares values, not stored parts: 598/2000 matches 299/1000 and 1/3 matches 2/6. Two
    // zero numerators over different denominators must count as unequal, and parts of 4000000000,
    // near the 32-bit limit, must still compare equal to 1/1.
    const struct {
        Rational a, b;
        bool equal;
    } pairs[] = {{{598, 2000}, {299, 1000}, true}, {{1, 3}, {2, 6}, true}, {{1, 3}, {1, 4}, false},
                 {{0, 5}, {0, 7}, false},          {{4000000000u, 4000000000u}, {1, 1}, true}};
    for (const auto& c : pairs) EXPECT_EQ(c.a.equals(c.b), c.equal) << c.a.numerator << "/" << c.a.denominator;

    // reduce leaves a zero numerator's denominator alone: 0/5 stays 0/5 and does not become 0/1.
    Rational zero{0, 5};
    zero.reduce();
    EXPECT_EQ(zero.numerator, 0u);
    EXPECT_EQ(zero.denominator, 5u);
    // A divisor found quickly however far apart the parts are.
    Rational tiny{1, 4000000000u};
    tiny.reduce();
    // 1 and 4000000000 share no divisor above 1, so the pair is unchanged.
    EXPECT_EQ(tiny.denominator, 4000000000u);
    // The common divisor here is 2000000000, so 4000000000/2000000000 becomes 2/1.
    Rational big{4000000000u, 2000000000u};
    big.reduce();
    EXPECT_EQ(big.numerator, 2u);
    EXPECT_EQ(big.denominator, 1u);
}

TEST(CodecRgbRaster, StrideAndStatesFollowAllocateAttachAndReset) {
    // For a width of 5 each layout gives its own stride: layout 0 packs three bytes a pixel into
    // 15, layout 1 gives 16 and layout 2 gives 24. A raster from allocate owns its block, so
    // external() is false.
    const struct {
        std::int32_t layout, stride;
    } strides[] = {{0, 15}, {1, 16}, {2, 24}};
    for (const auto& c : strides) {
        RgbRaster r;
        ASSERT_EQ(r.allocate(5, 2, c.layout), kOk);
        EXPECT_EQ(r.stride, c.stride) << "layout " << c.layout;
        EXPECT_EQ(r.width, 5);
        EXPECT_EQ(r.height, 2);
        EXPECT_FALSE(r.external());
    }

    // Refusals by kind: a zero or negative side gives kBadArgument, and a layout other than 0 to 2
    // gives kBadState. Sizes whose block cannot be had give kNoMemory, such as 65536 × 65536
    // pixels in layout 0. Every refusal leaves data null.
    const struct {
        std::int32_t w, h, layout;
        CodecStatus status;
    } refused[] = {{0, 2, 0, kBadArgument}, {2, -1, 0, kBadArgument}, {2, 2, 3, kBadState},
                   {2, 2, -1, kBadState},   {0x10000, 0x10000, 0, kNoMemory}, {0x40000000, 4, 2, kNoMemory}};
    for (const auto& c : refused) {
        RgbRaster r;
        EXPECT_EQ(r.allocate(c.w, c.h, c.layout), c.status) << c.w << "x" << c.h << " layout " << c.layout;
        EXPECT_EQ(r.data, nullptr);
    }

    // Sixty bytes are exactly 5 × 4 pixels of 3 bytes in layout 0. A zero width is a bad argument
    // and layout 9 a bad state. Once a block is attached, allocate and a second attach are both
    // refused.
    std::vector<std::uint8_t> block(60, 0x5A);
    RgbRaster r;
    EXPECT_EQ(r.attach(block.data(), 0, 4, 0), kBadArgument);
    EXPECT_EQ(r.attach(block.data(), 5, 4, 9), kBadState);
    ASSERT_EQ(r.attach(block.data(), 5, 4, 0), kOk);
    EXPECT_TRUE(r.external());
    EXPECT_EQ(r.stride, 15);
    EXPECT_EQ(r.allocate(4, 4, 0), kBadState);
    EXPECT_EQ(r.attach(block.data(), 5, 4, 0), kBadState);
    // free does not release a caller's block, so data still points at it. Only reset drops the
    // pointer and the sizes, and the caller's bytes, checked at the last one, stay untouched.
    r.free();
    EXPECT_EQ(r.data, block.data());
    r.reset();
    EXPECT_EQ(r.data, nullptr);
    EXPECT_FALSE(r.external());
    EXPECT_EQ(r.width, 0);
    EXPECT_EQ(r.stride, 0);
    EXPECT_EQ(block[59], 0x5A);
    // After reset the raster may hold a block of its own again.
    ASSERT_EQ(r.allocate(2, 2, 1), kOk);
    EXPECT_FALSE(r.external());
    r.free();
    EXPECT_EQ(r.data, nullptr);
}

TEST(CodecRgbRaster, PaddingAndStrideStayInsideTheBlock) {
    RgbRaster r;
    // With no block there is no padding to clear.
    EXPECT_EQ(r.clearPadding(), kBadState);
    ASSERT_EQ(r.allocate(5, 2, 2), kOk);  // 20 pixel bytes, stride 24
    // Fills both rows of 24 bytes, padding included, so the check can see clearPadding zero just
    // bytes 20 to 23 of each row.
    std::memset(r.data, 0xEE, 48);
    ASSERT_EQ(r.clearPadding(), kOk);
    for (int y = 0; y < 2; ++y)
        for (int x = 0; x < 24; ++x) EXPECT_EQ(r.data[y * 24 + x], x < 20 ? 0xEE : 0) << y << "," << x;

    EXPECT_EQ(r.setStride(20), kOk);
    EXPECT_EQ(r.stride, 20);
    // 0x4000 + 24 is 16408; keeping its low 14 bits leaves 24.
    EXPECT_EQ(r.setStride(0x4000 + 24), kOk);  // the low 14 bits
    EXPECT_EQ(r.stride, 24);
    EXPECT_EQ(r.setStride(16), kBadArgument);  // below the row's pixels
    // Two rows 32 bytes apart reach 64 bytes, more than the 2 × 24 = 48 allocated above; like the
    // refusal before it, this keeps the stride at 24.
    EXPECT_EQ(r.setStride(32), kBadArgument);  // beyond the own block's rows
    EXPECT_EQ(r.stride, 24);

    // A caller's block of 128 bytes holds two rows 64 apart, and setStride accepts 64 here though
    // the raster with its own block refused 32.
    std::vector<std::uint8_t> wide(2 * 64);
    RgbRaster a;
    ASSERT_EQ(a.attach(wide.data(), 5, 2, 2), kOk);
    EXPECT_EQ(a.setStride(64), kOk);  // a caller's block: the caller knows its rows
    EXPECT_EQ(a.stride, 64);

    // Packed layout 0 has no padding, so clearPadding gives kBadState, and setStride(100) reports
    // kOk yet leaves the stride at 4 × 3 = 12.
    RgbRaster packed;
    ASSERT_EQ(packed.allocate(4, 2, 0), kOk);
    EXPECT_EQ(packed.clearPadding(), kBadState);
    EXPECT_EQ(packed.setStride(100), kOk);
    EXPECT_EQ(packed.stride, 12);
}

// A binary PPM (P6, maxval 255) as a layout-0 raster.
bool readPpm(const std::string& path, RgbRaster& out) {
    std::ifstream in(path, std::ios::binary);
    std::string magic;
    int w = 0, h = 0, maxval = 0;
    // The header's four fields are read as whitespace-separated text; any other magic, a maxval
    // other than 255 or a failed parse gives false.
    if (!(in >> magic >> w >> h >> maxval) || magic != "P6" || maxval != 255) return false;
    // Skips the single whitespace byte after maxval, where the binary pixels begin; without it
    // every byte read would sit one place late.
    in.get();
    // Layout 0 has no padding, so one read of 3 × w × h bytes fills every row; a short file makes
    // the read and the result fail.
    if (out.allocate(w, h, 0) != kOk) return false;
    return bool(in.read(reinterpret_cast<char*>(out.data), std::streamsize(3) * w * h));
}

std::string picturesDir() {
    // An unset or empty QVR_CODEC_PICTURES falls back to the relative fixtures directory; the
    // trailing slash lets callers append bare file names.
    const char* v = std::getenv("QVR_CODEC_PICTURES");
    return std::string(v && *v ? v : "../fixtures/codec") + "/";
}

void expectSamePixels(const RgbRaster& a, const RgbRaster& b) {
    ASSERT_EQ(a.width, b.width);
    ASSERT_EQ(a.height, b.height);
    // Rows are compared at each raster's own stride and only over their 3 × width pixel bytes, so
    // rasters with different padding still match.
    for (std::int32_t y = 0; y < a.height; ++y)
        EXPECT_EQ(0, std::memcmp(a.data + y * a.stride, b.data + y * b.stride, 3 * std::size_t(a.width))) << "row " << y;
}

TEST(CodecRgbRaster, QuarterTurnsMatchImageMagick) {
    RgbRaster picture;
    // A missing picture skips the test unless QVR_CODEC_FIXTURES_REQUIRED is set, in which case it
    // fails.
    if (!readPpm(picturesDir() + "picture.ppm", picture)) {
        if (std::getenv("QVR_CODEC_FIXTURES_REQUIRED")) FAIL() << "no pictures in " << picturesDir();
        GTEST_SKIP() << "no pictures in " << picturesDir();
    }
    ASSERT_EQ(picture.width, 7);
    ASSERT_EQ(picture.height, 5);
    // Code 0 must give the same pixels back. Codes 1 to 3 are checked against rotate_90,
    // rotate_180 and rotate_270, and every turned raster comes out in layout 0.
    RgbRasterPtr same = picture.rotated(0);
    ASSERT_TRUE(same);
    expectSamePixels(*same, picture);
    for (int code = 1; code <= 3; ++code) {
        SCOPED_TRACE(code);
        RgbRaster expected;
        ASSERT_TRUE(readPpm(picturesDir() + "rotate_" + std::to_string(90 * code) + ".ppm", expected));
        RgbRasterPtr turned = picture.rotated(code);
        ASSERT_TRUE(turned);
        EXPECT_EQ(turned->layout, 0);
        expectSamePixels(*turned, expected);
    }
    // Codes outside 0 to 3, and a raster with no pixels, give no raster.
    EXPECT_FALSE(picture.rotated(4));
    EXPECT_FALSE(picture.rotated(-1));
    EXPECT_FALSE(RgbRaster().rotated(0));
}

TEST(CodecRgbRaster, RotationReadsRowsAtTheirStride) {
    // A 3 x 2 picture in layout 1 (stride 12): pixel (x, y) holds x, y, 7.
    RgbRaster r;
    ASSERT_EQ(r.allocate(3, 2, 1), kOk);
    for (int y = 0; y < 2; ++y)
        for (int x = 0; x < 3; ++x) {
            std::uint8_t* p = r.data + y * r.stride + 3 * x;
            p[0] = std::uint8_t(x), p[1] = std::uint8_t(y), p[2] = 7;
        }
    // Code 1 takes source (x, y) to (height − 1 − y, x) in a 2 × 3 result: (0, 0) goes to (1, 0),
    // byte 3, and (2, 1) to (0, 2), byte 2 × 6 = 12. The result is packed with stride 2 × 3 = 6,
    // though the source rows are 12 apart.
    RgbRasterPtr t = r.rotated(1);
    ASSERT_TRUE(t);
    ASSERT_EQ(t->width, 2);
    ASSERT_EQ(t->height, 3);
    EXPECT_EQ(t->stride, 6);
    // Source (0, 0) lands at (1, 0); source (2, 1) at (0, 2).
    EXPECT_EQ(0, std::memcmp(t->data + 3, "\x00\x00\x07", 3));
    EXPECT_EQ(0, std::memcmp(t->data + 2 * 6, "\x02\x01\x07", 3));
}

TEST(CodecRgbRaster, SubsampledTakesEveryStepthPixel) {
    RgbRaster r;
    ASSERT_EQ(r.allocate(7, 5, 0), kOk);
    for (int y = 0; y < 5; ++y)
        for (int x = 0; x < 7; ++x) {
            std::uint8_t* p = r.data + y * r.stride + 3 * x;
            // The first byte holds x and the second y, so each kept pixel shows which source pixel
            // it came from.
            p[0] = std::uint8_t(x), p[1] = std::uint8_t(y), p[2] = std::uint8_t(x + 10 * y);
        }
    const struct {
        int step, w, h;
    } cases[] = {{1, 7, 5}, {2, 4, 3}, {3, 3, 2}, {5, 2, 1}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.step);
        RgbRasterPtr s = r.subsampled(c.step);
        ASSERT_TRUE(s);
        ASSERT_EQ(s->width, c.w);
        ASSERT_EQ(s->height, c.h);
        for (int j = 0; j < c.h; ++j)
            for (int i = 0; i < c.w; ++i) {
                const std::uint8_t* p = s->data + j * s->stride + 3 * i;
                EXPECT_EQ(p[0], i * c.step);
                EXPECT_EQ(p[1], j * c.step);
            }
    }
    // Step 0 is refused, and so is step 6, which exceeds the height of 5 though not the width of
    // 7; a raster with no pixels gives nothing.
    EXPECT_FALSE(r.subsampled(0));
    EXPECT_FALSE(r.subsampled(6));  // beyond the height
    EXPECT_FALSE(RgbRaster().subsampled(1));
}

TEST(CodecYccImage, AllocateCodes) {
    // Width must be a multiple of the horizontal factor and height of the vertical one, so 7 with
    // 2 and 3 with 2 are bad arguments. Factor 3 on either axis is unsupported and a zero width is
    // refused. Factors 0 × 0 are accepted, and 65536 × 32768 gives kNoMemory.
    const struct {
        std::uint16_t h, v;
        std::int32_t w, ht;
        CodecStatus status;
    } cases[] = {
        {2, 1, 7, 4, kBadArgument}, {2, 2, 8, 3, kBadArgument}, {3, 1, 6, 4, kUnsupported},
        {1, 3, 6, 6, kUnsupported}, {1, 1, 0, 4, kBadArgument}, {2, 2, 8, 4, kOk},
        {0, 0, 3, 3, kOk},          {1, 1, 0x10000, 0x8000, kNoMemory},
    };
    for (const auto& c : cases) {
        YccImage y(c.h, c.v);
        EXPECT_EQ(y.allocate(c.w, c.ht), c.status) << c.h << "x" << c.v << " " << c.w << "x" << c.ht;
        // Planes exist exactly when allocate succeeded.
        EXPECT_EQ(y.hasPlanes(), c.status == kOk);
    }
    YccImage y(2, 2);
    // A 2 × 2 image starts with siting 2.
    EXPECT_EQ(y.siting, 2);
    ASSERT_EQ(y.allocate(10, 6), kOk);
    // A 10 × 6 image with 2 × 2 units has 60 luma bytes and chroma planes of 5 × 3 = 15 bytes.
    // They lie in one block: Cb right after luma, Cr right after Cb.
    EXPECT_EQ(y.chromaWidth, 5);
    EXPECT_EQ(y.cb, y.luma + 60);
    EXPECT_EQ(y.cr, y.cb + 15);
    const Rational bad[3] = {{1, 2}, {0, 0}, {3, 4}};
    // The zero denominator in the second entry refuses the set. The test expects the first entry
    // already taken (denominator 2) and the third still holding denominator 1000.
    EXPECT_EQ(y.setCoefficients(bad), kBadCoefficient);
    EXPECT_EQ(y.coefficients[0].denominator, 2u);
    EXPECT_EQ(y.coefficients[2].denominator, 1000u);
    y.free();
    // free drops the planes and nulls the chroma pointers.
    EXPECT_FALSE(y.hasPlanes());
    EXPECT_EQ(y.cb, nullptr);
}

void fillChroma(YccImage& y) {
    // Cb at chroma (r, c) is 10r + c and Cr is 200 − 10r − 3c, so each sample tells its place.
    // Luma byte i holds i × 7, wrapped to a byte.
    const std::int32_t rows = y.chromaHeight();
    for (std::int32_t r = 0; r < rows; ++r)
        for (std::int32_t c = 0; c < y.chromaWidth; ++c) {
            y.cb[r * y.chromaWidth + c] = std::uint8_t(10 * r + c);
            y.cr[r * y.chromaWidth + c] = std::uint8_t(200 - 10 * r - 3 * c);
        }
    for (std::int32_t i = 0; i < y.width * y.height; ++i) y.luma[i] = std::uint8_t(i * 7);
}

TEST(CodecYccImage, To22AveragesRowPairsAndCentres) {
    YccImage src(2, 1);
    ASSERT_EQ(src.allocate(4, 3), kOk);  // an odd height: the last chroma row stands alone
    fillChroma(src);
    // Going to vertical factor 2 rounds the height of 3 up to 4 and sets siting 1. It copies the
    // three luma rows and repeats the last as the fourth, bytes 8 to 11 again.
    YccImagePtr out = src.toVerticalSampling(2);
    ASSERT_TRUE(out);
    EXPECT_EQ(out->hFactor, 2);
    EXPECT_EQ(out->vFactor, 2);
    EXPECT_EQ(out->siting, 1);
    ASSERT_EQ(out->width, 4);
    ASSERT_EQ(out->height, 4);
    EXPECT_EQ(0, std::memcmp(out->luma, src.luma, 12));
    EXPECT_EQ(0, std::memcmp(out->luma + 12, src.luma + 8, 4)) << "the extra row repeats the last";
    // Cb rows of the source: {0, 1}, {10, 11}, {20, 21}; Cr: {200, 197}, {190, 187}, {180, 177}.
    const std::uint8_t cb[] = {5, 6, 20, 21}, cr[] = {195, 192, 180, 177};
    EXPECT_EQ(0, std::memcmp(out->cb, cb, 4));
    EXPECT_EQ(0, std::memcmp(out->cr, cr, 4));
    EXPECT_FALSE(out->to22()) << "a 2 x 2 image is not turned into 2 x 2";
}

TEST(CodecYccImage, To21ShiftsSamplesAndCosites) {
    // 6 × 4 with 2 × 2 units gives two chroma rows of 3. Factor 1 doubles them to four, each
    // source row twice, and keeps siting 2.
    YccImage src(2, 2);
    ASSERT_EQ(src.allocate(6, 4), kOk);
    fillChroma(src);
    YccImagePtr out = src.toVerticalSampling(1);
    ASSERT_TRUE(out);
    EXPECT_EQ(out->vFactor, 1);
    EXPECT_EQ(out->siting, 2);
    ASSERT_EQ(out->chromaHeight(), 4);
    EXPECT_EQ(0, std::memcmp(out->luma, src.luma, 24));
    // Cb rows {0, 1, 2}, {10, 11, 12}: first sample copied, then (s[c-1] + 3 s[c]) / 4.
    const std::uint8_t cb[] = {0, 0, 1, 0, 0, 1, 10, 10, 11, 10, 10, 11};
    // Division truncates: (0 + 3 × 1) / 4 = 0 and (1 + 3 × 2) / 4 = 1, giving {0, 0, 1}; (10 + 33)
    // / 4 = 10 and (11 + 36) / 4 = 11.
    EXPECT_EQ(0, std::memcmp(out->cb, cb, 12));
    // Cr rows {200, 197, 194}, {190, 187, 184}.
    const std::uint8_t cr[] = {200, 197, 194, 200, 197, 194, 190, 187, 184, 190, 187, 184};
    // For Cr, (200 + 591) / 4 = 197.75 truncates to 197 and (197 + 582) / 4 = 194.75 to 194, so
    // the rows come out unchanged.
    EXPECT_EQ(0, std::memcmp(out->cr, cr, 12)) << int(out->cr[1]);
    // An image already at vertical factor 1 is not converted again.
    EXPECT_FALSE(out->to21());
}

TEST(CodecYccImage, PadFromFillsBeyondTheSource) {
    YccImage src(1, 1), strip(1, 1);
    ASSERT_EQ(src.allocate(2, 3), kOk);
    fillChroma(src);
    ASSERT_EQ(strip.allocate(4, 2), kOk);
    // Copying from source row 2 leaves one source row. Columns 2 and 3 and the strip's second row
    // take the padding values the test expects, 165 for luma and 128 for Cb.
    ASSERT_EQ(strip.padFrom(&src, 2), kOk);  // one source row, then padding
    const std::uint8_t luma[] = {src.luma[4], src.luma[5], 165, 165, 165, 165, 165, 165};
    EXPECT_EQ(0, std::memcmp(strip.luma, luma, 8));
    // Source row 2 holds Cb 20 and 21.
    const std::uint8_t cb[] = {20, 21, 128, 128, 128, 128, 128, 128};
    EXPECT_EQ(0, std::memcmp(strip.cb, cb, 8));
}

}  // namespace
