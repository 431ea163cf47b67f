/*
 * Implements graphics contexts on a GDI device context. WinGC can take its context from a window
 * on first use, WinScreenGC borrows the screen's, and WinPaintGC takes the one from BeginPaint;
 * each gives it back in its destructor. Line size and fill pattern are kept in the object rather
 * than in GDI. Shapes are drawn by building a region and framing or filling it with a brush made
 * from the pattern or the background colour; the region and any brush are deleted after use. save
 * and restore pair SaveDC and RestoreDC with a stack shared by all contexts.
 */
#include "WinGC.h"

#include <cstring>

#include "Failure.h"
#include "Image.h"
#include "List.h"
#include "WinImage.h"
#include "WinLoader.h"

namespace framework {

namespace {

constexpr char kWinGCDC[] = "WinGC::DC";
constexpr char kWinGCAccess[] = "WinGC::access";

// What `save` keeps of a context beside the device context's own state.
struct SavedState {
    Point lineSize;
    GC::Pattern pattern;
};
// Ties the stack's element layout to a Point and a Pattern taking 16 bytes together; a change to
// either type stops the build here.
static_assert(sizeof(SavedState) == 16, "line size and pattern");

// The one stack of all contexts: saves and restores nest across contexts.
List<SavedState> saveStack;

// A positive length is used as given; zero or negative means the text is zero-terminated, and a
// null text counts as empty.
int textLength(const char* text, int length) {
    if (length > 0) return length;
    return text ? static_cast<int>(std::strlen(text)) : 0;
}

RECT toRect(const Rectangle& r) { return {r.left, r.top, r.right, r.bottom}; }

// Gives every context taken here the same starting font and palette.
void selectDefaults(HDC dc) {
    SelectObject(dc, GetStockObject(DEFAULT_GUI_FONT));
    SelectPalette(dc, static_cast<HPALETTE>(GetStockObject(DEFAULT_PALETTE)), FALSE);
}

// Runs `draw` with the background mode OPAQUE and puts the previous mode back.
template <class F>
void opaque(HDC dc, F&& draw) {
    const int previous = SetBkMode(dc, OPAQUE);
    draw();
    // SetBkMode answers 0 on failure, so the old mode is put back only when it was read.
    if (previous) SetBkMode(dc, previous);
}

}  // namespace

const Key WinGC::DC(kWinGCDC);
const Key WinGC::access(kWinGCAccess);

// A null dc with a window given means the context is fetched from the window on first use.
WinGC::WinGC(HDC dc, HWND window) : window_(window), dc_(dc) {}

WinGC::~WinGC() {
    // Only a context that belongs to a window is released here; WinScreenGC has no window, and
    // WinPaintGC's destructor, which runs first, detaches the context that EndPaint ends.
    if (window_ && dc_) ReleaseDC(window_, dc_);
    dc_ = nullptr;
    dropPatternBitmap();
}

void* WinGC::lookup(const Key& key) {
    if (key == DC) {
        // Fetched first so that the pointer answered holds a live handle when one can be had; it
        // may still hold null.
        deviceContext();
        return &dc_;
    }
    if (key == access) return this;
    return GC::lookup(key);
}

WinScreenGC::WinScreenGC() : WinGC(nullptr, nullptr) {
    if (HDC screen = GetDC(nullptr)) {
        selectDefaults(screen);
        setDeviceContext(screen);
    }
}

WinScreenGC::~WinScreenGC() {
    HDC screen = heldDeviceContext();
    if (!screen) return;
    // The screen's context is shared: it goes back as it came.
    reset();
    // reset leaves the raster mode alone, so it is put back to copy by hand before the shared
    // screen context is returned.
    SetROP2(screen, R2_COPYPEN);
    setDeviceContext(nullptr);
    ReleaseDC(nullptr, screen);
}

HDC WinGC::deviceContext() {
    // A failed GetDC leaves dc_ null and is tried again on the next call.
    if (!dc_ && window_) {
        dc_ = GetDC(window_);
        if (dc_) selectDefaults(dc_);
    }
    return dc_;
}

void WinGC::reset() {
    if (dc_) {
        SelectObject(dc_, GetStockObject(BLACK_PEN));
        SelectObject(dc_, GetStockObject(WHITE_BRUSH));
        selectDefaults(dc_);
    }
    lineSize_ = Point(1, 1);
    pattern_ = Pattern::solid();
    // Dropping the cached bitmap makes the next pattern brush be built from the solid pattern.
    dropPatternBitmap();
}

COLORREF WinGC::toColorref(Colour c) {
    return RGB(c.red(), c.green(), c.blue());
}

Colour WinGC::fromColorref(COLORREF c) {
    // Packs the channels as 0xRRGGBB: a COLORREF of 0x00563412 (red in the lowest byte) gives red
    // 0x12, green 0x34, blue 0x56 and so Colour 0x123456.
    return Colour((static_cast<std::uint32_t>(GetRValue(c)) << 16) | (static_cast<std::uint32_t>(GetGValue(c)) << 8) |
                  GetBValue(c));
}

void WinGC::save() {
    // The device context's own state goes on GDI's stack, while the line size and pattern go on
    // saveStack; restore pops both.
    saveStack.append({lineSize_, pattern_});
    SaveDC(deviceContext());
}

void WinGC::restore() {
    const int top = saveStack.count() - 1;
    if (top < 0) return;
    // RestoreDC with -1 pops the most recent SaveDC.
    if (HDC dc = deviceContext()) RestoreDC(dc, -1);
    const SavedState saved = saveStack.at(top);
    saveStack.removeAt(top);  // the storage goes with the last entry
    // Going through setPattern drops the cached bitmap only when the restored pattern differs.
    setLineSize(saved.lineSize);
    setPattern(saved.pattern);
}

void WinGC::translate(Point delta) { OffsetViewportOrgEx(deviceContext(), delta.x, delta.y, nullptr); }

Rectangle WinGC::clipBounds() {
    RECT r{};
    // An empty clip region answers a default Rectangle.
    if (GetClipBox(deviceContext(), &r) == NULLREGION) return Rectangle();
    return Rectangle(r.left, r.top, r.right, r.bottom);
}

void WinGC::intersectClip(const Rectangle& r) { IntersectClipRect(deviceContext(), r.left, r.top, r.right, r.bottom); }

void WinGC::excludeClip(const Rectangle& r) { ExcludeClipRect(deviceContext(), r.left, r.top, r.right, r.bottom); }

Colour WinGC::foreground() { return fromColorref(GetTextColor(deviceContext())); }

Colour WinGC::background() { return fromColorref(GetBkColor(deviceContext())); }

void WinGC::setForeground(Colour c) { SetTextColor(deviceContext(), toColorref(c)); }

void WinGC::setBackground(Colour c) { SetBkColor(deviceContext(), toColorref(c)); }

Point WinGC::lineSize() { return lineSize_; }

GC::Pattern WinGC::pattern() { return pattern_; }

void WinGC::setLineSize(Point size) { lineSize_ = size; }

void WinGC::setPattern(const Pattern& pattern) {
    // An equal pattern keeps the cached bitmap; a different one makes makeBrush rebuild it.
    if (pattern == pattern_) return;
    pattern_ = pattern;
    dropPatternBitmap();
}

int WinGC::rasterMode() {
    switch (GetROP2(deviceContext())) {
        case R2_COPYPEN:
            return kCopy;
        case R2_NOTMERGEPEN:
            return kNotMerge;
        case R2_NOTXORPEN:
            return kNotXor;
        default:
            // Any other GDI mode answers -1.
            return -1;
    }
}

void WinGC::setRasterMode(int mode) {
    static const int kModes[] = {R2_COPYPEN, R2_NOTMERGEPEN, R2_NOTXORPEN};
    // Indexes 0, 1 and 2 select copy, not-merge and not-xor; other values are ignored.
    if (mode < 0 || mode > 2) return;
    SetROP2(deviceContext(), kModes[mode]);
}

void WinGC::moveTo(Point p) { MoveToEx(deviceContext(), p.x, p.y, nullptr); }

void WinGC::lineTo(Point p) {
    HDC dc = deviceContext();
    POINT from{};
    // MoveToEx answers the old current position, which is the line's start, and leaves the current
    // position at the end point, as LineTo would.
    MoveToEx(dc, p.x, p.y, &from);
    // The pen uses the foreground (text) colour and is always one pixel wide; the line size does
    // not apply to lines.
    HPEN pen = CreatePen(PS_SOLID, 1, GetTextColor(dc));
    if (!pen) return;
    HGDIOBJ previous = SelectObject(dc, pen);
    // A polyline leaves out its last point: the extra point one pixel to the
    // right draws the end point too.
    const POINT points[3] = {from, {p.x, p.y}, {p.x + 1, p.y}};
    Polyline(dc, points, 3);
    // The old pen is put back before the new one is deleted.
    SelectObject(dc, previous);
    DeleteObject(pen);
}

void WinGC::dropPatternBitmap() {
    if (!patternBitmap_) return;
    DeleteObject(patternBitmap_);
    patternBitmap_ = nullptr;
}

HBRUSH WinGC::makeBrush(Brush brush) {
    // The background brush is built fresh each time from the current background colour; only the
    // pattern brush reuses a cached bitmap.
    if (brush == Brush::kBackground) return CreateSolidBrush(GetBkColor(deviceContext()));
    if (!patternBitmap_) {
        // A monochrome pattern brush draws 0 bits in the text colour and 1
        // bits in the background colour: the rows are inverted so that set
        // pattern bits come out in the foreground colour.  Rows are 16 bits.
        WORD rows[8];
        // Only the low byte of each row matters: a row of 0x0F becomes 0xF0 after ~ and the BYTE
        // cast, stored in a 16-bit word as the bitmap's rows need.
        for (int i = 0; i < 8; ++i) rows[i] = static_cast<BYTE>(~pattern_.rows[i]);
        patternBitmap_ = CreateBitmap(8, 8, 1, 1, rows);
        if (!patternBitmap_) return nullptr;
    }
    // The bitmap lives until the pattern changes or reset drops it; each call makes a new brush
    // over it, which the caller deletes.
    return CreatePatternBrush(patternBitmap_);
}

void WinGC::frame(HRGN region) {
    // Both helpers take ownership of the region: it is deleted whether or not a brush could be
    // made, and a null region draws nothing.
    HBRUSH brush = region ? makeBrush(Brush::kPattern) : nullptr;
    // The line size gives the border's width and height.
    if (brush) FrameRgn(deviceContext(), region, brush, lineSize_.x, lineSize_.y);
    if (brush) DeleteObject(brush);
    if (region) DeleteObject(region);
}

void WinGC::fill(HRGN region, Brush kind) {
    HBRUSH brush = region ? makeBrush(kind) : nullptr;
    if (brush) FillRgn(deviceContext(), region, brush);
    if (brush) DeleteObject(brush);
    if (region) DeleteObject(region);
}

namespace {
HRGN rectRegion(const Rectangle& r) {
    const RECT rect = toRect(r);
    return CreateRectRgnIndirect(&rect);
}
HRGN roundRegion(const Rectangle& r, Point corner) {
    return CreateRoundRectRgn(r.left, r.top, r.right, r.bottom, corner.x, corner.y);
}
HRGN ellipseRegion(const Rectangle& r) {
    const RECT rect = toRect(r);
    return CreateEllipticRgnIndirect(&rect);
}
}  // namespace

void WinGC::frameRect(const Rectangle& r) { frame(rectRegion(r)); }
void WinGC::fillRect(const Rectangle& r) { fill(rectRegion(r), Brush::kPattern); }
void WinGC::eraseRect(const Rectangle& r) { fill(rectRegion(r), Brush::kBackground); }
void WinGC::frameRoundRect(const Rectangle& r, Point c) { frame(roundRegion(r, c)); }
void WinGC::fillRoundRect(const Rectangle& r, Point c) { fill(roundRegion(r, c), Brush::kPattern); }
void WinGC::eraseRoundRect(const Rectangle& r, Point c) { fill(roundRegion(r, c), Brush::kBackground); }
void WinGC::frameEllipse(const Rectangle& r) { frame(ellipseRegion(r)); }
void WinGC::fillEllipse(const Rectangle& r) { fill(ellipseRegion(r), Brush::kPattern); }
void WinGC::eraseEllipse(const Rectangle& r) { fill(ellipseRegion(r), Brush::kBackground); }

Rectangle WinGC::fontMetrics() {
    TEXTMETRICA metrics{};
    if (!GetTextMetricsA(deviceContext(), &metrics)) fail(kNoTextMetrics);
    return Rectangle(0, metrics.tmAscent, metrics.tmMaxCharWidth, metrics.tmAscent + metrics.tmDescent);
}

Point WinGC::textExtent(const char* text, int length) {
    SIZE size{};
    if (!GetTextExtentPoint32A(deviceContext(), text, textLength(text, length), &size)) fail(kNoTextMetrics);
    return Point(size.cx, size.cy);
}

void WinGC::drawText(const char* text, int length) {
    HDC dc = deviceContext();
    // With TA_UPDATECP, TextOutA ignores its coordinates, draws at the current position and
    // advances it past the text, so calls in a row continue on one line.
    SetTextAlign(dc, TA_BASELINE | TA_UPDATECP);
    opaque(dc, [&] { TextOutA(dc, 0, 0, text, textLength(text, length)); });
}

void WinGC::drawTextAt(Point p, const char* text, int length) {
    moveTo(p);
    drawText(text, length);
}

void WinGC::drawTextInRect(const Rectangle& r, const char* text, int length) {
    HDC dc = deviceContext();
    SetTextAlign(dc, TA_BASELINE | TA_UPDATECP);
    const Rectangle metrics = fontMetrics();
    const int ascent = metrics.top;
    const int descent = metrics.bottom - metrics.top;
    // The baseline that centres the font's height in the rectangle.
    MoveToEx(dc, r.left, r.top + (r.height() >> 1) + ascent - ((ascent + descent) >> 1), nullptr);
    const RECT clip = toRect(r);
    // ETO_CLIPPED keeps the glyphs inside r.
    opaque(dc, [&] { ExtTextOutA(dc, 0, 0, ETO_CLIPPED, &clip, text, textLength(text, length), nullptr); });
}

void WinGC::drawImage(Image* image, Point p) {
    if (!image) return;
    // Draws the whole image, from its origin.
    drawImagePart(image, Point::zero.rectangleWithExtent(image->extent()), p);
}

void WinGC::drawImagePart(Image* image, const Rectangle& source, Point p) {
    WinImage* platform = lookupAs<WinImage>(image, WinImage::access);
    if (!platform || !platform->bitmap()) return;
    // Clipping the source to the image keeps BitBlt from reading outside the bitmap.
    const Rectangle inside = Rectangle::intersection(source, Point::zero.rectangleWithExtent(image->extent()));
    // The bitmap is selected into a memory context for the copy; the old selection is put back
    // before that context is deleted.
    HDC memory = CreateCompatibleDC(nullptr);
    if (!memory) return;
    HGDIOBJ previous = SelectObject(memory, platform->bitmap());
    BitBlt(deviceContext(), p.x, p.y, inside.width(), inside.height(), memory, inside.left, inside.top, SRCCOPY);
    SelectObject(memory, previous);
    DeleteDC(memory);
}

WinPaintGC::WinPaintGC(HWND window) : WinGC(nullptr, window) {
    HDC dc = BeginPaint(window, &paint_);
    if (!dc) return;
    WinLoader* loader = WinLoader::current();
    if (HPALETTE palette = loader ? loader->palette() : nullptr) {
        const BOOL child = (GetWindowLongA(window, GWL_STYLE) & WS_CHILD) != 0;
        // A child window selects the palette as a background palette.
        SelectPalette(dc, palette, child);
        RealizePalette(dc);
    }
    // The window's own font, if it answers one, replaces the default, and the background takes the
    // system window colour.
    if (HFONT font = reinterpret_cast<HFONT>(SendMessageA(window, WM_GETFONT, 0, 0))) SelectObject(dc, font);
    SetBkColor(dc, GetSysColor(COLOR_WINDOW));
    setDeviceContext(dc);
}

WinPaintGC::~WinPaintGC() {
    // reset selects stock objects into the paint context before EndPaint ends it.
    reset();
    EndPaint(window(), &paint_);
    // The paint's device context ends with the paint; any other one (taken
    // from the window when BeginPaint gave none) is released as usual.
    if (heldDeviceContext() == paint_.hdc) setDeviceContext(nullptr);
}

}  // namespace framework
