// Progress steps of work whose rows are done on the row threads.
//
// A stage that runs several of its steps in one pass, row by row (rather than
// one step over the whole picture after the other), still owes its client a
// step for each share of the work done: of n steps over a pass of `rows`
// rows, step s is due once s x rows / n of them are done, in whatever order
// the threads finish them.
//
// Life cycle: the thread that runs the stage makes the object before the
// split and keeps it until the pass is over.  Every thread that finishes rows
// calls `done`; only the making thread reports the steps due, from inside its
// own share of the rows, since the client's callback expects the caller's
// thread.  The last step is never reported inside the pass: the caller
// reports it with `reportThrough` once it has ended the pass (and what
// remains due of the others, which other threads' rows made due after the
// making thread's last piece).  A step answered with anything but 0 stops the
// pass: `stopped` turns true on every thread, which then takes no further
// rows, and the answer is kept for the caller.
#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <thread>

#include "RowThreads.h"

namespace rawdev {

class RowSteps {
public:
    // report(): makes one step and answers 0 to go on.
    RowSteps(std::uint32_t rows, unsigned steps, std::function<RowResult()> report)
        : rows_(rows ? rows : 1), steps_(steps), report_(std::move(report)), owner_(std::this_thread::get_id()) {}
    RowSteps(const RowSteps&) = delete;
    RowSteps& operator=(const RowSteps&) = delete;

    // Any thread: `count` more rows of the pass are done.  On the making
    // thread, reports the steps now due, but not the last.
    void done(std::uint32_t count) {
        const std::uint64_t total = done_.fetch_add(count, std::memory_order_acq_rel) + count;
        if (std::this_thread::get_id() != owner_) return;
        while (!stopped() && reported_ + 1 < steps_ && std::uint64_t(reported_ + 1) * rows_ <= total * steps_)
            step();
    }

    // Whether a step stopped the pass (any thread).
    bool stopped() const { return stop_.load(std::memory_order_acquire); }
    // The answer that stopped the pass, else 0.
    RowResult result() const { return stopped() ? result_ : 0; }
    // Steps reported so far, the one that stopped the pass included.
    unsigned reported() const { return reported_; }

    // The making thread, after the pass: reports the steps up to `last` (1-based)
    // not reported yet; answers result().
    RowResult reportThrough(unsigned last) {
        while (!stopped() && reported_ < last && reported_ < steps_) step();
        return result();
    }

private:
    void step() {
        ++reported_;
        const RowResult r = report_();
        if (r != 0) {
            result_ = r;
            stop_.store(true, std::memory_order_release);
        }
    }

    const std::uint64_t rows_;
    const unsigned steps_;
    const std::function<RowResult()> report_;
    const std::thread::id owner_;
    std::atomic<std::uint64_t> done_{0};
    std::atomic<bool> stop_{false};
    unsigned reported_ = 0;  // the making thread's alone
    RowResult result_ = 0;   // written before stop_ is set
};

}  // namespace rawdev
