// The preview view (pane, buttons and wrapper), as the converter core reaches
// it (ModelVexlor::previewView).  User-interface thread only.
#pragma once

#include "Key.h"

namespace framework {
class VisualComponent;
}

namespace converter {

class ViewVexlorPreview {
public:
    // The hand button's aspect; it is released before the gray picker is chosen.
    static constexpr char kHandButtonText[] = "ViewVexlorPreview::handButton";
    static constexpr framework::Key handButton{kHandButtonText};

    // Flag bits 1, 2 and 4 enable rotate, zoom-out and zoom-in, and the hand.
    virtual void updateButtons(int flags) = 0;
    // Shows the pane's zoom (0: the fitting view, no figure).
    virtual void setZoomText(double zoom) = 0;
    // The wrapper whose area is invalidated to redraw the preview.
    virtual framework::VisualComponent* previewWrapper() = 0;

protected:
    ~ViewVexlorPreview() = default;
};

}  // namespace converter
