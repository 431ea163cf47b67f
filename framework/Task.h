// Tasks, progress and the main loop.
//
// `Task::Scheduler` is the main loop: it alternates between the event
// dispatcher's pumps and one step of every registered task until a quit
// request (WM_QUIT) ends it with an exit code.  A task is any object that
// answers `Task::self` with its `TaskInterface` and `Task::entity` with
// itself.  `Progress` is a model of a long operation's position, total and
// cancel state; `Task` joins a progress and a task and turns a cancellation
// into its error code.  User-interface thread only.
#pragma once

#include "Key.h"
#include "List.h"
#include "Model.h"
#include "Object.h"
#include "Ref.h"

namespace framework {

class TaskInterface {
public:
    // The implementing object's lookup: "Task::entity" reaches the owner.
    virtual void* lookup(const Key& key) = 0;
    virtual void step() = 0;
    // Adds the owning object to the current scheduler.
    virtual void start();
    // Default: true (a started task runs one step).
    virtual bool isDone();

protected:
    ~TaskInterface() = default;
};

class Progress : public ModelObject {
public:
    static const Key values;

    // Stores min(value, total) (0 when negative), and the total when it is
    // positive; tells the dependents (aspect Progress::values).  Nobody
    // watching, it looks for Esc in the message queue, which cancels with -1.
    // Answers the cancel state.
    virtual int setValues(int value, int total);
    // Total 1, position 0, not cancelled.
    void reset();
    // Sets the cancel state to `code` unless it is already cancelled.
    void cancel(int code);
    // The last watcher has left: cancels with -1.
    void cancelUnwatched();

    int position() const { return position_; }
    int total() const { return total_; }
    // 0, or the code it was cancelled with (-1 by the user).
    int cancelState() const { return cancelState_; }

    void noDependents() override;
    void* lookup(const Key& key) override;

private:
    int position_ = 0;
    int total_ = 1;
    int cancelState_ = 0;
};

class Task : public Progress, public TaskInterface {
public:
    class Scheduler;

    static const Key self;
    static const Key entity;

    // `errorCode` is thrown by setValues once the progress is cancelled (0: never).
    explicit Task(int errorCode) : errorCode_(errorCode) {}

    int setValues(int value, int total) override;
    void* lookup(const Key& key) override;

private:
    int errorCode_;
};

class Task::Scheduler : public virtual Object {
public:
    static const Key entity;

    // The scheduler, made and installed on first use.
    static Scheduler* current();
    // A new scheduler; kNoMemory when memory runs out.
    static Scheduler* create();
    // Registers the scheduler in the application (whose registry then holds
    // its only reference) and makes it the current one.  When it cannot be
    // registered it is destroyed and kNoMemory is thrown.
    static void install(Scheduler* scheduler);

    // The main loop; answers the exit code.
    virtual int run();
    // Ends a running loop with `code`; nothing when it is not running.
    virtual void quit(int code);
    // Appends a task entity (no duplicate check).  kNoMemory when the list
    // cannot grow; the task is then left as it was given.
    virtual void add(Object* task);
    // Takes the first entry of `task` out of the list: true when it was
    // there.  A step under way may take out any task, itself included.
    bool remove(Object* task);
    // Whether `task` is in the list (waiting for a step).
    bool holds(Object* task) const;
    // One step of every task; finished ones are removed.
    void step();

    int taskCount() const { return tasks_.count(); }
    bool running() const { return running_ != 0; }
    void* lookup(const Key& key) override;

private:
    int indexOfTask(Object* task) const;

    List<Ref<Object>> tasks_;
    unsigned removals_ = 0;  // counts the entries taken out by remove
    int running_ = 0;
    int exitCode_ = 0;
};

}  // namespace framework
