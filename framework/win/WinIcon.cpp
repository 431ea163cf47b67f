#include "WinIcon.h"

#include <new>

#include "Failure.h"
#include "GC.h"
#include "WinGC.h"
#include "WinLoader.h"

namespace framework {

namespace {

constexpr char kWinIconAccess[] = "WinIcon::access";

// Raster operations of the highlight: destination AND (pattern OR source),
// then destination OR (pattern AND source).
constexpr DWORD kDestAndPatternOrSource = 0x00A803A9;
constexpr DWORD kDestOrPatternAndSource = 0x00EA02E9;

// A checkerboard brush, or null.
HBRUSH checkerboardBrush() {
    static const WORD rows[8] = {0xAA, 0x55, 0xAA, 0x55, 0xAA, 0x55, 0xAA, 0x55};
    HBITMAP bitmap = CreateBitmap(8, 8, 1, 1, rows);
    if (!bitmap) return nullptr;
    HBRUSH brush = CreatePatternBrush(bitmap);
    DeleteObject(bitmap);  // the brush keeps its own copy
    return brush;
}

// Paints the checkerboard into the opaque part of the colour bitmap in
// `colour` (whose mask is in `mask`): every pixel where the pattern is 0
// becomes black, then the highlight colour.  Answers whether it was done.
bool paintCheckerboard(HDC colour, HDC mask, int w, int h) {
    HBRUSH brush = checkerboardBrush();
    if (!brush) return false;
    HGDIOBJ previous = SelectObject(colour, brush);
    // Mask bits 0 (opaque) come from the monochrome source as the text colour.
    SetTextColor(colour, RGB(0, 0, 0));
    SetBkColor(colour, RGB(255, 255, 255));
    BitBlt(colour, 0, 0, w, h, mask, 0, 0, kDestAndPatternOrSource);
    SetTextColor(colour, GetSysColor(COLOR_HIGHLIGHT));
    SetBkColor(colour, RGB(0, 0, 0));
    BitBlt(colour, 0, 0, w, h, mask, 0, 0, kDestOrPatternAndSource);
    SelectObject(colour, previous);
    DeleteObject(brush);
    return true;
}

}  // namespace

const Key WinIcon::access(kWinIconAccess);

WinIcon::WinIcon(HICON icon) : icon_(icon) {}

WinIcon::~WinIcon() {
    if (highlighted_) DestroyIcon(highlighted_);
}

WinIcon* WinIcon::load(const char* name) {
    WinLoader* loader = WinLoader::current();
    HICON icon = loader ? loader->loadIcon(name) : nullptr;
    if (!icon) return nullptr;
    return throwIfNull(new (std::nothrow) WinIcon(icon));
}

void* WinIcon::lookup(const Key& key) {
    if (key == access) return this;
    return Object::lookup(key);
}

void WinIcon::draw(GC* gc, const Rectangle& r, int highlight) {
    HDC* dc = lookupAs<HDC>(gc, WinGC::DC);
    if (!dc || !*dc) return;
    HICON shown = icon_;
    if (highlight) {
        if (HICON h = highlighted()) shown = h;
    }
    DrawIconEx(*dc, r.left, r.top, shown, r.width(), r.height(), 0, nullptr, DI_NORMAL);
}

HICON WinIcon::highlighted() {
    if (highlighted_) return highlighted_;
    ICONINFO info{};
    if (!GetIconInfo(icon_, &info)) return nullptr;
    BITMAP size{};
    GetObjectA(info.hbmColor, sizeof size, &size);
    bool painted = false;
    HDC colour = CreateCompatibleDC(nullptr);
    HDC mask = CreateCompatibleDC(nullptr);
    if (colour && mask) {
        HGDIOBJ previousColour = SelectObject(colour, info.hbmColor);
        HGDIOBJ previousMask = SelectObject(mask, info.hbmMask);
        painted = paintCheckerboard(colour, mask, size.bmWidth, size.bmHeight);
        SelectObject(mask, previousMask);
        SelectObject(colour, previousColour);
    }
    if (mask) DeleteDC(mask);
    if (colour) DeleteDC(colour);
    if (painted) highlighted_ = CreateIconIndirect(&info);
    if (info.hbmColor) DeleteObject(info.hbmColor);
    if (info.hbmMask) DeleteObject(info.hbmMask);
    return highlighted_;
}

}  // namespace framework
