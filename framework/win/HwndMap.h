// The process-wide table of framework objects by window handle, through which
// the shared window procedure finds the object of a window.
//
// A fixed open-addressing table of 509 slots, made on the first insertion and
// kept until the process ends (there is never more than this one page).  A
// handle's hash is its low 32 bits shifted right by 2, modulo 509; its probe
// path is the 254 slots hash + k * k (modulo 509) for k = 0..253.  A slot is
// empty, deleted (passed over by a search, reused by an insertion) or holds an
// object, whose window handle is read from the object itself.  A bound object
// is in the table under its current handle exactly once.
//
// User-interface thread only; nothing is locked.
#pragma once

#include <windows.h>

namespace framework {

class WinHwnd;

class HwndMap {
public:
    static constexpr int kSlots = 509;
    static constexpr int kProbes = 254;

    // The object bound to `window`, or null.
    static WinHwnd* find(HWND window);
    // Enters `object` under its current handle; an object already there stays
    // as it is.  Throws kNoMemory when all 254 slots of the handle's path hold
    // other objects, or when the table cannot be made; nothing changes then.
    static void insert(WinHwnd* object);
    // Takes `object` out (looked up under its current handle); nothing when it
    // is not there.
    static void remove(WinHwnd* object);
    // Empties every slot (the table itself is kept).  For start-up: objects
    // still bound stop receiving their windows' messages.
    static void clear();

    // 0 before the first insertion, 1 afterwards.
    static int pageCount();
    static int hashOf(HWND window);
};

}  // namespace framework
