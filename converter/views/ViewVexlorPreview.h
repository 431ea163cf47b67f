// The preview view of the main window: a caption bar ("Preview image" and
// the zoom as a percentage), five drawn buttons at its top right (rotate
// right 169, rotate left 168, zoom in 166, zoom out 170, hand 167) and the
// preview pane in a grey one-pixel frame with its two scroll bars.  It files
// the buttons' commands in the model's command table, enables the buttons
// and the scroll bars from the pane's state and keeps itself square (at
// least 420 on a side, reaching past its area to the right or below).
//
// Pointer moves over the area around the pane (the two groups that are
// PartVexlorCheckPreviewArea panels) take the pixel readout's markers off the
// histogram and the tone curve.
//
// Life cycle: the root view makes it (`create`), builds it once and holds
// it; every part is null until `build`.  Threads: user-interface thread;
// `setZoomText` and `updateButtons` from a worker are handed over (UiHandOff)
// and run on the user-interface thread in the order they were made.
#pragma once

#include "Controller.h"
#include "Layout.h"
#include "Ref.h"
#include "SimpleCommand.h"
#include "UiHandOff.h"
#include "ViewVexlor.h"
#include "core/viewapi/ViewVexlorPreview.h"

namespace framework {
class CommandTable;
class EdgeWidgetWrapper;
}  // namespace framework
namespace toolkit {
class MultiLineLabel;
class PseudoButton;
}  // namespace toolkit

namespace converter::views {

class PartVexlorPreview;
class PreviewAreaController;
class ViewVexlorPreview;

// A group around the pane whose pointer moves clear the readout's markers.
class PartVexlorCheckPreviewArea : public toolkit::GroupPanel {
public:
    static const framework::Key self;  // "PartVexlorCheckPreviewArea::self"

    PreviewAreaController* controller() const { return controller_.get(); }
    // Holds `controller` (counted).
    void setController(PreviewAreaController* controller);
    // "VisualComponent::waitingController": the controller; self: the panel.
    void* lookup(const framework::Key& key) override;

private:
    framework::Ref<PreviewAreaController> controller_;
};

// A pointer move over the area: no tone-curve marker, no histogram marker.
class PreviewAreaController : public framework::Controller {
public:
    explicit PreviewAreaController(framework::Event* event) : Controller(event) {}
    void mouseMove(framework::Point p) override;
};

// A press on one of the four push buttons: the pressed look while the button
// is held (it does not follow the pointer), the command at the release,
// wherever the pointer is, then the button and the hand button released.
// The button and the view are not counted: the button holds the controller.
class PreviewButtonController : public framework::Controller {
public:
    PreviewButtonController(toolkit::PseudoButton* button, ViewVexlorPreview* view);
    void mouseDown(framework::Point p) override;
    // The state shown at the last press (bit 0: pressed).
    int pressState() const { return pressState_; }

protected:
    // Performs the button's command through the model's command table; an
    // int it throws is kept for the report after the buttons are released.
    void perform();

    toolkit::PseudoButton* button_;
    ViewVexlorPreview* view_;
    int pressState_ = 0;
    int pendingCode_ = 0;
};

// A press on the hand button: the look toggles (it stays pressed while the
// hand is on) and the hand command runs at the release, always.
class HandButtonController : public PreviewButtonController {
public:
    using PreviewButtonController::PreviewButtonController;
    void mouseDown(framework::Point p) override;
};

class ViewVexlorPreview : public ViewVexlor, public converter::ViewVexlorPreview {
public:
    static const framework::Key self;         // "ViewVexlorPreview::self"
    static const framework::Key partPreview;  // "ViewVexlorPreview::partPreview"
    using converter::ViewVexlorPreview::handButton;

    enum : int {
        kZoomIn = 166,
        kHand = 167,
        kRotateLeft = 168,
        kRotateRight = 169,
        kZoomOut = 170,
        kCaption = 390,
        kZoomLabel = 526,
    };
    // The smallest side of the square, and the caption bar's height.
    static constexpr int kMinimumSide = 420;
    static constexpr int kCaptionHeight = 28;

    // The view of `parent` following `model`, not built.  Fresh (count 0);
    // throws -1 or 0 as every view.
    static ViewVexlorPreview* create(toolkit::LayoutPanel* parent, ModelVexlor* model);
    ~ViewVexlorPreview() override;

    // Composes the caption bar, the buttons (all disabled) and the framed
    // pane; files the commands when the model is the converter's; a blank
    // zoom text.  An int thrown empties cell 0 and is thrown on.
    void build();
    // Files the five commands in `table` in the order 168, 169, 166, 170, 167.
    static void registerCommands(framework::CommandTable* table);
    // The pane the command sent by `sender` acts on: the sender's container's
    // preview view's pane; null when a link is missing.
    static PartVexlorPreview* previewPartFor(framework::Object* sender);
    // What the command `id` does to the pane of `sender`; nothing while the
    // worker converts.
    static void performCommand(int id, framework::Object* sender);

    // 16 blanks for 0, else "( " percent " )" padded to 15 characters.  Any
    // thread.
    void setZoomText(double zoom) override;
    static void formatZoom(char (&text)[32], double zoom);
    // Bit 0 the rotate buttons, bit 1 the zoom buttons, bit 2 the hand button
    // and the scroll bars, each as the pane allows.  Any thread.
    void updateButtons(int mask) override;
    framework::VisualComponent* previewWrapper() override;
    const framework::Rectangle& framedRect() const { return framedRect_; }

    // Component operations: the children; the ground in the view's colour;
    // a final layout makes the view a square of at least 420.
    bool drawBackground(framework::GC& gc) override;
    void layout(const framework::Rectangle& rect, int final) override;
    void* lookup(const framework::Key& key) override;
    void* lookupDelegate(const framework::Key& key) override;

    PartVexlorPreview* previewPart() const { return pane_.get(); }
    toolkit::MultiLineLabel* zoomLabel() const { return zoomLabel_.get(); }
    toolkit::PseudoButton* button(int id) const;
    PartVexlorCheckPreviewArea* mainGroup() const { return main_.get(); }
    PartVexlorCheckPreviewArea* captionGroup() const { return caption_.get(); }
    // The hand-off that carries other threads' calls to the user-interface thread.
    const UiHandOff& handOff() const { return handOff_; }

private:
    void buttonsHere(int mask);
    void zoomTextHere(double zoom);
    // The blank zoom text and a cleared histogram.
    void showNoPicture();

    framework::Ref<framework::EdgeWidgetWrapper> wrapper_;
    framework::Ref<PartVexlorPreview> pane_;
    framework::Ref<toolkit::MultiLineLabel> zoomLabel_;
    framework::Rectangle framedRect_;
    framework::Ref<toolkit::PseudoButton> rotateRight_;
    framework::Ref<toolkit::PseudoButton> rotateLeft_;
    framework::Ref<toolkit::PseudoButton> zoomIn_;
    framework::Ref<toolkit::PseudoButton> zoomOut_;
    framework::Ref<toolkit::PseudoButton> hand_;
    framework::Ref<PartVexlorCheckPreviewArea> main_;
    framework::Ref<PartVexlorCheckPreviewArea> caption_;
    UiHandOff handOff_;  // released with the view: work handed over later is dropped
};

// One of the five commands, filed under its id.
class PreviewCommand : public framework::SimpleCommand {
public:
    explicit PreviewCommand(int id) : id_(id) {}
    int action(framework::Object* sender) override;
    int id() const { return id_; }

private:
    int id_;
};

}  // namespace converter::views
