// The processing context: its stage switch and probe, who owns the image
// after each kind of run, the composite runs, the banded plane, and the
// smaller drivers (region cut, white balance by code and by temperature,
// derived values).
#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <vector>

#include "AllocationCounter.h"
#include "BandedPlane16.h"
#include "ColourSupport.h"
#include "DevelopDrivers.h"
#include "DevelopSample.h"
#include "ImageInfo.h"
#include "MosaicSupport.h"
#include "ParamBlock.h"
#include "PipelineContext.h"
#include "PlaneInfo.h"
#include "SessionBlock.h"
#include "ProgressScript.h"

namespace {

using namespace rawdev;
using stagetest::ImageHolder;
using stagetest::ProgressScript;

// Builds a flat w x h plane filled with v. Each use below hands the raw pointer to a context or an
// ImageHolder, which is what frees it.
Plane16* plane(std::uint32_t w, std::uint32_t h, std::uint16_t v = 100) {
    return stagetest::makePlane(testkit::flatGrid(w, h, v));
}

// A context that frees whatever image it still holds.
struct Context : PipelineContext {
    // Freeing here means the leak counts taken after each scoped block also cover the image the
    // context ended with. Without this, every AllocationScope check would report that image as
    // leaked.
    ~Context() override { discardImage(); }
};

// --- the switch and the probe ------------------------------------------------------

TEST(StageSwitch, ProbeTellsWhichRunsConsumeTheirInput) {
    // -1: a failed run may have consumed the input image (the region cut
    // included); 0: the input is still the caller's.
    const Result expected[] = {-1, -1, 0, 0, 0, -1, 0, 0, 0, 0, -1, 0, -1, -1, -1, 0, 0, 0, 0, 0};
    // A fresh context for each number keeps one run's status and stage number from carrying over
    // into the next. The expected table is indexed directly by the stage number.
    for (std::int16_t n = 0; n < 20; ++n) {
        Context context;
        // The return value is ignored; the test reads only status(), stageNumber() and image().
        context.runStage(n);  // without an image every run fails or does nothing
        EXPECT_EQ(n, context.stageNumber());
        EXPECT_EQ(expected[n], context.status()) << n;
        EXPECT_EQ(nullptr, context.image()) << n;
    }
}

TEST(StageSwitch, NumbersWithoutAStageChangeNothing) {
    // The list mixes unused numbers within 0..19 with 40 and -1, which are outside the switch.
    // Each one returns -8 and leaves the held image untouched.
    for (std::int16_t n : {2, 4, 6, 7, 8, 9, 18, 40, -1}) {
        Context context;
        Plane16* image = plane(8, 4);
        context.setImage(image);
        EXPECT_EQ(-8, context.runStage(n)) << n;
        EXPECT_EQ(image, context.image()) << n;
        // height() follows the held image, so it still reads 4 after the refused run.
        EXPECT_EQ(4u, context.height());
    }
}

TEST(StageSwitch, Stage3RunsWithoutParametersAndKeepsTheImage) {
    Context context;
    Plane16* image = plane(16, 4);
    context.setImage(image);
    // A -1 rather than the switch's -8 shows the number was dispatched to the stage even though no
    // parameters were set.
    EXPECT_EQ(-1, context.runStage(kStageMosaicColour));  // the stage's own check
    EXPECT_EQ(image, context.image());
}

// Stages 10 and 11: the stage object never outlives the run, and the context
// holds exactly what the stage was left with.
TEST(StageSwitch, CropStagesLeaveTheirImageWithTheContext) {
    // The crop window is 4 x 3 at (1, 1) inside a 10 x 8 image, and it is resized to 8 x 6.
    DevelopSize size{};
    size.cropLeft = 1;
    size.cropTop = 1;
    size.cropWidth = 4;
    size.cropHeight = 3;
    size.outputWidth = 8;
    size.outputHeight = 6;
    size.phaseDenominator = 1;
    // The scope counts allocations made while it lives; leaked() must be zero once the context
    // block below has closed.
    testkit::AllocationScope scope;
    {
        Context context;
        // The context reads the record through this pointer, so the later edits to size.cropWidth
        // reach the later runs without another call.
        ASSERT_EQ(0, context.setDevelopRecord(&size));
        context.setImage(stagetest::makeFlatColour(10, 8, kKindYcc, 1, 2, 3));
        ASSERT_EQ(0, context.runStage(kStageCropResize));
        EXPECT_EQ(8u, context.image()->width());
        EXPECT_EQ(6u, context.image()->height());
        // A window beyond the image: -8, the image stays.
        size.cropWidth = 20;
        ImageBuffer* before = context.image();
        // Columns 1..20 do not fit a 10-wide image, so the run returns -8 before replacing
        // anything.
        EXPECT_EQ(-8, context.runStage(kStageCropResize));
        EXPECT_EQ(before, context.image());

        // The plain crop keeps its input: the input stays the caller's.
        size.cropWidth = 4;
        ImageHolder input(stagetest::makeFlatColour(10, 8, kKindYcc, 4, 5, 6));
        // The resized image is freed first so that setImage does not orphan it. The caller's input
        // is then owned by the ImageHolder.
        context.discardImage();
        context.setImage(input.get());
        ASSERT_EQ(0, context.runStage(kStageCropOnly));
        // The crop-only stage makes a new 4 x 3 image; the input keeps its own width of 10.
        ASSERT_NE(input.get(), context.image());
        EXPECT_EQ(4u, context.image()->width());
        EXPECT_EQ(3u, context.image()->height());
        EXPECT_EQ(10u, input->width());
    }
    EXPECT_EQ(0, scope.leaked());
    // A null record is refused with -8, even on a context that holds nothing.
    EXPECT_EQ(-8, PipelineContext().setDevelopRecord(nullptr));
}

TEST(StageSwitch, RegionCutReplacesItsImage) {
    std::vector<std::uint8_t> block(kParamBlockSize, 0);
    DevelopSize size{};
    // The crop height of 48 is twice the 24 mosaic rows, which matches the doubled rows of the
    // expanded plane used elsewhere.
    size.width = 64;
    size.height = 24;
    size.cropWidth = 64;
    size.cropHeight = 48;
    DevelopSize out{};
    testkit::AllocationScope scope;
    {
        Context context;
        context.setImage(plane(64, 24));
        // The region is 16 x 8 at (8, 8). The call returns 0 even for the out-of-range region
        // below, because the range is only checked when the stage runs.
        ASSERT_EQ(0, context.setRegionParams(block.data(), size, 8, 8, 16, 8, &out));
        ASSERT_EQ(0, context.runStage(kStageRegionCut));
        EXPECT_EQ(out.width, context.image()->width());
        EXPECT_EQ(out.height, context.image()->height());
        // After a successful cut, status() is -1, the same consumed-input flag that the probe
        // reports.
        EXPECT_EQ(-1, context.status());
        // A region outside the picture: the context keeps what the stage had.
        ASSERT_EQ(0, context.setRegionParams(block.data(), size, 60, 8, 16, 8, &out));
        // 60 + 16 passes the 64 columns, so the cut returns -13. The context keeps an image, and
        // the leak check confirms nothing was lost.
        EXPECT_EQ(-13, context.runStage(kStageRegionCut));
        EXPECT_NE(nullptr, context.image());
    }
    EXPECT_EQ(0, scope.leaked());
}

// --- composite runs -----------------------------------------------------------------

class Composite : public ::testing::Test {
protected:
    // configure refills these fields; the options width and height decide the block, the record
    // size and hence the mosaic that prepare creates.
    devsample::SampleOptions options;
    paramgen::Block block{16};
    devtest::SessionBlock session{devsample::blockBytes()};
    std::vector<std::uint8_t> info = std::vector<std::uint8_t>(7848, 0);
    DevelopRecord record{};
    std::uint8_t gains[kLoadInfoSize] = {};

