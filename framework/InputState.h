// What controllers and views ask instead of reading input messages: the state
// of the mouse buttons, the pointer, the modifier and arrow keys and the clock
// at the moment of the question.  The desktop owns one for the whole screen
// (Desktop::inputState); an `Event` (Event.h) is the same interface seen from
// one component.  User-interface thread.
#pragma once

#include "Cursor.h"
#include "Object.h"
#include "Point.h"
#include "Ref.h"

namespace framework {

class InputState : public virtual Object {
public:
    InputState() = default;
    ~InputState() override;

    // The pointer, measured from `origin`.
    virtual Point cursorPosition() = 0;
    // The point positions are measured from, in screen coordinates.
    virtual Point origin() = 0;
    // Non-zero while the primary (secondary) mouse button is down.
    virtual int leftButton() = 0;
    virtual int rightButton() = 0;
    virtual int shift() = 0;
    virtual int control() = 0;
    // x = right - left arrow, y = down - up arrow, from this object's own key
    // answers: each coordinate is -1, 0 or 1.
    virtual Point arrowDirection();
    virtual int leftKey() = 0;
    virtual int rightKey() = 0;
    virtual int upKey() = 0;
    virtual int downKey() = 0;
    // Milliseconds.
    virtual unsigned long tickCount() = 0;
    virtual unsigned int doubleClickTime() = 0;
    // Keeps `cursor` (counted; null clears it).
    virtual void setCursor(Cursor* cursor);
    // Removes the thread's queued mouse and keyboard input; answers 0.
    virtual int flushInput() = 0;

    Cursor* cursor() const { return cursor_.get(); }

private:
    Ref<Cursor> cursor_;
};

}  // namespace framework
