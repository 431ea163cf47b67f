// The text controls: a static text showing the string of its id, and an edit
// field (an "EDIT" with the caller's edit style) that breaks no words.  Both
// take the dialog font and exactly the rectangle their cell gives them.
// User-interface thread only.
#pragma once

#include "ControlItem.h"

namespace toolkit {

class StaticText : public TextControlItem {
public:
    static const framework::Key self;  // "StaticText::self"

    // The new text, or null when it cannot be allocated; without a native
    // window when that cannot be made.  A positive id is also the caption's
    // string id; a negative one makes an empty text with the child id -id.
    static StaticText* create(int id, const framework::Rectangle* rect, framework::Object* window,
                              framework::WinHwnd* parent);

    void* lookup(const framework::Key& key) override;
    // The dialog font, then the given rectangle.
    void layout(const framework::Rectangle& rect, int final) override;
};

class EditControl : public StaticText {
public:
    static const framework::Key self;  // "EditControl::self"

    // An edit field with `editStyle` (ES_... bits) added to its style; made
    // disabled like the buttons.
    static EditControl* create(int id, DWORD editStyle, const framework::Rectangle* rect, framework::Object* window,
                               framework::WinHwnd* parent);

    void* lookup(const framework::Key& key) override;
};

}  // namespace toolkit
