// The processing context: the node through which the develop drivers run the
// pipeline.  It holds the current image, a progress meter and one parameter
// block for every stage; `runStage(n)` builds stage n, hands it the image and
// its block, runs it, takes the image the stage then holds and deletes it.
//
// Ownership: the context owns its current image between runs (its destructor
// does not free it; the driver takes it out or releases it).  After any run,
// failed or not, the context holds exactly the image the stage was left with,
// so it never points at an image a stage has freed.  Stages live only for one
// step.
//
// Stage numbers: 0 reduce, 1 raw import, 3 mosaic colour, 5 checkerboard,
// 10 crop and resize, 11 plain crop keeping the input, 12 develop and resize,
// 13 develop at crop size, 14 region cut, 15 dynamic range, 16 channel
// linearize, 17 distortion map.  2, 4, 6-9 run only inside other steps
// (kBadArgument).
#pragma once

#include <cstdint>

#include "AltDemosaicStage.h"
#include "ChromaStage.h"
#include "DemosaicStage.h"
#include "DevelopRecord.h"
#include "DevelopSize.h"
#include "DistortionStage.h"
#include "DynamicRangeStage.h"
#include "MosaicColourStage.h"
#include "ProcessNode.h"
#include "RawImportStage.h"
#include "ReduceStage.h"
#include "RegionCropStage.h"
#include "SharpenStage.h"
#include "TypedTable.h"

namespace rawdev {

struct PlaneInfo;

// Stage numbers of the context's switch.
enum StageNumber : std::int16_t {
    kStageReduce = 0,
    kStageRawImport = 1,
    kStageBlackLevel = 2,
    kStageMosaicColour = 3,
    kStageLinearize = 4,
    kStageCheckerboard = 5,
    kStageDemosaic = 6,
    kStageSharpen = 7,
    kStageChroma = 8,
    kStageYccToRgb = 9,
    kStageCropResize = 10,
    kStageCropOnly = 11,
    kStageDevelopResize = 12,
    kStageDevelopColour = 13,
    kStageRegionCut = 14,
    kStageDynamicRange = 15,
    kStageChannelLinearize = 16,
    kStageDistortionMap = 17,
};

constexpr unsigned kLoadInfoSize = 20;  // five u32: the gains the mosaic colour stage used
constexpr unsigned kBandCount = 4;
constexpr std::uint32_t kMinimumBandOverlap = 20;

class PipelineContext : public ProcessNode {
public:
    PipelineContext();
    // Frees the composed stage 16 tables, not the image.
    ~PipelineContext() override;

    // Stores n and runs it.
    Result runStage(std::int16_t n);
    // The stage switch on the stored number.
    Result run() override;
    // The stage probe: -1 when a failed run of the stored stage may have
    // consumed the image the context held before (the context's image, now
    // whatever it is, then belongs to the pipeline), 0 otherwise; kNoMemory
    // when the probe object cannot be made.  -1 for 0, 1, 5, 10, 12, 13 and 14.
    Result status() const override;

    // Composite runs.
    Result linearizeAndExpand();
    Result developAndResize();
    // The colour pipeline: demosaic (or the alternative one), distortion,
    // sharpen, chroma, luma/chroma to RGB, a progress step after each.  The
    // band number is not used.
    Result developColour(unsigned band);
    // The four-band development of stage 12 in band mode.
    Result developBanded();

    // --- parameter setters (their choices from the parameter block, the image
    // information and the development record) --------------------------------
    Result setDevelopRecord(const DevelopSize* record);
    Result setReferenceRecord(const GreyReference* record);
    Result setReduceParams(std::uint8_t kernel, std::uint16_t step, std::uint32_t outputWidth,
                           std::uint32_t outputHeight);
    Result setRegionParams(const void* block, DevelopSize size, std::uint32_t x, std::uint32_t y,
                           std::uint32_t width, std::uint32_t height, DevelopSize* output);
    Result computeRegion(const void* block, DevelopSize size, std::uint32_t x, std::uint32_t y,
                         std::uint32_t width, std::uint32_t height, DevelopSize* output);
    Result setRawImportParams(const PlaneInfo* plane, const DevelopSize* size, const void* unused,
                              std::uint8_t skipShading, std::uint8_t bits, std::uint32_t unusedValue);
    // `imageInfo` is the ImageInfo record; plane set 1 or 2 chooses its plane
    // information record.
    Result setMosaicColourParams(const void* block, const std::uint8_t* imageInfo, const DevelopRecord* record,
                                 int planeSet);
    Result selectWhiteBalance(const void* block, const std::uint8_t* imageInfo, const DevelopRecord* record,
                              int planeSet);
    Result setDynamicRangeParams(const void* block, const std::uint8_t* imageInfo, Plane16* secondPlane,
                                 const DevelopRecord* record);
    Result setToneParams(const void* block, const std::uint8_t* imageInfo, const DevelopRecord* record);
    Result setDemosaicParams(const void* block, const std::uint8_t* imageInfo, const DevelopRecord* record);
    Result selectSharpenParams(const void* block, const std::uint8_t* imageInfo, const DevelopRecord* record);
    Result setChromaParams(const void* block, const std::uint8_t* imageInfo, const DevelopRecord* record);
    // `record` is a DevelopSize or the development record that starts with one.
    Result setDistortionParams(const void* block, const std::uint8_t* imageInfo, const DevelopSize* record,
                               void* maps);
    Result setBandOverlap(const void* block);
    void setBandMode(std::uint8_t mode) { bandMode_ = mode; }
    // The sensor layout flag as the demosaic choice leaves it (1: the
    // alternative demosaic).
    void setAltDemosaic(std::uint32_t flag) { altDemosaic_ = flag; }

