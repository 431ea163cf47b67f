// Luma/chroma to RGB.
#include <gtest/gtest.h>

#include "ColourSupport.h"
#include "YccToRgbStage.h"

namespace {

using namespace rawdev;
using namespace stagetest;

// One pixel value in Y, Cr and Cb, and the R, G and B expected after conversion.
struct YccCase {
    const char* name;
    std::uint16_t y, cr, cb;
    std::uint16_t r, g, b;
};

// Chroma is centred on 32768: R = Y + 1.402·Cr', G = Y − 0.71414·Cr' − 0.34414·Cb', B = Y +
// 1.772·Cb'. Results are limited to 0..65535. Example: Y 1000 with Cb 0 gives B = 1000 − 58065,
// which is limited to 0, and G = 1000 + 11277 = 12277.
TEST(YccToRgbStage, ConvertsByTheFixedMatrix) {
    const YccCase cases[] = {
        {"neutral", 32768, 32768, 32768, 32768, 32768, 32768},
        {"black", 0, 32768, 32768, 0, 0, 0},
        // R = 30000 + 1402, G = 30000 - 714.14 + 688.28, B = 30000 - 3544
        {"mixed", 30000, 33768, 30768, 31402, 29974, 26456},
        {"red above range is limited", 65535, 65535, 32768, 65535, 42135, 65535},
        {"blue below range is limited", 1000, 32768, 0, 1000, 12277, 0},
        // 0.5 rounds up: Y + 1.402 x 5 = 107.01 -> 107; G = 100 - 3.5707 = 96.43 -> 96
        {"rounding", 100, 32773, 32768, 107, 96, 100},
    };
    for (const YccCase& c : cases) {
        SCOPED_TRACE(c.name);
        ColourHolder img(makeFlatColour(3, 2, kKindYcc, c.y, c.cr, c.cb));
        YccToRgbStage stage;
        stage.setImage(img.get());
        ASSERT_EQ(0, stage.run());
        EXPECT_EQ(c.r, sampleAt(img.get(), 0, 1, 2));
        EXPECT_EQ(c.g, sampleAt(img.get(), 1, 1, 2));
        EXPECT_EQ(c.b, sampleAt(img.get(), 2, 1, 2));
        // The samples are converted in place, but the image's kind is not switched to RGB.
        EXPECT_EQ(kKindYcc, img->kind()) << "the kind code stays 6";
        EXPECT_EQ(0, stage.status());
        EXPECT_EQ(img.get(), stage.image());
    }
}

// An RGB image is refused with -1 and its samples are not touched. A single plane and a null image
// are both refused with -8.
TEST(YccToRgbStage, RefusesOtherImages) {
    ColourHolder rgb(makeFlatColour(2, 2, kKindRgb, 1, 2, 3));
    YccToRgbStage stage;
    stage.setImage(rgb.get());
    EXPECT_EQ(-1, stage.run());
    EXPECT_EQ(1, sampleAt(rgb.get(), 0, 0, 0));
    EXPECT_EQ(3, sampleAt(rgb.get(), 2, 1, 1));

    Plane16 mosaic;
    ASSERT_EQ(0, mosaic.create(2, 2));
    stage.setImage(&mosaic);
    EXPECT_EQ(-8, stage.run());
    stage.setImage(nullptr);
    EXPECT_EQ(-8, stage.run());
}

}  // namespace
