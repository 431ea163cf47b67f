// Develop exports: the raw samples into the client's buffer, region cuts and
// sizes, display bitmaps, and the develop-and-write of an output file.
#include <windows.h>

#include <cstdlib>
#include <cstring>
#include <memory>
#include <new>

#include "BuildConfig.h"
#include "DevelopDrivers.h"
#include "DevelopExports.h"
#include "ExportGuard.h"
#include "ImageBuffer.h"
#include "ImageInfo.h"
#include "Library.h"
#include "LibraryState.h"
#include "OutputDrivers.h"
#include "ParamBlock.h"
#include "PipelineContext.h"
#include "PlaneInfo.h"
#include "ProgressMeter.h"
#include "RawDevApi.h"
#include "RawFileHandle.h"
#include "RowThreads.h"
#include "StageTiming.h"

namespace rawdev {

namespace {

const std::uint16_t* stepTable(const void* block, std::uint32_t offset) {
    return reinterpret_cast<const std::uint16_t*>(static_cast<const std::uint8_t*>(block) + offset);
}

DevelopSize firstPreset(const void* block) {
    DevelopSize size;
    std::memcpy(&size, static_cast<const std::uint8_t*>(block) + block::kDevelopSizes + 4, sizeof size);
    return size;
}

unsigned imagePlaneSets(const std::uint8_t* imageInfo) { return imageInfo[info::kSecondPlaneSet] ? 2 : 1; }

// The three row tables of a developed RGB image.
std::uint16_t** const* planesOf(const ImageBuffer* image) {
    if (!image || image->kind() != kKindRgb || !image->rows()) return nullptr;
    return static_cast<const Rgb16*>(image)->planeTable();
}

// Whether the banded path may be taken: the output width is that of one of
// the first eight development-size presets.
bool presetOutputWidth(const void* block, std::uint32_t width) {
    for (std::uint32_t k = 0; k < 8; ++k) {
        const std::uint32_t at = block::kDevelopSizes + 4 + 132 * k + 24;
        if (blockU32(block, at) == width) return true;
    }
    return false;
}

PhysicalMemory systemPhysicalMemory() {
    MEMORYSTATUS memory;
    memory.dwLength = sizeof memory;
    GlobalMemoryStatus(&memory);
    return {memory.dwTotalPhys, memory.dwAvailPhys};
}

PhysicalMemory (*physicalMemoryProbe)() = systemPhysicalMemory;

}  // namespace

void setPhysicalMemoryProbe(PhysicalMemory (*probe)()) {
    physicalMemoryProbe = probe ? probe : systemPhysicalMemory;
}

// The banded (memory-saving) development: the engine takes it when the image
// needs at least the available memory (18 bytes a pixel) and the output width
// is a preset's; the 4.0 builds on small machines, whatever the image.
std::uint8_t chooseBandMode(const void* block, const DevelopRecord& record) {
    const PhysicalMemory memory = physicalMemoryProbe();
    if (buildConfig().developExports == Release::V40) return memory.total <= kSmallMachineMemory ? 1 : 0;
    const std::uint64_t estimate = std::uint64_t(record.size.width) * record.size.height * 18;
    if (estimate >= memory.available && presetOutputWidth(block, record.size.outputWidth)) return 1;
    return 0;
}

// The size of the raw sample buffer for a size record: the planes and, since
// the distortion stage writes them behind the planes whenever the image has
// distortion data, room for the displacement maps.
Result sampleBufferBytes(const DevelopSize& size, unsigned planeSets, std::uint32_t* bytes) {
    std::uint32_t planes = 0, maps = 0;
    if (!rawPlaneBytes(size, planeSets, planes) || !distortionMapBytes(size, maps)) return kFailure;
    if (std::uint64_t(planes) + maps > 0xFFFFFFFFu) return kFailure;
    *bytes = planes + maps;
    return kOk;
}

Result developAndWrite(const void* rawBuffer, const void* block, std::uint8_t* imageInfo,
                       const DevelopRecord* record, const OutputDescriptor* descriptor, ProgressCallback callback) {
    if (!isInitialisedWithSpec()) return kFailure;
    if (!rawBuffer || !block || !imageInfo || !record || !descriptor || !descriptor->path || !callback)
        return kBadArgument;
    const std::uint32_t code = descriptor->format & output::kCodeMask;
    // Every writer builds its Exif directories from the embedded JPEG.  The
    // even format codes are refused here without one; for 16-bit TIFF and
    // JPEG NORMAL the writer finds no source to load and answers kNoMemory
    // before it makes a file.  Without one nothing behind the record's fixed
    // part is read.
    void* jpegPointer = nullptr;
    std::uint32_t jpegLength = 0;
    std::memcpy(&jpegPointer, imageInfo + info::kJpegPointer, sizeof jpegPointer);
    if (jpegPointer) std::memcpy(&jpegLength, imageInfo + info::kJpegLength, sizeof jpegLength);
    if (!jpegPointer && code % 2 == 0) return kBadArgument;
    const std::uint8_t* jpeg = jpegPointer ? imageInfo + info::kJpeg : nullptr;  // the record's own copy
    if (code > output::kJpegBasic || (descriptor->format & output::kReservedBits)) return kBadArgument;
    if (record->size.outputWidth == 0 || record->size.outputHeight == 0) return kBadArgument;
    // The 4.0 builds convert only to a preset's output width.
    const bool v40 = buildConfig().developExports == Release::V40;
    if (v40 && !presetOutputWidth(block, record->size.outputWidth)) return kBadArgument;

    // The engine overrides the settings tags with what this development
    // chooses.  The 4.0 builds leave those words of the Exif information
    // block as the client's record holds them (KVQvrGurukun leaves them
    // clear, so the writers keep the camera's own tags) and mark only the
    // custom rendering and the output words after the development.
    Result r = kOk;
    if (!v40 && (r = fillExifInformation(block, imageInfo, *record)) != kOk) return r;
    if ((r = checkOutputDiskSpace(record->size, *descriptor)) != kOk) return r;

    ProgressMeter meter;
    meter.setCallback(callback);
    meter.setStepTable(stepTable(block, block::stepsWrite()));

    const GreyReference noReference = {};
    ImageBuffer* developed = nullptr;
    r = developMain(rawBuffer, record, block, imageInfo, &noReference, chooseBandMode(block, *record), &meter,
                    kStageDevelopResize, &developed, nullptr);
    OwnedImage image(developed);
    if (r != kOk) return r;
    if ((r = topLevelStep(&meter)) != kOk) return r;

    setExifOutputWords(imageInfo, libraryState().outputSpec);
    std::uint16_t** const* planes = planesOf(image.get());
    if (!planes) return kFailure;
    const std::uint32_t width = image->width(), height = image->height();
    const std::uint8_t* exif = imageInfo + info::kExifBlock;

    if (code == output::kTiff8) {
        StageTimer reduceTimer("8-bit reduction", image.get());
        if ((r = reduceTo8Bit(planes, width, height)) != kOk) return r;
        reduceTimer.done(image.get());
        StageTimer writeTimer("TIFF writer", image.get());
        r = writeTiff8Output(planes, width, height, descriptor, exif, jpeg, jpegLength);
        if (r == kOk) writeTimer.done(image.get());
    } else if (code == output::kTiff16) {
        StageTimer writeTimer("TIFF writer", image.get());
        r = writeTiff16Output(planes, width, height, descriptor, exif, jpeg, jpegLength);
        if (r == kOk) writeTimer.done(image.get());
    } else {
        // The writer reads the 16-bit planes' high bytes strip by strip (as
        // packRgb24 would pack them): a 24-bit copy of the picture would be
        // fresh memory, whose first touch costs more than the packing on
        // some hosts.
        std::int32_t quality[2];
        std::memcpy(quality, static_cast<const std::uint8_t*>(block) + block::jpegQuality() + 8 * code, sizeof quality);
        StageTimer writeTimer("JPEG writer", nullptr);
        r = writeJpegOutput(planes, width, height, descriptor, exif, jpeg, jpegLength, quality,
                            static_cast<std::int32_t>(code) - 2);
        if (r == kOk) writeTimer.done(nullptr);
    }
    if (r != kOk) return r;  // the driver has deleted the file

    // Any answer but 0 to the final report takes the file back and is the
    // result: the client's cancel (0xFFFF) as kCancelled, any other answer
    // as it is.
    const std::int16_t answer = meter.report(100);
    if (answer != 0) {
        DeleteFileA(descriptor->path);
        return answer == kProgressCancel ? Result(kCancelled) : Result(answer);
    }
    return kOk;
}

Result developForDisplay(const void* rawBuffer, const void* block, const std::uint8_t* imageInfo,
                         const DevelopRecord* record, GreyReference* reference, void* bitmap1, void* bitmap2,
                         ProgressCallback callback) {
    if (!isInitialisedWithSpec()) return kFailure;
    if (!record || !reference || !rawBuffer || !block || !imageInfo || !bitmap1 || !bitmap2) return kBadArgument;
    const DevelopSize& s = record->size;
    if (!s.width || !s.height || !s.cropWidth || !s.cropHeight || !s.outputWidth || !s.outputHeight)
        return kBadArgument;
    if (!blockHolds(remapped(block::kGreyDefaultSize, Region::Stage3), 2)) return kFailure;
    if (reference->size == 0) reference->size = blockU16(block, remapped(block::kGreyDefaultSize, Region::Stage3));

    ProgressMeter meter;
    meter.setCallback(callback);
    meter.setStepTable(stepTable(block, block::stepsDisplay()));
    ImageBuffer* developed = nullptr;
    ImageBuffer* crop = nullptr;
    Result r = developMain(rawBuffer, record, block, imageInfo, reference, 0, &meter, kStageDevelopColour,
                           &developed, &crop);
    OwnedImage output(developed), cropped(crop);
    if (r != kOk) return r;
    // The client sized the bitmaps from words 4, 5 and 6, 7.
    if (!cropped || cropped->width() != s.cropWidth || cropped->height() != s.cropHeight ||
        output->width() != s.outputWidth || output->height() != s.outputHeight)
        return kFailure;
    if ((r = makeDisplayDib(bitmap1, planesOf(cropped.get()), s.cropWidth, s.cropHeight)) != kOk) return r;
    if ((r = makeDisplayDib(bitmap2, planesOf(output.get()), s.outputWidth, s.outputHeight)) != kOk) return r;
    meter.report(100);
    return kOk;
}

Result convertWhole(QvrHandle* handle, const void* block, const OutputDescriptor* descriptor,
                    ProgressCallback callback) {
    if (!descriptor) return kBadArgument;
    if (descriptor->reserved288 != 0) return kFailure;
    // The step table lies in the block: no meter without one.
    if (!block) return kFailure;
    ProgressMeter meter;
    meter.setCallback(callback);
    meter.setStepTable(stepTable(block, block::stepsConvert()));
    RawFile* raw = openRawFileOf(handle);
    if (!isInitialised() || !raw) return kFailure;
    QvrRawInfo rawInfo;
    Result r = raw->getRawInfo(&rawInfo);
    if (r != kOk) return r;
    if ((r = topLevelStep(&meter)) != kOk) return r;

    if (!blockHolds(remapped(block::kJpegRoom, Region::Figures), 4)) return kFailure;
    const std::int32_t room = blockI32(block, remapped(block::kJpegRoom, Region::Figures));
    if (room < 0 || std::uint32_t(room) > 0xFFFFFFFFu - kImageInfoFixedSize) return kFailure;
    std::unique_ptr<std::uint8_t[]> imageInfo(new (std::nothrow) std::uint8_t[kImageInfoFixedSize + room]);
    if (!imageInfo) return kNoMemory;
    if ((r = fillImageInfo(handle, imageInfo.get(), true, static_cast<std::uint32_t>(room))) != kOk) return r;
    if ((r = topLevelStep(&meter)) != kOk) return r;

    // The buffer holds what the raw-sample read writes: the planes of every
    // plane set the image has, and the displacement maps behind them.
    const DevelopSize preset = firstPreset(block);
    std::uint32_t bytes = 0;
    if ((r = sampleBufferBytes(preset, imagePlaneSets(imageInfo.get()), &bytes)) != kOk) return r;
    std::unique_ptr<std::uint8_t[]> samples(new (std::nothrow) std::uint8_t[bytes]);
    if (!samples) return kNoMemory;
    if (!isInitialisedWithSpec()) return kFailure;
    if ((r = readRawSamples(handle, block, &preset, samples.get(), imageInfo.get(), false)) != kOk) return r;
    if ((r = topLevelStep(&meter)) != kOk) return r;

    DevelopRecord record;
    std::memset(&record, 0, sizeof record);
    record.size = preset;
    record.sensitizationIndex = blockU16(block, remapped(block::kSensitization, Region::Sensitization) + 2);
    if ((r = topLevelStep(&meter)) != kOk) return r;
    meter.publish();
    return developAndWrite(samples.get(), block, imageInfo.get(), &record, descriptor, mappedProgress);
}

}  // namespace rawdev

