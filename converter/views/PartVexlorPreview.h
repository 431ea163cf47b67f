// The scrollable preview pane: shows the development worker's display image
// and owns the view geometry (zoom: fit or one of 17 ratios; quarter-turn
// rotation; scroll origin and the centre of the view), which it turns into
// preview requests to the worker.  After a development the pane's `update`
// reads the result back (the display image under the worker's mutex), sets
// the scroll geometry, feeds the histogram and repaints.
//
// The worker develops either the whole image at a reduced size, or (partial
// mode) only the area around the view at the current zoom; in partial mode
// the pane asks for a new development when a scroll leaves that area.
//
// Life cycle: made by the preview view, then attachController and
// setScrollWrapper.  One pane per process: the centre fractions and the
// scroll bookkeeping are process-wide.
//
// Threads: everything on the user-interface thread (the workers' calls come
// through the core's user-interface queue); the image pointer is written and
// read under the ThreadPreview mutex, and clearImageFlag may come from any
// thread.
#pragma once

#include <atomic>
#include <cstdint>
#include <memory>

#include "Model.h"
#include "PreviewController.h"
#include "Rectangle.h"
#include "Ref.h"
#include "ScrollPane.h"
#include "UiHandOff.h"
#include "core/viewapi/PartVexlorPreview.h"

namespace framework {
class EdgeWidgetWrapper;
}
namespace toolkit {
class RgbImage;
}

namespace converter {
class ViewVexlorPreview;
class ThreadPreview;
}  // namespace converter

