// The light edition's development parameter block: the shared block less
// the dynamic-range fields and the three white-balance gains, which this
// edition never develops with.  The development worker's request, its
// per-thread snapshots and the binding's current block stay shared blocks
// (every shared operation reads them by field name); between them only this
// block's settings part travels, and its fields alone decide which stages
// are redone.  The edition record hands both operations to the worker.
//
// Threads: the operations work on the blocks they are handed; the worker
// calls them under its lock.
#pragma once

#include <cstddef>
#include <cstdint>

#include "Ref.h"
#include "core/binding/DevelopParams.h"

namespace light {

struct DevelopParams {
    std::uint16_t outputSizeIndex;
    std::uint8_t regionPreview;
    converter::RectI32 zoomedExtent;
    converter::RectI32 imageRect;
    converter::RectI32 previewRect;
    converter::RectI32 regionRect;
    std::int32_t visibleMargins[4];
    std::int32_t viewOrigin[2];
    float centreX, centreY;
    // The two values that redo the bitmaps (and mark the settings too).
    std::int32_t pickX, pickY;
    std::uint8_t pickRequest;
    std::uint8_t pickReserved;
    std::uint16_t pickWindow;
    std::int32_t pickPreviewX, pickPreviewY;
    std::int32_t rotation;
    double zoom;
    std::int32_t customSettings;
    std::int32_t toneMode;
    std::int32_t whiteBalanceMode;
    std::int32_t sharpnessCustom;
    std::int32_t colourCustom;
    std::int32_t sensitizationCustom;
    // Six list indexes, the colour temperature's last.
    std::uint16_t toneCurveIndex;
    std::uint16_t lightSourceIndex;
    std::uint16_t sharpnessIndex;
    std::uint16_t colourIndex;
    std::uint16_t sensitizationIndex;
    std::uint16_t colourTemperatureIndex;
    std::uint8_t displayColourManaged;
    std::uint8_t clearPreview;
    std::uint32_t outputFormat;
    std::uint16_t outputFileKind;
    converter::RectI32 paneRect;
    std::uint8_t grayPointSet;
    std::uint16_t grayPoints[converter::kMaxGrayRecords][converter::kGrayRecordWords];
    std::uint8_t reserved222[2];  // the data end on the alignment of `zoom`

    // The four stage-change flags, as in the shared block.
    std::uint8_t stageChanged[4];
    framework::Ref<framework::Object> analysisImage;
    framework::Ref<framework::Object> displayImage;
};

// The settings part: everything before the stage flags.
constexpr std::size_t kDevelopDataBytes = offsetof(DevelopParams, stageChanged);
static_assert(offsetof(DevelopParams, zoom) == 128, "light DevelopParams layout");
static_assert(offsetof(DevelopParams, grayPoints) == 202, "light DevelopParams layout");
static_assert(kDevelopDataBytes == 224, "light DevelopParams data bytes");

// The light block's settings part of `shared`, and back: the shared block's
// fields this edition lacks are left as they are.
void takeSettings(DevelopParams& to, const converter::DevelopParams& from);
void putSettings(converter::DevelopParams& to, const DevelopParams& from);

// The edition record's operations on shared blocks (see core/common/Edition.h):
// copies the light settings part from `from` to `to`.
void copyDevelopSettings(converter::DevelopParams& to, const converter::DevelopParams& from);
// Marks in `request`'s stage flags what changed against `current` by the
// light fields, each flag implying the later ones: a set first flag or
// another zoom sets all four; another custom-setting flag, mode, custom
// value, list index or pick coordinate sets the last three (a pick
// coordinate is a settings field as well as the bitmaps' own); another
// rotation the fourth alone.  Answers whether a flag is set.
bool markChangedStages(converter::DevelopParams& request, const converter::DevelopParams& current);

}  // namespace light
