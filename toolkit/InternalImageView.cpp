/*
 * Shows the model's waiting overlay as a preview and drives it with a private controller.
 * updatePreview copies the image pixels under the overlay into a preview of the mask's size,
 * blends the overlay's colour in, repaints the old and new places, and swaps the overlay tool in
 * for the marquee tool or back. draw paints that preview in the overlay's rectangle with the image
 * around it. The overlay tool reads the model's mask and position and hands results back through
 * setOverlay, commitOverlay or the window's command.
 */
#include "InternalImageView.h"

#include <cstdlib>
#include <new>

#include "Application.h"
#include "ContainerWindow.h"
#include "Event.h"
#include "Failure.h"
#include "InternalViewer.h"

namespace toolkit {

using framework::Controller;
using framework::GC;
using framework::Key;
using framework::Point;
using framework::Rectangle;
using framework::Ref;

namespace {

constexpr char kSelf[] = "_ImageView::self";
// The virtual key that removes the overlay.
constexpr int kDeleteKey = 46;  // VK_DELETE

bool isEmpty(const Rectangle& r) { return r.width() <= 0 || r.height() <= 0; }

Rectangle grown(const Rectangle& r, int by) { return Rectangle(r.left - by, r.top - by, r.right + by, r.bottom + by); }

// Moves, removes and commits the overlay of an InternalImageView.
class OverlayTool final : public Controller {
public:
    explicit OverlayTool(InternalImageView& view) : view_(view) {}

    void mouseDown(Point at) override {
        InternalViewer* model = view_.viewerModel();
        if (!model || !model->overlayMask()) return;
        if (!view_.overlayRect().contains(at)) {
            model->commitOverlay();
            return;
        }
        if (detectDoubleClick()) {
            performOverlayCommand();
            return;
        }
        // mask_ gives the dragged outline its size; press_ and start_ fix the offset that every
        // move is measured from.
        mask_.assign(model->overlayMask());
        press_ = view_.toImage(at);
        start_ = model->overlayPosition();
        track();
        const Point end = current_;
        // The local reference keeps the mask alive after mask_ lets go, so it can still be
        // compared and stored.
        Ref<ByteImage> mask(mask_);
        mask_.release();
        // Only a real move is stored, and only while the model still holds the mask the drag
        // started with, so a removed or replaced overlay is never put back.
        if (end != start_ && model->overlayMask() == mask.get()) model->setOverlay(mask.get(), end);
    }

    void keyDown(int key) override {
        InternalViewer* model = view_.viewerModel();
        if (key == kDeleteKey && model && model->overlayMask()) model->setOverlay(nullptr, Point());
    }

    void trackBegin() override {
        current_ = start_;
        // The outline is drawn inverted, so trackMove or trackEnd erases it by drawing it again at
        // the same place.
        view_.trackMarquee(outline(), 0);
    }

    void trackMove() override {
        const Point pointer = event()->cursorPosition();
        // The overlay keeps its offset from the pointer: a press at image (10, 10) with the
        // overlay at (40, 20), and the pointer now at (15, 12), gives (45, 22).
        const Point moved = start_ + (view_.toImage(pointer) - press_);
        if (moved == current_) return;
        // The old outline is erased before any scrolling, while its pixels are still where it was
        // drawn.
        view_.trackMarquee(outline(), 0);
        const Rectangle b = view_.bounds();
        if (!b.contains(pointer)) {
            // Past an edge the view scrolls by the distance beyond it: a pointer 30 pixels right
            // of the bounds moves the origin 30 right, and flush repaints before the new outline
            // goes on.
            view_.setOriginClamped(view_.origin() + (pointer - b.clampPoint(pointer)));
            view_.flush();
        }
        current_ = moved;
        view_.trackMarquee(outline(), 0);
    }

    int trackEnd() override {
        view_.trackMarquee(outline(), 0);
        return 0;
    }

private:
    // The overlay's outline at the dragged place, in image pixels.
    Rectangle outline() const { return current_.rectangleWithExtent(mask_ ? mask_->size() : Point()); }