    // --- stage 16 tables a build's sequence composes -------------------------------
    // Stage 16's record k (0 to 2; others are ignored) becomes `table`, whose
    // data (new[], or null) the context owns from now on.
    void adoptComposedTable(unsigned k, const LookupTable& table);
    // Frees the composed tables; the records may still point at them until
    // they are set or cleared again.
    void releaseComposedTables();
    // Frees the composed tables and clears stage 16's three records.
    void clearToneTables();

    // The load information: kept from the first record that carries one.
    Result storeLoadInfo(const void* record);
    Result loadInfo(void* out) const;

    // Copies the window of the distortion maps that a region cut keeps (from
    // behind n planes of the full size to behind n planes of the cut).
    Result cropDistortionMap(const void* unused, const void* source, void* destination, unsigned planes) const;

    // --- the stored blocks, for the drivers and for tests ----------------------
    std::int16_t stageNumber() const { return stage_; }
    const DevelopSize* developRecord() const { return record_; }
    const GreyReference* referenceRecord() const { return reference_; }
    const ReduceParams& reduceParams() const { return reduce_; }
    const RegionParams& regionParams() const { return region_; }
    const RawImportParams& rawImportParams() const { return rawImport_; }
    const MosaicColourParams& mosaicColourParams() const { return mosaicColour_; }
    const DynamicRangeParams& dynamicRangeParams() const { return dynamicRange_; }
    const SharpenParams& sharpenParams() const { return sharpen_; }
    const ChromaParams& chromaParams() const { return chroma_; }
    const ToneTables& toneTables() const { return tone_; }
    const DistortionParams& distortionParams() const { return distortion_; }
    const DemosaicEntry* demosaicEntry() const { return demosaicEntry_; }
    const AltDemosaicEntry* altDemosaicEntry() const { return altDemosaicEntry_; }
    const void* angleRecords() const { return angles_; }
    std::uint32_t altDemosaic() const { return altDemosaic_; }
    const std::uint16_t* whiteBalance() const { return whiteBalance_; }
    const std::uint16_t* fineGains() const { return fineGains_; }
    const std::uint16_t* sensitization() const { return sensitization_; }
    const std::uint32_t* loadInfoWords() const { return loadInfo_; }
    std::uint32_t bandOverlap() const { return bandOverlap_; }
    std::uint8_t bandMode() const { return bandMode_; }
    double verticalScale() const { return verticalScale_; }

    // Frees the current image (if any) and forgets it.
    void discardImage();

private:
    // Moves the image a stage holds into the context.
    void adoptFrom(ProcessNode& stage);
    template <class S>
    Result runTimed(const char* name, const void* block, bool metered);
    Result runCropResize(bool cropOnly);
    Result runDynamicRange();
    Result runChannelLinearize();
    Result runDistortionMap();
    void clearWhiteBalance();

    std::int16_t stage_ = 0;
    const DevelopSize* record_ = nullptr;
    const GreyReference* reference_ = nullptr;
    RegionParams region_;
    ReduceParams reduce_;
    RawImportParams rawImport_;
    DynamicRangeParams dynamicRange_;
    SharpenParams sharpen_;
    MosaicColourParams mosaicColour_;
    std::uint32_t loadInfo_[kLoadInfoSize / 4];
    std::uint16_t whiteBalance_[5];
    std::uint16_t fineGains_[5];
    std::uint16_t sensitization_[2];
    const DemosaicEntry* demosaicEntry_ = nullptr;
    const AltDemosaicEntry* altDemosaicEntry_ = nullptr;
    const void* angles_ = nullptr;  // four 8-byte angle records inside ImageInfo
    ChromaParams chroma_;
    ToneTables tone_;
    DistortionParams distortion_;
    std::uint32_t altDemosaic_ = 0;
    std::uint32_t bandOverlap_ = 0;
    std::uint8_t bandMode_ = 0;
    double verticalScale_ = 1.0;
    std::uint8_t* composed_[3] = {nullptr, nullptr, nullptr};  // owned (new[])
};

// The camera's default settings: the address of the three u32 identifiers
// {tone curve, colour, sharpness} of the camera table entry for the camera key
// (or the entry with key 0) and the ISO speed.  kFailure when `out` is null or
// no entry or sub-entry serves.
Result cameraSettingsLookup(const void* block, std::uint32_t cameraKey, std::uint16_t isoSpeed,
                            const std::uint32_t** out);

// The identifier (last word) of the tone-curve list's default entry; kFailure
// when the default index is not below the list's count.
Result defaultToneCurveId(const void* block, std::uint32_t* id);

}  // namespace rawdev
