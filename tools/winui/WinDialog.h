// A modal dialog from a dialog template, run by its own message loop.
//
// runModal() creates the dialog from the template, disables the owner, and
// pumps messages until endDialog(); each message first goes through
// preTranslateMessage(), where a dialog may swallow it, then through the
// dialog's keyboard handling.  Handlers are registered by message and by
// command id; a message without a handler gets the system's dialog handling.
// IDOK and IDCANCEL commands without a handler, and the close box, end the
// dialog through onOk()/onCancel().
//
// Create, run and destroy on one thread: the one that owns the window.
#pragma once

#include <windows.h>

#include <functional>
#include <map>
#include <string>

namespace winui {

class WinDialog {
public:
    WinDialog(HINSTANCE resources, int templateId, HWND owner);
    virtual ~WinDialog();
    WinDialog(const WinDialog&) = delete;
    WinDialog& operator=(const WinDialog&) = delete;

    // Runs the dialog; answers the value given to endDialog(), -1 when the
    // template could not be made into a window.
    INT_PTR runModal();
    void endDialog(INT_PTR result);
    bool ended() const { return ended_; }

    HWND hwnd() const { return hwnd_; }
    HWND item(int id) const { return GetDlgItem(hwnd_, id); }
    void setItemText(int id, const std::string& text);
    std::string itemText(int id) const;
    void setCaption(const std::string& text);

    void setTimer(UINT_PTR id, UINT milliseconds);
    void killTimer(UINT_PTR id);
    bool setProperty(const std::string& name, HANDLE value);
    // Appends a separator and a command to the window's system menu; false
    // when the window has none.
    bool appendSystemMenuCommand(UINT id, const std::string& text);
    void setIcons(HICON big, HICON small);

protected:
    // Answers true when it handled the message, with the message's result in `result`.
    using MessageHandler = std::function<bool(WPARAM, LPARAM, LRESULT& result)>;
    void onMessage(UINT message, MessageHandler handler);
    void onCommand(int id, std::function<void()> handler);

    // WM_INITDIALOG; true lets the system give the focus to the first control.
    virtual bool onInitDialog() { return true; }
    virtual bool preTranslateMessage(MSG& message) { return false; }
    virtual void onOk() { endDialog(IDOK); }
    virtual void onCancel() { endDialog(IDCANCEL); }

private:
    static INT_PTR CALLBACK dialogProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam);
    INT_PTR handle(UINT message, WPARAM wParam, LPARAM lParam);

    HINSTANCE resources_;
    int templateId_;
    HWND owner_;
    HWND hwnd_ = nullptr;
    bool ended_ = false;
    INT_PTR result_ = 0;
    std::map<UINT, MessageHandler> messages_;
    std::map<int, std::function<void()>> commands_;
};

}  // namespace winui
