// Off-screen drawing: a memory bitmap with its own graphics context, so that a
// picture is composed away from the screen and then copied or stretched onto
// a window in one step without flicker.
//
// A surface is a counted drawing surface (DisplaySurface::access) on a memory
// device context with its own bitmap selected; its origin is always (0, 0) and
// its size is the bitmap's.  Every context it hands out (WinOffscreenGC)
// holds a counted reference to it, so the surface lives as long as anything
// draws into it.  Destroying it selects the previous bitmap back and deletes
// its bitmap and device context.  User-interface thread only.
#pragma once

#include <windows.h>

#include "DisplaySurface.h"
#include "GC.h"
#include "Rectangle.h"
#include "Ref.h"
#include "WinGC.h"

namespace toolkit {

class WinOffscreenSurface final : public framework::DisplaySurface {
public:
    ~WinOffscreenSurface() override;

    void origin(framework::Point& result) override;
    // The width and height of the bitmap selected in the device context.
    void extent(framework::Point& result) override;
    // The device context's LOGPIXELSX and LOGPIXELSY.
    void resolution(framework::Point& result) override;
    // A new WinOffscreenGC (count 0) on the surface; throws kNoMemory.
    framework::GC* graphicsContext() override;

    HDC deviceContext() const { return dc_; }

private:
    friend WinOffscreenSurface* createOffscreenSurface(framework::GC& reference, const framework::Rectangle& rect);
    WinOffscreenSurface() = default;

    HDC dc_ = nullptr;
    HGDIOBJ previous_ = nullptr;  // selected before the surface's own bitmap
};

// A graphics context on a surface's device context, without a window.  Its end
// resets the device context, then lets go of the surface.
class WinOffscreenGC final : public framework::WinGC {
public:
    explicit WinOffscreenGC(WinOffscreenSurface* surface);
    ~WinOffscreenGC() override;

    WinOffscreenSurface* surface() const { return surface_.get(); }

private:
    framework::Ref<WinOffscreenSurface> surface_;
};

// A new surface (count 0) whose bitmap is compatible with the device context
// of `reference` (any context that answers WinGC::DC) and has the rectangle's
// width and height.  Throws kNoMemory when the device context or the bitmap
// cannot be made.
WinOffscreenSurface* createOffscreenSurface(framework::GC& reference, const framework::Rectangle& rect);
// BitBlt (SRCCOPY) of `source` of one context to `to` in the other.
void copySurface(framework::GC& from, const framework::Rectangle& source, framework::GC& to, framework::Point at);
// StretchBlt (SRCCOPY) of `source` of one context onto `destination` of the other.
void stretchSurface(framework::GC& from, const framework::Rectangle& source, framework::GC& to,
                    const framework::Rectangle& destination);

}  // namespace toolkit