namespace converter::views {

class PartVexlorPreview : public toolkit::ScrollPane,
                          public framework::ModelObject,
                          public converter::PartVexlorPreview {
public:
    static const framework::Key self;  // "PartVexlorPreview::self"

    // The zoom ratios, largest first, as numerator and denominator.
    static constexpr int kZoomCount = 17;
    static const int kZoomTable[kZoomCount][2];
    static double zoomRatio(int index);

    // Process-wide view state (one pane per process).
    struct Shared {
        float centreX = 0.5f, centreY = 0.5f;
        std::uint8_t partialView = 1;
        RectI32 visibleMargins{0, 0, 0, 0};
        std::int32_t redevelopState = 0;
        std::uint8_t geometryShown = 0;
        std::uint8_t pointerOverImage = 0;
        double lastZoom = 0.0;
        std::int32_t lastRotation = 0;
    };
    static Shared& shared();

    PartVexlorPreview();
    ~PartVexlorPreview() override;

    // The preview view that built the pane (not counted); centre fractions
    // 0.5; the pane's pointer input (PreviewController) installed.  Throws -1
    // when the controller cannot be made.
    int attachController(framework::Object* owner);
    PreviewController* previewController() const;
    // The hand-off the workers' setTool goes through (the pane's own until set).
    void setHandOff(const UiHandOff& handOff) { handOff_ = handOff; }
    // Keeps the wrapper (counted) and switches both its scroll bars on.
    void setScrollWrapper(framework::EdgeWidgetWrapper* wrapper);

    static double nextLargerZoom(double z);
    static double nextSmallerZoom(double z);
    bool canZoomIn();
    bool canZoomOut();
    bool canScroll();
    // -1 zooms in, +1 out (never below the fit scale: then fit).
    void zoomBy(int direction);
    void rotateBy(int delta);
    void requestZoomUpdate();
    // The histogram of the analysis image in whole-image mode, else an empty
    // one; throws -1 without a histogram part.
    void updateHistogram(framework::Object* analysisImage);

    // converter::PartVexlorPreview
    int tool() override { return tool_; }
    // The tool, its cursor (171 hand; 172 or 173 gray picker, without and
    // with a gray point) and status text (1350 for the gray picker, 1348
    // for another tool while the gray-picker balance is chosen).
    void setTool(int code) override;
    void requestUpdate(DevelopParams* snapshot, bool keepRotation) override;
    void resetForNewFile() override;
    void resetView() override;
    void clearImageFlag() override { image_.store(nullptr); }
    bool hasImage() override { return image_.load() != nullptr; }
    void update() override;
    void setRotation(int code) override;

    // ---- pointer tools ----
    // The readout for the pointer at `point` (pane coordinates): output
    // position and preview colour, shown by a task of the main loop; only
    // the newest readout waits to be shown.  Outside the image the markers
    // are cleared instead.
    void trackImagePoint(framework::Point point);
    // With the gray picker: the gray point under a press at `point` into the
    // snapshot, then a new preview.
    void pickGrayPoint(framework::Point point);
    // The readout waiting to be shown or shown last (null before the first).
    PixelReadoutTask* readoutTask() const;

    // Component and scroll-pane operations.
    void changed(const framework::Key&) override {}
    void draw(framework::GC& gc) override;
    bool drawBackground(framework::GC& gc) override;
    void layout(const framework::Rectangle& rect, int final) override;
    void* lookup(const framework::Key& key) override;
    HrzScroller* createHrzScroller() override;
    VerScroller* createVerScroller() override;
    void scrollTo(framework::Point requested, int final, int force) override;

    double zoom() const { return zoom_; }
    double fitZoom() const { return fitZoom_; }
    int rotation() const { return rotation_; }
    bool fits() const { return fits_; }
    const framework::Rectangle& layoutRect() const { return layoutRect_; }
    framework::Point viewOrigin() const { return viewOrigin_; }
    framework::Object* owner() const { return owner_; }
    // How many previews the pane has asked for.
    int requests() const { return requests_; }

private:
    static ThreadPreview* worker();
    static bool converting();
    converter::ViewVexlorPreview* previewView() const;
    void redrawWrapper();
    // The fit scale for the pane's bounds, kept with the bounds.
    void refreshFit();
    void storeRotation();
    void keepVisibleArea(framework::Point requested, DevelopParams* snapshot);

    framework::Ref<framework::EdgeWidgetWrapper> scrollWrapper_;
    framework::Object* owner_ = nullptr;
    int tool_ = 0;
    int rotation_ = 0;
    bool fits_ = true;
    double zoom_ = 0.0;
    double fitZoom_ = 0.0;
    framework::Rectangle fullRect_;
    framework::Rectangle layoutRect_{0, 0, 420, 420};
    framework::Point viewOrigin_;
    framework::Point developedOrigin_;
    framework::Point lastFinalOrigin_;
    std::atomic<toolkit::RgbImage*> image_{nullptr};
    int requests_ = 0;
    bool forceNext_ = false;  // the scroll under way is a step (it develops anew)

    // Pointer tools.
    struct CanvasPoint;
    // The pointer on the canvas and the canvas size; false without a usable
    // snapshot, images or sizes.
    bool toCanvas(framework::Point point, DevelopParams* snapshot, CanvasPoint* out);
    framework::Ref<PixelReadoutTask> readoutTask_;
    UiHandOff handOff_;
    std::shared_ptr<int> alive_ = std::make_shared<int>(0);  // checked by handed-over work
};

// The pane's scroll-bar adaptors: a drag moves the view only; its release,
// line and page steps end a scroll (the steps always develop anew).
class PreviewHrzScroller : public toolkit::ScrollPane::HrzScroller {
public:
    explicit PreviewHrzScroller(PartVexlorPreview& pane) : HrzScroller(pane), preview_(pane) {}
    void setValue(int value) override;
    void thumbTrack(int position) override { setValue(position); }
    void thumbPosition(int position) override;
    void lineBy(int count) override;
    void pageBy(int count) override;

private:
    PartVexlorPreview& preview_;
};

class PreviewVerScroller : public toolkit::ScrollPane::VerScroller {
public:
    explicit PreviewVerScroller(PartVexlorPreview& pane) : VerScroller(pane), preview_(pane) {}
    void setValue(int value) override;
    void thumbTrack(int position) override { setValue(position); }
    void thumbPosition(int position) override;
    void lineBy(int count) override;
    void pageBy(int count) override;

private:
    PartVexlorPreview& preview_;
};

}  // namespace converter::views
