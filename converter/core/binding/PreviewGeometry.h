// Preview geometry: which development size serves the preview pane at the
// current zoom, whether a region of the image is developed instead of the
// whole, and where the developed bitmap lands in the zoomed view.
//
// Plain functions over the development-size list (its first record is the
// full size) and a parameter block; the binding keeps the results (record A,
// record B, the region, the scale) and calls them before each raw-plane
// development.  No state, any thread.
//
// Record words: 4 and 5 are a record's width and height; its display pair is
// words 6 and 7 when its reduction step (byte 33) is 1, else words 4 and 5.
// A record with a zero in the pair a walk reads is passed over.
#pragma once

#include <cstdint>
#include <vector>

#include "DevelopParams.h"
#include "DevelopSize.h"

namespace converter {

// A part of the image to develop, in pixels of the chosen development size.
struct DevelopRegion {
    std::uint32_t x, y, width, height;
};

namespace geometry {

using SizeList = std::vector<rawdev::DevelopSize>;

// Answer of chooseDevelopSize and previewGeometry when the list is empty or
// a record they divide by holds a zero size.
constexpr int kNoGeometry = -1;

struct SizeChoice {
    int index;        // position in the list, or kNoGeometry
    bool sizeFound;   // a reduced record (or the full one outside region mode) serves
    bool regionMode;  // twice the larger pane side is below the needed size
};

// The record for the block's zoom and pane.
SizeChoice chooseDevelopSize(const SizeList& sizes, double zoom, const RectI32& pane);

// Fills zoomedExtent, regionRect and visibleMargins of the block, the region
// to develop (record-A pixels, or full-size pixels without a size found) and
// the scale s = 1 / min(kx, ky): 0, or kNoGeometry (nothing changed).
int previewGeometry(const SizeList& sizes, const rawdev::DevelopSize& recordA, bool sizeFound, bool regionMode,
                    DevelopParams& block, DevelopRegion* region, double* scale);

// The display size of the bitmap to develop: record B's words 6 and 7 from
// regionRect in region mode, else record A's from the full size times zoom.
void setDisplaySize(const SizeList& sizes, bool regionMode, const DevelopParams& block, rawdev::DevelopSize& recordA,
                    rawdev::DevelopSize& recordB);

// The pick in development pixels, kept 3 pixels inside the developed part.
void placePick(const SizeList& sizes, const rawdev::DevelopSize& recordA, bool regionMode, const DevelopRegion& region,
               DevelopParams& block);

// The scale that shows the image whole in width x height; with snap the
// largest zoom-table ratio below it (1/20 at least).  0.0 without sizes.
double fitScale(const SizeList& sizes, double width, double height, bool snap);

// 1 when a reduced record (byte 33 not 1) serves the scale (0: the
// rectangle's width) without region mode on the full record, else 0.
int usesReducedSize(const SizeList& sizes, double scale, const RectI32& rect);

// The zoom table, largest first.
extern const double kZoomTable[17];

}  // namespace geometry
}  // namespace converter
