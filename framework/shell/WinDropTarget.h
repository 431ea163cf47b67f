// The OLE drop target of a framework window: it registers itself for the
// window's native window while the window is open, reads what is dragged over
// it (the files of CF_HDROP, the display names of "FileNameMap" or
// "FileNameMapW", the picture groups of "Lumbrix::DCFMap") and leaves the
// decisions to the program's drop handler (DropTarget.h).
//
// Life cycle: `attachDropTarget` adds one to the window's items, which hold
// it; OLE holds it too while it is registered.  Calls arrive on the
// user-interface thread through the OLE message loop; no exception leaves a
// COM method.
#pragma once

#include <windows.h>
// After windows.h, which it builds on.
#include <ole2.h>

#include "ComObject.h"
#include "DropTarget.h"
#include "File.h"
#include "List.h"
#include "Ref.h"
#include "Window.h"
#include "WindowPeer.h"

namespace framework {

class WinDropTarget final : public ComObject<IDropTarget>, public WindowItem {
public:
    WinDropTarget();

    // WindowItem: registers with OLE (a failure thrown as its HRESULT) and
    // revokes again.
    void windowOpened(Window* window) override;
    void windowClosed(Window* window) override;

    HRESULT STDMETHODCALLTYPE DragEnter(IDataObject* data, DWORD keyState, POINTL point, DWORD* effect) override;
    HRESULT STDMETHODCALLTYPE DragOver(DWORD keyState, POINTL point, DWORD* effect) override;
    HRESULT STDMETHODCALLTYPE DragLeave() override;
    HRESULT STDMETHODCALLTYPE Drop(IDataObject* data, DWORD keyState, POINTL point, DWORD* effect) override;

    // Window::attachment: the WindowItem part; null to every other key.
    void* lookup(const Key& key) override;

    int kind() const { return kind_; }
    RefArray<File>& files() { return files_; }
    Window* window() const { return window_; }

    // The dropped items of `data`: the files of CF_HDROP (as DroppedFiles
    // when a name block comes with them), grouped by the picture map.
    // False when the data holds no file list.  Failures are thrown.
    static bool decode(IDataObject* data, RefArray<Object>& items);

private:
    // The handler of an enabled window, or null.
    DropTarget* findHandler();
    void readKind(IDataObject* data);
    void chooseEffect(DWORD keyState, POINTL point, DWORD* effect, bool mayEnter);
    void leaveHandler();

    Window* window_ = nullptr;
    int kind_ = DropTarget::kNothing;
    RefArray<File> files_;
    DropTarget* handler_ = nullptr;
    int answer_ = DropTarget::kFinal;
};

// Gives `window` a drop target.  Throws kNoMemory.
void attachDropTarget(Window& window);

}  // namespace framework