    // Every test starts at height 48; the banded test calls configure again with 96 before
    // prepare.
    void SetUp() override { configure(48); }
    void configure(unsigned height) {
        options.width = 64;
        options.height = height;
        block = devsample::developBlock(options);
        std::memcpy(&record.size, devsample::developSize(options).data(), sizeof record.size);
        std::memcpy(&info[rawdev::info::kIsoSpeed], "\xc8\x00", 2);  // 200
        const std::uint32_t exposure[2] = {1, 60};
        std::memcpy(&info[rawdev::info::kExposureTime], exposure, sizeof exposure);
        info[rawdev::info::kDistortionSkip] = 1;
        info[rawdev::info::kPlaneInfo1 + planeinfo::kHas0x1100 + 3] = 1;  // tone id 0
        info[rawdev::info::kPlaneInfo1 + planeinfo::kHas0x1100] = 1;      // sharpness id 0
        info[rawdev::info::kPlaneInfo1 + planeinfo::kHas0x1100 + 2] = 1;  // colour id 0
        // The sharpness id is the list's default: the camera's defaults decide.
        info[rawdev::info::kPlaneInfo1 + planeinfo::kHas0x1020] = 1;
        std::memcpy(&info[rawdev::info::kPlaneInfo1 + planeinfo::kValue0x1020], &options.cameraKey, 4);
        info[rawdev::info::kPlaneInfo1 + planeinfo::kDynamicRange] = 100;
        info[rawdev::info::kPlaneInfo1 + planeinfo::kDynamicRange + 2] = 1;
        // All five gains are 128. storeLoadInfo refuses a record whose first word is zero, so this
        // one is accepted.
        const std::uint32_t g[5] = {128, 128, 128, 128, 128};
        std::memcpy(gains, g, sizeof gains);
    }
    // A context with every colour parameter set and a W x H/2 mosaic.
    void prepare(PipelineContext& c, std::uint16_t value = 4000) {
        // An ASSERT inside this void helper returns only from prepare, not from the test. A failed
        // step leaves the test running with a partly set context.
        const std::uint8_t* b = block.bytes.data();
        ASSERT_EQ(0, c.storeLoadInfo(gains));
        ASSERT_EQ(0, c.setToneParams(b, info.data(), &record));
        ASSERT_EQ(0, c.setDemosaicParams(b, info.data(), &record));
        ASSERT_EQ(0, c.selectSharpenParams(b, info.data(), &record));
        ASSERT_EQ(0, c.setChromaParams(b, info.data(), &record));
        ASSERT_EQ(0, c.setDistortionParams(b, info.data(), &record.size, nullptr));
        ASSERT_EQ(0, c.setDevelopRecord(&record.size));
        // The image is sized from the record, so it is 64 wide with the record's mosaic rows; the
        // default value is 4000.
        c.setImage(plane(record.size.width, record.size.height, value));
    }
};

TEST_F(Composite, LinearizeAndExpandSkipsTheExpansionForTheAlternativeDemosaic) {
    for (bool alt : {false, true}) {
        // This word switches to the alternative demosaic. With it set, the plane keeps its 24 rows
        // and only one progress step is reported; without it, the rows double to 48 over two
        // steps.
        block.u16(72812, alt ? 1 : 0);
        Context c;
        prepare(c);
        ProgressScript steps;
        c.setProgress(steps.meter());
        ASSERT_EQ(0, c.linearizeAndExpand());
        EXPECT_EQ(alt ? 24u : 48u, c.image()->height());
        EXPECT_EQ(alt ? 1 : 2, steps.calls());
    }
}

TEST_F(Composite, Stage13DoesNotDevelopAfterAFailedLinearization) {
    testkit::AllocationScope scope;
    {
        Context c;
        prepare(c);
        // The record is changed after prepare, and the tone parameters are set again so that they
        // fail. The context is left unable to linearize.
        record.toneMode = 2;
        record.tone = nullptr;
        EXPECT_EQ(-1, c.setToneParams(block.bytes.data(), info.data(), &record));  // no tables
        ProgressScript steps;
        c.setProgress(steps.meter());
        EXPECT_NE(0, c.runStage(kStageDevelopColour));
        // The failed composite run consumed its input. The zero leak count shows that input was
        // freed, not dropped.
        EXPECT_EQ(nullptr, c.image());
        EXPECT_EQ(0, steps.calls());  // no demosaic step ran
    }
    EXPECT_EQ(0, scope.leaked());
}

TEST_F(Composite, ColourPipelineStepsAndCancels) {
    int total = 0;
    {
        Context c;
        prepare(c);
        ASSERT_EQ(0, c.linearizeAndExpand());
        ProgressScript steps;
        // The meter is attached only after linearizeAndExpand, so the count covers developColour
        // alone.
        c.setProgress(steps.meter());
        ASSERT_EQ(0, c.developColour(0));
        total = steps.calls();
        EXPECT_EQ(kKindYcc, c.image()->kind());  // converted to RGB, the code stays
        EXPECT_EQ(48u, c.image()->height());
        // Five steps of the pipeline, sixteen of the demosaic, four of the sharpening.
        EXPECT_EQ(5 + 16 + 4, total);
    }
    // ProgressScript(k) cancels at its k-th call. Call 17 is the pipeline step after the demosaic,
    // per the comment below. Both values must give -11, with no further calls and no leak.
    for (int k : {3, 17}) {
        testkit::AllocationScope scope;
        {
            Context c;
            prepare(c);
            ASSERT_EQ(0, c.linearizeAndExpand());
            ProgressScript cancel(k);
            c.setProgress(cancel.meter());
            EXPECT_EQ(-11, c.developColour(0)) << k;
            EXPECT_EQ(k, cancel.calls());  // nothing ran after the cancel
            if (k == 17) {
                // Cancelled at the pipeline's step after the demosaic: the
                // context holds the demosaic's picture.
                ASSERT_NE(nullptr, c.image());
                EXPECT_EQ(kKindYcc, c.image()->kind());
            }
        }
        EXPECT_EQ(0, scope.leaked()) << k;
    }
}

TEST_F(Composite, BandedDevelopmentCancelledAfterTheThirdBandLeavesNoImage) {
    // A record of 48 mosaic rows expands to 96, so each of the four bands has rows to share
    // through the overlap.
    configure(96);
    int total = 0, perBand = 0;
    {
        Context c;
        prepare(c);
        ASSERT_EQ(0, c.setBandOverlap(block.bytes.data()));
        // setBandMode(1) makes stage 14 develop in bands, using the overlap read from the block.
        c.setBandMode(1);
        ProgressScript steps;
        c.setProgress(steps.meter());
        ASSERT_EQ(0, c.runStage(kStageDevelopResize));
        total = steps.calls();
        // Two steps come before the bands, and the remainder must split evenly over four bands;
        // perBand feeds the cancel point below.
        ASSERT_EQ(0, (total - 2) % 4);  // linearize and expand, then four equal bands
        perBand = (total - 2) / 4;
        EXPECT_EQ(96u, c.image()->height());
        EXPECT_EQ(kKindRgb, c.image()->kind());
        // A scale of 1.0 means the output keeps the 96 expanded rows.
        EXPECT_DOUBLE_EQ(1.0, c.verticalScale());
    }
    testkit::AllocationScope scope;
    {
        Context c;
        prepare(c);
        ASSERT_EQ(0, c.setBandOverlap(block.bytes.data()));
        c.setBandMode(1);
        ProgressScript cancel(2 + 3 * perBand);  // the step after band 2 is collected
        c.setProgress(cancel.meter());
        EXPECT_EQ(-11, c.runStage(kStageDevelopResize));
        // The partly assembled output is dropped along with the input. The scope afterwards shows
        // that both were freed.
        EXPECT_EQ(nullptr, c.image());
    }
    EXPECT_EQ(0, scope.leaked());
}

// --- load information and distortion maps -------------------------------------------

TEST(LoadInfo, TheFirstRecordIsKept) {
    PipelineContext c;
    std::uint32_t out[5] = {};
    EXPECT_EQ(-1, c.loadInfo(out));
    const std::uint32_t zero[5] = {0, 1, 2, 3, 4}, a[5] = {9, 8, 7, 6, 5}, b[5] = {1, 1, 1, 1, 1};
    // The array named zero has a first word of 0 and is refused. The first record accepted, a, is
    // kept, and later stores such as b are refused.
    EXPECT_EQ(-1, c.storeLoadInfo(zero));
    ASSERT_EQ(0, c.storeLoadInfo(a));
    EXPECT_EQ(-1, c.storeLoadInfo(b));
    // loadInfo copies the stored record out; a null destination is refused.
    ASSERT_EQ(0, c.loadInfo(out));
    EXPECT_EQ(0, std::memcmp(a, out, sizeof out));
    EXPECT_EQ(-1, c.loadInfo(nullptr));
}

// --- the region cut -------------------------------------------------------------------

TEST(RegionCut, CutsBothPlaneSetsAndTheMapWindow) {
    const std::uint32_t W = 64, H = 24;
    std::vector<std::uint8_t> block(kParamBlockSize, 0), info(7848, 0);
    // block::kPlaneSetCount and the second-plane-set flag tell the cut that the input buffer holds
    // two planes.
    std::memcpy(&block[70548], "\x04\0\0\0\x02\0\0\0", 8);  // margins 4 columns, 2 rows
    block[block::kPlaneSetCount] = 2;  // the buffer holds both plane sets
    info[rawdev::info::kSecondPlaneSet] = 1;
    info[rawdev::info::kDistortionSkip] = 0;
    DevelopSize size{};
    size.width = W;
    size.height = H;
    size.cropWidth = W;
    size.cropHeight = 2 * H;
    // Two planes of distinct samples, then identity maps.
    std::vector<std::uint16_t> raw(2 * W * H + 2 * (2 * 2 * H * W));
    for (std::uint32_t i = 0; i < W * H; ++i) {
        raw[i] = static_cast<std::uint16_t>(i);
        raw[W * H + i] = static_cast<std::uint16_t>(20000 + i);
    }
    // The maps start after 3072 words, which is 6144 bytes, a multiple of 4, so the int32 view
    // starts on a 4-byte boundary of the vector's storage.
    auto* maps = reinterpret_cast<std::int32_t*>(raw.data() + 2 * W * H);
    for (std::uint32_t r = 0; r < 2 * H; ++r)
        for (std::uint32_t c = 0; c < W; ++c) {
            // Map one holds each entry's column and map two its row, both in the upper 16 bits.
            // Together they form an identity map over the 2H expanded rows.
            maps[r * W + c] = std::int32_t(c) << 16;
            maps[2 * H * W + r * W + c] = std::int32_t(r) << 16;
        }
    // The request is {x, y, width, height} in expanded rows. y = 10 is mosaic row 5, which is why
    // the vertical shift below drops by one.
    const std::uint32_t request[4] = {20, 10, 16, 12};
    // The 0xEEEE fill shows any word that the cut did not write.
    std::vector<std::uint16_t> outBuffer(raw.size(), 0xEEEE);
    // The region's place moves on from the full development's words 27-30;
    // the caller's record is overwritten first.
    size.regionShiftX = 100;
    size.regionShiftY = 200;
    size.regionX = 300;
    size.regionY = 400;
    DevelopSize out{};
    // The 9999 sentinels prove that out is first overwritten from size and then moved on by the
    // request.
    out.regionShiftX = out.regionShiftY = out.regionX = out.regionY = 9999;
    testkit::AllocationScope scope;
    ASSERT_EQ(0, cutRegion(block.data(), info.data(), size, raw.data(), &out, outBuffer.data(), request));
    EXPECT_EQ(0, scope.leaked());
    EXPECT_EQ(100, out.regionShiftX);  // column 20 is aligned
    EXPECT_EQ(200 - 1, out.regionShiftY);  // mosaic row 5 is odd
    EXPECT_EQ(300 + 20, out.regionX);
    EXPECT_EQ(400 + 10, out.regionY);
    ASSERT_GT(out.width, 16u);
    ASSERT_GE(2 * out.height, 12u);
    // First-plane samples equal their index y*W + x, so the first output sample tells where the
    // cut really started. The margins may place it before the request.
    const std::uint32_t X0 = outBuffer[0] % W, Y0 = outBuffer[0] / W;
    for (std::uint32_t y = 0; y < out.height; ++y)
        for (std::uint32_t x = 0; x < out.width; ++x) {
            ASSERT_EQ((Y0 + y) * W + X0 + x, outBuffer[y * out.width + x]);
            // The second plane follows the first at out.width * out.height, and its samples carry
            // the 20000 offset.
            ASSERT_EQ(20000 + (Y0 + y) * W + X0 + x, outBuffer[out.width * out.height + y * out.width + x]);
        }
    // The maps of the cut are the identity of its own size.
    const auto* cutMaps = reinterpret_cast<const std::int32_t*>(outBuffer.data() + 2 * out.width * out.height);
    for (std::uint32_t r = 0; r < 2 * out.height; ++r)
        for (std::uint32_t c = 0; c < out.width; ++c) {
            ASSERT_EQ(std::int32_t(c) << 16, cutMaps[r * out.width + c]) << r << "," << c;
            ASSERT_EQ(std::int32_t(r) << 16, cutMaps[2 * out.height * out.width + r * out.width + c]) << r << "," << c;
        }
    // A region outside the crop window is refused with nothing left behind.
    const std::uint32_t outside[4] = {60, 10, 16, 12};
    // 60 + 16 passes the 64 columns. The call fails with -13, and the scope shows no buffer was
    // left allocated.
    EXPECT_EQ(-13, cutRegion(block.data(), info.data(), size, raw.data(), &out, outBuffer.data(), outside));
    EXPECT_EQ(0, scope.leaked());
}

TEST(CopyPlanes, RefusesImagesOfAnotherSize) {
    DevelopSize size{};
    size.width = 8;
    size.height = 4;
    std::vector<std::uint16_t> buffer(64);
    ImageHolder a(plane(8, 4, 7)), b(plane(8, 4, 9)), wide(plane(9, 4)), other(plane(8, 3));
    // With an 8 x 4 size, the second image starts at word 32 of the buffer, right after the first
    // plane.
    ASSERT_EQ(0, copyPlanes(&size, buffer.data(), a.get(), b.get()));
    EXPECT_EQ(7, buffer[0]);
    EXPECT_EQ(9, buffer[32]);
    // A 9-wide image, a 3-row second image and a null first image are each refused against the 8 x
    // 4 size.
    EXPECT_EQ(-1, copyPlanes(&size, buffer.data(), wide.get(), nullptr));
    EXPECT_EQ(-1, copyPlanes(&size, buffer.data(), a.get(), other.get()));
    EXPECT_EQ(-1, copyPlanes(&size, buffer.data(), nullptr, nullptr));
}

// --- white balance by code and by temperature ----------------------------------------

class WhiteBalanceDrivers : public ::testing::Test {
protected:
    std::vector<std::uint8_t> block = std::vector<std::uint8_t>(kParamBlockSize + 8192, 0);
    devtest::SessionBlock session{kParamBlockSize + 8192};  // the temperature tables lie behind the block
    PlaneInfo p;
    std::uint16_t out[5] = {};
    void SetUp() override {
        p.clear();
        using namespace planeinfo;
        p.bytes[kHas0x1800] = 1;
        p.setU16(kValue0x1800, 50);
        // Tag 0x2f00: sixteen records; record k holds k + 1 ... k + 8.
        p.bytes[kHas0x2f00] = 1;
        for (unsigned r = 0; r < 16; ++r)
            for (unsigned v = 0; v < 8; ++v) p.setU16(kRecords0x2f00 + 16 * r + 2 * v, static_cast<std::uint16_t>(10 * r + v + 1));
        p.bytes[kHas0x2ff0] = 1;
        // Every value is 100, so the as-shot code yields 100 + 100 = 200 in out[1].
        for (unsigned v = 0; v < 8; ++v) p.setU16(kRecord0x2ff0 + 2 * v, 100);
        // Light-source codes 3841 and 256 among the first nine entries.
        put32(1612 + 144 * 3, 3841);
        put32(1612 + 144 * 8, 256);
        put32(1612 + 144 * 9, 1024);  // the tenth entry does not count
    }
    // block.at on the last byte written throws std::out_of_range before memcpy runs. An offset
    // past the block therefore fails loudly instead of writing out of bounds.
    void put16(std::uint32_t at, std::uint16_t v) { std::memcpy(&block.at(at + 1) - 1, &v, 2); }
    void put32(std::uint32_t at, std::uint32_t v) { std::memcpy(&block.at(at + 3) - 3, &v, 4); }
};

TEST_F(WhiteBalanceDrivers, CodeChoosesTheRecord) {
    ASSERT_EQ(0, selectTableByCode(block.data(), &p, 3841, out));
    // r0 = 2 x 50; r1..r4 = value k+4 + value k of the second 0x2f00 record.
    EXPECT_EQ(100, out[0]);
    // With record 1, out[1] is value 4 plus value 0, 15 + 11, and out[4] is value 7 plus value 3,
    // 18 + 14.
    EXPECT_EQ((15 + 11), out[1]);
    EXPECT_EQ((18 + 14), out[4]);
    ASSERT_EQ(0, selectTableByCode(block.data(), &p, kAsShotCode, out));
    EXPECT_EQ(200, out[1]);
    EXPECT_EQ(-1, selectTableByCode(block.data(), &p, 256, out));   // tag 0x2100 absent
    EXPECT_EQ(-1, selectTableByCode(block.data(), &p, 1024, out));  // not among the first nine
    p.bytes[planeinfo::kHas0x1800] = 0;
    // With tag 0x1800 cleared, even the as-shot code fails.
    EXPECT_EQ(-1, selectTableByCode(block.data(), &p, kAsShotCode, out));
}

TEST_F(WhiteBalanceDrivers, TemperatureInterpolatesBetweenTheReferencePoints) {
    using namespace planeinfo;
    // Base 2000, scale 2; tables A and B: element i = i (A) and 2 i (B).
    put16(69588, 2);
    put16(69590, 2000);
    const std::uint32_t a = kParamBlockSize, n = 1000;
    // Table A starts at kParamBlockSize and holds n 16-bit elements, 2n bytes. Table B follows it
    // and holds n 32-bit elements, 4n bytes.
    put32(69592, 3), put32(69596, a), put32(69600, 2 * n);
    put32(69604, 4), put32(69608, a + 2 * n), put32(69612, 4 * n);
    for (std::uint32_t i = 0; i < n; ++i) {
        put16(a + 2 * i, static_cast<std::uint16_t>(i));
        put32(a + 2 * n + 4 * i, 2 * i);
    }
    // Points {T, a, b, c}: (2100: 100, 200, 50) and (2500: 100, 300, 100).
    p.bytes[kHas0x3000] = 1;
    // The two points are stored in the tag with the higher temperature first.
    const std::uint16_t points[8] = {2500, 100, 300, 100, 2100, 100, 200, 50};
    for (unsigned i = 0; i < 8; ++i) p.setU16(kRecords0x3000 + 2 * i, points[i]);
    ASSERT_EQ(0, whiteBalanceForTemperature(block.data(), &p, 2300, out));
    // R1 goes 2 -> 3 and R2 4 -> 3 over A 50 -> 250 and B 100 -> 500.
    const double g1 = 2 + (3.0 - 2) / (250 - 50) * (150 - 50), g2 = 4 + (3.0 - 4) / (500 - 100) * (300 - 100);
    EXPECT_EQ(100, out[0]);
    EXPECT_EQ(200, out[2]);
    EXPECT_EQ(200, out[4]);
    EXPECT_EQ(static_cast<std::uint16_t>(200 * g1), out[1]);
    EXPECT_EQ(static_cast<std::uint16_t>(200 * g2), out[3]);
    // Outside base .. base + 16384.
    EXPECT_EQ(-1, whiteBalanceForTemperature(block.data(), &p, 2000 + 16385, out));
    EXPECT_EQ(-1, whiteBalanceForTemperature(block.data(), &p, 1999, out));
    // Zero divisors from the file: a zero a, or equal table values at the two points.
    p.setU16(kRecords0x3000 + 2, 0);
    EXPECT_EQ(-1, whiteBalanceForTemperature(block.data(), &p, 2300, out));
    p.setU16(kRecords0x3000 + 2, 100);
    put16(a + 2 * 500, 100);  // A(2500) = A(2100) = 50
    EXPECT_EQ(-1, whiteBalanceForTemperature(block.data(), &p, 2300, out));
    // A zero scale is refused too.
    put16(69588, 0);
    EXPECT_EQ(-1, whiteBalanceForTemperature(block.data(), &p, 2300, out));
}

TEST(Akebono, ValuesFromTheTagsOrTheCameraDefaults) {
    std::vector<std::uint8_t> block(kParamBlockSize, 0), info(7848, 0);
    PlaneInfo p;
    p.clear();
    using namespace planeinfo;
    std::uint32_t result[64];
    // A cleared PlaneInfo with an all-zero block and info yields -1.
    EXPECT_EQ(-1, akebonoValues(&p, block.data(), info.data(), result));
    for (unsigned t = 0; t < 3; ++t) {
        p.bytes[kHas0x1100 + t] = 1;
        // Tags 0x1100, 0x1101 and 0x1102 hold 10, 11 and 12.
        p.setU32(kValues0x1100 + 4 * t, 10 + t);
    }
    // No tag 0x1130: the camera's tone curve identifier.
    std::memcpy(&block[72340], "\x01\0", 2);
    p.setU32(kValue0x1020, 0);
    std::memcpy(&block[72344 + 4 + 16 + 4], "\x2a\0\0\0", 4);  // second sub-entry (key 0)
    std::memcpy(&block[72348], "\x64\0", 2);                     // first sub-entry keyed 100
    std::memcpy(&info[7672], "\xc8\0", 2);                        // ISO 200
    ASSERT_EQ(0, akebonoValues(&p, block.data(), info.data(), result));
    EXPECT_EQ(42u, result[0]);
    EXPECT_EQ(10u, result[1]);
    EXPECT_EQ(12u, result[2]);
    // The expected word is 11, the second tag's value, with the top bit set.
    EXPECT_EQ(0x8000000Bu, result[3]);
    EXPECT_EQ(0u, result[63]);
    p.bytes[kHas0x1100 + 3] = 1;
    p.setU32(kValues0x1100 + 12, 77);
    ASSERT_EQ(0, akebonoValues(&p, block.data(), info.data(), result));
    // Once the fourth 0x1100 tag is present, its value 77 takes over result[0] from the block's
    // 42.
    EXPECT_EQ(77u, result[0]);
}

// --- the banded plane -------------------------------------------------------------------

DevelopSize bandSize(std::uint32_t mosaicHeight, std::uint32_t top, std::uint32_t crop, std::uint32_t out) {
    // The plane is 16 wide with a crop window of crop rows from top, scaled to out rows; every
    // other field stays zero.
    DevelopSize s{};
    s.width = 16;
    s.height = mosaicHeight;
    s.cropTop = top;
    s.cropWidth = 16;
    s.cropHeight = crop;
    s.outputWidth = 16;
    s.outputHeight = out;
    return s;
}

TEST(BandedPlane, LayoutOfTheFourBands) {
    struct Expect {
        std::uint32_t first, upper, own, lower, outFirst, outRows;
    };
    const struct {
        const char* name;
        DevelopSize size;
        std::uint32_t overlap;
        Expect band[4];
    } cases[] = {
        {"crop equals output", bandSize(100, 0, 200, 200), 20,
         {{0, 0, 50, 20, 0, 50}, {28, 22, 50, 20, 50, 50}, {80, 20, 50, 20, 100, 50}, {128, 22, 50, 0, 150, 50}}},
        {"last band takes the remainder output rows", bandSize(100, 0, 200, 202), 20,
         {{0, 0, 50, 20, 0, 50}, {28, 22, 50, 20, 50, 50}, {80, 20, 50, 20, 100, 50}, {128, 22, 50, 0, 150, 52}}},
        {"last band reaches the end of the mosaic", bandSize(100, 2, 196, 101), 20,
         {{0, 2, 49, 21, 0, 25}, {28, 23, 49, 20, 25, 25}, {80, 20, 49, 21, 50, 25}, {128, 21, 49, 2, 75, 26}}},
        {"a band starting within the overlap starts at row 0", bandSize(40, 0, 60, 60), 20,
         {{0, 0, 15, 21, 0, 15}, {0, 15, 15, 20, 15, 15}, {8, 22, 15, 21, 30, 15}, {24, 21, 15, 20, 45, 15}}},
    };
    // In the first case, 200 expanded rows split into four bands of 50 own rows with overlap 20.
    // Band 1 would start at 50 - 20 = 30, which rounds down to the multiple of 4, 28, giving 22
    // upper rows. Band 2 starts at 80, and band 3 at 130, which rounds to 128.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        BandedPlane16 p;
        ASSERT_EQ(0, p.setupBands(&c.size, 4, c.overlap));
        for (unsigned b = 0; b < 4; ++b) {
            const BandRecord* r = p.record(b);
            ASSERT_NE(nullptr, r);
            EXPECT_EQ(c.band[b].first, r->firstRow) << b;
            // Every first row must be a multiple of 4.
            EXPECT_EQ(0u, r->firstRow % 4) << b;
            EXPECT_EQ(c.band[b].upper, r->upperRows) << b;
            EXPECT_EQ(c.band[b].own, r->bandRows) << b;
            EXPECT_EQ(c.band[b].lower, r->lowerRows) << b;
            EXPECT_EQ(c.band[b].outFirst, r->outputFirstRow) << b;
            EXPECT_EQ(c.band[b].outRows, r->outputRows) << b;
        }
    }
}

