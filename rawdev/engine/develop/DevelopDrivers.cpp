/*
 * Drives raw development through fixed stage orders. readRawSamples imports one or two plane sets
 * from an open raw file into the client's buffer and appends the distortion maps. cutRegion
 * rewraps those planes to cut a region, and developMain colours each plane set, merges the second
 * in the dynamic-range stage and ends with a resize, or a colour stage and crop. Each working
 * image sits in a stack context or OwnedImage, so every early return frees it. The remaining
 * functions derive tone and white-balance words from PlaneInfo tags and block tables.
 */
#include "DevelopDrivers.h"

#include <cmath>
#include <cstring>
#include <initializer_list>
#include <memory>
#include <new>

#include "BuildConfig.h"
#include "ImageInfo.h"
#include "ParamBlock.h"
#include "PipelineContext.h"
#include "PlaneInfo.h"
#include "ProgressMeter.h"
#include "RawFileHandle.h"
#include "RowThreads.h"
#include "StageTiming.h"
#include "TypedTable.h"

namespace rawdev {

namespace {

// A context on the driver's stack whose image, whatever it is when the driver
// returns, is freed unless the driver took it out.
class DriverContext : public PipelineContext {
public:
    // Runs on every exit path, so a driver that returns early on a failed stage frees whatever
    // image the stages left in the context.
    ~DriverContext() override { discardImage(); }
    // Hands the image out and empties the context, so the destructor then has nothing to free.
    ImageBuffer* release() { return takeImage(); }
};

// Any nonzero second-plane-set byte counts as two sets; no value gives more than two.
unsigned planeSetCount(const std::uint8_t* imageInfo) { return imageInfo[info::kSecondPlaneSet] ? 2 : 1; }

}  // namespace

// The image's count is compared with the block's count as signed 64-bit. A block count of 0 or a
// negative count rejects even a one-set image with kBadFile, and a block count of 2 accepts a
// one-set image.
Result samplePlaneSets(const void* block, const std::uint8_t* imageInfo, unsigned* sets) {
    if (!block || !imageInfo || !sets) return kFailure;
    const std::uint32_t at = remapped(block::kPlaneSetCount, Region::Figures);
    // The count is a 4-byte field at the remapped offset; a block too short to hold it is kFailure
    // rather than kBadFile.
    if (!blockHolds(at, 4)) return kFailure;
    const unsigned image = planeSetCount(imageInfo);
    if (std::int64_t(image) > blockI32(block, at)) return kBadFile;
    *sets = image;
    return kOk;
}

// Also gives the byte offset at which the distortion maps start, since they follow the planes
// directly. Example: 6000 x 4000, 2 sets: 6000*4000*2*2 = 96,000,000 bytes; 40000 x 30000 with 2
// sets is 4.8e9 and returns false.
bool rawPlaneBytes(const DevelopSize& size, unsigned planeSets, std::uint32_t& bytes) {
    // Computed in 64 bits so the product cannot wrap before the 32-bit limit check.
    const std::uint64_t b = std::uint64_t(size.width) * size.height * 2 * planeSets;
    if (b > 0xFFFFFFFFu) return false;
    bytes = static_cast<std::uint32_t>(b);
    return true;
}

bool distortionMapBytes(const DevelopSize& size, std::uint32_t& bytes) {
    // Width x height x 16 bytes; for 6000 x 4000 that is 384,000,000, while anything above about
    // 268 million pixels fails.
    const std::uint64_t b = std::uint64_t(size.width) * size.height * 2 * 2 * 4;
    if (b > 0xFFFFFFFFu) return false;
    bytes = static_cast<std::uint32_t>(b);
    return true;
}

// --- raw samples -----------------------------------------------------------------

Result copyPlanes(const DevelopSize* size, void* buffer, const ImageBuffer* first, const ImageBuffer* second) {
    // Every image is checked before any byte is written, so on failure the buffer is untouched.
    // Rows are copied as width x 2 bytes, and a second image's rows follow the first's h rows
    // directly.
    if (!size || !buffer || !first) return kFailure;
    const std::uint32_t w = size->width, h = size->height;
    for (const ImageBuffer* image : {first, second}) {
        if (!image) continue;
        // Only mosaic images of exactly the record's size are accepted; a null second image is
        // skipped, not rejected.
        if (!image->rows() || image->width() == 0 || image->height() == 0 || image->width() != w ||
            image->height() != h || image->kind() != kKindMosaic)
            return kFailure;
    }
    auto* out = static_cast<std::uint8_t*>(buffer);
    const std::size_t rowBytes = static_cast<std::size_t>(w) * 2;
    for (const ImageBuffer* image : {first, second}) {
        if (!image) continue;
        auto** rows = static_cast<std::uint16_t**>(image->rows());
        for (std::uint32_t y = 0; y < h; ++y) {
            std::memcpy(out, rows[y], rowBytes);
            out += rowBytes;
        }
    }
    return kOk;
}

// The out pointer is cleared before any other check, so callers always see null on failure.
Result wrapPlane(const void* buffer, const DevelopSize& size, int planeSet, ImageBuffer** out) {
    if (!out) return kFailure;
    *out = nullptr;
    if (!buffer || size.width == 0 || size.height == 0) return kFailure;
    const std::uint64_t samples = std::uint64_t(size.width) * size.height;
    auto* image = new (std::nothrow) Plane16;
    if (!image) return kFailure;
    if (image->create(size.width, size.height) != kOk) {
        delete image;
        return kFailure;
    }
    // Plane set 1 starts at sample 0; any other value starts one whole plane in. For 4000 x 3000
    // that is sample 12,000,000, byte 24,000,000.
    const auto* src = static_cast<const std::uint16_t*>(buffer) + (planeSet == 1 ? 0 : samples);
    // Row ranges are copied on worker threads; each row reads its own source offset, so the ranges
    // never overlap.
    parallelRows(0, size.height, [&](std::uint32_t y0, std::uint32_t y1) {
        for (std::uint32_t y = y0; y < y1; ++y)
            std::memcpy(image->row(y), src + std::uint64_t(y) * size.width, static_cast<std::size_t>(size.width) * 2);
    });
    *out = image;
    return kOk;
}

Result importPlaneSet(RawFile* raw, const DevelopSize* size, const void* block, std::uint8_t skipShading,
                      bool reduce, int planeSet, ImageBuffer** out) {
    if (!raw || !size || !block || !out) return kBadArgument;
    *out = nullptr;
    // Only 1 and 2 are valid here, unlike wrapPlane, which maps anything but 1 to the second
    // plane.
    if (planeSet != 1 && planeSet != 2) return kFailure;
    PlaneInfo plane;
    Result r = planeSet == 1 ? raw->copyPlaneInfo1(&plane) : raw->copyPlaneInfo2(&plane);
    if (r != kOk) return r;
    if ((r = raw->loadPlaneSet(planeSet)) != kOk) return r;
    // The plane buffer taken from the raw file goes straight into this context, so every failing
    // return below frees it.
    DriverContext context;
    context.setImage(raw->takePlaneBuffer(planeSet));
    if (context.setRawImportParams(&plane, size, block, skipShading, buildConfig().rawBitDepth,
                                   static_cast<std::uint32_t>(planeSet)) != kOk)
        return kBadArgument;
    if ((r = context.runStage(kStageRawImport)) != kOk) return r;
    // The reduce runs only after a successful import and takes its kernel, step and target size
    // from the size record.
    if (reduce) {
        if (context.setReduceParams(size->reduceKernel, size->reduceStep, size->width, size->height) != kOk)
            return kBadArgument;
        if ((r = context.runStage(kStageReduce)) != kOk) return r;
    }
    if (!context.image()) return kFailure;
    *out = context.release();
    return kOk;
}

Result readRawSamples(QvrHandle* handle, const void* block, const DevelopSize* size, void* buffer,
                      const std::uint8_t* imageInfo, bool reduce) {
    RawFile* raw = openRawFileOf(handle);
    if (!raw || !block || !size || !buffer || !imageInfo) return kFailure;
    // All later steps read this local copy of the size record.
    const DevelopSize s = *size;
    unsigned sets = 0;
    Result r = samplePlaneSets(block, imageInfo, &sets);
    if (r != kOk) return r;
    std::uint32_t planeBytes = 0;
    // Needed before any import: it locates where the distortion maps go inside the buffer.
    if (!rawPlaneBytes(s, sets, planeBytes)) return kFailure;

    ImageBuffer* image = nullptr;
    r = importPlaneSet(raw, &s, block, imageInfo[info::kShadingSkip], reduce, 1, &image);
    // The image is adopted before r is checked, so anything a failed import left behind is freed.
    OwnedImage first(image);
    if (r != kOk) return r;
    OwnedImage second;
    if (sets == 2) {
        image = nullptr;
        r = importPlaneSet(raw, &s, block, imageInfo[info::kShadingSkip], reduce, 2, &image);
        second.reset(image);
        if (r != kOk) return r;
    }
    // Both plane sets go into the buffer before the maps, which start at planeBytes.
    if ((r = copyPlanes(&s, buffer, first.get(), second.get())) != kOk) return r;

    if (imageInfo[info::kDistortionSkip] == 0) {
        PipelineContext context;  // borrows plane 1's image for the map's size
        // The map stage takes its size from plane 1's image, which stays owned by `first`.
        context.setImage(first.get());
        r = context.setDistortionParams(block, imageInfo, &s, static_cast<std::uint8_t*>(buffer) + planeBytes);
        if (r == kOk) r = context.runStage(kStageDistortionMap);
        // Detaches the borrowed image on success and failure alike, before the context goes out of
        // scope.
        context.setImage(nullptr);
        if (r != kOk) return r;
    }
    return kOk;
}

// --- region cut ----------------------------------------------------------------------

Result cutRegion(const void* block, const std::uint8_t* imageInfo, const DevelopSize& size, const void* rawBuffer,
                 DevelopSize* outSize, void* outBuffer, const std::uint32_t request[4]) {
    // The plane sets counted here decide how many planes are wrapped from the raw buffer and how
    // many images are cut.
    if (!block || !imageInfo || !rawBuffer || !outSize || !outBuffer || !request) return kBadArgument;
    // The record the cut starts from: the by-value one (the engine), or the
    // caller's record as the caller filled it (4.0).  The by-value record
    // drives the plane loads in both.
    unsigned sets = 0;
    if (const Result r = samplePlaneSets(block, imageInfo, &sets); r != kOk) return r;
    // The V40 build starts from the caller's outSize; every other build starts from the by-value
    // size.
    const DevelopSize start = buildConfig().developExports == Release::V40 ? *outSize : size;
    *outSize = start;
    OwnedImage cut[2];
    DevelopSize result = start;
    for (unsigned set = 1; set <= sets; ++set) {
        ImageBuffer* plane = nullptr;
        // Each plane is wrapped from the full-size raw buffer with the by-value size, whichever
        // start record is used.
        Result r = wrapPlane(rawBuffer, size, static_cast<int>(set), &plane);
        if (r != kOk) return r;
        DriverContext context;
        context.setImage(plane);  // the context's from here on
        // Reset per set, so each cut begins from the same start record; after the loop `result`
        // holds the last set's cut size.
        result = start;
        r = context.setRegionParams(block, size, request[0], request[1], request[2], request[3], &result);
        if (r == kOk) r = context.runStage(kStageRegionCut);
        if (r != kOk) return r;
        cut[set - 1].reset(context.release());
    }
    *outSize = result;
    Result r = copyPlanes(outSize, outBuffer, cut[0].get(), cut[1].get());
    if (r != kOk) return r;
    if (imageInfo[info::kDistortionSkip] == 0) {
        PipelineContext context;
        // The map crop gets its own context and recomputes the region params into outSize; it
        // needs no image.
        r = context.setRegionParams(block, size, request[0], request[1], request[2], request[3], outSize);
        if (r == kOk) r = context.cropDistortionMap(nullptr, rawBuffer, outBuffer, sets);
    }
    // When the distortion step is skipped this is the copy's result.
    return r;
}

// --- the main development --------------------------------------------------------------

Result colourPlaneSet(const void* rawBuffer, const DevelopRecord* record, const void* block,
                      const std::uint8_t* imageInfo, const GreyReference* reference, int planeSet, ImageBuffer** out,
                      void* loadInfoOut) {
    // out and reference are checked before out is cleared, so with either missing *out keeps its
    // old value.
    if (!out || !reference) return kFailure;
    *out = nullptr;
    if (!rawBuffer || !record) return kFailure;
    ImageBuffer* plane = nullptr;
    Result r = wrapPlane(rawBuffer, record->size, planeSet, &plane);
    if (r != kOk) return r;
    DriverContext context;
    context.setImage(plane);
    // The grey reference is set before the mosaic colour params, which the stage reads together
    // with it.
    context.setReferenceRecord(reference);
    if ((r = context.setMosaicColourParams(block, imageInfo, record, planeSet)) != kOk) return r;
    if ((r = context.runStage(kStageMosaicColour)) != kOk) return r;
    // The load information is copied out only when a buffer is given; the second plane set passes
    // none.
    if (loadInfoOut) context.loadInfo(loadInfoOut);
    *out = context.release();
    return *out ? kOk : kFailure;
}

Result developMain(const void* rawBuffer, const DevelopRecord* record, const void* block,
                   const std::uint8_t* imageInfo, const GreyReference* reference, std::uint8_t bandMode,
                   ProgressMeter* meter, std::int16_t finalStage, ImageBuffer** out1, ImageBuffer** out2) {
    // Both outputs are cleared first, so every failure leaves them null, including a failure
    // inside a build's own sequence.
    if (out1) *out1 = nullptr;
    if (out2) *out2 = nullptr;
    // Every build reads only the plane sets the client's buffer was sized for.
    unsigned sets = 0;
    if (block && imageInfo) {
        // The plane-set check runs before a build's own sequence takes over, so every build
        // refuses an image with more plane sets than the block records.
        if (const Result r = samplePlaneSets(block, imageInfo, &sets); r != kOk) return r;
    }
    // A build with its own sequence gets the unchanged arguments and none of the checks below.
    if (const DevelopSequence own = buildConfig().developSequence)
        return own(rawBuffer, record, block, imageInfo, reference, bandMode, meter, finalStage, out1, out2);
    if (!rawBuffer || !record || !block || !imageInfo || !out1) return kBadArgument;
    // Only the two final stages are accepted; any other value fails before anything is set up.
    if (finalStage != kStageDevelopResize && finalStage != kStageDevelopColour) return kFailure;
    std::uint32_t planeBytes = 0;
    if (!rawPlaneBytes(record->size, sets, planeBytes)) return kFailure;

    DriverContext context;
    context.setProgress(meter);

    // Every stage's parameters are chosen, and every table reference they
    // hold checked against the block, before any stage runs.
    Result r = kOk;
    if ((r = context.setToneParams(block, imageInfo, record)) != kOk) return r;
    // Set here with no second image, so its table references are checked up front; it is set again
    // once the second plane set exists.
    if ((r = context.setDynamicRangeParams(block, imageInfo, nullptr, record)) != kOk) return r;
    // The maps sit right after the planes, at planeBytes into the client's buffer.
    auto* maps = static_cast<std::uint8_t*>(const_cast<void*>(rawBuffer)) + planeBytes;
    if ((r = context.setDistortionParams(block, imageInfo, &record->size, maps)) != kOk) return r;
    if ((r = context.setDevelopRecord(&record->size)) != kOk) return r;
    if ((r = context.setDemosaicParams(block, imageInfo, record)) != kOk) return r;
    if ((r = context.selectSharpenParams(block, imageInfo, record)) != kOk) return r;
    if ((r = context.setChromaParams(block, imageInfo, record)) != kOk) return r;
    context.setBandMode(bandMode);
    // The band overlap is read from the block only when band mode is on.
    if (bandMode != 0 && (r = context.setBandOverlap(block)) != kOk) return r;

    // Plane set 1, with the gains its colour pass used.
    if ((r = startWithFirstPlaneSet(context, rawBuffer, record, block, imageInfo, reference)) != kOk) return r;

    // Plane set 2 joins through the dynamic range.
    OwnedImage second;
    // The second set is coloured on its own and kept outside the context, which holds plane set 1.
    if (sets == 2) {
        StageTimer secondTimer("mosaic colour, second set", nullptr);
        ImageBuffer* image = nullptr;
        r = colourPlaneSet(rawBuffer, record, block, imageInfo, reference, 2, &image, nullptr);
        second.reset(image);
        if (r != kOk) return r;
        if (!image) return kFailure;
        secondTimer.done(image);
    }
    if ((r = topLevelStep(context.progress())) != kOk) return r;
    // The second image is lent to the dynamic-range stage through this call and stays owned by
    // `second`.
    if ((r = context.setDynamicRangeParams(block, imageInfo, static_cast<Plane16*>(second.get()), record)) != kOk)
        return r;
    if ((r = context.runStage(kStageDynamicRange)) != kOk) return r;
    if ((r = topLevelStep(context.progress())) != kOk) return r;
    // Freed as soon as the dynamic-range stage has merged it, before the final stage runs.
    second.reset();

    // Stage 12 ends at the resize. Stage 13 runs the colour stage and then the crop, with the
    // plain crop kept in out2 when asked.
    if (finalStage == kStageDevelopResize) {
        if ((r = context.runStage(kStageDevelopResize)) != kOk) return r;
    } else {
        if ((r = context.runStage(kStageDevelopColour)) != kOk) return r;
        if ((r = cropDeveloped(context, out2)) != kOk) return r;
    }
    return handOutDeveloped(context, out1, out2);
}

Result startWithFirstPlaneSet(PipelineContext& context, const void* rawBuffer, const DevelopRecord* record,
                              const void* block, const std::uint8_t* imageInfo, const GreyReference* reference) {
    // Zeroed, so a colour pass that reports nothing stores zeros.
    std::uint8_t loadInfo[kLoadInfoSize] = {};
    ImageBuffer* image = nullptr;
    StageTimer colourTimer("mosaic colour", nullptr);
    Result r = colourPlaneSet(rawBuffer, record, block, imageInfo, reference, 1, &image, loadInfo);
    if (r != kOk) return r;
    if (!image) return kFailure;
    colourTimer.done(image);
    // From here the context owns plane set 1, so a failing progress step frees it through the
    // caller's context.
    context.setImage(image);
    if ((r = topLevelStep(context.progress())) != kOk) return r;
    // Stored only after the progress step succeeds; stages that run later read it from the
    // context.
    context.storeLoadInfo(loadInfo);
    return kOk;
}

Result cropDeveloped(PipelineContext& context, ImageBuffer** out2) {
    // Without out2 no copy is kept and the crop-resize runs on the context's image directly.
    if (!out2) return context.runStage(kStageCropResize);
    // The crop keeps its input: the developed picture stays the driver's.
    OwnedImage developed(context.image());
    Result r = context.runStage(kStageCropOnly);
    // If the stage left the input in place, the context drops its pointer so the image is not
    // owned twice; crop then takes a null image.
    if (context.image() == developed.get()) context.setImage(nullptr);  // the crop was not made
    if (r != kOk) return r;
    OwnedImage crop(context.takeImage());
    // The developed picture goes back into the context for the crop-resize, and `crop` is handed
    // out only if that succeeds.
    context.setImage(developed.release());
    if ((r = context.runStage(kStageCropResize)) != kOk) return r;
    *out2 = crop.release();
    return kOk;
}

Result handOutDeveloped(PipelineContext& context, ImageBuffer** out1, ImageBuffer** out2) {
    *out1 = context.takeImage();
    if (!*out1) {
        // A crop already handed out in out2 is freed, so a failure never leaves a caller with just
        // the crop.
        ImageBufferFree()(out2 ? *out2 : nullptr);
        if (out2) *out2 = nullptr;
        return kFailure;
    }
    return kOk;
}

// --- values and white balance --------------------------------------------------------------

Result akebonoValues(const PlaneInfo* plane, const void* block, const std::uint8_t* imageInfo,
                     std::uint32_t result[64]) {
    using namespace planeinfo;
    // The result is zeroed before the other pointers are checked, so words 4-63 are always 0 and
    // every failure leaves zeros in words 1-3.
    if (!result) return kFailure;
    std::memset(result, 0, 64 * sizeof(std::uint32_t));
    if (!plane || !block || !imageInfo) return kFailure;
    const PlaneInfo& p = *plane;
    // The first three presence bytes of the group are required; the fourth only decides where word
    // 0 comes from.
    if (!p.has(kHas0x1100) || !p.has(kHas0x1100 + 1) || !p.has(kHas0x1100 + 2)) return kFailure;
    result[2] = p.u32(kValues0x1100 + 8);
    result[1] = p.u32(kValues0x1100);
    // Bit 31 is set on word 3 whatever the tag value.
    result[3] = p.u32(kValues0x1100 + 4) | 0x80000000u;
    if (p.has(kHas0x1100 + 3)) {
        result[0] = p.u32(kValues0x1100 + 12);
    } else if (buildConfig().explicitKeysOnly) {
        // A build without camera defaults answers the tone list's default.
        const Result r = defaultToneCurveId(block, &result[0]);
        if (r != kOk) return r;
    } else {
        const std::uint32_t* ids = nullptr;
        // The camera default is looked up by the tag value and the image's ISO speed; word 0 is
        // the first id of the entry found.
        const Result r = cameraSettingsLookup(block, p.u32(kValue0x1020), blockU16(imageInfo, info::kIsoSpeed), &ids);
        if (r != kOk) return r;
        result[0] = ids[0];
    }
    return kOk;
}

namespace {

// The white-balance tags a light-source code reads: presence byte and field.
struct WhiteBalanceTag {
    unsigned presence;
    unsigned field;
};

// Any code with bit 31 set reads the as-shot record, whatever its lower bits. Codes 3840-3842 pick
// 16-byte records in order, so 3841 reads the second. Any unlisted code falls back to the base
// white-balance tag.
WhiteBalanceTag tagForCode(std::uint32_t code) {
    using namespace planeinfo;
    if (code & 0x80000000u) return {kHas0x2ff0, kRecord0x2ff0};
    switch (code) {
        case 256: return {kHasWhiteBalance0x2000 + 1, kWhiteBalance + 16};
        case 512: return {kHasWhiteBalance0x2000 + 2, kWhiteBalance + 32};
        case 768: return {kHasWhiteBalance0x2000 + 3, kWhiteBalance + 48};
        case 769: return {kHasWhiteBalance0x2000 + 4, kWhiteBalance + 64};
        case 770: return {kHasWhiteBalance0x2000 + 5, kWhiteBalance + 80};
        case 1024: return {kHasWhiteBalance0x2000 + 6, kWhiteBalance + 96};
        case 3840:
        case 3841:
        case 3842: return {kHas0x2f00, kRecords0x2f00 + 16 * (code - 3840)};
        default: return {kHasWhiteBalance0x2000, kWhiteBalance};
    }
}

// Value k (1-8) of an eight-value record.
std::uint16_t value(const PlaneInfo& p, unsigned field, unsigned k) { return p.u16(field + 2 * (k - 1)); }

}  // namespace

Result selectTableByCode(const void* block, const PlaneInfo* plane, std::uint32_t code, std::uint16_t out[5]) {
    using namespace planeinfo;
    // A build's own lookup replaces everything here, including the null checks.
    if (const TableByCode own = buildConfig().tableByCode) return own(block, plane, code, out);
    if (!block || !plane || !out) return kFailure;
    // Non-as-shot codes must appear in the block's light-source list first.
    if (!(code & 0x80000000u)) {
        bool known = false;
        // Up to 9 entries of 144 bytes each are scanned, with the code at byte 128 of an entry;
        // the scan stops early once the block ends.
        for (std::uint32_t i = 0; i < 9 && !known && blockHolds(remapped(block::kLightSourceEntries, Region::LightSources) + 144 * i + 128, 4); ++i)
            known = blockU32(block, remapped(block::kLightSourceEntries, Region::LightSources) + 144 * i + 128) == code;
        if (!known) return kFailure;
    }
    const PlaneInfo& p = *plane;
    // The group's presence byte is checked before the code's own tag, and both must be set.
    if (!p.has(kHas0x1800)) return kFailure;
    const WhiteBalanceTag tag = tagForCode(code);
    if (!p.has(tag.presence)) return kFailure;
    out[0] = static_cast<std::uint16_t>(2 * p.u16(kValue0x1800));
    // Pairs values 1+5, 2+6, 3+7, 4+8; e.g. 1000 and 1200 give 2200. Sums above 65535 keep their
    // low 16 bits.
    for (unsigned k = 1; k <= 4; ++k)
        out[k] = static_cast<std::uint16_t>(value(p, tag.field, k + 4) + value(p, tag.field, k));
    return kOk;
}

namespace {

// Element `index` of a table of unsigned elements; 0 beyond its end.
double tableElement(const TableDescriptor& t, std::int64_t index) {
    // An element size other than 1, 2 or 4, a missing table or an index outside the table all read
    // as 0.
    const unsigned e = tableElementBytes(t.type);
    if (e == 0 || !t.data || index < 0 || std::uint64_t(index) >= t.size / e) return 0.0;
    const auto* b = static_cast<const std::uint8_t*>(t.data) + static_cast<std::size_t>(index) * e;
    std::uint32_t v = 0;
    if (e == 1) v = b[0];
    if (e == 2) {
        std::uint16_t s;
        std::memcpy(&s, b, 2);
        v = s;
    }
    if (e == 4) std::memcpy(&v, b, 4);
    return v;
}

std::uint16_t low16(double v) {
    // Zero, negative and NaN inputs give 0.
    if (!(v > 0)) return 0;
    v = std::trunc(v);
    // Keeps the low 16 bits after truncation: 70000.7 becomes 70000, then 4464.
    return static_cast<std::uint16_t>(static_cast<std::uint64_t>(std::fmod(v, 65536.0)));
}

}  // namespace

Result whiteBalanceForTemperature(const void* block, const PlaneInfo* plane, std::uint32_t temperature,
                                  std::uint16_t out[5]) {
    using namespace planeinfo;
    if (!block || !plane || !out) return kFailure;
    const PlaneInfo& p = *plane;
    // Scale, base and the two table references.
    if (!blockHolds(remapped(block::kTemperatureScale, Region::Temperature), remapped(block::kTemperatureTableB, Region::Temperature) + 12 - remapped(block::kTemperatureScale, Region::Temperature))) return kFailure;
    const std::uint32_t base = blockU16(block, remapped(block::kTemperatureBase, Region::Temperature));
    const std::uint32_t scale = blockU16(block, remapped(block::kTemperatureScale, Region::Temperature));
    // The temperature must lie in [base, base + 16384] and the scale must be nonzero, since every
    // table value is divided by it.
    if (temperature < base || temperature > base + 16384 || scale == 0 || !p.has(kHas0x3000)) return kFailure;
    struct Point {
        double t, a, b, c;
    } pts[2];
    for (unsigned i = 0; i < 2; ++i) {
        const unsigned f = kRecords0x3000 + 8 * i;
        pts[i] = {double(p.u16(f)), double(p.u16(f + 2)), double(p.u16(f + 4)), double(p.u16(f + 6))};
    }
    if (pts[0].t == pts[1].t) return kFailure;
    // L is the lower-temperature point and H the higher, whatever their order in the tag; equal
    // temperatures were refused above.
    const Point& L = pts[0].t < pts[1].t ? pts[0] : pts[1];
    const Point& H = pts[0].t < pts[1].t ? pts[1] : pts[0];
    // a and c divide the ratios below, so a zero in either point fails.
    if (L.a == 0 || H.a == 0 || L.c == 0 || H.c == 0) return kFailure;

    TableDescriptor A{}, B{};
    TableReference ref;
    std::memcpy(&ref, static_cast<const std::uint8_t*>(block) + remapped(block::kTemperatureTableA, Region::Temperature), sizeof ref);
    if (QvrSection::rebase(block, &ref, &A) != kOk) return kFailure;
    std::memcpy(&ref, static_cast<const std::uint8_t*>(block) + remapped(block::kTemperatureTableB, Region::Temperature), sizeof ref);
    if (QvrSection::rebase(block, &ref, &B) != kOk) return kFailure;
    auto at = [&](const TableDescriptor& t, double x) {
        // Tables are indexed by temperature minus base, and each value is scaled down by `scale`.
        return tableElement(t, static_cast<std::int64_t>(x) - static_cast<std::int64_t>(base)) / scale;
    };
    const double aL = at(A, L.t), aH = at(A, H.t), bL = at(B, L.t), bH = at(B, H.t);
    if (aH == aL || bH == bL) return kFailure;  // no slope between the two points
    // The b/a ratio is interpolated linearly in table-A value, not in temperature. For example,
    // ratios 1.0 and 2.0 at table values 10 and 20 give 1.5 at table value 15.
    const double slope1 = (H.b / H.a - L.b / L.a) / (aH - aL);
    const double slope2 = (H.b / H.c - L.b / L.c) / (bH - bL);
    double g1 = L.b / L.a + slope1 * (at(A, temperature) - aL);
    double g2 = L.b / L.c + slope2 * (at(B, temperature) - bL);
    // Extrapolation past the points can go negative; such gains are clamped to 0.
    if (g1 < 0) g1 = 0;
    if (g2 < 0) g2 = 0;

    out[0] = static_cast<std::uint16_t>(2 * p.u16(kValue0x1800));
    // Both green words are the sum of as-shot values 4 and 8.
    const std::uint16_t green = static_cast<std::uint16_t>(value(p, kRecord0x2ff0, 8) + value(p, kRecord0x2ff0, 4));
    out[2] = green;
    out[4] = green;
    // The red and blue words are green times their gain, e.g. 2000 x 1.5 = 3000, reduced to 16
    // bits by low16.
    out[1] = low16(out[2] * g1);
    out[3] = low16(out[4] * g2);
    return kOk;
}

}  // namespace rawdev
