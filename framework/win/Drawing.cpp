/*
 * Draws on a GC's Windows device context and moves 24-bit images between the toolkit and
 * device-independent bitmaps. Functions that need the device context find it through
 * deviceContextOf and do nothing when the GC has none; drawPolygon and drawPolyline instead draw
 * through the GC's own moveTo and lineTo. GDI objects created for a call are selected, used,
 * deselected by restoring the previous object, and deleted. The clipboard copy and imageFromDib
 * convert between top-down RGB rows and bottom-up BGR rows padded to four bytes.
 */
#include "Drawing.h"

#include <cstdint>
#include <cstring>
#include <vector>

#include "Failure.h"
#include "Object.h"
#include "WinGC.h"

namespace framework {

namespace {

Colour systemColour(int index) { return WinGC::fromColorref(GetSysColor(index)); }

void fillSolid(HDC dc, int left, int top, int right, int bottom, int colourIndex) {
    const RECT r{left, top, right, bottom};
    // Brushes from GetSysColorBrush belong to the system, so none is deleted here.
    FillRect(dc, &r, GetSysColorBrush(colourIndex));
}

void lines(GC& gc, const Point* points, int count, bool close) {
    if (!points || count < 2) return;
    gc.moveTo(points[0]);
    for (int i = 1; i < count; ++i) gc.lineTo(points[i]);
    // Closing needs a third point; two points give a single line either way.
    if (close && count > 2) gc.lineTo(points[0]);
}

}  // namespace

HDC deviceContextOf(GC& gc) {
    // A GC without a Windows device context answers null for WinGC::DC.
    auto* dc = static_cast<HDC*>(gc.lookup(WinGC::DC));
    return dc ? *dc : nullptr;
}

void selectDefaultGuiFont(GC& gc) {
    if (HDC dc = deviceContextOf(gc)) SelectObject(dc, GetStockObject(DEFAULT_GUI_FONT));
}

void useWindowColors(GC& gc) {
    gc.setForeground(systemColour(COLOR_WINDOWTEXT));
    gc.setBackground(systemColour(COLOR_WINDOW));
}

void useHighlightColors(GC& gc) {
    gc.setForeground(systemColour(COLOR_HIGHLIGHTTEXT));
    gc.setBackground(systemColour(COLOR_HIGHLIGHT));
}

void useFaceBackground(GC& gc) { gc.setBackground(systemColour(COLOR_BTNFACE)); }
void useGrayBackground(GC& gc) { gc.setBackground(systemColour(COLOR_GRAYTEXT)); }

void fillPolygon(GC& gc, const Point* points, int count) {
    HDC dc = deviceContextOf(gc);
    if (!dc || !points || count < 3) return;
    std::vector<POINT> corners(static_cast<std::size_t>(count));
    for (int i = 0; i < count; ++i) corners[static_cast<std::size_t>(i)] = {points[i].x, points[i].y};
    // The fill takes the GC's foreground colour; the NULL_PEN below keeps the outline from being
    // drawn.
    HBRUSH brush = CreateSolidBrush(WinGC::toColorref(gc.foreground()));
    if (!brush) return;
    HGDIOBJ oldBrush = SelectObject(dc, brush);
    HGDIOBJ oldPen = SelectObject(dc, GetStockObject(NULL_PEN));
    Polygon(dc, corners.data(), count);
    // The previous pen and brush go back in before the brush is deleted, so the context never
    // holds a deleted object.
    SelectObject(dc, oldPen);
    SelectObject(dc, oldBrush);
    DeleteObject(brush);
}

void drawPolygon(GC& gc, const Point* points, int count) { lines(gc, points, count, true); }
void drawPolyline(GC& gc, const Point* points, int count) { lines(gc, points, count, false); }

Rectangle drawSunkenBorder(GC& gc, const Rectangle& r) {
    if (HDC dc = deviceContextOf(gc)) {
        // Each ring: its top and left in the first colour, its bottom and right
        // (corners included) in the second.
        struct Ring {
            int grow, topLeft, bottomRight;
        };
        // The inner ring grows by 1 and the outer ring by 2. For r = (10,10,50,30), the inner
        // ring's top row covers x 9 to 49 at y 9 and its bottom row covers x 9 to 50 at y 30. The
        // answer is (8,8,52,32), the outer ring's outside edge.
        for (const Ring ring : {Ring{1, COLOR_3DDKSHADOW, COLOR_3DLIGHT}, Ring{2, COLOR_BTNSHADOW, COLOR_BTNHIGHLIGHT}}) {
            const int l = r.left - ring.grow, t = r.top - ring.grow, rr = r.right + ring.grow, b = r.bottom + ring.grow;
            fillSolid(dc, l, t, rr - 1, t + 1, ring.topLeft);
            fillSolid(dc, l, t, l + 1, b - 1, ring.topLeft);
            fillSolid(dc, l, b - 1, rr, b, ring.bottomRight);
            fillSolid(dc, rr - 1, t, rr, b, ring.bottomRight);
        }
    }
    return Rectangle(r.left - 2, r.top - 2, r.right + 2, r.bottom + 2);
}

Point defaultBorderInset() { return Point(2, 2); }

void copyRectangle(Rectangle& to, const Rectangle& from) {
    to.left = from.left;
    to.top = from.top;
    to.right = from.right;
    to.bottom = from.bottom;
}

int copyImageToClipboard(const toolkit::RgbImage& image, const Rectangle& part) {
    const auto& raster = image.raster();
    // Only the part inside the raster is copied; an empty intersection still empties the clipboard
    // and answers 0.
    Rectangle clip = Rectangle::intersection(part, Rectangle(0, 0, raster.width, raster.height));
    // The clipboard takes data only from an owner window: a hidden one for this call.
    HWND owner = CreateWindowExA(0, "STATIC", "", 0, 0, 0, 0, 0, HWND_MESSAGE, nullptr, nullptr, nullptr);
    if (!owner) return 0;
    if (!OpenClipboard(owner)) {
        DestroyWindow(owner);
        return 0;
    }
    EmptyClipboard();
    int placed = 0;
    const int w = clip.width(), h = clip.height();
    if (w > 0 && h > 0 && raster.rows) {
        // Rows of 24-bit pixels are padded to a multiple of 4 bytes: width 5 gives 15 bytes,
        // stored as 16.
        const std::uint64_t stride = (static_cast<std::uint64_t>(w) * 3 + 3) & ~std::uint64_t{3};
        const std::uint64_t bytes = sizeof(BITMAPINFOHEADER) + stride * static_cast<std::uint64_t>(h);
        // Blocks of 0x7FFFFFFF bytes or more are not allocated, and nothing is placed.
        HGLOBAL block = bytes < 0x7FFFFFFF ? GlobalAlloc(GMEM_MOVEABLE | GMEM_ZEROINIT, static_cast<SIZE_T>(bytes)) : nullptr;
        auto* base = block ? static_cast<std::uint8_t*>(GlobalLock(block)) : nullptr;
        if (base) {
            BITMAPINFOHEADER header{};
            header.biSize = sizeof header;
            header.biWidth = w;
            // A positive height means bottom-up rows, so picture row y is stored at row h-1-y.
            header.biHeight = h;
            header.biPlanes = 1;
            header.biBitCount = 24;
            header.biCompression = BI_RGB;
            header.biSizeImage = static_cast<DWORD>(stride * static_cast<std::uint64_t>(h));
            // Dots per inch become pixels per metre: 96 dpi gives 960000 / 254 = 3779.
            header.biXPelsPerMeter = image.xDpi() * 10000 / 254;
            header.biYPelsPerMeter = image.yDpi() * 10000 / 254;
            std::memcpy(base, &header, sizeof header);
            for (int y = 0; y < h; ++y) {
                const std::uint8_t* from = image.row(clip.top + y) + static_cast<std::size_t>(clip.left) * 3;
                std::uint8_t* to = base + sizeof header + stride * static_cast<std::uint64_t>(h - 1 - y);
                for (int x = 0; x < w; ++x) {
                    // The image's rows are RGB and the bitmap's are BGR, so the first and third
                    // bytes swap.
                    to[3 * x] = from[3 * x + 2];
                    to[3 * x + 1] = from[3 * x + 1];
                    to[3 * x + 2] = from[3 * x];
                }
            }
            GlobalUnlock(block);
            // After a successful SetClipboardData the block belongs to the clipboard; otherwise it
            // is freed below.
            if (SetClipboardData(CF_DIB, block)) {
                placed = 1;
                block = nullptr;  // the clipboard owns it now
            }
        }
        if (block) GlobalFree(block);
    }
    CloseClipboard();
    DestroyWindow(owner);
    return placed;
}

toolkit::RgbImage* imageFromDib(const BITMAPINFOHEADER& header, const void* bits, int quarterTurns) {
    // Only 24-bit bitmaps with positive width and height are taken, which also means bottom-up
    // rows; anything else fails with kCleanedUp.
    if (header.biBitCount != 24 || header.biWidth <= 0 || header.biHeight <= 0 || !bits) fail(kCleanedUp);
    const int w = header.biWidth, h = header.biHeight;
    const std::uint64_t stride = (static_cast<std::uint64_t>(w) * 3 + 3) & ~std::uint64_t{3};
    if (stride * static_cast<std::uint64_t>(h) > 0x7FFFFFFF) fail(kCleanedUp);
    // Only the low two bits count, so 5 turns like 1 and -1 turns like 3; odd turns swap width and
    // height.
    const int turn = quarterTurns & 3;
    const bool odd = turn & 1;
    Fresh<toolkit::InlineRgbImage> image(toolkit::InlineRgbImage::create(odd ? Point(h, w) : Point(w, h)));
    const auto* source = static_cast<const std::uint8_t*>(bits);
    for (int y = 0; y < h; ++y) {  // y counts from the top of the picture
        const std::uint8_t* row = source + stride * static_cast<std::uint64_t>(h - 1 - y);
        for (int x = 0; x < w; ++x) {
            int tx = x, ty = y;
            switch (turn) {
                // One quarter turn is clockwise. With w=4 and h=2, the source's top-left pixel
                // (0,0) lands at (1,0), the top-right of the 2-wide result.
                case 1: tx = h - 1 - y; ty = x; break;
                case 2: tx = w - 1 - x; ty = h - 1 - y; break;
                case 3: tx = y; ty = w - 1 - x; break;
                default: break;
            }
            std::uint8_t* to = image->row(ty) + static_cast<std::size_t>(tx) * 3;
            // Bitmap bytes are BGR; the image takes them as RGB.
            to[0] = row[3 * x + 2];
            to[1] = row[3 * x + 1];
            to[2] = row[3 * x];
        }
    }
    return image.release();
}

}  // namespace framework

