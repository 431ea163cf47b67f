// The light converter's main window rules, which its edition record hands
// to the core: a window of one fixed size with a short system menu, placed
// at the kept rectangle's corner and redrawn whole when the program is
// activated again.
//
// All run on the user-interface thread, called by the core's window
// building, placement, sizing hooks and the application's resume.
#pragma once

#include <windows.h>

#include "Point.h"
#include "Rectangle.h"

namespace converter {
class ModelVexlor;
}

namespace light {

// The About box's command.
constexpr int kAboutCommand = 700;

// Deletes the Maximize, Minimize, Size and Restore items (positions 4, 3, 2
// and 0 of the standard menu; Move and Close stay) and appends a separator
// and the About item, the second item of string 1320.
void shapeSystemMenu(HWND window);

// Where the window first opens: at the corner of `stored`, or of `present`
// when `stored` is empty (equal left and right, or top and bottom), always
// with the extent of `present` (the fixed frame).  No growing and no move
// back on screen.
framework::Rectangle placeWindow(const framework::Rectangle& stored, const framework::Rectangle& present);

// Redraws the whole window with its frame and children, erasing first.
void redrawWindow(HWND window);

// After a size change: the window goes back to the frame around the fixed
// client extent at its present corner, and the content is laid out in that
// extent.  Nothing without the window's content.  It serves both sizing
// hooks: once the window is first laid out, the framework reports every
// size change as a drag step and lays out again only when a drag ends; the
// window has no sizing border, so a size change is always another
// program's or the system's, and no drag end follows it.
void restoreFixedExtent(converter::ModelVexlor& model, framework::Point windowSize, framework::Point proposedContent);

}  // namespace light
