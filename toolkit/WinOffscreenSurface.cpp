/*
 * Offscreen drawing surfaces backed by a memory DC and a compatible bitmap, with graphics contexts
 * that draw into them and functions that copy or stretch between contexts. createOffscreenSurface
 * makes the DC and bitmap from a reference context's DC and remembers the object the bitmap
 * replaced; the destructor selects that back to free the bitmap. copySurface and stretchSurface
 * work on the device contexts found inside any two GCs.
 */
#include "WinOffscreenSurface.h"

#include <new>

#include "Failure.h"

namespace toolkit {

using framework::fail;
using framework::Fresh;
using framework::GC;
using framework::kNoMemory;
using framework::Point;
using framework::Rectangle;

namespace {

// A GC with no DC field gives a null DC.
HDC dcOf(GC& gc) {
    HDC* field = framework::lookupAs<HDC>(&gc, framework::WinGC::DC);
    return field ? *field : nullptr;
}

}  // namespace

WinOffscreenSurface::~WinOffscreenSurface() {
    if (!dc_) return;
    // Selecting previous_ back returns the surface's own bitmap, which is then deleted; with no
    // previous_ nothing is deleted.
    HGDIOBJ own = previous_ ? SelectObject(dc_, previous_) : nullptr;
    if (own) DeleteObject(own);
    DeleteDC(dc_);
}

void WinOffscreenSurface::origin(Point& result) { result = Point(); }

// The size is read from the bitmap currently selected into the DC; with no DC or no bitmap it is
// the zero point.
void WinOffscreenSurface::extent(Point& result) {
    BITMAP bitmap{};
    HGDIOBJ selected = dc_ ? GetCurrentObject(dc_, OBJ_BITMAP) : nullptr;
    if (selected && GetObjectA(selected, sizeof bitmap, &bitmap))
        result = Point(bitmap.bmWidth, bitmap.bmHeight);
    else
        result = Point();
}

void WinOffscreenSurface::resolution(Point& result) {
    result = Point(GetDeviceCaps(dc_, LOGPIXELSX), GetDeviceCaps(dc_, LOGPIXELSY));
}

GC* WinOffscreenSurface::graphicsContext() { return framework::throwIfNull(new (std::nothrow) WinOffscreenGC(this)); }

// The context draws on the surface's device context and keeps the surface in surface_.
WinOffscreenGC::WinOffscreenGC(WinOffscreenSurface* surface) : WinGC(surface->deviceContext(), nullptr), surface_(surface) {}

WinOffscreenGC::~WinOffscreenGC() {
    // reset runs while surface_ is still held.
    reset();
    surface_.release();
}

WinOffscreenSurface* createOffscreenSurface(GC& reference, const Rectangle& rect) {
    HDC screen = dcOf(reference);
    Fresh<WinOffscreenSurface> surface(new (std::nothrow) WinOffscreenSurface);
    if (!surface) fail(kNoMemory);
    surface->dc_ = CreateCompatibleDC(screen);
    // The bitmap is made compatible with the reference DC rather than the memory DC, so it takes
    // the reference device's format.
    HBITMAP bitmap = CreateCompatibleBitmap(screen, rect.width(), rect.height());
    if (!surface->dc_ || !bitmap) {
        if (bitmap) DeleteObject(bitmap);
        fail(kNoMemory);  // the surface deletes its device context
    }
    // previous_ keeps the object the bitmap replaced, which the destructor selects back.
    surface->previous_ = SelectObject(surface->dc_, bitmap);
    return surface.release();
}

void copySurface(GC& from, const Rectangle& source, GC& to, Point at) {
    // Copies the source rectangle unscaled, its top-left corner going to `at` in the target.
    BitBlt(dcOf(to), at.x, at.y, source.width(), source.height(), dcOf(from), source.left, source.top, SRCCOPY);
}

void stretchSurface(GC& from, const Rectangle& source, GC& to, const Rectangle& destination) {
    // Scales the source rectangle to fill the destination rectangle.
    StretchBlt(dcOf(to), destination.left, destination.top, destination.width(), destination.height(), dcOf(from),
               source.left, source.top, source.width(), source.height(), SRCCOPY);
}

}  // namespace toolkit
