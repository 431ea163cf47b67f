// The Windows dialog: a window made from a dialog template of the program's
// module by the system's dialog functions, with one dialog procedure for
// every framework dialog.
//
// A modal run (`runModal`) lasts inside DialogBoxParamA: the dialog is
// centred on the screen, a modal level of the screen desktop disables the
// program's other windows, and the code given to `endModal` is answered.  A
// modeless dialog (`open`) is shown topmost and pushes a DialogHook on the
// event dispatcher under "modalessHook", so the program's own message loop
// gives it keyboard navigation and its accelerators; `close` (or WM_CLOSE)
// destroys the window and removes the hook.
//
// Run states: 0 idle; 1 a modal run started, its level not begun yet; 2 a
// modal level of the desktop is active for the window.
//
// Life cycle: made without a window by `create` (count 0); the window is
// made and destroyed as above; destroying the object closes a window that
// still exists.  User-interface thread only.
#pragma once

#include <windows.h>

#include <memory>

#include "Dialog.h"
#include "Event.h"
#include "Key.h"
#include "Ref.h"

namespace framework {

class DialogHook;
class WinScreenDesktop;

class WinDialog : public Dialog {
public:
    static const Key access;  // "WinDialog::access"
    // The timer behind DialogController::tick.
    static constexpr UINT_PTR kTickTimer = 1;
    static constexpr UINT kTickMilliseconds = 250;

    // A dialog of the template `name` (as the loader maps it), bound to
    // `controller` when one is given.  No window exists yet.  Fresh (count
    // 0); throws kNoMemory when it cannot be made.
    static Dialog* create(const char* name, DialogController* controller);
    // The item of the right kind for the control `window` of id `id` (by its
    // class and style); null for a null window.  Fresh (count 0).  Throws
    // kNoMemory, and kCleanedUp when a wrapper item cannot bind its control
    // (the control is then destroyed).
    static DialogItem* makeItem(int id, HWND window);
    // The procedure of every framework dialog: the WinDialog travels in the
    // creation parameter and then in DWLP_USER.  Nothing thrown leaves it: a
    // non-zero int goes to the application's reportError and the message
    // answers 0.
    static INT_PTR CALLBACK dialogProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam);

    ~WinDialog() override;

    // DisplaySurface: the client area.
    void origin(Point& result) override;
    void extent(Point& result) override;
    void resolution(Point& result) override;
    // Null without a window.
    GC* graphicsContext() override;

    // Throws kNoMemory without a template, or when the window cannot be
    // made (the hook is then removed again); kCleanedUp when the hook
    // cannot be installed.
    void open() override;
    void close() override;
    // Throws kNoMemory without a template or when no dialog could be made
    // (the run state then stays 1).
    int runModal(Object* owner) override;
    // Ends the modal level; EndDialog unless the dialog is modeless.
    void endModal(int result) override;
    void beginModal() override;
    void setClientExtent(Point size) override;
    // On the screen, or in the parent's client coordinates for a child.
    Rectangle frameRect() override;
    void setFrameRect(const Rectangle& frame) override;
    DialogItem* createItem(int id) override;

    // What the dialog procedure answers for one message.
    virtual INT_PTR handleMessage(UINT message, WPARAM wParam, LPARAM lParam);

    // access: this dialog; else DisplaySurface::lookup.
    void* lookup(const Key& key) override;

    HWND handle() const { return window_; }
    // The template name given to the system (a string or a resource number).
    const char* templateName() const;
    HACCEL accelerators() const { return accelerators_; }
    int runState() const { return runState_; }
    DialogHook* hook() const { return hook_.get(); }

private:
    explicit WinDialog(const char* name);

    void centre();
    INT_PTR command(WPARAM wParam);
    INT_PTR scrolled(WPARAM wParam, LPARAM lParam);
    void realizePalette(UINT message, WPARAM wParam);
    // Pops the modeless hook off the dispatcher and lets it go.
    void removeHook();
    // The window went away without `close`: forget it.
    void forgetWindow();

    HWND window_ = nullptr;
    std::unique_ptr<char[]> name_;         // a copied template name
    const char* resourceNumber_ = nullptr;  // or a template given by number
    HACCEL accelerators_ = nullptr;
    int runState_ = 0;
    Ref<DialogHook> hook_;
};

// The event hook of one modeless dialog: its accelerators, then the system's
// dialog navigation, for the messages of the program's own loop.
class DialogHook : public RefObject, public EventHook {
public:
    explicit DialogHook(WinDialog* dialog) : dialog_(dialog) {}

    // 1 when the dialog's accelerators or IsDialogMessageA took the message;
    // 0 when the dialog has no window.
    int handle(Object& message) override;
    // "modalessHook": the EventHook.
    void* lookup(const Key& key) override;

    // The dialog is going: the hook does nothing any more.
    void forget() { dialog_ = nullptr; }

private:
    WinDialog* dialog_;  // not counted: the dialog holds the hook
};

// A dialog of the template `name` without a controller: run modally it ends
// with the id of the control that was clicked.  Throws as WinDialog::create.
Dialog* openDialogByName(const char* name);

}  // namespace framework
