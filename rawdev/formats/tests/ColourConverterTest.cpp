/*
 * Checks the conversion of RGB rasters into YccImage planes and back. A converter from
 * createRgbDownsampler takes a raster through setSource and writes planes with run. Expected
 * values are rebuilt from JpegDownsampler::convertPixel contributions and JpegDownsampler::chroma,
 * per pixel, per chroma cell and per siting. Strip tests call run repeatedly on one converter, or
 * on a fresh one after seekRow, with padOutside after each run, and compare the result with one
 * whole conversion. The tests also pin the error codes, 1001 for run or seekRow before setSource
 * and 1000 for bad rectangles, places, layouts and coefficients, then go back to RGB with
 * toRgbRaster and createUpsampler.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <utility>
#include <vector>

#include "JpegColourConverter.h"
#include "RgbRaster.h"
#include "YccImage.h"

namespace {

using namespace rawdev;

using Converter = std::unique_ptr<JpegColourConverter>;

// The unique_ptr deletes the converter when the test's handle goes out of scope. Other tests cast
// the same kind of object to JpegDownsampler to reach convertPixel.
Converter rgbConverter() { return Converter(createRgbDownsampler(kDefaultYccCoefficients)); }

// A deterministic picture: gradients with a little noise and a few hard edges.
void fillPicture(RgbRaster& r, std::uint32_t seed) {
    // A linear congruential generator drives the noise, so the same seed always gives the same
    // picture. Pixels are written as 3-byte R,G,B at x * 3, so the raster must have layout 0.
    std::uint32_t s = seed;
    for (std::int32_t y = 0; y < r.height; ++y) {
        for (std::int32_t x = 0; x < r.width; ++x) {
            s = s * 1103515245u + 12345u;
            // Bits 16 to 20 of the state give 0..31, so the noise lies in -16..15.
            const int noise = static_cast<int>((s >> 16) & 31) - 16;
            std::uint8_t* p = r.data + y * r.stride + x * 3;
            // Blocks 5 pixels wide and 3 rows high, one diagonal in four, get green 250, which
            // gives the hard edges. For example, x 0..4 with y 0..2 is such a block.
            const bool edge = ((x / 5) + (y / 3)) % 4 == 0;
            // Red ramps from left to right and is clamped to 0..255 after the noise. With a width
            // of 3, x = 2 gives 170 plus the noise.
            p[0] = static_cast<std::uint8_t>(std::max(0, std::min(255, x * 255 / r.width + noise)));
            p[1] = static_cast<std::uint8_t>(edge ? 250 : std::max(0, std::min(255, y * 255 / r.height - noise)));
            // Blue wraps modulo 256, so it jumps between neighbours instead of ramping.
            p[2] = static_cast<std::uint8_t>(((x + y) * 37 + noise) & 0xFF);
        }
    }
}

// Converts one pixel through a 1 x 1 image and answers Y, Cb, Cr.
std::array<int, 3> convertOne(std::uint8_t r, std::uint8_t g, std::uint8_t b) {
    // The raster is attached over the local px. A 1 x 1 image keeps its constructor's default
    // coefficients and co-sited siting. EXPECT is used, not ASSERT, because gtest's ASSERT macros
    // return from the function and this one returns a value.
    std::uint8_t px[3] = {r, g, b};
    RgbRaster raster;
    EXPECT_EQ(0, raster.attach(px, 1, 1, 0));
    YccImage im(1, 1);
    EXPECT_EQ(0, im.allocate(1, 1));
    auto c = rgbConverter();
    EXPECT_EQ(0, c->setSource(&raster, 0, 0, 1, 1));
    EXPECT_EQ(0, c->run(&im, 0, 0));
    return {im.luma[0], im.cb[0], im.cr[0]};
}

// Worked examples: red gives Y of about 0.299 × 255 = 76.2, so 76. Its tCb is about -86, and
// chroma(-86, 1) is 85. Its tCr is about 255, and 128 + 255 / 2 = 255.5 is clamped to 255. Blue's
// tCr is about -41, so 128 - 20.5 = 107.5 rounds to the even 108.
TEST(ColourConversion, KnownPixels) {
    struct Case {
        std::uint8_t r, g, b;
        int y, cb, cr;
    } cases[] = {
        {255, 255, 255, 255, 128, 128},
        {0, 0, 0, 0, 128, 128},
        {255, 0, 0, 76, 85, 255},   // Cr clamped
        {128, 128, 128, 128, 128, 128},
        {0, 0, 255, 29, 255, 108},
    };
    for (const Case& c : cases) {
        auto v = convertOne(c.r, c.g, c.b);
        EXPECT_EQ(c.y, v[0]) << int(c.r) << "," << int(c.g) << "," << int(c.b);
        EXPECT_EQ(c.cb, v[1]) << int(c.r) << "," << int(c.g) << "," << int(c.b);
        EXPECT_EQ(c.cr, v[2]) << int(c.r) << "," << int(c.g) << "," << int(c.b);
    }
}

// Eight pixels at a time give what one pixel at a time gives, for extreme
// samples and coefficients, against the conversion's arithmetic written out
// with plain divisions; a coefficient of 1 takes the one-pixel path.
TEST(ColourConversion, EightAtATimeAsOneByOne) {
    // Coefficients near 0 or 1 push the divisors in the reference below to their extremes.
    const Rational sets[][3] = {
        {{299, 1000}, {587, 1000}, {114, 1000}},
        {{1, 3}, {1, 3}, {1, 3}},
        {{65535, 65536}, {1, 65536}, {1, 65536}},
        {{1, 65536}, {1, 65536}, {65535, 65536}},
        {{1, 2}, {1, 1}, {1, 2}},
        {{2126, 10000}, {7152, 10000}, {722, 10000}},
    };
    // A width of 29 is not a multiple of eight, so the conversion also has to handle pixels
    // outside any group of eight.
    const std::int32_t w = 29, h = 3;
    RgbRaster raster;
    ASSERT_EQ(0, raster.allocate(w, h, 0));
    std::uint32_t seed = 17;
    for (std::int32_t i = 0; i < w * h * 3; ++i) {
        seed = seed * 1664525u + 1013904223u;
        const std::uint8_t extremes[4] = {0, 255, 1, 254};
        // When the top nibble is below 6, which happens for 6 of its 16 values, a byte is taken
        // from the extremes table. Otherwise it is the state's top byte.
        raster.data[i] = (seed >> 28) < 6 ? extremes[(seed >> 24) & 3] : static_cast<std::uint8_t>(seed >> 24);
    }
    for (const auto& k : sets) {
        YccImage im(1, 1);
        im.siting = YccImage::kCentred;
        ASSERT_EQ(0, im.setCoefficients(k));
        ASSERT_EQ(0, im.allocate(w, h));
        auto c = Converter(createRgbDownsampler(k));
        ASSERT_EQ(0, c->setSource(&raster, 0, 0, w, h));
        ASSERT_EQ(0, c->run(&im, 0, 0));
        // The reference keeps luma l in 16.16 fixed point. Y rounds by adding 32768 and shifting.
        // Any l at or above 16744448, which is 255.5 × 65536, goes straight to 255.
        const std::int64_t kr = k[0].toFixed16(), kg = k[1].toFixed16(), kb = k[2].toFixed16();
        for (std::int32_t i = 0; i < w * h; ++i) {
            const std::uint8_t* p = raster.data + 3 * i;
            const std::int64_t l = kr * p[0] + kg * p[1] + kb * p[2];
            const int y = l >= 16744448 ? 255 : static_cast<int>((l + 32768) >> 16);
            auto clampShort = [](std::int64_t v) { return static_cast<std::int32_t>(std::max<std::int64_t>(-32768, std::min<std::int64_t>(32767, v))); };
            // This is (B - Y) scaled by 1 / (1 - Kb), with C++ division truncating toward zero. A
            // coefficient near one leaves a divisor near one, so the quotient can reach far beyond
            // ±255, and clampShort holds it to -32768..32767.
            const std::int32_t tCb = clampShort((std::int64_t(p[2]) * 65536 - l) / (65536 - kb));
            const std::int32_t tCr = clampShort((std::int64_t(p[0]) * 65536 - l) / (65536 - kr));
            ASSERT_EQ(y, im.luma[i]) << i << " set " << kr << "," << kg << "," << kb;
            ASSERT_EQ(JpegDownsampler::chroma(tCb, 1), im.cb[i]) << i << " set " << kr << "," << kg << "," << kb;
            ASSERT_EQ(JpegDownsampler::chroma(tCr, 1), im.cr[i]) << i << " set " << kr << "," << kg << "," << kb;
        }
    }
}

// The chroma of 2 x 1 cells, centred and co-sited, eight cells at a time as
// cell by cell from each pixel's contributions: widths around the multiples
// of eight cells, coefficients that take the contributions to their limits.
TEST(ColourConversion, TwoByOneCellsEightAtATimeAsOneByOne) {
    const Rational sets[][3] = {
        {{299, 1000}, {587, 1000}, {114, 1000}},
        {{65535, 65536}, {1, 65536}, {1, 65536}},
        {{1, 65536}, {1, 65536}, {65535, 65536}},
    };
    std::uint32_t seed = 23;
    // The widths give cell counts just under, at and over multiples of eight, with both odd and
    // even widths. For example, 17 gives 9 cells, and the last cell has one pixel.
    for (std::int32_t w : {15, 16, 17, 18, 19, 31, 32, 33, 34, 35, 49, 50, 51, 67}) {
        RgbRaster raster;
        ASSERT_EQ(0, raster.allocate(w, 1, 0));
        for (std::int32_t i = 0; i < w * 3; ++i) {
            seed = seed * 1664525u + 1013904223u;
            const std::uint8_t extremes[4] = {0, 255, 1, 254};
            // Top nibbles below 8 draw from the extremes table, so about half the bytes are 0, 1,
            // 254 or 255.
            raster.data[i] = (seed >> 28) < 8 ? extremes[(seed >> 24) & 3] : static_cast<std::uint8_t>(seed >> 24);
        }
        for (const auto& k : sets) {
            // keep owns the reference converter. The tCb and tCr contributions of each pixel go
            // into t, in pixel order.
            Converter keep(createRgbDownsampler(k));
            auto* ref = static_cast<JpegDownsampler*>(keep.get());
            std::vector<JpegDownsampler::Pixel> t;
            for (std::int32_t x = 0; x < w; ++x)
                t.push_back(ref->convertPixel(raster.data[3 * x], raster.data[3 * x + 1], raster.data[3 * x + 2]));
            for (std::uint16_t siting : {YccImage::kCentred, YccImage::kCosited}) {
                YccImage im(2, 1);
                im.siting = siting;
                ASSERT_EQ(0, im.setCoefficients(k));
                // The image width is rounded up to an even number, for example 17 to 18, so that
                // every cell has two luma columns.
                ASSERT_EQ(0, im.allocate((w + 1) / 2 * 2, 1));
                auto c = Converter(createRgbDownsampler(k));
                ASSERT_EQ(0, c->setSource(&raster, 0, 0, w, 1));
                ASSERT_EQ(0, c->run(&im, 0, 0));
                for (std::int32_t j = 0; j < (w + 1) / 2; ++j) {
                    const std::int32_t i = 2 * j;
                    std::uint8_t cb, cr;
                    // An odd last pixel stands alone and is checked first, so even co-sited siting
                    // does not filter it. Centred cells sum the pair with n = 2. Co-sited cell 0
                    // has no left neighbour, so it uses pixel 0 alone. Other co-sited cells weight
                    // pixels i - 1, i and i + 1 as 1-2-1, which sums to 4, and use n = 3.
                    if (i + 1 >= w) {
                        cb = JpegDownsampler::chroma(t[i].tCb, 1);
                        cr = JpegDownsampler::chroma(t[i].tCr, 1);
                    } else if (siting == YccImage::kCentred) {
                        cb = JpegDownsampler::chroma(t[i].tCb + t[i + 1].tCb, 2);
                        cr = JpegDownsampler::chroma(t[i].tCr + t[i + 1].tCr, 2);
                    } else if (j == 0) {
                        cb = JpegDownsampler::chroma(t[0].tCb, 1);
                        cr = JpegDownsampler::chroma(t[0].tCr, 1);
                    } else {
                        cb = JpegDownsampler::chroma(t[i - 1].tCb + 2 * t[i].tCb + t[i + 1].tCb, 3);
                        cr = JpegDownsampler::chroma(t[i - 1].tCr + 2 * t[i].tCr + t[i + 1].tCr, 3);
                    }
                    ASSERT_EQ(cb, im.cb[j]) << "width " << w << " siting " << siting << " cell " << j;
                    ASSERT_EQ(cr, im.cr[j]) << "width " << w << " siting " << siting << " cell " << j;
                }
            }
        }
    }
}

TEST(ColourConversion, ChromaRoundsHalvesToEven) {
    // The expected values fit 128 + t / 2^n, rounded half to even and clamped to 0..255. So n = 1
    // suits one pixel, n = 2 a two-pixel sum, and n = 3 a sum of weight four.
    EXPECT_EQ(85, JpegDownsampler::chroma(-86, 1));   // 128 - 43
    EXPECT_EQ(128, JpegDownsampler::chroma(1, 1));    // 128.5 -> 128
    EXPECT_EQ(130, JpegDownsampler::chroma(3, 1));    // 129.5 -> 130
    EXPECT_EQ(127, JpegDownsampler::chroma(-3, 2));   // 127.25
    EXPECT_EQ(0, JpegDownsampler::chroma(-2000, 3));
    EXPECT_EQ(255, JpegDownsampler::chroma(2000, 3));
}

TEST(ColourConversion, TwoByOneCellUsesBothPixels) {
    // One red pixel and one blue pixel share a single centred 2 x 1 cell.
    std::uint8_t px[6] = {255, 0, 0, 0, 0, 255};
    RgbRaster raster;
    ASSERT_EQ(0, raster.attach(px, 2, 1, 0));
    YccImage im(2, 1);
    im.siting = YccImage::kCentred;
    ASSERT_EQ(0, im.allocate(2, 1));
    auto c = rgbConverter();
    ASSERT_EQ(0, c->setSource(&raster, 0, 0, 2, 1));
    ASSERT_EQ(0, c->run(&im, 0, 0));
    // Luma stays per pixel: 76 is the red pixel's Y and 29 the blue one's, as in KnownPixels.
    EXPECT_EQ(76, im.luma[0]);
    EXPECT_EQ(29, im.luma[1]);
    // tCb -86 + 255 and tCr 255 - 41, each over four.
    EXPECT_EQ(170, im.cb[0]);
    // (-86 + 255) / 4 = 42.25 gives 170.25, so 170. (255 - 41) / 4 = 53.5 gives 181.5, which
    // rounds to the even 182.
    EXPECT_EQ(182, im.cr[0]);
}

// Runs a converter over a whole raster into an image of the given sampling.
std::unique_ptr<YccImage> convertWhole(RgbRaster& raster, std::uint16_t h, std::uint16_t v, std::uint16_t siting) {
    // The image size is rounded up to whole cells. For example, 3 x 3 with 2 x 2 sampling becomes
    // 4 x 4.
    auto im = std::make_unique<YccImage>(h, v);
    im->siting = siting;
    const std::int32_t w = (raster.width + h - 1) / h * h;
    const std::int32_t ht = (raster.height + v - 1) / v * v;
    EXPECT_EQ(0, im->allocate(w, ht));
    // Only luma is zeroed, so luma bytes that run leaves untouched read as 0 in the checks.
    std::memset(im->luma, 0, static_cast<size_t>(w) * ht);
    auto c = rgbConverter();
    EXPECT_EQ(0, c->setSource(&raster, 0, 0, raster.width, raster.height));
    EXPECT_EQ(0, c->run(im.get(), 0, 0));
    return im;
}

// The 3 x 3 picture is padded to a width of 4, so column 3 must carry column 2's value. With v =
// 2, luma row 3 must repeat row 2.
TEST(ColourConversion, OddWidthRepeatsTheLastLuma) {
    RgbRaster raster;
    ASSERT_EQ(0, raster.allocate(3, 3, 0));
    fillPicture(raster, 7);
    // 1 and 2 are kCentred and kCosited.
    for (std::uint16_t siting : {1, 2}) {
        for (std::uint16_t v : {1, 2}) {
            auto im = convertWhole(raster, 2, v, siting);
            for (int y = 0; y < 3; ++y) {
                // In a centred 2 x 2 pair the upper row's value serves both rows.
                const int from = (siting == 1 && v == 2 && y == 1) ? 0 : y;
                EXPECT_EQ(im->luma[from * 4 + 2], im->luma[y * 4 + 3]) << "v " << v << " siting " << siting << " row " << y;
            }
            if (v == 2) {
                EXPECT_EQ(0, std::memcmp(im->luma + 8, im->luma + 12, 4)) << "the odd last row is repeated";
            }
        }
    }
}

TEST(ColourConversion, CentredCellsAverageTheirPixels) {
    RgbRaster raster;
    ASSERT_EQ(0, raster.allocate(4, 2, 0));
    fillPicture(raster, 11);
    JpegDownsampler* ref = static_cast<JpegDownsampler*>(createRgbDownsampler(kDefaultYccCoefficients));
    Converter keep(ref);
    auto t = [&](int x, int y) {
        const std::uint8_t* p = raster.data + y * raster.stride + x * 3;
        return ref->convertPixel(p[0], p[1], p[2]);
    };
    auto im = convertWhole(raster, 2, 2, 1);
    for (int j = 0; j < 2; ++j) {
        const int x = 2 * j;
        // Four contributions at weight one sum to four, so n = 3, the same scale as one pixel with
        // n = 1.
        EXPECT_EQ(JpegDownsampler::chroma(t(x, 0).tCb + t(x + 1, 0).tCb + t(x, 1).tCb + t(x + 1, 1).tCb, 3), im->cb[j]);
        EXPECT_EQ(JpegDownsampler::chroma(t(x, 0).tCr + t(x + 1, 0).tCr + t(x, 1).tCr + t(x + 1, 1).tCr, 3), im->cr[j]);
    }
    auto im12 = convertWhole(raster, 1, 2, 1);
    // With 1 x 2 sampling the chroma width is 4. So cb[3] is column 3 of chroma row 0, and it sums
    // rows 0 and 1 with n = 2.
    EXPECT_EQ(JpegDownsampler::chroma(t(3, 0).tCb + t(3, 1).tCb, 2), im12->cb[3]);
}

TEST(ColourConversion, CositedSamplesSitOnEvenPixels) {
    RgbRaster raster;
    ASSERT_EQ(0, raster.allocate(5, 5, 0));
    fillPicture(raster, 3);
    JpegDownsampler* ref = static_cast<JpegDownsampler*>(createRgbDownsampler(kDefaultYccCoefficients));
    Converter keep(ref);
    auto t = [&](int x, int y) {
        const std::uint8_t* p = raster.data + y * raster.stride + x * 3;
        return ref->convertPixel(p[0], p[1], p[2]).tCb;
    };

    // 2 x 1: pixel 0 alone, then 1-2-1 around pixels 2; the odd last pixel alone.
    auto row = convertWhole(raster, 2, 1, 2);
    // The 6-wide image has 3 chroma columns, so 3 * 1 + j is cell j of row 1.
    EXPECT_EQ(JpegDownsampler::chroma(t(0, 1), 1), row->cb[3 * 1 + 0]);
    EXPECT_EQ(JpegDownsampler::chroma(t(1, 1) + 2 * t(2, 1) + t(3, 1), 3), row->cb[3 * 1 + 1]);
    EXPECT_EQ(JpegDownsampler::chroma(t(4, 1), 1), row->cb[3 * 1 + 2]);

    // 2 x 2: row 0 alone, row 1 luma only, rows 2-3 filtered 1-2-1 over rows 1-3.
    auto im = convertWhole(raster, 2, 2, 2);
    // cb[1] is cell 1 of chroma row 0. Its horizontal 1-2-1 filter uses row 0 only.
    EXPECT_EQ(JpegDownsampler::chroma(t(2, 0) * 2 + t(1, 0) + t(3, 0), 3), im->cb[1]);
    auto col = [&](int x) { return t(x, 1) + 2 * t(x, 2) + t(x, 3); };
    EXPECT_EQ(JpegDownsampler::chroma(col(0), 3), im->cb[3 + 0]);
    // The vertical and the horizontal 1-2-1 filters multiply to a total weight of 16. So n = 5
    // gives the same scale as n = 1 for one pixel.
    EXPECT_EQ(JpegDownsampler::chroma(col(1) + 2 * col(2) + col(3), 5), im->cb[3 + 1]);
    EXPECT_EQ(JpegDownsampler::chroma(col(4), 3), im->cb[3 + 2]);
    // Row 4 is an odd last row: converted as in centred siting.
    EXPECT_EQ(JpegDownsampler::chroma(t(0, 4) + t(1, 4), 2), im->cb[6 + 0]);
    EXPECT_EQ(JpegDownsampler::chroma(t(4, 4), 1), im->cb[6 + 2]);

    // 1 x 2 co-sited: the vertical filter alone.
    auto tall = convertWhole(raster, 1, 2, 2);
    // tall is 5 wide, so cb[5 + 3] is column 3 of chroma row 1, which covers luma rows 2 and 3.
    EXPECT_EQ(JpegDownsampler::chroma(t(3, 1) + 2 * t(3, 2) + t(3, 3), 3), tall->cb[5 + 3]);
}

struct Sampling {
    // siting holds 1 for centred and 2 for co-sited.
    std::uint16_t h, v, siting;
};

class StripContinuation : public ::testing::TestWithParam<Sampling> {};

// Converting strip by strip gives the planes of one whole conversion: the
// co-sited filter runs on with the rows above each strip.
TEST_P(StripContinuation, StripsMatchWholePicture) {
    const Sampling s = GetParam();
    RgbRaster raster;
    ASSERT_EQ(0, raster.allocate(37, 45, 0));
    fillPicture(raster, 99);
    auto whole = convertWhole(raster, s.h, s.v, s.siting);

    // Each strip holds 8 chroma rows whatever v is.
    const std::int32_t stripRows = 8 * s.v;
    YccImage strip(s.h, s.v);
    strip.siting = s.siting;
    ASSERT_EQ(0, strip.allocate(whole->width, stripRows));
    auto c = rgbConverter();
    ASSERT_EQ(0, c->setSource(&raster, 0, 0, raster.width, raster.height));
    const std::int32_t cw = whole->chromaWidth;
    for (std::int32_t top = 0; top < whole->height; top += stripRows) {
        std::int32_t rows = -1;
        // Each run goes on from the row where the previous run on this converter stopped. No
        // position is passed in.
        ASSERT_EQ(0, c->run(&strip, 0, 0));
        ASSERT_EQ(0, c->padOutside());
        // Only the strip's valid rows are compared, for example 5 rows in the last strip when 45
        // rows are cut into strips of 8.
        const std::int32_t n = std::min(stripRows, whole->height - top);
        for (std::int32_t r = 0; r < n; ++r)
            ASSERT_EQ(0, std::memcmp(whole->luma + (top + r) * whole->width, strip.luma + r * strip.width, whole->width))
                << "luma row " << top + r;
        for (std::int32_t r = 0; r < n / s.v; ++r) {
            const std::int32_t wr = top / s.v + r;
            ASSERT_EQ(0, std::memcmp(whole->cb + wr * cw, strip.cb + r * cw, cw)) << "cb row " << wr;
            ASSERT_EQ(0, std::memcmp(whole->cr + wr * cw, strip.cr + r * cw, cw)) << "cr row " << wr;
        }
        (void)rows;
    }
    // After the last strip, the converter has consumed every source row.
    EXPECT_EQ(0, c->remainingRows());
}

// A converter that starts at a strip's first row gives that strip as one
// converter going through every strip does: the writer converts its strips
// on several threads, each part with a converter of its own.
TEST_P(StripContinuation, ConverterStartedAtAStripGivesThatStrip) {
    const Sampling s = GetParam();
    RgbRaster raster;
    ASSERT_EQ(0, raster.allocate(37, 45, 0));
    fillPicture(raster, 41);
    const std::int32_t stripRows = 8 * s.v;
    // 37 is rounded up to 38 when h is 2.
    const std::int32_t width = (raster.width + s.h - 1) / s.h * s.h;
    auto c = rgbConverter();
    ASSERT_EQ(0, c->setSource(&raster, 0, 0, raster.width, raster.height));
    for (std::int32_t top = 0; top < raster.height; top += stripRows) {
        YccImage one(s.h, s.v), started(s.h, s.v);
        one.siting = started.siting = s.siting;
        ASSERT_EQ(0, one.allocate(width, stripRows));
        ASSERT_EQ(0, started.allocate(width, stripRows));
        ASSERT_EQ(0, c->run(&one, 0, 0));
        ASSERT_EQ(0, c->padOutside());
        auto fresh = rgbConverter();
        ASSERT_EQ(0, fresh->setSource(&raster, 0, 0, raster.width, raster.height));
        ASSERT_EQ(0, fresh->seekRow(top));
        ASSERT_EQ(0, fresh->run(&started, 0, 0));
        ASSERT_EQ(0, fresh->padOutside());
        // The whole buffers are compared, padding included, so padOutside must also agree.
        const size_t lumaBytes = static_cast<size_t>(width) * stripRows;
        const size_t chromaBytes = static_cast<size_t>(one.chromaWidth) * one.chromaHeight();
        EXPECT_EQ(0, std::memcmp(one.luma, started.luma, lumaBytes)) << "strip at " << top;
        EXPECT_EQ(0, std::memcmp(one.cb, started.cb, chromaBytes)) << "strip at " << top;
        EXPECT_EQ(0, std::memcmp(one.cr, started.cr, chromaBytes)) << "strip at " << top;
    }
    auto c2 = rgbConverter();
    // seekRow needs a source. After setSource it accepts rows 0 to the raster's height. Seeking to
    // the height itself leaves nothing to convert.
    EXPECT_EQ(1001, c2->seekRow(0)) << "no source yet";
    ASSERT_EQ(0, c2->setSource(&raster, 0, 0, raster.width, raster.height));
    EXPECT_EQ(1000, c2->seekRow(raster.height + 1));
    EXPECT_EQ(1000, c2->seekRow(-1));
    EXPECT_EQ(0, c2->seekRow(raster.height));
    EXPECT_EQ(0, c2->remainingRows());
}

INSTANTIATE_TEST_SUITE_P(AllSamplings, StripContinuation,
                         ::testing::Values(Sampling{1, 1, 1}, Sampling{2, 1, 1}, Sampling{1, 2, 1}, Sampling{2, 2, 1},
                                           Sampling{1, 1, 2}, Sampling{2, 1, 2}, Sampling{1, 2, 2},
                                           Sampling{2, 2, 2}));

TEST(ColourConversion, PixelLayoutsAgree) {
    const std::int32_t w = 13, h = 7;
    RgbRaster rgb;
    ASSERT_EQ(0, rgb.allocate(w, h, 0));
    fillPicture(rgb, 5);
    RgbRaster xrgb, bgr;
    // Layout 2 holds 4-byte x,R,G,B pixels, and layout 1 holds bottom-up B,G,R pixels, as written
    // below.
    ASSERT_EQ(0, xrgb.allocate(w, h, 2));
    ASSERT_EQ(0, bgr.allocate(w, h, 1));
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            const std::uint8_t* p = rgb.data + y * rgb.stride + 3 * x;
            std::uint8_t* q = xrgb.data + y * xrgb.stride + 4 * x;
            // The filler byte 0xEE is in each xrgb pixel, and the test expects it to have no
            // effect on the planes.
            q[0] = 0xEE;
            std::memcpy(q + 1, p, 3);
            std::uint8_t* b = bgr.data + (h - 1 - y) * bgr.stride + 3 * x;
            b[0] = p[2];
            b[1] = p[1];
            b[2] = p[0];
        }
    YccImage a(2, 1), b(2, 1), c(2, 1);
    for (YccImage* im : {&a, &b, &c}) {
        ASSERT_EQ(0, im->allocate(14, 8));
        // One memset over 14 × 8 luma bytes and two 7 × 8 chroma planes relies on cb and cr
        // following luma in one block.
        std::memset(im->luma, 0, 14 * 8 + 2 * 7 * 8);
    }
    ASSERT_EQ(0, a.importRgb(&rgb));
    ASSERT_EQ(0, b.importXrgb(&xrgb));
    ASSERT_EQ(0, c.importBgr(&bgr));
    EXPECT_EQ(0, std::memcmp(a.luma, b.luma, 14 * 8 + 2 * 7 * 8));
    EXPECT_EQ(0, std::memcmp(a.luma, c.luma, 14 * 8 + 2 * 7 * 8));
    // A layout-0 raster has 3-byte rows, so the 4-byte import refuses it with 1000.
    EXPECT_EQ(1000, b.importXrgb(&rgb)) << "3-byte rows cannot hold 4-byte pixels";
}

// A raster over 16-bit planes converts as the 8-bit raster of its samples'
// high bytes, for every sampling and siting and widths on both sides of
// eight pixels at a time.
TEST(ColourConversion, SixteenBitPlanesConvertAsTheirHighBytes) {
    for (std::int32_t w : {7, 8, 9, 23, 33}) {
        const std::int32_t h = 5;
        RgbRaster bytes;
        ASSERT_EQ(0, bytes.allocate(w, h, 0));
        fillPicture(bytes, static_cast<std::uint32_t>(w));
        // The 3 * h row pointers and the 3 * w * h samples stay alive in the vectors while the
        // planes raster points into them.
        std::vector<std::uint16_t> samples(static_cast<std::size_t>(3 * w * h));
        std::vector<std::uint16_t*> rows(static_cast<std::size_t>(3 * h));
        std::uint16_t** tables[3];
        for (int c = 0; c < 3; ++c) {
            tables[c] = rows.data() + c * h;
            for (std::int32_t y = 0; y < h; ++y) {
                tables[c][y] = samples.data() + (c * h + y) * w;
                for (std::int32_t x = 0; x < w; ++x)
                    tables[c][y][x] = static_cast<std::uint16_t>((bytes.data[y * bytes.stride + 3 * x + c] << 8) | ((x * 37 + y) & 0xFF));
            }
        }
        RgbRaster planes;
        ASSERT_EQ(0, planes.attachPlanes16(tables, w, h));
        for (auto sampling : {std::pair<int, int>{1, 1}, {2, 1}, {2, 2}})
            for (std::uint16_t siting : {YccImage::kCentred, YccImage::kCosited}) {
                const auto hf = static_cast<std::uint16_t>(sampling.first), vf = static_cast<std::uint16_t>(sampling.second);
                auto a = convertWhole(bytes, hf, vf, siting);
                auto b = convertWhole(planes, hf, vf, siting);
                const std::size_t lumaBytes = static_cast<std::size_t>(a->width) * a->height;
                const std::size_t chromaBytes = static_cast<std::size_t>(a->chromaWidth) * a->chromaHeight();
                EXPECT_EQ(0, std::memcmp(a->luma, b->luma, lumaBytes)) << w << " " << hf << "x" << vf << " " << siting;
                EXPECT_EQ(0, std::memcmp(a->cb, b->cb, chromaBytes)) << w << " " << hf << "x" << vf << " " << siting;
                EXPECT_EQ(0, std::memcmp(a->cr, b->cr, chromaBytes)) << w << " " << hf << "x" << vf << " " << siting;
            }
    }
}

// The raster is 200 wide into 160, so its centre columns 20..179 are taken. It is 100 high into
// 120, so it lands on rows 10..109. Rows 0..9 and 110..119 keep the 7 written below.
TEST(ColourConversion, ImportCentresTheRaster) {
    RgbRaster raster;
    ASSERT_EQ(0, raster.allocate(200, 100, 0));
    fillPicture(raster, 21);
    YccImage im(2, 2);
    ASSERT_EQ(0, im.allocate(160, 120));
    std::memset(im.luma, 7, 160 * 120);
    ASSERT_EQ(0, im.importRgb(&raster));
    for (int y = 0; y < 10; ++y) EXPECT_EQ(7, im.luma[y * 160 + 80]) << "row " << y << " is left as it was";
    EXPECT_EQ(7, im.luma[110 * 160]);
    const std::uint8_t* p = raster.data + 20 * 3;
    // Luma does not depend on sampling, so the single-pixel converter gives the expected Y.
    EXPECT_EQ(convertOne(p[0], p[1], p[2])[0], im.luma[10 * 160]);
    p = raster.data + 99 * raster.stride + 179 * 3;
    EXPECT_EQ(convertOne(p[0], p[1], p[2])[0], im.luma[109 * 160 + 159]);
}

TEST(ColourConversion, PadOutsideFillsWhatWasNotConverted) {
    RgbRaster raster;
    ASSERT_EQ(0, raster.allocate(5, 3, 0));
    fillPicture(raster, 1);
    YccImage strip(2, 1);
    ASSERT_EQ(0, strip.allocate(16, 8));
    std::memset(strip.luma, 0, 16 * 8 + 2 * 8 * 8);
    auto c = rgbConverter();
    ASSERT_EQ(0, c->setSource(&raster, 0, 0, 5, 3));
    ASSERT_EQ(0, c->run(&strip, 0, 0));
    // Column 4 is the 5-pixel picture's last pixel. Column 5 is its odd-width repeat.
    const std::uint8_t repeated = strip.luma[4];
    ASSERT_EQ(0, c->padOutside());
    EXPECT_EQ(repeated, strip.luma[5]) << "the repeated column belongs to the picture's last cell";
    // padOutside writes kPadLuma to every luma byte outside the 6 × 3 converted area.
    for (int y = 0; y < 8; ++y)
        for (int x = 0; x < 16; ++x)
            if (y >= 3 || x >= 6) {
                ASSERT_EQ(0xA5, strip.luma[y * 16 + x]) << x << "," << y;
            }
    // The 5 pixels make 3 chroma cells, so chroma columns 3 and above, and rows 3 and above, get
    // kPadChroma.
    for (int y = 0; y < 8; ++y)
        for (int x = 0; x < 8; ++x)
            if (y >= 3 || x >= 3) {
                ASSERT_EQ(0x80, strip.cb[y * 8 + x]) << x << "," << y;
                ASSERT_EQ(0x80, strip.cr[y * 8 + x]) << x << "," << y;
            }
}

TEST(ColourConversion, RefusesBadRectanglesAndPlaces) {
    RgbRaster raster;
    ASSERT_EQ(0, raster.allocate(8, 8, 0));
    auto c = rgbConverter();
    YccImage im(2, 2);
    ASSERT_EQ(0, im.allocate(8, 8));
    EXPECT_EQ(1001, c->run(&im, 0, 0)) << "no raster yet";
    EXPECT_EQ(1000, c->setSource(nullptr, 0, 0, 1, 1));
    EXPECT_EQ(1000, c->setSource(&raster, -1, 0, 1, 1));
    EXPECT_EQ(1000, c->setSource(&raster, 0, 0, 0, 1));
    // The rectangle must fit in the raster: 4 + 5 is more than the 8 columns.
    EXPECT_EQ(1000, c->setSource(&raster, 4, 0, 5, 1));
    EXPECT_EQ(1000, c->setSource(&raster, 0, 4, 1, 5));
    ASSERT_EQ(0, c->setSource(&raster, 0, 0, 6, 6));
    EXPECT_EQ(1000, c->run(nullptr, 0, 0));
    EXPECT_EQ(1000, c->run(&im, 1, 0)) << "x not on a cell";
    EXPECT_EQ(1000, c->run(&im, 0, 1)) << "y not on a cell";
    // The 6-wide source at x = 4 would need columns up to 9 of an 8-wide image.
    EXPECT_EQ(1000, c->run(&im, 4, 0)) << "wider than the image";
    EXPECT_EQ(1000, c->run(&im, 0, 10)) << "below the image";
    std::int32_t rows = 0;
    // With the image placed at row 4, only its rows 4..7 are left, so rows becomes 4.
    // remainingRows then reports 2 of the source's 6 rows.
    EXPECT_EQ(0, c->bind(&im, 2, 4, &rows));
    EXPECT_EQ(4, rows);
    EXPECT_EQ(2, c->remainingRows());
}

TEST(ColourConversion, UnusableCoefficientsAreRefused) {
    RgbRaster raster;
    ASSERT_EQ(0, raster.allocate(2, 2, 0));
    YccImage im(1, 1);
    ASSERT_EQ(0, im.allocate(2, 2));
    // Every denominator is non-zero, so setCoefficients accepts these values.
    const Rational crIsOne[3] = {{1, 1}, {0, 1}, {0, 1}};
    ASSERT_EQ(0, im.setCoefficients(crIsOne));
    auto c = rgbConverter();
    ASSERT_EQ(0, c->setSource(&raster, 0, 0, 2, 2));
    // The converter was made with the default coefficients, yet run refuses. So run checks the
    // image's coefficients, where 1 - Kr is zero.
    EXPECT_EQ(1000, c->run(&im, 0, 0)) << "Kr of 1 leaves no room for Cr";
    Converter up(createUpsampler(kDefaultYccCoefficients));
    ASSERT_EQ(0, up->setSource(&raster, 0, 0, 2, 2));
    EXPECT_EQ(1000, up->run(&im, 0, 0));
}

// --- back to RGB ------------------------------------------------------------------

TEST(ColourUpConversion, GreyStaysGrey) {
    YccImage im(1, 1);
    ASSERT_EQ(0, im.allocate(1, 1));
    im.luma[0] = 128;
    im.cb[0] = im.cr[0] = 128;
    // The returned raster is owned by the caller, which the unique_ptr takes on.
    std::unique_ptr<RgbRaster> rgb(im.toRgbRaster());
    ASSERT_TRUE(rgb);
    EXPECT_EQ(0, rgb->layout);
    EXPECT_EQ(128, rgb->data[0]);
    EXPECT_EQ(128, rgb->data[1]);
    EXPECT_EQ(128, rgb->data[2]);
    // An image that was never allocated has no planes, so toRgbRaster gives null.
    YccImage empty(1, 1);
    EXPECT_EQ(nullptr, empty.toRgbRaster());
}

TEST(ColourUpConversion, RoundTripStaysClose) {
    RgbRaster raster;
    ASSERT_EQ(0, raster.allocate(24, 16, 0));
    fillPicture(raster, 77);
    YccImage im(1, 1);
    ASSERT_EQ(0, im.allocate(24, 16));
    ASSERT_EQ(0, im.importRgb(&raster));
    std::unique_ptr<RgbRaster> back(im.toRgbRaster());
    ASSERT_TRUE(back);
    int worst = 0;
    for (int i = 0; i < 24 * 16 * 3; ++i) worst = std::max(worst, std::abs(back->data[i] - raster.data[i]));
    // A full round trip with 1 x 1 sampling may differ by at most 2 in any channel.
    EXPECT_LE(worst, 2);
}

TEST(ColourUpConversion, CositedChromaIsInterpolated) {
    YccImage im(2, 2);
    ASSERT_EQ(0, im.allocate(4, 4));
    std::memset(im.luma, 128, 16);
    // Cb samples at pixels (0,0), (2,0), (0,2), (2,2).
    const std::uint8_t cb[4] = {100, 103, 140, 150};
    std::memcpy(im.cb, cb, 4);
    std::memset(im.cr, 128, 4);
    std::unique_ptr<RgbRaster> rgb(im.toRgbRaster());
    ASSERT_TRUE(rgb);
    auto blueAt = [&](int x, int y) { return rgb->data[y * rgb->stride + 3 * x + 2]; };
    // Each expected Cb value is turned into blue through a 1 x 1 image. The check therefore
    // compares interpolated Cb values without reading chroma back.
    auto blueFor = [&](int cbValue) {
        YccImage one(1, 1);
        EXPECT_EQ(0, one.allocate(1, 1));
        one.luma[0] = 128;
        one.cb[0] = static_cast<std::uint8_t>(cbValue);
        one.cr[0] = 128;
        std::unique_ptr<RgbRaster> r(one.toRgbRaster());
        return r->data[2];
    };
    EXPECT_EQ(blueFor(100), blueAt(0, 0));
    EXPECT_EQ(blueFor(102), blueAt(1, 0)) << "101.5 to the even 102";
    EXPECT_EQ(blueFor(103), blueAt(3, 0)) << "no sample to the right: the last one";
    // Pixel (0, 1) lies halfway between samples 100 and 140, which gives 120.
    EXPECT_EQ(blueFor(120), blueAt(0, 1));
    EXPECT_EQ(blueFor(123), blueAt(1, 1)) << "(100 + 103 + 140 + 150) / 4 = 123.25";
    EXPECT_EQ(blueFor(145), blueAt(1, 3)) << "bottom edge: the last row of samples";
}

TEST(ColourUpConversion, StripsMatchWholePicture) {
    RgbRaster src;
    ASSERT_EQ(0, src.allocate(20, 40, 0));
    fillPicture(src, 8);
    YccImage whole(2, 2);
    ASSERT_EQ(0, whole.allocate(20, 40));
    ASSERT_EQ(0, whole.importRgb(&src));
    std::unique_ptr<RgbRaster> expected(whole.toRgbRaster());
    ASSERT_TRUE(expected);

    RgbRaster out;
    ASSERT_EQ(0, out.allocate(20, 40, 0));
    Converter up(createUpsampler(kDefaultYccCoefficients));
    // For the upsampler, setSource names the destination raster that receives R,G,B.
    ASSERT_EQ(0, up->setSource(&out, 0, 0, 20, 40));
    YccImage strip(2, 2);
    ASSERT_EQ(0, strip.allocate(20, 16));
    // The 40 rows come as strips of 16, 16 and 8. The last copy moves 8 luma rows and 4 chroma
    // rows of 10 cells.
    for (int top = 0; top < 40; top += 16) {
        const int rows = std::min(16, 40 - top);
        std::memcpy(strip.luma, whole.luma + top * 20, rows * 20);
        std::memcpy(strip.cb, whole.cb + top / 2 * 10, rows / 2 * 10);
        std::memcpy(strip.cr, whole.cr + top / 2 * 10, rows / 2 * 10);
        // Each run writes the next rows of out. Matching the whole conversion means interpolation
        // across strip boundaries must come out as it does in one pass.
        ASSERT_EQ(0, up->run(&strip, 0, 0));
    }
    EXPECT_EQ(0, std::memcmp(expected->data, out.data, 20 * 40 * 3));
}

}  // namespace
