// Crop, filter crop and resize, whole picture and band.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <random>
#include <set>
#include <vector>

#include "AllocationCounter.h"
#include "ColourSupport.h"
#include "CropResizeStage.h"
#include "MosaicSupport.h"

namespace {

using namespace rawdev;
using namespace stagetest;

// memset zeroes every field, including the filter coefficients and filterDivisor; phaseDenominator
// 1 makes the default phase 0/1. An output size of 0 means no resize, and cropMode 0 is the plain
// crop while 1 is the filter crop.
DevelopSize record(std::uint32_t left, std::uint32_t top, std::uint32_t cw, std::uint32_t ch, std::uint32_t ow = 0,
                   std::uint32_t oh = 0, std::uint8_t cropMode = 0) {
    DevelopSize r;
    std::memset(&r, 0, sizeof r);
    r.cropLeft = left;
    r.cropTop = top;
    r.cropWidth = cw;
    r.cropHeight = ch;
    r.outputWidth = ow;
    r.outputHeight = oh;
    r.cropMode = cropMode;
    r.phaseDenominator = 1;
    return r;
}

// Coefficients by offsets k42 ... k58; the divisor D.
void setFilter(DevelopSize& r, std::uint16_t D, std::initializer_list<std::int16_t> k) {
    r.filterDivisor = D;
    std::size_t i = 0;
    for (std::int16_t v : k) r.filter[i++] = v;
}

std::uint16_t varied(unsigned p, std::uint32_t y, std::uint32_t x) {
    // The x² and x·y terms make neighbouring samples differ unevenly, so a wrong offset or wrong
    // kernel index changes the result; & 0xFFFF wraps into 16 bits.
    return static_cast<std::uint16_t>((p * 20011 + y * 4099 + x * x * 733 + x * y * 37) & 0xFFFF);
}

// The stage's image after `run` (or the plain crop alone when `cropOnly`).
struct Ran {
    Result result;
    Result status;
    ImageBuffer* image;
};

template <class Stage>
Ran runStage(Stage& stage, const DevelopSize& r, ImageBuffer* in, bool cropOnly = false) {
    // setup is expected to accept even records that run later refuses.
    EXPECT_EQ(0, stage.setup(&r));
    stage.setImage(in);
    // On success run() releases the input it was handed, so callers pass a fresh image and take
    // the output with takeImage; cropOnly leaves the input with the caller.
    const Result res = cropOnly ? stage.cropOnly() : stage.run();
    return {res, stage.status(), stage.image()};
}

TEST(CropResizeStage, PlainCropCopiesTheWindowAndReleasesTheInput) {
    // The count is taken outside the scope, so every holder inside has been destroyed before the
    // comparison at the end.
    const long before = testkit::liveAllocations();
    {
        const DevelopSize r = record(2, 3, 5, 4);
        CropResizeStage stage;
        // Held as a raw pointer rather than in a holder, because a successful run releases it.
        ImageBuffer* in = makeColour(10, 8, kKindYcc, varied);
        ColourHolder src(copyColour(in));
        const Ran ran = runStage(stage, r, in);
        ASSERT_EQ(0, ran.result);
        // A successful plain crop is expected to leave the status at −1.
        EXPECT_EQ(-1, ran.status);
        ColourHolder out(stage.takeImage());
        ASSERT_EQ(5u, out->width());
        ASSERT_EQ(4u, out->height());
        // The output is expected to be RGB-kinded even though the input was YCC.
        EXPECT_EQ(kKindRgb, out->kind());
        for (unsigned p = 0; p < 3; ++p)
            for (std::uint32_t i = 0; i < 4; ++i)
                for (std::uint32_t j = 0; j < 5; ++j)
                    ASSERT_EQ(sampleAt(src.get(), p, 3 + i, 2 + j), sampleAt(out.get(), p, i, j));
    }
    EXPECT_EQ(before, testkit::liveAllocations()) << "the input was released";
}

TEST(CropResizeStage, CropOnlyKeepsTheInputAndDoesNotResize) {
    // Output size 30 × 20 is given to show that cropOnly ignores it.
    const DevelopSize r = record(1, 1, 3, 2, 30, 20);
    ColourHolder in(makeColour(6, 5, kKindRgb, varied));
    ColourHolder src(copyColour(in.get()));
    CropResizeStage stage;
    const Ran ran = runStage(stage, r, in.get(), true);
    ASSERT_EQ(0, ran.result);
    ColourHolder out(stage.takeImage());
    ASSERT_NE(in.get(), out.get());
    EXPECT_EQ(3u, out->width());
    EXPECT_EQ(2u, out->height());
    // Output (1, 2) is input (2, 3), offset by left 1 and top 1.
    EXPECT_EQ(sampleAt(src.get(), 2, 2, 3), sampleAt(out.get(), 2, 1, 2));
    EXPECT_TRUE(samePlanes(src.get(), in.get())) << "the input is left alone";
}

// The 5 x 5 filter at (y, x) of plane p, neighbours outside the image taken
// from its edge.
std::uint16_t filtered(const ImageBuffer* img, unsigned p, const DevelopSize& r, long y, long x) {
    const long W = img->width(), H = img->height();
    // Starting the sum at D/2 turns the truncating division into rounding for non-negative sums;
    // negative sums clamp to 0 regardless.
    long a = r.filterDivisor / 2;
    for (long dy = -2; dy <= 2; ++dy)
        for (long dx = -2; dx <= 2; ++dx) {
            const long k = r.filter[3 * (2 - std::labs(dy)) + (2 - std::labs(dx))];
            const long yy = std::min(std::max(y + dy, 0L), H - 1), xx = std::min(std::max(x + dx, 0L), W - 1);
            a += k * sampleAt(img, p, yy, xx);
        }
    // Worked example for the "half" filter: a flat 3 with centre 1 and D = 2 gives a = 1 + 3 = 4,
    // and 4 / 2 = 2.
    const long v = a / long(r.filterDivisor);
    return static_cast<std::uint16_t>(v <= 0 ? 0 : v >= 65535 ? 65535 : v);
}

// The expected values are filtered from the whole source image, so neighbours just outside the
// crop window come from the image, not from the crop's edge.
TEST(CropResizeStage, FilterCropMatchesADirectCorrelation) {
    struct {
        const char* name;
        std::uint16_t D;
        std::initializer_list<std::int16_t> k;
        // Flat inputs isolate the divisor: the box coefficients sum to 25 over the 25 positions,
        // and the sharpening ones to 0·4 − 1·4 − 2·2 + 1·4 − 3·4 + 5·2 + 2·2 + 4·2 + 20 = 26,
        // equal to D, so flat values survive.
        std::uint16_t flat;     // input value of the flat check
        std::uint16_t flatOut;  // its output
    } filters[] = {
        {"identity", 1, {0, 0, 0, 0, 0, 0, 0, 0, 1}, 777, 777},
        {"half: D >> 1 is added before dividing", 2, {0, 0, 0, 0, 0, 0, 0, 0, 1}, 3, 2},
        {"box", 25, {1, 1, 1, 1, 1, 1, 1, 1, 1}, 4001, 4001},
        {"sharpening", 26, {0, -1, -2, 1, -3, 5, 2, 4, 20}, 1000, 1000},
        {"result above range", 1, {0, 0, 0, 0, 0, 0, 0, 0, 3}, 30000, 65535},
        {"negative result", 1, {0, 0, 0, 0, 0, 0, 0, 0, -1}, 30000, 0},
    };
    for (const auto& f : filters) {
        SCOPED_TRACE(f.name);
        // A 6 × 5 filter crop at (3, 2) of a 12 × 10 image.
        DevelopSize r = record(3, 2, 6, 5, 0, 0, 1);
        setFilter(r, f.D, f.k);
        ColourHolder in(makeColour(12, 10, kKindYcc, varied));
        ColourHolder src(copyColour(in.get()));
        CropResizeStage stage;
        // release() hands the image to the stage, which frees it on success.
        const Ran ran = runStage(stage, r, in.release());
        ASSERT_EQ(0, ran.result);
        ColourHolder out(stage.takeImage());
        ASSERT_EQ(6u, out->width());
        ASSERT_EQ(5u, out->height());
        for (unsigned p = 0; p < 3; ++p)
            for (std::uint32_t i = 0; i < 5; ++i)
                for (std::uint32_t j = 0; j < 6; ++j)
                    ASSERT_EQ(filtered(src.get(), p, r, 2 + i, 3 + j), sampleAt(out.get(), p, i, j)) << p << ":" << i << "," << j;

        CropResizeStage flatStage;
        // A fresh RGB image is used because the stage takes ownership; output (4, 5) is the
        // window's last row and column.
        const Ran flat = runStage(flatStage, r, makeFlatColour(12, 10, kKindRgb, f.flat, f.flat, f.flat));
        ASSERT_EQ(0, flat.result);
        ColourHolder flatOut(flatStage.takeImage());
        EXPECT_EQ(f.flatOut, sampleAt(flatOut.get(), 1, 4, 5));
    }
}

TEST(CropResizeStage, FilterCropAtTheImageEdgeWritesEverySample) {
    // The window is the whole image, so the 5 × 5 neighbourhood of every border sample reaches
    // past the edge.
    DevelopSize r = record(0, 0, 9, 7, 0, 0, 1);
    setFilter(r, 25, {1, 1, 1, 1, 1, 1, 1, 1, 1});
    CropResizeStage flatStage;
    // Flat planes with box weights return their value only if every neighbour outside the image is
    // replaced by an edge sample: (25v + 12) / 25 = v.
    ASSERT_EQ(0, runStage(flatStage, r, makeFlatColour(9, 7, kKindRgb, 1234, 5678, 9)).result);
    ColourHolder flat(flatStage.takeImage());
    for (std::uint32_t i = 0; i < 7; ++i)
        for (std::uint32_t j = 0; j < 9; ++j) {
            ASSERT_EQ(1234, sampleAt(flat.get(), 0, i, j)) << i << "," << j;
            ASSERT_EQ(9, sampleAt(flat.get(), 2, i, j)) << i << "," << j;
        }

    // Output (i, j) stands for input (i, j) right up to the edge.
    setFilter(r, 16, {0, 1, 0, 2, 3, 1, 1, -2, 9});
    ColourHolder src(makeColour(9, 7, kKindYcc, varied));
    CropResizeStage stage;
    // A copy is passed because the stage consumes it, while `src` stays as the reference.
    ASSERT_EQ(0, runStage(stage, r, copyColour(src.get())).result);
    ColourHolder out(stage.takeImage());
    for (unsigned p = 0; p < 3; ++p)
        for (std::uint32_t i = 0; i < 7; ++i)
            for (std::uint32_t j = 0; j < 9; ++j)
                ASSERT_EQ(filtered(src.get(), p, r, i, j), sampleAt(out.get(), p, i, j)) << p << ":" << i << "," << j;
}

// The filter's eight-column lanes give its plain path's values, sample for
// sample: random planes (some all extremes, some in runs of 0 and 65535),
// random coefficients up to the largest the 32-bit sums allow (and beyond,
// where the wide sums take over), windows at every distance from the edges.
TEST(CropResizeStage, FilterLanesGiveThePlainPathsValues) {
    // Fixed seed for reproducible trials.
    std::mt19937 rng(20261214);
    auto uniform = [&](int lo, int hi) { return std::uniform_int_distribution<int>(lo, hi)(rng); };
    const std::uint32_t W = 45, H = 7;
    std::vector<std::vector<std::uint16_t>> plane(H, std::vector<std::uint16_t>(W));
    // Row pointers into `plane`, which is refilled in place each trial, so they stay valid.
    std::vector<const std::uint16_t*> in(H);
    for (std::uint32_t y = 0; y < H; ++y) in[y] = plane[y].data();
    for (int trial = 0; trial < 400; ++trial) {
        SCOPED_TRACE(trial);
        // Styles: 0 uniform, 1 only 0 or 65535, 2 mostly extremes with a random sample one time in
        // four, 3 within ±3 of 32768.
        const int style = trial % 4;
        for (auto& row : plane)
            for (std::uint16_t& v : row)
                v = style == 0   ? std::uint16_t(uniform(0, 65535))
                    : style == 1 ? std::uint16_t(uniform(0, 1) * 65535)
                    : style == 2 ? std::uint16_t(uniform(0, 3) == 0 ? uniform(0, 65535) : uniform(0, 1) * 65535)
                                 : std::uint16_t(32768 + uniform(-3, 3));
        // 25 neighbours in all: |k| <= 1310 keeps the sums within 32 bits.
        const int bound = trial % 10 == 9 ? 30000 : trial % 10 == 8 ? 1310 : uniform(1, 1310);
        std::int16_t k[9];
        for (std::int16_t& c : k) c = std::int16_t(trial % 10 == 8 ? (uniform(0, 1) ? bound : -bound) : uniform(-bound, bound));
        // One divisor in four is 1 .. 8, where the D/2 rounding matters most.
        const std::uint32_t D = std::uint32_t(uniform(0, 3) == 0 ? uniform(1, 8) : uniform(1, 65535));
        const std::uint32_t left = std::uint32_t(uniform(0, 6)), top = std::uint32_t(uniform(0, H - 1));
        // The window always ends at the bottom row and ends 0 to 4 columns short of the right
        // edge, so both clamped and unclamped columns are exercised.
        const std::uint32_t w = W - left - std::uint32_t(uniform(0, 4)), h = H - top;
        std::vector<std::vector<std::uint16_t>> lanes(h, std::vector<std::uint16_t>(w)), plain = lanes;
        std::vector<std::uint16_t*> lanesRows(h), plainRows(h);
        for (std::uint32_t i = 0; i < h; ++i) lanesRows[i] = lanes[i].data(), plainRows[i] = plain[i].data();
        // The two calls differ only in their last argument, which selects the lane path or the
        // plain path.
        CropResizeStage::filterPlane(in.data(), W, H, k, D, left, top, w, lanesRows.data(), 0, h, true);
        CropResizeStage::filterPlane(in.data(), W, H, k, D, left, top, w, plainRows.data(), 0, h, false);
        for (std::uint32_t i = 0; i < h; ++i)
            ASSERT_EQ(plain[i], lanes[i]) << "row " << i << ", D " << D << ", left " << left << ", top " << top;
    }
}

TEST(CropResizeStage, RefusalsKeepTheInput) {
    struct {
        const char* name;
        DevelopSize r;
        bool noRecord;
        Result code;
    } cases[] = {
        {"plain crop wider than the image", record(5, 0, 6, 2), false, -8},
        {"plain crop below the image", record(0, 6, 2, 3), false, -8},
        {"empty plain crop", record(0, 0, 0, 3), false, -8},
        {"filter crop wider than the image", record(5, 0, 6, 2, 0, 0, 1), false, -8},
        {"filter crop below the image", record(0, 7, 2, 2, 0, 0, 1), false, -8},
        {"crop mode 2", record(0, 0, 2, 2, 0, 0, 2), false, -8},
        {"no record", record(0, 0, 2, 2), true, -8},
        {"filter divisor 0", record(0, 0, 2, 2, 0, 0, 1), false, -1},
    };
    const long before = testkit::liveAllocations();
    for (auto& c : cases) {
        // Filter-mode cases other than the divisor case get D = 1, so they are refused for their
        // geometry and not for D = 0; crop mode 2 has cropMode 2 and keeps its zero.
        if (c.r.cropMode == 1 && c.code != -1) c.r.filterDivisor = 1;
        ColourHolder in(makeColour(10, 8, kKindRgb, varied));
        CropResizeStage stage;
        // The "no record" case skips setup entirely.
        if (!c.noRecord) stage.setup(&c.r);
        stage.setImage(in.get());
        EXPECT_EQ(c.code, stage.run()) << c.name;
        // A refused run leaves the input held by the stage and not released, which the allocation
        // count after the loop confirms.
        EXPECT_EQ(in.get(), stage.image()) << c.name;
    }
    EXPECT_EQ(before, testkit::liveAllocations());

    Plane16 mosaic;
    ASSERT_EQ(0, mosaic.create(4, 4));
    const DevelopSize r = record(0, 0, 2, 2);
    CropResizeStage stage;
    // A single-plane mosaic is refused with −8.
    EXPECT_EQ(-8, runStage(stage, r, &mosaic).result);
    CropResizeStage none;
    // Without setup or image, cropOnly gives −8 and isReady gives −1.
    EXPECT_EQ(-8, none.cropOnly());
    EXPECT_EQ(-1, none.isReady());
}

// A 4 x 4 picture that claims to be 0x7FFFFFFF samples wide, so that an
// output of that width cannot be allocated.
Rgb16* hugeLookingPicture() {
    // Only the recorded width changes while the rows stay four samples long, so a crop this wide
    // passes the bounds checks and then fails when the output is allocated.
    Rgb16* img = makeColour(4, 4, kKindRgb, varied);
    img->setWidth(0x7FFFFFFF);
    return img;
}

TEST(CropResizeStage, AnOutputThatCannotBeMadeReleasesTheInput) {
    struct {
        const char* name;
        DevelopSize r;
        bool huge;
    } cases[] = {
        {"plain crop", record(0, 0, 0x7FFFFFFF, 2), true},
        {"filter crop", [] { DevelopSize r = record(0, 0, 0x7FFFFFFF, 2, 0, 0, 1); r.filterDivisor = 1; return r; }(), true},
        {"resize of the crop", record(0, 0, 4, 4, 0x7FFFFFFF, 4), false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const long before = testkit::liveAllocations();
        {
            CropResizeStage stage;
            const Ran ran = runStage(stage, c.r, c.huge ? hugeLookingPicture() : makeColour(4, 4, kKindRgb, varied));
            // A failed allocation gives −2, leaves the stage with no image, and still releases the
            // input, as the allocation count below shows.
            EXPECT_EQ(-2, ran.result);
            EXPECT_EQ(nullptr, ran.image);
        }
        EXPECT_EQ(before, testkit::liveAllocations());
    }

    // The plain crop of stage 11 does not own its input: it is left to the caller.
    ColourHolder in(hugeLookingPicture());
    CropResizeStage stage;
    // cropOnly with the same impossible width fails the same way but leaves the caller's rows in
    // place.
    const Ran ran = runStage(stage, record(0, 0, 0x7FFFFFFF, 2), in.get(), true);
    EXPECT_EQ(-2, ran.result);
    EXPECT_EQ(nullptr, ran.image);
    EXPECT_NE(nullptr, in->rows());
}

// Bilinear interpolation of plane p at (y, x), beyond the last line the last line.
std::uint16_t bilinear(const ImageBuffer* img, unsigned p, double y, double x) {
    const std::uint32_t W = img->width(), H = img->height();
    const std::uint32_t r0 = std::min<std::uint32_t>(static_cast<std::uint32_t>(y), H - 1);
    const std::uint32_t r1 = std::min(r0 + 1, H - 1);
    const std::uint32_t c0 = std::min<std::uint32_t>(static_cast<std::uint32_t>(x), W - 1);
    const std::uint32_t c1 = std::min(c0 + 1, W - 1);
    const double fy = r1 == r0 ? 0.0 : y - r0, fx = c1 == c0 ? 0.0 : x - c0;
    const double v = (1 - fy) * (1 - fx) * sampleAt(img, p, r0, c0) + (1 - fy) * fx * sampleAt(img, p, r0, c1) +
                     fy * (1 - fx) * sampleAt(img, p, r1, c0) + fy * fx * sampleAt(img, p, r1, c1);
    return static_cast<std::uint16_t>(v + 0.5);
}

// Output (i, j) is expected at crop position f + i·ch/oh, f + j·cw/ow with f = num/den, e.g. f =
// 1/3 with oh = 9 puts row 3 at 1/3 + 15/9 = 2; the tolerance of 1 allows for rounding.
TEST(CropResizeStage, ResizeMatchesADirectBilinearFormula) {
    struct {
        const char* name;
        std::uint32_t ow, oh;
        std::uint16_t num, den;
    } sizes[] = {{"enlarge with phase 1/3", 11, 9, 1, 3}, {"reduce", 4, 3, 0, 1}, {"stretch one way", 14, 5, 1, 2}};
    for (const auto& s : sizes) {
        SCOPED_TRACE(s.name);
        // The crop is 7 × 5 at (1, 1) of a 9 × 7 image.
        DevelopSize r = record(1, 1, 7, 5, s.ow, s.oh);
        r.phaseNumerator = s.num;
        r.phaseDenominator = s.den;
        ColourHolder src(makeColour(9, 7, kKindYcc, varied));
        CropResizeStage stage;
        ASSERT_EQ(0, runStage(stage, r, copyColour(src.get())).result);
        ColourHolder out(stage.takeImage());
        ASSERT_EQ(s.ow, out->width());
        ASSERT_EQ(s.oh, out->height());
        // The cropped picture, 7 x 5, is what is resized.
        ColourHolder crop(makeColour(7, 5, kKindRgb, [&](unsigned p, std::uint32_t y, std::uint32_t x) {
            return sampleAt(src.get(), p, y + 1, x + 1);
        }));
        const double f = double(s.num) / s.den;
        for (unsigned p = 0; p < 3; ++p)
            for (std::uint32_t i = 0; i < s.oh; ++i)
                for (std::uint32_t j = 0; j < s.ow; ++j)
                    ASSERT_NEAR(bilinear(crop.get(), p, f + i * 5.0 / s.oh, f + j * 7.0 / s.ow), sampleAt(out.get(), p, i, j), 1)
                        << p << ":" << i << "," << j;
    }
}

// A tall picture filtered, cropped and resized: each output is made from the
// rows of its input that it no longer reads (where they are wide enough),
// with every value as from a separate output.
TEST(CropResizeStage, TallPicturesReuseTheRowsTheyLeaveBehind) {
    struct {
        const char* name;
        std::uint32_t ow, oh;  // 0: no resize
        bool reused;           // rows of the input serve the output
    } cases[] = {
        {"filter crop", 0, 0, true},
        {"filter crop and reduce", 33, 290, true},
        {"filter crop and enlarge: the rows are too narrow", 50, 700, false},
    };
    // Crop 34 × 580 of a 40 × 600 picture; the output widths 33 and 34 fit within the input rows'
    // 40 samples, while 50 does not.
    const std::uint32_t W = 40, H = 600, left = 3, top = 5, cw = 34, ch = 580;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        DevelopSize r = record(left, top, cw, ch, c.ow, c.oh, 1);
        setFilter(r, 26, {0, -1, -2, 1, -3, 5, 2, 4, 20});
        ColourHolder src(makeColour(W, H, kKindYcc, varied));
        ImageBuffer* in = copyColour(src.get());
        // Input row addresses are recorded before the run releases the input, so rowsAmong counts
        // output rows whose buffers are those same addresses.
        const std::set<const void*> before = rowBuffers(in);
        CropResizeStage stage;
        ASSERT_EQ(0, runStage(stage, r, in).result);
        ColourHolder out(stage.takeImage());
        // Expected crop samples are filtered from the full source, so neighbours outside the
        // window come from the picture.
        ColourHolder crop(makeColour(cw, ch, kKindRgb, [&](unsigned p, std::uint32_t y, std::uint32_t x) {
            return filtered(src.get(), p, r, top + y, left + x);
        }));
        // An output size of 0 means the crop itself is the output.
        const std::uint32_t ow = c.ow ? c.ow : cw, oh = c.oh ? c.oh : ch;
        ASSERT_EQ(ow, out->width());
        ASSERT_EQ(oh, out->height());
        for (unsigned p = 0; p < 3; ++p)
            for (std::uint32_t i = 0; i < oh; ++i)
                for (std::uint32_t j = 0; j < ow; ++j) {
                    if (!c.ow) {
                        ASSERT_EQ(sampleAt(crop.get(), p, i, j), sampleAt(out.get(), p, i, j)) << p << ":" << i << "," << j;
                        continue;
                    }
                    // The record's phase is 0/1 here, so no phase term appears.
                    ASSERT_NEAR(bilinear(crop.get(), p, i * double(ch) / oh, j * double(cw) / ow), sampleAt(out.get(), p, i, j), 1)
                        << p << ":" << i << "," << j;
                }
        // The threshold is three planes × oh rows × 3/4, e.g. 3 × 580 × 3 / 4 = 1305 for the
        // filter crop alone.
        if (c.reused)
            EXPECT_GE(rowsAmong(out.get(), before), 3u * oh * 3 / 4) << "most output rows are input rows";
        else
            EXPECT_EQ(0u, rowsAmong(out.get(), before)) << "no crop row is wide enough";
    }
}

// Doubling 4 × 3 to 8 × 6 with phase 0 maps output (2i, 2j) onto source (i, j) exactly, so even
// samples are copies and odd columns are rounded means.
TEST(CropResizeStage, DoublingWithPhaseZero) {
    const DevelopSize r = record(0, 0, 4, 3, 8, 6);
    ColourHolder src(makeColour(4, 3, kKindRgb, varied));
    CropResizeStage stage;
    ASSERT_EQ(0, runStage(stage, r, copyColour(src.get())).result);
    ColourHolder out(stage.takeImage());
    for (unsigned p = 0; p < 3; ++p)
        for (std::uint32_t i = 0; i < 3; ++i)
            for (std::uint32_t j = 0; j < 4; ++j) {
                EXPECT_EQ(sampleAt(src.get(), p, i, j), sampleAt(out.get(), p, 2 * i, 2 * j));
                // At j = 3 the right neighbour clamps to column 3, so the mean is the sample
                // itself.
                const std::uint32_t right = std::min(j + 1, 3u);
                const double mean = (sampleAt(src.get(), p, i, j) + sampleAt(src.get(), p, i, right)) / 2.0;
                EXPECT_EQ(static_cast<std::uint16_t>(mean + 0.5), sampleAt(out.get(), p, 2 * i, 2 * j + 1));
            }
    // Past the last source row and column: the last ones.
    EXPECT_EQ(sampleAt(src.get(), 0, 2, 3), sampleAt(out.get(), 0, 5, 7));
}

// The stages below only borrow `cropped`, which stays owned by its holder; each expects resize to
// leave the held pointer as it was.
TEST(CropResizeStage, ResizeEdgeCases) {
    // Output size equal to the crop: nothing happens.
    const DevelopSize same = record(0, 0, 4, 3, 4, 3);
    ColourHolder in(makeColour(4, 3, kKindRgb, varied));
    ColourHolder src(copyColour(in.get()));
    CropResizeStage plain;
    ASSERT_EQ(0, runStage(plain, same, in.release()).result);
    ColourHolder cropped(plain.takeImage());
    EXPECT_TRUE(samePlanes(src.get(), cropped.get()));
    CropResizeStage unchanged;
    unchanged.setup(&same);
    unchanged.setImage(cropped.get());
    EXPECT_EQ(0, unchanged.resize());
    EXPECT_EQ(cropped.get(), unchanged.image());

    // A zero output size is refused by the resize itself; the run skips it.
    const DevelopSize zero = record(0, 0, 4, 3, 0, 3);
    CropResizeStage z;
    z.setup(&zero);
    z.setImage(cropped.get());
    EXPECT_EQ(-8, z.resize());

    // A phase denominator of 0 is refused when a resize is needed.
    DevelopSize noPhase = record(0, 0, 4, 3, 8, 6);
    noPhase.phaseDenominator = 0;
    CropResizeStage np;
    np.setup(&noPhase);
    np.setImage(cropped.get());
    EXPECT_EQ(-1, np.resize());
    EXPECT_EQ(cropped.get(), np.image());
}

// --- band versions ---------------------------------------------------------------

TEST(BandCropResizeStage, RowsKeptByTheBandRowMode) {
    struct {
        const char* name;
        std::uint8_t mode;
        double V;
        std::uint32_t t, s;
        std::uint32_t rows;
    } cases[] = {
        {"mode 0 keeps the crop height", 0, 0.5, 0, 0, 4},
        {"mode 1: trunc(f + OH / V) + 1", 1, 0.5, 0, 0, 13},
        {"mode 1 with output offset", 1, 1.0, 3, 0, 10},
        {"mode 1 with row shift", 1, 0.5, 0, 2, 11},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // The output height of 6 feeds mode 1's count even though width 0 means no resize.
        DevelopSize r = record(1, 2, 5, 4, 0, 6);  // output width 0: no resize
        r.bandRowMode = c.mode;
        ColourHolder src(makeColour(8, 20, kKindYcc, varied));
        BandCropResizeStage stage;
        // The stage takes a pointer to the scale, so V must outlive the run; here it lives in the
        // cases array.
        stage.setVerticalScale(&c.V);
        stage.setRowOffset(c.t);
        stage.setRowShift(c.s);
        const Ran ran = runStage(stage, r, copyColour(src.get()));
        ASSERT_EQ(0, ran.result);
        EXPECT_EQ(-1, ran.status);
        ColourHolder out(stage.takeImage());
        ASSERT_EQ(5u, out->width());
        ASSERT_EQ(c.rows, out->height());
        // The last output row is source row 2 + rows − 1, and output column 4 is source column 5,
        // because left is 1.
        EXPECT_EQ(sampleAt(src.get(), 1, 2 + c.rows - 1, 5), sampleAt(out.get(), 1, c.rows - 1, 4));
    }
}

TEST(BandCropResizeStage, CropsAreBoundedByThePicture) {
    DevelopSize r = record(1, 2, 5, 4, 0, 6);
    r.bandRowMode = 1;
    // Rows 2 to 14 need a picture of at least 15 rows.
    const double V = 0.5;  // 13 rows from row 2: rows 2-14
    for (const std::uint8_t mode : {0, 1}) {
        r.cropMode = mode;
        // D = 1 keeps filter mode from being refused for its divisor.
        r.filterDivisor = 1;
        // Two rows short: refused.
        ColourHolder in(makeColour(8, 13, kKindRgb, varied));
        BandCropResizeStage stage;
        stage.setVerticalScale(&V);
        const Ran ran = runStage(stage, r, in.get());
        EXPECT_EQ(-8, ran.result) << "crop mode " << int(mode);
        // The refused input stays with the caller.
        EXPECT_EQ(in.get(), ran.image);
    }
    // One row short: the row kept for the interpolation below the last band's
    // last output row is not there when the crop reaches the picture's
    // bottom; the band keeps the rows there are (the filter crop two inside).
    for (const std::uint8_t mode : {0, 1}) {
        r.cropMode = mode;
        ColourHolder src(makeColour(8, 14, kKindRgb, varied));
        BandCropResizeStage stage;
        stage.setVerticalScale(&V);
        const Ran ran = runStage(stage, r, copyColour(src.get()));
        ASSERT_EQ(0, ran.result) << "crop mode " << int(mode);
        ColourHolder out(stage.takeImage());
        // Plain mode keeps rows 2 .. 13 (12 rows); filter mode keeps rows 2 .. 11 (10 rows), two
        // inside the 14-row picture's bottom.
        EXPECT_EQ(mode ? 10u : 12u, out->height()) << "crop mode " << int(mode);
    }
    // Rows counted through a phase with denominator 0 are refused.
    r.phaseDenominator = 0;
    for (const std::uint8_t mode : {0, 1}) {
        r.cropMode = mode;
        ColourHolder in(makeColour(8, 20, kKindRgb, varied));
        BandCropResizeStage stage;
        stage.setVerticalScale(&V);
        EXPECT_EQ(-1, runStage(stage, r, in.get()).result) << "crop mode " << int(mode);
    }

    BandCropResizeStage unset;
    // Without setup both crops refuse with −1.
    EXPECT_EQ(-1, unset.plainCrop());
    EXPECT_EQ(-1, unset.filterCrop());
}

TEST(BandCropResizeStage, FilterCropOutputIsTheWindowInsideTheImage) {
    // Identity filter with D = 1, so the output samples are the source samples, which makes the
    // window easy to see.
    DevelopSize r = record(0, 1, 8, 6, 0, 0, 1);
    setFilter(r, 1, {0, 0, 0, 0, 0, 0, 0, 0, 1});
    ColourHolder src(makeColour(8, 9, kKindYcc, varied));
    BandCropResizeStage stage;
    ASSERT_EQ(0, runStage(stage, r, copyColour(src.get())).result);
    ColourHolder out(stage.takeImage());
    // Columns 2 .. 5, rows 2 .. 6 (the crop's rows 1 .. 6 kept two rows from the edges).
    ASSERT_EQ(4u, out->width());
    ASSERT_EQ(5u, out->height());
    for (std::uint32_t i = 0; i < 5; ++i)
        for (std::uint32_t j = 0; j < 4; ++j) ASSERT_EQ(sampleAt(src.get(), 0, 2 + i, 2 + j), sampleAt(out.get(), 0, i, j));
}

TEST(BandCropResizeStage, ResizeFollowsTheVerticalScale) {
    // Crop 6 x 10 rows from row 0; output 6 x 4 rows with V = 0.5 and an
    // output offset of 1: output row i is source row (i + 1) / 0.5.
    DevelopSize r = record(0, 0, 6, 10, 6, 4);
    ColourHolder src(makeColour(6, 10, kKindYcc, varied));
    const double V = 0.5;
    BandCropResizeStage stage;
    stage.setVerticalScale(&V);
    stage.setRowOffset(1);
    ASSERT_EQ(0, runStage(stage, r, copyColour(src.get())).result);
    ColourHolder out(stage.takeImage());
    ASSERT_EQ(6u, out->width());
    ASSERT_EQ(4u, out->height());
    for (std::uint32_t i = 0; i < 4; ++i)
        for (std::uint32_t j = 0; j < 6; ++j)
            EXPECT_EQ(sampleAt(src.get(), 2, std::min(2 * (i + 1), 9u), j), sampleAt(out.get(), 2, i, j)) << i << "," << j;

    const double zero = 0.0;
    BandCropResizeStage flat;
    flat.setVerticalScale(&zero);
    const Ran ran = runStage(flat, r, copyColour(src.get()));
    // A zero vertical scale refuses the resize after the crop has been made.
    EXPECT_EQ(-8, ran.result) << "a vertical scale of 0";
    ColourHolder cropped(flat.takeImage());
    ASSERT_TRUE(cropped) << "the stage holds the crop";
    // The crop covers the whole 6 × 10 source, so the held image equals it.
    EXPECT_TRUE(samePlanes(src.get(), cropped.get()));
}

}  // namespace
