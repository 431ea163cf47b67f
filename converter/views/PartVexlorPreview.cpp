/*
 * Shows the image that the preview worker develops inside a scroll pane, and keeps the pane's
 * zoom, rotation and view centre in step with the worker's parameter snapshot. Zoom, rotate,
 * scroll and layout actions write the pane geometry, zoom, rotation, centre and visible margins
 * into that snapshot through requestUpdate, which asks the worker for a new preview. update reads
 * the result back, stores the display image, works out whether the image fits or where the scroll
 * origin lies, and refills the histogram. draw then copies the stored image under the worker's
 * lock. Centre, margins, the partial-view flag and the redevelop bits live in one static Shared
 * block used by every instance. The scrollers route into scrollTo, and the pointer tools map
 * canvas positions back to image pixels for the readout and the gray-point pick.
 */
#include "PartVexlorPreview.h"

#include <windows.h>

#include <algorithm>
#include <cmath>

#include "Colour.h"
#include "Container.h"
#include "Cursor.h"
#include "EdgeWidgetWrapper.h"
#include "Event.h"
#include "GC.h"
#include "PartVexlorHist.h"
#include "PartVexlorTone.h"
#include "PartVexlorWhite.h"
#include "RgbImage.h"
#include "ViewVexlorPreview.h"
#include "VisualComponent.h"
#include "core/app/ApplicationVexlor.h"
#include "core/binding/RawDevelopContext.h"
#include "core/model/ModelVexlor.h"
#include "core/settings/Parameter.h"
#include "core/workers/ThreadPreview.h"
#include "rawdev/formats/RgbRaster.h"

