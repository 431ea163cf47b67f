/*
 * Moves development settings between the shared converter block and the light edition's smaller
 * block, and decides which development stages a request must redo. takeSettings and putSettings
 * run one field-by-field copy in opposite directions, and copyDevelopSettings chains them so that
 * only the light block's fields pass from one shared block to another. markChangedStages compares
 * a request with the current block and raises stage flags in a cascade: planes, then settings,
 * then bitmaps, then images, each forcing every stage after it.
 */
#include "LightDevelopParams.h"

#include <cstring>

namespace light {

namespace {

// The shared block's fields that the light block holds, in the light
// block's order; each is copied by name, so neither layout leans on the
// other.
template <class To, class From>
void copyFields(To& to, const From& from) {
    // The stage flags such as redevelopPlanes and reapplySettings are not copied, so the
    // destination keeps its own.
    to.outputSizeIndex = from.outputSizeIndex;
    to.regionPreview = from.regionPreview;
    to.zoomedExtent = from.zoomedExtent;
    to.imageRect = from.imageRect;
    to.previewRect = from.previewRect;
    to.regionRect = from.regionRect;
    // Array fields are copied in bytes, sized by the destination's array.
    std::memcpy(to.visibleMargins, from.visibleMargins, sizeof to.visibleMargins);
    std::memcpy(to.viewOrigin, from.viewOrigin, sizeof to.viewOrigin);
    to.centreX = from.centreX;
    to.centreY = from.centreY;
    to.pickX = from.pickX;
    to.pickY = from.pickY;
    to.pickRequest = from.pickRequest;
    to.pickReserved = from.pickReserved;
    to.pickWindow = from.pickWindow;
    to.pickPreviewX = from.pickPreviewX;
    to.pickPreviewY = from.pickPreviewY;
    to.rotation = from.rotation;
    to.zoom = from.zoom;
    to.customSettings = from.customSettings;
    to.toneMode = from.toneMode;
    to.whiteBalanceMode = from.whiteBalanceMode;
    to.sharpnessCustom = from.sharpnessCustom;
    to.colourCustom = from.colourCustom;
    to.sensitizationCustom = from.sensitizationCustom;
    to.toneCurveIndex = from.toneCurveIndex;
    to.lightSourceIndex = from.lightSourceIndex;
    to.sharpnessIndex = from.sharpnessIndex;
    to.colourIndex = from.colourIndex;
    to.sensitizationIndex = from.sensitizationIndex;
    to.colourTemperatureIndex = from.colourTemperatureIndex;
    to.displayColourManaged = from.displayColourManaged;
    to.clearPreview = from.clearPreview;
    to.outputFormat = from.outputFormat;
    to.outputFileKind = from.outputFileKind;
    to.paneRect = from.paneRect;
    to.grayPointSet = from.grayPointSet;
    std::memcpy(to.grayPoints, from.grayPoints, sizeof to.grayPoints);
}

// The fields whose change means the settings are to be applied again.
bool settingsDiffer(const converter::DevelopParams& a, const converter::DevelopParams& b) {
    return a.customSettings != b.customSettings || a.toneMode != b.toneMode ||
           a.whiteBalanceMode != b.whiteBalanceMode || a.sharpnessCustom != b.sharpnessCustom ||
           a.colourCustom != b.colourCustom || a.sensitizationCustom != b.sensitizationCustom ||
           a.toneCurveIndex != b.toneCurveIndex || a.lightSourceIndex != b.lightSourceIndex ||
           a.sharpnessIndex != b.sharpnessIndex || a.colourIndex != b.colourIndex ||
           a.sensitizationIndex != b.sensitizationIndex || a.colourTemperatureIndex != b.colourTemperatureIndex ||
           a.pickX != b.pickX || a.pickY != b.pickY;
}

}  // namespace

void takeSettings(DevelopParams& to, const converter::DevelopParams& from) {
    copyFields(to, from);
    // The copy never touches these two reserved entries, so they are zeroed to leave nothing stale
    // in a light block built here.
    to.reserved222[0] = to.reserved222[1] = 0;
}

void putSettings(converter::DevelopParams& to, const DevelopParams& from) { copyFields(to, from); }

void copyDevelopSettings(converter::DevelopParams& to, const converter::DevelopParams& from) {
    // Through a light block: what travels is its settings part.
    DevelopParams settings;
    // Shared fields outside the light block's list, including the stage flags, keep their values
    // in `to`.
    takeSettings(settings, from);
    putSettings(to, settings);
}

bool markChangedStages(converter::DevelopParams& request, const converter::DevelopParams& current) {
    // A forced plane redevelopment or a new zoom redoes every stage; for example, zoom 1 against 2
    // sets all four flags and answers true.
    if (request.redevelopPlanes || request.zoom != current.zoom) {
        request.redevelopPlanes = request.reapplySettings = request.redevelopBitmaps = request.rebuildImages = 1;
        return true;
    }
    // A changed tone mode, for example, sets reapplySettings, then bitmaps and images below,
    // leaving redevelopPlanes as it was.
    if (settingsDiffer(request, current)) request.reapplySettings = 1;
    if (request.reapplySettings) {
        request.redevelopBitmaps = request.rebuildImages = 1;
        return true;
    }
    if (request.pickX != current.pickX || request.pickY != current.pickY) request.redevelopBitmaps = 1;
    if (request.redevelopBitmaps) {
        request.rebuildImages = 1;
        return true;
    }
    // A rotation alone only rebuilds the images.
    if (request.rotation != current.rotation) request.rebuildImages = 1;
    // False only when nothing compared differs and the request arrived with no stage flag already
    // set.
    return request.rebuildImages != 0;
}

}  // namespace light
