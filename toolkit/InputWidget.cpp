/*
 * Creates the Windows input widget and passes its two aspects to the listener, turning an integer
 * the listener throws into a result: 0 for a non-zero code, 1 otherwise.
 */
#include "InputWidget.h"

#include <cstring>
#include <new>

#include "WinInputWidget.h"

namespace toolkit {

namespace {
constexpr char kInputWidgetSelf[] = "InputWidget::self";
constexpr char kInputWidgetText[] = "InputWidget::text";
}  // namespace

const framework::Key InputWidget::self(kInputWidgetSelf);
const framework::Key InputWidget::text(kInputWidgetText);

InputWidget* InputWidget::create(int labelId, int maxLength, const char* text) {
    framework::Fresh<WinInputWidget> widget(new (std::nothrow) WinInputWidget);
    if (!widget) throw 0;
    widget->setLabelId(labelId);
    widget->maxLength_ = maxLength;
    if (text) {
        // The copy takes the terminating NUL too, so "abc" needs 4 bytes.
        const std::size_t size = std::strlen(text) + 1;
        widget->text_.reset(new (std::nothrow) char[size]);
        if (!widget->text_) throw 0;
        std::memcpy(widget->text_.get(), text, size);
    }
    return widget.release();
}

int InputWidget::tell(const framework::Key& aspect) {
    if (!listener_) return 1;
    // The local counted reference keeps the listener alive through changed, even if changed sets
    // another listener.
    framework::Ref<framework::ComponentInterface> listener(listener_);
    try {
        listener->changed(aspect);
    } catch (int code) {
        // A thrown 0 counts as done, as if nothing had been thrown.
        return code ? 0 : 1;
    }
    return 1;
}

int InputWidget::textChanged() { return tell(text); }

void InputWidget::execute() {
    if (listener_)
        tell(self);
    else
        sendCommand(commandId());
}

void* InputWidget::lookup(const framework::Key& key) {
    if (key == self) return this;
    return CommandWidget::lookup(key);
}

}  // namespace toolkit
