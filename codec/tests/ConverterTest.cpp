// YCbCr to RGB converters: pixel cases, regions and bands, the three target
// layouts, unusable coefficients, and the way back to YCbCr.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "codec/CodecConverter.h"
#include "codec/RgbRaster.h"
#include "codec/YccImage.h"

using namespace codec;

namespace {

// The luma coefficients 0.299, 0.587 and 0.114 as rationals; every converter in these tests is
// made with them.
const Rational kDefault[3] = {{299, 1000}, {587, 1000}, {114, 1000}};

using ConverterPtr = std::unique_ptr<CodecConverter>;

// Builds a YccImage with hf × vf chroma sampling, allocates w × h and copies in the given samples.
// A shorter or empty vector leaves the rest of its plane as allocate left it.
YccImagePtr image(int w, int h, int hf, int vf, int siting, const std::vector<int>& luma, const std::vector<int>& cb,
                  const std::vector<int>& cr) {
    YccImagePtr im(new YccImage(std::uint16_t(hf), std::uint16_t(vf)));
    EXPECT_EQ(im->allocate(w, h), kOk);
    im->siting = std::uint16_t(siting);
    for (size_t i = 0; i < luma.size(); ++i) im->luma[i] = std::uint8_t(luma[i]);
    for (size_t i = 0; i < cb.size(); ++i) im->cb[i] = std::uint8_t(cb[i]);
    for (size_t i = 0; i < cr.size(); ++i) im->cr[i] = std::uint8_t(cr[i]);
    return im;
}

// Layout 0 is packed R, G, B; 1 is a DIB with B, G, R and rows bottom-up; 2 is a zero byte
// followed by R, G, B.
ConverterPtr converter(int layout) {
    return ConverterPtr(layout == 0   ? makeRgbConverter(kDefault)
                        : layout == 1 ? makeDibConverter(kDefault)
                                      : makeXrgbConverter(kDefault));
}

TEST(CodecConverter, PixelCases) {
    // Worked values with luma 128: Cr 200 gives R = 128 + 72 × 1.402 ≈ 229 and G = 128 − 0.714 ×
    // 72 ≈ 77; Cr 100 gives R ≈ 89 and G ≈ 148. With siting 2, pixel 1 uses the mean Cr of 150,
    // while pixel 3 has no next chroma sample and repeats 200.
    struct Case {
        std::string what;
        int layout, w, h, hf, vf, siting;
        std::vector<int> luma, cb, cr;
        int row;                 // raster row checked
        std::vector<int> bytes;  // that row's first bytes
    } cases[] = {
        {"grey", 0, 1, 1, 1, 1, 1, {128}, {128}, {128}, 0, {128, 128, 128}},
        {"red clamped at 255", 0, 1, 1, 1, 1, 1, {255}, {128}, {255}, 0, {255, 255, 255}},
        {"red clamped at 0", 0, 1, 1, 1, 1, 1, {0}, {128}, {0}, 0, {0, 0, 0}},
        // Chroma 100 gives red 89, 200 red 229 and their mean 150 red 159.
        {"2x1 repeated", 0, 4, 1, 2, 1, 1, {128, 128, 128, 128}, {128, 128}, {100, 200}, 0,
         {89, 148, 128, 89, 148, 128, 229, 77, 128, 229, 77, 128}},
        {"2x1 interpolated", 0, 4, 1, 2, 1, 2, {128, 128, 128, 128}, {128, 128}, {100, 200}, 0,
         {89, 148, 128, 159, 112, 128, 229, 77, 128, 229, 77, 128}},
        // Target row 0 lands in the last raster row, pixels B, G, R.
        {"dib row order", 1, 2, 2, 1, 1, 1, {128, 128, 0, 0}, {128, 128, 128, 128}, {200, 200, 128, 128}, 1,
         {128, 77, 229, 128, 77, 229}},
        {"xrgb zero byte first", 2, 1, 1, 1, 1, 1, {128}, {128}, {200}, 0, {0, 229, 77, 128}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        YccImagePtr im = image(c.w, c.h, c.hf, c.vf, c.siting, c.luma, c.cb, c.cr);
        RgbRaster raster;
        // Each case's raster uses its own layout, and converter() returns the matching converter,
        // because a converter refuses a raster of another width per pixel.
        ASSERT_EQ(raster.allocate(c.w, c.h, c.layout), kOk);
        ConverterPtr conv = converter(c.layout);
        ASSERT_TRUE(conv);
        // The target is the whole raster, so a single convert call covers every row.
        ASSERT_EQ(conv->setTarget(&raster, 0, 0, c.w, c.h), kOk);
        ASSERT_EQ(conv->convert(im.get(), 0, 0), kOk);
        // Rows are found through stride; for the DIB case, raster row 1 holds target row 0.
        const std::uint8_t* row = raster.data + c.row * raster.stride;
        for (size_t i = 0; i < c.bytes.size(); ++i) EXPECT_EQ(row[i], c.bytes[i]) << "byte " << i;
        // One image covering the target leaves no row unbegun.
        EXPECT_EQ(conv->rowsNotBegun(), 0);
    }
}

TEST(CodecConverter, RegionsBandsAndCoefficientsAreChecked) {
    RgbRaster raster;
    ASSERT_EQ(raster.allocate(4, 4, 0), kOk);
    YccImagePtr im = image(4, 4, 2, 2, 1, {}, {}, {});
    ConverterPtr conv = converter(0);
    // Converting before setTarget is refused with kBadState.
    EXPECT_EQ(conv->convert(im.get(), 0, 0), kBadState);  // no target yet
    const struct {
        int x, y, w, h;
        CodecStatus status;
    } regions[] = {{0, 0, 5, 4, kBadArgument},          {0, 0, 4, 5, kBadArgument},  {1, 0, 4, 1, kBadArgument},
                   {-1, 0, 2, 2, kBadArgument},         {0, 0, 0, 1, kBadArgument},  {0, 1, 4, 3, kOk},
                   {2147483647, 0, 2, 1, kBadArgument}, {0, 0, 2147483647, 1, kBadArgument}};
    for (const auto& r : regions)
        EXPECT_EQ(conv->setTarget(&raster, r.x, r.y, r.w, r.h), r.status) << r.x << "," << r.y << " " << r.w << "x" << r.h;
    // An XRGB converter needs 4 bytes a pixel: a 3-byte raster is too narrow.
    EXPECT_EQ(converter(2)->setTarget(&raster, 0, 0, 4, 4), kBadArgument);

    // The left half of the raster becomes the target for the argument checks below.
    ASSERT_EQ(conv->setTarget(&raster, 0, 0, 2, 4), kOk);
    EXPECT_EQ(conv->convert(nullptr, 0, 0), kBadArgument);
    EXPECT_EQ(conv->convert(im.get(), 1, 0), kBadArgument);  // not on a sampling cell
    EXPECT_EQ(conv->convert(im.get(), 0, 1), kBadArgument);
    EXPECT_EQ(conv->convert(im.get(), 4, 0), kBadArgument);  // x + width beyond the image
    EXPECT_EQ(conv->convert(im.get(), 0, 6), kBadArgument);  // below the image
    // Every refused convert leaves all four target rows unbegun.
    EXPECT_EQ(conv->rowsNotBegun(), 4);

    // A zero luma green (or a zero denominator) would divide by zero.
    const Rational noGreen[3] = {{299, 1000}, {0, 1}, {114, 1000}};
    // The image's own coefficients are changed, and both convert and toRgbRaster must refuse them:
    // toRgbRaster answers with a null raster.
    const Rational zeroDenominator[3] = {{299, 1000}, {587, 0}, {114, 1000}};
    for (const Rational* k : {noGreen, zeroDenominator}) {
        for (int i = 0; i < 3; ++i) im->coefficients[i] = k[i];
        EXPECT_EQ(conv->convert(im.get(), 0, 0), kBadCoefficient);
        EXPECT_FALSE(im->toRgbRaster());
    }
    // Refused coefficients write nothing, so all four rows are still unbegun.
    EXPECT_EQ(conv->rowsNotBegun(), 4);

    // Coefficients beyond 1 convert without overflow; chroma 128 leaves red
    // and blue at the luma.
    const Rational large[3] = {{3, 1}, {40000, 1}, {4000000000u, 1}};
    // 4000000000 needs the u suffix because it does not fit an int32; the test requires that the
    // arithmetic still gives in-range bytes.
    for (int i = 0; i < 3; ++i) im->coefficients[i] = large[i];
    std::memset(im->luma, 200, 16);
    std::memset(im->cb, 128, 4);
    std::memset(im->cr, 128, 4);
    // With every chroma sample at 128, the chroma offsets are 0, so R (byte 0) and B (byte 2)
    // equal the luma of 200, whatever the coefficients.
    RgbRasterPtr rgb = im->toRgbRaster();
    ASSERT_TRUE(rgb);
    EXPECT_EQ(rgb->data[0], 200);
    EXPECT_EQ(rgb->data[2], 200);
    // Extreme chroma with the large coefficients must still produce a raster; only success is
    // checked here.
    im->cr[0] = 255;
    im->cb[0] = 0;
    EXPECT_TRUE(im->toRgbRaster());
}

// The rounded-half-to-even means the siting rules ask for.
int mean2(int a, int b) { return (a + b + (((a + b) >> 1) & 1)) >> 1; }
// Adds half, rounded to even, before dividing by 4: s = 6 → (6 + 3) >> 2 = 2, s = 10 → (10 + 1) >>
// 2 = 2, s = 14 → (14 + 3) >> 2 = 4. mean2 does the same for two samples.
int mean4(int s) { return (s + ((s >> 1) & 3)) >> 2; }

// R, G, B of the TIFF 6.0 formulas in floating point, clamped.
void reference(int y, int cb, int cr, double out[3]) {
    // R and B come from the chroma offsets scaled by 2 − 2k (1.402 and 1.772); G is found by
    // solving Y = kr·R + kg·G + kb·B using the already clamped R and B.
    const double kr = 0.299, kg = 0.587, kb = 0.114;
    auto clamp = [](double v) { return v < 0 ? 0.0 : v > 255 ? 255.0 : v; };
    const double r = clamp(y + (cr - 128) * (2 - 2 * kr));
    const double b = clamp(y + (cb - 128) * (2 - 2 * kb));
    out[0] = r;
    out[1] = clamp((y - kb * b - kr * r) / kg);
    out[2] = b;
}

// Chroma sample c of pixel (i, r) in a w x h picture by its siting.
int chromaAt(const YccImage& im, const std::uint8_t* plane, int w, int h, int i, int r) {
    // cw is the chroma plane's row length in samples, which is what at() uses to index the plane.
    const int hf = im.hFactor, vf = im.vFactor, cw = im.chromaWidth;
    auto at = [&](int j, int k) { return int(plane[k * cw + j]); };
    // With centred siting, every pixel takes its own cell's sample, with no averaging.
    if (im.siting == YccImage::kCentred) return at(i / hf, r / vf);
    const int j = i / hf, k = r / vf;
    // Averages only for odd pixels under hf 2, and only when a next cell exists: with w = 13, (13
    // − 1) / 2 = 6, so pixels 1 to 11 average; with w = 4, (4 − 1) / 2 = 1, so pixel 3 repeats its
    // cell.
    const bool oddColumn = hf == 2 && (i & 1) && j < (w - 1) / 2;
    // The same rule down the rows: with h = 20 there are 10 chroma rows, and row 19 (k = 9)
    // repeats because 9 + 1 < 10 fails.
    const bool oddRow = vf == 2 && (r & 1) && k + 1 < (h + 1) / 2;
    // A pixel odd in both directions averages the four surrounding samples.
    if (oddColumn && oddRow) return mean4(at(j, k) + at(j + 1, k) + at(j, k + 1) + at(j + 1, k + 1));
    if (oddColumn) return mean2(at(j, k), at(j + 1, k));
    if (oddRow) return mean2(at(j, k), at(j, k + 1));
    return at(j, k);
}

// Converts `whole` region (width w) in bands of the given heights, each band
// a separate image as a reader delivers it.
RgbRasterPtr inBands(const YccImage& whole, int w, int layout, const std::vector<int>& bands) {
    // The raster is filled with 0xEE first, so any byte the converter never writes shows up when
    // the results are compared.
    RgbRasterPtr raster(new RgbRaster);
    EXPECT_EQ(raster->allocate(w, whole.height, layout), kOk);
    std::memset(raster->data, 0xEE, size_t(raster->stride) * size_t(raster->height));
    ConverterPtr conv = converter(layout);
    EXPECT_EQ(conv->setTarget(raster.get(), 0, 0, w, whole.height), kOk);
    int y = 0;
    for (int n : bands) {
        // Each band is a new image with the whole picture's factors and siting, as a reader would
        // hand over one strip of rows.
        YccImage band(whole.hFactor, whole.vFactor);
        EXPECT_EQ(band.allocate(whole.width, n), kOk);
        band.siting = whole.siting;
        // Luma rows y to y + n − 1 of the whole picture.
        std::memcpy(band.luma, whole.luma + size_t(y) * whole.width, size_t(n) * whole.width);
        // The band's chroma starts at chroma row y / vFactor; the splits used keep y even when
        // vFactor is 2, so that division is exact.
        const size_t cw = size_t(whole.chromaWidth), c0 = size_t(y / whole.vFactor) * cw;
        const size_t rows = size_t(band.chromaHeight());
        std::memcpy(band.cb, whole.cb + c0, rows * cw);
        std::memcpy(band.cr, whole.cr + c0, rows * cw);
        // Each band is converted at its own (0, 0); the converter itself carries on from the
        // target row where the previous band ended.
        EXPECT_EQ(conv->convert(&band, 0, 0), kOk);
        y += n;
    }
    // The band heights must add up to the target's height, so no row is left unbegun.
    EXPECT_EQ(conv->rowsNotBegun(), 0);
    return raster;
}

TEST(CodecConverter, BandsLayoutsAndFormulasAgreeForEverySampling) {
    // A fixed seed makes a failure repeat on every run.
    std::mt19937 random(20261213);
    const int height = 20;
    for (int hf : {1, 2})
        for (int vf : {1, 2})
            for (int siting : {1, 2}) {
                // The image is one column wider than the region when the
                // region's odd width leaves a half cell.
                const int w = hf == 2 ? 13 : 11, iw = hf == 2 ? 14 : 11;
                // iw is the allocated width: 14 when hf is 2, so that the 13-column region's last
                // pixel still has a chroma cell.
                YccImage whole{std::uint16_t(hf), std::uint16_t(vf)};
                ASSERT_EQ(whole.allocate(iw, height), kOk);
                whole.siting = std::uint16_t(siting);
                const size_t chroma = size_t(whole.chromaWidth) * size_t(whole.chromaHeight());
                for (size_t i = 0; i < size_t(iw) * height; ++i) whole.luma[i] = std::uint8_t(random());
                for (size_t i = 0; i < chroma; ++i) {
                    whole.cb[i] = std::uint8_t(random());
                    whole.cr[i] = std::uint8_t(random());
                }
                const std::string name =
                    std::to_string(hf) + "x" + std::to_string(vf) + " positioning " + std::to_string(siting);
                SCOPED_TRACE(name);

                // A single band covering the whole height is the result the banded runs must match
                // byte for byte.
                RgbRasterPtr single = inBands(whole, w, 0, {height});
                for (int i = 0; i < w; ++i)
                    for (int r = 0; r < height; ++r) {
                        const int y = whole.luma[r * iw + i];
                        double want[3];
                        // Both chroma samples are worked out by the siting rule, then fed to the
                        // floating-point formulas, and each channel must be within 1 of the
                        // result.
                        reference(y, chromaAt(whole, whole.cb, w, height, i, r),
                                  chromaAt(whole, whole.cr, w, height, i, r), want);
                        const std::uint8_t* got = single->data + r * single->stride + 3 * i;
                        for (int c = 0; c < 3; ++c)
                            ASSERT_LE(std::fabs(got[c] - want[c]), 1.0)
                                << "pixel " << i << "," << r << " channel " << c;
                    }

                // Heights 16 + 4 and ten bands of 2; the third split is uneven (7 + 13) only when
                // vf is 1, and keeps to even rows (6 + 14) when vf is 2.
                std::vector<std::vector<int>> splits = {{16, 4}, {2, 2, 2, 2, 2, 2, 2, 2, 2, 2}};
                splits.push_back(vf == 1 ? std::vector<int>{7, 13} : std::vector<int>{6, 14});
                for (const auto& bands : splits) {
                    RgbRasterPtr split = inBands(whole, w, 0, bands);
                    // Banded conversion must give exactly the bytes of the single band, 0xEE-free
                    // padding included.
                    EXPECT_EQ(0, std::memcmp(split->data, single->data, size_t(single->stride) * height))
                        << bands.size() << " bands from " << bands[0];
                }

                // The DIB must hold the single-band rows mirrored top to bottom with R and B
                // swapped; XRGB must hold a zero byte followed by the same R, G, B.
                RgbRasterPtr dib = inBands(whole, w, 1, {16, 4});
                RgbRasterPtr xrgb = inBands(whole, w, 2, {16, 4});
                for (int r = 0; r < height; ++r) {
                    const std::uint8_t* rgb = single->data + r * single->stride;
                    const std::uint8_t* d = dib->data + (height - 1 - r) * dib->stride;
                    const std::uint8_t* x = xrgb->data + r * xrgb->stride;
                    for (int i = 0; i < w; ++i) {
                        ASSERT_EQ(d[3 * i], rgb[3 * i + 2]) << i << "," << r;
                        ASSERT_EQ(d[3 * i + 1], rgb[3 * i + 1]);
                        ASSERT_EQ(d[3 * i + 2], rgb[3 * i]);
                        ASSERT_EQ(x[4 * i], 0);
                        ASSERT_EQ(0, std::memcmp(x + 4 * i + 1, rgb + 3 * i, 3)) << i << "," << r;
                    }
                }
            }
}

TEST(CodecConverter, ImagesConvertToTheThreeLayoutsWithClearedPadding) {
    std::mt19937 random(7);
    // A 6 × 4 image at 2 × 2 sampling has 3 × 2 = 6 chroma samples in each plane, which the loop
    // below fills.
    YccImage im(2, 2);
    ASSERT_EQ(im.allocate(6, 4), kOk);
    for (int i = 0; i < 24; ++i) im.luma[i] = std::uint8_t(random());
    for (int i = 0; i < 6; ++i) {
        im.cb[i] = std::uint8_t(random());
        im.cr[i] = std::uint8_t(random());
    }
    RgbRasterPtr rgb = im.toRgbRaster(), dib = im.toDibRaster(), xrgb = im.toXrgbRaster();
    ASSERT_TRUE(rgb && dib && xrgb);
    EXPECT_EQ(rgb->layout, 0);
    EXPECT_EQ(dib->layout, 1);
    EXPECT_EQ(xrgb->layout, 2);
    // A DIB row of 6 × 3 = 18 bytes is padded to 20; an XRGB row of 6 × 4 = 24 bytes needs no
    // padding.
    EXPECT_EQ(dib->stride, 20);
    EXPECT_EQ(xrgb->stride, 24);
    for (int r = 0; r < 4; ++r) {
        // The DIB's two padding bytes must be zero rather than left uninitialised.
        EXPECT_EQ(dib->data[r * 20 + 18], 0);
        EXPECT_EQ(dib->data[r * 20 + 19], 0);
        // DIB row 3 − r starts with B, which is byte 2 of the packed RGB row r; in XRGB, byte 1 is
        // R.
        EXPECT_EQ(dib->data[(3 - r) * 20], rgb->data[r * 18 + 2]);
        EXPECT_EQ(xrgb->data[r * 24 + 1], rgb->data[r * 18]);
    }
    // An image that was never allocated gives a null raster in every layout.
    YccImage empty(1, 1);
    EXPECT_FALSE(empty.toRgbRaster());
    EXPECT_FALSE(empty.toDibRaster());
}

TEST(CodecConverter, RgbRowsTurnIntoYccAndBack) {
    // Flat colour cells survive the way there and back.
    RgbRaster rgb;
    ASSERT_EQ(rgb.allocate(7, 5, 0), kOk);
    // Rows 0 and 1 take the first colour, rows 2 to 4 the second.
    const std::uint8_t colours[2][3] = {{200, 40, 90}, {30, 160, 220}};
    for (int r = 0; r < 5; ++r)
        for (int i = 0; i < 7; ++i) std::memcpy(rgb.data + r * rgb.stride + 3 * i, colours[r < 2 ? 0 : 1], 3);
    for (int f : {1, 2}) {
        // At factor 2, the 7 × 5 raster becomes an 8 × 6 image, each size rounded up to whole
        // cells.
        YccImagePtr ycc = rgb.toYcc(std::uint16_t(f), std::uint16_t(f));
        ASSERT_TRUE(ycc);
        EXPECT_EQ(ycc->width, f == 2 ? 8 : 7);
        EXPECT_EQ(ycc->height, f == 2 ? 6 : 5);
        RgbRasterPtr back = ycc->toRgbRaster();
        ASSERT_TRUE(back);
        // Rows 0 and 4 lie in cells of one colour at either factor.
        for (int r : {0, 4})
            for (int c = 0; c < 3; ++c)
                EXPECT_NEAR(back->data[r * back->stride + 3 + c], colours[r < 2 ? 0 : 1][c], 2) << f << " row " << r;
    }
    // A sampling factor of 4 is refused, and toYcc answers with a null image.
    EXPECT_FALSE(rgb.toYcc(4, 1));

    // Luma red or blue of 1 divides by zero on this way, luma green above 1
    // leaves the arithmetic's range.
    YccImage ycc(1, 1);
    // The image already matches the raster's size, so fromRgb with the default coefficients
    // succeeds before the bad cases below.
    ASSERT_EQ(ycc.allocate(7, 5), kOk);
    EXPECT_EQ(ycc.fromRgb(&rgb), kOk);
    // The four sets have luma red 1, luma blue 1, luma green 3/2, and a luma green of 0, which is
    // refused as well.
    const Rational bad[][3] = {{{1, 1}, {0, 1}, {0, 1}}, {{0, 1}, {1, 2}, {1, 1}}, {{1, 10}, {3, 2}, {1, 10}},
                               {{1, 10}, {0, 1}, {1, 10}}};
    for (const auto& k : bad) {
        for (int i = 0; i < 3; ++i) ycc.coefficients[i] = k[i];
        EXPECT_EQ(ycc.fromRgb(&rgb), kBadCoefficient);
        // The converter is made with the default coefficients, yet it still refuses, so it takes
        // its coefficients from the YccImage it writes to.
        std::unique_ptr<YccConverter> down(makeYccConverter(kDefault));
        ASSERT_EQ(down->setSource(&rgb, 0, 0, 7, 5), kOk);
        EXPECT_EQ(down->convert(&ycc, 0, 0), kBadCoefficient);
    }
    RgbRaster xrgb;
    ASSERT_EQ(xrgb.allocate(7, 5, 2), kOk);
    for (int i = 0; i < 3; ++i) ycc.coefficients[i] = kDefault[i];
    // A 4-byte XRGB source is refused by fromRgb even with good coefficients.
    EXPECT_EQ(ycc.fromRgb(&xrgb), kBadArgument);
}

}  // namespace
