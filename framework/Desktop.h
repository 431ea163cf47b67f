// The desktop: the screen as the program sees it.  It keeps the program's
// top-level windows in the order they opened, the desktop menu and the one
// input state of the screen, and as a model it tells its dependents when the
// window list changes ("Desktop::windowList") and when the program as a whole
// is deactivated ("Desktop::suspend") or activated again ("Desktop::resume").
//
// `Desktop::current` makes the screen desktop on first use through the maker
// that the screen desktop installs (`setMaker`); tests install a desktop of
// their own with `install`.  The singleton pointer is plain: the application's
// registry holds the only reference.  User-interface thread only.
#pragma once

#include "DisplaySurface.h"
#include "InputState.h"
#include "Key.h"
#include "List.h"
#include "Model.h"
#include "Ref.h"

namespace framework {

class Window;
class WindowPeer;

class Desktop : public DisplaySurface, public ModelObject {
public:
    static const Key self;
    static const Key activeWindow;
    static const Key windowList;
    static const Key suspend;
    static const Key resume;

    using Maker = Desktop* (*)();

    Desktop();
    ~Desktop() override;

    // The current desktop; on first use the maker's desktop is made and
    // registered.  Null when there is no maker or making it failed.
    static Desktop* current();
    // The current desktop when one was made; never makes one (safe to ask from
    // any thread).
    static Desktop* made() { return current_; }
    // Makes `desktop` the current one (null: none), registered in the
    // application as an entry without key.
    static void install(Desktop* desktop);
    // The maker of the screen desktop; answers the previous one.
    static Maker setMaker(Maker maker);

    // Stores the menu (counted; replaces the previous one).
    virtual void setMenu(Object* menu);
    // Puts the window's menu bar and system menu into its native window.
    virtual void windowChanged(Window* window) = 0;
    // A fresh native top-level window of the given kind (count 0), hidden.
    virtual WindowPeer* createWindow(int kind) = 0;
    // Ends the program with `code` when every window closed.
    virtual void quit(int code) = 0;

    // Appends `window` (counted) and sends windowList; nothing when listed.
    // Throws kNoMemory when the list cannot grow, the window left unlisted
    // and untouched (a window nobody held yet is still its maker's).
    void addWindow(Window* window);
    // Removes `window` (order kept) and sends windowList; nothing when absent.
    void removeWindow(Window* window);
    // Asks every window to close, newest first, and finishes the close of
    // each that agreed (finishClose); true when none is left.  A nested call
    // answers false at once.  Never throws: a window that throws (a refusal)
    // ends the walk and stays.
    bool closeAll();
    // The input state, made on first use and kept.  Null when it cannot be made.
    InputState* inputState();
    // Replaces the input state (counted), for instance by a scripted one.
    void setInputState(InputState* input);
    // The desktop menu made from the named menu resource.
    void setMenuFromResource(const char* name);

    // self: this desktop; DisplaySurface::access: its surface; else null.
    void* lookup(const Key& key) override;

    Object* menu() const { return menu_.get(); }
    int windowCount() const { return windows_.count(); }
    Window* windowAt(int i) const { return windows_.at(i).get(); }

protected:
    // A fresh input state for the screen.
    virtual InputState* makeInputState() = 0;
    // Ends a window whose close agreed: a window's close only hides it, so
    // the window is taken off the list here.  The screen desktop destroys
    // its native window, as the user's close does.
    virtual void finishClose(Window* window);

private:
    int indexOfWindow(const Window* window) const;

    static Desktop* current_;
    static Maker maker_;
    Ref<Object> menu_;
    List<Ref<Window>> windows_;
    Ref<InputState> input_;
    bool closing_ = false;
};

}  // namespace framework
