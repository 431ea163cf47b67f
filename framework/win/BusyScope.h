// A long operation on the user-interface thread: made by a factory, held in
// a Ref, ended by the release of that Ref.  While it lasts the process runs
// at the scope's priority class (where the platform has them) and the scope
// offers pumps that hold back user input; when it ends, the keys and clicks
// queued meanwhile are discarded and the priority class is restored.
// User-interface thread only.
#pragma once

#include "Object.h"

namespace framework {

class BusyScope : public virtual Object {
public:
    // New scopes at the normal, high or idle priority class; the high one
    // also captures the mouse for the desktop's active window when nobody
    // holds the capture yet.  kNoMemory
    // when memory runs out.
    static BusyScope* createNormal();
    static BusyScope* createHigh();
    static BusyScope* createIdle();

    ~BusyScope() override;

    // The dispatcher's pump.
    virtual int pump();
    // Dispatches all but keys, client-area clicks and timers.
    virtual int pumpWithoutInput();
    // Dispatches all but Alt keys; 1 when Esc was pressed meanwhile.
    virtual int pumpWatchingEscape();
    // One step along idle, normal, high (never beyond high); answers
    // SetPriorityClass's result, 0 where there are no classes.
    virtual int raisePriority();
    // One step back along high, normal, idle.
    virtual int lowerPriority();

private:
    explicit BusyScope(unsigned long priorityClass, bool capture);
    unsigned long savedPriority_ = 0;
    int captured_ = 0;
};

}  // namespace framework
