// A scrollable view of the image of an ImageModel at one of nine zoom steps.
// The image is centred while it is smaller than the view; the model's clip
// rectangle shows as a dashed marquee with eight handles; the hosting
// window's title carries the zoom ("title - 100%") and its status line the
// model's second text.  Four mouse tools work on it (ImageTools.h): marquee
// (the default), zoom in, zoom out and hand.
//
// Coordinates: image pixels; content coordinates (the image scaled to the
// zoom, before the scroll origin is taken off); view coordinates (content
// minus the origin).  The origin is held inside the origin limits, which the
// layout sets from the range: [0, range] on a scrollable axis, and half the
// (negative) slack on an axis where the image is smaller, which centres it.
//
// Life cycle: made empty; `setModel` follows a model that answers the
// ImageModel keys; placed by a container like every component.  The tools
// are made with the first controller and live as long as the view.  Subclasses
// decide whether they paint a background.  User-interface thread only.
#pragma once

#include "Controller.h"
#include "GC.h"
#include "Key.h"
#include "Point.h"
#include "Rectangle.h"
#include "Ref.h"
#include "RgbImage.h"
#include "ScrollView.h"

namespace toolkit {

class ImageModel;

class ImageView : public framework::ScrollView {
public:
    static const framework::Key self;  // "ImageView::self"

    static constexpr int kZoomSteps = 9;
    static constexpr int kDefaultZoomIndex = 4;  // 100%
    // Tool indexes of setTool.
    enum Tool : int { kMarqueeTool = 0, kZoomInTool = 1, kZoomOutTool = 2, kHandTool = 3 };

    ImageView();
    ~ImageView() override;

    // The zoom factor in twelfths of index `index` (held to 0..8).
    static int zoomTwelfths(int index);

    // Stores the index (held to 0..8) when it differs and recomputes the
    // display extent, the marquee and the title.
    void setZoomIndex(int index);
    // Zooms by `step` indexes; the image point under `at` (view coordinates)
    // moves to the centre of the view.  Nothing when the index stays.
    void zoomBy(int step, framework::Point at);
    // A view point (the origin is added here) to the nearest image pixel, and
    // an image point to content coordinates; halves round away from zero.
    framework::Point toImage(framework::Point view) const;
    framework::Point toView(framework::Point image) const;
    // The origin held inside the origin limits (then held to the range).
    void setOriginClamped(framework::Point origin);
    // Makes tool `index` (a Tool) the view's controller.
    void setTool(int index);
    // The marquee zone under view point `p`: -2 outside the image, -1 on the
    // image outside the marquee, 0 inside it, 1 left, 2 right, 4 top and 8
    // bottom edge, their sums at the corners (5, 6, 9, 10).
    int marqueeZone(framework::Point p) const;
    // Draws `rect` (content coordinates) as the marquee: a dash pattern that
    // stays put on the image while it scrolls, and with `handles` the eight
    // handles, filled with the context's background only in copy mode.
    void drawMarquee(const framework::Rectangle& rect, int handles, framework::GC& gc);
    // Draws `rect` (image pixels) as the marquee in inverting mode on the
    // container's context; drawing it twice leaves the pixels as they were.
    void trackMarquee(const framework::Rectangle& rect, int handles);
    // Chooses the largest zoom at which the hosting window fits on the screen
    // and resizes the window.
    void fitToScreen();

    // Redraws everything, then the extent, the marquee and the title.
    void update() override;
    // The image, clip-rectangle and title aspects; others as a dependent.
    void changed(const framework::Key& aspect) override;
    void draw(framework::GC& gc) override;
    void layout(const framework::Rectangle& rect, int final) override;
    // The display extent.
    framework::Point preferredSize() override;
    // The model's canClose; 1 without a model.
    int canClose() override;
    // Held to the range like the base; the pixels shown move with it.
    void setOrigin(framework::Point origin, int fromRange) override;
    // Moves what is on screen by minus `delta` and repaints the strips that
    // come into view (nothing while the suppression counter is set).
    virtual void scrollBy(framework::Point delta);
    framework::Scroller* createHrzScroller() override;
    framework::Scroller* createVerScroller() override;
    // Makes the four tools once and answers the marquee tool.
    framework::Controller* createController() override;
    // self: this view; others as the scroll view.
    void* lookup(const framework::Key& key) override;

    // The model's parts (null without a model or part).
    ImageModel* imageModel() const;
    RgbImage* image() const;

    int zoomIndex() const { return zoomIndex_; }
    framework::Point displayExtent() const { return displayExtent_; }
    const framework::Rectangle& marqueeRect() const { return marqueeRect_; }
    const framework::Rectangle& originLimits() const { return originLimits_; }
    // The tool of a Tool index, null before the tools are made.
    framework::Controller* tool(int index) const;

    // The marquee rectangle from the clip rectangle, with the old and new
    // places repainted.
    void recomputeMarquee();
    // Forgets the painted marquee (its place repainted now); the marquee tool
    // shows its own while it drags.
    void hideMarquee();
    // The window title from the model's title and the zoom; the status line
    // from its second text.
    void updateTitle();
    // `text` in the status line of the container, when it has one.
    void showStatus(const char* text);

protected:
    // Draws the image scaled into `shown` (view coordinates); answers the part
    // drawn, empty when nothing was.
    framework::Rectangle drawImage(RgbImage& image, const framework::Rectangle& shown, framework::GC& gc);

private:
    class AxisAdaptor;
    class Suppress;

    void recomputeExtent();
    void layoutIn(const framework::Rectangle& bounds);
    // Resizes the hosting window to hold its preferred size, inside the screen.
    void fitWindow();
    void makeTools();

    int zoomIndex_ = kDefaultZoomIndex;
    framework::Point displayExtent_;
    framework::Rectangle marqueeRect_;
    framework::Rectangle originLimits_{0, 0, 1, 1};
    int suppressed_ = 0;
    framework::Ref<framework::Controller> tools_[4];
};

}  // namespace toolkit
