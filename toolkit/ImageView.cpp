/*
 * Implements the scrolling image view. It maps between view and image pixels through a zoom factor
 * in twelfths, keeps the scroll origin inside limits derived from the displayed extent and the
 * visible size, and draws the image resampled in bands, with the model's clip rectangle shown as a
 * dashed marquee with handles. Model changes arrive through update and changed, which recompute
 * the extent, marquee and window title; a new extent relays out, repaints and refits the hosting
 * window. Moves of the origin blit the old pixels and redraw the exposed strips, except inside a
 * Suppress scope. The tools are made on first need and held by the view.
 */
#include "ImageView.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <new>

#include "ContainerWindow.h"
#include "Desktop.h"
#include "Failure.h"
#include "ImageModel.h"
#include "ImageTools.h"
#include "RectangleList.h"
#include "RgbResampler.h"
#include "StatusBar.h"

namespace toolkit {

using framework::Container;
using framework::ContainerWindow;
using framework::Controller;
using framework::GC;
using framework::Key;
using framework::Point;
using framework::Rectangle;
using framework::Ref;

namespace {

constexpr char kSelf[] = "ImageView::self";

// Zoom factors in twelfths: 25%, 33.3%, 50%, 66.7%, 100%, 200% ... 500%.
constexpr int kTwelfths[ImageView::kZoomSteps] = {3, 4, 6, 8, 12, 24, 36, 48, 60};

// The room the handles take around the marquee.
constexpr int kHandleRoom = 4;
// How far the window stays from the screen's edges.
constexpr int kScreenInset = 4;

// Any index maps to a table entry, so zoomTwelfths never reads outside kTwelfths.
int clampIndex(int index) { return std::max(0, std::min(index, ImageView::kZoomSteps - 1)); }

// n / d to the nearest integer, halves away from zero (d > 0).
int divideRounded(long long n, int d) {
    const long long half = d / 2;
    // Relies on division truncating toward zero: n = 7, d = 2 gives 8/2 = 4, and n = -7 gives -8/2
    // = -4.
    return static_cast<int>((n + (n > 0 ? half : n < 0 ? -half : 0)) / d);
}

// ceil(n / d) for n >= 0, d > 0.
int divideUp(long long n, int d) { return static_cast<int>((n + d - 1) / d); }

bool isEmpty(const Rectangle& r) { return r.width() <= 0 || r.height() <= 0; }

Rectangle grown(const Rectangle& r, int by) { return Rectangle(r.left - by, r.top - by, r.right + by, r.bottom + by); }

// `frame` moved inside `screen` (its top-left edge winning) and cut to it.
Rectangle keptOnScreen(Rectangle frame, const Rectangle& screen) {
    // Right and bottom overflow is moved first and left and top second, so a frame larger than the
    // screen ends up aligned to the screen's top-left corner and then cut; for example frame
    // 0..1200 on screen 4..1020 becomes -180..1020, then 4..1204, then 4..1020.
    Point shift;
    if (frame.right > screen.right) shift.x = screen.right - frame.right;
    if (frame.bottom > screen.bottom) shift.y = screen.bottom - frame.bottom;
    frame.translateBy(shift);
    shift = Point();
    if (frame.left < screen.left) shift.x = screen.left - frame.left;
    if (frame.top < screen.top) shift.y = screen.top - frame.top;
    frame.translateBy(shift);
    frame.right = std::min(frame.right, screen.right);
    frame.bottom = std::min(frame.bottom, screen.bottom);
    return frame;
}

ContainerWindow* hostingWindow(Container* container) {
    // Without a container there is no window, and the result is null.
    return container ? framework::lookupAs<ContainerWindow>(container->window(), ContainerWindow::self) : nullptr;
}

}  // namespace

// Lets other code find the view through lookup.
const Key ImageView::self(kSelf);

// While the view changes zoom or image it repaints all of itself: moves of
// the origin meanwhile blit nothing.
class ImageView::Suppress {
public:
    // A counter rather than a flag, so nested scopes (zoomBy's scope around recomputeExtent's)
    // stay suppressed until the outermost one ends.
    explicit Suppress(ImageView& view) : view_(view) { ++view_.suppressed_; }
    ~Suppress() { --view_.suppressed_; }
    Suppress(const Suppress&) = delete;
    Suppress& operator=(const Suppress&) = delete;

private:
    ImageView& view_;
};

// A scroll bar's view of one axis: lines of 10 pixels, pages of what is
// visible, held only by the view's own origin rules.
class ImageView::AxisAdaptor : public framework::ScrollView::AxisScroller {
public:
    AxisAdaptor(ImageView& view, bool horizontal) : AxisScroller(view, horizontal) {}
    void lineBy(int count) override { setValue(value() + 10 * count); }
    // A page is the step that layoutIn sets to the visible size.
    void pageBy(int count) override { setValue(value() + count * step()); }
};

ImageView::ImageView() = default;
ImageView::~ImageView() = default;

int ImageView::zoomTwelfths(int index) { return kTwelfths[clampIndex(index)]; }

ImageModel* ImageView::imageModel() const {
    auto* object = dynamic_cast<framework::Object*>(model());
    return framework::lookupAs<ImageModel>(object, ImageModel::self);
}

RgbImage* ImageView::image() const {
    auto* object = dynamic_cast<framework::Object*>(model());
    auto* holder = framework::lookupAs<ImageModel::ImageHolder>(object, ImageModel::imageHolder);
    return holder ? holder->image() : nullptr;
}

// Indexes outside 0..3 give null.
Controller* ImageView::tool(int index) const { return index >= 0 && index < 4 ? tools_[index].get() : nullptr; }

void* ImageView::lookup(const Key& key) {
    if (key == self) return this;
    return ScrollView::lookup(key);
}

// --- coordinates ----------------------------------------------------------

Point ImageView::toView(Point p) const {
    // Gives content coordinates, without the origin; at 50% (6/12) image x 7 gives 42/12 = 3.5,
    // rounded to 4.
    const int z = zoomTwelfths(zoomIndex_);
    return Point(divideRounded(static_cast<long long>(p.x) * z, 12), divideRounded(static_cast<long long>(p.y) * z, 12));
}

Point ImageView::toImage(Point v) const {
    const int z = zoomTwelfths(zoomIndex_);
    const Point o = origin();
    // The origin is added before scaling; at 200% (24/12), v.x 10 with origin x 30 gives 40*12/24
    // = 20.
    return Point(divideRounded((static_cast<long long>(v.x) + o.x) * 12, z),
                 divideRounded((static_cast<long long>(v.y) + o.y) * 12, z));
}

// fromRange 0 marks the move as not coming from a scroll bar.
void ImageView::setOriginClamped(Point p) { setOrigin(originLimits_.clampPoint(p), 0); }

void ImageView::setOrigin(Point origin, int fromRange) {
    const Point before = this->origin();
    // The base may adjust the origin, so the blit uses the change that really happened.
    ScrollView::setOrigin(origin, fromRange);
    const Point delta = this->origin() - before;
    if (delta != Point()) scrollBy(delta);
}

// --- zoom, extent and layout -----------------------------------------------

void ImageView::setZoomIndex(int index) {
    index = clampIndex(index);
    if (index == zoomIndex_) return;
    zoomIndex_ = index;
    // The extent is recomputed before the marquee, because both depend on the new zoom.
    recomputeExtent();
    recomputeMarquee();
    updateTitle();
}

void ImageView::zoomBy(int step, Point at) {
    const int index = clampIndex(zoomIndex_ + step);
    if (index == zoomIndex_) return;
    // Taken before the index changes, since toImage uses the current zoom.
    const Point kept = toImage(at);
    // Everything is invalidated by recomputeExtent, so blitting during the origin moves below
    // would be wasted.
    Suppress suppress(*this);
    zoomIndex_ = index;
    recomputeExtent();
    const Rectangle b = bounds();
    const Point centre(b.left + (b.right - b.left) / 2, b.top + (b.bottom - b.top) / 2);
    // The kept point lands at the bounds' centre; going from 100% to 200% with kept (50,40) and
    // bounds (0,0,300,200) gives origin (100,80) - (150,100) = (-50,-20), then clamped.
    setOriginClamped(toView(kept) - centre);
    recomputeMarquee();
    updateTitle();
}

void ImageView::recomputeExtent() {
    RgbImage* shown = image();
    if (shown) {
        const int z = zoomTwelfths(zoomIndex_);
        // Rounded up so that partial pixels count: 101 pixels at 25% (3/12) give 303/12 = 25.25,
        // so 26.
        displayExtent_ = Point(divideUp(static_cast<long long>(shown->size().x) * z, 12),
                               divideUp(static_cast<long long>(shown->size().y) * z, 12));
    } else {
        displayExtent_ = Point();
    }
    {
        Suppress suppress(*this);
        setOriginClamped(Point());
        const Rectangle b = bounds();
        layoutIn(b);
        invalidateRect(b);
    }
    // Refits the window only when the displayed extent and the visible size differ and a window
    // exists.
    if (range() != Point() && container() && container()->window()) fitWindow();
}

void ImageView::layout(const Rectangle& rect, int final) {
    layoutIn(rect);
    ScrollView::layout(rect, final);
}

void ImageView::layoutIn(const Rectangle& rect) {
    const Point visible(rect.width(), rect.height());
    setStep(visible);
    // The range is negative on an axis where the image is smaller than the visible area.
    const Point r = image() ? displayExtent_ - visible : Point();
    setRange(r);
    auto limits = [](int range, int& low, int& high) {
        // The right and bottom limits lie one past the allowed origin, so for a range of 0 or
        // below the only origin is range/2, which centres the image; for example 100 pixels shown
        // in 300 give origin -100.
        low = range > 0 ? 0 : range / 2;
        high = range > 0 ? range + 1 : range / 2 + 1;
    };
    limits(r.x, originLimits_.left, originLimits_.right);
    limits(r.y, originLimits_.top, originLimits_.bottom);
    // The current origin is clamped again into the new limits.
    setOriginClamped(origin());
    invalidateRect(bounds());
}

void ImageView::fitWindow() {
    ContainerWindow* window = hostingWindow(container());
    framework::WindowPeer* peer = window ? window->peer() : nullptr;
    if (!peer) return;
    const Rectangle frame = peer->frameRect();
    Point client;
    window->extent(client);
    // The frame's border (frame size minus client size) is added to the window's preferred size.
    const Point wanted = Point(frame.width(), frame.height()) - client + window->preferredSize();
    framework::Desktop* desktop = framework::Desktop::current();
    Point screen;
    if (desktop) desktop->extent(screen);
    // Keeps the window kScreenInset pixels from each screen edge.
    const Rectangle inside(kScreenInset, kScreenInset, screen.x - kScreenInset, screen.y - kScreenInset);
    peer->setFrameRect(keptOnScreen(frame.origin().rectangleWithExtent(wanted), inside), 1);
}

void ImageView::fitToScreen() {
    ContainerWindow* window = hostingWindow(container());
    if (!window || !window->peer() || window->preferredSize() == Point()) return;
    const Rectangle frame = window->peer()->frameRect();
    Point client;
    window->extent(client);
    const Point border = Point(frame.width(), frame.height()) - client;
    Point screen;
    if (framework::Desktop* desktop = framework::Desktop::current()) desktop->extent(screen);
    // Tries zooms from the largest down and stops at the first whose window fits; if none fits,
    // the loop ends at index 0.
    for (int index = kZoomSteps - 1; index >= 0; --index) {
        setZoomIndex(index);
        const Point needed = window->preferredSize() + border;
        if (needed.x <= screen.x - 2 * kScreenInset && needed.y <= screen.y - 2 * kScreenInset) break;
    }
    fitWindow();
}

Point ImageView::preferredSize() { return displayExtent_; }

int ImageView::canClose() {
    ImageModel* m = imageModel();
    // Without a model the view always allows closing.
    return m ? m->canClose() : 1;
}

// --- the model's aspects ----------------------------------------------------

void ImageView::update() {
    invalidateRect(bounds());
    recomputeExtent();
    recomputeMarquee();
    updateTitle();
}

void ImageView::changed(const Key& aspect) {
    // Each aspect recomputes only what depends on it; other aspects go to the base.
    if (aspect == ImageModel::imageHolder)
        recomputeExtent();
    else if (aspect == ImageModel::clipRect)
        recomputeMarquee();
    else if (aspect == ImageModel::title)
        updateTitle();
    else
        ComponentDependent::changed(aspect);
}

void ImageView::recomputeMarquee() {
    const Rectangle old = marqueeRect_;
    auto* object = dynamic_cast<framework::Object*>(model());
    auto* clip = framework::lookupAs<ImageModel::ClipRect>(object, ImageModel::clipRect);
    marqueeRect_ = Rectangle();
    if (clip) {
        const Rectangle r = clip->rect();
        // marqueeRect_ is kept in content coordinates (toView adds no origin).
        const Point a = toView(r.origin()), b = toView(r.corner());
        marqueeRect_ = Rectangle(a.x, a.y, b.x, b.y);
    }
    Rectangle changedArea;
    // Repaints the union of the old and new marquees, or just the non-empty one, grown by
    // kHandleRoom to cover the handles that reach 4 pixels past each edge.
    if (!isEmpty(old) && !isEmpty(marqueeRect_))
        changedArea = Rectangle::merge(old, marqueeRect_);
    else
        changedArea = isEmpty(old) ? marqueeRect_ : old;
    if (!isEmpty(changedArea)) invalidateRect(grown(changedArea.translated(Point() - origin()), kHandleRoom));
}

void ImageView::hideMarquee() {
    if (!isEmpty(marqueeRect_)) invalidateRect(grown(marqueeRect_.translated(Point() - origin()), kHandleRoom));
    marqueeRect_ = Rectangle();
    // The flush takes the marquee off the screen before the tracking tool draws its inverted copy.
    flush();
}

void ImageView::updateTitle() {
    ContainerWindow* window = hostingWindow(container());
    if (!window) return;
    auto* object = dynamic_cast<framework::Object*>(model());
    auto* texts = framework::lookupAs<ImageModel::Title>(object, ImageModel::title);
    const char* title = texts ? texts->title() : "";
    const int n = zoomTwelfths(zoomIndex_) * 100;
    // The 64 extra bytes hold the " - " and percentage suffix.
    const std::size_t size = std::strlen(title) + 64;
    std::unique_ptr<char[]> text(framework::throwIfNull(new (std::nothrow) char[size]));
    // Whole percentages are printed as integers: 3 twelfths gives 300/12 = 25%, while 4 twelfths
    // gives 400/12, printed as 33.3%.
    if (n % 12 == 0)
        std::snprintf(text.get(), size, "%s - %d%%", title, n / 12);
    else
        std::snprintf(text.get(), size, "%s - %4.1f%%", title, n / 12.0);
    if (window->peer()) window->peer()->setText(text.get());
    showStatus(texts ? texts->subtitle() : "");
}

void ImageView::showStatus(const char* text) {
    Container* outer = container();
    // lookup returns void*, which is cast to the status bar type this key stands for.
    if (auto* bar = outer ? static_cast<StatusBar*>(outer->lookup(StatusBar::self)) : nullptr) bar->setText(text);
}

// --- drawing ----------------------------------------------------------------

void ImageView::draw(GC& gc) {
    const Rectangle clip = gc.clipBounds();
    Rectangle drawn;
    // The image is placed at the negated origin with the displayed extent.
    if (RgbImage* shown = image()) drawn = drawImage(*shown, (Point() - origin()).rectangleWithExtent(displayExtent_), gc);
    if (isEmpty(drawn)) {
        gc.eraseRect(clip);
    } else {
        framework::RectangleList outside;
        // Only the parts of the clip the image did not cover are erased, so image pixels are not
        // erased and redrawn.
        Rectangle::difference(clip, drawn, &outside);
        for (int i = 0; i < outside.count(); ++i) gc.eraseRect(outside.at(i));
    }
    // The marquee is drawn last so it lies over the image.
    if (!isEmpty(marqueeRect_)) drawMarquee(marqueeRect_, 1, gc);
}

Rectangle ImageView::drawImage(RgbImage& image, const Rectangle& shown, GC& gc) {
    const Rectangle visible = Rectangle::intersection(shown, gc.clipBounds());
    if (isEmpty(visible)) return Rectangle();
    // The visible part relative to the displayed image's top-left.
    const Rectangle part = visible.translated(Point() - shown.origin());
    const Point size(shown.width(), shown.height());
    // At the image's own size the pixels are drawn directly, without resampling.
    if (image.size() == size) {
        image.drawRect(part, gc, visible.origin());
        return visible;
    }
    const RgbResampler resampler(size, image.size(), image.raster());
    Ref<RgbImage> band;
    int rows = part.height();
    while (!band) {
        // Halving rows until an allocation works; with 400 rows and two failures, bands of 100
        // rows are used four times, and reaching 0 rows fails with kNoMemory.
        if (rows <= 0) framework::fail(framework::kNoMemory);
        try {
            band.assign(InlineRgbImage::create(Point(part.width(), rows)));
        } catch (int code) {
            // Only memory failures are retried; other codes propagate.
            if (code != framework::kNoMemory) throw;
            rows /= 2;
        }
    }
    for (int y = part.top; y < part.bottom; y += rows) {
        const int height = std::min(rows, part.bottom - y);
        // Resamples the band's rows of the displayed image, in coordinates relative to its
        // top-left, into the band's raster.
        resampler.resample(part.left, y, part.width(), height, band->raster(), 0, 0);
        band->drawRect(Rectangle(0, 0, part.width(), height), gc, shown.origin() + Point(part.left, y));
    }
    return visible;
}

void ImageView::drawMarquee(const Rectangle& rect, int handles, GC& gc) {
    static const std::uint8_t kDashes[8] = {0x33, 0x66, 0xCC, 0x99, 0x33, 0x66, 0xCC, 0x99};
    GC::SaveScope saved(gc);
    const Point o = origin();
    // The extra +8 keeps the phase in 0..7 for negative origins: a sum of -3 gives 5.
    const int phase = ((o.x + o.y) % 8 + 8) % 8;
    GC::Pattern dashes;
    for (int i = 0; i < 8; ++i) dashes.rows[i] = kDashes[(i + phase) % 8];
    // The translation puts content coordinates in the right place, since rect is given in content
    // coordinates.
    gc.translate(Point() - o);
    if (handles) {
        const int midX = rect.left + (rect.right - rect.left) / 2;
        const int midY = rect.top + (rect.bottom - rect.top) / 2;
        const Point points[8] = {{rect.left, rect.top},    {midX, rect.top},     {rect.right, rect.top},
                                 {rect.left, midY},        {rect.right, midY},   {rect.left, rect.bottom},
                                 {midX, rect.bottom},      {rect.right, rect.bottom}};
        const bool copying = gc.rasterMode() == GC::kCopy;
        for (const Point& p : points) {
            const Rectangle square(p.x - 4, p.y - 4, p.x + 4, p.y + 4);
            // Squares are erased only in copy mode; in inverting mode an erase would not be undone
            // by a second draw.
            if (copying) gc.eraseRect(square);
            gc.frameRect(square);
        }
    }
    gc.setPattern(dashes);
    gc.frameRect(rect);
}

void ImageView::trackMarquee(const Rectangle& rect, int handles) {
    if (isEmpty(rect) || !container()) return;
    Ref<GC> gc(container()->graphicsContext());
    if (!gc) return;
    // Inverting mode makes a second draw of the same rectangle restore the screen, which the
    // marquee tool's tracking relies on.
    gc->setRasterMode(GC::kNotXor);
    const Point a = toView(rect.origin()), b = toView(rect.corner());
    drawMarquee(Rectangle(a.x, a.y, b.x, b.y), handles, *gc);
}

// --- scrolling --------------------------------------------------------------

void ImageView::scrollBy(Point delta) {
    // Inside a Suppress scope the whole view is already being repainted.
    if (suppressed_ != 0 || delta == Point() || !container()) return;
    const Rectangle b = bounds();
    scrollRect(b, Point() - delta);
    // When the shift is at least the whole width or height, no strips are drawn here.
    if (std::abs(delta.x) >= b.width() || std::abs(delta.y) >= b.height()) return;
    // The exposed column is on the right when the origin moves right and on the left otherwise,
    // and likewise for rows; a zero component gives an empty strip, which is skipped.
    const Rectangle strips[2] = {
        delta.x > 0 ? Rectangle(b.right - delta.x, b.top, b.right, b.bottom)
                    : Rectangle(b.left, b.top, b.left - delta.x, b.bottom),
        delta.y > 0 ? Rectangle(b.left, b.bottom - delta.y, b.right, b.bottom)
                    : Rectangle(b.left, b.top, b.right, b.top - delta.y),
    };
    for (const Rectangle& strip : strips) {
        if (isEmpty(strip)) continue;
        Ref<GC> gc(container()->graphicsContext());
        if (!gc) return;
        GC::SaveScope saved(*gc);
        gc->intersectClip(strip);
        draw(*gc);
        // The strip was just drawn, so it is marked valid to avoid a second paint.
        validateRect(strip);
    }
}

framework::Scroller* ImageView::createHrzScroller() { return framework::throwIfNull(new (std::nothrow) AxisAdaptor(*this, true)); }

framework::Scroller* ImageView::createVerScroller() { return framework::throwIfNull(new (std::nothrow) AxisAdaptor(*this, false)); }

// --- tools ------------------------------------------------------------------

void ImageView::makeTools() {
    // Returns early once the first slot is filled, so the tools are made only once.
    if (tools_[0]) return;
    tools_[kMarqueeTool].assign(createMarqueeTool(*this));
    tools_[kZoomInTool].assign(createZoomTool(*this, 1));
    tools_[kZoomOutTool].assign(createZoomTool(*this, -1));
    tools_[kHandTool].assign(createHandTool(*this));
}

Controller* ImageView::createController() {
    makeTools();
    // The marquee tool is the default controller.
    return tools_[kMarqueeTool].get();
}

void ImageView::setTool(int index) {
    if (index < 0 || index > kHandTool) return;
    makeTools();
    setController(tools_[index].get());
}

int ImageView::marqueeZone(Point v) const {
    // Converts to content coordinates, the space marqueeRect_ uses.
    const Point p = v + origin();
    const Rectangle& m = marqueeRect_;
    if (!isEmpty(m)) {
        const int midX = m.left + (m.right - m.left) / 2;
        const int midY = m.top + (m.bottom - m.top) / 2;
        const struct {
            Point at;
            int zone;
        } handles[8] = {{{m.left, m.top}, 5},    {{midX, m.top}, 4},    {{m.right, m.top}, 6},
                        {{m.left, midY}, 1},     {{m.right, midY}, 2},  {{m.left, m.bottom}, 9},
                        {{midX, m.bottom}, 8},   {{m.right, m.bottom}, 10}};
        // Handles are tested before the interior, with an 8-pixel hit area that is wider than the
        // 4-pixel drawn squares; for example, marquee (10,10)-(110,60) and p (108,33) give (-2,-2)
        // from the right middle handle, which is zone 2.
        const Rectangle near(-8, -8, 8, 8);
        for (const auto& h : handles)
            if (near.contains(p - h.at)) return h.zone;
        if (m.contains(p)) return 0;
    }
    // -1 is on the displayed image but outside the marquee, -2 is off the image.
    return p.x >= 0 && p.y >= 0 && p.x < displayExtent_.x && p.y < displayExtent_.y ? -1 : -2;
}

}  // namespace toolkit
