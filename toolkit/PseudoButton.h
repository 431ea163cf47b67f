// Buttons drawn without a window of their own (the preview's tool buttons):
// a bitmap of three rows of equal height (normal, pressed, disabled) drawn at
// the top-left of the button's cell.  The state word: bit 0 pressed, bit 1 on
// (toggle buttons), bit 2 disabled (added by getState).  The controller that
// presses a button belongs to the view that shows it.
// User-interface thread only.
#pragma once

#include "ControlItem.h"
#include "Controller.h"
#include "Image.h"
#include "Ref.h"

namespace toolkit {

class PseudoButton : public ControlItem {
public:
    static const framework::Key self;  // "PseudoButton::self"

    // A button showing the bitmap resource of the id's low 16 bits, as big as
    // one row of it; without `rect` a square at (0, 0) as wide as the bitmap.
    // Null when the bitmap is missing or memory runs out.
    static PseudoButton* create(int id, const framework::Rectangle* rect, framework::Object* window,
                                framework::WinHwnd* parent);

    // pressState, plus 4 while the button is disabled.
    virtual int getState();
    // A change of pressState redraws the button.
    virtual void setState(int value);
    virtual bool contains(framework::Point p);
    virtual void setUserFlag(int value) { userFlag_ = value; }
    // The controller that presses the button (counted), handed out as its
    // "VisualComponent::waitingController".
    void setController(framework::Controller* controller) { controller_ = controller; }
    framework::Controller* controller() const { return controller_.get(); }

    int kind() const { return kind_; }
    int pressState() const { return pressState_; }
    int userFlag() const { return userFlag_; }
    framework::Image* image() const { return image_.get(); }

    void* lookup(const framework::Key& key) override;
    // One row of the image at the origin of the last layout.
    framework::Rectangle bounds() override;
    // The image's width + 4 by one row.
    framework::Point preferredSize() override;
    // Only a change of size moves the button (to the rectangle's top-left).
    void layout(const framework::Rectangle& rect, int final) override;
    void activate(int state) override;
    void draw(framework::GC& gc) override;
    bool drawBackground(framework::GC&) override { return false; }

    explicit PseudoButton(int kind = 0) : kind_(kind) {}
    // What the factories do after allocating: loads the image (throws -1
    // when it is missing) and prepares the button (no native window).
    void make(int id, const framework::Rectangle* rect, framework::Object* window, framework::WinHwnd* parent);

protected:
    // Draws row `row` of `image` at the origin.
    void drawRow(framework::GC& gc, framework::Image* image, int row);
    void invalidateBounds();

private:
    int kind_;
    int pressState_ = 0;
    int userFlag_ = 0;
    framework::Point origin_;
    framework::Point layoutSize_;
    framework::Ref<framework::Image> image_;
    framework::Ref<framework::Controller> controller_;
};

class ToggleButton : public PseudoButton {
public:
    static const framework::Key self;  // "ToggleButton::self"

    static ToggleButton* create(int id, const framework::Rectangle* rect, framework::Object* window,
                                framework::WinHwnd* parent);
    // The image drawn while the button is on (bit 1 of its state); counted,
    // may be null (the plain image is drawn then).
    void setOnImage(framework::Image* image) { onImage_ = image; }
    framework::Image* onImage() const { return onImage_.get(); }

    void* lookup(const framework::Key& key) override;
    void draw(framework::GC& gc) override;

private:
    framework::Ref<framework::Image> onImage_;
};

}  // namespace toolkit