    // Command 620 of the hosting window; its failure goes to the report.
    void performOverlayCommand() {
        framework::Container* outer = view_.container();
        auto* window = outer ? framework::lookupAs<framework::ContainerWindow>(outer->window(), framework::ContainerWindow::self)
                             : nullptr;
        if (!window) return;
        Ref<framework::ContainerWindow> held(window);
        try {
            window->performCommand(InternalImageView::kOverlayCommand);
        } catch (int code) {
            // Code 0 is a quiet stop; other codes go to the application's report when there is an
            // application.
            if (code == 0) return;
            if (framework::Application* application = framework::Application::current()) application->reportError(code);
        }
    }

    InternalImageView& view_;
    Ref<ByteImage> mask_;
    Point press_;
    Point start_;
    Point current_;
};

}  // namespace

const Key InternalImageView::self(kSelf);

InternalImageView::InternalImageView() = default;
InternalImageView::~InternalImageView() = default;

void* InternalImageView::lookup(const Key& key) {
    if (key == self) return this;
    return ImageView::lookup(key);
}

InternalViewer* InternalImageView::viewerModel() const {
    auto* object = dynamic_cast<framework::Object*>(model());
    return framework::lookupAs<InternalViewer>(object, InternalViewer::self);
}

Controller* InternalImageView::createController() {
    if (!overlayTool_) {
        // The tool gets an event of this view, from which trackMove reads the pointer.
        framework::Fresh<OverlayTool> tool(framework::throwIfNull(new (std::nothrow) OverlayTool(*this)));
        tool->setEvent(framework::throwIfNull(new (std::nothrow) framework::Event(this)));
        overlayTool_.assign(tool.release());
    }
    return ImageView::createController();
}

Rectangle InternalImageView::overlayRect() const {
    if (!preview_) return Rectangle();
    // toView gives content coordinates and taking the origin off gives view ones: position (10,
    // 10) and size (20, 5) at 100% with origin (4, 0) give (6, 10)-(26, 15).
    const Point a = toView(position_), b = toView(position_ + preview_->size());
    return Rectangle(a.x, a.y, b.x, b.y).translated(Point() - origin());
}

void InternalImageView::update() {
    ImageView::update();
    updatePreview();
}

void InternalImageView::changed(const Key& aspect) {
    if (aspect == self) {
        updatePreview();
        return;
    }
    ImageView::changed(aspect);
    if (aspect == ImageModel::imageHolder) updatePreview();
}

void InternalImageView::updatePreview() {
    // Where the preview was shows the image again (or the preview moved).
    const Rectangle old = overlayRect();
    // The old place is repainted before the preview changes, so a moved or removed overlay leaves
    // no stale pixels.
    if (!isEmpty(old)) invalidateRect(grown(old, 1));
    InternalViewer* viewer = viewerModel();
    RgbImage* image = viewer ? viewer->imagePart().image() : nullptr;
    ByteImage* mask = viewer ? viewer->overlayMask() : nullptr;
    if (!image || !mask) {
        preview_.release();
    } else {
        // The preview is made again only when the mask's size changed; otherwise it is refilled in
        // place.
        if (preview_ && preview_->size() != mask->size()) preview_.release();
        if (!preview_) preview_.assign(InlineRgbImage::create(mask->size()));
        position_ = viewer->overlayPosition();
        const Rectangle placed = position_.rectangleWithExtent(mask->size());
        if (!isEmpty(Rectangle::intersection(placed, Point().rectangleWithExtent(image->size())))) {
            InternalViewer::copyRegion(image->raster(), preview_->raster(), position_);
            InternalViewer::blendMask(preview_->raster(), *mask, Point(), viewer->overlayColour());
            invalidateRect(grown(overlayRect(), 1));
        }
    }
    Controller* current = controller();
    // The overlay tool replaces only the marquee tool, so a chosen zoom or hand tool stays; the
    // marquee tool comes back only from the overlay tool.
    if (preview_ && current && current == tool(kMarqueeTool) && overlayTool_)
        setController(overlayTool_.get());
    else if (!preview_ && current && current == overlayTool_.get())
        setTool(kMarqueeTool);
}

void InternalImageView::draw(GC& gc) {
    if (!preview_) {
        ImageView::draw(gc);
        return;
    }
    const Rectangle r = overlayRect();
    {
        GC::SaveScope saved(gc);
        drawImage(*preview_, r, gc);
        // The preview's rectangle is clipped out so the base draw does not paint the image over
        // it; the saved state brings the clip back before the frame is drawn.
        gc.excludeClip(r);
        ImageView::draw(gc);
    }
    drawMarquee(r.translated(origin()), 0, gc);
}

}  // namespace toolkit
