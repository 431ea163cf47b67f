#include "LockHolds.h"

#include <memory>
#include <utility>
#include <vector>

namespace converter {

namespace {

using Waiting = std::vector<std::function<void()>>;

// The calling thread's holds of both locks, and what waits for the last one
// to end (made when something first waits).
thread_local unsigned t_holds = 0;
thread_local Waiting* t_waiting = nullptr;

void runEach(Waiting& work) {
    for (auto& item : work) {
        try {
            item();
        } catch (...) {
        }
    }
}

}  // namespace

void LockHolds::taken() { ++t_holds; }

void LockHolds::released() {
    if (t_holds > 0) --t_holds;
    // Work handed in while this ran may wait for a later release again.
    while (t_holds == 0 && t_waiting) {
        std::unique_ptr<Waiting> work(std::exchange(t_waiting, nullptr));
        runEach(*work);
    }
}

bool LockHolds::anyHere() { return t_holds > 0; }

void LockHolds::whenNoneHeld(std::function<void()> work) {
    if (t_holds == 0) {
        Waiting now{std::move(work)};
        runEach(now);
        return;
    }
    if (!t_waiting) t_waiting = new Waiting;
    t_waiting->push_back(std::move(work));
}

}  // namespace converter
