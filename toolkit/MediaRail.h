// A rail of the media controls: a row of buttons, then a track drawn from a
// start cap, a middle piece repeated along the axis and an end cap, with a
// thumb the user drags along the track.  Horizontal (axis (1, 0)) for the
// position rail of the control bar, vertical (axis (0, 1)) for the volume
// slider.  The value is the thumb's offset from the track's start in pixels,
// 0 to the maximum; each layout makes the maximum the track's length less the
// thumb's, so that the thumb stays on the track.
//
// Geometry along the axis, from the rail's near edge: the buttons one after
// another, each as long as its picture; then the track to the far edge.
// Across the axis every picture is centred in the rail.
//
// Life cycle: made empty; `setImages` (or `loadImages`) and `addButton` before
// it is shown.  The rail holds its pictures and its controller (counted); the
// listener is a plain pointer to the rail's owner.  User-interface thread only.
#pragma once

#include <vector>

#include "Controller.h"
#include "ControllerHolder.h"
#include "Image.h"
#include "Key.h"
#include "Ref.h"

namespace toolkit {

class MediaRail;

// Told when a button of a rail is pressed.
class MediaRailListener {
public:
    virtual void railButtonPressed(MediaRail& rail, int index) = 0;

protected:
    ~MediaRailListener() = default;
};

class MediaRail : public framework::ControllerHolder {
public:
    static const framework::Key self;  // "MediaRail::self"

    // The names of the control pictures are this prefix and the part's name.
    static constexpr const char* kImagePrefix = "MEDIACNTL_";

    // `axis` is (1, 0) or (0, 1); anything else is taken as (1, 0).
    explicit MediaRail(framework::Point axis);

    // The track's pictures (counted, any may be null: nothing is drawn then).
    void setImages(framework::Image* startCap, framework::Image* middle, framework::Image* endCap,
                   framework::Image* thumb);
    // The pictures "MEDIACNTL_" + each name, in the order of setImages.
    // Throws kNoMemory when one is missing.
    void loadImages(const char* startCap, const char* middle, const char* endCap, const char* thumb);
    // Appends a button showing `image` (counted; not null).
    void addButton(framework::Image* image);
    // The picture "MEDIACNTL_" + name as a new button; kNoMemory when missing.
    void loadButton(const char* name);
    int buttonCount() const { return static_cast<int>(buttons_.size()); }

    void setListener(MediaRailListener* listener) { listener_ = listener; }

    framework::Point axis() const { return axis_; }
    int value() const { return value_; }
    int maximum() const { return maximum_; }
    int pressed() const { return pressed_; }

    // Clamps v to [0, maximum]; a change invalidates the thumb where it was
    // and where it is now.
    void setValue(int v);
    // Only bit 0 counts; a change invalidates the thumb, which is drawn with
    // a black outline while pressed.
    void setPressed(int flag);
    // Raised to 0; the value is clamped again (setValue).
    void setMaximum(int maximum);

    // Where the parts lie in the rail's coordinates (those of its container).
    framework::Rectangle thumbRect() const;
    framework::Rectangle buttonRect(int index) const;
    // The track from the start cap's near edge to the end cap's far edge.
    framework::Rectangle trackRect() const;
    // The button under `p`, or -1.
    int buttonAt(framework::Point p) const;
    // The coordinate of a point along the axis.
    int along(framework::Point p) const { return p.x * axis_.x + p.y * axis_.y; }

    // The buttons, the caps and one middle piece along the axis; the largest
    // picture across it.
    framework::Point preferredSize() override;
    framework::Rectangle bounds() override { return bounds_; }
    // Keeps the rectangle, sets the maximum from the track's length and
    // clamps the value.
    void layout(const framework::Rectangle& rect, int final) override;
    void draw(framework::GC& gc) override;
    bool drawBackground(framework::GC&) override { return false; }
    framework::Controller* createController() override;
    void* lookup(const framework::Key& key) override;

    // Tells the listener that button `index` was pressed.
    void pressButton(int index);

private:
    int extentAlong(const framework::Image* image) const;
    int extentAcross(const framework::Image* image) const;
    // `image` with its near edge at `position` along the axis, centred across.
    framework::Rectangle placed(const framework::Image* image, int position) const;
    int buttonsLength() const;
    void drawTrack(framework::GC& gc);

    framework::Point axis_;
    framework::Ref<framework::Image> startCap_;
    framework::Ref<framework::Image> middle_;
    framework::Ref<framework::Image> endCap_;
    framework::Ref<framework::Image> thumb_;
    std::vector<framework::Ref<framework::Image>> buttons_;
    framework::Rectangle bounds_;
    int value_ = 0;
    int maximum_ = 0;
    int pressed_ = 0;
    MediaRailListener* listener_ = nullptr;
};

// A press on the thumb marks it pressed and drags it: while the left button
// is held the pointer's offset from the track's start, along the axis,
// becomes the value; the release clears the mark.  A press on a button tells
// the rail's listener; a press elsewhere does nothing.
class MediaRailController : public framework::Controller {
public:
    MediaRailController(MediaRail& rail, framework::Event* event) : Controller(event), rail_(rail) {}

    void mouseDown(framework::Point p) override;
    void trackBegin() override;
    void trackMove() override;
    int trackEnd() override;

private:
    MediaRail& rail_;
};

}  // namespace toolkit
