// A widget that wraps one native control: the window wrapper receiving the
// control's messages, the command widget of the control's id (which is also
// the string id of its caption) and a component that a layout places.
//
// Native controls are made disabled, so a control starts with enabled 0 and
// the first setEnabled (1) makes it usable.  Dependents follow the control's
// enabled state: condition 0 always, a non-zero condition only while the
// control (a check box or radio button) is also checked.
//
// Coordinates: a container's origin is a screen position; the native control
// is placed in the client coordinates of its parent window.
// User-interface thread only.
#pragma once

#include <vector>

#include "CommandWidget.h"
#include "Ref.h"
#include "TextLabel.h"
#include "WinHwnd.h"

namespace toolkit {

// The offset that turns `outer`'s coordinates into the client coordinates of
// the parent of native `window`: the container's screen origin less the
// parent's client origin on the screen.
framework::Point containerToParent(framework::Container* outer, HWND window);

class ControlItem : public framework::WinHwnd, public CommandWidget {
public:
    static const framework::Key self;  // "ControlItem::self"

    ControlItem() = default;
    ~ControlItem() override;

    // Sets the ids, the position and configured size from `rect` (or zero),
    // then makes the native control of `className` with `style` under the
    // parent's window, else under the window object's native window.  Throws
    // what the framework throws when the control cannot be made or bound.
    // A null `className` makes no window (the drawn buttons).
    void prepare(int id, const framework::Rectangle* rect, framework::Object* window, framework::WinHwnd* parent,
                 const char* className, DWORD style);
    // Sets the ids and the configured size (at (0, 0)) and makes no window;
    // answers the window a native control would be made under: the parent's,
    // else the window object's native window (null when there is none).
    HWND prepareSized(int id, framework::Point size, framework::Object* window, framework::WinHwnd* parent);
    void setWidth(int width) { size_.x = width; }
    // A selection list's width: a negative limit makes it that much narrower
    // than its cell, a positive one caps it, 0 leaves it measured.
    void setWidthLimit(int pixels) { widthLimit_ = pixels; }
    int widthLimit() const { return widthLimit_; }
    // Accepted and ignored: native controls keep the system colours.
    void setBackgroundColour(std::uint32_t) {}
    // `control` follows this one's enabled state (counted).
    void addDependent(ControlItem* control, int condition);
    // Enables or disables the control (a disable while locked) and its
    // dependents, the last added first; nothing when the state is unchanged.
    virtual void setEnabled(int enable, int notify);
    int isEnabled() const { return enabled_; }
    // While locked every enable request disables; applies setEnabled (!lock).
    void setDisableLock(int lock);
    // The caption of string id `id`, loaded and sent to the control.
    void setCaption(int id);

    // Non-zero when this control is checked; 1 for plain controls (which
    // their conditional dependents then follow alone).
    virtual int checkedState() { return 1; }
    virtual bool isStateControl() const { return false; }

    void handleMessage(framework::MessageFrame& frame) override;

    void* lookup(const framework::Key& key) override;
    void layout(const framework::Rectangle& rect, int final) override;
    framework::Rectangle bounds() override;
    void draw(framework::GC& gc) override;
    bool drawBackground(framework::GC&) override { return false; }
    int isOpen() override { return enabled_; }

    framework::Point position() const { return position_; }
    framework::Point size() const { return size_; }
    int commandEnabled() const { return commandEnabled_; }

protected:
    // Visits the dependents from the last added to the first.
    void updateDependents(int enable, int notify);
    // Places the native control at `rect` (container coordinates).
    void place(const framework::Rectangle& rect, int final);

    TextLabel caption_;
    framework::Point position_;
    framework::Point size_;

private:
    struct Dependent {
        framework::Ref<ControlItem> control;
        int condition;
    };
    int enabled_ = 1;
    int disableLock_ = 0;
    int commandEnabled_ = 0;
    int widthLimit_ = 0;
    framework::Rectangle bounds_;
    std::vector<Dependent> dependents_;
};

class TextControlItem : public ControlItem {
public:
    // The control's text into `buffer` (at most size - 1 bytes and a NUL);
    // nothing for a size of 0 or less.
    void getText(char* buffer, int size);
    void setText(const char* text);
};

}  // namespace toolkit
