/*
 * Implements the image view's mouse tools as controllers, each built by one factory template that
 * allocates the tool and prepares its event and optional cursor. The marquee tool reads the
 * model's clip rectangle and the image size on a press and classifies the press by the view's
 * marquee zone. It then either clears the clip on a click or runs the tracking loop, whose begin,
 * move and end hooks compute a rectangle in image coordinates and draw it inverted through the
 * view. The clip is written only after tracking ends. The zoom tool steps the view's zoom around
 * the press, and the hand tool pans so that the grabbed view point stays under the pointer.
 */
#include "ImageTools.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <new>

#include "Cursor.h"
#include "Event.h"
#include "Failure.h"
#include "ImageModel.h"
#include "ImageView.h"
#include "PollPause.h"
#include "Ref.h"

namespace toolkit {

using framework::Controller;
using framework::Cursor;
using framework::Event;
using framework::Point;
using framework::Rectangle;
using framework::Ref;

namespace {

// How far the pointer may wander from a press before the press is a drag.
constexpr int kClickSlack = 2;
// The pause between two polls of the pointer while a press may still be a click.
constexpr unsigned long kPollPause = 10;

// Zone bits of the marquee's edges.
enum : int { kLeft = 1, kRight = 2, kTop = 4, kBottom = 8 };

bool isEmpty(const Rectangle& r) { return r.width() <= 0 || r.height() <= 0; }

// The model is reached through its Object interface; callers must handle a null result.
ImageModel::ClipRect* clipPartOf(ImageView& view) {
    auto* object = dynamic_cast<framework::Object*>(view.model());
    return framework::lookupAs<ImageModel::ClipRect>(object, ImageModel::clipRect);
}

// A controller of `view` with an event on it.
class ViewTool : public Controller {
public:
    // The event and, when the resource is there, the tool's cursor.
    void prepare(const char* cursorName) {
        framework::Fresh<Event> event(framework::throwIfNull(new (std::nothrow) Event(&view_)));
        setEvent(event.release());
        if (cursorName) {
            // A missing cursor resource gives a null reference here, which is passed on unchanged.
            Ref<Cursor> cursor(framework::loadCursor(cursorName));
            setCursor(cursor.get());
        }
    }

protected:
    explicit ViewTool(ImageView& view) : view_(view) {}

    ImageView& view_;
};

class MarqueeTool final : public ViewTool {
public:
    explicit MarqueeTool(ImageView& view) : ViewTool(view) {}

    void mouseDown(Point at) override {
        ImageModel::ClipRect* clip = clipPartOf(view_);
        RgbImage* image = view_.image();
        if (!clip || !image) return;
        minimum_ = clip->minimumSize();
        size_ = image->size();
        // An image smaller than the clip's minimum size cannot hold any selection, so the press is
        // ignored.
        if (minimum_.x > size_.x || minimum_.y > size_.y) return;
        press_ = clip->rect();
        start_ = view_.toImage(at);
        zone_ = view_.marqueeZone(at);
        // Zone -2 means the press is off the displayed image.
        if (zone_ == -2) return;
        // Zones -1 (image outside the marquee) and 0 (inside it) are clicks unless the pointer
        // moves first; edge and corner zones are positive and start tracking at once.
        if (zone_ <= 0 && !becomesDrag(at)) {
            clip->clear();
            return;
        }
        // track() runs trackBegin, trackMove and trackEnd; afterwards current_ holds the final
        // rectangle.
        track();
        clip->setRect(current_);
        // An unchanged rectangle is not reported: the marquee that the drag
        // took down comes back from here.
        if (isEmpty(view_.marqueeRect())) view_.recomputeMarquee();
    }

    void mouseMove(Point at) override {
        int shape;
        // The zones are sums of the edge bits, for example 5 is left plus top, the top-left
        // handle; zones 0, -1 and -2 fall to the default case and set a null cursor.
        switch (view_.marqueeZone(at)) {
        case kLeft:
        case kRight:
            shape = 0;
            break;
        case kTop:
        case kBottom:
            shape = 1;
            break;
        case kLeft | kTop:
        case kRight | kBottom:
            shape = 2;
            break;
        case kRight | kTop:
        case kLeft | kBottom:
            shape = 3;
            break;
        default:
            shape = -1;
        }
        setCursor(shape < 0 ? nullptr : cursor(shape));
    }

    void trackBegin() override {
        // Tracking starts from the press state, so the first trackMove compares against the press
        // point.
        last_ = start_;
        current_ = press_;
        // The marquee drawn in copy mode is removed first, because the inverted copy drawn next
        // must be drawable twice to erase itself.
        view_.hideMarquee();
        // Handles are drawn only for edge and corner drags (zone above 0).
        view_.trackMarquee(current_, zone_ > 0);
        showCoordinates();
    }

