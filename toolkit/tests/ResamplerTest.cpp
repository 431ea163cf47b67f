// The bilinear resamplers against a double-precision reference, and the
// promise the image views build on: a rectangle computed alone equals that
// part of the whole scaled picture.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <random>
#include <vector>

#include "ByteImage.h"
#include "ByteResampler.h"
#include "Ref.h"
#include "RgbImage.h"
#include "RgbResampler.h"

using framework::Point;
using framework::Ref;
using toolkit::ByteImage;
using toolkit::ByteResampler;
using toolkit::InlineRgbImage;
using toolkit::RgbImage;
using toolkit::RgbResampler;

namespace {

// A picture of `c` bytes a pixel in plain rows.
struct Picture {
    int width, height, channels;
    std::vector<std::uint8_t> bytes;
    Picture(int w, int h, int c) : width(w), height(h), channels(c), bytes(std::size_t(w) * h * c) {}
    std::uint8_t* row(int y) { return bytes.data() + std::size_t(y) * width * channels; }
    std::uint8_t at(int x, int y, int k) const { return bytes[(std::size_t(y) * width + x) * channels + k]; }
    RgbImage::Raster raster() { return {width, height, bytes.data(), width * channels}; }
};

Picture randomPicture(int w, int h, int c, unsigned seed) {
    Picture p(w, h, c);
    std::mt19937 random(seed);
    for (auto& b : p.bytes) b = static_cast<std::uint8_t>(random());
    return p;
}

// Scales with either resampler; the destination area may be a part.
void scale(Picture& source, Picture& destination, Point scaledSize, int x, int y, int w, int h, int dx, int dy) {
    if (source.channels == 3)
        RgbResampler(scaledSize, Point(source.width, source.height), source.raster())
            .resample(x, y, w, h, destination.raster(), dx, dy);
    else
        ByteResampler(scaledSize, Point(source.width, source.height), source.bytes.data(), source.width)
            .resample(x, y, w, h, destination.bytes.data(), destination.width, dx, dy);
}

// Bilinear value at destination pixel (x, y) of the picture scaled to (dw, dh),
// in doubles: pixel centres at whole numbers, clamped at the edges.
double reference(const Picture& s, int dw, int dh, std::int64_t x, std::int64_t y, int k) {
    auto place = [](std::int64_t d, int sn, int dn, int& lo, double& f) {
        double u = ((2.0 * double(d) + 1.0) * sn - dn) / (2.0 * dn);
        if (u < 0) u = 0;
        if (u > sn - 1) u = sn - 1;
        lo = static_cast<int>(std::floor(u));
        if (lo >= sn - 1) lo = sn > 1 ? sn - 2 : 0;
        f = sn > 1 ? u - lo : 0;
    };
    int l, t;
    double fx, fy;
    place(x, s.width, dw, l, fx);
    place(y, s.height, dh, t, fy);
    const int r = s.width > 1 ? l + 1 : l, b = s.height > 1 ? t + 1 : t;
    const double top = s.at(l, t, k) * (1 - fx) + s.at(r, t, k) * fx;
    const double bottom = s.at(l, b, k) * (1 - fx) + s.at(r, b, k) * fx;
    return top * (1 - fy) + bottom * fy;
}

// Scales a w x h part at (x, y) of the picture scaled to (dw, dh) and compares
// every byte with the reference; answers the largest difference.
double worstDifference(Picture& source, int dw, int dh, int x, int y, int w, int h) {
    Picture out(w, h, source.channels);
    scale(source, out, Point(dw, dh), x, y, w, h, 0, 0);
    double worst = 0;
    for (int j = 0; j < h; ++j)
        for (int i = 0; i < w; ++i)
            for (int k = 0; k < source.channels; ++k)
                worst = std::max(worst, std::fabs(out.at(i, j, k) - reference(source, dw, dh, x + i, y + j, k)));
    return worst;
}

}  // namespace

TEST(Resampler, TwoColumnsToEightCopyAtBothEndsAndWeighBetween) {
    Picture source(2, 1, 3);
    const std::uint8_t left[3] = {0, 100, 255}, right[3] = {160, 20, 7};
    std::copy(left, left + 3, source.row(0));
    std::copy(right, right + 3, source.row(0) + 3);
    Picture out(8, 1, 3);
    scale(source, out, Point(8, 1), 0, 0, 8, 1, 0, 0);
    EXPECT_EQ(RgbResampler(Point(8, 1), Point(2, 1), source.raster()).leadingColumns(), 2);
    struct Case {
        int column, leftWeight;  // of 16
    } cases[] = {{0, 16}, {1, 16}, {2, 14}, {3, 10}, {4, 6}, {5, 2}, {6, 0}, {7, 0}};
    for (const Case& c : cases)
        for (int k = 0; k < 3; ++k)
            EXPECT_EQ(out.at(c.column, 0, k), (left[k] * c.leftWeight + right[k] * (16 - c.leftWeight) + 8) / 16)
                << "column " << c.column << " channel " << k;
}

TEST(Resampler, OnePixelFillsEverythingAndTheSameSizeCopies) {
    Picture dot(1, 1, 3);
    dot.bytes = {12, 34, 56};
    Picture big(9, 5, 3);
    scale(dot, big, Point(9, 5), 0, 0, 9, 5, 0, 0);
    for (int i = 0; i < 9 * 5; ++i)
        for (int k = 0; k < 3; ++k) ASSERT_EQ(big.bytes[std::size_t(i) * 3 + k], dot.bytes[std::size_t(k)]) << i;

    for (int channels : {3, 1}) {
        Picture source = randomPicture(7, 5, channels, 3);
        Picture same(7, 5, channels);
        scale(source, same, Point(7, 5), 0, 0, 7, 5, 0, 0);
        EXPECT_EQ(same.bytes, source.bytes) << channels << " bytes a pixel";
    }
}