TEST(BandedPlane, RowCountsNeverGoBelowZeroNorPastTheMosaic) {
    for (std::uint32_t h : {8u, 30u, 101u})
        for (std::uint32_t top = 0; top <= 2 * h + 8; top += 3)
            for (std::uint32_t crop : {1u, 7u, 40u, 2 * h, 3 * h})
                for (std::uint32_t ov : {20u, 50u}) {
                    // Crop tops past the mosaic and crops larger than it still set up. The check
                    // is only that no band reaches past the 2h expanded rows.
                    const DevelopSize s = bandSize(h, top, crop, crop / 2 + 1);
                    BandedPlane16 p;
                    ASSERT_EQ(0, p.setupBands(&s, 4, ov));
                    for (unsigned b = 0; b < 4; ++b) {
                        const BandRecord& r = *p.record(b);
                        // The sum is widened to 64 bits so that a count that wrapped below zero
                        // shows as a huge value instead of passing.
                        ASSERT_LE(std::uint64_t(r.firstRow) + r.upperRows + r.bandRows + r.lowerRows, 2 * h)
                            << h << " " << top << " " << crop << " " << b;
                    }
                }
}

TEST(BandedPlane, BandIndexesAreCheckedAgainstTheCount) {
    const DevelopSize s = bandSize(100, 0, 200, 200);
    BandedPlane16 p;
    ASSERT_EQ(0, p.setupBands(&s, 4, 20));
    DevelopSize out{};
    // Band 3 of the first case has 22 + 50 + 0 expanded rows. That is (72 + 1) / 2 = 36 mosaic
    // rows, rounded up, with the crop starting after the 22 shared rows.
    ASSERT_EQ(0, p.bandSize(&out, 3));
    EXPECT_EQ((22u + 50 + 0 + 1) / 2, out.height);
    EXPECT_EQ(22u, out.cropTop);
    EXPECT_EQ(50u, out.cropHeight);
    EXPECT_EQ(50u, out.outputHeight);
    EXPECT_EQ(-1, p.bandSize(&out, 4));
    EXPECT_EQ(-1, p.bandSize(nullptr, 0));
    // An out-of-range index gives 0, the same value as band 0's first row, so callers must check
    // the index themselves.
    EXPECT_EQ(0u, p.bandFirstRow(4));
    EXPECT_EQ(128u, p.bandFirstRow(3));
    EXPECT_EQ(nullptr, p.record(4));
    // A band count of zero and a null size are refused.
    EXPECT_EQ(-1, p.setupBands(&s, 0, 20));
    EXPECT_EQ(-1, p.setupBands(nullptr, 4, 20));
}

