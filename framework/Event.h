// The event dispatcher: the user-interface thread's contact with its message
// queue, and the stack of hooks that may take a message before it is
// translated and dispatched.  The one dispatcher (WinEvent on Windows) is made
// on first use and lives until the process ends.  User-interface thread only.
#pragma once

#include "InputState.h"
#include "Key.h"
#include "List.h"
#include "Object.h"
#include "Ref.h"

namespace framework {

// What a hook is asked, under the key it was pushed with.
class EventHook {
public:
    // `message` answers its platform's key (WinEvent::self) with the message.
    // Non-zero: the hook took the message.
    virtual int handle(Object& message) = 0;

protected:
    ~EventHook() = default;
};

class VisualComponent;

// The input state seen from one component: positions are relative to the
// component (its container's origin), every other question goes to the
// desktop's input state, asked anew on every call.  The component is not
// counted: it outlives the event (its controller holds the event).
class Event : public InputState {
public:
    class Dispatcher;
    static const Key hook;

    explicit Event(VisualComponent* component = nullptr) : component_(component) {}

    // The desktop's pointer minus this event's origin, computed per call.
    Point cursorPosition() override;
    // The origin the component's container reports; (0,0) without container.
    Point origin() override;
    int leftButton() override;
    int rightButton() override;
    int shift() override;
    int control() override;
    int leftKey() override;
    int rightKey() override;
    int upKey() override;
    int downKey() override;
    unsigned long tickCount() override;
    unsigned int doubleClickTime() override;
    int flushInput() override;

    VisualComponent* component() const { return component_; }
    void setComponent(VisualComponent* component) { component_ = component; }

    // The desktop's input state (Desktop::inputState of Desktop::current);
    // null without a desktop.
    static InputState* desktopInput();

private:
    VisualComponent* component_;
};

class Event::Dispatcher : public virtual Object {
public:
    static const Key entity;

    // The dispatcher, made and installed on first use.
    static Dispatcher* current();
    // Registers the dispatcher in the application and makes it the current one.
    static void install(Dispatcher* dispatcher);

    // Blocks until a message is queued, then pumps.
    virtual int wait() = 0;
    // Handles every queued message; WM_QUIT goes to the scheduler.
    virtual int pump() = 0;
    // Handles the queued messages holding back user input; 1 as soon as Esc
    // is pressed.
    virtual int checkEscape() = 0;

    // Puts `hook` on top of the stack, counted.  When the stack cannot grow
    // nothing is pushed and the hook is left as it was (one nobody held yet
    // stays alive for its maker).
    void pushHook(const Key& key, Object* hook);
    // Removes the topmost entry of this key and hook; -1 when there is none.
    int removeHook(const Key& key, Object* hook);
    void removeHooksOf(Object* hook);
    // Offers `message` to the hooks, newest first; 1 when one took it.
    int preTranslate(Object& message);

    int hookCount() const { return hooks_.count(); }
    void* lookup(const Key& key) override;

private:
    static Dispatcher* installed;
    struct Entry {
        const char* key;
        Ref<Object> hook;
    };
    List<Entry> hooks_;
};

}  // namespace framework
