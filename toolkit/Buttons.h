// The native buttons: a push button, a tool button showing an image, a check
// box (StateButton) and a radio button.  Each is made by its factory under a
// window (or a parent wrapper's window), is captioned by the string of its id
// and performs its command when clicked (BN_CLICKED reflected by the parent).
// User-interface thread only.
#pragma once

#include "ControlItem.h"

namespace toolkit {

class PushButton : public TextControlItem {
public:
    static const framework::Key self;  // "PushButton::self"
    // The new button, or null when it cannot be allocated; without a native
    // window when that cannot be made.  `rect` may be null.
    static PushButton* create(int id, const framework::Rectangle* rect, framework::Object* window,
                              framework::WinHwnd* parent);

    void handleReflected(framework::MessageFrame& frame) override;
    void* lookup(const framework::Key& key) override;
    // At least the caption's extent plus 8 by 10, and the configured size.
    void layout(const framework::Rectangle& rect, int final) override;

protected:
    // The caption's extent, cut to `limit`, measured in the container's
    // context with the control's own font (the dialog font, given to the
    // control here); zero without a container.
    framework::Point captionExtent(framework::Point limit);
};

class ToolButton : public PushButton {
public:
    static const framework::Key self;  // "ToolButton::self"
    // `imageStyle`: BS_BITMAP for a bitmap resource, else a 16 x 16 icon.
    static ToolButton* create(int id, const framework::Rectangle* rect, int imageStyle, framework::Object* window,
                              framework::WinHwnd* parent);
    // Shows the bitmap or icon resource of the id's low 16 bits; throws -1
    // when there is none.
    void setImage(int id);
    void* lookup(const framework::Key& key) override;
    // Exactly the given rectangle.
    void layout(const framework::Rectangle& rect, int final) override;
    int imageStyle() const { return imageStyle_; }

private:
    int imageStyle_ = 0;
    HGDIOBJ image_ = nullptr;
    bool isIcon_ = false;

public:
    ~ToolButton() override;
};

class StateButton : public TextControlItem {
public:
    static const framework::Key self;  // "StateButton::self"
    static StateButton* create(int id, const framework::Rectangle* rect, framework::Object* window,
                               framework::WinHwnd* parent);

    // The check state (0 to 3), read from the control when it exists.
    virtual int getState();
    // Sets the check state; with `notify`, the dependents follow.
    virtual void setState(int value, int notify);

    int checkedState() override { return getState(); }
    bool isStateControl() const override { return true; }
    void handleReflected(framework::MessageFrame& frame) override;
    void* lookup(const framework::Key& key) override;
    // The caption's extent plus 20 by 8.
    void layout(const framework::Rectangle& rect, int final) override;

protected:
    framework::Point captionExtent(framework::Point limit);
    int state_ = 0;
};

class RadioButton : public StateButton {
public:
    static const framework::Key self;  // "RadioButton::self"
    static RadioButton* create(int id, const framework::Rectangle* rect, framework::Object* window,
                               framework::WinHwnd* parent);

    // Checked (1) or not (0).
    int getState() override;
    // With `notify`, a checked button clears its group, and the group's
    // members with a condition are enabled only while it is unchecked.
    void setState(int value, int notify) override;
    // `control` joins this button's group (counted).
    void addGroupMember(ControlItem* control, int condition);

    void handleReflected(framework::MessageFrame& frame) override;
    void* lookup(const framework::Key& key) override;

private:
    struct Member {
        framework::Ref<ControlItem> control;
        int condition;
    };
    std::vector<Member> group_;
};

}  // namespace toolkit
