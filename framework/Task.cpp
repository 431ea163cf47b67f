/*
 * Runs the main loop and the progress model. Tasks register their entity with the scheduler, which
 * is made on first use and holds a counted reference to each task. Each turn of run pumps or waits
 * on the event dispatcher, then step reaches every task's step through the Task::self lookup and
 * drops those that are done. remove bumps a counter so that step can tell the list changed under
 * it. Progress turns Esc or the loss of its watchers into a cancel state, which Task turns into
 * its error code.
 */
#include "Task.h"

#include <algorithm>

#include <new>

#include "Application.h"
#include "Event.h"
#include "Failure.h"

namespace framework {

namespace {
constexpr char kTaskSelf[] = "Task::self";
constexpr char kTaskEntity[] = "Task::entity";
constexpr char kSchedulerEntity[] = "Task::Scheduler::entity";
constexpr char kProgressValues[] = "Progress::values";

Task::Scheduler* scheduler = nullptr;

void report(int code) {
    if (Application* app = Application::current()) app->reportError(code);
}
}  // namespace

const Key Task::self(kTaskSelf);
const Key Task::entity(kTaskEntity);
const Key Task::Scheduler::entity(kSchedulerEntity);
const Key Progress::values(kProgressValues);

// --- tasks ----------------------------------------------------------------

void TaskInterface::start() { Task::Scheduler::current()->add(static_cast<Object*>(lookup(Task::entity))); }

bool TaskInterface::isDone() { return true; }

int Progress::setValues(int value, int total) {
    if (total > 0) total_ = total;
    // Example: setValues(150, 100) stores a total of 100 and a position of 100; setValues(-5, 0)
    // keeps the total and stores position 0.
    position_ = value < total_ ? value : total_;
    if (position_ < 0) position_ = 0;
    changed(values);
    // Esc is polled only when no dependent watches and nothing has cancelled yet; a cancel code
    // once set is never overwritten.
    if (cancelState_ == 0 && dependentCount() == 0 && Event::Dispatcher::current()->checkEscape())
        cancelState_ = -1;
    return cancelState_;
}

void Progress::reset() {
    total_ = 1;
    position_ = 0;
    cancelState_ = 0;
}

void Progress::cancel(int code) {
    if (cancelState_ == 0) cancelState_ = code;
}

void Progress::cancelUnwatched() { cancel(-1); }

void Progress::noDependents() { cancelUnwatched(); }

void* Progress::lookup(const Key& key) { return key == values ? this : ModelObject::lookup(key); }

int Task::setValues(int value, int total) {
    const int state = Progress::setValues(value, total);
    // Throwing here stops a long operation at its next progress report without it checking the
    // state itself.
    if (state != 0 && errorCode_ != 0) fail(errorCode_);
    return state;
}

void* Task::lookup(const Key& key) {
    // Each key answers a different base pointer, because under multiple inheritance the Object,
    // TaskInterface and Progress parts can sit at different addresses in the Task.
    if (key == entity) return static_cast<Object*>(this);
    if (key == self) return static_cast<TaskInterface*>(this);
    if (key == values) return static_cast<Progress*>(this);
    return nullptr;
}

// --- the scheduler --------------------------------------------------------

Task::Scheduler* Task::Scheduler::current() {
    if (!scheduler) install(create());
    return scheduler;
}

Task::Scheduler* Task::Scheduler::create() { return throwIfNull(new (std::nothrow) Scheduler); }

void Task::Scheduler::install(Scheduler* made) {
    Application* app = Application::current();
    if (app) {
        app->registerEntity(made, entity);
        // If the registry did not keep the scheduler, the registration failed, and the fresh
        // scheduler is destroyed before anyone can use it.
        if (app->findEntity(entity) != made) {
            deleteObject(made);
            fail(kNoMemory);
        }
    } else {
        addRef(made);  // no registry: the scheduler lives until the process ends all the same
    }
    scheduler = made;
}

void* Task::Scheduler::lookup(const Key& key) { return key == entity ? this : nullptr; }

void Task::Scheduler::add(Object* task) {
    // Room first: a task nobody holds yet would die with the list's reference
    // if the append failed.
    tasks_.makeRoom();
    tasks_.append(Ref<Object>(task));
}

bool Task::Scheduler::remove(Object* task) {
    for (int i = 0; i < tasks_.count(); ++i)
        if (tasks_.at(i).get() == task) {
            tasks_.removeAt(i);
            ++removals_;
            return true;
        }
    return false;
}

bool Task::Scheduler::holds(Object* task) const { return indexOfTask(task) < tasks_.count(); }

void Task::Scheduler::quit(int code) {
    if (!running_) return;
    running_ = 0;
    exitCode_ = code;
}

int Task::Scheduler::run() {
    running_ = 1;
    while (running_) {
        try {
            while (running_) {
                Event::Dispatcher* dispatcher = Event::Dispatcher::current();
                if (tasks_.count() == 0)
                    dispatcher->wait();
                else
                    dispatcher->pump();
                step();
            }
        } catch (int code) {
            // A thrown code ends only the current turn: it is reported, and the inner loop starts
            // again while running_ is still set.
            if (code != 0) report(code);
        }
    }
    return exitCode_;
}

int Task::Scheduler::indexOfTask(Object* task) const {
    for (int i = 0; i < tasks_.count(); ++i)
        if (tasks_.at(i).get() == task) return i;
    return tasks_.count();
}

void Task::Scheduler::step() {
    int n = tasks_.count();
    for (int i = 0; i < n; ++i) {
        // The held reference keeps the task alive even if its step removes it, and the next entry
        // is remembered so the loop can resume there.
        Ref<Object> held = tasks_.at(i);
        Object* next = i + 1 < tasks_.count() ? tasks_.at(i + 1).get() : nullptr;
        const unsigned removals = removals_;
        bool done = false;
        try {
            auto* task = lookupAs<TaskInterface>(held.get(), self);
            if (!task) {
                done = true;  // no task any more: taken out unstepped
            } else {
                task->step();
                done = task->isDone();
            }
        } catch (int code) {
            // A task that throws is not marked done, so it stays in the list.
            report(code);  // reported even when 0
        }
        if (removals != removals_) {
            // Tasks were taken out while this one ran (by its step, also one
            // that then threw, or while its failure was reported): the list
            // may have shrunk or be gone, so go on from where the entry, or
            // the one after it, is now.
            n = tasks_.count();
            const int at = indexOfTask(held.get());
            if (at == n) {
                const int after = next ? indexOfTask(next) : n;
                // Example: in the list A, B, C, if A takes itself out, n becomes 2 and B sits at
                // 0, so i becomes -1 and B comes next. If A also took B out, i becomes min(0, 1) -
                // 1 and C comes next.
                i = (after < n ? after : std::min(i, n)) - 1;
                continue;
            }
            i = at;
        }
        if (done) {
            tasks_.removeAt(i);
            --i;
            n = tasks_.count();
        }
    }
}

}  // namespace framework
