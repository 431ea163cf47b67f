// Dialogs: windows built from dialog templates of the program's resources,
// opened modelessly or run modally, whose controls are handed out as dialog
// items (DialogItem.h) by control id.  What a dialog does is decided by its
// optional controller: called when the window opens and closes, four times a
// second, and whenever a control sends a command or a scroll notification.
//
// Life cycle: a dialog is made without a window (WinDialog::create); `open`
// or `runModal` makes the window, `close`, `endModal` or WM_CLOSE ends it.
// The dialog holds its controller and every item it handed out (counted)
// until it is destroyed; the controller's pointer back to its dialog is not
// counted.  User-interface thread only.
#pragma once

#include "DisplaySurface.h"
#include "List.h"
#include "Object.h"
#include "Point.h"
#include "Rectangle.h"
#include "Ref.h"

namespace framework {

class DialogController;
class DialogItem;

class Dialog : public DisplaySurface {
public:
    // Shows the dialog modelessly; nothing when its window exists.
    virtual void open() = 0;
    // Destroys the window of a dialog that is open.
    virtual void close() = 0;
    // Runs the dialog modally, owned by `owner`'s frame window when it has
    // one; answers the code that ended it.
    virtual int runModal(Object* owner) = 0;
    virtual void endModal(int result) = 0;
    // Starts a modal level of the desktop for the dialog's window: the
    // program's other windows are disabled until the dialog ends.
    virtual void beginModal() = 0;
    // Makes the client area `size`, keeping the frame's top-left corner.
    virtual void setClientExtent(Point size) = 0;
    virtual Rectangle frameRect() = 0;
    // Moves and sizes the window, without activating it.
    virtual void setFrameRect(const Rectangle& frame) = 0;
    // A fresh item for the control `id`, or null when there is no such
    // control.  `item` calls it once per id.
    virtual DialogItem* createItem(int id) = 0;

    // Holds `controller` (counted) and hands it this dialog; the held one
    // changes nothing.
    void setController(DialogController* controller);
    DialogController* controller() const { return controller_.get(); }
    // The item of the control `id`: made on the first call and kept (counted)
    // until the dialog goes, so later calls answer the same object; null when
    // the dialog has no such control.  The answer is borrowed.
    DialogItem* item(int id);

private:
    // Declared first: the items go before the controller.
    Ref<DialogController> controller_;
    RefArray<DialogItem> items_;
};

class DialogController : public virtual Object {
public:
    // Stores the dialog (not counted).
    virtual void setDialog(Dialog* dialog);
    // The window was made and centred.  Default: nothing.
    virtual void opened();
    // The window is being destroyed.  Default: nothing.
    virtual void closed();
    // Every 250 ms while the window exists.  Default: nothing.
    virtual void tick();
    // A control sent a command or changed its scroll value.  Default: a push
    // button ends the dialog with its id (answer 1); anything else answers 0.
    virtual int itemNotify(DialogItem* item);

    Dialog* dialog() const { return dialog_; }

private:
    Dialog* dialog_ = nullptr;
};

}  // namespace framework
