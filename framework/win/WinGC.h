// The graphics context on a GDI device context.
//
// A WinGC draws on the device context it was given, or on one it takes from
// its window (GetDC) the first time an operation needs it and releases when it
// is destroyed.  Without either, every GDI call gets a null device context and
// draws nothing.  Code that must call GDI itself asks for the device context
// by key: `lookup(WinGC::DC)` answers the address of the HDC field, taking the
// window's context first when needed.
//
// Contexts of a window's messages:
//   - paint context (WinPaintGC): made during WM_PAINT; BeginPaint on
//     construction, reset and EndPaint on destruction;
//   - erase context: a plain WinGC on the WM_ERASEBKGND device context and no
//     window;
//   - window context (WinWindowGC): drawing outside a paint, on the window's
//     own device context; a null window gives a context that never draws.
//
// The fill pattern is turned into a monochrome bitmap once per pattern and
// reused until the pattern changes.  User-interface thread only.
#pragma once

#include <windows.h>

#include "GC.h"
#include "Key.h"

namespace framework {

class WinGC : public GC {
public:
    static const Key DC;      // answered with the address of the HDC field
    static const Key access;  // answered with the WinGC

    // Either or both may be null (see above).
    WinGC(HDC dc, HWND window);
    // Releases a device context taken from the window.
    ~WinGC() override;

    void* lookup(const Key& key) override;

    // Selects the stock black pen, white brush, GUI font and default palette
    // into the device context, and sets the line size and pattern back.
    void reset();

    // The device context, taken from the window when there is none yet.
    HDC deviceContext();
    HWND window() const { return window_; }

    void save() override;
    void restore() override;
    void translate(Point delta) override;
    Rectangle clipBounds() override;
    void intersectClip(const Rectangle& r) override;
    void excludeClip(const Rectangle& r) override;
    Colour foreground() override;
    Colour background() override;
    void setForeground(Colour c) override;
    void setBackground(Colour c) override;
    Point lineSize() override;
    Pattern pattern() override;
    void setLineSize(Point size) override;
    void setPattern(const Pattern& pattern) override;
    int rasterMode() override;
    void setRasterMode(int mode) override;
    void moveTo(Point p) override;
    void lineTo(Point p) override;
    void frameRect(const Rectangle& r) override;
    void fillRect(const Rectangle& r) override;
    void eraseRect(const Rectangle& r) override;
    void frameRoundRect(const Rectangle& r, Point corner) override;
    void fillRoundRect(const Rectangle& r, Point corner) override;
    void eraseRoundRect(const Rectangle& r, Point corner) override;
    void frameEllipse(const Rectangle& r) override;
    void fillEllipse(const Rectangle& r) override;
    void eraseEllipse(const Rectangle& r) override;
    Rectangle fontMetrics() override;
    Point textExtent(const char* text, int length) override;
    void drawTextInRect(const Rectangle& r, const char* text, int length) override;
    void drawTextAt(Point p, const char* text, int length) override;
    void drawText(const char* text, int length) override;
    void drawImage(Image* image, Point p) override;
    void drawImagePart(Image* image, const Rectangle& source, Point p) override;

    static COLORREF toColorref(Colour c);
    static Colour fromColorref(COLORREF c);

protected:
    // Holds `dc` as the device context without taking ownership of it.
    void setDeviceContext(HDC dc) { dc_ = dc; }
    HDC heldDeviceContext() const { return dc_; }

private:
    enum class Brush { kPattern, kBackground };
    // Frames a region made by `makeRegion` with the line size.
    void frame(HRGN region);
    // Fills a region with the pattern or the background colour.
    void fill(HRGN region, Brush brush);
    HBRUSH makeBrush(Brush brush);
    void dropPatternBitmap();

    HWND window_;
    HDC dc_;
    Point lineSize_{1, 1};
    Pattern pattern_ = Pattern::solid();
    HBITMAP patternBitmap_ = nullptr;
};

// Draws on the window's device context, taken on first need.
class WinWindowGC : public WinGC {
public:
    explicit WinWindowGC(HWND window) : WinGC(nullptr, window) {}
};

// Draws on the whole screen, over every window: the screen's device context
// is taken when the context is made and released when it goes.  For short
// feedback drawn twice to undo itself (a divider dragged across windows).
class WinScreenGC : public WinGC {
public:
    WinScreenGC();
    ~WinScreenGC() override;
};

// The context of one WM_PAINT: BeginPaint, the loader's palette realised (in
// the background for a child window), the window's font, and the window colour
// as background.  Its end resets the device context and ends the paint.
class WinPaintGC : public WinGC {
public:
    explicit WinPaintGC(HWND window);
    ~WinPaintGC() override;

    const PAINTSTRUCT& paint() const { return paint_; }

private:
    PAINTSTRUCT paint_{};
};

}  // namespace framework
