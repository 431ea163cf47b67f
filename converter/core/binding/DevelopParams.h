// The development parameter block: every user choice for the development of
// the open raw file, followed by the four stage-change flags and the two
// images the preview development fills.
//
// Several copies live at once: the binding's current block, the development
// worker's requested block and one snapshot per editing thread.  Only the
// data fields (the first kDevelopDataBytes bytes) travel between them; the
// stage flags and the image references travel separately.  A block belongs
// to the thread that holds it; shared copies are guarded by the development
// worker's lock.
#pragma once

#include <cstddef>
#include <cstdint>

#include "Object.h"
#include "Ref.h"

namespace converter {

// A rectangle of four 32-bit integers: left, top, right, bottom.
struct RectI32 {
    std::int32_t left, top, right, bottom;
};

// Output format words handed to the library: the low 28 bits choose the
// writer, bit 31 embeds the ICC profile, bit 30 is always set here.
namespace format {
constexpr std::uint32_t kTiff16WithProfile = 0xC0000001u;  // the default
constexpr std::uint32_t kTiff8 = 0x40000000u;
constexpr std::uint32_t kJpegFine = 0x40000002u;
constexpr std::uint32_t kJpegNormal = 0x40000003u;
constexpr std::uint32_t kJpegBasic = 0x40000004u;
// outputFileKind of a format word: 1 (".JPG") exactly for the JPEG words.
inline std::uint16_t fileKindOf(std::uint32_t word) {
    return word >= kJpegFine && word <= kJpegBasic ? 1 : 0;
}
}  // namespace format

// Gray-point records: five words each, at most two used.
constexpr unsigned kGrayRecordWords = 5;
constexpr unsigned kMaxGrayRecords = 2;

struct DevelopParams {
    std::uint16_t outputSizeIndex;  // output-size list position, also the development-size record used for output
    std::uint8_t regionPreview;     // 1 after a region development (zoomed in), 0 after a whole-image one
    RectI32 zoomedExtent;           // (0, 0, w, h) of the whole image at the current zoom, display pixels
    RectI32 imageRect;              // (0, 0, W, H) of the full development size
    RectI32 previewRect;            // (0, 0, w, h) developed for the preview
    RectI32 regionRect;             // the developed part at the current zoom, display pixels
    std::int32_t visibleMargins[4]; // developed region's edges to the shown part (left, top, right, bottom)
    std::int32_t viewOrigin[2];     // the view's origin in the zoomed image
    float centreX, centreY;         // view centre as fractions of the image (0.5 = middle)
    std::int32_t pickX, pickY;      // gray-point position in full-image pixels
    std::uint8_t pickRequest;       // 1 = measure the gray point in the next preview development
    std::uint8_t pickReserved;      // 0 whenever a pick is requested
    std::uint16_t pickWindow;       // measurement window, 6 with a pick (0: the library's default)
    std::int32_t pickPreviewX, pickPreviewY;  // the pick in preview-development pixels
    std::int32_t rotation;          // display rotation in quarter turns, 0-3
    double zoom;                    // 0.0 fit the pane; else the full image's scale
    std::int32_t customSettings;    // 0 = camera settings: every mode and index below is ignored
    std::int32_t toneMode;          // 0 camera, 1 standard curve, 2 one user table, 3 three user tables
    std::int32_t whiteBalanceMode;  // 0 camera, 1 light source, 2 colour temperature, 3 gray point
    std::int32_t sharpnessCustom;
    std::int32_t colourCustom;
    std::int32_t sensitizationCustom;
    std::int32_t dynamicRangeCustom;  // cleared whenever the file's dynamic-range list is read
    std::uint16_t toneCurveIndex;
    std::uint16_t lightSourceIndex;
    std::uint16_t sharpnessIndex;
    std::uint16_t colourIndex;
    std::uint16_t sensitizationIndex;
    std::uint16_t colourTemperatureIndex;
    std::uint16_t dynamicRangeIndex;
    std::uint8_t displayColourManaged;  // 1 = the display image is transformed to the monitor profile
    std::uint8_t clearPreview;          // worker's mark: drop the preview instead of developing
    std::uint32_t outputFormat;         // format word (format:: above)
    std::uint16_t outputFileKind;       // 0 ".TIF", 1 ".JPG"
    std::uint16_t gainRed, gainGreen, gainBlue;  // white-balance gains in the preset's base units
    RectI32 paneRect;                   // the preview pane's area in pane pixels
    std::uint8_t grayPointSet;          // 1 = grayPoints hold a measured gray point
    std::uint16_t grayPoints[kMaxGrayRecords][kGrayRecordWords];
    std::uint8_t reserved230[2];        // the data end on the alignment of `zoom`

    // Stage-change flags; a set flag implies every later one.
    std::uint8_t redevelopPlanes;   // the raw planes must be developed again
    std::uint8_t reapplySettings;   // the development record must be rebuilt
    std::uint8_t redevelopBitmaps;  // both 24-bit bitmaps must be developed again
    std::uint8_t rebuildImages;     // both image references must be rebuilt

    // The preview development's images (RGB images of the toolkit): the first
    // bitmap unrotated and not colour-managed, and the shown one.
    framework::Ref<framework::Object> analysisImage;
    framework::Ref<framework::Object> displayImage;

    DevelopParams();
    // Copies the data fields only; flags and images stay.
    void copyDataFrom(const DevelopParams& other);
};

// Copies the settings part of the installed edition's block: every data
// field in the full converter, a smaller edition's own fields otherwise
// (EditionRecord::copyDevelopSettings).  Flags and images stay.
void copyEditionSettings(DevelopParams& to, const DevelopParams& from);

// The data fields end where the stage flags begin, in both builds.
constexpr std::size_t kDevelopDataBytes = 232;
static_assert(offsetof(DevelopParams, zoom) == 128, "DevelopParams layout");
static_assert(offsetof(DevelopParams, grayPoints) == 210, "DevelopParams layout");
static_assert(offsetof(DevelopParams, redevelopPlanes) == kDevelopDataBytes, "DevelopParams data bytes");

// Marks in `next` (OR with its flags) what changed against `previous`:
// zoom sets all four; a settings field (customSettings to dynamicRangeIndex,
// pickX, pickY, the gains) sets the last three; pickX or pickY the last two
// (pickX and pickY are settings fields too, so they mark the record as well);
// rotation the last one.
void markChangedStages(const DevelopParams& previous, DevelopParams& next);

}  // namespace converter
