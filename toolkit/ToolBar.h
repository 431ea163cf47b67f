// A row of small command buttons.  The bar keeps each button's look in step
// with what its window allows (refreshStates: the window's canPerformCommand
// and its menu selection), performs a button's command when it is clicked,
// and gives the buttons tool tips through the window's ToolTips.
//
// Entries are counted components in display order; a null entry is a
// separator 8 pixels wide.  Buttons are laid out from itemOrigin as offsets
// from (0, 0) of the bar's container, which is therefore expected to start
// at the bar (a bar frame's layout part does).  The bar answers
// "ToolBar::self" with itself, "ToolTips::self" with its tool tips and every
// recorded key with its named button.  Its controller points back to it
// without counting it.  User-interface thread only.
#pragma once

#include "ComponentDependent.h"
#include "ControllerHolder.h"
#include "Key.h"
#include "List.h"
#include "Ref.h"
#include "RgbImage.h"
#include "ToolTips.h"

namespace toolkit {

class ToolBar : public framework::ComponentDependent, public framework::ControllerHolder {
public:
    class Button;
    class ImageButton;

    static const framework::Key& self;  // "ToolBar::self", the bar frames' key

    // Gaps between buttons.
    static constexpr int kSeparatorWidth = 8;
    // Command ids whose buttons keep the state they were given.
    static constexpr int kKeptStateIds[2] = {6000, 6001};

    ~ToolBar() override;

    // A new plain bar (count 0); throws kNoMemory.
    static ToolBar* create();

    // Appends a component (counted); when the bar already has a container the
    // component gets it and the container hears "VisualComponent::waitForActive"
    // with the key ToolBar::self.  Throws kNoMemory, the component then left
    // as it was given.
    void addButton(framework::ComponentInterface* button);
    // addButton, and the bar answers `key` with the button; on kNoMemory
    // neither.
    void addNamedButton(framework::ComponentInterface* button, const framework::Key& key);
    void addSeparator();
    // A new image button of that image (three pictures stacked) and id.
    void addImageButton(RgbImage* image, int id);
    // The first button with the command id gets the tip; nothing when no
    // button has it or the bar has no tool tips.
    void setToolTip(int id, const char* text);
    // The first entry whose bounds contain `p`, or null.
    framework::ComponentInterface* buttonAt(framework::Point p);
    // Every button's state from the window: 0 performable, 4 not, 2 and 6
    // when shown selected; buttons 6000 and 6001 keep theirs; other entries
    // hear "CommandWidget::state".  Nothing without a window.
    void refreshStates();

    int entryCount() const { return entries_.count(); }
    framework::ComponentInterface* entryAt(int i) const { return entries_.at(i).get(); }
    ToolTips* toolTips() const { return toolTips_.get(); }

    // The controller-holder interface of the bar.
    framework::Controller* createController() override;
    virtual void drawFrame(framework::GC& gc);
    // The left edge of the first button and the vertical centre line.
    virtual framework::Point itemOrigin();
    // Added to the buttons' preferred size.
    virtual framework::Point extraSize();

    // Component operations.
    void update() override;
    void changed(const framework::Key& aspect) override;
    void draw(framework::GC& gc) override;
    bool drawBackground(framework::GC& gc) override;
    void activate(int state) override;
    void layout(const framework::Rectangle& rect, int final) override;
    framework::Point preferredSize() override;
    void setContainer(framework::Container* container) override;
    void* lookup(const framework::Key& key) override;

protected:
    ToolBar() = default;

private:
    class Clicks;
    friend class Clicks;

    // The click of the controller: tracks a press on a button and performs
    // its command when released over it.
    void press(framework::Point p);
    // The window's tool tips, or new ones attached to it; failures leave none.
    ToolTips* fetchToolTips();
    framework::Object* window();

    struct Named {
        const char* key;
        framework::Ref<framework::ComponentInterface> button;
    };
    framework::List<framework::Ref<framework::ComponentInterface>> entries_;
    framework::List<Named> named_;
    framework::Ref<ToolTips> toolTips_;
};

// A drawn button of the bar: a command id (which also finds its tool tip) and
// a state of bits 1 pressed, 2 selected, 4 disabled.  Its bounds are where the
// bar laid it out.
class ToolBar::Button : public framework::VisualComponent {
public:
    static const framework::Key self;
    enum : int { kPressed = 1, kSelected = 2, kDisabled = 4 };

    explicit Button(int id) : id_(id) {}

    int commandId() const { return id_; }
    // The stored state, plus kDisabled while the button is not open.
    virtual int state();
    // Stores the state; a change invalidates the button.
    virtual void setState(int state);
    virtual int contains(framework::Point p);
    // A number the button keeps; an image button starts its picture there.
    virtual void setOffset(int offset);

    framework::Rectangle bounds() override { return bounds_; }
    void layout(const framework::Rectangle& rect, int final) override { bounds_ = rect; }
    void draw(framework::GC&) override {}
    bool drawBackground(framework::GC&) override { return false; }
    void* lookup(const framework::Key& key) override;

    int storedState() const { return state_; }

protected:
    int offset_ = 0;

private:
    int id_;
    int state_ = 0;
    framework::Rectangle bounds_;
};

// A button drawn from an image of three pictures stacked, each a third of its
// height: normal, pressed or selected, disabled.
class ToolBar::ImageButton : public ToolBar::Button {
public:
    // Throws kNoMemory.
    static ImageButton* create(RgbImage* image, int id);

    // The picture row of a state: 0 for 0, 1 for 1 to 3, 2 from 4 on.
    static int rowFor(int state) { return state == 0 ? 0 : state < 4 ? 1 : 2; }

    // Clamped to 0 and the image's width.
    void setOffset(int offset) override;
    void draw(framework::GC& gc) override;
    // The image's width and a third of its height.
    framework::Point preferredSize() override;

    RgbImage* image() const { return image_.get(); }
    int offset() const { return offset_; }

private:
    ImageButton(RgbImage* image, int id) : Button(id), image_(image) {}
    framework::Ref<RgbImage> image_;
};

}  // namespace toolkit
