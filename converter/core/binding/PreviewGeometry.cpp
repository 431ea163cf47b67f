/*
 * Works out the preview's geometry from a development-size list whose record 0 is the full size:
 * which record serves a zoom and pane, whether only a region is developed, where that region sits
 * in the zoomed view, where the pick lands, and a fit-to-pane zoom. The free functions in
 * converter::geometry keep no state. RawDevelopContext's wrappers at the end feed them its size
 * list, zoom and pane, and store the results in sizeFound_, regionMode_, region_ and
 * developScale_. Each later wrapper reads what an earlier one stored, so chooseDevelopSize must
 * run before previewGeometry, and previewGeometry before setDisplaySize and placePick. A
 * process-wide pane-bounds callback, when set, refreshes the pane just before the size choice.
 */
#include "PreviewGeometry.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace converter::geometry {

// fitScale's snap returns the first entry strictly below its bound, so the entries must stay in
// descending order.
const double kZoomTable[17] = {8.0,       7.0,       6.0,       5.0,        4.0,        3.0,
                               2.0,       1.0,       2.0 / 3.0, 1.0 / 2.0,  1.0 / 3.0,  1.0 / 4.0,
                               1.0 / 6.0, 1.0 / 8.0, 1.0 / 12., 1.0 / 16.0, 1.0 / 20.0};

namespace {

using rawdev::DevelopSize;

// reduced() is true only for reduceStep 1, and the two display helpers then read the output pair
// instead of the crop pair.
bool reduced(const DevelopSize& r) { return r.reduceStep == 1; }
double displayWidth(const DevelopSize& r) { return reduced(r) ? r.outputWidth : r.cropWidth; }
double displayHeight(const DevelopSize& r) { return reduced(r) ? r.outputHeight : r.cropHeight; }

// Truncation towards zero that saturates instead of overflowing (NaN gives 0).
std::int32_t toInt(double v) {
    // NaN alone compares unequal to itself and would fail both range tests below, so it is sent to
    // 0 first.
    if (!(v == v)) return 0;
    // Out-of-range values saturate before the cast, because casting them would be undefined
    // behaviour; for example 3e9 gives INT32_MAX.
    if (v >= 2147483647.0) return std::numeric_limits<std::int32_t>::max();
    if (v <= -2147483648.0) return std::numeric_limits<std::int32_t>::min();
    return static_cast<std::int32_t>(v);
}
std::uint32_t toUnsigned(double v) {
    // This one test sends negatives, zero and NaN to 0.
    if (!(v > 0.0)) return 0;
    if (v >= 4294967295.0) return std::numeric_limits<std::uint32_t>::max();
    return static_cast<std::uint32_t>(v);
}

// The pane side is computed in double, so right - left cannot overflow int32.
double paneWidth(const RectI32& r) { return static_cast<double>(r.right) - r.left; }
double paneHeight(const RectI32& r) { return static_cast<double>(r.bottom) - r.top; }

// Moves [low, high) inside [0, bound], the margins following the move.
void clip(double& low, double& high, double& lowMargin, double& highMargin, double bound) {
    // The window keeps its width while it fits. For example, low -10 and high 90 become 0 and 100,
    // with 10 added to the high margin. Then low 150 and high 250 against bound 200 become 100 and
    // 200, with 50 moved to the low margin. A window wider than bound ends pinned to 0 with its
    // width shrunk.
    if (low < 0.0) {
        high -= low;
        highMargin -= low;
        low = 0.0;
        lowMargin = 0.0;
    }
    if (high > bound) {
        const double d = high - bound;
        high = bound;
        highMargin = 0.0;
        low -= d;
        lowMargin += d;
        if (low < 0.0) {
            low = 0.0;
            lowMargin = 0.0;
        }
    }
}

// A margin smaller than the 5-pixel inset applied by callers comes out as 0 rather than negative.
std::int32_t margin(double v) { return std::max<std::int32_t>(0, toInt(v)); }

}  // namespace

