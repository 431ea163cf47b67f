// The input handler of a component.  A component that reacts to the pointer
// or the keyboard holds a controller (ControllerHolder.h) and hands it out
// under "VisualComponent::waitingController"; the window hit-tests its
// component tree and calls the handlers of the controller it finds, with the
// point in the coordinates of the controller's event.  The base class answers
// every handler with nothing; concrete controllers override what they need.
//
// A controller also owns the machinery for press-drag-release gestures (the
// tracking loop of `track`) and for double-click detection.  Both poll the
// live input state through the controller's event; between polls they wait
// for new input or 10 ms, so a gesture does not keep a processor busy.
//
// A counted object; its event is counted too and is set before the controller
// is handed to a holder or a window.  User-interface thread only.
#pragma once

#include "Event.h"
#include "Object.h"
#include "Point.h"
#include "Rectangle.h"
#include "Ref.h"

namespace framework {

class Cursor;

class Controller : public virtual Object {
public:
    Controller() = default;
    explicit Controller(Event* event) : event_(event) {}
    ~Controller() override;

    // A plain controller with an event whose origin is the zero point (its
    // positions are screen positions) and no cursor.  Fresh (count 0).
    // Throws kNoMemory, with nothing left behind, when either cannot be made.
    static Controller* create();

    // The handlers; points in the event's coordinates.  Defaults: nothing.
    virtual void mouseDown(Point p);
    virtual void rightMouseDown(Point p);
    virtual void mouseMove(Point p);
    virtual void mouseExit(Point p);
    virtual void keyDown(int key);
    // Keeps `cursor` in the event (counted) as the one shown over the component.
    virtual void setCursor(Cursor* cursor);
    // 1 when a second click follows the first (at `time`) inside `area`
    // (right and bottom exclusive) within the double-click time; 0 when the
    // pointer leaves the area or the time runs out.  A button still held from
    // the first click counts only after it has been released.  A double click
    // takes the input queued meanwhile away.
    virtual int waitDoubleClick(unsigned long time, const Rectangle& area);
    // waitDoubleClick in the 8 by 8 square from `p` - (4,4).
    virtual int waitDoubleClickAt(unsigned long time, Point p);
    // waitDoubleClickAt now, where the pointer is.
    virtual int detectDoubleClick();
    // Non-zero while the left button is down.
    virtual int isTracking();
    // The steps of `track`.  Defaults: nothing; trackEnd answers 0.
    virtual void trackBegin();
    virtual void trackMove();
    virtual int trackEnd();

    // Follows a drag: inside a high-priority busy scope (mouse captured),
    // trackBegin, then trackMove while isTracking, pumping messages without
    // user input between the steps, then trackEnd, whose answer it returns.
    // The scope ends (priority and capture restored) also when a step throws.
    int track();

    Event* event() const { return event_.get(); }
    void setEvent(Event* event) { event_.assign(event); }

private:
    Ref<Event> event_;
};

}  // namespace framework