namespace framework {

void drawGroupFrame(GC& gc, int x0, int y0, int R, int B, bool stockWhite, Colour light, Colour dark) {
    HDC dc = deviceContextOf(gc);
    if (!dc) return;
    HPEN lightPen = stockWhite ? nullptr : CreatePen(PS_SOLID, 1, WinGC::toColorref(light));
    // With stockWhite or a failed CreatePen, the stock white pen draws the light lines; only a
    // created pen is deleted.
    HGDIOBJ old = SelectObject(dc, lightPen ? static_cast<HGDIOBJ>(lightPen) : GetStockObject(WHITE_PEN));
    auto line = [dc](int x1, int y1, int x2, int y2) {
        MoveToEx(dc, x1, y1, nullptr);
        LineTo(dc, x2, y2);
    };
    // The light lines run one pixel inside the top and left edges and along the bottom and right
    // edges, so each dark line drawn below has a light one beside it.
    line(x0 + 1, y0 + 1, R - 1, y0 + 1);
    line(x0, B - 1, R - 1, B - 1);
    line(x0 + 1, y0 + 1, x0 + 1, B - 2);
    line(R - 1, y0, R - 1, B - 1);
    HPEN darkPen = CreatePen(PS_SOLID, 1, WinGC::toColorref(dark));
    // Without a dark pen only the light lines are drawn.
    if (darkPen) {
        SelectObject(dc, darkPen);
        MoveToEx(dc, x0, B - 2, nullptr);
        LineTo(dc, x0, y0);
        LineTo(dc, R - 2, y0);
        LineTo(dc, R - 2, B - 2);
        LineTo(dc, x0, B - 2);
    }
    // The original pen goes back before either created pen is deleted.
    SelectObject(dc, old);
    if (darkPen) DeleteObject(darkPen);
    if (lightPen) DeleteObject(lightPen);
}

}  // namespace framework