SizeChoice chooseDevelopSize(const SizeList& sizes, double zoom, const RectI32& pane) {
    // Both flags are false here, and the wrapper stores them.
    if (sizes.empty() || sizes[0].cropWidth == 0 || sizes[0].cropHeight == 0) return {kNoGeometry, false, false};
    const DevelopSize& full = sizes[0];
    const double larger = std::max(paneWidth(pane), paneHeight(pane));
    // needed is the larger side of the zoomed full crop, or the pane's larger side when zoom is 0.
    // For example, a 6000x4000 crop at zoom 0.5 needs 3000.
    const double needed = zoom != 0.0 ? std::max(zoom * full.cropWidth, zoom * full.cropHeight) : larger;
    // With an 800x600 pane, 2*800 = 1600 < 3000, so region mode is on.
    SizeChoice c{0, false, 2.0 * larger < needed};
    // The walk runs from the last record towards index 0 and takes the first one whose larger
    // display side reaches needed; if none does, index 0 is returned with sizeFound false.
    for (std::size_t i = sizes.size(); i-- > 0;) {
        const double w = displayWidth(sizes[i]), h = displayHeight(sizes[i]);
        if (w == 0.0 || h == 0.0) continue;
        if (std::max(w, h) >= needed) {
            // In region mode the full record is returned with sizeFound left false, so
            // previewGeometry takes its full-size region path.
            if (i == 0 && c.regionMode) return c;
            c.index = static_cast<int>(i);
            c.sizeFound = true;
            return c;
        }
    }
    return c;
}

int previewGeometry(const SizeList& sizes, const DevelopSize& a, bool sizeFound, bool regionMode, DevelopParams& p,
                    DevelopRegion* region, double* scale) {
    if (sizes.empty()) return kNoGeometry;
    const DevelopSize& f = sizes[0];
    const double z = p.zoom;
    const double fw = f.cropWidth, fh = f.cropHeight, aw = a.cropWidth, ah = a.cropHeight;
    const double dfw = displayWidth(f), dfh = displayHeight(f), daw = displayWidth(a), dah = displayHeight(a);
    if (fw == 0.0 || fh == 0.0 || aw == 0.0 || ah == 0.0 || daw == 0.0 || dah == 0.0) return kNoGeometry;
    if (regionMode && !(z > 0.0)) return kNoGeometry;

    // x is the full display width times zoom, and y keeps record A's crop aspect.
    const double x = dfw * z, y = x * ah / aw;
    p.zoomedExtent = {0, 0, toInt(x), toInt(y)};
    // kx and ky are A's display pixels per full-crop pixel. For example, a 6000x4000 full crop
    // with A shown at 1500x1000 gives 0.25 each and s = 4.
    const double kx = daw / fw, ky = dah / fh;
    const double s = 1.0 / std::min(kx, ky);
    if (scale) *scale = s;
    DevelopRegion out{};
    // The whole image is developed, so no view margins remain.
    if (sizeFound && !regionMode) {
        out = {0, 0, toUnsigned(s * aw), toUnsigned(s * ah)};
        p.regionRect = {0, 0, toInt((z / kx) * s * aw), toInt((z / ky) * s * ah)};
        for (std::int32_t& m : p.visibleMargins) m = 0;
    } else if (regionMode) {
        const double pw = paneWidth(p.paneRect), ph = paneHeight(p.paneRect);
        // The developed window is at most twice the pane and never larger than the zoomed image.
        const double w2 = std::min(2.0 * pw, x), h2 = std::min(2.0 * ph, y);
        double left, top, w, h, ml, mt;
        if (sizeFound) {
            // The window is converted to full-crop pixels around the centre fraction. With pane
            // 800x600, zoom 0.5, x 3000 and y 2000: w2 = 1600 and w = 3200, and centreX 0.5 on a
            // 6000 crop gives left 1400 and ml 800.
            w = w2 / z, h = h2 / z;
            left = p.centreX * fw - w / 2.0;
            top = p.centreY * fh - h / 2.0;
            ml = w / 4.0, mt = h / 4.0;
        } else {
            w = 2.0 * pw / z, h = 2.0 * ph / z;
            left = p.centreX * fw - pw / z;
            top = p.centreY * fh - ph / z;
            // Without a size, the margins are half the pane in full display pixels per full-crop
            // pixel.
            ml = std::floor(pw / 2.0) * dfw / fw;
            mt = std::floor(ph / 2.0) * dfh / fh;
        }
        double right = left + w, bottom = top + h, mr = ml, mb = mt;
        // The window is kept inside the full crop, and a side pressed against an edge loses its
        // margin.
        clip(left, right, ml, mr, fw);
        clip(top, bottom, mt, mb, fh);
        if (sizeFound) {
            // The region is rescaled from full-crop to record-A crop pixels by aw/fw.
            out = {toUnsigned(left * aw / fw), toUnsigned(top * ah / fh), toUnsigned((right - left) * aw / fw),
                   toUnsigned((bottom - top) * ah / fh)};
            // gx and gy are zoomed-view pixels per full-crop pixel, so regionRect is placed in
            // zoomed-view coordinates.
            const double gx = x / fw, gy = y / fh;
            p.regionRect = {toInt(gx * left), toInt(gy * top), toInt(w2 + gx * left), toInt(h2 + gy * top)};
            // Each margin is inset by 5 pixels, then floored at 0.
            p.visibleMargins[0] = margin(gx * ml - 5.0);
            p.visibleMargins[1] = margin(gy * mt - 5.0);
            p.visibleMargins[2] = margin(gx * mr - 5.0);
            p.visibleMargins[3] = margin(gy * mb - 5.0);
        } else {
            // Without a size found, the region is expressed in the full record's display pixels.
            out = {toUnsigned(left * dfw / fw), toUnsigned(top * dfh / fh), toUnsigned((right - left) * dfw / fw),
                   toUnsigned((bottom - top) * dfh / fh)};
            p.regionRect = {toInt(left * z), toInt(top * z), toInt(w2 + left * z), toInt(h2 + top * z)};
            p.visibleMargins[0] = margin(ml - 5.0);
            p.visibleMargins[1] = margin(mt - 5.0);
            p.visibleMargins[2] = margin(mr - 5.0);
            p.visibleMargins[3] = margin(mb - 5.0);
        }
    }
    // With neither a size found nor region mode, the caller's region is left untouched, although
    // zoomedExtent and the scale were still updated.
    if (region && (sizeFound || regionMode)) *region = out;
    return 0;
}

