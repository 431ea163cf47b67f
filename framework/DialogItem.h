// The controls of a dialog as portable items.  Every item names a control by
// its id and offers the common operations below; what kind of control it is
// shows in which kind interface it answers through the object lookup (a
// controller asks for the kind it expects and does nothing on null).
//
// Items are made by their dialog on demand (Dialog::item) and kept by it; they
// are thin views of the controls and hold no state of their own, except a
// wrapper item's component and font.  Kind interfaces are not counted: they
// live as long as their item.  User-interface thread only.
#pragma once

#include "Key.h"
#include "Object.h"
#include "Point.h"
#include "Rectangle.h"

namespace framework {

class ComponentInterface;

class DialogItem : public virtual Object {
public:
    // The kind keys, answered with the interfaces below.
    static const Key pushButton;   // PushButtonItem
    static const Key stateButton;  // StateButtonItem
    static const Key text;         // TextItem
    static const Key editText;     // EditTextItem
    static const Key menu;         // MenuItem
    static const Key scroller;     // ScrollerItem
    static const Key wrapper;      // WrapperItem

    virtual int id() = 0;
    // The control's window rectangle in the dialog's client coordinates.
    virtual Rectangle frameRect() = 0;
    virtual void setFrameRect(const Rectangle& frame) = 0;
    virtual void show() = 0;
    virtual void hide() = 0;
    // Non-zero enables.  Answers what the control reports.
    virtual int enable(int flag) = 0;
    virtual int isEnabled() = 0;
};

class PushButtonItem {
public:
    // As TextItem::getText.
    virtual int getText(char* buffer, int size) = 0;
    virtual void setText(const char* text) = 0;

protected:
    ~PushButtonItem() = default;
};

class StateButtonItem {
public:
    // BST_UNCHECKED, BST_CHECKED or BST_INDETERMINATE.
    virtual int state() = 0;
    virtual void setState(int state) = 0;

protected:
    ~StateButtonItem() = default;
};

class TextItem {
public:
    virtual int textLength() = 0;
    // Copies at most size - 1 characters and a terminating zero; answers the
    // number of characters copied.  A size of 0 or less copies nothing.
    virtual int getText(char* buffer, int size) = 0;
    virtual void setText(const char* text) = 0;

protected:
    ~TextItem() = default;
};

class EditTextItem : public TextItem {
public:
    // The selection's start (x) and end (y).
    virtual Point selection() = 0;
    // Selects from `range.x` to `range.y` and puts the focus on the control.
    virtual void setSelection(Point range) = 0;
    // The field takes digits only.
    virtual void setNumeric() = 0;

protected:
    ~EditTextItem() = default;
};

class MenuItem {
public:
    // The selected index, -1 when nothing is selected.
    virtual int selection() = 0;
    virtual void setSelection(int index) = 0;
    virtual int count() = 0;

protected:
    ~MenuItem() = default;
};

class ScrollerItem {
public:
    virtual int value() = 0;
    virtual void setValue(int value) = 0;
    virtual void setRange(int minimum, int maximum) = 0;
    // The control whose text follows the value (null: nothing happens).
    virtual void setBuddy(DialogItem* buddy) = 0;

protected:
    ~ScrollerItem() = default;
};

class WrapperItem {
public:
    // Holds `component` (counted) and lays it out over the control; null
    // only lets the old one go.
    virtual void setComponent(ComponentInterface* component) = 0;

protected:
    ~WrapperItem() = default;
};

}  // namespace framework
