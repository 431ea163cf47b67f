// The four mouse tools of an image view, each a controller on the view:
//   - the marquee tool selects a rectangle of the image (the model's clip
//     rectangle): a drag on the image starts a new one, a drag inside moves
//     it, a drag at an edge or a corner resizes it (a corner keeps the
//     proportions of the rectangle it started from); a click clears it;
//   - the zoom tools step the zoom in or out at the clicked point;
//   - the hand tool drags the image.
// While the marquee tool drags, the marquee is drawn in inverting mode and the
// status line shows "[x,y] (left,top)-(width,height)".
//
// Cursors come from the program's cursor resources: "ZOOM_IN", "ZOOM_OUT",
// "HAND" when a tool is made, and the marquee's "MAQ_L2R", "MAQ_T2B",
// "MAQ_TL2BR", "MAQ_BL2TR" when first needed; a missing one leaves the
// default cursor.  The view owns its tools; a tool points back to the view
// without a count.  User-interface thread only.
#pragma once

#include "Controller.h"

namespace toolkit {

class ImageView;

// Fresh tools (count 0); throw kNoMemory.
framework::Controller* createMarqueeTool(ImageView& view);
// `step` +1 zooms in, -1 out.
framework::Controller* createZoomTool(ImageView& view, int step);
framework::Controller* createHandTool(ImageView& view);

}  // namespace toolkit
