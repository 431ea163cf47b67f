// The preview pane of the main window, as the converter core reaches it.  The
// views implement it; the model hands it out through ModelVexlor::previewPart
// (null while there is no pane).  User-interface thread only: the workers
// reach it through UiThreadCalls.
#pragma once

#include "DevelopParams.h"

namespace converter {

class PartVexlorPreview {
public:
    // Mouse tools: none, the gray picker, and the two hand tools.
    static constexpr int kToolNone = 0;
    static constexpr int kToolGrayPicker = 149;
    static constexpr int kToolHand = 160;
    static constexpr int kToolHandPressed = 167;

    virtual int tool() = 0;
    // Sets the tool with its cursor and status text.
    virtual void setTool(int code) = 0;
    // Writes the pane's geometry (client rectangle, visible area, centre
    // fractions, zoom; the rotation unless keepRotation) into the snapshot,
    // asks the development worker for a preview and refreshes the option
    // controls.
    virtual void requestUpdate(DevelopParams* snapshot, bool keepRotation) = 0;
    // Fit-to-window zoom, the rotation of the library's settings entry, first-layout mark.
    virtual void resetForNewFile() = 0;
    // Forgets the visible area: centre fractions 0.5, fitted zoom, rotation 0.
    virtual void resetView() = 0;
    // The pane holds no image until the next development has been handed back.
    virtual void clearImageFlag() = 0;
    virtual bool hasImage() = 0;
    // Reads the worker's result back and redraws.
    virtual void update() = 0;
    // Quarter turns (value AND 3), kept in the bound library's settings entry.
    virtual void setRotation(int quarterTurns) = 0;

protected:
    ~PartVexlorPreview() = default;
};

}  // namespace converter
