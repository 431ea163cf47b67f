// The converter's application object as the workers and the model see it:
// the process-wide marks they consult (the exit flag, the output-format and
// monitor-profile choices), the model it holds and the library preparation
// the queue worker runs.  ApplicationVexlor implements it; `current` finds it
// through the process's application, so nothing below the application object
// needs its class.
//
// Threads: the marks are atomics, read on any thread; the preparation runs on
// the queue worker.
#pragma once

#include <cstdint>

#include "Key.h"

namespace framework {
class File;
}

namespace converter {

class WorkerModel;

class ConverterApplication {
public:
    static const framework::Key access;  // "ConverterApplication::access"
    // The model on the application: null without one or once exiting.
    static const framework::Key MODEL;   // "ApplicationVexlor::MODEL"

    // The process's application when it is a converter, else null.
    static ConverterApplication* current();

    virtual bool isExiting() const = 0;
    // The output format is settled for the bound library.
    virtual bool formatChosen() const = 0;
    // The queue became empty: the output format is to be settled again.
    virtual void clearStatus() = 0;
    virtual bool useMonitorProfile() const = 0;
    // The model as held, also while exiting.
    virtual WorkerModel* model() const = 0;

    // The queue worker's preparation of the library of `rawFile`, with the
    // output-format dialog and without (ApplicationVexlor's, which say what
    // they answer and throw).
    virtual int prepareLibraryForFile(framework::File* rawFile) = 0;
    virtual std::int16_t prepareLibraryWithoutDialog(framework::File* rawFile) = 0;

protected:
    ~ConverterApplication() = default;
};

}  // namespace converter
