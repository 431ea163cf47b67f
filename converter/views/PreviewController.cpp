/*
 * Turns pointer input on the preview pane into tone-curve points, gray-point picks, hand-tool
 * scrolling and the clearing of readout markers, and shows one pixel readout per task in the
 * folder view, the histogram and the tone editor. PixelReadoutTask::step sets the controller's
 * readoutShown flag whenever it shows a marker. mouseExit clears the markers only while that flag
 * is set, so the two share that one piece of state.
 */
#include "PreviewController.h"

#include "Event.h"
#include "PartVexlorHist.h"
#include "PartVexlorPreview.h"
#include "PartVexlorTone.h"
#include "ViewVexlorFolder.h"
#include "core/model/ModelVexlor.h"
#include "core/workers/QueueWorker.h"

namespace converter::views {

namespace {

// The tools that keep the tone editor's marker off.
bool keepsToneMarkerOff(int tool) { return tool == 149 || tool == 158 || tool == 159 || tool == 160; }

// Both lookups give null when there is no model or the part is not of the expected type.
PartVexlorTone* tonePartOf(ModelVexlor* model) {
    return model ? dynamic_cast<PartVexlorTone*>(model->tonePart()) : nullptr;
}

PartVexlorHist* histogramOf(ModelVexlor* model) {
    return model ? dynamic_cast<PartVexlorHist*>(model->histogramPart()) : nullptr;
}

}  // namespace

PreviewController::PreviewController(PartVexlorPreview* pane) : pane_(pane) {}

void PreviewController::mouseDown(framework::Point p) {
    pressed_ = 1;
    // The anchor holds the press point plus the scroll origin, so anchor_ - p on later moves
    // shifts the origin against the pointer: a press at x 40 with origin 100 gives 140, and a move
    // to x 60 scrolls to 80.
    anchor_ = p + pane_->position();
    ModelVexlor* model = ModelVexlor::current();
    if (!keepsToneMarkerOff(pane_->tool()) && PartVexlorPreview::shared().pointerOverImage) {
        if (PartVexlorTone* tone = tonePartOf(model)) {
            tone->addPointAtMarker();
            // Adding the point ends the readout: mouseExit clears the tone and histogram markers
            // if a readout was shown.
            mouseExit(p);
        }
    }
    if (pane_->hasImage()) pane_->pickGrayPoint(p);
    framework::Controller::mouseDown(p);
}

void PreviewController::mouseMove(framework::Point p) {
    ModelVexlor* model = ModelVexlor::current();
    // No readout and no scrolling while settings are loading or while the pane has no image.
    if ((model && (model->queueFlags() & queue_flag::kSettingsLoad)) || !pane_->hasImage()) return;
    pane_->trackImagePoint(p);
    const int tool = pane_->tool();
    const bool hand = tool == PartVexlorPreview::kToolHand || tool == PartVexlorPreview::kToolHandPressed;
    framework::Event* e = event();
    const bool down = e && e->leftButton();
    // scrollTo gets 0 as its second argument while the button is held, and 1 on the first move
    // after release, which also ends the press.
    if (down) {
        if (pressed_ && hand) pane_->scrollTo(anchor_ - p, 0, 0);
        else if (!pressed_) pressed_ = 0;
    } else {
        if (pressed_ && hand) pane_->scrollTo(anchor_ - p, 1, 0);
        pressed_ = 0;
    }
}

void PreviewController::mouseExit(framework::Point) {
    if (!readoutShown_) return;
    readoutShown_ = 0;
    ModelVexlor* model = ModelVexlor::current();
    if (PartVexlorTone* tone = tonePartOf(model)) tone->clearMarker();
    if (PartVexlorHist* hist = histogramOf(model)) hist->clearLevelMarker();
}

PixelReadoutTask::PixelReadoutTask(int x, int y, int red, int green, int blue)
    : framework::Task(0), x_(x), y_(y), red_(red), green_(green), blue_(blue) {}

void PixelReadoutTask::step() {
    ModelVexlor* model = ModelVexlor::current();
    auto* pane = model ? dynamic_cast<PartVexlorPreview*>(model->previewPart()) : nullptr;
    auto* folder = model ? dynamic_cast<ViewVexlorFolder*>(model->folderView()) : nullptr;
    auto* hist = folder ? framework::lookupAs<PartVexlorHist>(folder, ViewVexlorFolder::partHist) : nullptr;
    // A missing part aborts the task with -1 before anything is shown.
    if (!pane || !hist) throw -1;
    folder->showPixel(x_, y_, red_, green_, blue_);
    PreviewController* controller = pane->previewController();
    // Any negative channel means the point has no colour, and the markers are then cleared instead
    // of shown.
    const bool noColour = red_ < 0 || green_ < 0 || blue_ < 0;
    if (noColour) {
        hist->clearLevelMarker();
    } else {
        hist->showLevelMarker(red_, green_, blue_);
        // Marking the readout as shown lets a later mouseExit clear these markers.
        if (controller) controller->setReadoutShown(true);
    }
    PartVexlorTone* tone = tonePartOf(model);
    if (!tone) return;
    // Without a colour there is no level to mark.
    if (keepsToneMarkerOff(pane->tool()) || noColour) {
        tone->clearMarker();
    } else {
        tone->showLevelMarker(red_, green_, blue_);
        if (controller) controller->setReadoutShown(true);
    }
}

}  // namespace converter::views