namespace converter::views {

namespace {

// Text of the key that lookup compares against to return this pane.
constexpr char kSelfText[] = "PartVexlorPreview::self";
// Background colour painted around the image, and over the whole pane when there is no image.
constexpr std::uint32_t kGround = 0x808080;
constexpr int kPushConvert = 1348;  // "Push the "Convert" or  "Convert all" button."
constexpr int kPickGrayPoint = 1350;  // "Pick the gray point on the preview image."
// Cursor resource ids that setTool loads with MAKEINTRESOURCEA.
constexpr int kHandCursor = 171;
constexpr int kPickerCursor = 172;
constexpr int kPickerPointCursor = 173;

// Narrowing helper used where the zoom is inverted in float arithmetic.
float toFloat(double v) { return static_cast<float>(v); }

// Both rectangle types keep the order left, top, right, bottom, so the conversion copies the
// fields straight across in both directions.
framework::Rectangle fromRect(const RectI32& r) { return framework::Rectangle(r.left, r.top, r.right, r.bottom); }
RectI32 toRect(const framework::Rectangle& r) { return RectI32{r.left, r.top, r.right, r.bottom}; }

// A raster over the rows of an image, for counting (left alone at its end).
struct RasterView : rawdev::RgbRaster {
    // The raster points at the image's own rows and copies no pixels. It is valid only while the
    // image lives, so updateHistogram builds it under the worker's lock.
    explicit RasterView(const toolkit::RgbImage& image) {
        const toolkit::RgbImage::Raster& r = image.raster();
        data = r.rows, width = r.width, height = r.height, stride = r.bytesPerRow, borrowed = 1;
    }
};

}  // namespace

// Key compared in lookup.
const framework::Key PartVexlorPreview::self(kSelfText);

// Zoom steps as numerator/denominator, from the largest magnification (8:1) down to the smallest
// (1:20). nextLargerZoom and nextSmallerZoom rely on this descending order.
const int PartVexlorPreview::kZoomTable[kZoomCount][2] = {
    {8, 1}, {7, 1}, {6, 1}, {5, 1}, {4, 1}, {3, 1}, {2, 1}, {1, 1}, {2, 3},
    {1, 2}, {1, 3}, {1, 4}, {1, 6}, {1, 8}, {1, 12}, {1, 16}, {1, 20}};

// Example: index 8 gives 2/3 ≈ 0.667 and index 0 gives 8.0. There is no bounds check, so index
// must lie in [0, kZoomCount).
double PartVexlorPreview::zoomRatio(int index) {
    return static_cast<double>(kZoomTable[index][0]) / static_cast<double>(kZoomTable[index][1]);
}

// Function-local static: created on the first call and shared by every preview pane.
PartVexlorPreview::Shared& PartVexlorPreview::shared() {
    static Shared state;
    return state;
}

PartVexlorPreview::PartVexlorPreview() = default;

PartVexlorPreview::~PartVexlorPreview() { scrollWrapper_.release(); }

// May be null. Every caller checks before using the worker.
ThreadPreview* PartVexlorPreview::worker() { return ThreadPreview::instance(); }

// With no worker this reports not converting. Zoom, rotate and zoom-update requests are ignored
// while it returns true.
bool PartVexlorPreview::converting() {
    ThreadPreview* w = worker();
    return w && w->isConverting();
}

converter::ViewVexlorPreview* PartVexlorPreview::previewView() const {
    ModelVexlor* m = ModelVexlor::current();
    return m ? m->previewView() : nullptr;
}

// Repaints the whole wrapper around the preview. It does nothing when there is no current model,
// view or wrapper.
void PartVexlorPreview::redrawWrapper() {
    converter::ViewVexlorPreview* view = previewView();
    framework::VisualComponent* wrapper = view ? view->previewWrapper() : nullptr;
    if (wrapper) wrapper->invalidateRect(wrapper->bounds());
}

// Puts the view centre back in the middle, then builds the controller and its event. Either
// allocation failing throws -1 before setController is reached.
int PartVexlorPreview::attachController(framework::Object* owner) {
    owner_ = owner;
    shared().centreX = shared().centreY = 0.5f;
    auto* controller = new (std::nothrow) PreviewController(this);
    if (!controller) throw -1;
    framework::Ref<PreviewController> held(controller);
    auto* event = new (std::nothrow) framework::Event(this);
    if (!event) throw -1;
    controller->setEvent(event);
    setController(controller);
    return 0;
}

PreviewController* PartVexlorPreview::previewController() const {
    return dynamic_cast<PreviewController*>(controller());
}

// A non-null wrapper gets both scroll bars turned on. A null one only clears the stored reference.
void PartVexlorPreview::setScrollWrapper(framework::EdgeWidgetWrapper* wrapper) {
    scrollWrapper_ = framework::Ref<framework::EdgeWidgetWrapper>(wrapper);
    if (wrapper) wrapper->setScrollBars(1, 1);
}

// Scans from the smallest ratio upward and returns the first step above z. Example: z = 1.0 skips
// indices 16 to 7 and returns index 6, 2.0. At z ≥ 8 nothing is larger and the result stays 8.0.
double PartVexlorPreview::nextLargerZoom(double z) {
    for (int i = kZoomCount - 1; i >= 0; --i)
        if (zoomRatio(i) > z) return zoomRatio(i);
    return zoomRatio(0);
}

double PartVexlorPreview::nextSmallerZoom(double z) {
    for (int i = 0; i < kZoomCount; ++i)
        if (zoomRatio(i) < z) return zoomRatio(i);
    return 0.0;
}

// Caches the pane bounds and asks the binding for the scale that fits the image into them. The
// scale is 0 when there is no binding.
void PartVexlorPreview::refreshFit() {
    layoutRect_ = bounds();
    RawDevelopContext* binding = RawDevelopContext::instance();
    fitZoom_ = binding ? binding->fitScale(layoutRect_.width(), layoutRect_.height(), false) : 0.0;
}

// 8.0 is the largest step in the zoom table.
bool PartVexlorPreview::canZoomIn() { return hasImage() && zoom_ < 8.0; }

// The fit scale is refreshed first, so the comparison uses the current pane size.
bool PartVexlorPreview::canZoomOut() {
    if (!hasImage() || fits_) return false;
    refreshFit();
    return zoom_ > fitZoom_;
}

// Scrolling needs an image shown larger than the pane on at least one axis.
bool PartVexlorPreview::canScroll() {
    return hasImage() && !fits_ && (range().x > 0 || range().y > 0);
}

// A negative direction zooms in and a positive one zooms out. If zooming out reaches a step at or
// below the fit scale, zoom becomes 0, the fitting view. Example: zoom 1.0, fit 0.7: the next
// smaller step 0.667 ≤ 0.7 gives 0.0.
void PartVexlorPreview::zoomBy(int direction) {
    if (converting()) return;
    const double z = direction < 0 ? nextLargerZoom(zoom_) : nextSmallerZoom(zoom_);
    // Covers the ends of the table, for example zooming in at 8.0 or zooming out at 0.
    if (z == zoom_) return;
    refreshFit();
    zoom_ = direction > 0 && fitZoom_ >= z ? 0.0 : z;
    if (converter::ViewVexlorPreview* view = previewView()) view->updateButtons(3);
    requestZoomUpdate();
}

// Partial view with a changed rotation asks for the planes to be redeveloped. The bitmap flag is
// assigned, not or-ed, so it is cleared whenever the snapshot's zoom already matches.
void PartVexlorPreview::requestZoomUpdate() {
    if (converting()) return;
    ThreadPreview* w = worker();
    DevelopParams* snapshot = w ? w->readSnapshot() : nullptr;
    if (!snapshot) return;
    if (shared().partialView && snapshot->rotation != rotation_) snapshot->redevelopPlanes = 1;
    snapshot->redevelopBitmaps = snapshot->zoom != zoom_ ? 1 : 0;
    requestUpdate(snapshot, false);
}

// Copies the pane bounds, margins, centre and zoom into the snapshot before handing it to the
// worker. With keepRotation the snapshot keeps its own rotation. The requests_ counter goes up
// with every request sent.
void PartVexlorPreview::requestUpdate(DevelopParams* snapshot, bool keepRotation) {
    ModelVexlor* model = ModelVexlor::current();
    if (!model || !snapshot) return;
    Shared& s = shared();
    snapshot->paneRect = toRect(bounds());
    snapshot->visibleMargins[0] = s.visibleMargins.left;
    snapshot->visibleMargins[1] = s.visibleMargins.top;
    snapshot->visibleMargins[2] = s.visibleMargins.right;
    snapshot->visibleMargins[3] = s.visibleMargins.bottom;
    snapshot->centreX = s.centreX;
    snapshot->centreY = s.centreY;
    snapshot->zoom = zoom_;
    if (!keepRotation) snapshot->rotation = rotation_;
    ++requests_;
    if (ThreadPreview* w = worker()) w->requestPreview(snapshot);
    model->updateControls(0);
}

// Reads the worker's latest snapshot back into the pane. geometryShown is cleared first so that a
// draw arriving before the geometry is settled redraws the wrapper instead of blitting stale
// geometry.
void PartVexlorPreview::update() {
    Shared& s = shared();
    s.geometryShown = 0;
    ThreadPreview* w = worker();
    if (!w) return;
    DevelopParams* snapshot = nullptr;
    toolkit::RgbImage* image = nullptr;
    {
        // The display image is looked up and stored while the worker is locked, so it belongs to
        // the snapshot being read.
        ThreadPreview::Locked hold(*w);
        snapshot = w->readSnapshot();
        if (!snapshot) return;
        image = framework::lookupAs<toolkit::RgbImage>(snapshot->displayImage.get(), toolkit::RgbImage::self);
        image_.store(image);
    }
    zoom_ = snapshot->zoom;
    // Masked to 0..3, the four quarter turns used by every rotation switch.
    rotation_ = snapshot->rotation & 3;
    s.centreX = snapshot->centreX;
    s.centreY = snapshot->centreY;
    s.visibleMargins = RectI32{snapshot->visibleMargins[0], snapshot->visibleMargins[1], snapshot->visibleMargins[2],
                               snapshot->visibleMargins[3]};
    fullRect_ = fromRect(snapshot->imageRect);
    s.partialView = snapshot->regionPreview;

    const framework::Rectangle b = bounds();
    if (!image) {
        s.redevelopState = 0;
        // Without an image the scroll state is zeroed and the surrounding wrapper is repainted.
        setScrollState(framework::Point(), framework::Point(), framework::Point());
        redrawWrapper();
    } else {
        // A zoom of 0 or less cannot be divided by: taken as a fitting view.
        bool fitting = zoom_ <= 0.0;
        // Pane size divided by zoom is how many image pixels fit. Example: an 800x600 pane at zoom
        // 0.5 holds 1600x1200, so a 1500x1000 image fits.
        if (!fitting) {
            const float inverse = 1.0f / toFloat(zoom_);
            const int cw = static_cast<int>(static_cast<float>(b.width()) * inverse);
            const int ch = static_cast<int>(static_cast<float>(b.height()) * inverse);
            fitting = cw >= fullRect_.width() && ch >= fullRect_.height();
        }
        fits_ = fitting;
        if (fits_) {
            s.redevelopState = 0;
            // A fitting image has no scroll origin, and the snapshot is told the same.
            viewOrigin_ = framework::Point();
            snapshot->viewOrigin[0] = snapshot->viewOrigin[1] = 0;
            setScrollState(framework::Point(), framework::Point(b.width(), b.height()), framework::Point());
        } else {
            // Odd rotations swap the displayed axes, and the stored centre is turned into the
            // displayed frame. Example, rotation 1: the displayed x fraction is 1 - centreY.
            const int W = snapshot->zoomedExtent.right - snapshot->zoomedExtent.left;
            const int H = snapshot->zoomedExtent.bottom - snapshot->zoomedExtent.top;
            const float cx = s.centreX, cy = s.centreY;
            int dw = W, dh = H;
            float fx = cx, fy = cy;
            switch (rotation_) {
                case 1: dw = H, dh = W, fx = 1.0f - cy, fy = cx; break;
                case 2: fx = 1.0f - cx, fy = 1.0f - cy; break;
                case 3: dw = H, dh = W, fx = cy, fy = 1.0f - cx; break;
                default: break;
            }
            // The scroll range is how far the rotated extent overhangs the pane. The origin puts
            // the centre fraction at the middle of the pane, clamped into the range. Example: dw
            // 2000, pane 800, fx 0.5 gives ox = 1000 - 400 = 600 with a range of 1200.
            const framework::Point range(std::max(dw - b.width(), 0), std::max(dh - b.height(), 0));
            int ox = static_cast<int>(static_cast<float>(dw) * fx - static_cast<float>(b.width() >> 1));
            int oy = static_cast<int>(static_cast<float>(dh) * fy - static_cast<float>(b.height() >> 1));
            ox = std::clamp(ox, 0, range.x);
            oy = std::clamp(oy, 0, range.y);
            viewOrigin_ = framework::Point(ox, oy);
            snapshot->viewOrigin[0] = ox;
            snapshot->viewOrigin[1] = oy;
            s.redevelopState = 0;
            setScrollState(framework::Point(ox, oy), framework::Point(b.width(), b.height()), range);
        }
    }
    // Both origins start at the new position, so the next scrollTo measures its movement from
    // here.
    developedOrigin_ = lastFinalOrigin_ = position();
    s.geometryShown = image ? 1 : 0;
    if (converter::ViewVexlorPreview* view = previewView()) {
        view->setZoomText(zoom_);
        view->updateButtons(7);
    }
    updateHistogram(snapshot->analysisImage.get());
    if (ModelVexlor* model = ModelVexlor::current()) {
        model->updateControls(0);
        // The convert prompt is not shown while the gray picker is the tool, which keeps its own
        // status text.
        if (image && tool_ != kToolGrayPicker) model->setStatusText(kPushConvert);
    }
    invalidateRect(bounds());
}

// Throws -1 when the model has no histogram part.
void PartVexlorPreview::updateHistogram(framework::Object* analysisImage) {
    ModelVexlor* model = ModelVexlor::current();
    auto* hist = dynamic_cast<PartVexlorHist*>(model ? model->histogramPart() : nullptr);
    if (!hist) throw -1;
    auto* image = framework::lookupAs<toolkit::RgbImage>(analysisImage, toolkit::RgbImage::self);
    ThreadPreview* w = worker();
    // The histogram is filled only for a full view. A partial view holds just a region, so the
    // histogram is cleared instead.
    if (image && !shared().partialView && w) {
        // The worker replaces its images under its lock.
        ThreadPreview::Locked hold(*w);
        hist->fillFromImage(RasterView(*image));
    } else {
        hist->clear();
    }
}

// The background is painted only when there is no image. With an image, draw paints the ground
// itself. It reports handled either way.
bool PartVexlorPreview::drawBackground(framework::GC& gc) {
    if (!hasImage()) {
        gc.setBackground(framework::Colour(kGround));
        gc.eraseRect(gc.clipBounds());
    }
    return true;
}

// Draws the stored image into the clip area, centred on each axis where it is smaller than the
// pane, then paints the remaining clip with the ground colour.
void PartVexlorPreview::draw(framework::GC& gc) {
    const framework::Rectangle clip = gc.clipBounds();
    if (clip.width() <= 0 || clip.height() <= 0) return;
    // With no image, drawBackground has already painted, so the clip is just excluded.
    if (!hasImage()) {
        gc.excludeClip(clip);
        return;
    }
    // update has not finished placing the geometry, so the wrapper is asked to redraw instead.
    if (!shared().geometryShown) {
        redrawWrapper();
        return;
    }
    ThreadPreview* w = worker();
    if (!w) return;
    framework::Rectangle drawn;
    try {
        ThreadPreview::Locked hold(*w);
        DevelopParams* snapshot = w->readSnapshot();
        toolkit::RgbImage* image = snapshot ? image_.load() : nullptr;
        if (!image) return;
        const framework::Point size = image->size();
        const int clientW = snapshot->paneRect.right - snapshot->paneRect.left;
        const int clientH = snapshot->paneRect.bottom - snapshot->paneRect.top;
        framework::Rectangle imageRect(0, 0, size.x, size.y);
        // Centring example: a 400-wide image in a 1000-wide client area spans 300 to 700. The part
        // actually drawn is the clip intersected with that span.
        if (size.x <= clientW) imageRect.left = (clientW - size.x) / 2, imageRect.right = imageRect.left + size.x;
        if (size.y <= clientH) imageRect.top = (clientH - size.y) / 2, imageRect.bottom = imageRect.top + size.y;
        drawn = framework::Rectangle(std::max(clip.left, imageRect.left), std::max(clip.top, imageRect.top),
                                     std::min(clip.right, imageRect.right), std::min(clip.bottom, imageRect.bottom));
        const framework::Point o = position();
        int sx = o.x, sy = o.y;
        // A partial preview holds only the developed region. Its origin in the zoomed image, taken
        // in the rotated frame, is removed from the scroll offset so that offsets index into the
        // region's bitmap.
        if (shared().partialView) {
            const RectI32& d = snapshot->regionRect;
            const int W = snapshot->zoomedExtent.right - snapshot->zoomedExtent.left;
            const int H = snapshot->zoomedExtent.bottom - snapshot->zoomedExtent.top;
            switch (rotation_ & 3) {
                case 0: sx = o.x - d.left, sy = o.y - d.top; break;
                case 1: sx = o.x + d.bottom - H, sy = o.y - d.left; break;
                case 2: sx = o.x + d.right - W, sy = o.y + d.bottom - H; break;
                default: sx = o.x - d.top, sy = o.y + d.right - W; break;
            }
        }
        if (drawn.width() > 0 && drawn.height() > 0) {
            // Source equals destination shifted by the scroll offset, less the centring offset.
            const framework::Rectangle source(drawn.left + sx - imageRect.left, drawn.top + sy - imageRect.top,
                                              drawn.right + sx - imageRect.left, drawn.bottom + sy - imageRect.top);
            image->drawRect(source, gc, framework::Point(drawn.left, drawn.top));
        } else {
            drawn = framework::Rectangle();
        }
    } catch (...) {
        image_.store(nullptr);
        return;
    }
    // The ground around the image.
    framework::GC::SaveScope saved(gc);
    try {
        if (drawn.width() > 0) gc.excludeClip(drawn);
        gc.setBackground(framework::Colour(kGround));
        gc.eraseRect(clip);
    } catch (...) {
    }
}

// During a non-final layout the pane is only repainted. On the final pass the zoom is recomputed
// and an update is requested.
void PartVexlorPreview::layout(const framework::Rectangle& rect, int final) {
    toolkit::ScrollPane::layout(rect, final);
    if (!final) {
        invalidateRect(rect);
        return;
    }
    refreshFit();
    const int larger = std::max(fullRect_.width(), fullRect_.height());
    // Pane width over the image's longer side. Example: width 1000 and a 4000x3000 image give
    // 0.25. It is used only when the binding reports the reduced size for this zoom and pane.
    const double ratio = larger > 0 ? static_cast<double>(layoutRect_.width()) / larger : 0.0;
    RawDevelopContext* binding = RawDevelopContext::instance();
    const double candidate = binding && binding->usesReducedSize(zoom_, toRect(layoutRect_)) ? ratio : zoom_;
    if (hasImage()) zoom_ = candidate;
    // This also runs when there is no image, so any zoom at or below the fit scale falls back to
    // the fitting view.
    if (zoom_ <= fitZoom_) zoom_ = 0.0;
    requestZoomUpdate();
}

// Changes the rotation and moves the centre into the new frame. It sends no update itself;
// rotateBy does that. The new rotation is stored in the parameter entry.
void PartVexlorPreview::setRotation(int code) {
    if (converting()) return;
    const int next = code & 3;
    if (next == rotation_) return;
    ThreadPreview* w = worker();
    DevelopParams* snapshot = w ? w->readSnapshot() : nullptr;
    Shared& s = shared();
    if (snapshot) {
        const int W = snapshot->zoomedExtent.right - snapshot->zoomedExtent.left;
        const int H = snapshot->zoomedExtent.bottom - snapshot->zoomedExtent.top;
        const bool odd = (next & 1) != 0;
        if (zoom_ == 0.0) {
            s.centreX = s.centreY = 0.5f;
        } else if (s.partialView) {
            const framework::Point page = pageSize();
            if (!odd) {
                if (page.x > W) s.centreX = 0.5f;
                if (page.y > H) s.centreY = 0.5f;
            } else {
                if (page.x > H) s.centreX = 0.5f;
                if (page.y > W) s.centreY = 0.5f;
            }
        } else {
            // In a full view the centre is rebuilt from the middle of the pane plus the scroll
            // position. Example: odd, pane 800x600, extent 2000x1500, position (100,200): a = 400,
            // c = 600, giving centre 0.2, 0.4.
            const framework::Rectangle b = bounds();
            const int bw = b.width(), bh = b.height();
            const framework::Point o = position();
            int a, c;
            if (odd) {
                a = bh < H ? (bh >> 1) + o.x : W >> 1;
                c = bw < W ? (bw >> 1) + o.y : H >> 1;
            } else {
                a = bw < W ? (bw >> 1) + o.y : W >> 1;
                c = bh < H ? (bh >> 1) + o.x : H >> 1;
            }
            s.centreX = bw < W && W ? static_cast<float>(a) / static_cast<float>(W) : 0.5f;
            s.centreY = bh < H && H ? static_cast<float>(c) / static_cast<float>(H) : 0.5f;
        }
    }
    rotation_ = next;
    if (converter::ViewVexlorPreview* view = previewView()) view->updateButtons(3);
    storeRotation();
}

// The rotation is masked, so turning back from 0 by -1 gives 3. An update is requested only if the
// rotation really changed.
void PartVexlorPreview::rotateBy(int delta) {
    if (converting()) return;
    const int before = rotation_;
    setRotation(rotation_ + delta);
    if (rotation_ != before) requestZoomUpdate();
}

// Remembers the rotation under the library's name. It is skipped when there is no parameter or the
// name is empty.
void PartVexlorPreview::storeRotation() {
    Parameter* parameter = currentParameter();
    const char* library = RawDevelopContext::libraryName();
    if (!parameter || !library || !*library) return;
    try {
        parameter->addEntry(library)->rotation = static_cast<std::uint16_t>(rotation_);
    } catch (int) {
        // Without memory for the entry the rotation is not remembered.
    }
}

// A new file starts in partial view at the fitting zoom. Its rotation is the one remembered for
// the library entry, when such an entry exists.
void PartVexlorPreview::resetForNewFile() {
    shared().partialView = 1;
    zoom_ = 0.0;
    rotation_ = 0;
    Parameter* parameter = currentParameter();
    const char* library = RawDevelopContext::libraryName();
    if (parameter && library)
        if (ParameterEntry* entry = parameter->findEntryByName(library)) rotation_ = entry->rotation & 3;
}

// Unlike resetForNewFile, this leaves the partial-view flag and any remembered rotation alone.
void PartVexlorPreview::resetView() {
    Shared& s = shared();
    s.visibleMargins = RectI32{0, 0, 0, 0};
    s.centreX = s.centreY = 0.5f;
    zoom_ = 0.0;
    rotation_ = 0;
}

// Works out the view origin and visible margins for a scroll to requested. It also marks
// redevelopment when a partial view scrolls past what was developed.
void PartVexlorPreview::keepVisibleArea(framework::Point requested, DevelopParams* snapshot) {
    Shared& s = shared();
    // A new zoom or rotation starts a new developed area, so movement is measured from this
    // request and the redevelop bits are cleared.
    if (snapshot->zoom != s.lastZoom || snapshot->rotation != s.lastRotation) {
        s.lastZoom = snapshot->zoom;
        s.lastRotation = snapshot->rotation;
        developedOrigin_ = requested;
        s.redevelopState = 0;
    }
    const framework::Point r = range();
    const int nx = requested.x, ny = requested.y;
    int a = nx, b = ny;
    // The scroll position is turned back into the unrotated frame using the range. Example,
    // rotation 2: a = range.y - y and b = range.x - x.
    switch (snapshot->rotation & 3) {
        case 1: a = r.y - ny, b = nx; break;
        case 2: a = r.y - ny, b = r.x - nx; break;
        case 3: a = ny, b = r.x - nx; break;
        default: break;
    }
    // Without a zoom to divide by the view's origin stays.
    if (snapshot->zoom > 0.0) {
        viewOrigin_ = framework::Point(std::clamp(static_cast<int>(a / snapshot->zoom), 0, std::max(fullRect_.width(), 0)),
                                       std::clamp(static_cast<int>(b / snapshot->zoom), 0, std::max(fullRect_.height(), 0)));
    }
    RectI32 margins{0, 0, 0, 0};
    // In a full view the margins stay zero.
    if (s.partialView) {
        // Margins move with the distance scrolled since the developed origin, in the rotated
        // direction. Example, rotation 0: margins 50 on each side and dx = 80 give left 130, right
        // -30, so the view has left the developed area and bit 1 is set.
        const int dx = nx - developedOrigin_.x, dy = ny - developedOrigin_.y;
        const RectI32 m{snapshot->visibleMargins[0], snapshot->visibleMargins[1], snapshot->visibleMargins[2],
                        snapshot->visibleMargins[3]};
        switch (snapshot->rotation & 3) {
            case 0: margins = RectI32{m.left + dx, m.top + dy, m.right - dx, m.bottom - dy}; break;
            case 1: margins = RectI32{m.left + dy, m.top - dx, m.right - dy, m.bottom + dx}; break;
            case 2: margins = RectI32{m.left - dx, m.top - dy, m.right + dx, m.bottom + dy}; break;
            default: margins = RectI32{m.left + dy, m.top + dx, m.right - dy, m.bottom - dx}; break;
        }
        const bool odd = (snapshot->rotation & 1) != 0;
        const int moveX = odd ? dy : dx, moveY = odd ? dx : dy;
        const bool inside = (moveX == 0 || (margins.left >= 0 && margins.right >= 0)) &&
                            (moveY == 0 || (margins.top >= 0 && margins.bottom >= 0));
        if (!inside || forceNext_) s.redevelopState |= 1;
        else s.redevelopState &= ~1;
    }
    s.visibleMargins = margins;
    snapshot->visibleMargins[0] = margins.left;
    snapshot->visibleMargins[1] = margins.top;
    snapshot->visibleMargins[2] = margins.right;
    snapshot->visibleMargins[3] = margins.bottom;
}

// Scrolls the pane to requested. A final scroll also recomputes the centre and, if needed, asks
// the worker to redevelop.
void PartVexlorPreview::scrollTo(framework::Point requested, int final, int force) {
    const framework::Point r = range();
    framework::Point target = requested;
    // A negative range leaves that axis unclamped.
    if (r.x >= 0) target.x = std::clamp(target.x, 0, r.x);
    if (r.y >= 0) target.y = std::clamp(target.y, 0, r.y);
    ThreadPreview* w = worker();
    DevelopParams* snapshot = w ? w->readSnapshot() : nullptr;
    const framework::Point old = position();
    if (target.x != old.x || target.y != old.y) {
        if (snapshot) {
            // force reaches keepVisibleArea through forceNext_ only for this call. The margins are
            // worked out from the unclamped request.
            forceNext_ = force != 0;
            keepVisibleArea(requested, snapshot);
            forceNext_ = false;
        }
        setPosition(target);
        if (framework::Container* c = container()) {
            const framework::Point page = pageSize();
            // The container moves the existing pixels by the scroll delta, and the scroll bars are
            // told about the new position.
            c->scroll(framework::Rectangle(0, 0, page.x, page.y), framework::Point(old.x - target.x, old.y - target.y));
            c->passAspect(framework::VisualComponent::hrzScroller);
            c->passAspect(framework::VisualComponent::verScroller);
            invalidateRect(bounds());
        }
    }
    // Non-final scrolls, such as thumb dragging, stop here.
    if (!final) return;
    Shared& s = shared();
    const framework::Point o = position();
    // Returning to the last final origin means nothing new is visible, so bit 1 is cleared.
    if (lastFinalOrigin_.x == o.x && lastFinalOrigin_.y == o.y) {
        s.redevelopState &= ~1;
        return;
    }
    lastFinalOrigin_ = o;
    if (!snapshot) return;
    float cx = 0.5f, cy = 0.5f;
    if (zoom_ != 0.0) {
        const int W = snapshot->zoomedExtent.right - snapshot->zoomedExtent.left;
        const int H = snapshot->zoomedExtent.bottom - snapshot->zoomedExtent.top;
        const framework::Rectangle b = bounds();
        const framework::Point page = pageSize();
        const int vw = s.partialView ? page.x : b.width();
        const int vh = s.partialView ? page.y : b.height();
        const bool odd = (rotation_ & 1) != 0;
        const int dw = odd ? H : W, dh = odd ? W : H;
        // The middle of the viewport as a fraction of the rotated extent, turned back into the
        // unrotated frame. It is clamped so that half the visible fraction stays inside [0,1].
        // Example, rotation 0: dw 2000, vw 800, x 600 gives 0.5, within [0.2, 0.8].
        int a = (vw >> 1) + o.x, bb = (vh >> 1) + o.y;
        if (s.partialView) {
            if (dw <= 0) a = W >> 1;
            if (dh <= 0) bb = H >> 1;
        }
        const float ax = dw > 0 ? static_cast<float>(a) / dw : 0.5f, sw = dw > 0 ? static_cast<float>(vw) / dw : 0.0f;
        const float by = dh > 0 ? static_cast<float>(bb) / dh : 0.5f, sh = dh > 0 ? static_cast<float>(vh) / dh : 0.0f;
        float fx = 0.0f, fy = 0.0f;
        switch (rotation_ & 3) {
            case 0: cx = ax, fx = sw, cy = by, fy = sh; break;
            case 1: cx = by, fx = sh, cy = dw > 0 ? 1.0f - ax : 0.5f, fy = sw; break;
            case 2: cx = dw > 0 ? 1.0f - ax : 0.5f, fx = sw, cy = dh > 0 ? 1.0f - by : 0.5f, fy = sh; break;
            default: cx = dh > 0 ? 1.0f - by : 0.5f, fx = sh, cy = ax, fy = sw; break;
        }
        cx = std::max(std::min(cx, 1.0f - fx / 2.0f), fx / 2.0f);
        cy = std::max(std::min(cy, 1.0f - fy / 2.0f), fy / 2.0f);
    }
    s.centreX = cx;
    s.centreY = cy;
    // Only when a redevelop bit is set is a plane redevelopment requested. State 2 then records
    // that the request has been sent.
    if (s.redevelopState == 0) return;
    snapshot->redevelopPlanes = 1;
    requestUpdate(snapshot, false);
    s.redevelopState = 2;
}

// Answers this pane for its own key and defers every other key to the scroll pane.
void* PartVexlorPreview::lookup(const framework::Key& key) {
    if (key == self) return this;
    return toolkit::ScrollPane::lookup(key);
}

// The nothrow allocation may return null.
toolkit::ScrollPane::HrzScroller* PartVexlorPreview::createHrzScroller() {
    return new (std::nothrow) PreviewHrzScroller(*this);
}

toolkit::ScrollPane::VerScroller* PartVexlorPreview::createVerScroller() {
    return new (std::nothrow) PreviewVerScroller(*this);
}

// Setting a value directly is a non-final, unforced scroll. A thumb position is final.
void PreviewHrzScroller::setValue(int value) { preview_.scrollTo(framework::Point(value, preview_.position().y), 0, 0); }
void PreviewHrzScroller::thumbPosition(int position) {
    preview_.scrollTo(framework::Point(position, preview_.position().y), 1, 0);
}
// A line step moves by a whole page and is clamped only at zero. Line and page steps are final and
// forced.
void PreviewHrzScroller::lineBy(int count) {
    const int next = std::max(value() + count * preview_.pageSize().x, 0);
    preview_.scrollTo(framework::Point(next, preview_.position().y), 1, 1);
}
// A page step is clamped to the scroller's maximum as well.
void PreviewHrzScroller::pageBy(int count) {
    const int next = std::clamp(value() + count * preview_.pageSize().x, 0, std::max(maximum(), 0));
    preview_.scrollTo(framework::Point(next, preview_.position().y), 1, 1);
}

void PreviewVerScroller::setValue(int value) { preview_.scrollTo(framework::Point(preview_.position().x, value), 0, 0); }
void PreviewVerScroller::thumbPosition(int position) {
    preview_.scrollTo(framework::Point(preview_.position().x, position), 1, 0);
}
// Same rules as the horizontal scroller, on the y axis.
void PreviewVerScroller::lineBy(int count) {
    const int next = std::max(value() + count * preview_.pageSize().y, 0);
    preview_.scrollTo(framework::Point(preview_.position().x, next), 1, 1);
}
void PreviewVerScroller::pageBy(int count) {
    const int next = std::clamp(value() + count * preview_.pageSize().y, 0, std::max(maximum(), 0));
    preview_.scrollTo(framework::Point(preview_.position().x, next), 1, 1);
}

// ---- pointer tools ----

PixelReadoutTask* PartVexlorPreview::readoutTask() const { return readoutTask_.get(); }

// The tool change runs later through handOff_. The weak pointer makes the callback do nothing if
// alive_ has gone by then. tool_ changes only when the callback runs.
void PartVexlorPreview::setTool(int code) {
    std::weak_ptr<int> alive = alive_;
    handOff_.hand([this, alive, code] {
        if (alive.expired()) return;
        int cursorId = 0;
        int status = 0;
        // Hand tools get the hand cursor. The picker cursor is used only while the worker's gray
        // picker is active, and other tools clear the cursor and show the arrow. Status 0 is set
        // whenever the gray picker is inactive.
        if (code == kToolHand || code == kToolHandPressed) {
            cursorId = kHandCursor;
        } else if (ThreadPreview* w = worker(); w && w->isGrayPickerActive()) {
            if (code == kToolGrayPicker) {
                status = kPickGrayPoint;
                cursorId = w->hasGrayPoint() ? kPickerPointCursor : kPickerCursor;
            } else {
                status = kPushConvert;
            }
        }
        if (ModelVexlor* model = ModelVexlor::current()) model->setStatusText(status);
        tool_ = code;
        framework::Controller* c = controller();
        if (!cursorId) {
            if (c) c->setCursor(nullptr);
            framework::setArrowCursor();
            return;
        }
        framework::Ref<framework::Cursor> cursor(framework::loadCursor(MAKEINTRESOURCEA(cursorId)));
        if (!cursor || !c) return;  // a missing cursor leaves the one set before
        c->setCursor(cursor.get());
        cursor->show();
    });
}

namespace {

// A pointer position on the canvas mapped to an image of size (w, h) under
// `rotation`, each product truncated before it is subtracted.
framework::Point mapToImage(int rotation, int x, int y, int canvasW, int canvasH, int w, int h) {
    // Example: rotation 2, w 1000, canvas width 2000, x 500 gives fx 250, so the result's x is
    // 750.
    const int fx = static_cast<int>(static_cast<double>(w) * x / canvasW);
    const int fy = static_cast<int>(static_cast<double>(h) * y / canvasH);
    // In odd rotations the canvas row gives the image column, so it is scaled by h.
    const int hx = static_cast<int>(static_cast<double>(h) * y / canvasH);  // rotated: height by row
    switch (rotation & 3) {
        case 1: return framework::Point(hx, h - fx);
        case 2: return framework::Point(w - fx, h - fy);
        case 3: return framework::Point(w - hx, fx);
        default: return framework::Point(fx, fy);
    }
}

int widthOf(const RectI32& r) { return r.right - r.left; }
int heightOf(const RectI32& r) { return r.bottom - r.top; }

}  // namespace

// A pointer turned into canvas coordinates, together with the sizes and the analysis image that
// toCanvas saw.
struct PartVexlorPreview::CanvasPoint {
    int x, y;            // on the canvas
    int canvasW, canvasH;
    toolkit::RgbImage* analysis;
    framework::Point display;  // the display image's size
};

// Fails for no snapshot, the fitting zoom, a missing image or any zero size, so callers never
// divide by zero.
bool PartVexlorPreview::toCanvas(framework::Point point, DevelopParams* snapshot, CanvasPoint* out) {
    if (!snapshot || zoom_ == 0.0) return false;
    auto* display = framework::lookupAs<toolkit::RgbImage>(snapshot->displayImage.get(), toolkit::RgbImage::self);
    auto* analysis = framework::lookupAs<toolkit::RgbImage>(snapshot->analysisImage.get(), toolkit::RgbImage::self);
    if (!display || !analysis) return false;
    out->display = display->size();
    out->canvasW = widthOf(snapshot->zoomedExtent);
    out->canvasH = heightOf(snapshot->zoomedExtent);
    // Nothing to divide by: no readout, no pick.
    if (out->canvasW <= 0 || out->canvasH <= 0 || out->display.x <= 0 || out->display.y <= 0) return false;
    const framework::Rectangle b = bounds();
    const framework::Point r = range(), o = position();
    // When an axis cannot scroll, the image was centred by draw. The offset (display - pane)/2 is
    // negative and undoes that centring. Example: display 600, pane 1000 gives -200, so pointer
    // 500 becomes 300.
    const int offX = r.x > 0 ? o.x : (out->display.x - b.width()) / 2;
    const int offY = r.y > 0 ? o.y : (out->display.y - b.height()) / 2;
    out->x = point.x + offX;
    out->y = point.y + offY;
    out->analysis = analysis;
    return true;
}

// Reports the pixel under the pointer through a readout task. It is skipped while the worker is
// busy.
void PartVexlorPreview::trackImagePoint(framework::Point point) {
    ThreadPreview* w = worker();
    if (!w || w->isBusy(0)) return;
    DevelopParams* snapshot = w->readSnapshot();
    CanvasPoint c{};
    if (!toCanvas(point, snapshot, &c)) return;
    const bool partial = shared().partialView != 0;
    const RectI32& sizeRect = partial ? snapshot->imageRect : snapshot->previewRect;
    const int sw = widthOf(sizeRect), sh = heightOf(sizeRect);
    if (sw <= 0 || sh <= 0) return;
    RawDevelopContext* binding = RawDevelopContext::instance();
    const OutputSize out = binding ? binding->outputSizeAt(snapshot->outputSizeIndex) : OutputSize{0, 0};
    const int rotation = snapshot->rotation & 3;
    // The readout coordinates are given in output-size pixels. The pixel lookup uses the preview
    // or image rectangle instead.
    const framework::Point output = mapToImage(rotation, c.x, c.y, c.canvasW, c.canvasH, out.width, out.height);
    framework::Point p = mapToImage(rotation, c.x, c.y, c.canvasW, c.canvasH, sw, sh);
    // Outside the image the controller gets a mouse exit and no readout is started.
    shared().pointerOverImage = p.x >= 0 && p.x < sw && p.y >= 0 && p.y < sh ? 1 : 0;
    if (!shared().pointerOverImage) {
        if (PreviewController* controller = previewController()) controller->mouseExit(point);
        return;
    }
    int rgb[3] = {-1, -1, -1};
    {
        // The worker replaces its images under its lock: the pixel is read
        // only while the image is still the snapshot's.
        ThreadPreview::Locked hold(*w);
        DevelopParams* now = w->readSnapshot();
        toolkit::RgbImage* analysis =
            now ? framework::lookupAs<toolkit::RgbImage>(now->analysisImage.get(), toolkit::RgbImage::self) : nullptr;
        // Reads the pixel only if the analysis image is still the one toCanvas saw. Otherwise rgb
        // stays -1.
        if (analysis && analysis == c.analysis) {
            const framework::Point a = analysis->size();
            if (partial) {
                const RectI32& area = now->regionRect;
                // Partial view: the coordinate is scaled by zoom, moved to the region's origin and
                // scaled from display to analysis size. The 64-bit product keeps the multiply from
                // overflowing.
                p.x = static_cast<int>((static_cast<std::int64_t>(static_cast<int>(p.x * zoom_)) - area.left) * a.x /
                                       c.display.x);
                p.y = static_cast<int>((static_cast<std::int64_t>(static_cast<int>(p.y * zoom_)) - area.top) * a.y /
                                       c.display.y);
            }
            if (p.x >= 0 && p.x < a.x && p.y >= 0 && p.y < a.y) {
                const std::uint8_t* px = analysis->row(p.y) + 3 * p.x;
                rgb[0] = px[0], rgb[1] = px[1], rgb[2] = px[2];
            }
        }
    }
    auto* task = new (std::nothrow) PixelReadoutTask(output.x, output.y, rgb[0], rgb[1], rgb[2]);
    if (!task) throw -1;
    framework::Ref<PixelReadoutTask> fresh(task);
    // The earlier readout task is taken off the scheduler before the new one starts.
    if (readoutTask_) framework::Task::Scheduler::current()->remove(readoutTask_.get());
    readoutTask_ = fresh;
    task->start();
}

// Records a gray point in full-image pixels in the snapshot and asks for an update. It acts only
// with the gray picker tool and custom settings.
void PartVexlorPreview::pickGrayPoint(framework::Point point) {
    if (tool_ != kToolGrayPicker) return;
    ThreadPreview* w = worker();
    DevelopParams* snapshot = w ? w->readSnapshot() : nullptr;
    if (!snapshot || !snapshot->customSettings) return;
    CanvasPoint c{};
    if (!toCanvas(point, snapshot, &c)) return;
    const int rotation = snapshot->rotation & 3;
    const int fW = widthOf(snapshot->imageRect), fH = heightOf(snapshot->imageRect);
    framework::Point g;
    if (shared().partialView) {
        if (fW <= 0 || fH <= 0) return;
        g = mapToImage(rotation, c.x, c.y, c.canvasW, c.canvasH, fW, fH);  // no range check
    } else {
        const int dW = widthOf(snapshot->previewRect), dH = heightOf(snapshot->previewRect);
        if (dW <= 0 || dH <= 0 || fW <= 0 || fH <= 0) return;
        const framework::Point p = mapToImage(rotation, c.x, c.y, c.canvasW, c.canvasH, dW, dH);
        // The scaled view origin is removed before the bounds check, so clicks off the developed
        // preview are ignored.
        const int ix = p.x - static_cast<int>(static_cast<double>(viewOrigin_.x) * dW / fW);
        const int iy = p.y - static_cast<int>(static_cast<double>(viewOrigin_.y) * dH / fH);
        if (ix < 0 || ix >= dW || iy < 0 || iy >= dH) return;
        // Both with the height ratio, in full-image pixels.
        const double across = zoom_ * dH;
        g = framework::Point(static_cast<int>(static_cast<double>(p.x) * c.canvasH / across),
                             static_cast<int>(static_cast<double>(p.y) * c.canvasH / across));
    }
    snapshot->pickX = g.x;
    snapshot->pickY = g.y;
    snapshot->grayPointSet = 1;
    snapshot->pickRequest = 1;
    ModelVexlor* model = ModelVexlor::current();
    // The white part resets its point against this snapshot before the update is sent.
    if (converter::PartVexlorWhite* white = model ? model->whitePart() : nullptr) white->resetPoint(true, snapshot);
    requestUpdate(snapshot, false);
}

}  // namespace converter::views
