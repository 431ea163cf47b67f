// The tool program's application object: makes sure one instance of the tool
// runs, hands a second start's command line to it, and runs the main dialog.
// Constructed and run on the program's main thread.
#pragma once

#include "ToolKind.h"
#include "ToolPlatform.h"
#include "ToolWorker.h"

namespace tools {

class ToolApp {
public:
    // `worker` processes the queue when the user converts; it may be null.
    ToolApp(ToolKind kind, ToolPlatform& platform, ToolWorker* worker)
        : kind_(kind), platform_(platform), worker_(worker) {}

    // Start-up; always false, so that the program ends when it returns (the
    // dialog has run by then, or the running instance has the arguments).
    bool initInstance();

private:
    ToolKind kind_;
    ToolPlatform& platform_;
    ToolWorker* worker_;
};

}  // namespace tools
