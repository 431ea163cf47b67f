/*
 * Holds one parameter block per develop stage and the image being developed, and runs the stage
 * that runStage picks. Each stage is made on demand, given the context's image, run, and the
 * context takes back whatever image the stage is left with. A stage can release its input, so a
 * failure can leave the context with no image or a partial one, and several paths discard it. The
 * develop paths chain linearization, demosaic, distortion, sharpening, chroma and conversion to
 * RGB, either on the whole image or band by band. The context owns the composed tone tables and
 * keeps one load-information record.
 */
#include "PipelineContext.h"

#include <cstring>
#include <memory>
#include <new>

#include "BandedPlane16.h"
#include "BuildConfig.h"
#include "BlackLevelStage.h"
#include "ChannelLinearizeStage.h"
#include "CheckerboardStage.h"
#include "CropResizeStage.h"
#include "LinearizeStage.h"
#include "ProgressMeter.h"
#include "StageTiming.h"
#include "YccToRgbStage.h"

namespace rawdev {

namespace {

// Creates a stage object; null when memory runs out.
template <class S>
S* makeStage() {
    // The nothrow form returns null instead of throwing, so every caller tests the pointer and
    // answers kNoMemory.
    return new (std::nothrow) S;
}

// The status a stage class answers before it has run; -2 when it cannot be made.
template <class S>
Result probeClass() {
    // The stage is made only to read its status and is freed on return by the unique_ptr.
    std::unique_ptr<S> stage(makeStage<S>());
    return stage ? stage->status() : Result(kNoMemory);
}

}  // namespace

PipelineContext::PipelineContext() {
    std::memset(&region_, 0, sizeof region_);
    std::memset(&reduce_, 0, sizeof reduce_);
    std::memset(&rawImport_, 0, sizeof rawImport_);
    std::memset(&dynamicRange_, 0, sizeof dynamicRange_);
    std::memset(&sharpen_, 0, sizeof sharpen_);
    std::memset(&mosaicColour_, 0, sizeof mosaicColour_);
    std::memset(loadInfo_, 0, sizeof loadInfo_);
    std::memset(whiteBalance_, 0, sizeof whiteBalance_);
    std::memset(fineGains_, 0, sizeof fineGains_);
    std::memset(sensitization_, 0, sizeof sensitization_);
    std::memset(&chroma_, 0, sizeof chroma_);
    std::memset(&tone_, 0, sizeof tone_);
    std::memset(&distortion_, 0, sizeof distortion_);
    // One pass is the default; developBanded raises this to kBandCount for its bands and puts 1
    // back on every exit.
    passMode_ = 1;
}

PipelineContext::~PipelineContext() { releaseComposedTables(); }

// Indexes above 2 are ignored. The earlier table is freed unless it is the same pointer, so
// adopting a table again keeps it. The context then owns the data and frees it with delete[], so
// it must come from new[].
void PipelineContext::adoptComposedTable(unsigned k, const LookupTable& table) {
    if (k >= 3) return;
    if (composed_[k] != table.table.data) delete[] composed_[k];
    composed_[k] = static_cast<std::uint8_t*>(const_cast<void*>(table.table.data));
    tone_.table[k] = table;
}

void PipelineContext::releaseComposedTables() {
    // Each pointer is nulled after its delete, so clearToneTables followed by the destructor frees
    // nothing twice.
    for (auto*& t : composed_) {
        delete[] t;
        t = nullptr;
    }
}

void PipelineContext::clearToneTables() {
    releaseComposedTables();
    // The tables are freed before tone_ is zeroed, because zeroing first would lose nothing but
    // leave composed_ holding the only pointers.
    std::memset(&tone_, 0, sizeof tone_);
}

void PipelineContext::adoptFrom(ProcessNode& stage) { setImage(stage.takeImage()); }

void PipelineContext::discardImage() {
    if (image_) {
        // The buffer's contents are released before the object itself is deleted.
        image_->release();
        delete image_;
    }
    setImage(nullptr);
}

Result PipelineContext::runStage(std::int16_t n) {
    // status() and run() both read stage_, so the number set here decides which class is probed
    // and which stage runs.
    stage_ = n;
    return run();
}

Result PipelineContext::status() const {
    switch (stage_) {
        case kStageReduce: return probeClass<ReduceStage>();
        case kStageRawImport: return probeClass<RawImportStage>();
        case kStageBlackLevel: return probeClass<BlackLevelStage>();
        case kStageMosaicColour: return probeClass<MosaicColourStage>();
        case kStageLinearize: return probeClass<LinearizeStage>();
        case kStageCheckerboard: return probeClass<CheckerboardStage>();
        case kStageDemosaic: return probeClass<DemosaicStage>();
        case kStageSharpen: return probeClass<SharpenStage>();
        case kStageChroma: return probeClass<ChromaStage>();
        case kStageYccToRgb: return probeClass<YccToRgbStage>();
        case kStageCropResize: return probeClass<CropResizeStage>();
        // These two chained paths have no single class to probe, so they answer kFailure; stage
        // numbers not listed answer kOk.
        case kStageDevelopResize:
        case kStageDevelopColour:
            return kFailure;
        case kStageRegionCut:
            // The cut replaces its image like every stage that answers -1.
            return probeClass<RegionCropStage>();
        default:
            return kOk;
    }
}

// One of the stages that replace their image: setup with the block (a refusal
// answers -1), run, and the context takes whatever image the stage is left with.
template <class S>
static Result runReplacing(const void* block, ImageBuffer*& image) {
    // A refused setup deletes the stage before it is given the image, so the caller's image
    // pointer is left as it was.
    S* stage = makeStage<S>();
    if (!stage) return kNoMemory;
    if (stage->setup(block) != kOk) {
        delete stage;
        return kFailure;
    }
    stage->setImage(image);
    const Result r = stage->run();
    image = stage->takeImage();
    delete stage;
    return r;
}

Result PipelineContext::run() {
    switch (stage_) {
        case kStageReduce:
        case kStageRawImport:
        // These three stages share one path and differ only in their block and class.
        case kStageRegionCut: {
            ImageBuffer* image = image_;
            Result r;
            if (stage_ == kStageReduce)
                r = runReplacing<ReduceStage>(&reduce_, image);
            else if (stage_ == kStageRawImport)
                r = runReplacing<RawImportStage>(&rawImport_, image);
            else
                r = runReplacing<RegionCropStage>(&region_, image);
            // A refused block or a stage that could not be made leaves the
            // image with the context; otherwise the stage's image is taken.
            setImage(image);
            return r;
        }
        case kStageMosaicColour: {
            auto* stage = makeStage<MosaicColourStage>();
            if (!stage) return kNoMemory;
            stage->setup(&mosaicColour_);  // a refusal shows in the run
            stage->setImage(image_);
            const Result r = stage->run();
            adoptFrom(*stage);
            delete stage;
            return r;
        }
        // The checkerboard stage takes no parameter block.
        case kStageCheckerboard: {
            auto* stage = makeStage<CheckerboardStage>();
            if (!stage) return kNoMemory;
            stage->setImage(image_);
            const Result r = stage->run();
            adoptFrom(*stage);
            delete stage;
            return r;
        }
        case kStageCropResize: return runCropResize(false);
        case kStageCropOnly: return runCropResize(true);
        case kStageDevelopResize: return developAndResize();
        case kStageDevelopColour: {
            // Nothing more runs on an image the linearization has released.
            const Result r = linearizeAndExpand();
            if (r != kOk) return r;
            return developColour(0);
        }
        case kStageDynamicRange:
            // The 4.0 development has no second plane set to join.
            if (buildConfig().development == Release::V40) return kBadArgument;
            return runDynamicRange();
        case kStageChannelLinearize: return runChannelLinearize();
        case kStageDistortionMap: return runDistortionMap();
        // Stages that status() can probe but that have no case here, such as kStageBlackLevel or
        // kStageDemosaic, answer kBadArgument.
        default: return kBadArgument;
    }
}

// Stages 10 and 11.  The stage is deleted on every path and the context takes
// the stage's image whatever the result: the input, the crop, the resized
// picture, or nothing when the stage had to give its input up.  With the crop
// only (11) the input stays the caller's and the context holds the crop.
Result PipelineContext::runCropResize(bool cropOnly) {
    auto* stage = makeStage<CropResizeStage>();
    if (!stage) return kNoMemory;
    // A refusal returns before the stage is given the image, so the context keeps it.
    if (stage->setup(record_) != kOk) {
        delete stage;
        return kFailure;
    }
    stage->setImage(image_);
    const Result r = cropOnly ? stage->cropOnly() : stage->run();
    adoptFrom(*stage);
    delete stage;
    return r;
}

// One timed development stage on the context's image: setup with the block,
// run (with the context's meter and pass mode when metered), and the context
// takes the stage's image whatever the result, since the stage may already have
// released its input.  A stage that ends well steps the meter.
template <class S>
Result PipelineContext::runTimed(const char* name, const void* block, bool metered) {
    // The timer starts from the input image; it is completed only after a successful run.
    StageTimer timer(name, image_);
    S* stage = makeStage<S>();
    if (!stage) return kNoMemory;
    // The image is handed over before setup, so after a refused setup adoptFrom still returns it
    // to the context.
    stage->setImage(image_);
    Result r = stage->setup(block);
    if (r == kOk) {
        if (metered) {
            stage->setProgress(progress_);
            stage->setPassMode(passMode_);
        }
        r = stage->run();
    }
    adoptFrom(*stage);
    delete stage;
    // A failed stage neither completes the timer nor steps the meter.
    if (r != kOk) return r;
    timer.done(image_);
    // A failed progress step fails the stage that just ran.
    return progressStep();
}

// Unmetered: the dynamic-range stage gets neither the meter nor the pass mode.
Result PipelineContext::runDynamicRange() { return runTimed<DynamicRangeStage>("dynamic range", &dynamicRange_, false); }

// Untimed and without a progress step; a refused setup returns before the stage sees the image.
Result PipelineContext::runChannelLinearize() {
    auto* stage = makeStage<ChannelLinearizeStage>();
    if (!stage) return kNoMemory;
    if (stage->setup(&tone_) != kOk) {
        delete stage;
        return kFailure;
    }
    stage->setImage(image_);
    const Result r = stage->run();
    adoptFrom(*stage);
    delete stage;
    return r;
}

Result PipelineContext::runDistortionMap() {
    // The stage lives on the stack and is destroyed on return; only its map is computed, and run
    // is never called.
    DistortionStage stage;
    if (stage.setup(&distortion_) != kOk) return kFailure;
    stage.setImage(image_);
    return stage.computeMap();
}

Result PipelineContext::linearizeAndExpand() {
    Result r = runTimed<ChannelLinearizeStage>("linearize", &tone_, false);
    // With the alternative demosaic (altDemosaic_ == 1) the checkerboard expansion is skipped.
    if (r == kOk && altDemosaic_ != 1) r = runTimed<CheckerboardStage>("checkerboard", nullptr, false);
    // Nothing more runs on an image a failed step may have released.
    if (r != kOk) discardImage();
    return r;
}

Result PipelineContext::developAndResize() {
    Result r = linearizeAndExpand();
    if (r != kOk) return r;
    // The banded path does its own crop and resize per band, so the whole-image crop and resize
    // below runs only unbanded.
    if (bandMode_ == 1) return developBanded();
    r = developColour(0);
    if (r != kOk) return r;
    return runTimed<CropResizeStage>("crop and resize", record_, false);
}

// The band index is unused. The first failing step ends the chain; only the demosaic, distortion
// and sharpening steps are metered.
Result PipelineContext::developColour(unsigned) {
    Result r;
    if (altDemosaic_ == 1) {
        // A build without the alternative demosaic has no stage to run.
        if (buildConfig().altDemosaicEntries == 0) return kFailure;
        const AltDemosaicParams params{altDemosaicEntry_, static_cast<const AngleRecord*>(angles_)};
        r = runTimed<AltDemosaicStage>("alternative demosaic", &params, true);
    } else {
        const DemosaicParams params{demosaicEntry_, static_cast<const AngleRecord*>(angles_)};
        r = runTimed<DemosaicStage>("demosaic", &params, true);
    }
    if (r == kOk) r = runTimed<DistortionStage>("distortion", &distortion_, true);
    if (r == kOk) r = runTimed<SharpenStage>("sharpen", &sharpen_, true);
    if (r == kOk) r = runTimed<ChromaStage>("chroma", &chroma_, false);
    if (r == kOk) r = runTimed<YccToRgbStage>("luma/chroma to RGB", nullptr, false);
    return r;
}

Result PipelineContext::developBanded() {
    // Metered stages see the band count as their pass mode and the meter counts in band-sized
    // steps until the cleanup below restores both.
    passMode_ = kBandCount;
    if (progress_) progress_->setGranularity(kBandCount);

    BandedPlane16* plane = nullptr;
    Rgb16* output = nullptr;
    BandCropResizeStage* bandStage = nullptr;
    Result code = kOk;
    try {
        // fail and check leave the try block by throwing a Result, which the catch below turns
        // into the return code.
        if (!record_) fail(kFailure);
        if (!image_ || image_->kind() != kKindMosaic || !image_->rows()) fail(kBadArgument);
        if (record_->cropHeight == 0) fail(kBadArgument);
        plane = new (std::nothrow) BandedPlane16;
        if (!plane) fail(kNoMemory);
        // The plane takes the rows, then discardImage frees only the emptied image object.
        plane->adoptRows(*image_);
        discardImage();  // the image object, now without rows

        // cropHeight was checked above, so there is no division by zero; an output height of 1000
        // from a crop of 4000 rows gives 0.25.
        verticalScale_ = static_cast<double>(record_->outputHeight) / record_->cropHeight;
        check(plane->setupBands(record_, kBandCount, bandOverlap_));
        check(plane->splitRows());
        output = plane->makeOutput();
        if (!output) fail(kNoMemory);

        for (unsigned b = 0; b < kBandCount; ++b) {
            setImage(plane->bandImage(b));
            // The plane's slot is cleared once the context holds the band image.
            plane->setBandImage(b, nullptr);
            // The distortion is told where the band starts in the whole picture; the cleanup sets
            // this back to 0.
            if (distortion_.enabled) distortion_.bandRowOffset = plane->bandFirstRow(b);
            check(developColour(b));

            bandStage = makeStage<BandCropResizeStage>();
            if (!bandStage) fail(kNoMemory);
            DevelopSize band;
            check(plane->bandSize(&band, b));
            check(bandStage->setup(&band));
            bandStage->setVerticalScale(&verticalScale_);
            bandStage->setRowShift(0);
            bandStage->setRowOffset(0);
            // takeImage leaves the context empty until adoptFrom returns the resized band.
            bandStage->setImage(takeImage());
            const Result r = bandStage->run();
            adoptFrom(*bandStage);
            delete bandStage;
            // Nulling the pointer keeps the cleanup's delete from freeing the stage a second time
            // after a later throw.
            bandStage = nullptr;
            check(r);

            ImageBuffer* done = takeImage();
            check(plane->collectBand(output, done, b));
            check(progressStep());
        }
        setImage(output);
        // Nulled so the cleanup does not delete the image the context now holds.
        output = nullptr;
    } catch (Result thrown) {
        // A thrown kOk becomes kFailure, so an aborted banding never reports success.
        code = thrown == kOk ? Result(kFailure) : thrown;
    }
    delete bandStage;
    // On failure any band still held by the context is released.
    if (code != kOk) discardImage();
    delete output;
    delete plane;
    if (distortion_.enabled) distortion_.bandRowOffset = 0;
    if (progress_) progress_->setGranularity(1);
    passMode_ = 1;
    return code;
}

Result PipelineContext::storeLoadInfo(const void* record) {
    if (!record) return kFailure;
    std::uint32_t first;
    std::memcpy(&first, record, sizeof first);
    // A record whose first 32-bit word is zero is refused, and while loadInfo_[0] is non-zero a
    // further store is refused.
    if (loadInfo_[0] != 0 || first == 0) return kFailure;
    std::memcpy(loadInfo_, record, kLoadInfoSize);
    return kOk;
}

Result PipelineContext::loadInfo(void* out) const {
    // Fails while nothing has been stored.
    if (!out || loadInfo_[0] == 0) return kFailure;
    std::memcpy(out, loadInfo_, kLoadInfoSize);
    return kOk;
}

Result PipelineContext::cropDistortionMap(const void*, const void* source, void* destination, unsigned planes) const {
    const DevelopSize* out = region_.output;
    if (!source || !destination || !out) return kFailure;
    const std::uint64_t W = region_.size.width, H = region_.size.height;
    const std::uint64_t W2 = out->width, H2 = out->height;
    // The window's offset into the source maps; regionX 100 with an output cropLeft of 40 and a
    // source cropLeft of 0 gives dx = 60.
    const std::int64_t dx = std::int64_t(region_.regionX) - out->cropLeft + region_.size.cropLeft;
    const std::int64_t dy = std::int64_t(region_.regionY) - out->cropTop + region_.size.cropTop;
    // The window must lie inside the source maps.
    if (dx < 0 || dy < 0 || std::uint64_t(dx) + W2 > W || std::uint64_t(dy) + 2 * H2 > 2 * H) return kRegionMismatch;
    const auto* src = reinterpret_cast<const std::int32_t*>(static_cast<const std::uint8_t*>(source) +
                                                             planes * W * H * 2);
    auto* dst = reinterpret_cast<std::int32_t*>(static_cast<std::uint8_t*>(destination) + planes * W2 * H2 * 2);
    // Each set holds an X map of 2H rows followed by a Y map of the same size.
    const std::int32_t* srcY = src + 2 * H * W;
    std::int32_t* dstY = dst + 2 * H2 * W2;
    // The map values are in 1/65536 units, so the offset is scaled the same way; dx 60 moves every
    // X value down by 3,932,160.
    const std::int64_t shiftX = dx * 65536, shiftY = dy * 65536;
    for (std::uint64_t r = 0; r < 2 * H2; ++r)
        for (std::uint64_t c = 0; c < W2; ++c) {
            const std::uint64_t from = (dy + r) * W + dx + c;
            const std::uint64_t to = r * W2 + c;
            // Subtracting the shift makes each coordinate relative to the window's origin instead
            // of the source's.
            dst[to] = static_cast<std::int32_t>(src[from] - shiftX);
            dstY[to] = static_cast<std::int32_t>(srcY[from] - shiftY);
        }
    return kOk;
}

}  // namespace rawdev
