// The screen's input state: the live state of the mouse and keyboard, asked of
// the system at the moment of the question.  The physical key state and the
// button swap are read through two overridable calls, so a scripted input
// state can stand in for the hardware (tests) while the button exchange, the
// arrow table and the queue flush stay this class's own.
#pragma once

#include "InputState.h"

namespace framework {

class WinInputState : public InputState {
public:
    // GetCursorPos, in screen coordinates.
    Point cursorPosition() override;
    // (0,0).
    Point origin() override;
    // The physical button that is the logical primary (secondary) one:
    // exchanged when the system reports swapped buttons.
    int leftButton() override;
    int rightButton() override;
    int shift() override;
    int control() override;
    int leftKey() override;
    int rightKey() override;
    int upKey() override;
    int downKey() override;
    // GetTickCount.
    unsigned long tickCount() override;
    // GetDoubleClickTime.
    unsigned int doubleClickTime() override;
    // Removes every queued non-client mouse, client mouse and keyboard
    // message of the thread, in that order; answers 0.
    int flushInput() override;

protected:
    // Non-zero while the physical key or button `virtualKey` is down.
    virtual int keyDown(int virtualKey);
    // Non-zero when the system reports swapped mouse buttons.
    virtual int buttonsSwapped();
};

}  // namespace framework