    void trackMove() override {
        const Point pointer = event()->cursorPosition();
        const Point q = view_.toImage(pointer);
        // A pointer that stays on the same image pixel causes no redraw.
        if (q == last_) return;
        const Rectangle r = dragged(q);
        // Drawing the old rectangle again in inverting mode erases it, and this has to happen
        // before any scroll, or the blit would move the inverted pixels away from the spot the
        // erase draws.
        view_.trackMarquee(current_, zone_ > 0);
        const Rectangle b = view_.bounds();
        if (!b.contains(pointer)) {
            // Autoscroll: the origin shifts by the pointer's distance from its nearest point in
            // the bounds, and flush makes the scroll reach the screen before the new rectangle is
            // drawn.
            view_.setOriginClamped(view_.origin() + (pointer - b.clampPoint(pointer)));
            view_.flush();
        }
        current_ = r;
        last_ = q;
        view_.trackMarquee(current_, zone_ > 0);
        showCoordinates();
    }

    int trackEnd() override {
        // This final inverted draw erases the tracked rectangle before mouseDown stores it in the
        // clip.
        view_.trackMarquee(current_, zone_ > 0);
        auto* object = dynamic_cast<framework::Object*>(view_.model());
        auto* texts = framework::lookupAs<ImageModel::Title>(object, ImageModel::title);
        view_.showStatus(texts ? texts->subtitle() : "");
        return 0;
    }

private:
    // Whether the button stays down until the pointer leaves the press by
    // more than the slack (a drag); false when it comes up first (a click).
    bool becomesDrag(Point at) {
        Event* input = event();
        // The event's button state and position are read again on each pass; with a slack of 2, a
        // move of 3 pixels on either axis counts as a drag.
        while (input->leftButton()) {
            const Point p = input->cursorPosition();
            if (std::abs(p.x - at.x) > kClickSlack || std::abs(p.y - at.y) > kClickSlack) return true;
            framework::waitForInputOrTimeout(kPollPause);
        }
        return false;
    }

    // The selection with the pointer at image point `q`.
    Rectangle dragged(Point q) const {
        if (zone_ == -1) return spanned(q);
        if (zone_ == 0) return moved(q);
        Rectangle r = current_;
        // The left edge stays at or above 0 and at least minimum_.x left of the right edge; for
        // example right 100, minimum 10 and q.x 95 give left 90.
        if (zone_ & kLeft) r.left = std::min(std::max(q.x, 0), r.right - minimum_.x);
        // Likewise the right edge stays within the image width and at least minimum_.x right of
        // the left edge; the top and bottom edges follow the same rules.
        if (zone_ & kRight) r.right = std::max(std::min(q.x, size_.x), r.left + minimum_.x);
        if (zone_ & kTop) r.top = std::min(std::max(q.y, 0), r.bottom - minimum_.y);
        if (zone_ & kBottom) r.bottom = std::max(std::min(q.y, size_.y), r.top + minimum_.y);
        const bool corner = (zone_ & (kLeft | kRight)) && (zone_ & (kTop | kBottom));
        if (corner) keepProportions(r);
        return r;
    }

    // A new selection from the press to `q`, at least the minimum size,
    // inside the image.
    Rectangle spanned(Point q) const {
        const Point low = Point::min(q, start_);
        // The +1 includes the pressed pixel, so a press and release at (5,5) spans (5,5)-(6,6).
        const Point high = Point::max(q, start_) + Point(1, 1);
        Rectangle r = Rectangle::intersection(Rectangle(low.x, low.y, high.x, high.y), Rectangle(0, 0, size_.x, size_.y));
        // A span narrower than the minimum grows away from the press, toward the pointer's side.
        if (r.width() < minimum_.x) {
            if (q.x < start_.x)
                r.left = r.right - minimum_.x;
            else
                r.right = r.left + minimum_.x;
        }
        if (r.height() < minimum_.y) {
            if (q.y < start_.y)
                r.top = r.bottom - minimum_.y;
            else
                r.bottom = r.top + minimum_.y;
        }
        // Shifts are applied after growing, so the minimum size is kept; for example width 100,
        // minimum 10, start 97 and q 99 give 97-100, grown to 97-107 and shifted to 90-100.
        r.translateBy(Point(std::max(0, -r.left), std::max(0, -r.top)));
        r.translateBy(Point(-std::max(0, r.right - size_.x), -std::max(0, r.bottom - size_.y)));
        return r;
    }

