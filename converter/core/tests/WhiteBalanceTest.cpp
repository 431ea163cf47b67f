// The white-balance fine-tune control: gains from a point for each kind of
// choice, the control units of the point, and the one-step undo copy.
#include <gtest/gtest.h>

#include <cstring>

#include "RawDevelopContext.h"

namespace converter::test {
namespace {

LightSource lightSource(std::uint16_t base, std::uint16_t r, std::uint16_t g, std::uint16_t b) {
    LightSource s{};
    for (unsigned i = 0; i < 72; ++i) s.words[i] = static_cast<std::uint16_t>(1000 + i);
    s.words[66] = base, s.words[67] = r, s.words[68] = g, s.words[69] = b;
    return s;
}

// A binding without a library whose lists hold light sources with channel
// ratios (2, 1, 0.5), (1.1, 1, 0.9) and the default (1.5, 1, 0.75), one colour
// temperature (1.2, 1, 0.8) and a gray block (1.1, 1, 0.9).
class WhiteBalance : public ::testing::Test {
protected:
    void SetUp() override {
        OptionLists& l = c_.optionLists();
        l.lightSources = {lightSource(256, 512, 256, 128), lightSource(300, 330, 300, 270),
                          lightSource(256, 384, 256, 192)};
        l.lightSourceDefault = 2;
        l.temperatures = {ColourTemperature{{5000, 400, 480, 400, 320, 0}}};
        l.grayBlock = GrayBlock{{500, 550, 500, 450, 0, 0}};
    }
    DevelopParams& block() { return c_.currentParams(); }
    void gainsAre(std::uint16_t r, std::uint16_t g, std::uint16_t b) {
        EXPECT_EQ(r, block().gainRed);
        EXPECT_EQ(g, block().gainGreen);
        EXPECT_EQ(b, block().gainBlue);
    }

