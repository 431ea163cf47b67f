// The Windows input widget (see InputWidget.h): the frame window, the edit
// inside it and the keyboard hook that takes Enter and Escape in the edit.
// User-interface thread only.
#pragma once

#include "InputWidget.h"
#include "Ref.h"
#include "WinHwnd.h"

namespace toolkit {

class WinInputWidget : public InputWidget {
public:
    WinInputWidget();
    ~WinInputWidget() override;

    int textLength() override;
    void getText(char* buffer, int size) override;
    void focusAndSelect() override;

    // Makes the windows the first time a container is set.
    void setContainer(framework::Container* container) override;
    // The frame over `rect`, in the owner's client coordinates.
    void layout(const framework::Rectangle& rect, int final) override;
    framework::Rectangle bounds() override;

    HWND frameWindow() const;
    HWND editWindow() const;

    class Frame;
    class Edit;
    class KeyHook;

private:
    // Enter finishes, Escape restores the text and finishes; non-zero when
    // the key was taken.
    int keyDown(WPARAM key);
    void makeWindows();
    HWND owner_ = nullptr;
    framework::Ref<Frame> frame_;
    framework::Ref<Edit> edit_;
    framework::Ref<KeyHook> hook_;
};

}  // namespace toolkit
