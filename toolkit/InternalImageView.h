// The internal viewer's image view: an ImageView of an InternalViewer that
// also shows the model's waiting overlay as a live preview (the image under
// the overlay with the overlay's colour blended in, framed by a dashed line)
// and has a fifth tool, the overlay tool, that moves, removes or commits it:
//   - a press outside the overlay commits it into the image;
//   - a double press on it performs command 620 of the window;
//   - a drag on it moves it (its outline follows the pointer);
//   - the Delete key removes it.
// The overlay tool is the view's controller while a preview exists, in place
// of the marquee tool, which comes back when the overlay goes.
//
// Key "_ImageView::self" (also the aspect under which the model reports
// overlay changes).  Life cycle as ImageView; the preview image and the
// overlay tool go with the view.  User-interface thread only.
#pragma once

#include "Controller.h"
#include "ImageView.h"
#include "Ref.h"
#include "RgbImage.h"

namespace toolkit {

class InternalViewer;

class InternalImageView : public ImageView {
public:
    static const framework::Key self;  // "_ImageView::self"
    // The command a double press on the overlay performs.
    static constexpr int kOverlayCommand = 620;

    InternalImageView();
    ~InternalImageView() override;

    bool drawBackground(framework::GC&) override { return false; }
    // As ImageView, then the preview again.
    void update() override;
    // "_ImageView::self" makes the preview again; other aspects as ImageView
    // (an image change makes the preview again too).
    void changed(const framework::Key& aspect) override;
    // With a preview: the preview in the overlay's rectangle, the image
    // around it, and the dashed frame; else as ImageView.
    void draw(framework::GC& gc) override;
    // Makes the overlay tool once, then as ImageView (the marquee tool).
    framework::Controller* createController() override;
    // self: this view; else as ImageView.
    void* lookup(const framework::Key& key) override;

    // The model as an InternalViewer, or null.
    InternalViewer* viewerModel() const;
    // The preview (the size of the overlay's mask), null without an overlay.
    RgbImage* preview() const { return preview_.get(); }
    // The overlay's top-left in image pixels when the preview was made.
    framework::Point overlayPosition() const { return position_; }
    // The preview's rectangle in view coordinates; empty without one.
    framework::Rectangle overlayRect() const;
    framework::Controller* overlayTool() const { return overlayTool_.get(); }

private:
    // Makes the preview from the model's image, mask, position and colour,
    // repaints where the overlay was and is, and picks the tool.
    void updatePreview();

    framework::Point position_;
    framework::Ref<RgbImage> preview_;
    framework::Ref<framework::Controller> overlayTool_;
};

}  // namespace toolkit