TEST(Resampler, EnlargementsAndReductionsStayWithinOneOfTheExactValue) {
    struct Case {
        int sw, sh, dw, dh;
    } cases[] = {
        {5, 4, 37, 23},   // enlarged, four-product blend
        {9, 7, 4, 3},     // reduced
        {40, 30, 17, 13}, // reduced by odd factors
        {3, 8, 11, 2},    // one side up, the other down
        {1, 6, 5, 14},    // one source column
    };
    for (int channels : {3, 1})
        for (const Case& c : cases) {
            Picture source = randomPicture(c.sw, c.sh, channels, 11);
            EXPECT_LE(worstDifference(source, c.dw, c.dh, 0, 0, c.dw, c.dh), 1.0)
                << c.sw << "x" << c.sh << " to " << c.dw << "x" << c.dh << ", " << channels << " bytes a pixel";
        }
}

TEST(Resampler, BothBlendFormulasAroundTwoToTheTwentyFirstPixels) {
    // Just below and at 2^21 destination pixels: the four-product blend, then
    // the blend across and down.  Only parts of the huge pictures are made.
    Picture source = randomPicture(3, 3, 3, 5);
    struct Case {
        int dw, dh;
    } cases[] = {{2047, 1024}, {2048, 1024}, {1 << 16, 1 << 16}};
    for (const Case& c : cases)
        for (Point at : {Point(0, 0), Point(c.dw / 3, c.dh / 2 - 5), Point(c.dw - 40, c.dh - 12)})
            EXPECT_LE(worstDifference(source, c.dw, c.dh, at.x, at.y, 40, 12), 1.0)
                << c.dw << "x" << c.dh << " at " << at.x << "," << at.y;
}

TEST(Resampler, AnyRectangleAloneEqualsThatPartOfTheWhole) {
    struct Case {
        int sw, sh, dw, dh;
    } cases[] = {{13, 11, 29, 17}, {40, 30, 17, 13}, {2, 3, 31, 9}};
    std::mt19937 random(2024);
    for (int channels : {3, 1})
        for (const Case& c : cases) {
            Picture source = randomPicture(c.sw, c.sh, channels, 7);
            Picture whole(c.dw, c.dh, channels);
            scale(source, whole, Point(c.dw, c.dh), 0, 0, c.dw, c.dh, 0, 0);
            for (int n = 0; n < 40; ++n) {
                const int x = int(random() % c.dw), y = int(random() % c.dh);
                const int w = 1 + int(random() % (c.dw - x)), h = 1 + int(random() % (c.dh - y));
                // Into a larger destination at an offset, to show where rows land.
                Picture part(w + 3, h + 2, channels);
                scale(source, part, Point(c.dw, c.dh), x, y, w, h, 3, 2);
                for (int j = 0; j < h; ++j)
                    for (int i = 0; i < w; ++i)
                        for (int k = 0; k < channels; ++k)
                            ASSERT_EQ(part.at(3 + i, 2 + j, k), whole.at(x + i, y + j, k))
                                << "rectangle " << x << "," << y << " " << w << "x" << h << ", " << channels
                                << " bytes a pixel";
                for (int i = 0; i < 3 * channels; ++i) ASSERT_EQ(part.bytes[std::size_t(i)], 0) << "left of the part";
            }
        }
}

TEST(Resampler, RequestsOutsideThePictureOrWithoutPixelsWriteNothing) {
    Picture source = randomPicture(4, 4, 3, 1);
    Picture out(6, 6, 3);
    scale(source, out, Point(6, 6), 6, 0, 3, 3, 0, 0);   // right of the picture
    scale(source, out, Point(0, 6), 0, 0, 6, 6, 0, 0);   // no destination width
    Picture none(0, 0, 3);
    scale(none, out, Point(6, 6), 0, 0, 6, 6, 0, 0);     // no source
    for (auto b : out.bytes) ASSERT_EQ(b, 0);
}

TEST(ByteImage, ScaledUsesTheEightBitResamplerAndOversizedImagesThrow) {
    Ref<ByteImage> image(ByteImage::create(Point(2, 1)));
    image->row(0)[0] = 0;
    image->row(0)[1] = 160;
    Ref<ByteImage> wide(image->scaled(Point(8, 2)));
    ASSERT_EQ(wide->size(), Point(8, 2));
    const std::uint8_t expected[8] = {0, 0, 20, 60, 100, 140, 160, 160};
    for (int y = 0; y < 2; ++y)
        for (int x = 0; x < 8; ++x) EXPECT_EQ(wide->row(y)[x], expected[x]) << x << "," << y;
    Ref<ByteImage> empty(image->scaled(Point(0, 5)));
    EXPECT_EQ(empty->size(), Point(0, 5));

    for (Point size : {Point(-1, 4), Point(4, -1), Point(65536, 65536), Point(0x7FFFFFFF, 2)}) {
        try {
            ByteImage::create(size)->deleteSelf();
            ADD_FAILURE() << size.x << "x" << size.y << " made";
        } catch (int code) {
            EXPECT_EQ(code, -1);
        }
    }
}
