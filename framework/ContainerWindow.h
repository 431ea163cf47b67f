// The window that shows a tree of components.  So far it holds what the
// components themselves reach: its key, and the keyboard focus with the focus
// list, in the order components first took the focus.
//
// Components find it by asking their container's `window` for
// `ContainerWindow::self`.  The focus and every list entry are counted.
// User-interface thread only.
#pragma once

#include "ComponentInterface.h"
#include "Key.h"
#include "List.h"
#include "Object.h"
#include "Ref.h"

namespace framework {

class ContainerWindow : public virtual Object {
public:
    static const Key self;

    ~ContainerWindow() override;

    // self: this window; every other key: null.
    void* lookup(const Key& key) override;

    // Makes `component` (or none) the focus, appending it to the focus list
    // when it is new there.  The old and the new focus hear `focus` (0, then 1)
    // only when the keyboard focus is inside the window.
    void setFocus(ComponentInterface* component);
    // The next (forward 1) or previous entry of the focus list after the
    // focus, wrapping both ways; without a focus in the list, the first
    // (forward) or the last entry.  Nothing with an empty list.
    void focusNext(int forward);

    ComponentInterface* focusComponent() const { return focus_.get(); }
    int focusListCount() const { return focusList_.count(); }

protected:
    // Non-zero when the keyboard focus is inside the window.  Default 0.
    virtual int holdsFocus();

private:
    Ref<ComponentInterface> focus_;
    List<Ref<ComponentInterface>> focusList_;
};

}  // namespace framework
