/*
 * Lays out and draws a media rail along one axis, and turns pointer presses into button notices or
 * thumb drags. Layout stores the rail's rectangle, and trackRect, thumbRect and buttonRect
 * recompute from it, the pictures and the value on each call, so geometry means nothing before
 * layout. along and extentAlong project points and picture sizes onto the axis, extentAcross
 * projects onto the other one, and placed centres a picture across the rail at a given offset. The
 * controller calls setPressed around a drag and setValue on each move, and every change
 * invalidates the thumb's old and new rectangles.
 */
#include "MediaRail.h"

#include <algorithm>
#include <new>
#include <string>

#include "Event.h"
#include "Failure.h"
#include "GC.h"
#include "WinImage.h"

namespace toolkit {

using framework::Image;
using framework::Point;
using framework::Rectangle;

namespace {
constexpr char kMediaRailSelf[] = "MediaRail::self";

// Joins the fixed prefix and `name` into the resource name; callers hand the result straight to a
// counted reference.
Image* loadControlImage(const char* name) {
    const std::string full = std::string(MediaRail::kImagePrefix) + name;
    return framework::loadImageResource(full.c_str());
}
}  // namespace

const framework::Key MediaRail::self(kMediaRailSelf);

// Only an exact (0, 1) makes the rail vertical; (0, 0), (1, 1) or any other point becomes (1, 0),
// so along and extentAcross always see a unit axis.
MediaRail::MediaRail(Point axis) : axis_(axis == Point(0, 1) ? axis : Point(1, 0)) {}

void MediaRail::setImages(Image* startCap, Image* middle, Image* endCap, Image* thumb) {
    startCap_.assign(startCap);
    middle_.assign(middle);
    endCap_.assign(endCap);
    thumb_.assign(thumb);
}

void MediaRail::loadImages(const char* startCap, const char* middle, const char* endCap, const char* thumb) {
    // Each picture is held at once, so that a missing one leaves nothing behind.
    framework::Ref<Image> start(loadControlImage(startCap));
    framework::Ref<Image> piece(loadControlImage(middle));
    framework::Ref<Image> end(loadControlImage(endCap));
    framework::Ref<Image> knob(loadControlImage(thumb));
    // setImages takes its own counts, so the local references may drop theirs when this method
    // returns.
    setImages(start.get(), piece.get(), end.get(), knob.get());
}

void MediaRail::addButton(Image* image) {
    // A null picture fails here, before the vector grows, so this path never adds a null entry to
    // buttons_.
    if (!image) framework::fail(framework::kNoMemory);
    framework::Ref<Image> held(image);
    buttons_.push_back(held);
}

void MediaRail::loadButton(const char* name) {
    // If the load gives null, addButton fails with kNoMemory.
    framework::Ref<Image> image(loadControlImage(name));
    addButton(image.get());
}

void MediaRail::pressButton(int index) {
    // Out-of-range indices, including the -1 that buttonAt gives for a miss, are ignored, and so
    // is any press on a rail without a listener.
    if (listener_ && index >= 0 && index < buttonCount()) listener_->railButtonPressed(*this, index);
}

void MediaRail::setValue(int v) {
    // E.g. with maximum 120, -5 becomes 0 and 300 becomes 120.
    v = std::max(0, std::min(v, maximum_));
    if (v == value_) return;
    // The old rectangle must be taken before value_ changes, because thumbRect is computed from
    // value_; invalidating both erases the thumb where it was.
    const Rectangle old = thumbRect();
    value_ = v;
    invalidateRect(old);
    invalidateRect(thumbRect());
}

void MediaRail::setPressed(int flag) {
    // Only bit 0 counts, so 2 acts as 0 and 3 acts as 1.
    flag &= 1;
    if (flag == pressed_) return;
    pressed_ = flag;
    invalidateRect(thumbRect());
}

void MediaRail::setMaximum(int maximum) {
    // A negative maximum, as from a track shorter than the thumb, becomes 0; setValue then pulls
    // the current value into range and repaints if the value moved.
    maximum_ = std::max(0, maximum);
    setValue(value_);
}

// Gives the picture's width on a horizontal rail and its height on a vertical one, or 0 for no
// picture.
int MediaRail::extentAlong(const Image* image) const { return image ? along(image->extent()) : 0; }

int MediaRail::extentAcross(const Image* image) const {
    if (!image) return 0;
    const Point e = image->extent();
    // Mirrors along: on axis (1, 0) this is e.y, the height; on (0, 1) it is e.x, the width.
    return e.x * axis_.y + e.y * axis_.x;
}

Rectangle MediaRail::placed(const Image* image, int position) const {
    const int length = extentAlong(image);
    const int thickness = extentAcross(image);
    const int nearAcross = bounds_.left * axis_.y + bounds_.top * axis_.x;
    const int spanAcross = bounds_.width() * axis_.y + bounds_.height() * axis_.x;
    // Centres the picture across the rail: e.g. top 10, height 30 and a 16-high picture give 10 +
    // (30 - 16) / 2 = 17, so it spans 17 to 33; a picture thicker than the rail gets a negative
    // margin and overhangs both sides.
    const int across = nearAcross + (spanAcross - thickness) / 2;
    if (axis_.x) return Rectangle(position, across, position + length, across + thickness);
    return Rectangle(across, position, across + thickness, position + length);
}

int MediaRail::buttonsLength() const {
    int n = 0;
    for (const auto& b : buttons_) n += extentAlong(b.get());
    return n;
}

Rectangle MediaRail::trackRect() const {
    const int start = along(bounds_.origin()) + buttonsLength();
    // The track starts after all buttons and runs to the far edge; if the buttons are longer than
    // the rail, end is raised to start so the track is empty, not inverted. E.g. left 0, right 200
    // and two 24-long buttons give a track from 48 to 200.
    const int end = std::max(start, along(bounds_.corner()));
    if (axis_.x) return Rectangle(start, bounds_.top, end, bounds_.bottom);
    return Rectangle(bounds_.left, start, bounds_.right, end);
}

Rectangle MediaRail::thumbRect() const {
    // The thumb's near edge sits value_ pixels past the track start; since layout makes the
    // maximum the track length less the thumb length, at the maximum the thumb ends exactly at the
    // track's end.
    return placed(thumb_.get(), along(trackRect().origin()) + value_);
}

Rectangle MediaRail::buttonRect(int index) const {
    if (index < 0 || index >= buttonCount()) return Rectangle();
    int position = along(bounds_.origin());
    // Each button starts where the earlier ones end, found by summing their lengths from the
    // rail's near edge.
    for (int i = 0; i < index; ++i) position += extentAlong(buttons_[static_cast<std::size_t>(i)].get());
    return placed(buttons_[static_cast<std::size_t>(index)].get(), position);
}

// The first button whose rectangle contains p wins.
int MediaRail::buttonAt(Point p) const {
    for (int i = 0; i < buttonCount(); ++i)
        if (buttonRect(i).contains(p)) return i;
    return -1;
}

Point MediaRail::preferredSize() {
    // Only one middle piece is counted, and the thumb adds only to the thickness, not the length.
    const int length = buttonsLength() + extentAlong(startCap_.get()) + extentAlong(middle_.get()) +
                       extentAlong(endCap_.get());
    int thickness = std::max({extentAcross(startCap_.get()), extentAcross(middle_.get()),
                              extentAcross(endCap_.get()), extentAcross(thumb_.get())});
    for (const auto& b : buttons_) thickness = std::max(thickness, extentAcross(b.get()));
    return axis_.x ? Point(length, thickness) : Point(thickness, length);
}

void MediaRail::layout(const Rectangle& rect, int final) {
    // bounds_ must be stored first, because trackRect reads it.
    bounds_ = rect;
    const Rectangle track = trackRect();
    // E.g. a track from 48 to 200 and a 16-long thumb give a maximum of 136, and setMaximum clamps
    // the value into it.
    setMaximum(along(track.corner()) - along(track.origin()) - extentAlong(thumb_.get()));
    framework::ControllerHolder::layout(rect, final);
}

void MediaRail::drawTrack(framework::GC& gc) {
    const Rectangle track = trackRect();
    const int start = along(track.origin());
    const int end = along(track.corner());
    const int startLength = extentAlong(startCap_.get());
    const int endLength = extentAlong(endCap_.get());
    const int step = extentAlong(middle_.get());
    // The loop is skipped when there is no middle piece or its length is 0; with step 0 it would
    // never end.
    if (middle_ && step > 0) {
        // The middle piece repeats between the caps; the last copy is cut at
        // the end cap.
        Rectangle between = track;
        if (axis_.x) {
            between.left = start + startLength;
            // between runs from the start cap's far edge to the end cap's near edge and is never
            // inverted.
            between.right = std::max(between.left, end - endLength);
        } else {
            between.top = start + startLength;
            between.bottom = std::max(between.top, end - endLength);
        }
        // The clip lives in a saved scope, so it is restored before the caps are drawn.
        framework::GC::SaveScope saved(gc);
        gc.intersectClip(between);
        // E.g. start 48, 6-long caps, step 25 and end 200 draw copies at 54, 79, 104, 129, 154 and
        // 179; 204 is past 194, and the copy at 179 is clipped at 194.
        for (int p = start + startLength; p < end - endLength; p += step)
            gc.drawImage(middle_.get(), placed(middle_.get(), p).origin());
    }
    // The caps are drawn after the middle pieces so they cover them; the end cap starts at end -
    // endLength, so it finishes on the track's far edge.
    if (startCap_) gc.drawImage(startCap_.get(), placed(startCap_.get(), start).origin());
    if (endCap_) gc.drawImage(endCap_.get(), placed(endCap_.get(), end - endLength).origin());
}

void MediaRail::draw(framework::GC& gc) {
    // Buttons go first, then the track, then the thumb on top of it.
    for (int i = 0; i < buttonCount(); ++i)
        gc.drawImage(buttons_[static_cast<std::size_t>(i)].get(), buttonRect(i).origin());
    drawTrack(gc);
    if (!thumb_) return;
    const Rectangle thumb = thumbRect();
    gc.drawImage(thumb_.get(), thumb.origin());
    if (pressed_) {
        // A held thumb has a black outline.
        framework::GC::SaveScope saved(gc);
        // The colour change ends when saved leaves scope, so later drawing keeps the earlier
        // foreground.
        gc.setForeground(framework::Colour::black);
        gc.frameRect(thumb);
    }
}

framework::Controller* MediaRail::createController() {
    // The event is held by a counted reference while the controller is made; if that allocation
    // fails, throwIfNull throws and the reference lets go of the event.
    framework::Ref<framework::Event> event(framework::throwIfNull(new (std::nothrow) framework::Event(this)));
    return framework::throwIfNull(new (std::nothrow) MediaRailController(*this, event.get()));
}

void* MediaRail::lookup(const framework::Key& key) {
    if (key == self) return this;
    return framework::ControllerHolder::lookup(key);
}

// --- MediaRailController -------------------------------------------------------

void MediaRailController::mouseDown(Point p) {
    // If track throws, the pressed mark is cleared before the exception goes on, so the thumb is
    // not left outlined.
    if (rail_.thumbRect().contains(p)) {
        try {
            track();
        } catch (...) {
            rail_.setPressed(0);
            throw;
        }
        return;
    }
    // buttonAt gives an index or -1, and pressButton ignores -1.
    rail_.pressButton(rail_.buttonAt(p));
}

void MediaRailController::trackBegin() { rail_.setPressed(1); }

void MediaRailController::trackMove() {
    framework::Event* e = event();
    // Without an event nothing moves. E.g. a track starting at 48 and the cursor at 100 give a
    // value of 52, so the thumb's near edge follows the cursor.
    if (!e) return;
    // setValue keeps the value between 0 and the maximum.
    rail_.setValue(rail_.along(e->cursorPosition()) - rail_.along(rail_.trackRect().origin()));
}

int MediaRailController::trackEnd() {
    rail_.setPressed(0);
    return 0;
}

}  // namespace toolkit