TEST(BandedPlane, SplittingHandsRowsOverAndCopiesOnlySharedOnes) {
    // The 20 mosaic rows expand to 40. The crop of 24 starts at row 8 and is divided into four
    // bands.
    const DevelopSize s = bandSize(20, 8, 24, 24);  // 40 expanded rows, overlap 4: bands share rows
    testkit::AllocationScope scope;
    {
        BandedPlane16 p;
        // The test deletes the Plane16 after adoptRows. The original row pointers seen later and
        // the zero leak count show that the banded plane now owns the rows.
        Plane16* mosaic = new Plane16;
        ASSERT_EQ(0, mosaic->create(16, 40));
        // The original row addresses tell buffers that were handed over apart from copies.
        std::vector<std::uint16_t*> original(40);
        for (std::uint32_t y = 0; y < 40; ++y) {
            for (std::uint32_t x = 0; x < 16; ++x) mosaic->row(y)[x] = static_cast<std::uint16_t>(100 * y + x);
            original[y] = mosaic->row(y);
        }
        p.adoptRows(*mosaic);
        delete mosaic;
        ASSERT_EQ(0, p.setupBands(&s, 4, 4));
        ASSERT_EQ(0, p.splitRows());
        // After the split, every row has gone to a band, so the shared row list is empty.
        EXPECT_EQ(nullptr, p.rows());
        std::vector<int> owners(40, 0);
        for (unsigned b = 0; b < 4; ++b) {
            const BandRecord& r = *p.record(b);
            Plane16* img = p.bandImage(b);
            ASSERT_NE(nullptr, img);
            EXPECT_EQ(16u, img->width());
            EXPECT_EQ(r.upperRows + r.bandRows + r.lowerRows, img->height());
            for (std::uint32_t k = 0; k < img->height(); ++k) {
                const std::uint32_t y = r.firstRow + k;
                // Column 3 holds 100y + 3, which proves that band row k is expanded row firstRow +
                // k.
                EXPECT_EQ(100 * y + 3, img->row(k)[3]) << b << " " << k;
                // The first band to reach a row takes its buffer; later ones copy.
                if (owners[y]++ == 0)
                    EXPECT_EQ(original[y], img->row(k));
                else
                    EXPECT_NE(original[y], img->row(k));
            }
        }
        EXPECT_EQ(-1, p.collectBand(nullptr, nullptr, 0));
        // A band picture narrower than the output is refused (and deleted).
        std::unique_ptr<Rgb16> output(p.makeOutput());
        ASSERT_TRUE(output);
        // The 24 output rows give each band 6 rows. Pictures 15 wide or 5 high are refused, and a
        // 16 x 6 picture fits band 0.
        EXPECT_EQ(-1, p.collectBand(output.get(), stagetest::makeFlatColour(15, 6, kKindRgb, 1, 1, 1), 0));
        EXPECT_EQ(-1, p.collectBand(output.get(), stagetest::makeFlatColour(16, 5, kKindRgb, 1, 1, 1), 0));
        ASSERT_EQ(0, p.collectBand(output.get(), stagetest::makeFlatColour(16, 6, kKindRgb, 7, 8, 9), 0));
        // The third colour value, 9, lands in band 0's last output row and last column.
        EXPECT_EQ(9, output->plane(2)[5][15]);
        // Only bands 0..3 exist, so index 4 is refused.
        EXPECT_EQ(-1, p.collectBand(output.get(), stagetest::makeFlatColour(16, 6, kKindRgb, 1, 1, 1), 4));
    }
    // A zero count covers the four band images, the adopted rows and every refused picture.
    EXPECT_EQ(0, scope.leaked());
}

}  // namespace