void setDisplaySize(const SizeList& sizes, bool regionMode, const DevelopParams& p, DevelopSize& a, DevelopSize& b) {
    if (regionMode) {
        // In region mode only record B changes; it takes regionRect's extent.
        b.outputWidth = toUnsigned(static_cast<double>(p.regionRect.right) - p.regionRect.left);
        b.outputHeight = toUnsigned(static_cast<double>(p.regionRect.bottom) - p.regionRect.top);
    } else if (!sizes.empty()) {
        // For example, a 6000x4000 crop at zoom 0.25 gives record A an output of 1500x1000.
        a.outputWidth = toUnsigned(sizes[0].cropWidth * p.zoom);
        a.outputHeight = toUnsigned(sizes[0].cropHeight * p.zoom);
    }
}

void placePick(const SizeList& sizes, const DevelopSize& a, bool regionMode, const DevelopRegion& region,
               DevelopParams& p) {
    // These two fields are set even when the function returns early below.
    p.pickWindow = 6;
    p.pickReserved = 0;
    if (sizes.empty() || sizes[0].cropWidth == 0 || sizes[0].cropHeight == 0) return;
    const double aw = a.cropWidth, ah = a.cropHeight;
    // The pick is rescaled from full-crop to record-A crop pixels.
    std::int64_t x = toInt(p.pickX * (aw / sizes[0].cropWidth));
    std::int64_t y = toInt(p.pickY * (ah / sizes[0].cropHeight));
    // Upper bound first, so a part narrower than the window keeps the lower one.
    auto keep = [](std::int64_t v, std::int64_t low, std::int64_t high) { return std::max(std::min(v, high), low); };
    if (!regionMode) {
        x = keep(x, 3, static_cast<std::int64_t>(a.cropWidth) - 3);
        y = keep(y, 3, static_cast<std::int64_t>(a.cropHeight) - 3);
    } else {
        const std::int64_t rx = region.x, ry = region.y;
        // In region mode the pick is clamped inside the region and then made relative to its
        // origin. For example, region x 1000, width 500 and pick 900 give keep(900, 1003, 1497) =
        // 1003, which becomes 3.
        x = keep(x, rx + 3, rx + region.width - 3) - rx;
        y = keep(y, ry + 3, ry + region.height - 3) - ry;
    }
    p.pickPreviewX = static_cast<std::int32_t>(x);
    p.pickPreviewY = static_cast<std::int32_t>(y);
}

double fitScale(const SizeList& sizes, double width, double height, bool snap) {
    if (sizes.empty()) return 0.0;
    const DevelopSize& f = sizes[0];
    const DevelopSize* aspect = &f;
    // The aspect comes from the last record, walking backward, that is not reduced and has a
    // nonzero crop; otherwise record 0 is used.
    for (std::size_t i = sizes.size(); i-- > 0;) {
        if (!reduced(sizes[i]) && sizes[i].cropWidth != 0 && sizes[i].cropHeight != 0) {
            aspect = &sizes[i];
            break;
        }
    }
    if (aspect->cropWidth == 0 || aspect->cropHeight == 0) return 0.0;
    const float q = static_cast<float>(aspect->cropHeight) / static_cast<float>(aspect->cropWidth);
    // The fit reads the full record's pair the other way round from the rest.
    const double fitW = reduced(f) ? f.cropWidth : f.outputWidth;
    const double fitH = reduced(f) ? f.cropHeight : f.outputHeight;
    if (fitW == 0.0 || fitH == 0.0) return 0.0;
    // r is the largest scale at which both the width and the aspect-adjusted height fit.
    const double r = std::min(width / fitW, (height * q) / fitH);
    // An infinite or NaN ratio, for example from an infinite width argument, gives 0.
    if (!std::isfinite(r)) return 0.0;
    if (!snap) return r;

    const double m = reduced(f) ? std::max(f.outputWidth, f.outputHeight) : std::max(f.cropWidth, f.cropHeight);
    const double base = reduced(f) ? f.outputWidth : f.cropWidth;
    if (m == 0.0 || base == 0.0) return 0.0;
    // Snap example: width 800, height 600, m and base 6000, r 0.1. Then n = max(800, 300) = 800
    // and o = 1600/6000 ≈ 0.267. The table gives 1/3 (not below o), then 1/4, which is returned.
    const double n = std::max(std::ceil(std::max(width, height)), std::ceil(m * r / 2.0));
    const double o = 2.0 * n / base;
    for (double ratio : kZoomTable)
        if (ratio < o) return ratio;
    return kZoomTable[16];
}

