// The window that shows a tree of components: it holds one root component
// and routes paint, layout, focus, keys, mouse input and commands to the tree
// and to its menu.  It follows a model (usually the document) and closes
// when the model goes away.
//
// Life cycle: `create` makes it with a hidden native frame window; callers
// then set the root, menu and menu bar and call `open`.  Components find it
// by asking their container's `window` for `ContainerWindow::self`.  The
// root, the focus, every focus-list entry, the menu and the pointer
// controller are counted.  User-interface thread only.
#pragma once

#include "Command.h"
#include "ComponentInterface.h"
#include "Container.h"
#include "Controller.h"
#include "Key.h"
#include "List.h"
#include "Model.h"
#include "Object.h"
#include "Ref.h"
#include "Window.h"

namespace framework {

class ContainerWindow : public Dependent, public virtual Window {
public:
    static const Key self;

    // As Window: with null, on the desktop application's desktop.
    explicit ContainerWindow(Desktop* desktop = nullptr);
    ~ContainerWindow() override;

    // A fresh container window on `desktop`, attached to `model`
    // (attachToModel).  Throws 0 (kCleanedUp) when it cannot be made.
    static ContainerWindow* create(Model* model, Desktop* desktop);
    // Gives `window` a native frame window of kind 0 and makes it a dependent
    // of `model`.  Throws -1 for a null window; on any other failure the
    // window is destroyed and 0 (kCleanedUp) is thrown.
    static void attachToModel(ContainerWindow* window, Model* model);

    // Makes `component` the root: the focus and its list are forgotten, the
    // root is placed in the whole client area and told the activation state.
    // Throws -1 for null; the current root changes nothing.
    void setRoot(ComponentInterface* component);
    // Makes `component` (or none) the focus, appending it to the focus list
    // when it is new there.  The old and the new focus hear `focus` (0, then 1)
    // only when the keyboard focus is inside the window.
    void setFocus(ComponentInterface* component);
    // The next (forward 1) or previous entry of the focus list after the
    // focus, wrapping both ways; without a focus in the list, the first
    // (forward) or the last entry.  Nothing with an empty list.
    void focusNext(int forward);
    // The object answering Command::handler and Menu::selection (counted).
    void setMenu(Object* menu);

    // Refused (1 thrown) when the root may not close; otherwise the root is
    // detached, the native window hidden and the items told.
    void close() override;
    // The root's canClose; 1 without a root.
    virtual int canClose();
    // "VisualComponent::waitForActive" activates the native window; other
    // aspects are ignored.
    virtual void passAspect(const Key& key);

    void passStateToRoot(int state) override;
    void paint(GC& gc) override;
    bool eraseBackground(GC& gc) override;
    void sizing(int unused, Point size) override;
    void sized(int unused, Point size) override;
    void focusChanged(int gained) override;
    Point preferredSize() override;
    // The menu's handler when it takes the id, else the root's; 0 when
    // neither does.
    int performCommand(int id) override;
    int canPerformCommand(int id) override;
    void mouseDown(Point p) override;
    void rightMouseDown(Point p) override;
    // Tells the controller under the pointer of a move, and the previous one
    // that the pointer left; answers the controller under the pointer.
    Controller* mouseMove(Point p) override;
    // The cursor of the controller under the pointer, else the arrow.
    bool updateCursor() override;
    // To the focus component's controller.
    void keyDown(int virtualKey) override;

    // The model went away: the window hides without asking the root.
    void modelGone() override;

    // self: this window; Menu::selection: the menu's; else Window::lookup.
    void* lookup(const Key& key) override;

    ComponentInterface* root() const { return root_.get(); }
    ComponentInterface* focusComponent() const { return focus_.get(); }
    int focusListCount() const { return focusList_.count(); }
    Object* menu() const { return menu_.get(); }
    Controller* pointerController() const { return pointerController_.get(); }

protected:
    // Non-zero when the keyboard focus is inside the window: the attachment's
    // holdsFocus, 0 without one.
    virtual int holdsFocus();

private:
    // What the window gives its root component to lay it out in.
    class RootContainer : public Container {
    public:
        explicit RootContainer(ContainerWindow* owner) : owner_(owner) {}
        Point extent() override;
        Point origin() override;
        Object* window() override;
        GC* graphicsContext() override;
        int isOpen() override;
        void scroll(const Rectangle& area, Point delta) override;
        void validate(const Rectangle& area) override;
        int invalidate(const Rectangle& area) override;
        void flush() override;
        void passAspect(const Key& aspect) override;
        void* lookup(const Key& key) override;

    private:
        ContainerWindow* owner_;
    };

    // mouseDown and rightMouseDown.
    void pressAt(Point p, bool right);
    CommandHandler* handlerTaking(Object* source, int id);

    Ref<ComponentInterface> root_;
    Ref<ComponentInterface> focus_;
    List<Ref<ComponentInterface>> focusList_;
    // A point no client position has, so that the first move always counts.
    Point lastMouse_{-32768, -32768};
    Ref<Object> menu_;
    Ref<Controller> pointerController_;
    RootContainer rootContainer_{this};
};

}  // namespace framework
