// The tool program's application object: makes sure one instance of the tool
// runs, hands a second start's command line to it, and runs the main dialog.
// Constructed and run on the program's main thread.
#pragma once

#include "ToolKind.h"
#include "ToolPlatform.h"

namespace tools {

class ToolApp {
public:
    ToolApp(ToolKind kind, ToolPlatform& platform) : kind_(kind), platform_(platform) {}

    // Start-up; always false, so that the program ends when it returns (the
    // dialog has run by then, or the running instance has the arguments).
    bool initInstance();

private:
    ToolKind kind_;
    ToolPlatform& platform_;
};

}  // namespace tools