using namespace rawdev;

namespace {

// The develop exports split their stages' rows across one set of worker
// threads and take the rows of their planes from the row memory's pages,
// which stay for the next export; free pages beyond the row memory's limit
// go back when the export ends.
template <class Body>
std::int16_t guardDevelopExport(Body&& body) {
    return guardExport([&]() -> Result {
        RowThreadScope threads;
        RowPoolScope rows;
        return body();
    });
}

}  // namespace

RAWDEV_API std::int16_t KVQvrSasamuro(QvrHandle* handle, const void* block, void* imageInfo, void* buffer) {
    return guardDevelopExport([&]() -> Result {
        if (!isInitialisedWithSpec()) return kFailure;
        if (!handle || !block || !imageInfo || !buffer) return kBadArgument;
        const DevelopSize preset = firstPreset(block);
        return readRawSamples(handle, block, &preset, buffer, static_cast<const std::uint8_t*>(imageInfo), false);
    });
}

RAWDEV_API std::int16_t KVQvrTakasago(QvrHandle* handle, const void* block, void* imageInfo, DevelopSize size,
                                      void* buffer) {
    return guardDevelopExport([&]() -> Result {
        if (!isInitialisedWithSpec()) return kFailure;
        if (!handle || !block || !imageInfo || !buffer) return kBadArgument;
        return readRawSamples(handle, block, &size, buffer, static_cast<const std::uint8_t*>(imageInfo), true);
    });
}