    RawDevelopContext c_;
};

TEST_F(WhiteBalance, GainsFollowThePointOnTheThreeAxes) {
    // Red is the axis at 270 degrees (the point (0, 32768) is its rim), blue
    // the one at 30 degrees, green at 150.
    struct Row {
        const char* what;
        int mode;
        std::uint16_t index;
        std::uint8_t grayPointSet;
        std::int32_t fx, fy;
        std::uint16_t gains[3];
        double factors[3];
    } rows[] = {
        {"origin", 1, 0, 0, 0, 0, {256, 256, 256}, {1.0, 1.0, 1.0}},
        {"red rim: B x r", 1, 0, 0, 0, 32768, {512, 256, 320}, {2.0, 1.0, 1.25}},
        {"far past the red rim: capped", 1, 0, 0, 0, 327680, {512, 256, 896}, {2.0, 1.0, 3.5}},
        {"opposite the red rim", 1, 0, 0, 0, -32768, {128, 256, 205}, {0.5, 1.0, 0.8}},
        {"far opposite: no cap", 1, 0, 0, 0, -327680, {23, 256, 171}, {0.09, 1.0, 0.67}},
        {"blue rim: B / (2 - r)", 1, 0, 0, 28378, -16384, {171, 256, 171}, {0.67, 1.0, 0.67}},
        {"green rim", 1, 0, 0, -28378, -16384, {171, 256, 320}, {0.67, 1.0, 1.25}},
        {"temperature", 2, 0, 0, -28378, -16384, {364, 400, 440}, {0.91, 1.0, 1.1}},
        {"temperature inside", 2, 0, 0, 5000, 7000, {417, 400, 398}, {1.04, 1.0, 1.0}},
        {"gray point", 3, 0, 1, 283780, -163840, {333, 500, 455}, {0.67, 1.0, 0.91}},
        {"camera: the default light source", 0, 0, 0, 0, 32768, {384, 256, 288}, {1.5, 1.0, 1.13}},
        {"gray mode without a point: the default's channels, the gray base", 3, 0, 0, 0, 32768, {750, 500, 563},
         {1.5, 1.0, 1.13}},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.what);
        block().whiteBalanceMode = row.mode;
        block().lightSourceIndex = block().colourTemperatureIndex = row.index;
        block().grayPointSet = row.grayPointSet;
        c_.setFineTunePoint(row.fx, row.fy);
        const WhiteFactors f = c_.whiteGainsFromPoint();
        gainsAre(row.gains[0], row.gains[1], row.gains[2]);
        EXPECT_DOUBLE_EQ(row.factors[0], f.red);
        EXPECT_DOUBLE_EQ(row.factors[1], f.green);
        EXPECT_DOUBLE_EQ(row.factors[2], f.blue);
    }
}

TEST_F(WhiteBalance, AZeroBaseNeverDivides) {
    // A gray block without a base: the default light source's base and channels.
    c_.optionLists().grayBlock = GrayBlock{};
    block().whiteBalanceMode = 3;
    block().grayPointSet = 1;
    c_.setFineTunePoint(0, 32768);
    c_.whiteGainsFromPoint();
    gainsAre(384, 256, 288);

    // A light source without a base: factors 1.0, the gains stay.
    c_.optionLists().lightSources[0].words[66] = 0;
    block().whiteBalanceMode = 1;
    block().lightSourceIndex = 0;
    block().gainRed = 7, block().gainGreen = 8, block().gainBlue = 9;
    const WhiteFactors f = c_.whiteGainsFromPoint();
    gainsAre(7, 8, 9);
    EXPECT_EQ(1.0, f.red);
    EXPECT_EQ(1.0, f.blue);
}

TEST_F(WhiteBalance, ThePointGivenInControlUnitsIsNotStored) {
    DevelopParams other;
    other.whiteBalanceMode = 1;
    block().whiteBalanceMode = 1;
    c_.setFineTunePoint(11, 12);
    // 100 control units are full scale: (0, 100) is the red rim.
    const WhiteFactors f = c_.setWhiteGainsAt(&other, 0, 100);
    EXPECT_EQ(512, other.gainRed);  // light source 0: 2 x 256
    EXPECT_EQ(2.0, f.red);
    EXPECT_EQ(11, c_.fineTunePoint().x);
    EXPECT_EQ(12, c_.fineTunePoint().y);
    EXPECT_FALSE(c_.whiteUndoKept());
}

TEST_F(WhiteBalance, ResetGivesTheDefaultBaseAndFactorsOfOne) {
    const WhiteFactors f = c_.resetWhiteGains();
    gainsAre(256, 256, 256);
    EXPECT_EQ(1.0, f.red);
    EXPECT_EQ(1.0, f.green);
    EXPECT_EQ(1.0, f.blue);
}

TEST_F(WhiteBalance, ControlUnitsRoundTripAndRoundHalvesAwayFromZero) {
    for (std::int32_t scale : {100, 66}) {
        c_.setWhitePointScale(scale);
        for (std::int32_t x = -scale; x <= scale; x += 7)
            for (std::int32_t y = -scale; y <= scale; y += 11) {
                c_.setWhitePoint(x, y);
                EXPECT_EQ(x, c_.whitePoint().x) << scale << " " << x;
                EXPECT_EQ(y, c_.whitePoint().y) << scale << " " << y;
            }
    }
    c_.setWhitePointScale(100);
    c_.setWhitePoint(1, -1);  // 327.68 either way
    EXPECT_EQ(328, c_.fineTunePoint().x);
    EXPECT_EQ(-328, c_.fineTunePoint().y);
    c_.setWhitePointScale(64);
    c_.setWhitePoint(1, -1);  // exactly 512
    EXPECT_EQ(512, c_.fineTunePoint().x);
    c_.setFineTunePoint(256, -256);  // half a unit at scale 64
    EXPECT_EQ(1, c_.whitePoint().x);
    EXPECT_EQ(-1, c_.whitePoint().y);
    c_.setWhitePointScale(0);  // not a scale: ignored
    EXPECT_EQ(64, c_.whitePointScale());
}

TEST_F(WhiteBalance, SwappingTwiceRestoresTheState) {
    DevelopParams& p = block();
    // Without a kept state the swap changes nothing.
    p.whiteBalanceMode = 2;
    c_.swapWhiteState();
    EXPECT_EQ(2, p.whiteBalanceMode);

    p.whiteBalanceMode = 1;
    p.lightSourceIndex = 1;
    p.colourTemperatureIndex = 0;
    p.grayPoints[1][4] = 99;
    p.gainRed = 10, p.gainGreen = 20, p.gainBlue = 30;
    c_.setWhitePoint(40, -30);  // keeps the state above, then moves the point
    EXPECT_TRUE(c_.whiteUndoKept());
    const ControlPoint moved = c_.whitePoint();
    p.whiteBalanceMode = 3;
    p.lightSourceIndex = 2;
    p.colourTemperatureIndex = 5;
    p.grayPoints[1][4] = 1;
    c_.whiteGainsFromPoint();
    const DevelopParams after = [&] { DevelopParams d; d.copyDataFrom(p); return d; }();

    c_.swapWhiteState();
    EXPECT_EQ(1, p.whiteBalanceMode);
    EXPECT_EQ(1, p.lightSourceIndex);
    EXPECT_EQ(0, p.colourTemperatureIndex);
    EXPECT_EQ(99, p.grayPoints[1][4]);
    EXPECT_EQ(10, p.gainRed);
    EXPECT_EQ(30, p.gainBlue);
    EXPECT_EQ(0, c_.whitePoint().x);

    c_.swapWhiteState();
    EXPECT_EQ(0, std::memcmp(&after, &p, kDevelopDataBytes));
    EXPECT_EQ(moved.x, c_.whitePoint().x);
    EXPECT_EQ(moved.y, c_.whitePoint().y);
}

}  // namespace
}  // namespace converter::test
