// What the calling thread holds of the two locks that the user-interface
// thread takes as well: the library call lock and the development worker's
// mutex.  The user-interface thread waits for the mutex without running the
// workers' calls, and tries the library lock without waiting, so a thread
// that holds either must not wait for the user-interface thread meanwhile:
// work that would (a message box raised inside a library call) waits here
// until the thread holds neither.
//
// Each of the two locks reports its holds as the thread takes and lets go of
// them.  Thread-local: a thread sees its own holds only.  Any thread.
#pragma once

#include <functional>

namespace converter {

class LockHolds {
public:
    // The calling thread took one more hold of either lock.
    static void taken();
    // The calling thread let go of one hold; after its last one, what
    // waited (whenNoneHeld) runs, in the order it was handed in.
    static void released();
    // Whether the calling thread holds either lock.
    static bool anyHere();
    // Runs `work` on the calling thread at once when it holds neither lock,
    // else once its last hold ends.  What `work` throws ends only `work`.
    static void whenNoneHeld(std::function<void()> work);
};

}  // namespace converter
