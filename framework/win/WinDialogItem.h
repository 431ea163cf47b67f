// The Windows dialog items: one class per kind of control, chosen by
// WinDialog::makeItem from the control's class name and style.  Each answers
// its own "...::access" key with itself and its kind keys with the kind
// interface, then asks the class it derives from.
//
// Items never destroy their control.  Only the wrapper item binds (subclasses)
// its control, from creation until WM_DESTROY or its last reference; it hosts
// one component laid out over the control's client area, painted there and
// given the control's clicks, so that a static control of a dialog template
// can show a framework view.  User-interface thread only.
#pragma once

#include <windows.h>

#include "ComponentInterface.h"
#include "Container.h"
#include "DialogItem.h"
#include "Key.h"
#include "Ref.h"
#include "WinHwnd.h"

namespace framework {

class WinDialogItem : public DialogItem {
public:
    static const Key access;  // "WinDialogItem::access"

    WinDialogItem(int id, HWND control) : id_(id), control_(control) {}

    int id() override { return id_; }
    Rectangle frameRect() override;
    void setFrameRect(const Rectangle& frame) override;
    // Shown without activation.
    void show() override;
    void hide() override;
    int enable(int flag) override;
    int isEnabled() override;

    // access: this item; every other key null.
    void* lookup(const Key& key) override;

    HWND control() const { return control_; }

private:
    int id_;
    HWND control_;  // not owned
};

// The text of a control, shared by push buttons, texts and edit fields.
class ControlText {
public:
    static int length(HWND control);
    // At most size - 1 characters and a zero; nothing at all for a size of
    // 0 or less.  Answers the characters copied.
    static int get(HWND control, char* buffer, int size);
    static void set(HWND control, const char* text);
};

class WinPushButtonItem : public WinDialogItem, public PushButtonItem {
public:
    static const Key access;  // "WinPushButtonItem::access"
    using WinDialogItem::WinDialogItem;

    int getText(char* buffer, int size) override { return ControlText::get(control(), buffer, size); }
    void setText(const char* text) override { ControlText::set(control(), text); }
    void* lookup(const Key& key) override;
};

// Check boxes, radio buttons and every other button that is not a push
// button or a group box.
class WinStateButtonItem : public WinDialogItem, public StateButtonItem {
public:
    static const Key access;  // "WinStateButtonItem::access"
    using WinDialogItem::WinDialogItem;

    int state() override;
    void setState(int state) override;
    void* lookup(const Key& key) override;
};

class WinTextItem : public WinDialogItem, public TextItem {
public:
    static const Key access;  // "WinTextItem::access"
    using WinDialogItem::WinDialogItem;

    int textLength() override { return ControlText::length(control()); }
    int getText(char* buffer, int size) override { return ControlText::get(control(), buffer, size); }
    void setText(const char* text) override { ControlText::set(control(), text); }
    void* lookup(const Key& key) override;
};

class WinEditTextItem : public WinDialogItem, public EditTextItem {
public:
    static const Key access;  // "WinEditTextItem::access"
    using WinDialogItem::WinDialogItem;

    int textLength() override { return ControlText::length(control()); }
    int getText(char* buffer, int size) override { return ControlText::get(control(), buffer, size); }
    void setText(const char* text) override { ControlText::set(control(), text); }
    Point selection() override;
    void setSelection(Point range) override;
    void setNumeric() override;
    // access, then editText and text (both with the EditTextItem).
    void* lookup(const Key& key) override;
};

// A combo box: its list as a menu, its edit field as an edit item.  The menu
// is a part of its own, since both interfaces name an operation `selection`.
class WinMenuItem : public WinEditTextItem {
public:
    static const Key access;  // "WinMenuItem::access"
    WinMenuItem(int id, HWND control) : WinEditTextItem(id, control), list_(*this) {}

    // The field's selection (CB_GETEDITSEL; CB_SETEDITSEL after the focus
    // moved to the combo box, which would select the whole field).
    Point selection() override;
    void setSelection(Point range) override;
    // Nothing: a combo box's field takes what its list holds.
    void setNumeric() override;
    // access, menu (the list), then as an edit item.
    void* lookup(const Key& key) override;

    MenuItem& list() { return list_; }

private:
    class DropList : public MenuItem {
    public:
        explicit DropList(WinMenuItem& owner) : owner_(owner) {}
        int selection() override;
        void setSelection(int index) override;
        int count() override;

    private:
        WinMenuItem& owner_;
    };
    DropList list_;
};

// A scroll bar control.
class WinScrollerItem : public WinDialogItem, public ScrollerItem {
public:
    static const Key access;  // "WinScrollerItem::access"
    using WinDialogItem::WinDialogItem;

    int value() override;
    void setValue(int value) override;
    void setRange(int minimum, int maximum) override;
    // Nothing: a scroll bar has no buddy.
    void setBuddy(DialogItem* buddy) override;
    void* lookup(const Key& key) override;
};

// An up-down control: a scroller whose value is 16 bits, signed.  It answers
// the scroll bar's key, so the dialog's scroll handling serves it too.
class WinUpDownItem : public WinScrollerItem {
public:
    using WinScrollerItem::WinScrollerItem;

    int value() override;
    void setValue(int value) override;
    void setRange(int minimum, int maximum) override;
    // Makes the item's control the buddy (when it is not already) and an
    // edit field numeric; nothing for null or a non-Windows item.
    void setBuddy(DialogItem* buddy) override;
};

// A static frame or rectangle control hosting a component.
class WinWrapperItem : public WinDialogItem, public WinHwnd, public WrapperItem {
public:
    static const Key access;  // "WinWrapperItem::access"

    // Unbound; WinDialog::makeItem binds it (`bind`).
    WinWrapperItem(int id, HWND control) : WinDialogItem(id, control), part_(*this) {}
    // Unbinds the control (its procedure restored) without destroying it.
    ~WinWrapperItem() override;

    // Subclasses the control and takes the dialog's font; throws kCleanedUp,
    // the control destroyed, when the control cannot be bound.
    void bind();

    // The item's operations, not the bound window's of the same names.
    using WinDialogItem::frameRect;
    using WinDialogItem::hide;
    using WinDialogItem::setFrameRect;
    using WinDialogItem::show;

    // EnableWindow, then the component's activate with the flag.
    int enable(int flag) override;
    void setComponent(ComponentInterface* component) override;
    void handleMessage(MessageFrame& frame) override;
    // access, wrapper, then WinDialogItem's keys.
    void* lookup(const Key& key) override;

    ComponentInterface* component() const { return component_.get(); }
    HFONT font() const { return font_; }
    Container& container() { return part_; }

private:
    // The container the hosted component sees: the control's client area.
    class Part : public Container {
    public:
        explicit Part(WinWrapperItem& owner) : owner_(owner) {}
        void* lookup(const Key& key) override;
        Point extent() override;
        Point origin() override;
        // Null: the component is not in a container window.
        Object* window() override;
        GC* graphicsContext() override;
        int isOpen() override;
        void scroll(const Rectangle& area, Point delta) override;
        void validate(const Rectangle& area) override;
        // Erasing the background first.
        int invalidate(const Rectangle& area) override;
        void flush() override;

    private:
        WinWrapperItem& owner_;
    };

    void eraseBackground(MessageFrame& frame);
    void click(MessageFrame& frame);

    HFONT font_ = nullptr;
    Part part_;
    Ref<ComponentInterface> component_;  // after the part: released first
};

}  // namespace framework
