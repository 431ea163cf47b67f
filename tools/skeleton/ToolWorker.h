// What a tool adds to the skeleton: its worker, which processes the queued
// raw files on a thread of its own, and its own test of a raw file offered
// to the queue.  One object per program, alive as long as the dialog.
#pragma once

#include <string>

namespace tools {

class ToolDialog;
struct WorkerParams;

class ToolWorker {
public:
    virtual ~ToolWorker() = default;
    // Called on the dialog's thread after the header test of a raw file
    // offered to the queue; false refuses the file with E002.
    virtual bool acceptsSource(const std::string& path) { return true; }
    // Called on the dialog's thread while the dialog initialises, before it
    // takes the busy lock: binds what the worker needs (a library).  It
    // reports its own failures; false closes the dialog.
    virtual bool bind(ToolDialog& dialog) { return true; }
    // Called on the dialog's thread when the dialog closes, once no worker
    // thread runs any more; releases what bind() took.  May come more than
    // once, and without a bind().
    virtual void unbind() {}
    // The worker thread's body: processes the queue from the dialog's next
    // file on until the queue is done, a cancel, or a failure that ends the
    // run.  The dialog signals idle when it returns.
    virtual void run(ToolDialog& dialog, WorkerParams& params) = 0;
};

}  // namespace tools
