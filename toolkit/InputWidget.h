// A text editor placed over a component for editing one text in place (a
// name in a list, say): an "EDIT" inside a white "STATIC" frame, child of the
// window that shows the component.  Enter or leaving the field finishes the
// editing; Escape first puts the starting text back, then finishes.
// Finishing tells the listener "InputWidget::self" or, without a listener,
// performs the widget's command; each change of the text tells the listener
// "InputWidget::text".
//
// `InputWidget::create` makes the Windows widget; its windows are made when
// the widget first gets a container, at (-1000, -1000) until it is laid out,
// and the widget's keyboard hook stays on the dispatcher's hook stack until
// the widget is destroyed.  User-interface thread only.
#pragma once

#include <memory>

#include "CommandWidget.h"
#include "ComponentInterface.h"
#include "Ref.h"

namespace toolkit {

class InputWidget : public CommandWidget {
public:
    static const framework::Key self;  // "InputWidget::self": editing finished
    static const framework::Key text;  // "InputWidget::text": the text changed

    // The Windows widget editing a copy of `text` (null: empty), at most
    // `maxLength` bytes when positive.  Throws 0 when memory runs out.
    static InputWidget* create(int labelId, int maxLength, const char* text);

    // The length of the text in the field; 0 without a window.
    virtual int textLength() = 0;
    // The field's text into `buffer` (at most size - 1 bytes and a NUL);
    // nothing for a size of 0 or less, an empty text without a window.
    virtual void getText(char* buffer, int size) = 0;
    // Focuses the field and selects its whole text.
    virtual void focusAndSelect() = 0;
    // Tells the listener "InputWidget::text"; as `tell`.
    virtual int textChanged();

    // Finishing: tells the listener "InputWidget::self", or performs the
    // command without one.
    void execute() override;
    void* lookup(const framework::Key& key) override;

    int maxLength() const { return maxLength_; }
    // The text the editing started with (null: none).
    const char* startText() const { return text_.get(); }
    // The component told of the widget's aspects (counted; may be null).
    void setListener(framework::ComponentInterface* listener) { listener_ = listener; }

protected:
    // The listener's `changed` (aspect): 1, or 0 when it threw a non-zero
    // integer.
    int tell(const framework::Key& aspect);

    int maxLength_ = -1;
    std::unique_ptr<char[]> text_;
    framework::Ref<framework::ComponentInterface> listener_;
};

}  // namespace toolkit