RAWDEV_API std::int16_t KVQvrTsubameuo(const void* block, const void* imageInfo, DevelopSize size, std::uint32_t x,
                                       std::uint32_t y, std::uint32_t width, std::uint32_t height,
                                       std::uint32_t* bytes) {
    return guardExport([&]() -> Result {
        if (!isInitialisedWithSpec()) return kFailure;
        if (!block || !imageInfo || !bytes) return kBadArgument;
        *bytes = 0;
        unsigned sets = 0;
        Result r = samplePlaneSets(block, static_cast<const std::uint8_t*>(imageInfo), &sets);
        if (r != kOk) return r;
        PipelineContext context;
        DevelopSize region = size;
        if ((r = context.computeRegion(block, size, x, y, width, height, &region)) != kOk) return r;
        // The cut holds the planes of the image's plane sets and the window of
        // the displacement maps.
        return sampleBufferBytes(region, sets, bytes);
    });
}

RAWDEV_API std::int16_t KVQvrAkakukuri(const void* block, const void* imageInfo, DevelopSize size,
                                       const void* rawBuffer, DevelopSize* outSize, void* outBuffer, std::uint32_t x,
                                       std::uint32_t y, std::uint32_t width, std::uint32_t height) {
    return guardDevelopExport([&]() -> Result {
        if (!isInitialisedWithSpec()) return kFailure;
        if (!block || !imageInfo || !rawBuffer || !outSize || !outBuffer) return kBadArgument;
        const std::uint32_t request[4] = {x, y, width, height};
        return cutRegion(block, static_cast<const std::uint8_t*>(imageInfo), size, rawBuffer, outSize, outBuffer,
                         request);
    });
}

