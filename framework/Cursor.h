// Cursor objects and the program's cursor state: the system arrow and
// hourglass, and the busy counter that keeps the hourglass up across nested
// long operations.
//
// The busy counter is process-wide and may be changed from worker threads; the
// cursor calls act on the calling thread's cursor state.
#pragma once

#include "Object.h"

namespace framework {

// One cursor.  The handle is shared (loaded shared or a system cursor) and is
// never destroyed by the object.
class Cursor : public virtual Object {
public:
    explicit Cursor(void* handle) : handle_(handle) {}

    // Makes the cursor current when it is not, and moves the pointer to where
    // it already is so the new shape shows at once; 1 when it changed anything.
    int show();

    void* handle() const { return handle_; }

private:
    void* handle_;
};

// A fresh Cursor of the program's cursor resource `name`, else of the system
// cursor of that name; null when neither exists.  Throws kNoMemory.
Cursor* loadCursor(const char* name);
// A fresh Cursor of the system wait cursor.
Cursor* waitCursor();

// Makes the system cursor `id` (an IDC_ value) current; 1 when it changed the
// cursor, 0 when it already was current.
int setSystemCursor(int id);
int setArrowCursor();
int setWaitCursor();

// A busy period begins: the first level shows the hourglass.
void beginBusyCursor();
// A busy period ends: the last level throws away the input queued during the
// period and shows the arrow.  An unbalanced end leaves the counter at 0.
void endBusyCursor();
// The hourglass while busy, else the arrow.
void restoreCursor();
bool isBusyCursor();
// ShowCursor; answers the display count.
int showCursor(int flag);

}  // namespace framework
