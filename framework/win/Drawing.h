// Small drawing jobs on a graphics context, and RGB images to and from
// device-independent bitmaps.  Functions that draw with GDI directly take the
// context's device context (from its window when it has none yet).
// User-interface thread.
#pragma once

#include <windows.h>

#include "GC.h"
#include "Point.h"
#include "Rectangle.h"
#include "RgbImage.h"

namespace framework {

// Text and background colours: window text on window, highlight text on highlight.
void useWindowColors(GC& gc);
void useHighlightColors(GC& gc);
// Background colour: button face, or grey text.
void useFaceBackground(GC& gc);
void useGrayBackground(GC& gc);

// Fills the polygon in the foreground colour, without an outline.
void fillPolygon(GC& gc, const Point* points, int count);
// Lines through the points (at least 2), in the foreground colour; the polygon
// closes back to the first point when it has more than 2.
void drawPolygon(GC& gc, const Point* points, int count);
void drawPolyline(GC& gc, const Point* points, int count);

// Two one-pixel rings just outside `r`: inner dark shadow (top, left) and
// light (bottom, right), outer shadow and highlight.  Answers `r` grown by 2.
Rectangle drawSunkenBorder(GC& gc, const Rectangle& r);
Point defaultBorderInset();
void copyRectangle(Rectangle& to, const Rectangle& from);

// The part of `image` inside `part` (clipped to it) on the clipboard as a
// CF_DIB.  An empty part, or no memory, leaves the clipboard empty; answers
// whether something was put there.
int copyImageToClipboard(const toolkit::RgbImage& image, const Rectangle& part);
// A new image (count 0) from a bottom-up 24-bit DIB, turned by `quarterTurns`
// clockwise (0-3).  Throws kNoMemory, or kCleanedUp for a bitmap that is not
// 24-bit or whose size lies.
toolkit::RgbImage* imageFromDib(const BITMAPINFOHEADER& header, const void* bits, int quarterTurns);

// The device context of a context (taken from its window when needed), or null.
HDC deviceContextOf(GC& gc);
// Selects the default GUI font into the context's device context: the font a
// window's own context measures with (a paint context may hold the window's
// or the system font), so that text drawn in a paint fits what was measured
// at layout.  Undone by the context's restore.
void selectDefaultGuiFont(GC& gc);

}  // namespace framework

namespace framework {

// The group frame of a titled frame on the context's device context, with
// x0, y0 its top-left and R, B the frame rectangle's right and bottom: light
// lines (the white stock pen, or a pen of `light` when `stockWhite` is false)
// at the top, bottom, left and right, then the dark outline in `dark`.
void drawGroupFrame(GC& gc, int x0, int y0, int right, int bottom, bool stockWhite, Colour light, Colour dark);

}  // namespace framework