// Called as the converters call it: the block, the image information and the
// 256-byte result (the values need the image information, no size).
RAWDEV_API std::int16_t KVQvrAkebono(const void* block, const void* imageInfo, void* result) {
    return guardExport([&]() -> Result {
        if (!isInitialisedWithSpec()) return kFailure;
        if (!block || !imageInfo || !result) return kBadArgument;
        const auto* info = static_cast<const std::uint8_t*>(imageInfo);
        return akebonoValues(reinterpret_cast<const PlaneInfo*>(info + info::kPlaneInfo1), block, info,
                             static_cast<std::uint32_t*>(result));
    });
}

RAWDEV_API std::int16_t KVQvrHammerhead(const void* rawBuffer, const void* block, const void* imageInfo,
                                        const DevelopRecord* record, void* greyReference, void* bitmap1,
                                        void* bitmap2, KVQvrProgressFn callback) {
    return guardDevelopExport([&]() -> Result {
        return developForDisplay(rawBuffer, block, static_cast<const std::uint8_t*>(imageInfo), record,
                                 static_cast<GreyReference*>(greyReference), bitmap1, bitmap2, callback);
    });
}

RAWDEV_API std::int16_t KVQvrBarracuda(const void* rawBuffer, const void* block, void* imageInfo,
                                       const DevelopRecord* record, const OutputDescriptor* descriptor,
                                       KVQvrProgressFn callback) {
    return guardDevelopExport([&]() -> Result {
        return developAndWrite(rawBuffer, block, static_cast<std::uint8_t*>(imageInfo), record, descriptor, callback);
    });
}

RAWDEV_API std::int16_t KVQvrMantaray(QvrHandle* handle, const void* block, const OutputDescriptor* descriptor,
                                      KVQvrProgressFn callback) {
    return guardDevelopExport([&]() -> Result { return convertWhole(handle, block, descriptor, callback); });
}