    // The press rectangle moved with the pointer, kept inside the image.
    Rectangle moved(Point q) const {
        // The displacement is clamped per axis so the rectangle stays within 0..size; for example
        // a press left of 10 with d.x of -20 moves only by -10.
        const Point d = q - start_;
        const Point low(-press_.left, -press_.top);
        const Point high(size_.x - press_.right, size_.y - press_.bottom);
        return press_.translated(Point::max(low, Point::min(d, high)));
    }

    // A corner drag: the width and height of the press rectangle's
    // proportions that fit the dragged ones, the opposite corner fixed.
    void keepProportions(Rectangle& r) const {
        // 64-bit values keep the cross products below from overflowing.
        const long long ow = press_.width(), oh = press_.height();
        if (ow <= 0 || oh <= 0) return;
        long long cw = r.width(), ch = r.height();
        // The sides are compared by cross-multiplying: a press of 200x100 dragged to 150x100 gives
        // 15000 against 20000, so the height becomes 150*100/200 = 75.
        if (cw * oh > ch * ow) {
            cw = ch * ow / oh;
            // When the fitted side falls under the minimum, it is raised to the minimum and the
            // other side is scaled from it, truncating.
            if (cw < minimum_.x) {
                cw = minimum_.x;
                ch = minimum_.x * oh / ow;
            }
        } else {
            ch = cw * oh / ow;
            if (ch < minimum_.y) {
                ch = minimum_.y;
                cw = minimum_.y * ow / oh;
            }
        }
        // The dragged corner's edges move and the opposite corner stays fixed.
        if (zone_ & kLeft)
            r.left = r.right - static_cast<int>(cw);
        else
            r.right = r.left + static_cast<int>(cw);
        if (zone_ & kTop)
            r.top = r.bottom - static_cast<int>(ch);
        else
            r.bottom = r.top + static_cast<int>(ch);
    }

    void showCoordinates() {
        char text[128];
        // snprintf truncates to the 128-byte buffer.
        std::snprintf(text, sizeof text, "[%d,%d] (%d,%d)-(%d,%d)", last_.x, last_.y, current_.left, current_.top,
                      current_.width(), current_.height());
        view_.showStatus(text);
    }

    // Resize cursor `shape` (0 left-right, 1 up-down, 2 and 3 the diagonals),
    // loaded on first use.
    Cursor* cursor(int shape) {
        static const char* const kNames[4] = {"MAQ_L2R", "MAQ_T2B", "MAQ_TL2BR", "MAQ_BL2TR"};
        // loaded_ is kept apart from the reference, so a missing resource is looked up only once,
        // not on every move.
        if (!loaded_[shape]) {
            cursors_[shape].assign(framework::loadCursor(kNames[shape]));
            loaded_[shape] = true;
        }
        return cursors_[shape].get();
    }

    // Starts at -2, the off-image zone, until the first press sets it.
    int zone_ = -2;
    // press_ is the clip at the press, start_ the pressed image point, current_ the tracked
    // rectangle and last_ the last image point seen.
    Rectangle press_;
    Point minimum_;
    Point size_;
    Point start_;
    Rectangle current_;
    Point last_;
    Ref<Cursor> cursors_[4];
    bool loaded_[4] = {};
};

class ZoomTool final : public ViewTool {
public:
    ZoomTool(ImageView& view, int step) : ViewTool(view), step_(step) {}
    // zoomBy clamps the index, so presses past the smallest or largest zoom do nothing.
    void mouseDown(Point at) override { view_.zoomBy(step_, at); }

private:
    int step_;
};

class HandTool final : public ViewTool {
public:
    explicit HandTool(ImageView& view) : ViewTool(view) {}
    void mouseDown(Point at) override {
        // The anchor is the content point under the pointer; trackMove sets the origin to keep it
        // under the pointer.
        anchor_ = view_.origin() + at;
        track();
    }
    void trackMove() override { view_.setOriginClamped(anchor_ - event()->cursorPosition()); }

private:
    Point anchor_;
};

template <class Tool, class... Arguments>
Controller* made(const char* cursorName, ImageView& view, Arguments... arguments) {
    framework::Fresh<Tool> tool(framework::throwIfNull(new (std::nothrow) Tool(view, arguments...)));
    // A null cursor name, as the marquee tool uses, skips loading; that tool sets its cursors in
    // mouseMove.
    tool->prepare(cursorName);
    return tool.release();
}

}  // namespace

Controller* createMarqueeTool(ImageView& view) { return made<MarqueeTool>(nullptr, view); }

Controller* createZoomTool(ImageView& view, int step) {
    // A step of 0 gets the zoom-out cursor and its presses change nothing.
    return made<ZoomTool>(step > 0 ? "ZOOM_IN" : "ZOOM_OUT", view, step);
}

Controller* createHandTool(ImageView& view) { return made<HandTool>("HAND", view); }

}  // namespace toolkit
