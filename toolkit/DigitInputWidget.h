// A number field: an "EDIT" taking digits with an up-down arrow pair beside
// it, for a value from 1 to a maximum.  Leaving the field, Tab or Enter, or
// an arrow commits the shown number: a value of 0 or none takes back the
// last one, a value above the maximum becomes the maximum, and a new value
// performs the widget's command (which reads it through getValue).
//
// `DigitInputWidget::create` makes the Windows widget; its windows are made
// when the widget first gets a container (at (-1000, -1000) until it is laid
// out).  It answers windowsEntity with its edit's window wrapper.
// User-interface thread only.
#pragma once

#include "CommandWidget.h"
#include "Ref.h"
#include "WinHwnd.h"

namespace toolkit {

class DigitInputWidget : public CommandWidget {
public:
    static const framework::Key self;  // "DigitInputWidget::self"

    // The Windows number widget; throws -1 when memory runs out.
    static DigitInputWidget* create(int maximum);

    int maximum() const { return maximum_; }
    void* lookup(const framework::Key& key) override;

protected:
    int maximum_ = 0;
};

class WinDigitInputWidget : public DigitInputWidget {
public:
    explicit WinDigitInputWidget(int maximum);
    ~WinDigitInputWidget() override;

    // The leading digits of the field (0 without any), at most the maximum.
    int getValue();
    // Shows `value` (nothing for 0 or less) and sets the arrows to it.
    void setValue(int value);
    // Lowers a shown value above the maximum to the maximum.
    void capValue();
    // Shows min (value, maximum); a focused field gives the focus to its parent.
    void setCapped(int value);
    // Commits `value` as described above; 0 (nothing) while the widget cannot
    // perform, else 1.
    int commit(int value);
    // The value last shown.
    int value() const { return value_; }

    void setContainer(framework::Container* container) override;
    void* lookup(const framework::Key& key) override;
    void layout(const framework::Rectangle& rect, int final) override;
    framework::Rectangle bounds() override;
    framework::Point preferredSize() override;

    HWND editWindow() const;
    HWND arrowsWindow() const;

    class Edit;
    class Arrows;

private:
    // The leading digits of the field, stopping at `limit`.
    int readDigits(int limit);
    void makeWindows();
    int value_ = 0;
    framework::Ref<Edit> edit_;
    framework::Ref<Arrows> arrows_;
};

}  // namespace toolkit
