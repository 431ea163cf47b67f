// The preview pane's pointer input: a press adds a tone-curve point at the
// level under the pointer or picks the gray point (PartVexlorPreview::
// pickGrayPoint); moves show the pixel readout (PartVexlorPreview::
// trackImagePoint) and drag the view with the hand tool; leaving the pane
// clears the readout's markers.  The readout itself is shown by a one-step
// task of the main loop (PixelReadoutTask), so that fast moves replace the
// readout waiting to be shown instead of piling up work.
//
// Life cycle: made by PartVexlorPreview::attachController; the pane holds it.
// User-interface thread only.
#pragma once

#include <cstdint>

#include "Controller.h"
#include "Point.h"
#include "Task.h"

namespace converter::views {

class PartVexlorPreview;

class PreviewController : public framework::Controller {
public:
    explicit PreviewController(PartVexlorPreview* pane);

    void mouseDown(framework::Point p) override;
    void rightMouseDown(framework::Point p) override { framework::Controller::rightMouseDown(p); }
    void mouseMove(framework::Point p) override;
    void mouseExit(framework::Point p) override;

    bool pressed() const { return pressed_ != 0; }
    bool readoutShown() const { return readoutShown_ != 0; }
    void setReadoutShown(bool shown) { readoutShown_ = shown ? 1 : 0; }
    framework::Point anchor() const { return anchor_; }
    PartVexlorPreview* pane() const { return pane_; }

private:
    std::uint8_t pressed_ = 0;
    std::uint8_t readoutShown_ = 0;
    framework::Point anchor_;   // press position plus the scroll origin (canvas coordinates)
    PartVexlorPreview* pane_;   // not counted: the pane holds the controller
};

// One readout: the position in output-image pixels and the preview's colour
// there; -1 where there is no value.  Its step shows it in the folder view,
// the histogram and the tone editor; it throws -1 when the model, the pane,
// the folder view or its histogram is missing.
class PixelReadoutTask : public framework::Task {
public:
    PixelReadoutTask(int x, int y, int red, int green, int blue);

    void step() override;

    int x() const { return x_; }
    int y() const { return y_; }
    int red() const { return red_; }
    int green() const { return green_; }
    int blue() const { return blue_; }

private:
    std::int32_t x_, y_, red_, green_, blue_;
};

}  // namespace converter::views
