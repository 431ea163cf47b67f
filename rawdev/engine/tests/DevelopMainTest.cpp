// The main development, end to end: the generated sample raw file and
// parameter block through readRawSamples and developMain to 16-bit RGB
// planes, on the normal and on the banded path, with cancels and allocation
// failures at every step.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <string>

#include "AllocationCounter.h"
#include "DevelopFixture.h"
#include "PipelineContext.h"
#include "ProgressScript.h"

namespace {

using namespace rawdev;
using devtest::ImagePtr;
using devtest::Sample;
using devtest::sampleAt;
using stagetest::ProgressScript;

// The value the dynamic-range merge makes of a patch channel: the main sample
// s1 plus s1 x s2 / 65535 (the sample block's knee), s2 the second plane set's
// sample (a quarter of the signal).
double expectedValue(const devsample::SampleOptions& o, unsigned patch, unsigned channel) {
    const double s1 = devsample::importedValue(o, patch, channel);
    if (!o.secondPlaneSet) return s1;
    const devsample::Patch& p = o.patches[patch];
    const unsigned raw = channel == 0 ? p.red : channel == 1 ? p.green : p.blue;
    const double s2 = 4.0 * (raw / 4);
    return std::trunc(s1 + s1 / 65535.0 * s2 + 0.5);
}

// Checks every pixel of a patch stripe's interior (the demosaic and the
// sharpening reach about 14 columns across a stripe edge).
void expectPatchesKeepTheirColour(const ImageBuffer* img, const devsample::SampleOptions& o, double tolerance) {
    ASSERT_EQ(kKindRgb, img->kind());
    for (unsigned i = 0; i < o.patches.size(); ++i) {
        SCOPED_TRACE("patch " + std::to_string(i));
        unsigned first = 0, end = 0;
        devsample::patchColumns(o, i, first, end);
        const devsample::Patch& p = o.patches[i];
        const bool grey = p.red == p.green && p.green == p.blue;
        double worst = 0, spread = 0;
        for (std::uint32_t y = 16; y + 16 < img->height(); ++y)
            for (std::uint32_t x = first + 20; x + 20 < end; ++x) {
                for (unsigned c = 0; c < 3; ++c) {
                    const double want = expectedValue(o, i, c);
                    worst = std::max(worst, std::fabs(sampleAt(img, c, y, x) - want) / (want + 1000));
                }
                if (grey) {
                    const int r = sampleAt(img, 0, y, x), g = sampleAt(img, 1, y, x), b = sampleAt(img, 2, y, x);
                    spread = std::max<double>(spread, std::max({r, g, b}) - std::min({r, g, b}));
                }
            }
        EXPECT_LE(worst, tolerance);  // relative to the value + 1000
        EXPECT_LE(spread, 2);  // grey stays grey
    }
}

struct Variant {
    const char* name;
    void (*change)(devsample::SampleOptions&);
    double tolerance;
};

TEST(DevelopMain, FlatPatchesKeepTheirColourBalance) {
    const Variant variants[] = {
        {"two plane sets", [](devsample::SampleOptions&) {}, 0.01},
        {"one plane set", [](devsample::SampleOptions& o) { o.secondPlaneSet = false; }, 0.01},
        {"identity lens distortion", [](devsample::SampleOptions& o) { o.distortion = true; }, 0.01},
        {"alternative demosaic", [](devsample::SampleOptions& o) { o.altDemosaic = true; }, 0.01},
    };
    for (const Variant& v : variants) {
        SCOPED_TRACE(v.name);
        devsample::SampleOptions o;
        v.change(o);
        Sample s(o);
        ASSERT_TRUE(s.prepare());
        testkit::AllocationScope scope;
        {
            ImagePtr out;
            ASSERT_EQ(0, s.develop(out));
            ASSERT_TRUE(out);
            EXPECT_EQ(2 * o.width, out->width());
            EXPECT_EQ(o.height, out->height());
            expectPatchesKeepTheirColour(out.get(), o, v.tolerance);
        }
        EXPECT_EQ(0, scope.leaked());
    }
}

TEST(DevelopMain, ReadRawSamplesFillsPlanesAndIdentityMaps) {
    devsample::SampleOptions o;
    o.distortion = true;
    Sample s(o);
    ASSERT_TRUE(s.prepare());
    ASSERT_EQ(1, s.info[info::kSecondPlaneSet]);
    ASSERT_EQ(0, s.info[info::kDistortionSkip]);
    const std::uint32_t W = 2 * o.width, H = o.height / 2;
    const auto* samples = reinterpret_cast<const std::uint16_t*>(s.buffer.data());
    // Mosaic row k: even columns from raw row 2k, odd columns from raw row 2k + 1.
    // The black level is not taken from the last two rows and four columns.
    for (int set = 1; set <= 2; ++set)
        for (std::uint32_t k = 0; k + 2 < H; ++k)
            for (std::uint32_t c = 0; c + 4 < W; ++c) {
                const unsigned rawRow = 2 * k + (c % 2), rawCol = c / 2;
                const unsigned want = 4u * (devsample::rawValue(o, set, rawRow, rawCol) - o.black);
                ASSERT_EQ(want, samples[(set - 1) * W * H + k * W + c]) << set << " " << k << "," << c;
            }
    // The maps behind the planes: 2H rows of W 16.16 positions, x then y.
    const auto* maps = reinterpret_cast<const std::int32_t*>(samples + 2 * W * H);
    for (std::uint32_t r = 0; r < 2 * H; ++r)
        for (std::uint32_t c = 0; c < W; ++c) {
            ASSERT_EQ(std::int32_t(c) << 16, maps[r * W + c]) << r << "," << c;
            ASSERT_EQ(std::int32_t(r) << 16, maps[2 * H * W + r * W + c]) << r << "," << c;
        }
}

TEST(DevelopMain, ReadRawSamplesRefusesAClosedFile) {
    Sample s;
    ASSERT_TRUE(s.prepare());
    std::vector<std::uint8_t> before = s.buffer;
    ASSERT_EQ(0, closeRawFile(&s.handle));
    EXPECT_EQ(-1, readRawSamples(&s.handle, s.blockBytes(), &s.record.size, s.buffer.data(), s.info.data(), false));
    EXPECT_EQ(-1, readRawSamples(nullptr, s.blockBytes(), &s.record.size, s.buffer.data(), s.info.data(), false));
    EXPECT_EQ(before, s.buffer);
}

// Final stage 13: the picture at output size and, beside it, the plain crop of
// the same developed picture, which is the whole-size development cut to the
// crop window.
TEST(DevelopMain, FinalStage13GivesTheResizedPictureAndThePlainCrop) {
    Sample whole, display;
    ASSERT_TRUE(whole.prepare());
    ASSERT_TRUE(display.prepare());
    ImagePtr full;
    ASSERT_EQ(0, whole.develop(full));

    DevelopSize& z = display.record.size;
    z.cropLeft = 40;
    z.cropTop = 8;
    z.cropWidth = 160;
    z.cropHeight = 32;
    z.outputWidth = 80;
    z.outputHeight = 16;
    testkit::AllocationScope scope;
    {
        ImageBuffer* out1 = nullptr;
        ImageBuffer* out2 = nullptr;
        ASSERT_EQ(0, developMain(display.buffer.data(), &display.record, display.blockBytes(), display.info.data(),
                                 &display.grey, 0, nullptr, 13, &out1, &out2));
        ImagePtr resized(out1), crop(out2);
        ASSERT_TRUE(resized && crop);
        EXPECT_EQ(80u, resized->width());
        EXPECT_EQ(16u, resized->height());
        ASSERT_EQ(160u, crop->width());
        ASSERT_EQ(32u, crop->height());
        for (unsigned p = 0; p < 3; ++p)
            for (std::uint32_t y = 0; y < 32; ++y)
                for (std::uint32_t x = 0; x < 160; ++x)
                    ASSERT_EQ(sampleAt(full.get(), p, y + 8, x + 40), sampleAt(crop.get(), p, y, x)) << y << "," << x;
        // Halving with phase 0 takes every second sample.
        for (unsigned p = 0; p < 3; ++p)
            for (std::uint32_t y = 0; y < 16; ++y)
                for (std::uint32_t x = 0; x < 80; ++x)
                    ASSERT_EQ(sampleAt(crop.get(), p, 2 * y, 2 * x), sampleAt(resized.get(), p, y, x));

        // Without the second image only the resized picture comes back.
        ImageBuffer* only = nullptr;
        ASSERT_EQ(0, developMain(display.buffer.data(), &display.record, display.blockBytes(), display.info.data(),
                                 &display.grey, 0, nullptr, 13, &only, nullptr));
        ImagePtr held(only);
        ASSERT_TRUE(held);
        EXPECT_EQ(80u, held->width());
    }
    EXPECT_EQ(0, scope.leaked());
}

TEST(DevelopMain, RefusesOtherFinalStagesAndMissingRecords) {
    Sample s;
    ASSERT_TRUE(s.prepare());
    testkit::AllocationScope scope;
    ImageBuffer* out = reinterpret_cast<ImageBuffer*>(&s);  // must be cleared
    EXPECT_EQ(-1, developMain(s.buffer.data(), &s.record, s.blockBytes(), s.info.data(), &s.grey, 0, nullptr, 11, &out,
                              nullptr));
    EXPECT_EQ(nullptr, out);
    EXPECT_EQ(-1, developMain(s.buffer.data(), &s.record, s.blockBytes(), s.info.data(), nullptr, 0, nullptr, 12, &out,
                              nullptr));
    EXPECT_EQ(-8, developMain(s.buffer.data(), nullptr, s.blockBytes(), s.info.data(), &s.grey, 0, nullptr, 12, &out,
                              nullptr));
    // An image without dynamic-range data cannot be developed.
    s.info[info::kPlaneInfo1 + planeinfo::kHasDynamicRange] = 0;
    EXPECT_EQ(-1, developMain(s.buffer.data(), &s.record, s.blockBytes(), s.info.data(), &s.grey, 0, nullptr, 12, &out,
                              nullptr));
    EXPECT_EQ(nullptr, out);
    EXPECT_EQ(0, scope.leaked());
}

// --- normal and banded path ------------------------------------------------------

// A tall sample with patch rows, so that horizontal edges cross the bands.
devsample::SampleOptions tallSample(std::uint32_t overlap) {
    devsample::SampleOptions o;
    o.height = 192;
    o.patchRows = 6;
    o.bandOverlap = overlap;
    return o;
}

struct Geometry {
    const char* name;
    std::uint32_t cropLeft, cropTop, cropWidth, cropHeight, outputWidth, outputHeight;
    std::uint8_t bandRowMode, cropMode;
};

const Geometry kGeometries[] = {
    {"whole picture", 0, 0, 256, 192, 256, 192, 0, 0},
    {"vertical resize 3/4", 0, 0, 256, 192, 256, 144, 0, 0},
    {"resize to 3/8", 0, 0, 256, 192, 96, 72, 0, 0},
    {"filter crop", 8, 16, 240, 160, 240, 160, 0, 1},
    {"filter crop, resize, band rows kept", 8, 16, 240, 160, 180, 120, 1, 1},
    {"vertical resize 3/4, band rows kept", 0, 0, 256, 192, 256, 144, 1, 0},
};

void setGeometry(Sample& s, const Geometry& g) {
    DevelopSize& z = s.record.size;
    z.cropLeft = g.cropLeft;
    z.cropTop = g.cropTop;
    z.cropWidth = g.cropWidth;
    z.cropHeight = g.cropHeight;
    z.outputWidth = g.outputWidth;
    z.outputHeight = g.outputHeight;
    z.bandRowMode = g.bandRowMode;
    z.cropMode = g.cropMode;
}

// Output rows where the two pictures differ, with the largest difference.
std::vector<std::pair<std::uint32_t, int>> differingRows(const ImageBuffer* a, const ImageBuffer* b) {
    std::vector<std::pair<std::uint32_t, int>> rows;
    for (std::uint32_t y = 0; y < a->height(); ++y) {
        int d = 0;
        for (unsigned p = 0; p < 3; ++p)
            for (std::uint32_t x = 0; x < a->width(); ++x)
                d = std::max(d, std::abs(int(sampleAt(a, p, y, x)) - int(sampleAt(b, p, y, x))));
        if (d) rows.push_back({y, d});
    }
    return rows;
}

void developBoth(const devsample::SampleOptions& o, const Geometry& g, ImagePtr& normal, ImagePtr& banded) {
    Sample a(o), b(o);
    ASSERT_TRUE(a.prepare());
    ASSERT_TRUE(b.prepare());
    setGeometry(a, g);
    setGeometry(b, g);
    ASSERT_EQ(0, a.develop(normal, 0));
    ASSERT_EQ(0, b.develop(banded, 1));
    ASSERT_EQ(normal->width(), banded->width());
    ASSERT_EQ(normal->height(), banded->height());
    ASSERT_EQ(normal->kind(), banded->kind());
}

// With an overlap that covers the reach of the demosaic, the sharpening and
// the crop filter, the four bands give exactly the picture of one development,
// with and without resizing.
TEST(DevelopMain, BandedPathEqualsTheNormalOneWhenTheOverlapCoversTheFilters) {
    for (const Geometry& g : kGeometries) {
        SCOPED_TRACE(g.name);
        ImagePtr normal, banded;
        developBoth(tallSample(40), g, normal, banded);
        if (!normal || !banded) continue;
        EXPECT_TRUE(differingRows(normal.get(), banded.get()).empty());
    }
    for (auto change : {+[](devsample::SampleOptions& o) { o.altDemosaic = true; },
                        +[](devsample::SampleOptions& o) { o.distortion = true; }}) {
        devsample::SampleOptions o = tallSample(40);
        change(o);
        ImagePtr normal, banded;
        developBoth(o, kGeometries[0], normal, banded);
        if (normal && banded) {
            EXPECT_TRUE(differingRows(normal.get(), banded.get()).empty());
        }
    }
}

// With the smallest overlap (20 rows) a band's first own rows lie within the
// demosaic's reach of the band's top edge: across a strong horizontal edge
// there they may differ slightly.  Every other row is the same.
TEST(DevelopMain, BandedPathDiffersOnlyNearBandStartsWithTheSmallestOverlap) {
    for (const Geometry& g : kGeometries) {
        SCOPED_TRACE(g.name);
        ImagePtr normal, banded;
        developBoth(tallSample(0), g, normal, banded);  // raised to 20
        if (!normal || !banded) continue;
        const double V = double(g.outputHeight) / g.cropHeight;
        for (const auto& row : differingRows(normal.get(), banded.get())) {
            // The picture row the output row stands for, relative to the crop.
            const double y = row.first / V;
            const double band = g.cropHeight / 4.0;
            const double fromStart = y - std::floor(y / band) * band;
            EXPECT_GE(y, band) << "row " << row.first;  // band 0 starts at the picture's top
            EXPECT_LT(fromStart, 4.0) << "row " << row.first;
            EXPECT_LE(row.second, 16) << "row " << row.first;
        }
    }
}

// A filter crop closer than two samples to the picture's edge: each band's
// filter window keeps two samples inside its image, so a band comes out
// narrower than the output.  The banded path refuses it instead of collecting
// short rows.
TEST(DevelopMain, BandedFilterCropAtThePictureEdgeIsRefused) {
    Sample s(tallSample(40));
    ASSERT_TRUE(s.prepare());
    setGeometry(s, {"edge", 0, 16, 256, 160, 256, 160, 0, 1});
    testkit::AllocationScope scope;
    {
        ImagePtr out;
        EXPECT_EQ(-1, s.develop(out, 1));
        EXPECT_FALSE(out);
        ASSERT_EQ(0, s.develop(out, 0));  // the normal path takes edge samples
    }
    EXPECT_EQ(0, scope.leaked());
}

// --- cancel and allocation failure at every step ---------------------------------

struct Path {
    const char* name;
    std::uint8_t bandMode;
    std::int16_t finalStage;
    bool secondImage;
};

const Path kPaths[] = {
    {"normal", 0, 12, false},
    {"banded", 1, 12, false},
    {"display", 0, 13, true},
};

Result runPath(Sample& s, const Path& p, ProgressMeter* meter) {
    ImageBuffer* out1 = nullptr;
    ImageBuffer* out2 = nullptr;
    const Result r = developMain(s.buffer.data(), &s.record, s.blockBytes(), s.info.data(), &s.grey, p.bandMode, meter,
                                 p.finalStage, &out1, p.secondImage ? &out2 : nullptr);
    if (r != 0) {
        EXPECT_EQ(nullptr, out1);
        EXPECT_EQ(nullptr, out2);
    }
    delete out1;
    delete out2;
    return r;
}

Sample* smallSample(devsample::SampleOptions o = {}) {
    o.width = 64;
    o.height = 96;
    o.patchRows = 3;
    auto* s = new Sample(o);
    if (!s->prepare()) {
        delete s;
        return nullptr;
    }
    s->record.size.outputWidth = 96;  // a resize at the end
    s->record.size.outputHeight = 72;
    return s;
}

TEST(DevelopMain, CancelAtEveryProgressStepLeavesNothing) {
    for (const Path& p : kPaths) {
        SCOPED_TRACE(p.name);
        std::unique_ptr<Sample> s(smallSample());
        ASSERT_TRUE(s);
        ProgressScript count;
        ASSERT_EQ(0, runPath(*s, p, count.meter()));
        const int steps = count.calls();
        EXPECT_GT(steps, 25);
        for (int k = 1; k <= steps; ++k) {
            testkit::AllocationScope scope;
            {
                ProgressScript cancel(k);
                ASSERT_EQ(-11, runPath(*s, p, cancel.meter())) << "step " << k;
                EXPECT_EQ(k, cancel.calls());
            }
            ASSERT_EQ(0, scope.leaked()) << "step " << k;
        }
    }
}

TEST(DevelopMain, AllocationFailureAtEveryStepLeavesNothing) {
    for (const Path& p : kPaths) {
        for (bool alt : {false, true}) {
            SCOPED_TRACE(std::string(p.name) + (alt ? ", alternative demosaic" : ""));
            devsample::SampleOptions o;
            o.altDemosaic = alt;
            o.distortion = true;
            std::unique_ptr<Sample> s(smallSample(o));
            ASSERT_TRUE(s);
            long n = 1;
            for (;; ++n) {
                testkit::AllocationScope scope;
                Result r;
                bool happened;
                {
                    testkit::InjectedFailure failure(n);
                    r = runPath(*s, p, nullptr);
                    happened = failure.happened();
                }
                ASSERT_EQ(0, scope.leaked()) << "allocation " << n;
                if (!happened) {
                    EXPECT_EQ(0, r);
                    break;
                }
                ASSERT_NE(0, r) << "allocation " << n;
                ASSERT_TRUE(r == -1 || r == -2) << "allocation " << n << ": " << r;
            }
            EXPECT_GT(n, 20);
        }
    }
}

}  // namespace