int usesReducedSize(const SizeList& sizes, double scale, const RectI32& rect) {
    if (sizes.empty()) return 0;
    // needed is the full crop width times scale, truncated, or the rectangle's width when scale is
    // 0. For example, scale 0.25 on a 6000 crop needs 1500.
    const double needed = scale == 0.0 ? paneWidth(rect) : static_cast<double>(toInt(sizes[0].cropWidth * scale));
    // This is the same region-mode rule as chooseDevelopSize, but only the display width is
    // matched below.
    const bool regionMode = 2.0 * std::max(paneWidth(rect), paneHeight(rect)) < needed;
    for (std::size_t i = sizes.size(); i-- > 0;) {
        const DevelopSize& r = sizes[i];
        if (displayWidth(r) == 0.0 || displayHeight(r) == 0.0) continue;
        if (displayWidth(r) >= needed) {
            if (regionMode && i == 0) return 0;
            // The answer is 1 only when the matching record's reduceStep is not 1.
            return reduced(r) ? 0 : 1;
        }
    }
    return 0;
}

}  // namespace converter::geometry

#include "Edition.h"
#include "RawDevelopContext.h"

namespace converter {

namespace {
// This callback is shared by every context; while it is null, the stored pane rectangle is used
// unchanged.
RawDevelopContext::PaneBoundsFn g_paneBounds = nullptr;
}

void RawDevelopContext::setPaneBounds(PaneBoundsFn source) { g_paneBounds = source; }

int RawDevelopContext::chooseDevelopSize() {
    // An edition whose binding does not serve the preview answers 0 and leaves both flags as they
    // were.
    if (!edition().bindingServesPreview) return 0;
    if (!fileOpen_ || !filePrepared_ || paramBlock_.empty()) return geometry::kNoGeometry;
    RectI32 bounds{};
    // The pane is replaced only when the callback reports success.
    if (g_paneBounds && g_paneBounds(&bounds)) current_.paneRect = bounds;
    const geometry::SizeChoice c = geometry::chooseDevelopSize(lists_.developSizes, current_.zoom, current_.paneRect);
    // These flags are read later by previewGeometry, setDisplaySize and placePick.
    sizeFound_ = c.sizeFound;
    regionMode_ = c.regionMode;
    return c.index;
}

int RawDevelopContext::previewGeometry() {
    if (!edition().bindingServesPreview) return 0;
    return geometry::previewGeometry(lists_.developSizes, previewSize_, sizeFound_, regionMode_, current_, &region_,
                                     &developScale_);
}

void RawDevelopContext::setDisplaySize() {
    // This reads the regionRect that previewGeometry last wrote, so it must run after that call.
    geometry::setDisplaySize(lists_.developSizes, regionMode_, current_, previewSize_, regionSize_);
}

void RawDevelopContext::placePick() {
    // This reads region_ and previewSize_, so previewGeometry and setDisplaySize must run first.
    geometry::placePick(lists_.developSizes, previewSize_, regionMode_, region_, current_);
}

double RawDevelopContext::fitScale(double width, double height, bool snap) const {
    if (!edition().bindingServesPreview) return 0.0;
    // The block is filled by loadLibraryParameters; before that, the answer is 0.0.
    if (paramBlock_.empty()) return 0.0;
    return geometry::fitScale(lists_.developSizes, width, height, snap);
}

int RawDevelopContext::usesReducedSize(double scale, const RectI32& rect) const {
    if (!edition().bindingServesPreview) return 0;
    // Without an open, prepared file the answer is 1, whereas chooseDevelopSize answers
    // kNoGeometry in the same case.
    if (!fileOpen_ || !filePrepared_ || paramBlock_.empty()) return 1;
    return geometry::usesReducedSize(lists_.developSizes, scale, rect);
}

}  // namespace converter
