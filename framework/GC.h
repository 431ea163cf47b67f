// The graphics context: the one interface through which components draw, in
// the pixel coordinates of the surface it draws on (WinGC on Windows).
//
// A context is a counted object.  Whoever made it owns it: a window hands its
// paint or erase context to the drawing code for the length of one message; a
// context asked of a surface belongs to the caller's reference.  Contexts do not
// share drawing state, except that `save` and `restore` use one stack for the
// whole process, so saves and restores must nest across contexts.
// User-interface thread only.
//
// Colours are framework colours (0x00RRGGBB).  Texts are 8-bit strings with a
// byte count; a count <= 0 means the whole NUL-terminated text.
#pragma once

#include <cstdint>
#include <cstring>

#include "Colour.h"
#include "Object.h"
#include "Point.h"
#include "Rectangle.h"

namespace framework {

class Image;

class GC : public virtual Object {
public:
    // An 8x8 monochrome fill pattern: byte i is row i, bit 7 its leftmost
    // pixel.  A set bit draws in the foreground colour, a clear bit in the
    // background colour; all ones fills solid in the foreground colour.
    struct Pattern {
        std::uint8_t rows[8];

        static Pattern solid() { return {{0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF}}; }
        friend bool operator==(const Pattern& a, const Pattern& b) {
            return std::memcmp(a.rows, b.rows, sizeof a.rows) == 0;
        }
        friend bool operator!=(const Pattern& a, const Pattern& b) { return !(a == b); }
    };

    // Raster modes: how a line or shape meets the pixels under it.
    enum RasterMode : int {
        kCopy = 0,      // the pen's colour replaces the pixel
        kNotMerge = 1,  // NOT (pen OR pixel)
        kNotXor = 2,    // NOT (pen XOR pixel)
    };

    // Pushes the line size and pattern on the shared stack and saves the
    // surface's own state (clip, origin, colours).
    virtual void save() = 0;
    // Undoes the newest save of any context; nothing when the stack is empty.
    virtual void restore() = 0;
    // Moves the origin by `delta`.
    virtual void translate(Point delta) = 0;
    // The bounds of what can still be drawn; (0,0,0,0) when nothing can.
    virtual Rectangle clipBounds() = 0;
    virtual void intersectClip(const Rectangle& r) = 0;
    virtual void excludeClip(const Rectangle& r) = 0;
    virtual Colour foreground() = 0;
    virtual Colour background() = 0;
    virtual void setForeground(Colour c) = 0;
    virtual void setBackground(Colour c) = 0;
    // The width and height of frame strokes; lines are always one pixel wide.
    virtual Point lineSize() = 0;
    virtual Pattern pattern() = 0;
    virtual void setLineSize(Point size) = 0;
    virtual void setPattern(const Pattern& pattern) = 0;
    // A RasterMode, or -1 for a mode set by other means.
    virtual int rasterMode() = 0;
    // Values other than the RasterModes are ignored.
    virtual void setRasterMode(int mode) = 0;
    virtual void moveTo(Point p) = 0;
    // A one-pixel line in the foreground colour from the current position to
    // `p`, both ends included; `p` becomes the current position.
    virtual void lineTo(Point p) = 0;
    // Frames draw with the pattern and the line size; fills with the pattern;
    // erases with the background colour.
    virtual void frameRect(const Rectangle& r) = 0;
    virtual void fillRect(const Rectangle& r) = 0;
    virtual void eraseRect(const Rectangle& r) = 0;
    // `corner` is the width and height of the ellipse that rounds the corners.
    virtual void frameRoundRect(const Rectangle& r, Point corner) = 0;
    virtual void fillRoundRect(const Rectangle& r, Point corner) = 0;
    virtual void eraseRoundRect(const Rectangle& r, Point corner) = 0;
    virtual void frameEllipse(const Rectangle& r) = 0;
    virtual void fillEllipse(const Rectangle& r) = 0;
    virtual void eraseEllipse(const Rectangle& r) = 0;
    // From (0, ascent) to (widest character, ascent + descent) of the current
    // font.  Throws kNoTextMetrics when the font cannot be measured.
    virtual Rectangle fontMetrics() = 0;
    // Width and height of the text.  Throws kNoTextMetrics when it cannot be
    // measured.
    virtual Point textExtent(const char* text, int length) = 0;
    // The text on one line, clipped to `r` and centred in it vertically, on
    // the background colour.
    virtual void drawTextInRect(const Rectangle& r, const char* text, int length) = 0;
    virtual void drawTextAt(Point p, const char* text, int length) = 0;
    // At the current position (the baseline's start), which moves past the
    // text; on the background colour.
    virtual void drawText(const char* text, int length) = 0;
    // The whole image with its top-left at `p`.
    virtual void drawImage(Image* image, Point p) = 0;
    // The part of `source` that lies inside the image, with its top-left at `p`.
    virtual void drawImagePart(Image* image, const Rectangle& source, Point p) = 0;

    // Saves on construction and restores when the scope is left, however it
    // is left: the save stack is shared by every context, so one save left
    // behind by a throw would make every later restore apply the wrong state.
    class SaveScope {
    public:
        explicit SaveScope(GC& gc) : gc_(gc) { gc.save(); }
        ~SaveScope() {
            try {
                gc_.restore();
            } catch (...) {
                // a context that cannot reach its surface any more has nothing to restore
            }
        }
        SaveScope(const SaveScope&) = delete;
        SaveScope& operator=(const SaveScope&) = delete;

    private:
        GC& gc_;
    };
};

}  // namespace framework
