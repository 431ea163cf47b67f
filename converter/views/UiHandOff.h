// The views' way onto the user-interface thread.  The queue worker and the
// threads that queue files change the queue list while the user-interface
// thread paints it; every such change is handed over here and runs on the
// user-interface thread, in the order each thread handed it over, through the
// core's call queue (UiThreadCalls).
//
// Life cycle: made on the user-interface thread with the root view, which
// names the views the hand-off serves (`keep`: they stay alive as long as the
// hand-off may still run work on them).  `release`, when the root lets its
// children go, drops the work still pending and any handed over later, then
// lets the views go.  A hand-off is a handle: copies share one state, which
// lives until the last copy and the last pending piece of work are gone.
//
// Threads: `hand` from any thread; `keep` and `release` on the
// user-interface thread.
#pragma once

#include <functional>
#include <memory>

#include "Object.h"

namespace converter::views {

class UiHandOff {
public:
    UiHandOff();

    // Holds `view` (counted) until `release`.
    void keep(framework::Object* view);
    // Runs `work` on the user-interface thread: at once when called there,
    // else queued.  What the work throws ends only that work.  Nothing runs
    // once the hand-off was released.  Throws -1 when the work cannot be
    // queued.
    void hand(std::function<void()> work) const;
    // Drops pending and later work and lets the kept views go.
    void release();
    bool released() const;

private:
    struct State;
    std::shared_ptr<State> state_;
};

}  // namespace converter::views
