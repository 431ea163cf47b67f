/*
 * Paints the etched tool bar's face and top line, and gives the base tool bar the position of its
 * first item and the size it adds. drawFrame fills the whole face first, so the two one-pixel rows
 * drawn after it lie on top.
 */
#include "EtchedToolBar.h"

#include <windows.h>

#include <new>

#include "Failure.h"
#include "GC.h"
#include "WinGC.h"

namespace toolkit {

using framework::Point;
using framework::Rectangle;

EtchedToolBar* EtchedToolBar::create() { return framework::throwIfNull(new (std::nothrow) EtchedToolBar); }

void EtchedToolBar::drawFrame(framework::GC& gc) {
    const Rectangle r = bounds();
    auto colour = [](int index) { return framework::WinGC::fromColorref(GetSysColor(index)); };
    gc.setBackground(colour(COLOR_BTNFACE));
    gc.eraseRect(r);
    gc.setBackground(colour(COLOR_BTNSHADOW));
    // The shadow row is the topmost pixel row and the highlight row lies under it, which makes the
    // line look cut into the face.
    gc.eraseRect(Rectangle(r.left, r.top, r.right, r.top + 1));
    gc.setBackground(colour(COLOR_BTNHIGHLIGHT));
    gc.eraseRect(Rectangle(r.left, r.top + 1, r.right, r.top + 2));
}

// For a bar 30 pixels high, y is (30 - 2) / 2 + 2 = 16.
Point EtchedToolBar::itemOrigin() { return Point(kIndent, (bounds().height() - 2) / 2 + 2); }

Point EtchedToolBar::extraSize() { return Point(2 * kIndent, 8); }

}  // namespace toolkit
